#include "game_brinemor/odds/pool_control.h"

#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/odds/odds_keys.h"
#include "sshare/frame/logger.h"

namespace odds {
namespace {

constexpr int32_t kNoPlayPoolRooms[] = {1, 4};

const pool_ladder* ladder_of(const std::map<int32_t, pool_ladder>& ladders, int32_t room_id) {
  auto found = ladders.find(room_id);
  return found == ladders.end() ? nullptr : &found->second;
}

// The coefficient of a pool with figures, from its ladder; nothing without a ladder.
std::optional<int32_t> pool_coefficient(const char* pool, int32_t room_id, const pool_ladder* ladder,
                                        double deviation) {
  std::optional<ladder_rung> rung = ladder ? pick_rung(*ladder, deviation) : std::nullopt;
  if (!rung) {
    get_logger()->errorFmt("Fish_FieldParameter: room %d has %s income but no rows; its players stay", room_id, pool);
    return std::nullopt;
  }
  return rung->coefficient;
}

}  // namespace

pool_params& pool_params::instance() {
  static pool_params params;
  return params;
}

void pool_params::load(const Fish_FieldParameter& table) {
  clear();
  for (const auto& [id, row] : table.mMapData) add(row);
}

void pool_params::clear() {
  big_pool_.clear();
  play_pool_.clear();
}

void pool_params::add(const Fish_FieldParameterData& row) {
  if (row.mBuffType == kBigPoolType) {
    big_pool_[row.mRoomId][row.mID] = row;
  } else if (row.mBuffType == kPlayPoolType) {
    play_pool_[row.mRoomId][row.mID] = row;
  }
}

const pool_ladder* pool_params::big_pool(int32_t room_id) const { return ladder_of(big_pool_, room_id); }

const pool_ladder* pool_params::play_pool(int32_t room_id) const { return ladder_of(play_pool_, room_id); }

pool_figures pool_figures_of(const logic_room& room) {
  pool_figures f;
  f.room_id = room.get_room_id();
  f.big_income = room.fs<long long>(room_field::BigPoolIncome).get();
  f.big_outlay = room.fs<long long>(room_field::BigPoolOutLay).get();
  f.trick_income = room.fs<long long>(room_field::TrickIncome).get();
  f.trick_outlay = room.fs<long long>(room_field::TrickOutLay).get();
  f.expect_rate = room.fs<int>(room_field::BigPoolExpectEarnRate).get();
  f.trick_fix = room.fs<double>(room_field::TrickDeviationFix).get();
  return f;
}

std::optional<ladder_rung> pick_rung(const pool_ladder& ladder, double deviation) {
  if (ladder.empty()) return std::nullopt;
  for (auto it = ladder.rbegin(); it != ladder.rend(); ++it) {
    if (it->second.mRateOfReturn * 0.01 < deviation) {
      if (it->second.mProbability == 0) break;
      return ladder_rung{it->second.mID, it->second.mProbability};
    }
  }
  const Fish_FieldParameterData& lowest = ladder.begin()->second;
  return ladder_rung{lowest.mID, lowest.mProbability};
}

std::optional<double> pool_deviation(int32_t room_id, int64_t income, int64_t outlay, double fix, int32_t expect_rate) {
  if (income == 0) return std::nullopt;
  if (expect_rate <= 0) {
    get_logger()->errorFmt("room %d: \"BigPoolExpectEarnRate\" %d is not positive; no pool coefficient", room_id, expect_rate);
    return std::nullopt;
  }
  const double earn = static_cast<double>(income - outlay) / static_cast<double>(income) * fix;
  return earn / (expect_rate * 0.01);
}

int32_t refresh_big_pool_ctrl(const pool_figures& room, const pool_params& params, int32_t& coefficient,
                              int32_t& bullets) {
  const std::optional<double> deviation =
      pool_deviation(room.room_id, room.big_income, room.big_outlay, 1.0, room.expect_rate);
  if (!deviation) return 0;
  const std::optional<int32_t> picked =
      pool_coefficient("big-pool", room.room_id, params.big_pool(room.room_id), *deviation);
  if (!picked) return 0;
  const std::optional<int32_t> pool_bullets = odds_value(odds_key::PoolNumberBullets);
  coefficient = *picked;
  bullets = pool_bullets.value_or(0);
  return 0;
}

int32_t refresh_play_pool_ctrl(const pool_figures& room, const pool_params& params, int32_t& coefficient) {
  for (int32_t excluded : kNoPlayPoolRooms) {
    if (room.room_id == excluded) return 0;
  }
  const std::optional<double> deviation =
      pool_deviation(room.room_id, room.trick_income, room.trick_outlay, room.trick_fix, room.expect_rate);
  if (!deviation) return 0;
  const std::optional<int32_t> picked =
      pool_coefficient("play-pool", room.room_id, params.play_pool(room.room_id), *deviation);
  if (picked) coefficient = *picked;
  return 0;
}

}  // namespace odds

/*
 * Turns a room's income and outlay into a control coefficient in steps: pool_deviation sets the
 * profit rate against the expected one, pool_coefficient picks a rung of the room's ladder for it,
 * and the refresh writes the result into the caller's variables. The ladders live in pool_params,
 * which load fills from the table's rows and the refreshes only read. When a step yields nothing,
 * the refresh still returns 0 and leaves the caller's values alone, so the return value does not
 * tell whether a rung was picked.
 */
#include "game_brinemor/odds/pool_control.h"

#include "game_brinemor/base/hit_trace.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/lobby/room_pool_ctrl.h"
#include "game_brinemor/tables/odds_keys.h"
#include "sshare/frame/logger.h"

namespace odds {
namespace {

// Checked before any figure is used, so the play pool refresh of these rooms leaves the
// coefficient alone and logs nothing.
constexpr int32_t kNoPlayPoolRooms[] = {1, 4};

// The pointer leads into the map itself, so it holds only until the next clear or load.
const pool_ladder* ladder_of(const std::map<int32_t, pool_ladder>& ladders, int32_t room_id) {
  auto found = ladders.find(room_id);
  return found == ladders.end() ? nullptr : &found->second;
}

// The pool's trace texts: its figures line and its rung line.
struct pool_trace {
  const char* pool;
  const char* rung_line;
};
constexpr pool_trace kBigPoolTrace{"big-pool", "roomid:%d 大水池定档id:%d 控制系数:%d"};
constexpr pool_trace kPlayPoolTrace{"play-pool", "roomid:%d 玩法池定档id:%d 控制系数:%d"};

// The coefficient of a pool with figures, from its ladder; nothing without a ladder. With
// `trace`, a line for the rung the walk matched and one for the lowest rung when it
// replaces that (no match, or a matched "Probability" of 0).
std::optional<int32_t> pool_coefficient(const pool_trace& names, int32_t room_id, const pool_ladder* ladder,
                                        double deviation, bool trace) {
  std::optional<ladder_rung> rung = ladder ? pick_rung(*ladder, deviation) : std::nullopt;
  if (!rung) {
    get_logger()->errorFmt("Fish_FieldParameter: room %d has %s income but no rows; its players stay", room_id,
                           names.pool);
    return std::nullopt;
  }
  if (trace) {
    // Repeats the walk of pick_rung for the log alone, so the comparison must stay the same in
    // both. A matched rung with coefficient 0 leaves `matched` false, and the second line then
    // names the lowest rung, the one really used.
    bool matched = false;
    for (auto it = ladder->rbegin(); it != ladder->rend(); ++it) {
      if (it->second.mRateOfReturn * 0.01 < deviation) {
        get_logger()->infoFmt(names.rung_line, room_id, it->second.mID, it->second.mProbability);
        matched = it->second.mProbability != 0;
        break;
      }
    }
    if (!matched) get_logger()->infoFmt(names.rung_line, room_id, rung->id, rung->coefficient);
  }
  return rung->coefficient;
}

// The pool's profit rate, corrected by `fix`; the deviation is earn / (expect_rate × 0.01).
double pool_earn(int64_t income, int64_t outlay, double fix) {
  // Income must not be 0; pool_deviation turns that away first. The casts before the division keep
  // the fraction: income 1000 and outlay 900 with fix 1.0 give 0.1, where integers would give 0.
  return static_cast<double>(income - outlay) / static_cast<double>(income) * fix;
}

}  // namespace

pool_params& pool_params::instance() {
  static pool_params params;
  return params;
}

void pool_params::load(const Fish_FieldParameter& table) {
  // Emptied first, so that rows gone from the table do not survive a reload.
  clear();
  for (const auto& [id, row] : table.mMapData) add(row);
}

void pool_params::clear() {
  big_pool_.clear();
  play_pool_.clear();
}

void pool_params::add(const Fish_FieldParameterData& row) {
  if (row.mBuffType == kBigPoolType) {
    // The row is copied, so the ladder does not depend on the table once it is loaded.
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
  // Read once per snapshot, so a refresh writes its trace lines under one answer.
  f.trace = fish_space::hit_trace::anyone_watched();
  return f;
}

std::optional<ladder_rung> pick_rung(const pool_ladder& ladder, double deviation) {
  if (ladder.empty()) return std::nullopt;
  for (auto it = ladder.rbegin(); it != ladder.rend(); ++it) {
    // The comparison is strict. With rates 50, 100 and 150 on ids 1, 2 and 3, a deviation of 1.2
    // fails 1.5 < 1.2, passes 1.0 < 1.2 and picks id 2. The walk goes by id, so the rates are
    // expected to rise with it.
    if (it->second.mRateOfReturn * 0.01 < deviation) {
      // A coefficient of 0 ends the search; the rungs between this one and the lowest are not
      // tried.
      if (it->second.mProbability == 0) break;
      return ladder_rung{it->second.mID, it->second.mProbability};
    }
  }
  const Fish_FieldParameterData& lowest = ladder.begin()->second;
  return ladder_rung{lowest.mID, lowest.mProbability};
}

std::optional<double> pool_deviation(int32_t room_id, int64_t income, int64_t outlay, double fix, int32_t expect_rate) {
  // Tested before the expected rate, so a room without income logs no error about that rate.
  if (income == 0) return std::nullopt;
  if (expect_rate <= 0) {
    get_logger()->errorFmt("room %d: \"BigPoolExpectEarnRate\" %d is not positive; no pool coefficient", room_id, expect_rate);
    return std::nullopt;
  }
  // A rate of 0.1 against an expected 5 percent gives 0.1 / 0.05 = 2, twice the expected profit.
  return pool_earn(income, outlay, fix) / (expect_rate * 0.01);
}

int32_t refresh_big_pool_ctrl(const pool_figures& room, const pool_params& params, int32_t& coefficient,
                              int32_t& bullets) {
  const std::optional<double> deviation =
      pool_deviation(room.room_id, room.big_income, room.big_outlay, 1.0, room.expect_rate);
  if (!deviation) return 0;
  if (room.trace) {
    get_logger()->infoFmt("roomid:%d 刷新大水池控制 当前盈利率:%f 期望盈利率%f 盈利率偏差:%f", room.room_id,
                          pool_earn(room.big_income, room.big_outlay, 1.0), room.expect_rate * 0.01, *deviation);
  }
  const std::optional<int32_t> picked =
      pool_coefficient(kBigPoolTrace, room.room_id, params.big_pool(room.room_id), *deviation, room.trace);
  if (!picked) return 0;
  const std::optional<int32_t> pool_bullets = odds_value(odds_key::PoolNumberBullets);
  // Both outputs are written only here, after every early return, so they change together; a
  // missing bullet setting counts as 0.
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
  if (room.trace) {
    get_logger()->infoFmt("roomid:%d 刷新玩法池控制 玩法池收入:%lld 玩法池支出:%lld 当前盈利率:%f 期望盈利率%f 盈利率偏差:%f",
                          room.room_id, static_cast<long long>(room.trick_income),
                          static_cast<long long>(room.trick_outlay),
                          pool_earn(room.trick_income, room.trick_outlay, room.trick_fix), room.expect_rate * 0.01,
                          *deviation);
  }
  const std::optional<int32_t> picked =
      pool_coefficient(kPlayPoolTrace, room.room_id, params.play_pool(room.room_id), *deviation, room.trace);
  if (picked) coefficient = *picked;
  return 0;
}

namespace {

// The recompute's control over the process-wide ladders.
class ladder_pool_ctrl final : public room_pool_ctrl {
 public:
  int32_t play_pool(const logic_room& room, int32_t& coefficient) const override {
    return refresh_play_pool_ctrl(pool_figures_of(room), pool_params::instance(), coefficient);
  }
  int32_t big_pool(const logic_room& room, int32_t& coefficient, int32_t& bullets) const override {
    return refresh_big_pool_ctrl(pool_figures_of(room), pool_params::instance(), coefficient, bullets);
  }
};

}  // namespace

void plug_room_pool_ctrl() {
  // Being static, it gives repeated calls the same object to plug in.
  static const ladder_pool_ctrl ctrl;  // lives until the process ends
  room_pool_ctrl::plug(&ctrl);
}

}  // namespace odds

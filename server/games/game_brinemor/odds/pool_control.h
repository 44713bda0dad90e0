// The room's pool control: the coefficients of its big pool and its play pool, picked
// from the room's ladder of Fish_FieldParameter rows by how far the pool's profit rate is
// from the expected one. The room's periodic recompute asks for both through the control
// the table load plugs in (plug_room_pool_ctrl) and writes them into its seated players.
// Game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "game_brinemor/tables/fish_fieldparameter.h"

class logic_room;

namespace odds {

// One room's rows of one pool by "ID" (ascending).
using pool_ladder = std::map<int32_t, Fish_FieldParameterData>;

// The ladders of every room: "BuffType" 1 rows for the big pool, 2 for the play pool.
class pool_params {
 public:
  static constexpr int32_t kBigPoolType = 1;
  static constexpr int32_t kPlayPoolType = 2;

  // The process-wide ladders the recompute reads.
  static pool_params& instance();

  // Rebuilds both maps from the table's rows; other "BuffType" values are skipped and a
  // later row of the same room and id replaces an earlier one.
  void load(const Fish_FieldParameter& table);
  void clear();
  void add(const Fish_FieldParameterData& row);
  // The room's ladder; null when the room has no row of that pool.
  const pool_ladder* big_pool(int32_t room_id) const;
  const pool_ladder* play_pool(int32_t room_id) const;

 private:
  std::map<int32_t, pool_ladder> big_pool_;
  std::map<int32_t, pool_ladder> play_pool_;
};

// The room figures the control reads.
struct pool_figures {
  int32_t room_id = 0;
  int64_t big_income = 0;    // "BigPoolIncome"
  int64_t big_outlay = 0;    // "BigPoolOutLay"
  int64_t trick_income = 0;  // "TrickIncome"
  int64_t trick_outlay = 0;  // "TrickOutLay"
  int32_t expect_rate = 0;   // "BigPoolExpectEarnRate", percent, for both pools
  double trick_fix = 1.0;    // "TrickDeviationFix"
  bool trace = false;        // the watch list is not empty: the refreshes write their trace
};
pool_figures pool_figures_of(const logic_room& room);

// The rung a deviation picks: walking from the highest "ID" down, the first whose
// "RateOfReturn" × 0.01 is below the deviation; without one, or when that rung's
// "Probability" is 0, the lowest rung. Nothing for an empty ladder.
struct ladder_rung {
  int32_t id = 0;
  int32_t coefficient = 0;
};
std::optional<ladder_rung> pick_rung(const pool_ladder& ladder, double deviation);

// Deviation of a pool's profit: (income − outlay) / income × fix, over the expected
// rate × 0.01. Nothing when income is 0 or the expected rate is 0 or less (logged).
std::optional<double> pool_deviation(int32_t room_id, int64_t income, int64_t outlay, double fix, int32_t expect_rate);

// Big pool: with income, coefficient := the rung's "Probability" and bullets :=
// "PoolNumberBullets"; without income (or a ladder, or a usable expected rate) the
// outputs stay. Returns 0.
int32_t refresh_big_pool_ctrl(const pool_figures& room, const pool_params& params, int32_t& coefficient,
                              int32_t& bullets);
// Play pool: as the big pool on the trick figures, corrected by "TrickDeviationFix";
// rooms 1 and 4 take no part. Returns 0.
int32_t refresh_play_pool_ctrl(const pool_figures& room, const pool_params& params, int32_t& coefficient);

// Plugs the control of both pools over the process-wide ladders into the rooms' recompute
// (lobby/room_pool_ctrl.h); idempotent.
void plug_room_pool_ctrl();

}  // namespace odds

// TreasureBowlMgr: the per-player system of the player's treasure bowl (type id 52), taken from
// its pool by create_player_systems. A kill of a bowl fish (kind 311 or 312) at a table
// fills one bowl: a Fish_FishChuBaoCFG row of the kind and the bullet's rate drawn by
// weight, its value (rate x Score) split into a "Gold" percent of gold and items of
// "GivenReward" by their M_ItemCFG "GoldValue", the rest gold again. The bowl is paid
// (reason 147) on the player's request, after 15 s on the player's heartbeat, or when the
// player leaves its table. One bowl at a time; nothing is stored. Host's calling thread only.
#pragma once

#include <cstdint>
#include <map>

#include "sshare/frame/enable_obj_pool.h"
#include "sshare/module/game_sys_base.h"

class TreasureBowlMgr : public EnableObjPool<TreasureBowlMgr>, public game_sys_base {
  GAME_SYS_TYPE(52)

 public:
  static constexpr int32_t kSmallBowlKind = 311;
  static constexpr int32_t kBigBowlKind = 312;
  static constexpr double kCountdownSeconds = 15.0;
  static constexpr int32_t kGoldItem = 1;
  static constexpr int32_t kPayReason = 147;

  void init() override { reset(); }
  // Counts a pending bowl down; at 0 it is paid.
  void heartbeat(double elapsed) override;

  // A kill of a bowl fish of fish_kind at rate: fills the bowl unless one is pending, the
  // player is not at a table or no row fits (the point-kill flag is not read), tells the
  // table, adds the value to the room's outlay and records the draw in "pumpTreasureBowl".
  void trigger(int32_t rate, int32_t fish_kind, bool point);
  // Pays the pending bowl and queues its result for the table: 1 done, 2 with nothing sent
  // when no bowl is pending. A player away from a table loses the bowl (1).
  virtual int lottery();

  bool pending() const { return !items_.empty(); }
  // The pending bowl: item id -> count, gold under item 1.
  const std::map<int32_t, int32_t>& pending_items() const { return items_; }
  int32_t bowl_index() const { return index_; }

 private:
  void reset();

  double countdown_ = 0.0;
  int32_t index_ = 0;
  std::map<int32_t, int32_t> items_;
};

// EggTreasureMgr: the per-player system of the player's kun egg (type id 46), taken from its
// pool by create_player_systems. A kill of the egg fish (kind 26) gives the killer an egg
// drawn by weight from the Type 1 rows of Fish_JuKunEggCFG; opening it pays gold and kun
// coins (item 93) by the kill's rate (at most the player's maximum rate) and the room
// rate. Host's calling thread only.
#pragma once

#include <cstdint>

#include "game_brinemor/systems/mini_games/mini_game_mgr.h"
#include "sshare/frame/enable_obj_pool.h"
#include "sshare/module/game_sys_base.h"

class EggTreasureMgr : public EnableObjPool<EggTreasureMgr>, public game_sys_base {
  GAME_SYS_TYPE(46)

 public:
  static constexpr int32_t kTriggerType = kTriggerFishType;
  static constexpr int32_t kTriggerKind = 26;
  static constexpr int32_t kEggType = 1;  // the Fish_JuKunEggCFG "Type" drawn here
  static constexpr int32_t kKunCoin = 93;
  static constexpr int32_t kUnaskedIndex = 1;  // the index of an egg opened without a request

  // Draws the pending egg (0 when no row weighs), replacing one not opened; at a table
  // the table gets packetl2c_bc_trigger_egg_treasure. The point-kill flag is not used.
  void tryTrigger(int32_t rate, bool pointKill);
  void trigger(int32_t rate, bool point) { tryTrigger(rate, point); }
  // Opens the pending egg and pays it; at a table the table gets
  // packetl2c_egg_treasure_lottery_result with index and the room's books are kept. 1
  // done; 2 without an egg or its row, with nothing sent or changed.
  virtual int lottery(int32_t index);
  // The player leaves its table (still seated): a pending egg is opened with index 1.
  virtual void finishNow();

  void init() override;
  // An armed countdown opens the egg with index 1 at 0; nothing arms it, so it rests.
  void heartbeat(double elapsed) override;
  void exit() override;

  // The pending egg's row (0: none) and the rate of the kill that gave it.
  int32_t egg_id() const { return eggId; }
  int32_t bullet_rate() const { return bulletRate; }

 private:
  void clear();

  double countDown = 0.0;
  int32_t bulletRate = 0;
  int32_t eggId = 0;
};

// EggTreasureMgr: the per-player system of the player's egg treasure (type id 46), a mini
// game (mini_game_mgr.h) triggered by the egg fish (kind 26). Host's calling thread only.
#pragma once

#include <cstdint>

#include "game_brinemor/systems/mini_games/mini_game_mgr.h"

struct egg_trigger_request {
  int32_t rate = 0;
  bool point = false;  // the kill was a point kill
};

class EggTreasureMgr : public mini_game_mgr<EggTreasureMgr, egg_trigger_request> {
  GAME_SYS_TYPE(46)

 public:
  static constexpr int32_t kTriggerKind = 26;

  void tryTrigger(int32_t rate, bool point) { keep_request({rate, point}); }
  void trigger(int32_t rate, bool point) { tryTrigger(rate, point); }
  // Opens the pending egg, index echoed in the table's result: 1 done, 2 refused with
  // nothing sent. No egg is pending: 2.
  virtual int lottery(int32_t /*index*/) { return 2; }
};

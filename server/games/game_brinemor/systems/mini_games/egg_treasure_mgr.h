// EggTreasureMgr: the per-player system of the player's egg treasure (type id 46), taken
// from its pool by create_player_systems. The kill of an egg trigger fish asks it to try
// opening the game; this build keeps each request and opens nothing, so every opening
// is refused. Host's calling thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "sshare/frame/enable_obj_pool.h"
#include "sshare/module/game_sys_base.h"

class EggTreasureMgr : public EnableObjPool<EggTreasureMgr>, public game_sys_base {
  GAME_SYS_TYPE(46)

 public:
  // Subscribes, once for every player, the kill of the egg trigger fish (kind 26, "Type" 13).
  static void subscribe_play_events();
  struct trigger_request {
    int32_t rate = 0;
    bool point = false;  // the kill was a point kill
  };

  void tryTrigger(int32_t rate, bool point) { requests_.push_back({rate, point}); }
  const std::vector<trigger_request>& trigger_requests() const { return requests_; }
  // Opens the pending egg, index echoed in the table's result: 1 done, 2 refused with
  // nothing sent. No egg is pending here: 2.
  virtual int lottery(int32_t /*index*/) { return 2; }

 private:
  std::vector<trigger_request> requests_;
};

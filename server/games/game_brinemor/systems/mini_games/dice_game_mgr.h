// DiceGameMgr: the per-player system of the player's dice game (type id 45), taken from
// its pool by create_player_systems. The kill of a dice trigger fish asks it to try
// opening the game; this build keeps each request and opens nothing, so every roll is
// refused. Host's calling thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "sshare/frame/enable_obj_pool.h"
#include "sshare/module/game_sys_base.h"

class DiceGameMgr : public EnableObjPool<DiceGameMgr>, public game_sys_base {
  GAME_SYS_TYPE(45)

 public:
  // Subscribes, once for every player, the kill of the dice trigger fish (kind 309, "Type" 13).
  static void subscribe_play_events();
  struct trigger_request {
    int32_t rate = 0;
    int32_t bet_rate = 0;
    bool point = false;  // the kill was a point kill
  };

  void tryTrigger(int32_t rate, int32_t bet_rate, bool point) { requests_.push_back({rate, bet_rate, point}); }
  const std::vector<trigger_request>& trigger_requests() const { return requests_; }
  // Rolls (or with opType 3 takes the prize of) the open game: 1 done, 2 refused with
  // nothing sent. No game is open here: 2.
  virtual int lottery(int32_t /*opType*/) { return 2; }

 private:
  std::vector<trigger_request> requests_;
};

// MysteriousShellMgr: the per-player system of the player's mysterious shells (type id 44),
// taken from its pool by create_player_systems. The kill of a shell trigger fish asks it
// to try opening the game; this build keeps each request and opens nothing, so every
// shell request is refused. Host's calling thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "sshare/frame/enable_obj_pool.h"
#include "sshare/module/game_sys_base.h"

class MysteriousShellMgr : public EnableObjPool<MysteriousShellMgr>, public game_sys_base {
  GAME_SYS_TYPE(44)

 public:
  // Subscribes, once for every player, the kill of the shell trigger fish (kind 308, "Type" 13).
  static void subscribe_play_events();
  struct trigger_request {
    int32_t rate = 0;
    bool point = false;  // the kill was a point kill
  };

  void tryTrigger(int32_t rate, bool point) { requests_.push_back({rate, point}); }
  const std::vector<trigger_request>& trigger_requests() const { return requests_; }
  // Opens the shell at index of the running game, sending the pick to the player when
  // send_reply is set: 1 done, 2 refused with nothing sent. No game runs here: 2.
  virtual int lottery(int32_t /*index*/, bool /*send_reply*/) { return 2; }

 private:
  std::vector<trigger_request> requests_;
};

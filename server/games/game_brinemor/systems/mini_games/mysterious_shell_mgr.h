// MysteriousShellMgr: the per-player system of the player's mysterious shells (type id
// 44), a mini game (mini_game_mgr.h) triggered by the shell fish (kind 308). Host's
// calling thread only.
#pragma once

#include <cstdint>

#include "game_brinemor/systems/mini_games/mini_game_mgr.h"

struct shell_trigger_request {
  int32_t rate = 0;
  bool point = false;  // the kill was a point kill
};

class MysteriousShellMgr : public mini_game_mgr<MysteriousShellMgr, shell_trigger_request> {
  GAME_SYS_TYPE(44)

 public:
  static constexpr int32_t kTriggerKind = 308;

  void tryTrigger(int32_t rate, bool point) { keep_request({rate, point}); }
  void trigger(int32_t rate, bool point) { tryTrigger(rate, point); }
  // Opens the shell at index of the running game, sending the pick to the player when
  // send_reply is set: 1 done, 2 refused with nothing sent. No game runs: 2.
  virtual int lottery(int32_t /*index*/, bool /*send_reply*/) { return 2; }
  // The player leaves its table (still seated): a running round ends at once. No round
  // runs in this build: nothing.
  virtual void finishNow() {}
};

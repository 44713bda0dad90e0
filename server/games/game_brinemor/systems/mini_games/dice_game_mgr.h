// DiceGameMgr: the per-player system of the player's dice game (type id 45), a mini game
// (mini_game_mgr.h) triggered by the dice fish (kind 309). Host's calling thread only.
#pragma once

#include <cstdint>

#include "game_brinemor/systems/mini_games/mini_game_mgr.h"

struct dice_trigger_request {
  int32_t rate = 0;
  int32_t bet_rate = 0;
  bool point = false;  // the kill was a point kill
};

class DiceGameMgr : public mini_game_mgr<DiceGameMgr, dice_trigger_request> {
  GAME_SYS_TYPE(45)

 public:
  static constexpr int32_t kTriggerKind = 309;

  void tryTrigger(int32_t rate, int32_t bet_rate, bool point) { keep_request({rate, bet_rate, point}); }
  // A trigger kill bets its bullet rate.
  void trigger(int32_t rate, bool point) { tryTrigger(rate, rate, point); }
  // Rolls (or with opType 3 takes the prize of) the open game: 1 done, 2 refused with
  // nothing sent. No game is open: 2.
  virtual int lottery(int32_t /*opType*/) { return 2; }
  // The player leaves its table (still seated): a running round ends at once. No round
  // runs in this build: nothing.
  virtual void finishNow() {}
};

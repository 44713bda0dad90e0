// DiceGameMgr: the per-player system of the player's dice game (type id 45), taken from its
// pool by create_player_systems. A kill of the dice fish (kind 309) at a table opens a game
// with a base prize; the player rolls up to three times (a success multiplies the prize, a
// failure loses it) or takes the prize, and 15 s without a request settle it. Three
// successes make a world notice and a winner of the lobby's list. Host's calling thread
// only.
#pragma once

#include <cstdint>

#include "game_brinemor/systems/mini_games/mini_game_mgr.h"
#include "sshare/frame/enable_obj_pool.h"
#include "sshare/module/game_sys_base.h"

class DiceGameMgr : public EnableObjPool<DiceGameMgr>, public game_sys_base {
  GAME_SYS_TYPE(45)

 public:
  static constexpr int32_t kTriggerType = kTriggerFishType;
  static constexpr int32_t kTriggerKind = 309;
  static constexpr double kWaitSeconds = 15.0;
  static constexpr uint8_t kRolls = 3;
  static constexpr int32_t kTakePrize = 3;  // the opType that takes the prize

  // Opens a game at the player's table (nothing outside one): the prize is baseRate ×
  // "NagaScore" (× 0.001, truncated, in a RoomType 3 room), shown with shownRate; an open
  // game's prize is replaced and its rolls go on. The table gets packetl2c_bc_trigger_dice_game.
  void tryTrigger(int32_t baseRate, int32_t shownRate, bool pointKill);
  // A trigger kill bets its bullet rate.
  void trigger(int32_t rate, bool point) { tryTrigger(rate, rate, point); }
  // Rolls, or with opType 3 takes the prize of, the open game; the player gets
  // packetl2c_req_lottery_dice_game_result. 1 done; 2 without an open game, after three
  // rolls or outside a table, with nothing sent.
  virtual int lottery(int32_t opType);
  // The player leaves its table (still seated): an open game settles at once, as its
  // timeout would.
  virtual void finishNow();

  void init() override;
  // Counts the open game down; at 0 it is recorded and settled. Rests while none is open.
  void heartbeat(double elapsed) override;
  void exit() override;

  // The open game: seconds left (0: none), prize, shown rate, rolls made and whether the
  // dice fish died by a point kill.
  double count_down() const { return countDown; }
  int32_t prize_gold() const { return prizeGold; }
  int32_t bullet_rate() const { return bulletRate; }
  uint8_t roll_count() const { return rollCount; }
  bool from_point_kill() const { return fromPointKill; }

 private:
  // Pays the prize (gold, or dimensity in a RoomType 3 room) with the room's books, tells
  // the table and closes the game; nothing without the player or its table.
  void settle();
  void noticeBigWin();
  // "pumpDiceGame": one game of the room ending after rollCount rolls (at a table only).
  void writeRecord();
  void clear();

  double countDown = 0.0;
  int32_t prizeGold = 0;
  int32_t bulletRate = 0;
  uint8_t rollCount = 0;
  bool fromPointKill = false;
  int32_t nagaScore = 0;
};

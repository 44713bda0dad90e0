// MysteriousShellMgr: the per-player system of the player's mysterious shells (type id
// 44), taken from its pool by create_player_systems. A kill of the shell fish (Type 13,
// kind 308) opens a 60 s game whose whole prize is fixed at once: a Fish_ShellCFG row
// drawn by weight, one of its combinations at random, the Fish_ShellItemCFG Rates of its
// items in shuffled order (the multipliers), then the closing shell (-1). Each opening
// reveals the next multiplier; the closing shell, the twelfth opening, the end of the 60 s
// (on the player's heartbeat) or leaving the table ends the game, which pays the sum of
// the multipliers times the killing bullet's rate (reason 30), whatever was opened, and
// shows the table the result. Nothing is stored. Host's calling thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "sshare/frame/enable_obj_pool.h"
#include "sshare/module/game_sys_base.h"
#include "game_brinemor/systems/mini_games/mini_game_mgr.h"

class MysteriousShellMgr : public EnableObjPool<MysteriousShellMgr>, public game_sys_base {
  GAME_SYS_TYPE(44)

 public:
  static constexpr int32_t kTriggerType = kTriggerFishType;
  static constexpr int32_t kTriggerKind = 308;
  static constexpr int kShellCount = 12;
  static constexpr double kGameSeconds = 60.0;
  static constexpr int32_t kClosingShell = -1;
  static constexpr int32_t kPayReason = 30;

  // Resets the game and splits every Fish_ShellCFG row's "ShellItem" (a count n, then n
  // item ids, repeated) into its combinations.
  void init() override;
  // Counts a running game down; at its end the game is paid without the scene's notice.
  void heartbeat(double elapsed) override;

  // Opens a game at the bullet's rate unless one runs; point: the kill was a point kill,
  // whose payout also leaves the score pool. A drawn row without combinations, or whose
  // combination has no item with a Fish_ShellItemCFG row, leaves the manager idle.
  void tryTrigger(int32_t rate, bool point);
  void trigger(int32_t rate, bool point) { tryTrigger(rate, point); }
  // Opens the shell at index (0 to 11) of the running game, sending the pick to the player
  // when send_reply is set: 1 done, 2 refused with nothing sent (no game runs, twelve
  // opened, the index opened already or outside 0 to 11, no player).
  virtual int lottery(int32_t index, bool send_reply);
  // The player leaves its table (still seated): a running game ends at once.
  virtual void finishNow();

  bool running() const { return countdown_ > 0.0; }
  int32_t total_gold() const { return total_gold_; }
  // The running game's multipliers in reveal order, the closing shell last.
  const std::vector<int32_t>& multipliers() const { return multipliers_; }

 private:
  void reset();
  void loadCombos();
  // Pays the game and shows the table its shells (with the scene's notice of the win when
  // notice is set), then resets.
  void settle(bool notice);

  double countdown_ = 0.0;
  int32_t total_gold_ = 0;
  uint8_t opened_ = 0;
  int32_t rate_ = 0;
  bool point_ = false;
  std::vector<int32_t> multipliers_;
  std::array<int32_t, kShellCount> opened_shells_{};
  // Fish_ShellCFG row id -> its combinations' item ids.
  std::map<int32_t, std::vector<std::vector<int32_t>>> combos_;
};

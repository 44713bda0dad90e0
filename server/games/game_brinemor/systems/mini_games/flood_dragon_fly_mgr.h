// FloodDragonFlyMgr: the per-player system of the player's flood-dragon flight (type id 51),
// taken from its pool by create_player_systems. A kill of the flood dragon (kind 705) in
// the dragon palace hands its dimensity value here instead of paying it; the player draws
// it within 15 s, or it is drawn then, as dimensity points (value % of the bullet rate)
// paid through the palace. Host's calling thread only.
#pragma once

#include <cstdint>

#include "sshare/frame/enable_obj_pool.h"
#include "sshare/module/game_sys_base.h"

class FloodDragonFlyMgr : public EnableObjPool<FloodDragonFlyMgr>, public game_sys_base {
  GAME_SYS_TYPE(51)

 public:
  static constexpr int32_t kFloodDragonKind = 705;
  static constexpr double kWaitSeconds = 15.0;

  // Keeps the value and the rate pending for 15 s, replacing one not drawn; at a table the
  // table gets packetl2c_bc_trigger_flood_dragon_fly. The point-kill flag is not used.
  void trigger(int32_t dimensityScore, int32_t bulletRate, bool pointKill);
  // Draws the pending value: the points go through the palace (reason 146); at a table
  // the table gets packetl2c_flood_dragon_fly_lottery_result and the room's books are
  // kept. 1 done; 2 with nothing pending, with nothing sent.
  virtual int lottery();
  // The player leaves its table (still seated): a pending value is drawn at once.
  virtual void finishNow();

  void init() override;
  // Counts the pending draw down and draws at 0. Rests while nothing is pending.
  void heartbeat(double elapsed) override;
  void exit() override;

  // The pending draw: seconds left, value (0: none) and bullet rate.
  double count_down() const { return countDown; }
  int32_t dimensity_score() const { return dimensityScore; }
  int32_t bullet_rate() const { return bulletRate; }

 private:
  void clear();

  double countDown = 0.0;
  int32_t dimensityScore = 0;
  int32_t bulletRate = 0;
  int32_t dimensityGoldValue = 0;  // the "GoldValue" of dimensity (item 28)
};

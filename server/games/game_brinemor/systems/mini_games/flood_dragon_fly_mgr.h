// FloodDragonFlyMgr: the per-player system of the player's flood-dragon flight (type id 51), taken from
// its pool by create_player_systems. No prize is ever pending in this build, so every
// draw is refused. Host's calling thread only.
#pragma once

#include "sshare/frame/enable_obj_pool.h"
#include "sshare/module/game_sys_base.h"

class FloodDragonFlyMgr : public EnableObjPool<FloodDragonFlyMgr>, public game_sys_base {
  GAME_SYS_TYPE(51)

 public:
  // Draws the pending prize and queues its result for the table: 1 done, 2 refused with
  // nothing sent. No prize is pending here: 2.
  virtual int lottery() { return 2; }
  // The player leaves its table (still seated): a running round ends at once. No round
  // runs in this build: nothing.
  virtual void finishNow() {}
};

// TreasureBowlMgr: the per-player system of the player's treasure bowl (type id 52), taken from
// its pool by create_player_systems. No bowl is ever pending in this build, so every
// draw is refused. Host's calling thread only.
#pragma once

#include "sshare/frame/enable_obj_pool.h"
#include "sshare/module/game_sys_base.h"

class TreasureBowlMgr : public EnableObjPool<TreasureBowlMgr>, public game_sys_base {
  GAME_SYS_TYPE(52)

 public:
  // Pays the pending bowl and queues its result for the table: 1 done, 2 refused with
  // nothing sent. No bowl is pending here: 2.
  virtual int lottery() { return 2; }
};

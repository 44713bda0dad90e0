// DropRateMgr: the per-player system of the player's drop rates (type id 6), taken from
// its pool by create_player_systems. It answers the client's drop-rate request with the
// player's gold and, for a bankrupt player outside the chip rooms, the alms wait, to the
// whole table at once. Host's calling thread only.
#pragma once

#include "sshare/frame/enable_obj_pool.h"
#include "sshare/module/game_sys_base.h"

class DropRateMgr : public game_sys_base, public EnableObjPool<DropRateMgr> {
  GAME_SYS_TYPE(6)

 public:
  // Sends packetl2c_req_drop_rate_result {player id, the current mode's gold,
  // recvBenefitTime, triggerGiftId} at once to every player seated at the owner's table:
  // with 0 gold outside a room that pays in chips, the wait and gift that
  // BenefitsMgr::startAlmsWait answers, else 0 and 0. Sends nothing for a robot, a player
  // without TurretMgr, a player with a bullet in flight, or a player at no table. Virtual
  // so tests can record the request.
  virtual void sendDropRate();
};

// BenefitsMgr: the per-player system of the player's alms (type id 7), taken from its pool
// by create_player_systems. Its init declares "hasReceiveAlmsCount", "recvBenefitTime"
// and "LastRecvBenefitDateTime" on the player document. Host's calling thread only.
#pragma once

#include <cstdint>

#include "game_brinemor/player/player_document_fields.h"
#include "sshare/frame/enable_obj_pool.h"

class BenefitsMgr : public EnableObjPool<BenefitsMgr>, public game_sys_base, public fish_space::player_document_fields {
  GAME_SYS_TYPE(7)
 public:
  enum : std::size_t { hasReceiveAlmsCount, recvBenefitTime, LastRecvBenefitDateTime };
  void init() override;
  // Seconds until "recvBenefitTime"; 0 once it has passed or when no wait runs.
  int64_t getAlmsWaitSeconds();
  // "hasReceiveAlmsCount": the alms taken today.
  int8_t getReceivedAlmsCount();
  // Takes the alms of a bankrupt player whose wait has passed: the VIP level's
  // "BankruptcyRelief" (twice it, with the advertisement record, when doubled) with reason
  // 10, then the player's bankruptcy conversion. 1 when paid; else, in the order checked,
  // 19 (advertisements at "WatchVideo2"), 0 (the mode refuses alms), 71 (gold left),
  // 20 (no wait or not yet passed), 0 (no M_VIPProfitCFG row), 19 (the day's
  // "almsMaxCount" reached), each with nothing changed.
  virtual int receiveAlms(bool doubled);
};

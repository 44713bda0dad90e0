// BenefitsMgr: the per-player system of the player's alms and small rewards (type id 7),
// taken from its pool by create_player_systems. A bankrupt player asking for its drop rates
// starts a wait; once it has passed the alms may be taken; each alms taken today lengthens
// the next wait. The advertisement reward and the next-day gift are paid on request.
// Its init declares "hasReceiveAlmsCount", "recvBenefitTime" and "LastRecvBenefitDateTime"
// on the player document. Host's calling thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game_brinemor/base/player_document_fields.h"
#include "sshare/frame/enable_obj_pool.h"

class BenefitsMgr : public EnableObjPool<BenefitsMgr>, public game_sys_base, public fish_space::player_document_fields {
  GAME_SYS_TYPE(7)
 public:
  enum : std::size_t { hasReceiveAlmsCount, recvBenefitTime, LastRecvBenefitDateTime };
  // Declares the fields and reads the bankruptcy gifts' weights (M_BankGiftCFG "Weight"
  // by ID from 1 to the table's size; a missing row weighs 0).
  void init() override;
  // A player who has gold again loses its running wait ("recvBenefitTime" := 0). With no
  // wait running the system leaves the tick until startAlmsWait starts one.
  void heartbeat(double elapsed) override;
  // The day's alms count starts again at 0.
  void on_new_day() override;
  // Called for a bankrupt player asking for its drop rates: the seconds left when a wait
  // runs and has not passed, and nothing else. Otherwise, with no wait set, starts one of
  // "hasReceiveAlmsCount" × "almsWaitAddTime" + "almsWaitTime" seconds and answers it (0
  // when an earlier wait has passed). Unless bit 0 of "NewPlayerCheckMap" is set or the
  // day's gift was offered ("DailyTriggerBrokenGift"), it also offers a bankruptcy gift
  // drawn by weight: *gift_id := its ID, the host is given its "RechangId" offers (kind 2,
  // one item per offer id, count 1) and the trigger record is written. *gift_id is written
  // only when a gift is offered; no gift is offered when no weight can be drawn.
  int64_t startAlmsWait(int* gift_id);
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
  // The advertisement reward: "WatchVideo1" gold (reason 113), "DailyAdTimes" counted and
  // the advertisement record written; 1, or 19 with nothing paid once the day's
  // "WatchVideo2" rewards were taken.
  int receiveAdReward();
  // One next-day gift: the items of the M_RechangeCFG row item 72 names (reason 105), new
  // player step 7, one gift fewer and none more until the next daily reset; 1. 2 with none
  // left or no such row (the gift is kept), 20 before the daily reset allows it.
  int receiveTomorrowGift();

 private:
  std::vector<int> bank_gift_weights_;
};

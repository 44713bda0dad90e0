// TorpedoSys: the server-wide system of torpedoes (type id 12), created by
// GlobalSysMgr::init. The kill settlement hands it every warhead kill; until the torpedo
// trades are built it records the shots and answers a settable result (1 = settled) with
// the rewards a caller set. A torpedo opened from the bag draws its gold and tickets from
// its Fish_BulletHeadCFG row and pays them (calRandGoldInBag). Host's calling thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "game_brinemor/play/play_events.h"
#include "game_brinemor/base/game_system.h"
#include "game_brinemor/items/bullethead_draw.h"
#include "game_brinemor/items/torpedo_doors.h"


class TorpedoSys : public torpedo_settlement {
  GAME_SYS_TYPE(kSysType)

 public:
  // Subscribes the settlement of warhead kills.
  void init() override;
  // 1 when settled; any other value refuses the kill.
  int32_t torpedoHitFish(TorpedoHitResult& result) override {
    result.rewards = rewards_;
    settled_.push_back(result);
    return answer_;
  }
  // A torpedo opened from the bag: gold drawn within the row's GoldUseMin and GoldUseMax
  // (kind 1), tickets by its TelephoneDrop through the player's tombola limit (kind 3),
  // both paid with add_item (reason 2, 110 for 1005 and 1006). 1 settled; 0, logged,
  // without the row.
  int32_t calRandGoldInBag(TorpedoHitResult& result) override;
  void set_answer(int32_t answer) { answer_ = answer; }
  void set_rewards(std::map<int32_t, int32_t> rewards) { rewards_ = std::move(rewards); }
  const std::vector<TorpedoHitResult>& settled() const { return settled_; }

 private:
  void on_warhead_settle(play::warhead_settle& kill);

  play::subscriptions subscriptions_;
  int32_t answer_ = 1;
  std::map<int32_t, int32_t> rewards_;
  std::vector<TorpedoHitResult> settled_;
};

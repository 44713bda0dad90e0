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

struct Fish_BulletHeadCFGData;
namespace fish_space {
class logic_player;
}

// What a bullet-head row draws for a player: gold within its GoldUseMin and GoldUseMax,
// then, with a TelephoneDrop of four entries {unused, least, most, chance in
// ten-thousandths}, a roll below the chance wins tickets through the player's tombola
// limit (logged). Shared by the torpedo opened in the bag, the colour egg and the leave
// settlement.
struct bullethead_draw {
  int32_t gold = 0;
  bool ticket_won = false;
  int32_t tickets = 0;
};
bullethead_draw draw_bullethead_reward(const Fish_BulletHeadCFGData& row, fish_space::logic_player& player);

// One warhead kill to settle: rewards by kind (1 gold, 3 ticket) come back in the record.
struct TorpedoHitResult {
  static constexpr int32_t kRewardGold = 1;
  static constexpr int32_t kRewardTicket = 3;

  int32_t warhead_id = 0;
  int32_t count = 0;
  int32_t fish_score = 0;
  fish_space::logic_player* player = nullptr;
  // The torpedo ranking's record of the use: its points and the added points among them.
  int32_t rank_points = 0;
  int32_t rank_added_points = 0;
  std::map<int32_t, int32_t> rewards;

  int32_t getReward(int32_t kind) const {
    auto it = rewards.find(kind);
    return it == rewards.end() ? 0 : it->second;
  }
  void addReward(int32_t kind, int32_t amount) { rewards[kind] += amount; }
  void setRankRecord(int32_t points, int32_t added) {
    rank_points += points;
    rank_added_points = added;
  }
};

class TorpedoSys : public game_sys_base {
  GAME_SYS_TYPE(12)

 public:
  // Subscribes the settlement of warhead kills.
  void init() override;
  // 1 when settled; any other value refuses the kill.
  int32_t torpedoHitFish(TorpedoHitResult& result) {
    result.rewards = rewards_;
    settled_.push_back(result);
    return answer_;
  }
  // A torpedo opened from the bag: gold drawn within the row's GoldUseMin and GoldUseMax
  // (kind 1), tickets by its TelephoneDrop through the player's tombola limit (kind 3),
  // both paid with add_item (reason 2, 110 for 1005 and 1006). 1 settled; 0, logged,
  // without the row.
  int32_t calRandGoldInBag(TorpedoHitResult& result);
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

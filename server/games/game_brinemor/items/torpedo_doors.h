// torpedo_doors: what the torpedo item (item_kind_torpedo) asks of the server-wide
// torpedo system (type id 12) and the torpedo ranking (type id 18), which
// systems/torpedo/ and systems/torpedo_activity/ implement; looked up with get_sys on
// GlobalSysMgr. Host's calling thread only.
#pragma once

#include <cstdint>
#include <map>

#include "sshare/module/game_sys_base.h"

class i_game_player;
namespace fish_space {
class item_owner;
}

// One warhead kill to settle: rewards by kind (1 gold, 3 ticket) come back in the record.
struct TorpedoHitResult {
  static constexpr int32_t kRewardGold = 1;
  static constexpr int32_t kRewardTicket = 3;

  int32_t warhead_id = 0;
  int32_t count = 0;
  int32_t fish_score = 0;
  fish_space::item_owner* player = nullptr;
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

class torpedo_settlement : public game_sys_base {
 public:
  static constexpr uint16_t kSysType = 12;
  static uint16_t sys_type() { return kSysType; }
  // A torpedo's strike at a table: 1 when settled; any other value refuses the strike.
  virtual int32_t torpedoHitFish(TorpedoHitResult& result) = 0;
  // A torpedo opened from the bag: its gold and tickets drawn and paid; 1 settled.
  virtual int32_t calRandGoldInBag(TorpedoHitResult& result) = 0;
};

class torpedo_ranking : public game_sys_base {
 public:
  static constexpr uint16_t kSysType = 18;
  static uint16_t sys_type() { return kSysType; }
  // The points of the use; `second` receives the added points among them.
  virtual int32_t recordTorpedo96(int32_t warhead_id, int32_t gold, i_game_player* player, int32_t* second) = 0;
  virtual int32_t recordTorpedo(int32_t warhead_id, int32_t gold, i_game_player* player, int32_t* second) = 0;
};

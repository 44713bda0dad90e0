// TorpedoSys: the server-wide system of torpedoes (type id 12), created by
// GlobalSysMgr::init. It settles a torpedo's payout, which depends on its Fish_BulletHeadCFG
// row and the player, not on the fish it hits: a strike at the table (a warhead kill the
// scene hands it through the warhead-settle event, or the torpedo item's area strike) pays
// its gold at once and leaves its tickets to the caller; a torpedo opened from the bag
// pays gold and tickets as items. Each settlement fires the reward event (25) with its
// gold and reports a torpedo statistic (kind 40). It also keeps the gold ranges stored per
// torpedo in brinemorBulletHead, read through the game database's worker at load and every
// 90 s. Host's calling thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/items/torpedo_doors.h"
#include "game_brinemor/play/play_events.h"
#include "sshare/db/bson_doc.h"
#include "sshare/frame/alive_guard.h"
#include "sshare/frame/over_timer.h"

struct Fish_BulletHeadCFGData;

// A torpedo's stored gold ranges: {least, most} of a kill and of a bag's opening, each
// present only when the document holds both of its fields.
struct torpedo_gold_ranges {
  std::optional<std::pair<int32_t, int32_t>> kill;
  std::optional<std::pair<int32_t, int32_t>> use;
};

class TorpedoSys : public torpedo_settlement {
  GAME_SYS_TYPE(kSysType)

 public:
  static constexpr int32_t kReasonTorpedo = 2;
  static constexpr int32_t kReasonOwnTorpedo = 110;  // torpedoes 1005 and 1006
  static constexpr int32_t kStatTorpedo = 40;
  static constexpr int32_t kStatShot = 1;
  static constexpr int32_t kStatBag = 2;
  static constexpr double kGoldRangePeriod = 90.0;

  // Subscribes the settlement of warhead kills and starts the gold ranges' 90 s timer.
  void init() override;
  // Asks for the gold ranges; true.
  bool load() override;
  // Advances the gold ranges' timer, which asks for them again once more than 90 s gathered.
  void heartbeat(double elapsed) override;
  // A strike at the table (result's warhead_id and player set): the gold drawn from the
  // row's EverydayBuff when the daily buff item of torpedoes 24 to 26 (163, 165, 166) is
  // held (the item's whole stack is taken), else from NoContributeRandParam for a player
  // whose contribution is at or below Threshold and RandParam above it; raised by the count
  // of the kind's bonus item (209 to 212) in percent; added to reward kind 1 and paid with
  // reason 2 (110 for 1005 and 1006) and the attribute broadcast; torpedo 96 adds it to
  // task kind 75. Tickets won by TelephoneDrop (within the player's ticket-drop limit) go to
  // reward kind 3 unpaid. 1 settled; 0 (logged, nothing taken or paid) without the row, for
  // a buffed shot whose EverydayBuff is short, or for a draw list without a positive weight.
  int32_t torpedoHitFish(TorpedoHitResult& result) override;
  // A torpedo opened from the bag: gold within the row's GoldUseMin and GoldUseMax (kind 1),
  // tickets by its TelephoneDrop through the player's ticket-drop limit (kind 3), both paid
  // with add_item (reason 2, 110 for 1005 and 1006). 1 settled; 0, logged, without the row.
  int32_t calRandGoldInBag(TorpedoHitResult& result) override;

  // Reads every document of brinemorBulletHead through the game database's worker; when the
  // answer comes, the cache holds exactly the documents with a "torpedoId" (a failed read
  // keeps the cache as it was, logged). A read still under way is not asked again.
  void loadGoldRanges();
  // The stored ranges of the torpedo; none when its document was not read.
  std::optional<torpedo_gold_ranges> goldRanges(int32_t torpedo_id) const;
  // Makes the cache from the read documents.
  void takeGoldRanges(const std::vector<bson_doc>& found);

 private:
  void on_warhead_settle(play::warhead_settle& kill);
  // Event 25 with the settlement's gold (refItemId 0).
  void fireReward(fish_space::logic_player& player, int32_t gold);
  // Event 10 of kind 40: {40, sub-kind, player id, torpedo id, gold, tickets}; nothing when
  // both are 0.
  static void report(int32_t sub_kind, fish_space::item_owner& player, int32_t torpedo_id, int32_t gold,
                     int32_t tickets);
  // The tickets a strike's TelephoneDrop wins for the player (logged); 0 when it wins none.
  static int32_t rollTickets(const Fish_BulletHeadCFGData& row, fish_space::item_owner& player);

  play::subscriptions subscriptions_;
  OverTimer rangeTimer_;
  std::map<int32_t, torpedo_gold_ranges> goldRanges_;
  bool rangesAsked_ = false;
  alive_guard alive_;
};

// The shop suites' world: the play suites' rooms and players, with shop entries, items,
// a turret level-up road, torpedoes and a compose recipe added as rows after the lobby
// has loaded its tables; "DiscountVIP" 3 and "DiscountValue" 85 are in place before any
// purchase. A player's holdings can be taken whole, to show that a refusal left them as
// they were. TZ is Asia/Shanghai. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <vector>

#include "play_fixture.h"
#include "sshare/db/bson_doc.h"

namespace shop_test {

// Shop entries.
inline constexpr int32_t kDiscountEntry = 9001;  // 999 diamonds a unit, NeedVIP 1
inline constexpr int32_t kCheapEntry = 9002;     // 29 diamonds, NeedVIP 1
inline constexpr int32_t kPlainEntry = 9003;     // 999 diamonds, NeedVIP 0
inline constexpr int32_t kGoldEntry = 9004;      // 500 gold
inline constexpr int32_t kRowlessEntry = 9005;   // 20 diamonds for an item without an M_ItemCFG row
inline constexpr int32_t kPackEntry = 9006;      // 10 diamonds for 3 items
inline constexpr int64_t kDiscountPrice = 999;
inline constexpr int64_t kGoldPrice = 500;
// Items.
inline constexpr int32_t kShopItem = 811;      // a bag item, DiamondValue 7
inline constexpr int32_t kShopItemValue = 7;
inline constexpr int32_t kValuelessItem = 812;  // a bag item, DiamondValue 0
inline constexpr int32_t kUseItem = 813;        // a bag item the use suites give a kind of their own
inline constexpr int32_t kRowlessItem = 8999;
inline constexpr int32_t kLuckItem = 15;
inline constexpr int32_t kChipItem = 30;
inline constexpr int32_t kLevelItem = 820;  // what the turret levels 4 and 5 need
inline constexpr int32_t kTorpedo = 831;     // category 17, Debris 20
inline constexpr int32_t kTorpedoPart = 830;
// The cards bought with diamonds when a use finds none held: 10 diamonds each, used up.
inline constexpr int32_t kLockCard = 5;
inline constexpr int32_t kFreezeCard = 8;
inline constexpr int32_t kViolentCard = 17;
inline constexpr int64_t kCardPrice = 10;
inline constexpr int32_t kComposeRecipe = 1;  // 2 parts make 1 torpedo
inline constexpr int32_t kReasonPurchase = 14;

// What a player holds: the currencies, the turret level and every bag item with its count.
struct holdings {
  int64_t gold = 0;
  int64_t diamonds = 0;
  int64_t chips = 0;
  int64_t tickets = 0;
  int64_t turret_level = 0;
  std::map<int32_t, int32_t> bag;
  bool operator==(const holdings& o) const {
    return gold == o.gold && diamonds == o.diamonds && chips == o.chips && tickets == o.tickets &&
           turret_level == o.turret_level && bag == o.bag;
  }
};
std::ostream& operator<<(std::ostream& out, const holdings& h);
holdings holdings_of(const fish_space::logic_player& player);

// A host player's money as the host keeps it.
struct host_money {
  int64_t gold = 0;
  int64_t diamonds = 0;
  int32_t vip = 0;
};

class ShopTest : public play_test::PlayTest {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;

  // Player `id` entered with `money` (turret level 4), seated in `room` (0: at no table),
  // its host records and the table's queue emptied.
  boost::shared_ptr<host::host_player> enter(int64_t id, const host_money& money, int room = 0);
  // The count of the item in the player's bag (0 when absent).
  int32_t held(int64_t id, int32_t item_id);
  void give(int64_t id, int32_t item_id, int32_t count);
  // The "pumpFishConsume" documents written since SetUp.
  std::vector<bson_doc> consumed() { return world.log_docs("pumpFishConsume"); }
};

}  // namespace shop_test

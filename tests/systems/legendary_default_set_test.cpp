// The legendary-fish room on the default table set (data/Config/): a player seated in room
// 8 with the diamonds of a call sets off the room's boss group, whose kind-707 fish swims
// under the room's BossGroup, and gets the call's kun coins; the free refresh fills both
// slots of the kun shop with shipped offers, and a slot bought with the kun coins it costs
// pays its item, with no error line.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/systems/legendaryfish_grade/legendary_shop_mgr.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_sys.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_jukunshopcfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "module_world.h"
#include "seating_fixture.h"
#include "services.h"

namespace legendary_default_set_test {
namespace {

using fish_legendaryfish_grade::LegendaryFishGradeSys;

constexpr int kLegendaryRoom = 8;
constexpr int32_t kLegendaryFish = 707;
constexpr int32_t kKunCoin = 93;
constexpr int32_t kTopTurretLevel = 12;  // open rate 1000

class LegendaryDefaultSet : public seating_test::DefaultSetSeatingTest {
 protected:
  void SetUp() override {
    DefaultSetSeatingTest::SetUp();
    lobby->bind_rooms();
    sys = GlobalSysMgr::get_instance()->get_sys<LegendaryFishGradeSys>();
    ASSERT_TRUE(sys);
  }
  static int64_t base(const char* key) {
    const Fish_BaseInfoData* row = Fish_BaseInfo::instance()->getData(key);
    EXPECT_NE(row, nullptr) << key;
    return row ? row->mValue : 0;
  }
  // What the player holds of an item: gold and diamonds from their caches.
  static int64_t held(const fish_space::logic_player& p, int32_t item) {
    if (item == 1) return p.get_gold();
    if (item == 2) return p.get_diamond();
    return p.get_item_count(item);
  }

  boost::shared_ptr<LegendaryFishGradeSys> sys;
};

TEST_F(LegendaryDefaultSet, ACallBringsTheLegendaryFishAndItsCoinsBuyAShippedOffer) {
  const int64_t price = base("JuKunFuHua6");
  auto host_player = add(8801, {.gold = 2000000, .diamonds = price, .turret_level = kTopTurretLevel});
  ASSERT_EQ(lobby->join_room(8801, kLegendaryRoom, 1), 1);
  fish_space::logic_player& p = *player(8801);
  const Fish_RoomCFGData* room = Fish_RoomCFG::instance()->getData(kLegendaryRoom);
  ASSERT_NE(room, nullptr);

  ASSERT_EQ(sys->callLegendaryFish(host_player.get()), 1);
  EXPECT_EQ(p.get_diamond(), 0);
  EXPECT_EQ(p.get_item_count(kKunCoin), base("JuKunFuHua7"));
  const fish_space::fish_mgr& fishes = *table(kLegendaryRoom, 1).get_scene()->get_fish_mgr();
  EXPECT_EQ(fishes.count_by_kind(kLegendaryFish), 1);
  const auto boss = fishes.get_tag_group(room->mBossGroup);
  ASSERT_TRUE(boss);
  EXPECT_EQ(boss->get_fish_id(), kLegendaryFish);
  boss->add_boss_value(1234);
  EXPECT_EQ(sys->getRoomBossValue(p.get_table()), boss->get_boss_value());

  ASSERT_EQ(sys->flushShop(host_player.get(), 1), 1);
  LegendaryShopMgr& shop = *p.get_sys<LegendaryShopMgr>();
  const Fish_JuKunShopCFGData* first = Fish_JuKunShopCFG::instance()->getData(shop.getShopCheck(1));
  const Fish_JuKunShopCFGData* second = Fish_JuKunShopCFG::instance()->getData(shop.getShopCheck(2));
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->mID, second->mID);
  const int64_t coins = p.get_item_count(kKunCoin);
  if (coins < first->mNeedKunCoin) { ASSERT_TRUE(p.add_item(kKunCoin, first->mNeedKunCoin - coins, 0, "")); }
  const int64_t before = held(p, first->mShopItem);
  const int64_t spare = p.get_item_count(kKunCoin) - first->mNeedKunCoin;
  EXPECT_EQ(sys->buyShopItem(host_player.get(), 1), 1);
  EXPECT_EQ(held(p, first->mShopItem) - before, first->mShopNumber);
  EXPECT_EQ(p.get_item_count(kKunCoin), spare);
  EXPECT_TRUE(world.log().error_lines().empty()) << world.log().error_lines().front();
}

}  // namespace
}  // namespace legendary_default_set_test

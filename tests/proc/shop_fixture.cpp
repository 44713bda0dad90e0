/*
 * Gives the shop suites a small world of known items, shop entries, turret levels and one recipe,
 * and the means to put a player into it and look at what the player holds. SetUp writes the
 * constant rows below into the shared table singletons after the base fixture has run, so a test
 * can rely on their exact prices and counts. A test then calls enter, which leaves no earlier
 * message or change behind, perhaps give, and compares holdings_of before and after the request.
 */
#include "shop_fixture.h"

#include <boost/make_shared.hpp>

#include <cstdlib>
#include <ctime>
#include <string>

#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_shopcfg.h"
#include "game_brinemor/tables/fish_turretlevelcfg.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/m_synthesis.h"
#include "host/host_records.h"

namespace shop_test {
namespace {

constexpr int32_t kBagCategory = 25;
constexpr int32_t kTorpedoCategory = 17;
constexpr int32_t kCardCategory = 11;

struct item_row {
  // The last two columns default to 0, so just the card rows, with 30 and 1, spell them out.
  int32_t id, category, diamond_value, debris, time_cd = 0, need_remove = 0;
};
constexpr item_row kItems[] = {
    {kShopItem, kBagCategory, kShopItemValue, 0},
    {kValuelessItem, kBagCategory, 0, 0},
    {kUseItem, kBagCategory, 0, 0},
    {kLuckItem, kBagCategory, 0, 0},
    {kLevelItem, kBagCategory, 5, 0},
    {kTorpedoPart, kBagCategory, 0, 0},
    {kTorpedo, kTorpedoCategory, 100, 20},
    {3, 3, 1, 0},
    {kChipItem, 20, 1, 0},
    {kLockCard, kCardCategory, kCardPrice, 0, 30, 1},
    {kFreezeCard, kCardCategory, kCardPrice, 0, 30, 1},
    {kViolentCard, kCardCategory, kCardPrice, 0, 30, 1},
};

struct shop_row {
  int32_t shop_id, item_id, item_count, consume_type, consume_count, need_vip;
};
// The entry for kRowlessItem refers to an item that kItems has no row for.
constexpr shop_row kEntries[] = {
    {kDiscountEntry, kShopItem, 1, 2, 999, 1}, {kCheapEntry, kShopItem, 1, 2, 29, 1},
    {kPlainEntry, kShopItem, 1, 2, 999, 0},    {kGoldEntry, kShopItem, 1, 1, 500, 0},
    {kRowlessEntry, kRowlessItem, 1, 2, 20, 1}, {kPackEntry, kShopItem, 3, 2, 10, 0},
};

// Level 4 rises for 3 level items for sure, level 5 by chance for 1; level 6 is the top.
struct level_row {
  int32_t id, up_type, up_rate, need_count;
};
constexpr level_row kLevels[] = {{4, 0, 0, 3}, {5, 1, 5000, 1}, {6, 0, 0, 1}};

}  // namespace

// Lets a failed comparison of two holdings print their contents in readable form.
std::ostream& operator<<(std::ostream& out, const holdings& h) {
  out << "{gold " << h.gold << ", diamonds " << h.diamonds << ", chips " << h.chips << ", tickets " << h.tickets
      << ", turret level " << h.turret_level << ", bag";
  for (const auto& [id, count] : h.bag) out << " " << id << ":" << count;
  return out << "}";
}

// Takes a copy, so a later change to the player doesn't alter it. A player without a bag gives an
// empty bag.
holdings holdings_of(const fish_space::logic_player& player) {
  holdings h;
  h.gold = player.get_gold();
  h.diamonds = player.get_diamond();
  h.chips = player.get_chip();
  h.tickets = player.get_ticket();
  h.turret_level = player.get_turret_level();
  if (const fish_space::logic_item_bag* bag = player.get_item_bag()) {
    for (const auto& [id, element] : bag->get_elements()) {
      if (!element) continue;
      const auto& item = static_cast<const fish_space::logic_item&>(*element);
      h.bag[static_cast<int32_t>(item.get_int(fish_space::logic_item::item_id))] =
          static_cast<int32_t>(item.get_int(fish_space::logic_item::item_count));
    }
  }
  return h;
}

void ShopTest::SetUpTestSuite() {
  // Must come before the base suite starts, so that local times are computed in this zone from the
  // beginning. The day then starts at 16:00 UTC whatever the machine's own setting, which the 1
  // overwrites.
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  PlayTest::SetUpTestSuite();
}

void ShopTest::SetUp() {
  PlayTest::SetUp();
  // Item rows are added to those already there, whereas the shop and the recipes are emptied first
  // and hold nothing but the rows given here.
  auto& items = M_ItemCFG::instance()->getMapData();
  for (const item_row& r : kItems) {
    M_ItemCFGData row;
    row.mItemId = r.id;
    row.mItemCategory = r.category;
    row.mDiamondValue = r.diamond_value;
    row.mDebris = r.debris;
    row.mTimeCD = r.time_cd;
    row.mNeedRemove = r.need_remove;
    row.mItemGame = 1;
    items[r.id] = row;
  }
  auto& shop = Fish_ShopCFG::instance()->getMapData();
  shop.clear();
  for (const shop_row& r : kEntries) {
    Fish_ShopCFGData row;
    row.mShopID = r.shop_id;
    row.mItemID = r.item_id;
    row.mItemCount = r.item_count;
    row.mConsumeType = r.consume_type;
    row.mConsumeCount = r.consume_count;
    row.mNeedVIP = r.need_vip;
    shop[r.shop_id] = row;
  }
  auto& levels = Fish_TurretLevelCFG::instance()->getMapData();
  for (const level_row& r : kLevels) {
    // Changes the row in place, or creates it if the level has none, so columns not named here
    // keep their values.
    Fish_TurretLevelCFGData& row = levels[r.id];
    row.mID = r.id;
    // Fills the rate only where it is 0: level 4 gets 400, while a rate already in the table
    // stays.
    if (row.mOpenRate == 0) row.mOpenRate = 100 * r.id;
    row.mUpType = r.up_type;
    row.mUpRate = r.up_rate;
    row.mNeedItems = {kLevelItem};
    row.mNeedCount = {r.need_count};
  }
  auto& recipes = M_Synthesis::instance()->getMapData();
  recipes.clear();
  M_SynthesisData recipe;
  recipe.mId = kComposeRecipe;
  recipe.mneedItem = kTorpedoPart;
  recipe.mneedCount = 2;
  recipe.mitemId = kTorpedo;
  recipe.mitemCount = 1;
  recipes[kComposeRecipe] = recipe;
  auto& base = Fish_BaseInfo::instance()->getMapData();
  base["DiscountVIP"] = {"DiscountVIP", 3};
  base["DiscountValue"] = {"DiscountValue", 85};
  base["UpLevelFaill"] = {"UpLevelFaill", 10};
  for (const char* collection : {"pumpFishConsume", "pumpChipExchange", "pumpItemCompose"}) world.clear_log(collection);
}

// Adds a player at turret level 4 with the given money. Room 0 leaves the player outside; any
// other room is joined at table 1.
boost::shared_ptr<host::host_player> ShopTest::enter(int64_t id, const host_money& money, int room) {
  seating_test::player_setup setup;
  setup.gold = money.gold;
  setup.diamonds = money.diamonds;
  setup.vip = money.vip;
  setup.turret_level = 4;
  auto p = add(id, setup);
  if (room != 0) {
    EXPECT_EQ(lobby->join_room(static_cast<int32_t>(id), room, 1), 1) << id;
    table(room, 1).flush_msgs();
  }
  // Done last, so that changes, messages and host records seen by a test come from its own
  // requests and not from entering.
  p->clear_changes();
  mark_sent(*p);
  host.clear_records();
  return p;
}

// A missing player or bag counts as 0, the same as not having the item.
int32_t ShopTest::held(int64_t id, int32_t item_id) {
  const auto p = player(id);
  return p && p->get_item_bag() ? p->get_item_bag()->get_item_count(item_id) : 0;
}

void ShopTest::give(int64_t id, int32_t item_id, int32_t count) {
  const auto p = player(id);
  // A failed ASSERT ends give but not the calling test, which goes on without the item.
  ASSERT_TRUE(p && p->get_item_bag());
  ASSERT_EQ(p->get_item_bag()->add_item(item_id, count, 0, "test"), fish_space::logic_item_bag::kAddDone) << item_id;
}

}  // namespace shop_test

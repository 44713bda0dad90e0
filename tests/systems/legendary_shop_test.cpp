// The legendary shop of a player in the grade rooms' world: its refreshes over small card
// and offer tables set per case, its purchase with kun coins, and its two slots in the
// player's document as they are stored, read again and emptied at the player's midnight.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/module_log_systems.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/legendaryfish_grade/legendary_shop_mgr.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_sys.h"
#include "game_brinemor/tables/fish_jukuncardcfg.h"
#include "game_brinemor/tables/fish_jukunshopcfg.h"
#include "grade_rooms_fixture.h"
#include "module_world.h"
#include "sshare/db/db_names.h"

namespace legendary_shop_test {
namespace {

using fish_legendaryfish_grade::LegendaryFishGradeSys;

constexpr int32_t kKunCoin = 93;
constexpr int32_t kGoods = 18;
// Twelve hours from either midnight, so no day turns by itself while a case runs; the last case
// calls the player's reset directly.
const int64_t kNoon = module_test::local_time(2026, 3, 10, 12);

// The defaults let a case give only grade and weight: {1, 5} is a grade-1 offer of weight 5 that
// sells two of item 18 for 100 coins.
struct offer {
  int32_t grade;
  int32_t weight;
  int32_t price = 100;
  int32_t item = kGoods;
  int32_t count = 2;
};

// The card and offer tables are process-wide singletons that the cases rewrite, so the fixture
// keeps copies of them and puts them back after each test.
class LegendaryShop : public grade_rooms_test::GradeRoomsTest {
 protected:
  void SetUp() override {
    GradeRoomsTest::SetUp();
    // A static local runs its initialiser once per process, so the global systems are set up by
    // the first test and reused by the later ones.
    static const bool systems = [] {
      GlobalSysMgr::get_instance()->init();
      plug_log_systems();
      return true;
    }();
    (void)systems;
    clock_ = std::make_unique<module_test::ScopedClock>(kNoon);
    cards_ = Fish_JuKunCardCFG::instance()->getMapData();
    offers_ = Fish_JuKunShopCFG::instance()->getMapData();
    GlobalSysMgr& all = *GlobalSysMgr::get_instance();
    // The manager outlives a test. A system of this type left in it is taken out first, so that
    // the shop works with the new one, whose counters the cases read from zero.
    if (auto old = all.find_sys(LegendaryFishGradeSys::sys_type())) all.remove_sys(old);
    sys = boost::make_shared<LegendaryFishGradeSys>();
    all.regedit_sys(sys);
    sys->init();
    world.clear_log("pumpPlayerItem");
  }
  // The tables go back first, then the manager lets go of the system before the fixture drops its
  // own pointer. The base fixture is torn down last because SetUp built everything else on top of
  // it.
  void TearDown() override {
    Fish_JuKunCardCFG::instance()->getMapData() = cards_;
    Fish_JuKunShopCFG::instance()->getMapData() = offers_;
    GlobalSysMgr::get_instance()->remove_sys(sys);
    sys.reset();
    clock_.reset();
    GradeRoomsTest::TearDown();
  }

  // Card grades 1 to n by the weights; offers 1 to m as given.
  static void set_tables(const std::vector<int32_t>& card_weights, const std::vector<offer>& offers) {
    // This is a reference to the live table, so clearing and filling it takes effect at the next
    // draw. IDs follow the position: weights {0, 1, 0} make grades 1 to 3 with grade 2 as the only
    // one that can be drawn.
    auto& cards = Fish_JuKunCardCFG::instance()->getMapData();
    cards.clear();
    for (std::size_t i = 0; i < card_weights.size(); ++i) {
      Fish_JuKunCardCFGData row;
      row.mID = static_cast<int>(i + 1);
      row.mWeight = card_weights[i];
      cards[row.mID] = row;
    }
    auto& rows = Fish_JuKunShopCFG::instance()->getMapData();
    rows.clear();
    for (std::size_t i = 0; i < offers.size(); ++i) {
      Fish_JuKunShopCFGData row;
      row.mID = static_cast<int>(i + 1);
      row.mType = offers[i].grade;
      row.mWeight = offers[i].weight;
      row.mNeedKunCoin = offers[i].price;
      row.mShopItem = offers[i].item;
      row.mShopNumber = offers[i].count;
      rows[row.mID] = row;
    }
  }
  // Looked up again at each call, so that after a leave and a new entry it reaches the shop of the
  // player now in the lobby and not an earlier one.
  LegendaryShopMgr& shop(int64_t id) const { return *player(id)->get_sys<LegendaryShopMgr>(); }
  std::vector<bson_doc> item_records(int32_t item) {
    return world.log_docs("pumpPlayerItem", bson_doc().add("itemId", item));
  }
  // Anything but exactly one match gives an empty document, so an absent or doubled player record
  // shows up as an absent field in the caller's assertion.
  bson_doc stored(int64_t id) {
    const auto docs = world.game_docs(tbl_brinemor_player, bson_doc().add(fld_player_id, static_cast<int32_t>(id)));
    return docs.size() == 1 ? docs[0] : bson_doc();
  }
  // Keeps the order in which the updates were sent and counts from the last clear_commands, so a
  // case can tell by index which write belongs to which step.
  std::vector<std::string> shop_writes() {
    std::vector<std::string> out;
    for (const std::string& c : world.mongo().commands("update")) {
      if (c.find("LegendaryShopCheck") != std::string::npos) out.push_back(c);
    }
    return out;
  }

  std::unique_ptr<module_test::ScopedClock> clock_;
  boost::shared_ptr<LegendaryFishGradeSys> sys;
  Fish_JuKunCardCFG::MapData cards_;
  Fish_JuKunShopCFG::MapData offers_;
};

// Every refresh type over its tables, drawn often enough that a wrong slot shows: the
// offers each slot may show, and for the token refresh the slot it names in its log
// line, which must hold a grade-3 offer.
TEST_F(LegendaryShop, RefreshesDrawOffersOfTheDrawnGradesAndNeverOneTwice) {
  // The sets hold offer IDs, and 0 in a set stands for a slot left empty.
  struct refresh_case {
    const char* name;
    std::vector<int32_t> cards;
    std::vector<offer> offers;
    int32_t type;
    std::set<int32_t> first;   // offers slot 1 may show (the token's slot aside)
    std::set<int32_t> second;  // and slot 2
    std::set<int32_t> forced;  // offers of the token's slot
  };
  // Where exactly two offers carry the drawn grade, both slots must be filled with that pair in
  // either order. In the token case the only grade-3 offer has ID 3, and its grade has card weight
  // 0, so an ordinary draw could not bring it.
  const refresh_case cases[] = {
      {"first filling from grade 1", {1, 0, 0}, {{1, 5}, {1, 5}, {2, 5}, {3, 5}}, 0, {1, 2}, {1, 2}, {}},
      {"free refresh", {1, 0, 0}, {{1, 5}, {1, 5}, {2, 5}, {3, 5}}, 1, {1, 2}, {1, 2}, {}},
      {"diamond refresh from grade 2", {0, 1, 0}, {{1, 5}, {2, 5}, {2, 5}, {3, 5}}, 2, {2, 3}, {2, 3}, {}},
      {"token refresh with grade 3 of no card weight", {1, 0, 0}, {{1, 5}, {1, 5}, {3, 5}}, 3, {1, 2}, {1, 2}, {3}},
      {"a type above 3 draws as the others", {1, 0, 0}, {{1, 5}, {1, 5}, {3, 5}}, 4, {1, 2}, {1, 2}, {}},
      {"a single offer of the grade goes to slot 1", {1, 0, 0}, {{1, 5}, {2, 5}}, 0, {1}, {0}, {}},
      {"no offer of weight leaves both empty", {1, 0, 0}, {{1, 0}, {2, 5}}, 0, {0}, {0}, {}},
  };
  // One player serves all the cases, so each refresh also has to replace whatever the case before
  // it left in the slots.
  add(5201);
  for (const refresh_case& c : cases) {
    SCOPED_TRACE(c.name);
    set_tables(c.cards, c.offers);
    // The token's slot varies from round to round. If both slots were equally likely, twelve
    // rounds would miss one of them with a chance of 2 in 4096.
    for (int round = 0; round < 12; ++round) {
      // The line counts below are for a single refresh, so the lines of the round before must be
      // gone.
      world.log().clear();
      ASSERT_EQ(shop(5201).flushShop(c.type), 1);
      const int32_t one = shop(5201).getShopCheck(1);
      const int32_t two = shop(5201).getShopCheck(2);
      // Two empty slots both read 0, which is not a repeated offer.
      if (one != 0) { EXPECT_NE(one, two); }
      const std::vector<std::string> lines = world.log().info_lines();
      int32_t forced = 0;
      for (const std::string& line : lines) {
        // The rfind with position 0 tests for a prefix. The number starts two characters after the
        // first colon, so a line ending in "randint: 2" gives 2.
        if (line.rfind("刷新令刷新 randint: ", 0) == 0) forced = std::stoi(line.substr(line.find(": ") + 2));
      }
      if (c.type == 3) {
        ASSERT_TRUE(forced == 1 || forced == 2) << "the token refresh names its slot";
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "刷新令必出3 "), 1);
      } else {
        EXPECT_EQ(forced, 0);
      }
      // Each slot logs its own line, an empty one too. With both slots empty "rewardId: 0" is
      // found twice; otherwise the two offers differ and the line for slot 1 is found once.
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "rewardId: " + std::to_string(one)), one == two ? 2 : 1);
      // With forced at 1, slot 1 is held to the token's set and slot 2 to its ordinary one; with 2
      // it is the other way round, and with 0 both are held to their ordinary sets.
      EXPECT_TRUE((forced == 1 ? c.forced : c.first).count(one)) << one;
      EXPECT_TRUE((forced == 2 ? c.forced : c.second).count(two)) << two;
      EXPECT_FALSE(shop(5201).isReceived(1));
      EXPECT_FALSE(shop(5201).isReceived(2));
    }
  }
}

// A purchase takes exactly the price in kun coins and pays the offer, both with reason
// 133, and marks the slot bought; each refusal changes nothing.
TEST_F(LegendaryShop, APurchaseTakesThePriceAndPaysTheOfferOrChangesNothing) {
  set_tables({1}, {{1, 5, 100, kGoods, 2}});
  add(5202);
  // The slots are set by hand, so slot 1 surely shows offer 1 and slot 2 is empty without
  // depending on a draw.
  legendary_shop_check_map& slots = *shop(5202).get_shop_map();
  slots.setSlot(1, 1);
  slots.setSlot(2, 0);
  // The coins are what the player holds when trying to buy. The two slot refusals have the full
  // 100, so the price cannot be their reason.
  struct refusal {
    const char* name;
    int32_t slot;
    int64_t coins;
    int result;
  };
  const refusal refusals[] = {
      {"one coin short", 1, 99, 86},
      {"no such slot", 3, 100, 2},
      {"an empty slot", 2, 100, 2},
  };
  for (const refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    const int64_t held = player(5202)->get_item_count(kKunCoin);
    // Only the difference is added, as the refusals leave the holding alone: 99 at first, then 1
    // more to reach 100, then nothing.
    if (r.coins != held) { ASSERT_TRUE(player(5202)->add_item(kKunCoin, r.coins - held, 0, "")); }
    // Cleared after the top-up, so that a coin record of the top-up is not taken for one of the
    // purchase.
    world.clear_log("pumpPlayerItem");
    EXPECT_EQ(shop(5202).buyItem(r.slot), r.result);
    EXPECT_EQ(player(5202)->get_item_count(kKunCoin), r.coins);
    EXPECT_EQ(player(5202)->get_item_count(kGoods), 0);
    EXPECT_EQ(sys->counters().coinIncome, 0);
    EXPECT_FALSE(slots.getReceived(1));
    EXPECT_TRUE(item_records(kKunCoin).empty());
  }

  // The last refusal left exactly 100 coins, so this also shows that a holding equal to the price
  // is enough.
  EXPECT_EQ(shop(5202).buyItem(1), 1);
  EXPECT_EQ(player(5202)->get_item_count(kKunCoin), 0);
  EXPECT_EQ(player(5202)->get_item_count(kGoods), 2);
  EXPECT_EQ(sys->counters().coinIncome, 100);
  EXPECT_TRUE(shop(5202).isReceived(1));
  // The log was last cleared before the final refused purchase, which wrote no coin record, so a
  // single record for each item belongs to this purchase.
  const auto spent = item_records(kKunCoin);
  const auto paid = item_records(kGoods);
  ASSERT_EQ(spent.size(), 1u);
  ASSERT_EQ(paid.size(), 1u);
  EXPECT_EQ(module_test::number_of(spent[0], "reason"), 133);
  EXPECT_EQ(module_test::number_of(spent[0], "addCount"), -100);
  EXPECT_EQ(module_test::number_of(paid[0], "reason"), 133);
  EXPECT_EQ(module_test::number_of(paid[0], "addCount"), 2);
}

// The slots in the player's document: a filling written as pushes, stored and read again
// on the next entry; a slot asked for before it exists made empty and pushed; the
// player's midnight empties both, and the next store writes an empty array.
TEST_F(LegendaryShop, TheSlotsLiveInThePlayersDocumentUntilMidnight) {
  set_tables({1}, {{1, 5}, {1, 5}});
  add(5203);
  world.mongo().clear_commands();
  // Asking about slot 2 is enough to create it, which is why a plain question causes the first
  // write.
  EXPECT_FALSE(shop(5203).isReceived(2));
  std::vector<std::string> writes = shop_writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_NE(writes[0].find("$push"), std::string::npos) << writes[0];
  EXPECT_EQ(shop(5203).getShopCheck(2), 0);

  ASSERT_EQ(shop(5203).flushShop(0), 1);
  // The list still holds the push from the question above, so the filling accounts for entries 1
  // and 2. The positional $ makes the update change the array element matched by its query instead
  // of adding another.
  writes = shop_writes();
  ASSERT_EQ(writes.size(), 3u) << "slot 1 pushed, slot 2 set in place";
  EXPECT_NE(writes[1].find("$push"), std::string::npos) << writes[1];
  EXPECT_NE(writes[2].find("LegendaryShopCheck.$"), std::string::npos) << writes[2];
  const int32_t one = shop(5203).getShopCheck(1);
  const int32_t two = shop(5203).getShopCheck(2);
  ASSERT_EQ(std::set<int32_t>({one, two}), (std::set<int32_t>{1, 2}));
  ASSERT_TRUE(shop(5203).get_shop_map()->setReceived(2, true));
  ASSERT_TRUE(player(5203)->store_game_object(false));
  const bson_doc doc = stored(5203);
  ASSERT_TRUE(doc.get("LegendaryShopCheck")) << doc.to_json();
  // The array is wrapped in a document so that it can be parsed, then compared as text, which
  // makes order count. Slot 2 was pushed before slot 1, yet the full store must write slot 1
  // first.
  const bson_doc expected =
      bson_doc::from_json(R"({"a": [{"item_id": 1, "shop_id": )" + std::to_string(one) +
                          R"(, "received": false}, {"item_id": 2, "shop_id": )" + std::to_string(two) +
                          R"(, "received": true}]})");
  EXPECT_EQ(doc.get("LegendaryShopCheck")->sub_doc().to_json(), expected.get("a")->sub_doc().to_json());

  lobby->player_leave(5203);
  add(5203);
  EXPECT_EQ(shop(5203).getShopCheck(1), one);
  EXPECT_EQ(shop(5203).getShopCheck(2), two);
  EXPECT_FALSE(shop(5203).isReceived(1));
  EXPECT_TRUE(shop(5203).isReceived(2));

  player(5203)->daily_reset(true);
  // The size is read before anything asks for a slot, since some questions create one.
  EXPECT_EQ(shop(5203).get_shop_map()->size(), 0u);
  EXPECT_EQ(shop(5203).getShopCheck(1), 0);
  EXPECT_EQ(shop(5203).getShopCheck(2), 0);
  ASSERT_TRUE(player(5203)->store_game_object(false));
  const bson_doc emptied = stored(5203);
  ASSERT_TRUE(emptied.get("LegendaryShopCheck"));
  EXPECT_EQ(emptied.get("LegendaryShopCheck")->sub_doc().to_json(), bson_doc().to_json());
  // This has to come after the store: isReceived creates the slot it is asked for, and an earlier
  // call would have put slot 1 into the array that is expected to be empty. The getShopCheck calls
  // above left no slot behind.
  EXPECT_FALSE(shop(5203).isReceived(1));
}

}  // namespace
}  // namespace legendary_shop_test

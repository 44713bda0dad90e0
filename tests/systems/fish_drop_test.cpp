// The fish drops through the kill road, over the kill tables of tests/fixtures/kill/: each
// rule's item and count in the kill's drop list and the bag, the room's outlay it books at
// the killer's table, the crab statistic booked once, the table error of an item without
// a gold value; the golden fish's item only from a qualifying kill; nothing for the
// treasure bowl's fish; nothing booked outside a table or for a claw without its row.
#include <cstdint>
#include <map>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/fish_drop/fish_drop_sys.h"
#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_sys.h"
#include "kill_fixture.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/enable_random.h"
#include "sshare/tables/m_itemcfg.h"

namespace fish_drop_test {
namespace {

using fish_space::HitRewardEventData;
using fish_space::logic_bullet;
using item_counts = std::map<int32_t, int32_t>;

// Kinds and items of the fixture's rows for the drops.
constexpr int32_t kCrab = 1000;          // item 77, GoldValue 5
constexpr int32_t kGoldenShell = 1002;   // ShowType 2; item 257
constexpr int32_t kStarfish = 1003;      // item 294
constexpr int32_t kTreasure43 = 401;     // FishPoints 1; item 43, GoldValue 1000
constexpr int32_t kTreasure44 = 402;     // item 44, GoldValue 0
constexpr int32_t kTreasure45 = 403;     // item 45 has no row
constexpr int32_t kTreasure46 = 404;     // FishPoints 30; item 46, GoldValue 100
constexpr int32_t kGoldenBowl = 311;     // ShowType 2
constexpr int32_t kBowl = 312;
constexpr int32_t kGoldenItem = fish_drop::kGoldenItem;  // 297
constexpr int32_t kTorpedoItem = 600;    // an item bullet's item (category 17)

item_counts paid(const HitRewardEventData& reward) {
  item_counts out;
  for (const fish_space::reward_item& item : reward.items) out[item.item_id] += item.count;
  return out;
}

class FishDropTest : public kill_test::KillTest {
 protected:
  void SetUp() override {
    KillTest::SetUp();
    enable_random<mt19937>::get_instance()->get_engine().seed(123);
    seat(hit_test::kPlainRoom);
    crabs = GlobalSysMgr::get_instance()->get_sys<KillCrabActivitySys>();
    ASSERT_TRUE(crabs);
  }

  int64_t room_money(room_field field) { return room().fs<long long>(field).get(); }
  play::crab_room_stat crab_stat() {
    const auto* stat = crabs->getRoomIncomeStat(room_id);
    return stat ? *stat : play::crab_room_stat{};
  }

  boost::shared_ptr<KillCrabActivitySys> crabs;
};

TEST_F(FishDropTest, EachRuleDropsItsItemThroughTheKillRoadAndBooksItsOutlay) {
  struct drop_case {
    const char* name;
    int32_t kind;
    int32_t rate;
    item_counts drops;
    int64_t room_outlay;      // the room's total outlay
    int64_t big_pool_outlay;  // the room's big pool
    int32_t crab_drops;       // the crab statistic's drop count, one kill counted with it
    const char* error;        // a table error line the kill logs
  };
  const drop_case cases[] = {
      {"starfish at rate 9: a tenth is 0", kStarfish, 9, {}, 0, 0, 0, nullptr},
      {"starfish at rate 10: one", kStarfish, 10, {{294, 1}}, 0, 0, 0, nullptr},
      {"starfish at rate 25: a tenth, truncated", kStarfish, 25, {{294, 2}}, 0, 0, 0, nullptr},
      {"shell at rate 10", kGoldenShell, 10, {{257, 1}}, 0, 0, 0, nullptr},
      {"crab at rate 20: two claws, their value as the room's outlay", kCrab, 20, {{77, 2}}, 10, 0, 2, nullptr},
      {"treasure at rate 1, FishPoints 1, GoldValue 1000: still one", kTreasure43, 1, {{43, 1}}, 1000, 1000, 0,
       nullptr},
      {"treasure at rate 7, FishPoints 30, GoldValue 100: two", kTreasure46, 7, {{46, 2}}, 200, 200, 0, nullptr},
      {"treasure of an item with GoldValue 0: nothing", kTreasure44, 50, {}, 0, 0, 0,
       "table M_ItemCFG: item 44 has GoldValue 0, fish 402 drops nothing"},
      {"treasure of an item without a row: nothing", kTreasure45, 50, {}, 0, 0, 0, "table M_ItemCFG: no row 45"},
      {"treasure bowl, golden: nothing from the drops", kGoldenBowl, 5000, {}, 0, 0, 0, nullptr},
      {"treasure bowl: nothing from the drops", kBowl, 5000, {}, 0, 0, 0, nullptr},
  };
  for (const drop_case& c : cases) {
    SCOPED_TRACE(c.name);
    world.log().clear();
    const int64_t outlay = room_money(room_field::TotalOutlay);
    const int64_t big_pool = room_money(room_field::BigPoolOutLay);
    const play::crab_room_stat crab = crab_stat();
    std::map<int32_t, int64_t> held;
    for (const auto& [item, count] : c.drops) held[item] = player->get_item_count(item);

    const HitRewardEventData reward = kill(c.kind, make_bullet(logic_bullet::kOrdinary, c.rate));
    EXPECT_EQ(paid(reward), c.drops) << "the kill's drop list";
    for (const auto& [item, count] : c.drops) EXPECT_EQ(player->get_item_count(item) - held[item], count) << item;
    EXPECT_EQ(room_money(room_field::TotalOutlay) - outlay, c.room_outlay);
    EXPECT_EQ(room_money(room_field::BigPoolOutLay) - big_pool, c.big_pool_outlay);
    EXPECT_EQ(crab_stat().killCount - crab.killCount, c.crab_drops ? 1 : 0);
    EXPECT_EQ(crab_stat().dropCount - crab.dropCount, c.crab_drops);
    EXPECT_EQ(crab_stat().income, crab.income);
    if (c.error) {
      EXPECT_TRUE(world.log().has_error(c.error)) << c.error;
    } else {
      EXPECT_TRUE(world.log().error_lines().empty()) << world.log().error_lines().front();
    }
  }

  // The treasures' value went into their fish's statistics as outlay.
  world.clear_log(tbl_AllFishLog);
  room().stats().write_fish_stats(log_db());
  for (const auto& [kind, value] : std::map<int32_t, double>{{kTreasure43, 1000}, {kTreasure46, 200}}) {
    const auto rows = world.log_docs(tbl_AllFishLog, bson_doc().add("fishid", kind));
    ASSERT_EQ(rows.size(), 1u) << kind;
    EXPECT_EQ(module_test::number_of(rows[0], "totaloutlay"), value) << kind;
  }
}

TEST_F(FishDropTest, OutsideATableTheDropIsPaidAndNothingIsBooked) {
  const fish_space::fish_ptr crab = make_fish(kCrab);
  const fish_space::fish_ptr treasure = make_fish(kTreasure43);
  const auto bullet = make_bullet(logic_bullet::kOrdinary, 20);
  const auto second = make_bullet(logic_bullet::kOrdinary, 20);
  player->leave_table(false);
  ASSERT_EQ(player->get_table(), nullptr);
  const int64_t outlay = room_money(room_field::TotalOutlay);
  const int64_t big_pool = room_money(room_field::BigPoolOutLay);
  EXPECT_EQ(paid(kill(crab, bullet)), (item_counts{{77, 2}}));
  EXPECT_EQ(paid(kill(treasure, second)), (item_counts{{43, 1}}));
  EXPECT_EQ(room_money(room_field::TotalOutlay), outlay);
  EXPECT_EQ(room_money(room_field::BigPoolOutLay), big_pool);
}

TEST_F(FishDropTest, AClawWithoutAnItemRowStillDropsAndBooksNoOutlay) {
  auto& items = M_ItemCFG::instance()->getMapData();
  const M_ItemCFGData claw = items.at(77);
  items.erase(77);
  const int64_t outlay = room_money(room_field::TotalOutlay);
  const HitRewardEventData reward = kill(kCrab, make_bullet(logic_bullet::kOrdinary, 20));
  M_ItemCFG::instance()->getMapData()[77] = claw;
  EXPECT_EQ(paid(reward), (item_counts{{77, 2}}));
  EXPECT_EQ(room_money(room_field::TotalOutlay), outlay);
}

TEST_F(FishDropTest, TheGoldenItemDropsOnlyFromAQualifyingKill) {
  constexpr int kKills = 1000;
  struct golden_case {
    const char* name;
    int32_t kind;
    int32_t rate;
    int32_t ref_item;
    bool qualifies;
    int32_t own_item;  // the fish's own rule's item, dropped on every kill; 0 for none
  };
  const golden_case cases[] = {
      {"an item bullet", kGoldenShell, 5000, kTorpedoItem, false, 257},
      {"rate 4999", kGoldenShell, 4999, 0, false, 257},
      {"a fish of another ShowType", kStarfish, 5000, 0, false, 294},
      {"the treasure bowl's golden fish", kGoldenBowl, 5000, 0, false, 0},
      {"an ordinary shot of rate 5000 at a golden fish", kGoldenShell, 5000, 0, true, 257},
  };
  for (const golden_case& c : cases) {
    SCOPED_TRACE(c.name);
    const fish_space::fish_ptr fish = make_fish(c.kind);
    const auto bullet = make_bullet(logic_bullet::kOrdinary, c.rate, c.ref_item);
    int golden = 0;
    int own = 0;
    for (int k = 0; k < kKills; ++k) {
      item_counts drops = paid(kill(fish, bullet));
      golden += drops[kGoldenItem];
      if (c.own_item && drops[c.own_item] == c.rate / 10) ++own;
    }
    if (c.own_item) {
      EXPECT_EQ(own, kKills) << "every kill drops the fish's own item as well";
    }
    if (!c.qualifies) {
      EXPECT_EQ(golden, 0);
      continue;
    }
    // 11 chances in 101: about 109 of 1000, a standard deviation of about 10.
    EXPECT_GE(golden, 60);
    EXPECT_LE(golden, 160);
  }
}

}  // namespace
}  // namespace fish_drop_test

// The legendary-fish room's actions over room 8 of the grade rooms' fixture set (its boss
// group 8 brings kind 707): kun-egg hatching with its speed-up, rewards and points, the
// legendary fish's call and the boss queries, and the room's rules over the kun shop.
// Every refusal changes no item, record field or counter. The clock is set.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/module_log_systems.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/systems/legendaryfish_grade/legendary_shop_mgr.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_sys.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_jukuncardcfg.h"
#include "game_brinemor/tables/fish_jukunfuhuajifencfg.h"
#include "game_brinemor/tables/fish_jukunshopcfg.h"
#include "grade_rooms_fixture.h"
#include "module_world.h"
#include "seat_doubles.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/tables/m_itemcfg.h"
#include "task_counters.h"

namespace legendaryfish_actions_test {
namespace {

using fish_legendaryfish_grade::LegendaryFishGradeSys;
using fish_legendaryfish_grade::PointsPlayer;
using grade_rooms_test::kLegendaryRoom;
using grade_rooms_test::kOrdinaryRoom;

constexpr int32_t kKunCoin = 93;
constexpr int32_t kAtOnce = 149;
constexpr int32_t kSpeedUp = 148;
constexpr int32_t kToken = 191;
constexpr int32_t kReward = 18;
constexpr int32_t kLegendaryFish = 707;
constexpr int32_t kBossGroup = 8;
const int64_t kNoon = module_test::local_time(2026, 3, 10, 12);

// What a refusal must leave as it was.
struct snapshot {
  // Amounts held by the player come first, followed by the fields of the player's record and then
  // the system's counters, so one comparison covers all three places a refusal could touch.
  int64_t coins, at_once, speed_up, tokens, diamonds;
  int32_t eggs, index, points, top;
  int64_t end;
  play::legendary_room_counters counters;
  // The counters are compared one by one, so a counter added to the struct goes unchecked until it
  // is added here too.
  bool operator==(const snapshot& o) const {
    const auto& a = counters;
    const auto& b = o.counters;
    return coins == o.coins && at_once == o.at_once && speed_up == o.speed_up && tokens == o.tokens &&
           diamonds == o.diamonds && eggs == o.eggs && index == o.index && points == o.points && top == o.top &&
           end == o.end && a.hatchCount == b.hatchCount && a.hatchAtOnceCount == b.hatchAtOnceCount &&
           a.callBossDiamondIncome == b.callBossDiamondIncome && a.callBossGoldOutlay == b.callBossGoldOutlay &&
           a.diamondCost == b.diamondCost && a.refreshItemCost == b.refreshItemCost && a.coinIncome == b.coinIncome;
  }
};

// A table of room 8 whose scene answers a boss call as scripted.
class boss_call_table final : public module_test::PlayerTable {
 public:
  using PlayerTable::PlayerTable;
  // Notes the group before answering, so a case can prove that the call got as far as the scene
  // even when the answer refuses it.
  int call_boss_group(int32_t group_id) override {
    calls.push_back(group_id);
    return answer;
  }
  // The result depends on the group, so 48 can only come from asking for group 8.
  int boss_group_remaining(int32_t group_id) const override { return 40 + group_id; }
  int answer = 0;
  std::vector<int32_t> calls;
};

// Five config tables are changed for these cases and are copied and restored around each test,
// while the task counters are built once for the suite and cleared per test.
class LegendaryActions : public grade_rooms_test::GradeRoomsTest {
 protected:
  static void SetUpTestSuite() {
    GradeRoomsTest::SetUpTestSuite();
    tasks_ = std::make_unique<module_test::TaskCounters>();
  }
  static void TearDownTestSuite() { tasks_.reset(); }

  void SetUp() override {
    GradeRoomsTest::SetUp();
    static const bool systems = [] {
      GlobalSysMgr::get_instance()->init();
      plug_log_systems();
      return true;
    }();
    (void)systems;
    clock_ = std::make_unique<module_test::ScopedClock>(kNoon);
    saved_base_ = Fish_BaseInfo::instance()->getMapData();
    saved_items_ = M_ItemCFG::instance()->getMapData();
    saved_hatch_ = Fish_JuKunFuHuaJiFenCFG::instance()->getMapData();
    saved_shop_ = Fish_JuKunShopCFG::instance()->getMapData();
    saved_cards_ = Fish_JuKunCardCFG::instance()->getMapData();
    // Each value can be traced in the cases: 10 coins and 1000 seconds per egg, two of item 149
    // per egg for an at-once hatch, 100 diamonds for a call that gives 60 kun coins, and 3600
    // seconds between free shop refreshes.
    for (const auto& [key, value] : {std::pair<const char*, int>{"JuKunFuHua2", 10}, {"JuKunFuHua3", 1000},
                                     {"JuKunFuHua4", kAtOnce}, {"JuKunFuHua5", 2}, {"JuKunFuHua6", 100},
                                     {"JuKunFuHua7", 60}, {"JuKunShop", 3600}}) {
      Fish_BaseInfoData row;
      row.mKey = key;
      row.mValue = value;
      Fish_BaseInfo::instance()->getMapData()[key] = row;
    }
    auto& items = M_ItemCFG::instance()->getMapData();
    for (const auto& [id, category] :
         {std::pair{2, 2}, std::pair{kAtOnce, 4}, std::pair{kSpeedUp, 4}, std::pair{kToken, 4}}) {
      M_ItemCFGData& row = items[id];
      // The row is reset before it is filled, so no field of a loaded row survives to influence a
      // case.
      row = M_ItemCFGData{};
      row.mItemId = id;
      row.mItemCategory = category;
      row.mItemGame = 1;
    }
    // Row 2 carries every draw.
    set_hatch_rows({{1, 0}, {2, 5}});
    GlobalSysMgr& all = *GlobalSysMgr::get_instance();
    // An earlier system would bring its counters and its player records along, so it is replaced
    // before the new one is initialised.
    if (auto old = all.find_sys(LegendaryFishGradeSys::sys_type())) all.remove_sys(old);
    sys = boost::make_shared<LegendaryFishGradeSys>();
    all.regedit_sys(sys);
    sys->init();
    // Stored records are removed as well, otherwise a player could start with the eggs or points
    // of an earlier run.
    world.clear_game(tbl_brinemorLegendaryFishPlayer);
    world.clear_log("pumpPlayerItem");
    tasks_->clear();
  }
  // Everything process-wide that SetUp changed is put back before the base fixture goes; the
  // system leaves the manager before the last local pointer to it is reset.
  void TearDown() override {
    Fish_BaseInfo::instance()->getMapData() = saved_base_;
    M_ItemCFG::instance()->getMapData() = saved_items_;
    Fish_JuKunFuHuaJiFenCFG::instance()->getMapData() = saved_hatch_;
    Fish_JuKunShopCFG::instance()->getMapData() = saved_shop_;
    Fish_JuKunCardCFG::instance()->getMapData() = saved_cards_;
    GlobalSysMgr::get_instance()->remove_sys(sys);
    sys.reset();
    clock_.reset();
    GradeRoomsTest::TearDown();
  }

  // Hatch rows {ID, Weight}, each paying two of item 18 per egg.
  static void set_hatch_rows(const std::vector<std::pair<int, int>>& rows) {
    // IDs are taken as given and not numbered by position, so a case can leave a gap such as 1 and
    // 3. The bonus is a pair of item and count, here two of item 18.
    auto& table = Fish_JuKunFuHuaJiFenCFG::instance()->getMapData();
    table.clear();
    for (const auto& [id, weight] : rows) {
      Fish_JuKunFuHuaJiFenCFGData row;
      row.mID = id;
      row.mWeight = weight;
      row.mBonusPoints = {kReward, 2};
      table[id] = row;
    }
  }
  // A player seated in the room with the items held.
  boost::shared_ptr<host::host_player> seated(int64_t id, int room, int64_t diamonds,
                                              const std::vector<std::pair<int32_t, int64_t>>& items) {
    auto host_player = add(id, {.diamonds = diamonds});
    // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_EQ(lobby->join_room(id, room, 1), 1) << id;
    for (const auto& [item, count] : items) EXPECT_TRUE(player(id)->add_item(item, count, 0, "")) << item;
    return host_player;
  }
  snapshot taken(int64_t id) {
    const fish_space::logic_player& p = *player(id);
    snapshot s{p.get_item_count(kKunCoin), p.get_item_count(kAtOnce), p.get_item_count(kSpeedUp),
               p.get_item_count(kToken), p.get_diamond(), 0, 0, 0, 0, 0, sys->counters()};
    // Without a record the fields stay 0, so a snapshot does not tell a player with no record from
    // one whose record is still blank. Creating a blank record therefore does not count as a
    // change.
    if (const auto record = sys->findPlayer(static_cast<int32_t>(id))) {
      s.eggs = record->hatchEggCount->get();
      s.index = record->hatchIndex->get();
      s.points = record->hatchPoints->get();
      s.top = record->topHatchPoints->get();
      s.end = record->hatchEndTime->get();
    }
    return s;
  }
  // The raw pointer is valid only as long as the host itself keeps the player.
  i_game_player* host_of(int64_t id) { return host.find_player(id).get(); }
  LegendaryShopMgr& shop(int64_t id) const { return *player(id)->get_sys<LegendaryShopMgr>(); }
  // A kind that was never counted has no entry and reads as 0, so a case need not tell the two
  // apart.
  int64_t task(int64_t id, int32_t kind) {
    const module_test::task_map counters = tasks_->counters(static_cast<uint32_t>(id));
    const auto found = counters.find({kind, 0, 0});
    return found == counters.end() ? 0 : found->second;
  }
  // Read through the helper on each call, so the expected times follow the clock the case has set.
  static int64_t now() { return static_cast<int64_t>(ToolHelper::get_instance()->getTime()); }
  logic_scene& scene(int room) { return *table(room, 1).get_scene(); }

  static std::unique_ptr<module_test::TaskCounters> tasks_;
  std::unique_ptr<module_test::ScopedClock> clock_;
  boost::shared_ptr<LegendaryFishGradeSys> sys;
  Fish_BaseInfo::MapData saved_base_;
  M_ItemCFG::MapData saved_items_;
  Fish_JuKunFuHuaJiFenCFG::MapData saved_hatch_;
  Fish_JuKunShopCFG::MapData saved_shop_;
  Fish_JuKunCardCFG::MapData saved_cards_;
};

// A static member that is not inline needs this definition outside the class. It stays null until
// SetUpTestSuite fills it.
std::unique_ptr<module_test::TaskCounters> LegendaryActions::tasks_;

// ---- hatching ------------------------------------------------------------------------------

TEST_F(LegendaryActions, AHatchIsRefusedWithoutCostOrTakesItsCoinsAndItems) {
  struct refusal {
    const char* name;
    int count;
    bool at_once;
    std::vector<std::pair<int32_t, int64_t>> items;
    std::vector<std::pair<int, int>> rows;
    int result;
  };
  // Three eggs cost 30 coins, and at once 6 of item 149 as well, so 29 coins or 5 items fall short
  // by one. The rows with a gap or without weight come with enough coins, which leaves the table
  // as the only reason to refuse.
  const refusal refusals[] = {
      {"no eggs", 0, false, {{kKunCoin, 100}}, {{1, 0}, {2, 5}}, 2},
      {"a negative count", -1, true, {{kKunCoin, 100}, {kAtOnce, 10}}, {{1, 0}, {2, 5}}, 2},
      {"a coin short", 3, false, {{kKunCoin, 29}}, {{1, 0}, {2, 5}}, 86},
      {"an at-once item short", 3, true, {{kKunCoin, 30}, {kAtOnce, 5}}, {{1, 0}, {2, 5}}, 86},
      {"a gap in the hatch rows", 3, false, {{kKunCoin, 30}}, {{1, 5}, {3, 5}}, 2},
      {"hatch rows of no weight", 3, false, {{kKunCoin, 30}}, {{1, 0}, {2, 0}}, 2},
  };
  // Each refusal gets a new player, so the items given for one case cannot pay for the next.
  int64_t id = 7101;
  for (const refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    set_hatch_rows(r.rows);
    seated(id, kLegendaryRoom, 10, r.items);
    world.log().clear();
    const snapshot before = taken(id);
    EXPECT_EQ(sys->hatch(host_of(id), r.count, r.at_once), r.result);
    EXPECT_TRUE(taken(id) == before);
    // Only the two broken tables may log an error. They are told by their last row, which has ID 3
    // or weight 0, whereas the sound table ends in {2, 5}.
    EXPECT_EQ(world.log().has_error("Fish_JuKunFuHuaJiFenCFG"), r.rows.back().first == 3 || r.rows.back().second == 0);
    lobby->player_leave(id);
    ++id;
  }
  set_hatch_rows({{1, 0}, {2, 5}});

  // A normal hatch of three eggs, then a second one.
  seated(7110, kLegendaryRoom, 10, {{kKunCoin, 35}});
  // 35 coins less 3 times 10 leave 5, so both the price and the untouched rest can be seen.
  ASSERT_EQ(sys->hatch(host_of(7110), 3, false), 1);
  const auto record = sys->findPlayer(7110);
  ASSERT_TRUE(record);
  EXPECT_EQ(player(7110)->get_item_count(kKunCoin), 5);
  EXPECT_EQ(record->hatchEggCount->get(), 3);
  // Row 1 has weight 0, so the draw can only land on row 2.
  EXPECT_EQ(record->hatchIndex->get(), 2);
  EXPECT_EQ(record->hatchEndTime->get(), now() + 3000);
  EXPECT_EQ(sys->counters().hatchCount, 3);
  EXPECT_EQ(sys->counters().hatchAtOnceCount, 0);
  const auto spent = world.log_docs("pumpPlayerItem", bson_doc().add("itemId", kKunCoin).add("reason", 122));
  ASSERT_EQ(spent.size(), 1u);
  EXPECT_EQ(module_test::number_of(spent[0], "addCount"), -30);
  const snapshot hatching = taken(7110);
  // The player has 5 coins and an egg costs 10, yet the answer is 111 and not 86: a running hatch
  // is noticed before the coins are counted.
  EXPECT_EQ(sys->hatch(host_of(7110), 1, false), 111);
  EXPECT_TRUE(taken(7110) == hatching);

  // At once: the items too, row 1, the end left.
  seated(7111, kLegendaryRoom, 10, {{kKunCoin, 30}, {kAtOnce, 6}});
  ASSERT_EQ(sys->hatch(host_of(7111), 3, true), 1);
  const auto quick = sys->findPlayer(7111);
  EXPECT_EQ(player(7111)->get_item_count(kKunCoin), 0);
  EXPECT_EQ(player(7111)->get_item_count(kAtOnce), 0);
  // An at-once hatch does not draw its row: row 1 has no weight here and is still the one
  // recorded.
  EXPECT_EQ(quick->hatchIndex->get(), 1);
  EXPECT_EQ(quick->hatchEggCount->get(), 3);
  EXPECT_EQ(quick->hatchEndTime->get(), 0);
  // The counters belong to the system and not to a player, so these 3 eggs add to the 3 of player
  // 7110. The at-once counter rises by eggs and not by the 6 items used.
  EXPECT_EQ(sys->counters().hatchCount, 6);
  EXPECT_EQ(sys->counters().hatchAtOnceCount, 3);
}

TEST_F(LegendaryActions, AHatchOfAPlayerWhoseRecordIsBeingReadHasNoRecord) {
  seated(7120, kLegendaryRoom, 10, {{kKunCoin, 30}});
  // Fired by hand while the player stays seated, so that the system has to read the record again
  // at the next getPlayer.
  play::fire(play::player_left{7120});
  db_game& db = *db_game::get_instance();
  db_worker worker(db);
  worker.start();
  // With a worker set, the read is handed over and getPlayer returns before the record is there.
  // That keeps the loading state open long enough to test.
  db.set_worker(&worker);
  (void)sys->getPlayer(host_of(7120));
  ASSERT_TRUE(sys->isLoading(7120));
  const snapshot before = taken(7120);
  // The player has coins for three eggs, so 18 comes from the unread record alone, and it is
  // answered before anything is taken.
  EXPECT_EQ(sys->hatch(host_of(7120), 1, false), 18);
  EXPECT_EQ(sys->speedUpHatch(host_of(7120), 1), 18);
  EXPECT_TRUE(taken(7120) == before);
  EXPECT_TRUE(worker.settle_all(std::chrono::seconds(20)));
  // The worker has to settle first; pumping then hands its finished read to this thread, and only
  // after that is the hatch tried again.
  worker.pump();
  // The database must let go of the worker before it is stopped, because it is a local object and
  // its address would outlive it.
  db.set_worker(nullptr);
  worker.stop();
  EXPECT_EQ(sys->hatch(host_of(7120), 1, false), 1) << "once read";
}

TEST_F(LegendaryActions, ASpeedUpMovesTheEndByItsItemsAndTakesThemAll) {
  seated(7130, kLegendaryRoom, 10, {{kKunCoin, 20}, {kSpeedUp, 4}});
  const snapshot idle = taken(7130);
  EXPECT_EQ(sys->speedUpHatch(host_of(7130), 1), 2) << "no hatch";
  EXPECT_EQ(sys->speedUpHatch(host_of(7130), 0), 2) << "no items";
  EXPECT_TRUE(taken(7130) == idle);
  ASSERT_EQ(sys->hatch(host_of(7130), 2, false), 1);  // ready in 2000 s
  const auto record = sys->findPlayer(7130);
  const int64_t end = now() + 2000;
  ASSERT_EQ(record->hatchEndTime->get(), end);

  const snapshot hatching = taken(7130);
  // Five items are asked for and four are held: nothing is used, not even the four.
  EXPECT_EQ(sys->speedUpHatch(host_of(7130), 5), 86);
  EXPECT_TRUE(taken(7130) == hatching);
  EXPECT_EQ(sys->speedUpHatch(host_of(7130), 1), 1);
  // One item is worth 900 seconds, so 1100 of the 2000 remain.
  EXPECT_EQ(record->hatchEndTime->get(), end - 900);
  // Two items are worth 1800 seconds against the 1100 left. Both are taken and the end is not cut
  // off at the present, so it lies 700 seconds in the past.
  EXPECT_EQ(sys->speedUpHatch(host_of(7130), 2), 1) << "more than the need";
  EXPECT_EQ(record->hatchEndTime->get(), end - 2700);
  EXPECT_EQ(player(7130)->get_item_count(kSpeedUp), 1);
  // A speed-up raises this counter by its items, 1 and then 2. The normal hatch before it added
  // nothing.
  EXPECT_EQ(sys->counters().hatchAtOnceCount, 3);
  const snapshot ready = taken(7130);
  // One item is still held, so the refusal is due to the hatch being ready and not to a lack of
  // items.
  EXPECT_EQ(sys->speedUpHatch(host_of(7130), 1), 2) << "ready";
  EXPECT_TRUE(taken(7130) == ready);
}

TEST_F(LegendaryActions, CollectingPaysEachEggsRowAndPointsKeepTheBestGain) {
  seated(7140, kLegendaryRoom, 10, {{kKunCoin, 30}});
  std::vector<mail_item> rewards;
  EXPECT_FALSE(sys->collectHatchRewards(player(7140).get(), rewards)) << "no hatch";
  ASSERT_EQ(sys->hatch(host_of(7140), 3, false), 1);
  // The clock has not moved and the end is still 3000 seconds ahead, so this call does not look at
  // the time itself. It yields one entry per egg, without adding equal ones together.
  ASSERT_TRUE(sys->collectHatchRewards(player(7140).get(), rewards));
  ASSERT_EQ(rewards.size(), 3u);
  for (const mail_item& r : rewards) {
    EXPECT_EQ(r.item_id, kReward);
    EXPECT_EQ(r.count, 2);
  }
  const auto record = sys->findPlayer(7140);
  EXPECT_EQ(record->hatchEggCount->get(), 0);
  EXPECT_EQ(record->hatchIndex->get(), 0);
  // The rewards are only placed in the list; handing them to the player is left to the caller.
  EXPECT_EQ(player(7140)->get_item_count(kReward), 0) << "nothing is paid here";

  record->hatchEggCount->set(2);
  // No row 9 exists. Collecting then answers false and adds no reward, but it still clears the
  // eggs, so the player is not stuck with a hatch that can never be collected.
  record->hatchIndex->set(9);
  rewards.clear();
  EXPECT_FALSE(sys->collectHatchRewards(player(7140).get(), rewards));
  EXPECT_TRUE(rewards.empty());
  EXPECT_EQ(record->hatchEggCount->get(), 0);

  sys->addHatchPoints(host_of(7140), 50);
  // The points add up to 70, while the top keeps the larger single gain: 20 does not beat 50, and
  // the sum is not considered.
  sys->addHatchPoints(host_of(7140), 20);
  EXPECT_EQ(record->hatchPoints->get(), 70);
  EXPECT_EQ(record->topHatchPoints->get(), 50) << "a smaller gain raises the points only";
  EXPECT_EQ(record->modifyTime->get(), now());
  // Read from the database without any store in between, which shows that adding points writes the
  // record itself.
  const auto docs = world.game_docs(tbl_brinemorLegendaryFishPlayer, bson_doc().add("playerId", 7140));
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0].get("hatchPoints")->number_as_int32(), 70) << "stored at once";
  EXPECT_EQ(docs[0].get("topHatchPoints")->number_as_int32(), 50);

  sys->addBonus(host_of(7140), 5);
  sys->addBonus(host_of(7140), 0);
  EXPECT_EQ(record->bonus->get(), 5);
  // The bonus is still marked as changed, so unlike the points it waits in memory for a later
  // store.
  EXPECT_TRUE(record->bonus->is_changed());
}

// ---- the legendary fish ----------------------------------------------------------------------

TEST_F(LegendaryActions, ACallSetsOffTheBossGroupForItsDiamondsAndGivesKunCoins) {
  // Has the full price, so only the room can be the reason for the refusal, while the next player
  // is in the right room and one diamond short.
  auto outsider = seated(7150, kOrdinaryRoom, 100, {});
  auto poor = seated(7151, kLegendaryRoom, 99, {});
  auto caller = seated(7152, kLegendaryRoom, 100, {});
  const snapshot before_outsider = taken(7150);
  EXPECT_EQ(sys->callLegendaryFish(outsider.get()), 2) << "outside room 8";
  EXPECT_TRUE(taken(7150) == before_outsider);
  const snapshot before_poor = taken(7151);
  EXPECT_EQ(sys->callLegendaryFish(poor.get()), 118);
  EXPECT_TRUE(taken(7151) == before_poor);
  EXPECT_EQ(scene(kLegendaryRoom).get_fish_mgr()->count_by_kind(kLegendaryFish), 0);

  EXPECT_EQ(sys->callLegendaryFish(caller.get()), 1);
  EXPECT_EQ(player(7152)->get_diamond(), 0);
  EXPECT_EQ(player(7152)->get_item_count(kKunCoin), 60);
  EXPECT_EQ(sys->counters().callBossDiamondIncome, 100);
  // This counter takes the 60 kun coins given to the caller, next to the 100 diamonds taken.
  EXPECT_EQ(sys->counters().callBossGoldOutlay, 60);
  EXPECT_EQ(task(7152, 61), 1);
  const fish_space::fish_mgr& fishes = *scene(kLegendaryRoom).get_fish_mgr();
  EXPECT_EQ(fishes.count_by_kind(kLegendaryFish), 1);
  // The boss is found under the tag of its group as well as by kind; the queries on its value
  // depend on that tag.
  const auto boss = fishes.get_tag_group(kBossGroup);
  ASSERT_TRUE(boss);
  EXPECT_EQ(boss->get_fish_id(), kLegendaryFish);

  // Given another 100 before the second call, which answers 2 and not the 118 of a caller short of
  // diamonds: the fish already swimming is the reason.
  ASSERT_TRUE(player(7152)->add_item(2, 100, 0, ""));
  const snapshot alive = taken(7152);
  EXPECT_EQ(sys->callLegendaryFish(caller.get()), 2) << "a legendary fish swims";
  EXPECT_TRUE(taken(7152) == alive);

  // A scene without a spawner answers 0; nothing is taken.
  boss_call_table stand_in(kLegendaryRoom);
  auto elsewhere = add(7153, {.diamonds = 100});
  ASSERT_TRUE(player(7153)->enter_table(&stand_in));
  const snapshot spawnerless = taken(7153);
  // The scene's 0 is passed on as the result. The recorded group proves that the room and diamond
  // checks were passed, so payment is taken only after the scene has agreed.
  EXPECT_EQ(sys->callLegendaryFish(elsewhere.get()), 0);
  EXPECT_EQ(stand_in.calls, (std::vector<int32_t>{kBossGroup}));
  EXPECT_TRUE(taken(7153) == spawnerless);
  // The table is a local object, so the player must leave it before the test ends and destroys it.
  player(7153)->leave_table(false);
}

TEST_F(LegendaryActions, TheBossQueriesReadRoomEightsGroupAndItsLiveBoss) {
  auto outsider = seated(7160, kOrdinaryRoom, 10, {});
  auto inside = seated(7161, kLegendaryRoom, 200, {});
  // Outside room 8 and for a null player the answer is -1, which keeps them apart from a real
  // count of 0.
  EXPECT_EQ(sys->getBossRemaining(outsider.get()), -1);
  EXPECT_EQ(sys->getBossRemaining(nullptr), -1);
  EXPECT_EQ(sys->getBossRemaining(inside.get()), scene(kLegendaryRoom).get_boss_group_remaining(kBossGroup));
  boss_call_table counting(kLegendaryRoom);
  auto counted = add(7162);
  ASSERT_TRUE(player(7162)->enter_table(&counting));
  EXPECT_EQ(sys->getBossRemaining(counted.get()), 48) << "the spawner's count of group 8";
  player(7162)->leave_table(false);

  EXPECT_EQ(sys->getRoomBossValue(nullptr), -1);
  // Here another room reads 0, the same as room 8 without a boss; only a null table gives -1.
  EXPECT_EQ(sys->getRoomBossValue(player(7160)->get_table()), 0) << "room 1";
  EXPECT_EQ(sys->getRoomBossValue(player(7161)->get_table()), 0) << "no boss";
  ASSERT_EQ(sys->callLegendaryFish(inside.get()), 1);
  const auto boss = scene(kLegendaryRoom).get_fish_mgr()->get_tag_group(kBossGroup);
  ASSERT_TRUE(boss);
  // The value is added to the fish itself, so the query has to read the live boss and not a stored
  // figure.
  boss->add_boss_value(450);
  EXPECT_EQ(sys->getRoomBossValue(player(7161)->get_table()), 450);
}

// ---- the kun shop ----------------------------------------------------------------------------

TEST_F(LegendaryActions, TheShopsRefreshesCheckAndChargeByType) {
  // One card grade with two weighted offers, so the free refresh below surely fills slot 1. No
  // offer has grade 3, which matters for the token refresh later on.
  auto& cards = Fish_JuKunCardCFG::instance()->getMapData();
  cards.clear();
  cards[1].mID = 1;
  cards[1].mWeight = 1;
  auto& offers = Fish_JuKunShopCFG::instance()->getMapData();
  offers.clear();
  for (int id : {1, 2}) {
    Fish_JuKunShopCFGData row;
    row.mID = id;
    row.mType = 1;
    row.mWeight = 5;
    row.mShopItem = kReward;
    row.mShopNumber = 3;
    row.mNeedKunCoin = 40;
    offers[id] = row;
  }
  auto buyer = seated(7170, kLegendaryRoom, 20, {{kToken, 1}, {kKunCoin, 40}});
  // Both start with values the call must overwrite, so a call that leaves them alone would be
  // noticed. An unfilled slot is no error: it answers 1 with row 0.
  int row = -1;
  bool bought = true;
  EXPECT_EQ(sys->getShopItem(buyer.get(), 2, row, bought), 1);
  EXPECT_EQ(row, 0);
  EXPECT_FALSE(bought);
  EXPECT_EQ(sys->getShopItem(nullptr, 1, row, bought), 2);

  EXPECT_EQ(sys->flushShop(buyer.get(), 1), 1) << "a free refresh of a shop never filled";
  EXPECT_NE(shop(7170).getShopCheck(1), 0);
  // The wait runs from the refresh that was just made.
  EXPECT_EQ(sys->getShopFlushTime(buyer.get()), now() + 3600);
  struct refusal {
    const char* name;
    int type;
    int result;
  };
  // Type 4 is refused here by the system, although the shop's own flushShop draws for it like any
  // other type; the check of the type and the charge belong to the system.
  const refusal refusals[] = {{"a first filling of a filled shop", 0, 2},
                              {"the free refresh a second early", 1, 20},
                              {"a type above 3", 4, 2},
                              {"a negative type", -1, 2}};
  // One second before the free refresh is due, so the second case tests the limit from below.
  clock_->set(kNoon + 3599);
  for (const refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    const snapshot before = taken(7170);
    const int32_t shown = shop(7170).getShopCheck(1);
    const int64_t due = sys->getShopFlushTime(buyer.get());
    EXPECT_EQ(sys->flushShop(buyer.get(), r.type), r.result);
    EXPECT_TRUE(taken(7170) == before);
    EXPECT_EQ(shop(7170).getShopCheck(1), shown);
    EXPECT_EQ(sys->getShopFlushTime(buyer.get()), due);
  }
  // The limit is inclusive: at 3600 the refresh is free again, and the next one is due 3600 later,
  // at 7200.
  clock_->set(kNoon + 3600);
  EXPECT_EQ(sys->flushShop(buyer.get(), 1), 1) << "exactly at its time";
  EXPECT_EQ(sys->getShopFlushTime(buyer.get()), kNoon + 7200);

  // The price is 20 diamonds, all the buyer has, so the repeat below finds none and answers 118.
  EXPECT_EQ(sys->flushShop(buyer.get(), 2), 1);
  EXPECT_EQ(player(7170)->get_diamond(), 0);
  EXPECT_EQ(sys->counters().diamondCost, 20);
  const snapshot poor = taken(7170);
  EXPECT_EQ(sys->flushShop(buyer.get(), 2), 118);
  EXPECT_TRUE(taken(7170) == poor);
  EXPECT_EQ(sys->flushShop(buyer.get(), 3), 1);
  EXPECT_EQ(player(7170)->get_item_count(kToken), 0);
  EXPECT_EQ(sys->counters().refreshItemCost, 1);
  // The only token is gone. A lack of items answers 86, while a lack of diamonds answers 118.
  EXPECT_EQ(sys->flushShop(buyer.get(), 3), 86);
  // Four refreshes have succeeded by now, two free, one for diamonds and one for the token, so
  // this task does not count every refresh.
  EXPECT_EQ(task(7170, 74), 2);

  // The token refresh reserves a slot for a grade-3 offer and this table has none, so one slot may
  // be empty. The purchase uses whichever is filled.
  const int32_t slot = shop(7170).getShopCheck(1) != 0 ? 1 : 2;
  EXPECT_EQ(sys->buyShopItem(buyer.get(), slot), 1);
  EXPECT_EQ(player(7170)->get_item_count(kReward), 3);
  EXPECT_EQ(sys->counters().coinIncome, 40);
  // The 40 coins are spent, so the same slot now answers 86, the result for a holding that is too
  // small.
  EXPECT_EQ(sys->buyShopItem(buyer.get(), slot), 86);
  // With no coins left the answer is still 2, so an unknown slot is refused before the price is
  // looked at.
  EXPECT_EQ(sys->buyShopItem(buyer.get(), 3), 2);
  EXPECT_EQ(sys->buyShopItem(nullptr, 1), 2);
  EXPECT_EQ(sys->getShopItem(buyer.get(), slot, row, bought), 1);
  // Buying leaves the offer in its slot and only sets the bought flag, so the row is still
  // reported.
  EXPECT_EQ(row, shop(7170).getShopCheck(slot));
  EXPECT_TRUE(bought);
}

}  // namespace
}  // namespace legendaryfish_actions_test

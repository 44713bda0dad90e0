// The player's task counters against a real Redis, the receipt of game items, the
// advertisement reward, the next-day gift, the tombola drop, bag consumption and the two
// statistics steps of a bankruptcy on a first visit and the first medium-grade exchange.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/player/benefits_mgr.h"
#include "game_brinemor/player/check_map.h"
#include "game_brinemor/player/room_weight_mgr.h"
#include "game_brinemor/player/task_progress_mgr.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_sys.h"
#include "game_brinemor/systems/lucky_lottery/lucky_lottery_sys.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_telephonebilldropcfg.h"
#include "player_world.h"
#include "sshare/db/db_names.h"
#include "sshare/db/redis_cache.h"
#include "sshare/db/redis_worker.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/m_rechangecfg.h"
#include "task_counters.h"
#include "host/host_records.h"

namespace player_world {
namespace player_tasks_test {

using fish_space::logic_player;
using host::host_change;
using module_test::number_of;
using module_test::PlayerSeat;
using module_test::TaskCounters;
using fields = std::map<std::string, int64_t>;

constexpr int32_t kTasksPlayer = 3001;
// The items from here to kItemContribution each have their own effect on receipt; fill_task_tables
// gives every one a row.
constexpr int32_t kItemGift = 72;
constexpr int32_t kItemMediumRoom = 50;
constexpr int32_t kItemCoin = 93;
constexpr int32_t kItemShark151 = 151;
constexpr int32_t kItemLucky = 155;
constexpr int32_t kItemDragon = 232;
constexpr int32_t kItemContribution = 4019;
constexpr int32_t kGiftRow = 9001;
// No recharge row is ever filled under this id, so a gift pointing at it finds nothing.
constexpr int32_t kMissingRow = 9002;
constexpr int32_t kGiftGold = 300;
constexpr int32_t kGiftBagItems = 2;
constexpr int32_t kAttrCreateTime = 37;  // the host attribute of the account creation time

// The rows these tests read, beside the currency world's.
void fill_task_tables() {
  // The tables are process-wide singletons, so rows put here stay for every later test; a test
  // that changes one has to put it back.
  auto& info = Fish_BaseInfo::instance()->getMapData();
  // As the advertisement test shows, the first value is the gold paid per view (500) and the
  // second the number of paid views a day (3).
  for (const auto& [key, value] : {std::pair<const char*, int>{"WatchVideo1", 500}, {"WatchVideo2", 3}}) {
    Fish_BaseInfoData row;
    row.mKey = key;
    row.mValue = value;
    info[key] = row;
  }
  struct item_row {
    int id, category;
    std::vector<int> parameter;
  };
  // Only the gift item has a parameter, the id of the recharge row that lists its contents. The
  // contribution item has category 19 where the others have 25, and it does not end up in the bag.
  const item_row items[] = {
      {kItemGift, 25, {kGiftRow}}, {kItemMediumRoom, 25, {}}, {kItemCoin, 25, {}},       {kItemShark151, 25, {}},
      {kItemLucky, 25, {}},        {kItemDragon, 25, {}},     {kItemContribution, 19, {}},
  };
  auto& item_map = M_ItemCFG::instance()->getMapData();
  for (const item_row& r : items) {
    M_ItemCFGData row;
    row.mItemId = r.id;
    row.mItemCategory = r.category;
    row.mItemGame = 1;
    row.mParameter = r.parameter;
    item_map[r.id] = row;
  }
  M_RechangeCFGData gift;
  gift.mID = kGiftRow;
  // The two lists run in parallel: position 0 gives 300 gold and position 1 gives 2 of item_bag.
  gift.mItemID = {item_gold, item_bag};
  gift.mItemCount = {kGiftGold, kGiftBagItems};
  M_RechangeCFG::instance()->getMapData()[kGiftRow] = gift;
}

// The statistics events (10) as fired: their ints and whether a player came with them.
struct stat_event {
  std::vector<int> ints;
  bool with_player;
  bool operator==(const stat_event& o) const { return ints == o.ints && with_player == o.with_player; }
};

// Listens to event 10 from construction to destruction, so a test declares it just before the step
// it watches. The handler holds a pointer to this object, which therefore must stay where it was
// built.
class StatEvents {
 public:
  StatEvents() {
    // The buffer carries no count, so four-byte ints are read until fewer than four bytes remain.
    // The first pointer argument only tells whether a player was passed along.
    handle_ = subscribeEvent(10, [this](CMemoryBuffer* buffer, CEvent*, void* a, void*, void*) {
      stat_event e{{}, a != nullptr};
      while (buffer->getPosition() + 4 <= buffer->getSize()) e.ints.push_back(buffer->readInt());
      events.push_back(e);
    });
  }
  // Without this the handler would outlive the object and the next event 10 would write into a
  // dead vector.
  ~StatEvents() { (void)unsubscribeEvent(10, handle_); }
  std::vector<stat_event> events;

 private:
  int handle_ = 0;
};

// One counter store and its Redis server serve the whole suite, and the counters are wiped before
// each test. Tests raise counters through the player and read them back from the hash, so what is
// compared is what really arrived in Redis.
class TasksTest : public PlayerWorldTest {
 public:
  static void SetUpTestSuite() {
    PlayerWorldTest::SetUpTestSuite();
    // Makes the shared systems that the receipt test later fetches, the armed shark and the lucky
    // lottery.
    GlobalSysMgr::get_instance()->init();
    fill_task_tables();
    tasks_ = std::make_unique<TaskCounters>();
  }
  static void TearDownTestSuite() { tasks_.reset(); }

 protected:
  void SetUp() override {
    PlayerWorldTest::SetUp();
    // The store outlives a single test, and exact comparisons of the whole hash would otherwise
    // see counters of the test before.
    tasks_->clear();
    world.clear_log("pumpPlayAd");
  }
  static fields counters() { return tasks_->fields(kTasksPlayer); }
  // Matches a complete line, so a line that merely contains the text does not count.
  bool info_logged(const std::string& line) const {
    const auto& lines = world.log().info_lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  static std::unique_ptr<TaskCounters> tasks_;
};
std::unique_ptr<TaskCounters> TasksTest::tasks_;

// Each case seeds the hash, raises counters and compares the entire hash, so an unexpected extra
// counter fails as surely as a wrong value.
TEST_F(TasksTest, EachKindWritesItsCounterByItsRule) {
  struct task_case {
    const char* name;
    fields stored;  // the hash before
    std::function<void(logic_player&)> act;
    fields after;
  };
  // The arguments are kind, amount and two parameters, and the field is named kind_param1_param2.
  // A raise of (1, 1, 25, 0) gives 1_25_0 = 1 and, because 25 lies within 23 to 27, also 25_0_0 =
  // 1. Kind 65 combines bits: 5 stored and 2 raised give 7.
  const task_case cases[] = {
      {"kind 1 of item 25 also counts kind 25", {}, [](logic_player& p) { p.add_task_progress(1, 1, 25, 0); },
       {{"1_25_0", 1}, {"25_0_0", 1}}},
      {"items 23 and 27 are the ends of that range", {},
       [](logic_player& p) {
         // Both ends feed the same shared counter, so 25_0_0 reaches 2 while each item's own
         // counter stays at 1.
         p.add_task_progress(1, 1, 23, 0);
         p.add_task_progress(1, 1, 27, 0);
       },
       {{"1_23_0", 1}, {"1_27_0", 1}, {"25_0_0", 2}}},
      {"kind 1 of item 28 counts only itself", {}, [](logic_player& p) { p.add_task_progress(1, 1, 28, 0); },
       {{"1_28_0", 1}}},
      {"kind 1 of 25 in b is no item of the range", {}, [](logic_player& p) { p.add_task_progress(1, 1, 0, 25); },
       {{"1_0_25", 1}}},
      {"kind 65 ORs into the stored bits", {{"65_0_0", 5}}, [](logic_player& p) { p.add_task_progress(65, 2, 0, 0); },
       {{"65_0_0", 7}}},
      {"kind 65 of a missing counter", {}, [](logic_player& p) { p.add_task_progress(65, 4, 1, 0); }, {{"65_1_0", 4}}},
      {"kinds 9, 17 and 201 replace", {{"9_1_0", 40}, {"17_0_0", 40}, {"201_2_3", 40}},
       [](logic_player& p) {
         // All three start at 40, so adding would give 43, 44 and 45; the plain 3, 4 and 5 show
         // that the old value is discarded.
         p.add_task_progress(9, 3, 1, 0);
         p.add_task_progress(17, 4, 0, 0);
         p.add_task_progress(201, 5, 2, 3);
       },
       {{"9_1_0", 3}, {"17_0_0", 4}, {"201_2_3", 5}}},
      {"kind 8 adds", {{"8_0_0", 40}}, [](logic_player& p) { p.add_task_progress(8, 3, 0, 0); }, {{"8_0_0", 43}}},
      {"64-bit parameters and values stay whole", {},
       [](logic_player& p) { p.add_task_progress(8, 5000000000LL, 3000000000LL, -1); },
       {{"8_3000000000_-1", 5000000000LL}}},
  };
  entered e = enter(kTasksPlayer);
  for (const task_case& c : cases) {
    SCOPED_TRACE(c.name);
    tasks_->clear();
    // Counters are stored as text, the form in which the player's code finds them.
    for (const auto& [field, value] : c.stored) tasks_->put(kTasksPlayer, field, std::to_string(value));
    c.act(*e.player);
    EXPECT_EQ(counters(), c.after);
  }
}

TEST_F(TasksTest, TheSuitBitsLogTheirNewValueAndReadTextAsZero) {
  entered e = enter(kTasksPlayer);
  tasks_->put(kTasksPlayer, "65_0_0", "5");
  // The logged number is the combined value 7, not the amount 2 that was passed.
  e.player->add_task_progress(65, 2, 0, 0);
  EXPECT_TRUE(info_logged("花色任务:7"));
  // Text that is no number counts as 0, so 0 combined with 2 gives 2 and the bad text is
  // overwritten.
  tasks_->put(kTasksPlayer, "65_0_0", "abc");
  e.player->add_task_progress(65, 2, 0, 0);
  EXPECT_EQ(counters(), (fields{{"65_0_0", 2}}));
  EXPECT_TRUE(info_logged("花色任务:2"));
}

TEST_F(TasksTest, ARobotAPlayerWithoutHostAndADisconnectedCacheChangeNothing) {
  entered e = enter(kTasksPlayer);
  e.host->set_robot(true);
  e.player->add_task_progress(1, 1, 25, 0);
  // Kind 65 is tried beside an ordinary kind because it depends on the stored value, and the robot
  // check has to stop both.
  e.player->add_task_progress(65, 2, 0, 0);
  e.host->set_robot(false);
  EXPECT_TRUE(counters().empty()) << "a robot counts nothing";

  // Created but never entered, this player has no host; hash 0 is where its counters would land if
  // the missing id were taken as 0.
  auto unbound = logic_player::create();
  unbound->add_task_progress(8, 1, 0, 0);
  EXPECT_TRUE(tasks_->fields(0).empty()) << "a player without a host player counts nothing";

  tasks_->stop();
  // The first call after the stop is the one that meets the broken connection and may log it. The
  // log is emptied again after it, so the silence checked below belongs to the calls made while
  // the cache is known to be closed.
  world.log().clear();
  e.player->add_task_progress(1, 1, 25, 0);  // fails on the lost connection and leaves it closed
  EXPECT_FALSE(task_cache::get_instance()->isConnected());
  world.log().clear();
  e.player->add_task_progress(65, 2, 0, 0);
  e.player->add_task_progress(8, 1, 0, 0);
  EXPECT_TRUE(world.log().info_lines().empty());
  EXPECT_TRUE(world.log().error_lines().empty()) << "a disconnected cache is skipped silently";

  // The raises made during the outage are lost and not replayed, as the empty hash shows before
  // the next raise counts as 1.
  tasks_->restart();
  EXPECT_TRUE(counters().empty());
  e.player->add_task_progress(8, 1, 0, 0);
  EXPECT_EQ(counters(), (fields{{"8_0_0", 1}})) << "counting again once the cache is back";
}

// With the cache's writer running (the engine's way), a counter's raises wait for the
// player's tick and reach Redis as one raise by their sum; a replaced counter is written at
// once; the raises left at the release are written too.
TEST_F(TasksTest, RaisesOfOneCounterWaitForTheTickAndGoAsTheirSum) {
  const testsupport::RedisServer& redis = tasks_->server();
  redis_worker writer(redis.host(), static_cast<uint16_t>(redis.port()), redis.password());
  writer.start();
  // The cache keeps a plain pointer to this local writer, so it has to be detached before the
  // writer goes out of scope.
  task_cache::get_instance()->set_writer(&writer);
  entered e = enter(kTasksPlayer);
  // The raises of kinds 18 and 19 are interleaved on purpose: each must be summed under its own
  // field, 3 + 4 = 7 and 3 + 5 = 8, with a replacing kind in between.
  e.player->add_task_progress(18, 3, 0, 0);
  e.player->add_task_progress(19, 3, 1, 0);
  e.player->add_task_progress(9, 7, 1, 0);
  e.player->add_task_progress(18, 4, 0, 0);
  e.player->add_task_progress(19, 5, 1, 0);
  // The writer works in the background, so every read of the hash first waits for it to finish;
  // otherwise a late write could pass for a missing one.
  ASSERT_TRUE(writer.settle(std::chrono::seconds(5)));
  EXPECT_EQ(counters(), (fields{{"9_1_0", 7}})) << "only the replaced counter before the tick";

  // The tick hands the waiting sums to the writer. A second tick with nothing new must leave the
  // hash alone, which shows that the sums are emptied once sent.
  e.player->heartbeat(0.0);
  ASSERT_TRUE(writer.settle(std::chrono::seconds(5)));
  EXPECT_EQ(counters(), (fields{{"9_1_0", 7}, {"18_0_0", 7}, {"19_1_0", 8}}));
  e.player->heartbeat(0.0);
  ASSERT_TRUE(writer.settle(std::chrono::seconds(5)));
  EXPECT_EQ(counters(), (fields{{"9_1_0", 7}, {"18_0_0", 7}, {"19_1_0", 8}})) << "nothing twice";

  // No tick follows this raise, so only the release can bring 18_0_0 from 7 to 9.
  e.player->add_task_progress(18, 2, 0, 0);
  e.player->release();
  ASSERT_TRUE(writer.settle(std::chrono::seconds(5)));
  EXPECT_EQ(counters(), (fields{{"9_1_0", 7}, {"18_0_0", 9}, {"19_1_0", 8}})) << "the release writes what waits";
  // Detached first and stopped after, so the cache never holds a writer that has stopped.
  task_cache::get_instance()->set_writer(nullptr);
  writer.stop();
}

// Several counters raised at once count as that many single raises, in their order, with
// the cache written at once and with the writer batching them for the tick.
TEST_F(TasksTest, SeveralCountersAtOnceCountAsThatManySingleRaises) {
  using raise = logic_player::task_progress;
  // The list mixes every rule and repeats two counters. 18_0_0 goes 1 + 100 + 50 = 151, 9_1_0 goes
  // from 40 to 6 and then 4 because the last one wins, 65_0_0 becomes 7, and the raise for item 25
  // adds the shared 25_0_0.
  const std::vector<raise> raises = {
      {21, 100, 3, 0}, {18, 100, 0, 0}, {1, 1, 25, 0}, {9, 6, 1, 0}, {65, 2, 0, 0}, {18, 50, 0, 0}, {9, 4, 1, 0}};
  const fields stored = {{"65_0_0", 5}, {"9_1_0", 40}, {"18_0_0", 1}};
  const fields after = {{"21_3_0", 100}, {"18_0_0", 151}, {"1_25_0", 1}, {"25_0_0", 1}, {"9_1_0", 4}, {"65_0_0", 7}};
  entered e = enter(kTasksPlayer);
  // The four combinations of writer and call style all start from the same stored hash and must
  // end in the same one.
  for (const bool by_writer : {false, true}) {
    SCOPED_TRACE(by_writer ? "the writer" : "the cache at once");
    for (const bool at_once : {true, false}) {
      SCOPED_TRACE(at_once ? "at once" : "one by one");
      tasks_->clear();
      for (const auto& [field, value] : stored) tasks_->put(kTasksPlayer, field, std::to_string(value));
      const testsupport::RedisServer& redis = tasks_->server();
      redis_worker writer(redis.host(), static_cast<uint16_t>(redis.port()), redis.password());
      if (by_writer) {
        writer.start();
        task_cache::get_instance()->set_writer(&writer);
      }
      if (at_once) {
        e.player->add_task_progresses(raises.data(), raises.size());
      } else {
        for (const raise& r : raises) e.player->add_task_progress(r.kind, r.amount, r.param1, r.param2);
      }
      if (by_writer) {
        // With a writer the added counters are still waiting in the player, so the tick has to
        // come before the wait and the comparison.
        e.player->heartbeat(0.0);
        ASSERT_TRUE(writer.settle(std::chrono::seconds(5)));
        task_cache::get_instance()->set_writer(nullptr);
        writer.stop();
      }
      EXPECT_EQ(counters(), after);
    }
  }
  tasks_->clear();
  // A count of 0 must be honoured even though the pointer leads to a full list.
  e.player->add_task_progresses(raises.data(), 0);
  EXPECT_TRUE(counters().empty()) << "none raises nothing";
  e.host->set_robot(true);
  e.player->add_task_progresses(raises.data(), raises.size());
  e.host->set_robot(false);
  EXPECT_TRUE(counters().empty()) << "a robot counts nothing";
}

TEST_F(TasksTest, CurrencyChangesCountTheirTasks) {
  struct currency_task {
    const char* name;
    std::function<void(logic_player&)> act;
    fields counted;
  };
  // Gains and losses are paired because most of these tasks count one direction only: a diamond
  // loss of 20 counts as a positive 20 and a gain counts nothing. For a catch the limit is reached
  // at exactly 1,000,000, and 999,999 falls short.
  const currency_task cases[] = {
      {"a catch of 1,000,000", [](logic_player& p) { (void)p.change_gold(1000000, 30, false); },
       {{"64_1000000_0", 1}}},
      {"a catch of 999,999", [](logic_player& p) { (void)p.change_gold(999999, 30, false); }, {}},
      {"a play chip gain", [](logic_player& p) { (void)p.change_chip(50, 11, false); }, {{"53_30_0", 50}}},
      {"a play chip loss", [](logic_player& p) { (void)p.change_chip(-50, 11, false); }, {}},
      {"a diamond loss", [](logic_player& p) { (void)p.change_diamond(-20, 5, false); }, {{"73_0_0", 20}}},
      {"a diamond gain", [](logic_player& p) { (void)p.change_diamond(20, 5, false); }, {}},
      {"catch gold at the flush",
       [](logic_player& p) {
         // The second flush must add nothing, so the 700 shows that the first one emptied the
         // collected gold.
         p.add_catch_gold(700);
         p.flush_play_stats(false);
         p.flush_play_stats(false);
       },
       {{"8_0_0", 700}}},
      {"dimensity gained away from a table", [](logic_player& p) { (void)p.change_dimensity(15, 5, false, false, ""); },
       {{"60_0_0", 15}}},
  };
  for (const currency_task& c : cases) {
    SCOPED_TRACE(c.name);
    // The stored player is removed so that no case inherits balances or progress from the one
    // before.
    world.clear_game(tbl_brinemor_player);
    entered e = enter(kTasksPlayer);
    // A balance of 100 covers the losses of 20 and 50 in the cases.
    e.player->get_cache(logic_player::e_itd_diamond).set_value(100);
    e.player->get_cache(logic_player::e_itd_chip).set_value(100);
    // Cleared after entering and funding, so that only the case's own change is compared.
    tasks_->clear();
    c.act(*e.player);
    EXPECT_EQ(counters(), c.counted);
  }
}

TEST_F(TasksTest, ItemSeventyTwoArmsSevenGiftsAndStaysOutOfTheBag) {
  entered e = enter(kTasksPlayer);
  logic_player& p = *e.player;
  // Set beforehand so that the false below proves the receipt withdraws it: a newly received gift
  // cannot be claimed at once.
  p.CanReceiveTomorrowGift().set(true);
  StatEvents stats;
  ASSERT_TRUE(p.add_item(kItemGift, 1, 5, ""));
  EXPECT_EQ(p.ReceveTomorrowGiftCount().get(), 7);
  EXPECT_FALSE(p.CanReceiveTomorrowGift().get());
  // Exactly one statistics event comes with the receipt, and no player is passed with it.
  EXPECT_EQ(stats.events, (std::vector<stat_event>{{{49, 6, 1}, false}}));
  EXPECT_EQ(p.get_item_bag()->get_item_count(kItemGift), 0);

  // Lowered to 3 so that a result of 7 can be told from an addition, which would give 10.
  p.ReceveTomorrowGiftCount().set(3);
  ASSERT_TRUE(p.add_item(kItemGift, 1, 5, ""));
  EXPECT_EQ(p.ReceveTomorrowGiftCount().get(), 7) << "set again, not added up";
}

TEST_F(TasksTest, ItemEffectsComeBeforeTheBag) {
  struct receipt_case {
    const char* name;
    int32_t item_id;
    int64_t count;
    int32_t reason;
    int32_t in_bag;
    fields counted;
    std::function<void(logic_player&)> check;
  };
  // These systems are shared by all players and tests, so their counts may already be above zero;
  // the values before are kept and only the difference is checked.
  const auto shark = GlobalSysMgr::get_instance()->get_sys<fish_armedshark_grade::ArmedSharkGradeSys>();
  const auto lucky = GlobalSysMgr::get_instance()->get_sys<LuckyLotterySys>();
  ASSERT_TRUE(shark && lucky);
  const uint16_t shark_before = shark->get_received_item(0);
  const int32_t lucky_before = lucky->get_received_count();
  // The in_bag column separates effects that come in addition to the bag from item 232, which
  // returns true yet never reaches it. Item 50 puts ten in the bag but counts a single receipt.
  const receipt_case cases[] = {
      {"item 50 counts one receipt, not ten", kItemMediumRoom, 10, 5, 10, {},
       [](logic_player& p) {
         EXPECT_EQ(p.get_sys<RoomWeightMgr>()->get_room_item_count(RoomWeightMgr::room_item_medium), 1);
         EXPECT_EQ(p.get_sys<RoomWeightMgr>()->get_room_item_count(RoomWeightMgr::room_item_shark), 0);
       }},
      {"item 93 counts kind 53", kItemCoin, 4, 5, 4, {{"53_93_0", 4}}, nullptr},
      {"item 151 raises the armed shark's first counter", kItemShark151, 6, 5, 6, {},
       [&](logic_player&) { EXPECT_EQ(shark->get_received_item(0), static_cast<uint16_t>(shark_before + 6)); }},
      {"item 155 raises the lucky lottery", kItemLucky, 3, 5, 3, {},
       [&](logic_player&) { EXPECT_EQ(lucky->get_received_count(), lucky_before + 3); }},
      {"item 232 stops before the bag", kItemDragon, 2, 5, 0, {}, nullptr},
  };
  for (const receipt_case& c : cases) {
    SCOPED_TRACE(c.name);
    world.clear_game(tbl_brinemor_player);
    entered e = enter(kTasksPlayer);
    tasks_->clear();
    // The counters were cleared after entering, so only this receipt can have raised them.
    EXPECT_TRUE(e.player->add_item(c.item_id, c.count, c.reason, ""));
    EXPECT_EQ(e.player->get_item_bag()->get_item_count(c.item_id), c.in_bag);
    EXPECT_EQ(counters(), c.counted);
    if (c.check) c.check(*e.player);
  }
}

TEST_F(TasksTest, AContributionItemRaisesBothContributionFieldsAndIsRecorded) {
  world.clear_log("pump_player_get_contribution");
  entered e = enter(kTasksPlayer);
  logic_player& p = *e.player;
  // The starting values are read and not assumed to be zero; both fields must grow by the same 40.
  const double contribution = p.ContributionValue().get();
  const double history = p.ContributeHistory().get();
  ASSERT_TRUE(p.add_item(kItemContribution, 40, 5, ""));
  EXPECT_EQ(p.ContributionValue().get(), contribution + 40);
  EXPECT_EQ(p.ContributeHistory().get(), history + 40);
  EXPECT_EQ(p.get_item_bag()->get_item_count(kItemContribution), 0);
  // The filter takes this player's records of type 2 only, and a single one must carry the full 40
  // and not one per item.
  const std::vector<bson_doc> records =
      world.log_docs("pump_player_get_contribution", bson_doc().add("playerId", kTasksPlayer).add("type", 2));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(number_of(records[0], "value"), 40);
}

TEST_F(TasksTest, TheAdvertisementRewardPaysAtOnceUntilTheDaysLimit) {
  entered e = enter(kTasksPlayer);
  logic_player& p = *e.player;
  const boost::shared_ptr<BenefitsMgr> benefits = p.get_sys<BenefitsMgr>();
  ASSERT_TRUE(benefits);
  // Each of the three calls answers 1 and pays 500 with reason 113, which uses up the day's limit
  // of 3.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(benefits->receiveAdReward(), 1);
  EXPECT_EQ(e.host->changes(), (std::vector<host_change>(3, host_change{"change_gold", 500, 113})));
  EXPECT_EQ(p.DailyAdTimes().get(), 3);
  const std::vector<bson_doc> records = money_records(kTasksPlayer);
  ASSERT_EQ(records.size(), 3u);
  for (const bson_doc& r : records) EXPECT_EQ(number_of(r, "reason"), 113);
  // The three views share one log record whose playCount has grown to 3, while the money log above
  // has a record for each payment.
  const std::vector<bson_doc> ads = world.log_docs("pumpPlayAd", bson_doc().add("playerId", kTasksPlayer));
  ASSERT_EQ(ads.size(), 1u);
  EXPECT_EQ(number_of(ads[0], "playCount"), 3);

  // The fourth call answers 19 and leaves both the payments and the day's count untouched.
  EXPECT_EQ(benefits->receiveAdReward(), 19);
  EXPECT_EQ(e.host->changes().size(), 3u);
  EXPECT_EQ(p.DailyAdTimes().get(), 3);
}

TEST_F(TasksTest, TheNextDayGiftWaitsForTheResetAndKeepsAGiftThatGaveNothing) {
  entered e = enter(kTasksPlayer);
  logic_player& p = *e.player;
  const boost::shared_ptr<BenefitsMgr> benefits = p.get_sys<BenefitsMgr>();
  ASSERT_TRUE(benefits);
  // The answers differ: 2 when there is no gift to give, 20 when one is armed but not yet
  // claimable.
  EXPECT_EQ(benefits->receiveTomorrowGift(), 2) << "no gift armed";
  ASSERT_TRUE(p.add_item(kItemGift, 1, 5, ""));
  EXPECT_EQ(benefits->receiveTomorrowGift(), 20) << "not before the daily reset";

  // What the daily reset does while gifts are left.
  p.CanReceiveTomorrowGift().set(true);
  // Empties the host's list so that the gift's 300 gold is the only change compared.
  e.host->clear_changes();
  StatEvents stats;
  // The claim goes from item 72 through its parameter 9001 to the recharge row, which pays 300
  // gold and puts 2 items in the bag. One of the seven gifts is used, leaving 6, and the claimable
  // flag drops.
  EXPECT_EQ(benefits->receiveTomorrowGift(), 1);
  EXPECT_EQ(e.host->changes(), (std::vector<host_change>{{"change_gold", kGiftGold, 105}}));
  EXPECT_EQ(p.get_item_bag()->get_item_count(item_bag), kGiftBagItems);
  EXPECT_EQ(p.ReceveTomorrowGiftCount().get(), 6);
  EXPECT_FALSE(p.CanReceiveTomorrowGift().get());
  EXPECT_EQ(stats.events, (std::vector<stat_event>{{{49, 7}, false}}));
  EXPECT_EQ(benefits->receiveTomorrowGift(), 20) << "one a day";

  // A gift whose recharge row is missing answers 2 and stays.
  auto& item_row = M_ItemCFG::instance()->getMapData()[kItemGift];
  // The reference is to the live table row, so the change takes effect for the next claim without
  // reloading anything.
  item_row.mParameter = {kMissingRow};
  ASSERT_TRUE(p.add_item(kItemGift, 1, 5, ""));
  // Receiving the item has just cleared the flag, so it must be set again; otherwise the claim
  // would answer 20 before reaching the missing row.
  p.CanReceiveTomorrowGift().set(true);
  e.host->clear_changes();
  EXPECT_EQ(benefits->receiveTomorrowGift(), 2);
  // Nothing was paid, so neither the count of 7 nor the flag may be used up, and the player can
  // claim later.
  EXPECT_EQ(p.ReceveTomorrowGiftCount().get(), 7);
  EXPECT_TRUE(p.CanReceiveTomorrowGift().get());
  EXPECT_TRUE(e.host->changes().empty());
  item_row.mParameter = {};
  EXPECT_EQ(benefits->receiveTomorrowGift(), 2) << "an item row without a parameter gives nothing either";
  EXPECT_EQ(p.ReceveTomorrowGiftCount().get(), 7);
  // Puts the shared row back for the tests that follow.
  item_row.mParameter = {kGiftRow};
}

TEST_F(TasksTest, TheTombolaDropFollowsTheRowTheRechargeReachesAndTheContribution) {
  auto& rows = Fish_TelephoneBillDropCFG::instance()->getMapData();
  // The triples are lowest ticket count, highest ticket count and chance, one after another in a
  // flat list.
  auto put_row = [&](int id, int limit, std::vector<int> triples) {
    Fish_TelephoneBillDropCFGData row;
    row.mId = id;
    row.mRechargeLimit = limit;
    row.mHistoricalCharges = std::move(triples);
    rows[id] = row;
  };
  // Row 1 needs a recharge of 100; row 2 drops always below 50 tickets, never from 50
  // to 99, always from 100 on.
  put_row(1, 100, {0, 1000, 100});
  put_row(2, 0, {0, 49, 100, 50, 99, 0, 100, 5000, 100});
  // A fixed seed makes the draws repeat from run to run, so the limits on drop counts below do not
  // fail by chance.
  enable_random<mt19937>::get_instance()->get_engine().seed(7);
  entered e = enter(kTasksPlayer);
  logic_player& p = *e.player;

  // How the 200 draws of a case answer: all within [750, 1250] (or exactly 1000 without
  // the table flag), all 0, or a drop only when the draw of 0 to 100 gives 0.
  enum class answers { all, none, only_on_zero };
  struct tombola_case {
    const char* name;
    bool by_table;
    int32_t recharge, tickets;
    double contribution, fresh_contribution;
    answers expected;
    const char* row_line;  // the row's line, or null for none
  };
  // Either contribution alone must cover the amount: 999 and 999 are not added up to reach 1000.
  // With the table flag, 700 is below even the smallest drop of 750. At 60 tickets a recharge of
  // 100 takes row 1 and its chance of 100 where row 2 would give 0, and at 2000 tickets row 1 has
  // no triple although row 2 has one.
  const tombola_case cases[] = {
      {"no table flag, contribution covers", false, 0, 0, 1000, 0, answers::all, nullptr},
      {"no table flag, new-player contribution covers", false, 0, 0, 0, 1000, answers::all, nullptr},
      {"no table flag, neither covers", false, 0, 0, 999, 999, answers::none, nullptr},
      {"row 2, chance 100", true, 0, 10, 2000, 0, answers::all, "走配表 2 概率 100"},
      {"row 2, chance 100, contribution short", true, 0, 10, 700, 0, answers::none, "走配表 2 概率 100"},
      {"row 2, chance 0", true, 0, 60, 2000, 0, answers::only_on_zero, "走配表 2 概率 0"},
      {"recharge 100 takes row 1", true, 100, 60, 2000, 0, answers::all, "走配表 1 概率 100"},
      {"row 1 without a triple gives 0 and row 2 is not tried", true, 100, 2000, 2000, 0, answers::only_on_zero,
       nullptr},
  };
  for (const tombola_case& c : cases) {
    SCOPED_TRACE(c.name);
    e.host->set_recharge(1, c.recharge);
    p.TotalGetTicket().set(c.tickets);
    p.ContributionValue().set(c.contribution);
    p.NewPlayerContributionValue().set(c.fresh_contribution);
    world.log().clear();
    // The starting values lie outside any possible drop, so the first drop replaces both.
    int32_t low = 1 << 30;
    int32_t high = -1;
    int drops = 0;
    for (int i = 0; i < 200; ++i) {
      // The roll only answers an amount and does not spend the contribution: 1000 covers all 200
      // rolls of 1000.
      const int32_t amount = p.roll_tombola_drop(1000, c.by_table);
      if (amount == 0) continue;
      ++drops;
      low = std::min(low, amount);
      high = std::max(high, amount);
    }
    int row_lines = 0;
    int drop_lines = 0;
    for (const std::string& line : world.log().info_lines()) {
      if (line.rfind("走配表", 0) == 0) {
        ++row_lines;
        // When no row line is expected the comparison is with an empty text, which any line found
        // here fails.
        EXPECT_EQ(line, c.row_line ? c.row_line : "");
      }
      if (line.find("判断掉落") == std::string::npos) continue;
      ++drop_lines;
      if (c.expected == answers::only_on_zero) {
        // At chance 0 a drop is still possible, but only when the logged draw itself is 0.
        EXPECT_EQ(line.rfind("随机值:0 ", 0), 0u) << line;
      }
    }
    EXPECT_EQ(row_lines, c.row_line ? 200 : 0);
    switch (c.expected) {
      case answers::all:
        EXPECT_EQ(drops, 200);
        EXPECT_GE(low, c.by_table ? 750 : 1000);
        EXPECT_LE(high, c.by_table ? 1250 : 1000);
        if (c.by_table) {
          // A spread above 100 over 200 draws rules out a constant amount that merely lies inside
          // the range.
          EXPECT_LT(low + 100, high) << "drawn across the range";
        }
        break;
      case answers::none:
        EXPECT_EQ(drops, 0);
        break;
      case answers::only_on_zero:
        // Each drop logs one such line and a failed roll logs none. About two drops are expected
        // in 200 draws, so 20 is a wide limit.
        EXPECT_EQ(drop_lines, drops);
        EXPECT_LT(drops, 20);
        break;
    }
  }

  // Chance 0 over many draws: drops happen, each on a draw of 0 (about one in 101).
  e.host->set_recharge(1, 0);
  p.TotalGetTicket().set(60);
  p.ContributionValue().set(2000);
  int drops = 0;
  // Some 20 drops are expected from 2020 draws, which makes zero implausible and leaves ample room
  // below 80.
  for (int i = 0; i < 2020; ++i) drops += p.roll_tombola_drop(1000, true) != 0;
  EXPECT_GT(drops, 0);
  EXPECT_LT(drops, 80);
  // The table is shared, so these made-up rows must not reach later tests.
  rows.clear();
}

TEST_F(TasksTest, UseItemTakesWhatIsHeld) {
  entered e = enter(kTasksPlayer);
  logic_player& p = *e.player;
  ASSERT_TRUE(p.add_item(item_bag, 3, 5, ""));
  // Asking for 5 with only 3 held is not refused: the call takes the 3, answers 1 and leaves the
  // bag empty.
  EXPECT_EQ(p.use_item(item_bag, 5, 7), 1);
  EXPECT_EQ(p.get_item_bag()->get_item_count(item_bag), 0);
  EXPECT_EQ(p.use_item(item_bag, 1, 7), 2) << "nothing held";
  EXPECT_EQ(p.use_item(item_unknown, 1, 7), 2);
}

TEST_F(TasksTest, ABankruptcyIsReportedOnlyOnTheFirstVisitOfTheRoom) {
  entered e = enter(kTasksPlayer);
  logic_player& p = *e.player;
  StatEvents stats;
  p.report_first_visit_bankrupt();
  EXPECT_TRUE(stats.events.empty()) << "not seated";
  PlayerSeat seat(kRoomPlain);
  ASSERT_TRUE(p.enter_table(&seat));
  // Seating itself fires statistics events, so they are dropped to leave only the bankruptcy
  // report. That report is number 59 again with 2 as its last value, and it comes with the player.
  stats.events.clear();
  p.report_first_visit_bankrupt();
  EXPECT_EQ(stats.events, (std::vector<stat_event>{{{59, kRoomPlain, 2}, true}}));
  // Seated again: the visit is no longer the first one, however often the player sits.
  for (int visit = 2; visit <= 3; ++visit) {
    // The null seat frees the binding so that the same table can be entered again.
    ASSERT_TRUE(p.enter_table(nullptr));
    ASSERT_TRUE(p.enter_table(&seat));
    stats.events.clear();
    p.report_first_visit_bankrupt();
    EXPECT_TRUE(stats.events.empty()) << "visit " << visit;
    // The visit count stops at 2: the third visit leaves it there, which is enough to tell a first
    // visit from a later one.
    EXPECT_EQ(p.get_check_map(fish_space::player_field::enterRoomCount_checks).get_check(kRoomPlain), 2);
  }
}

TEST_F(TasksTest, StepFifteenIsRecordedOnce) {
  entered e = enter(kTasksPlayer);
  logic_player& p = *e.player;
  // The creation time is set to the current time so that the player counts as registered today
  // when the step is marked.
  e.host->set_attribute(kAttrCreateTime, ToolHelper::get_instance()->getTime());  // registered today
  StatEvents stats;
  // The first call answers 1, sets bit 0x200 and fires one event. The second finds the bit set,
  // answers the bit itself and fires nothing.
  EXPECT_EQ(p.mark_new_player_step15(), 1);
  EXPECT_EQ(p.NewPlayerCheckMap().get() & 0x200, 0x200);
  EXPECT_EQ(stats.events, (std::vector<stat_event>{{{49, 15}, false}}));
  EXPECT_EQ(p.mark_new_player_step15(), 0x200);
  EXPECT_EQ(stats.events.size(), 1u);
}

}  // namespace player_tasks_test
}  // namespace player_world

// The south-sea treasure hunt over tests/fixtures/treasure_hunt/ (turret level 10 and VIP 3
// to take part; room 2 entered with two of item 25 or 200 diamonds; the first-draw table
// holds row 1, room 3 row 4 (row 6, "5,10,6", is invalid), room 4 pays 2 to 6 of item 113,
// named by bullet-head row 301; row 7 has no table): the gate and its gift, the entries,
// the draws and their notices, the statistics, the records read and written through the
// game database's worker by the 3 s save pass, and the hunt's packet family through the
// registry.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fish_bombfairyland.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/feature_list.h"
#include "game_brinemor/engine/module_log_systems.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/south_sea_treasure_hunt/south_sea_treasure_hunt_packets.h"
#include "game_brinemor/systems/south_sea_treasure_hunt/south_sea_treasure_hunt_records.h"
#include "game_brinemor/systems/south_sea_treasure_hunt/south_sea_treasure_hunt_sys.h"
#include "game_brinemor/tables/fish_southseatreasurehuntentercfg.h"
#include "game_brinemor/tables/fish_southseatreasurehuntrewardcfg.h"
#include "host/host_records.h"
#include "module_world.h"
#include "packet_table_check.h"
#include "proc_requests.h"
#include "proc_test_logs.h"
#include "task_counters.h"
#include "seating_fixture.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/event_manager.h"

namespace treasure_hunt_test {
namespace {

using fish_treasure_hunt::TreasureHuntPlayer;
using module_test::number_of;

// The reason filed in the item log with the gate's copper gift.
constexpr int32_t kGiftReason = 111;
// The reason filed in the item log when an entry is paid with items.
constexpr int32_t kHuntReason = 99;
constexpr int32_t kCopper = 24;
constexpr int32_t kSilver = 25;
constexpr int32_t kPearl = 113;
constexpr int32_t kStocked = 5;  // item 25 given to players before a test

// Gives each test a new hunt system over an emptied record collection, with tables it may edit. As
// long as no worker is started, a record is read or saved by the time the call returns; after
// start_worker() the outcome arrives at pump(), which is how the saving tests hold a record in its
// loading state.
class TreasureHuntTest : public seating_test::SeatingTest {
 protected:
  static void SetUpTestSuite() {
    module_test::ModuleWorld::get(testsupport::source_dir() + "/tests/fixtures/treasure_hunt/");
    tasks_ = std::make_unique<module_test::TaskCounters>();
  }
  static void TearDownTestSuite() { tasks_.reset(); }
  void SetUp() override {
    SeatingTest::SetUp();
    // Every system once, for the statistics pump's writers.
    static const bool systems = [] {
      // The static runs this for the first test of the process and skips it afterwards, because
      // the global manager and its systems outlive the fixture objects.
      GlobalSysMgr::get_instance()->init();
      plug_log_systems();  // the item records
      return true;
    }();
    (void)systems;
    tasks_->clear();
    clock_ = std::make_unique<module_test::ScopedClock>(module_test::local_time(2026, 3, 9, 12));
    world.clear_game(tbl_treasureHuntPlayer);
    // The statistics add up in these collections, and several tests expect exactly one document
    // for room 0, so counts left by an earlier test would break them.
    for (const char* c : {"pumpTreasureHuntPlayer", "pumpTreasureHuntRoom", "pumpTreasureHuntPlayerDetail",
                          "pumpPlayerItem"}) {
      world.clear_log(c);
    }
    world.log().clear();
    // Copied before the test can edit a row. The tables are process-wide, so TearDown has to put
    // the copies back for the tests that follow.
    rewards_ = Fish_SouthSeaTreasureHuntRewardCFG::instance()->getMapData();
    enters_ = Fish_SouthSeaTreasureHuntEnterCFG::instance()->getMapData();
    sys = restart();
  }
  void TearDown() override {
    // The worker goes first, so that db_game no longer points at it while the rest is taken down.
    // It does nothing when the test started none.
    stop_worker();
    Fish_SouthSeaTreasureHuntRewardCFG::instance()->getMapData() = rewards_;
    Fish_SouthSeaTreasureHuntEnterCFG::instance()->getMapData() = enters_;
    GlobalSysMgr::get_instance()->remove_sys(sys);
    sys.reset();
    clock_.reset();
    SeatingTest::TearDown();
  }

  // Replaces the registered system by a new one that holds no records and builds its draw tables
  // from the present config rows. The result has to be assigned to sys: the old pointer names an
  // unregistered system, and TearDown removes whatever sys holds.
  static boost::shared_ptr<SouthSeaTreasureHuntSys> restart() {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    if (auto old = systems.find_sys(SouthSeaTreasureHuntSys::sys_type())) systems.remove_sys(old);
    auto made = boost::make_shared<SouthSeaTreasureHuntSys>();
    systems.regedit_sys(made);
    made->init();
    return made;
  }

  // A player of the lobby at the limits (or as given), holding kStocked of item 25.
  fish_space::logic_player* hunter(int64_t id, int32_t vip = 3, int32_t turret_level = 10, int64_t diamonds = 5000) {
    // The map keeps the host player for the whole test and lets the packet tests find it by id.
    host_players_[id] = add(id, {.vip = vip, .diamonds = diamonds, .turret_level = turret_level});
    fish_space::logic_player* p = player(id).get();
    EXPECT_TRUE(p->add_item(kSilver, kStocked, 5, ""));
    return p;
  }
  // Through the gate, with the gift taken.
  fish_space::logic_player* passed(int64_t id, int32_t vip = 3) {
    fish_space::logic_player* p = hunter(id, vip);
    int32_t gift = -1;
    EXPECT_EQ(sys->firstEnter(p, &gift), 1);
    return p;
  }

  bson_doc stored(int32_t id) {
    // Gives an empty document when there is no record, and also when there are several, so a
    // duplicate record fails the field checks instead of passing unnoticed.
    const auto docs = world.game_docs(tbl_treasureHuntPlayer, TreasureHuntPlayer::query_of(id));
    return docs.size() == 1 ? docs.front() : bson_doc();
  }
  std::vector<bson_doc> log(const char* collection, int32_t player_id, int32_t room) {
    // The room is part of the key: what a player spends and wins up to the first draw is filed
    // under room 0, later draws under the room played.
    return world.log_docs(collection, bson_doc().add("playerId", player_id).add("roomId", room));
  }
  // The rooms' states of the record's list, {roomId, curState} in list order.
  static std::vector<std::pair<int, int>> rooms_of(const bson_doc& doc) {
    // A missing list, or a field that is no array, reads as no rooms. A state is the way the room
    // was entered, 1 for items and 2 for diamonds, or 0 once the draw is done: {3, 2} means room 3
    // entered with diamonds.
    std::vector<std::pair<int, int>> rooms;
    const auto list = doc.get("roomList");
    if (!list || list->type() != BSON_TYPE_ARRAY) return rooms;
    const bson_doc array = list->sub_doc();
    for (const bson_elem& element : array.elements()) {
      const bson_doc room = element.sub_doc();
      rooms.emplace_back(static_cast<int>(number_of(room, "roomId")), static_cast<int>(number_of(room, "curState")));
    }
    return rooms;
  }
  // Saves what changed: a heartbeat past the save period.
  void save_pass() { sys->heartbeat(SouthSeaTreasureHuntSys::kSavePeriod + 0.5); }

  void start_worker() {
    db_game* db = db_game::get_instance();
    worker_ = std::make_unique<db_worker>(*db);
    // Started before db_game learns of it, so no request is handed to a worker that is not running
    // yet. db_game gets a bare pointer; worker_ stays the owner and must outlive its use there.
    worker_->start();
    db->set_worker(worker_.get());
  }
  void pump() {
    // Waits up to 20 s for the queued work, then up to 200 x 5 ms = 1 s for waiting() to reach 0,
    // and then lets the worker hand over its results on the test's thread. A failed ASSERT leaves
    // this helper only; the test itself goes on.
    ASSERT_TRUE(worker_->settle_all(std::chrono::seconds(20)));
    for (int i = 0; i < 200 && worker_->waiting() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    worker_->pump();
  }
  void stop_worker() {
    if (!worker_) return;
    // Detached before it is stopped, so that nothing new is queued on a stopping worker, and
    // before it is destroyed, so that db_game keeps no dangling pointer.
    db_game::get_instance()->set_worker(nullptr);
    worker_->stop();
    worker_.reset();
  }

  int64_t task(int64_t id, int32_t kind) {
    const module_test::task_map counters = tasks_->counters(static_cast<uint32_t>(id));
    const auto found = counters.find({kind, 0, 0});
    // A kind that was never counted has no entry and reads as 0.
    return found == counters.end() ? 0 : found->second;
  }
  // The update commands of the records' collection.
  std::size_t record_writes() {
    // Counts the commands that reached the database, refused ones included, so a refused write and
    // its repetition make 2.
    std::size_t n = 0;
    for (const std::string& c : world.mongo().commands("update")) n += c.find(tbl_treasureHuntPlayer) != std::string::npos;
    return n;
  }

  static std::unique_ptr<module_test::TaskCounters> tasks_;
  std::unique_ptr<module_test::ScopedClock> clock_;
  boost::shared_ptr<SouthSeaTreasureHuntSys> sys;
  std::map<int64_t, boost::shared_ptr<host::host_player>> host_players_;
  std::unique_ptr<db_worker> worker_;
  Fish_SouthSeaTreasureHuntRewardCFG::MapData rewards_;
  Fish_SouthSeaTreasureHuntEnterCFG::MapData enters_;
};

std::unique_ptr<module_test::TaskCounters> TreasureHuntTest::tasks_;

// ---- the gate --------------------------------------------------------------------------

TEST_F(TreasureHuntTest, TheGateLetsPlayersAtBothLimitsThroughAndGivesTheCopperItemOnce) {
  // The turret level is judged before the VIP level: player 7003 misses both limits and gets 15,
  // the level's answer, while 13 needs a sufficient level and a low VIP.
  struct gate_case {
    int64_t id;
    int32_t vip;
    int32_t turret_level;
    int32_t answer;
  };
  const gate_case cases[] = {{7001, 3, 10, 1}, {7002, 2, 10, 13}, {7003, 2, 9, 15}, {7004, 3, 9, 15}};
  for (const gate_case& c : cases) {
    fish_space::logic_player* p = hunter(c.id, c.vip, c.turret_level);
    // Starts at -1 to tell three outcomes apart: still -1 when no gift was decided, 1 when the
    // item was given now, 0 when it had been given before.
    int32_t gift = -1;
    EXPECT_EQ(sys->firstEnter(p, &gift), c.answer) << c.id;
    EXPECT_EQ(p->get_item_count(kCopper), c.answer == 1 ? 1 : 0) << c.id;
    EXPECT_EQ(gift, c.answer == 1 ? 1 : -1) << c.id;
  }
  fish_space::logic_player* first = player(7001).get();
  for (int again = 0; again < 2; ++again) {
    int32_t gift = -1;
    EXPECT_EQ(sys->firstEnter(first, &gift), 1);
    EXPECT_EQ(gift, 0) << "given once";
  }
  EXPECT_EQ(first->get_item_count(kCopper), 1);
  const auto given = world.log_docs("pumpPlayerItem", bson_doc().add("playerId", 7001).add("itemId", kCopper));
  // Three passes through the gate leave one log record, so the gift was really handed out once and
  // not merely reported so.
  ASSERT_EQ(given.size(), 1u);
  EXPECT_EQ(number_of(given[0], "reason"), kGiftReason);
  EXPECT_EQ(given[0].get("syncKey")->utf8(), "firstEnter");
  // A null player is answered with 0 before the gift pointer, null as well, is used.
  EXPECT_EQ(sys->firstEnter(nullptr, nullptr), 0);
}

// ---- entries ---------------------------------------------------------------------------

TEST_F(TreasureHuntTest, AnEntryIsPaidOnceAndTheOtherWayIsRefusedWhileIn) {
  fish_space::logic_player* p = passed(7101);
  EXPECT_EQ(sys->enterRoom(p, 2, 1), 1);
  // Entering again the same way is a success that costs nothing: the five items drop by 2 to 3 and
  // stay there. The other way is answered with 44, and the diamonds remain at 5000.
  EXPECT_EQ(sys->enterRoom(p, 2, 1), 1) << "already in: nothing charged";
  EXPECT_EQ(p->get_item_count(kSilver), kStocked - 2);
  EXPECT_EQ(sys->enterRoom(p, 2, 2), 44);
  EXPECT_EQ(p->get_diamond(), 5000);
  const auto spent = world.log_docs("pumpPlayerItem", bson_doc().add("playerId", 7101).add("itemId", kSilver));
  ASSERT_FALSE(spent.empty());
  EXPECT_EQ(number_of(spent.back(), "reason"), kHuntReason);
  EXPECT_EQ(number_of(spent.back(), "addCount"), -2);

  // The rooms go from 1 to 4 and the ways are 1 and 2, so each pair steps outside one of the
  // ranges, on either side.
  for (const auto& [room, way] : std::vector<std::pair<int, int>>{{0, 1}, {5, 1}, {1, 3}, {1, 0}}) {
    EXPECT_EQ(sys->enterRoom(p, room, way), 0) << room << "/" << way;
  }
  EXPECT_EQ(p->get_item_count(kCopper), 1) << "nothing charged";
  EXPECT_EQ(sys->enterRoom(nullptr, 1, 1), 0);

  // No worker runs here, so the record can be read back as soon as the heartbeat returns.
  save_pass();
  const bson_doc doc = stored(7101);
  EXPECT_EQ(number_of(doc, "playerId"), 7101);
  EXPECT_EQ(rooms_of(doc), (std::vector<std::pair<int, int>>{{2, 1}}));
  EXPECT_EQ(number_of(doc, "enterCount"), 1);
  EXPECT_FALSE(doc.has_field("treasureCount")) << "written once it changes";
  for (const char* c : {"pumpTreasureHuntPlayer", "pumpTreasureHuntRoom"}) {
    const auto counted = world.log_docs(c, bson_doc().add("roomId", 0));
    ASSERT_EQ(counted.size(), 1u) << c;
    EXPECT_EQ(number_of(counted[0], "cost_25"), 2) << c << ": before the first draw, under room 0";
  }
}

// Room 3 costs 800 diamonds, leaving 4200. The second player is brought to 199, one short of room
// 2's price of 200, to test the boundary: the entry is refused, nothing is taken and the room's
// state stays 0.
TEST_F(TreasureHuntTest, DiamondsPayAnEntryAndAnUnknownEntryItemIsRefused) {
  fish_space::logic_player* p = passed(7201);
  EXPECT_EQ(sys->enterRoom(p, 3, 2), 1);
  EXPECT_EQ(p->get_diamond(), 5000 - 800);
  const auto counted = world.log_docs("pumpTreasureHuntRoom", bson_doc().add("roomId", 0));
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(number_of(counted[0], "cost_2"), 800) << "diamonds count as item 2";
  fish_space::logic_player* poor = passed(7202);
  ASSERT_TRUE(poor->change_diamond(199 - poor->get_diamond(), 5, false));
  EXPECT_EQ(sys->enterRoom(poor, 2, 2), 0) << "too few diamonds";
  EXPECT_EQ(poor->get_diamond(), 199);
  EXPECT_EQ(sys->getPlayer(7202)->getRoomState(2), 0);
}

// The enter row is changed after the system was built and still takes effect, so entry prices are
// read from the live table at the request, unlike the draw tables, which are built beforehand.
TEST_F(TreasureHuntTest, AnEnterRowWithAnItemOutsideTheEntryItemsIsRefusedAndLogged) {
  auto& row = Fish_SouthSeaTreasureHuntEnterCFG::instance()->getMapData().at(2);
  row.mEnter1 = {kPearl, 1};
  fish_space::logic_player* p = passed(7301);
  // With three pearls in hand the price of one could be paid, so the refusal can only come from
  // the kind of item.
  ASSERT_TRUE(p->add_item(kPearl, 3, 5, ""));
  EXPECT_EQ(sys->enterRoom(p, 2, 1), 0);
  EXPECT_TRUE(world.log().has_error("SouthSeaTreasureHuntSys::canEnter 1， 未知道具类型"));
  EXPECT_EQ(p->get_item_count(kPearl), 3);
  EXPECT_EQ(sys->enterRoom(p, 2, 2), 1) << "the room's other way is open";
}

// ---- draws -----------------------------------------------------------------------------

TEST_F(TreasureHuntTest, ADrawPaysItsRowLeavesTheRoomAndIsCountedUnderRoomZeroTheFirstTime) {
  fish_space::logic_player* p = passed(7401);
  ASSERT_EQ(sys->enterRoom(p, 2, 1), 1);
  // A draw has to name the way the room was entered: entered with items, the room refuses a draw
  // for diamonds and stays open for the right one.
  EXPECT_EQ(sys->startHuntTreasure(p, 2, 2, nullptr, nullptr), 0);
  EXPECT_TRUE(world.log().has_error("SouthSeaTreasureHuntSys.startHuntTreasure not in room"));
  const int64_t gold = host_players_[7401]->get_attribute(host::attr_gold);
  int32_t reward = 0;
  play::stat_items prizes;
  EXPECT_EQ(sys->startHuntTreasure(p, 2, 1, &reward, &prizes), 1);
  EXPECT_EQ(reward, 3);
  ASSERT_EQ(prizes.size(), 2u);
  // Row 3 lists pairs of item and count, paid in that order: 200 of item 1, which arrives as the
  // host's gold, then one of item 26.
  EXPECT_EQ(prizes[0].item_id, 1);
  EXPECT_EQ(prizes[0].count, 200);
  EXPECT_EQ(prizes[1].item_id, 26);
  EXPECT_EQ(host_players_[7401]->get_attribute(host::attr_gold), gold + 200);
  EXPECT_EQ(p->get_item_count(26), 1);
  EXPECT_EQ(sys->startHuntTreasure(p, 2, 1, nullptr, nullptr), 0) << "one draw per entry";
  // One successful draw and two refused ones count as one.
  EXPECT_EQ(task(7401, 62), 1);

  save_pass();
  const bson_doc doc = stored(7401);
  // The room stays in the list with state 0 instead of being removed, and so keeps its place in
  // the order of first entries.
  EXPECT_EQ(rooms_of(doc), (std::vector<std::pair<int, int>>{{2, 0}}));
  EXPECT_EQ(number_of(doc, "treasureCount"), 1);
  // The first draw was made in room 2 but is filed under room 0, together with the price of its
  // entry.
  const auto counted = log("pumpTreasureHuntPlayer", 7401, 0);
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(number_of(counted[0], "joinCount"), 1);
  EXPECT_EQ(number_of(counted[0], "item_26"), 1);
  EXPECT_EQ(log("pumpTreasureHuntPlayerDetail", 7401, 0).size(), 1u);
  EXPECT_EQ(number_of(world.log_docs("pumpTreasureHuntRoom", bson_doc().add("roomId", 0)).at(0), "joinCount"), 1);

  // The second draw counts under its room.
  ASSERT_EQ(sys->enterRoom(p, 2, 1), 1);
  ASSERT_EQ(sys->startHuntTreasure(p, 2, 1, nullptr, nullptr), 1);
  EXPECT_EQ(number_of(log("pumpTreasureHuntPlayer", 7401, 2).at(0), "joinCount"), 1);
  // Only the second entry's two items are here; the two of the first entry went to room 0.
  EXPECT_EQ(number_of(log("pumpTreasureHuntPlayer", 7401, 2).at(0), "cost_25"), 2);
}

// Both players make their first draw, but only room 1 uses the first-draw table for it. The same
// player's next draw in room 1 gives row 2, and the first draw in room 3 gives that room's row 4.
TEST_F(TreasureHuntTest, AFirstDrawInRoomOneComesFromTheFirstDrawTableAndElsewhereFromTheRoomsOwn) {
  fish_space::logic_player* first_in_one = passed(7501);
  fish_space::logic_player* first_in_three = passed(7502);
  // With the gate's gift this makes three copper items, enough for both entries into room 1 below.
  ASSERT_TRUE(first_in_one->add_item(kCopper, 2, 5, ""));
  int32_t reward = 0;
  ASSERT_EQ(sys->enterRoom(first_in_one, 1, 1), 1);
  EXPECT_EQ(sys->startHuntTreasure(first_in_one, 1, 1, &reward, nullptr), 1);
  EXPECT_EQ(reward, 1) << "the first-draw table";
  ASSERT_EQ(sys->enterRoom(first_in_one, 1, 1), 1);
  EXPECT_EQ(sys->startHuntTreasure(first_in_one, 1, 1, &reward, nullptr), 1);
  EXPECT_EQ(reward, 2) << "room 1's own table afterwards";
  ASSERT_EQ(sys->enterRoom(first_in_three, 3, 2), 1);
  EXPECT_EQ(sys->startHuntTreasure(first_in_three, 3, 2, &reward, nullptr), 1);
  EXPECT_EQ(reward, 4) << "room 3's table; row 6 fails its check although marked First";
  // A reward list has to consist of item and count pairs; the three numbers of row 6 leave an item
  // without a count, so the row never enters a draw table.
  EXPECT_TRUE(world.log().has_error("SouthSeaTreasureHuntSys._initCFG, id = 6 配置错误"));
  EXPECT_TRUE(world.log().has_error("SouthSeaTreasureHuntSys._initCFG, id = 7 配置错误")) << "row without a table";
}

TEST_F(TreasureHuntTest, WithAnEmptyFirstDrawTableAFirstDrawInRoomOneFailsAndTheRoomStaysEntered) {
  auto& rows = Fish_SouthSeaTreasureHuntRewardCFG::instance()->getMapData();
  rows.erase(1);
  // The draw tables are built at init, so the erased row is missed only by a new system. Without
  // the restart the first draw would still pick row 1.
  sys = restart();
  fish_space::logic_player* p = passed(7601);
  ASSERT_EQ(sys->enterRoom(p, 1, 1), 1);
  // Done twice to show that a failed draw uses up neither the entry nor the player's first draw:
  // the second attempt meets the same empty table.
  for (int again = 0; again < 2; ++again) EXPECT_EQ(sys->startHuntTreasure(p, 1, 1, nullptr, nullptr), 0);
  EXPECT_EQ(sys->getPlayer(7601)->getRoomState(1), 1) << "still entered";
  EXPECT_EQ(sys->enterRoom(p, 2, 1), 1);
  EXPECT_EQ(sys->startHuntTreasure(p, 2, 1, nullptr, nullptr), 1) << "other rooms draw";
  // Now the player has drawn: room 1 draws from its own table.
  EXPECT_EQ(sys->startHuntTreasure(p, 1, 1, nullptr, nullptr), 1);
}

// The draw picks an id from the table built at init, then reads the prizes from the live config
// row. Both failures fall between these two steps, so the pick is made but nothing is paid, the
// entry stays valid and no draw is counted.
TEST_F(TreasureHuntTest, ADrawnRowThatIsGoneOrNoLongerReadsLeavesTheRoomEntered) {
  fish_space::logic_player* p = passed(7701);
  ASSERT_EQ(sys->enterRoom(p, 3, 2), 1);
  auto& rows = Fish_SouthSeaTreasureHuntRewardCFG::instance()->getMapData();
  // Three numbers do not divide into item and count pairs, so the drawn row cannot be paid.
  rows.at(4).mRewardList = {1, 300, 5};
  EXPECT_EQ(sys->startHuntTreasure(p, 3, 2, nullptr, nullptr), 0);
  rows.erase(4);
  int32_t reward = 0;
  EXPECT_EQ(sys->startHuntTreasure(p, 3, 2, &reward, nullptr), 0);
  // The picked id is reported even though its row is gone and the answer is 0; a caller has to
  // look at the answer before using the id.
  EXPECT_EQ(reward, 4);
  EXPECT_EQ(sys->getPlayer(7701)->getRoomState(3), 2);
  EXPECT_EQ(sys->getPlayer(7701)->treasureCount->get(), 0);
}

TEST_F(TreasureHuntTest, ATableReloadRebuildsTheTablesAndARoomWithoutRowsKeepsItsOwn) {
  auto& rows = Fish_SouthSeaTreasureHuntRewardCFG::instance()->getMapData();
  // Leaves room 3 without a row, which is the case where the reload must keep the room's earlier
  // table instead of emptying it.
  rows.erase(4);
  rows.erase(6);
  rows.at(3).mRewardList = {1, 250};
  Fish_SouthSeaTreasureHuntRewardCFGData heavy = rows.at(3);
  heavy.mID = 8;
  heavy.mRewardList = {1, 777};
  // Rows 3 and 8 now share room 2; the great weight is what lets the test expect row 8 from a
  // random draw.
  heavy.mWeight = 1000000;
  rows.emplace(8, heavy);
  // This event makes the system rebuild its draw tables. Without it room 2 would go on drawing
  // from the table built at init, which does not know row 8.
  host.get_event_manager()->fire(37, nullptr, nullptr, nullptr, nullptr);
  // Put back only after the reload: the rebuild must find room 3 without rows, yet paying the kept
  // table's pick needs the live row 4, or the draw would answer 0.
  rows.emplace(4, rewards_.at(4));
  fish_space::logic_player* p = passed(7801);
  int32_t reward = 0;
  ASSERT_EQ(sys->enterRoom(p, 3, 2), 1);
  EXPECT_EQ(sys->startHuntTreasure(p, 3, 2, &reward, nullptr), 1);
  EXPECT_EQ(reward, 4) << "room 3 kept its table";
  ASSERT_EQ(sys->enterRoom(p, 2, 2), 1);
  EXPECT_EQ(sys->startHuntTreasure(p, 2, 2, &reward, nullptr), 1);
  EXPECT_EQ(reward, 8) << "room 2 took the new rows";
}

// ---- prizes and notices ----------------------------------------------------------------

TEST_F(TreasureHuntTest, FourOrMoreOfAPrizeItemAreAnnouncedAndEveryPrizeEntersTheRoomsList) {
  fish_space::logic_player* p = passed(7901, 5);
  // The arguments are the VIP tag, the name, the item's name and the count, so four pearls read
  // "[Vip5]p7901 found 4 pearl".
  host_players_[7901]->set_notice_pattern("FishMsgSouthSeaHunt", "%1%%2% found %4% %3%");
  std::vector<int32_t> counts;
  // Sixteen draws are one more than the room's list holds, so the oldest has to drop out.
  for (int draw = 0; draw < 16; ++draw) {
    ASSERT_EQ(sys->enterRoom(p, 4, 2), 1) << draw;
    play::stat_items prizes;
    ASSERT_EQ(sys->startHuntTreasure(p, 4, 2, nullptr, &prizes), 1) << draw;
    ASSERT_EQ(prizes.size(), 1u);
    EXPECT_EQ(prizes[0].item_id, kPearl);
    EXPECT_GE(prizes[0].count, 2);
    EXPECT_LE(prizes[0].count, 6);
    counts.push_back(prizes[0].count);
    ASSERT_TRUE(p->change_diamond(3000, 5, false));  // for the next entry
  }
  int64_t paid = 0;
  std::vector<std::string> announced;
  for (int32_t c : counts) {
    paid += c;
    // The announcement starts at 4: a draw of 3 is paid and enters the room's list, but sends no
    // notice.
    if (c >= 4) announced.push_back("[Vip5]p7901 found " + std::to_string(c) + " pearl");
  }
  EXPECT_EQ(p->get_item_count(kPearl), paid);
  std::vector<std::string> sent;
  for (const auto& [text, type] : host_players_[7901]->notices()) {
    EXPECT_EQ(type, 198);
    sent.push_back(text);
  }
  EXPECT_EQ(sent, announced);
  const auto* list = sys->getNoticeMgr().getNoticeList(4);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 15u) << "the last fifteen";
  for (std::size_t i = 0; i < list->size(); ++i) {
    // The list starts at the second draw, as the first was pushed out: entry 0 matches counts[1]
    // and entry 14 matches counts[15].
    EXPECT_EQ((*list)[i].count, counts[i + 1]);
    EXPECT_EQ((*list)[i].itemId, kPearl);
    EXPECT_EQ((*list)[i].playerId, 7901);
    EXPECT_EQ((*list)[i].nickname, "p7901");
  }
  // Rooms outside 1 to 4 have no list at all, while a room without prizes has an empty one, so
  // callers must check for null before reading.
  EXPECT_EQ(sys->getNoticeMgr().getNoticeList(0), nullptr);
  EXPECT_EQ(sys->getNoticeMgr().getNoticeList(5), nullptr);
  EXPECT_TRUE(sys->getNoticeMgr().getNoticeList(3)->empty());
}

// ---- saving ----------------------------------------------------------------------------

TEST_F(TreasureHuntTest, TheSavePassWritesEveryChangeOfItsPeriodOnce) {
  // The player joins before the worker starts. The gate and the entry below therefore find the
  // record ready, unlike the tests that restart the system with the worker running.
  fish_space::logic_player* p = hunter(8001);
  start_worker();
  int32_t gift = 0;
  ASSERT_EQ(sys->firstEnter(p, &gift), 1);
  ASSERT_EQ(sys->enterRoom(p, 2, 1), 1);
  world.mongo().clear_commands();
  // Makes the database refuse the write that carries enterCount, the field changed by the gate's
  // gift.
  world.mongo().refuse_writes_with("enterCount");
  // 1.5 + 1.5 is exactly 3.0 in floating point, so this tests the boundary itself: a pass needs
  // more than 3 s, which the next 0.1 brings.
  sys->heartbeat(1.5);
  sys->heartbeat(1.5);
  pump();
  EXPECT_EQ(record_writes(), 0u) << "exactly 3 s: no pass yet";
  sys->heartbeat(0.1);
  pump();
  pump();
  EXPECT_EQ(record_writes(), 1u) << "both changes in one write";
  EXPECT_TRUE(stored(8001).empty()) << "refused";
  world.mongo().refuse_writes_with("");
  save_pass();
  pump();
  const bson_doc doc = stored(8001);
  // A refused write leaves the record marked as changed, otherwise the gift would be forgotten and
  // could be given again after a restart.
  EXPECT_EQ(number_of(doc, "enterCount"), 1) << "the refused write is written by the next pass";
  EXPECT_EQ(rooms_of(doc), (std::vector<std::pair<int, int>>{{2, 1}}));
  save_pass();
  pump();
  // Two commands in total, the refused one and the successful one; this last pass finds the record
  // unchanged and sends nothing.
  EXPECT_EQ(record_writes(), 2u) << "nothing left to write";
}

// The stored record has entered room 3 with diamonds and has not had the gift, as its enterCount
// is 0. While it is loading the gate answers 1 without deciding about the gift, and an entry is
// refused, so nothing is given or charged on a state that is not known yet.
TEST_F(TreasureHuntTest, ARecordStillLoadingIsAnsweredAsNoneAndTheStoredStateComes) {
  world.put_game_doc(tbl_treasureHuntPlayer, bson_doc()
                                                 .add("playerId", 8101)
                                                 .add_array("roomList", bson_array_builder().push(bson_doc().add("roomId", 3).add("curState", 2)).doc())
                                                 .add("enterCount", 0));
  fish_space::logic_player* p = hunter(8101);
  start_worker();
  sys = restart();  // the record is read through the worker at the first request
  int32_t gift = -1;
  EXPECT_EQ(sys->firstEnter(p, &gift), 1);
  EXPECT_EQ(gift, -1) << "no gift while loading";
  EXPECT_EQ(p->get_item_count(kCopper), 0);
  EXPECT_FALSE(sys->getPlayer(8101));
  EXPECT_EQ(sys->enterRoom(p, 2, 1), 0);
  pump();
  ASSERT_TRUE(sys->getPlayer(8101));
  EXPECT_EQ(sys->getPlayer(8101)->getRoomState(3), 2) << "the stored entry";
  EXPECT_EQ(sys->firstEnter(p, &gift), 1);
  EXPECT_EQ(gift, 1);
  // The draw needs no new entry: the loaded state 2 matches the way asked for, so what was paid
  // earlier still counts.
  EXPECT_EQ(sys->startHuntTreasure(p, 3, 2, nullptr, nullptr), 1) << "entered before logging off";
}

// A failed read must leave the player without a record. Were a blank one made instead, its
// enterCount of 0 would bring a second gift; the stored 1 says that it was already given.
TEST_F(TreasureHuntTest, AFailedReadIsAskedAgainAndGivesNoSecondGift) {
  world.put_game_doc(tbl_treasureHuntPlayer, bson_doc().add("playerId", 8151).add("enterCount", 1));
  fish_space::logic_player* p = hunter(8151);
  start_worker();
  sys = restart();
  world.mongo().fail_next("find");
  int32_t gift = -1;
  EXPECT_EQ(sys->firstEnter(p, &gift), 1);
  pump();
  EXPECT_FALSE(sys->getPlayer(8151)) << "the read failed";
  // The request after the failure starts another read and is again answered before the record is
  // there, which is why the gift is still -1.
  EXPECT_EQ(sys->firstEnter(p, &gift), 1) << "reads again";
  EXPECT_EQ(gift, -1);
  pump();
  ASSERT_TRUE(sys->getPlayer(8151));
  EXPECT_EQ(sys->firstEnter(p, &gift), 1);
  EXPECT_EQ(gift, 0) << "given before";
  EXPECT_EQ(p->get_item_count(kCopper), 0);
}

// Two ways to save without waiting for the 3 s pass: leaving writes the leaver's record and drops
// it from memory, and exit() writes the changes still pending for the player who stays. Both
// writes go through the worker, so neither can be checked before the pump.
TEST_F(TreasureHuntTest, LeavingWritesAndDropsTheRecordAndExitWritesWhatIsPending) {
  fish_space::logic_player* leaver = hunter(8201);
  fish_space::logic_player* stayer = hunter(8202);
  start_worker();
  int32_t gift = 0;
  ASSERT_EQ(sys->firstEnter(leaver, &gift), 1);
  ASSERT_EQ(sys->firstEnter(stayer, &gift), 1);
  ASSERT_EQ(sys->enterRoom(stayer, 2, 1), 1);
  play::fire(play::player_left{8201});
  EXPECT_FALSE(sys->getPlayer(8201));
  sys->exit();
  pump();
  EXPECT_EQ(number_of(stored(8201), "enterCount"), 1);
  EXPECT_EQ(rooms_of(stored(8202)), (std::vector<std::pair<int, int>>{{2, 1}}));
}

// One save pass runs, and it runs during the outage. No second pass follows, so the worker itself
// has to hold on to the write until the database can be reached again.
TEST_F(TreasureHuntTest, AChangeMadeWhileTheDatabaseIsOutOfReachIsWrittenOnceItIsBack) {
  fish_space::logic_player* p = hunter(8301);
  int32_t gift = 0;
  ASSERT_EQ(sys->firstEnter(p, &gift), 1);
  (void)world.log_docs("pumpPlayerItem");  // the log's writes are out
  start_worker();
  world.mongo().set_refuse(true);
  // Refusing new connections is not enough: a connection already open would still carry the write.
  world.mongo().drop_connections();
  save_pass();
  // Leaves the worker time to meet the outage before the database comes back.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  world.mongo().set_refuse(false);
  pump();
  EXPECT_EQ(number_of(stored(8301), "enterCount"), 1);
}

// ---- the packet family -----------------------------------------------------------------

using fish_protocols::packetc2l_enter_southsea_treasurehunt;
using fish_protocols::packetc2l_get_southsea_treasurehunt_notice;
using fish_protocols::packetc2l_southsea_treasurehunt_enter;
using fish_protocols::packetc2l_southsea_treasurehunt_get_info;
using fish_protocols::packetc2l_southsea_treasurehunt_lottery;
using check_reply = fish_protocols::packetl2c_enter_southsea_treasurehunt_result;
using states_reply = fish_protocols::packetl2c_southsea_treasurehunt_get_info_result;
using enter_reply = fish_protocols::packetl2c_southsea_treasurehunt_enter_result;
using draw_reply = fish_protocols::packetl2c_southsea_treasurehunt_lottery_result;
using notice_reply = fish_protocols::packetl2c_get_southsea_treasurehunt_notice_result;

// The order matters, since the registered lines are compared with it one by one. Each request
// stands before its reply, and the flag marks the five requests, which have a handler, while the
// replies have none.
const expected_packet kPackets[] = {
    {"packetc2l_enter_southsea_treasurehunt", 10176, true},
    {"packetl2c_enter_southsea_treasurehunt_result", 16169, false},
    {"packetc2l_southsea_treasurehunt_get_info", 10173, true},
    {"packetl2c_southsea_treasurehunt_get_info_result", 16166, false},
    {"packetc2l_southsea_treasurehunt_enter", 10174, true},
    {"packetl2c_southsea_treasurehunt_enter_result", 16167, false},
    {"packetc2l_southsea_treasurehunt_lottery", 10172, true},
    {"packetl2c_southsea_treasurehunt_lottery_result", 16165, false},
    {"packetc2l_get_southsea_treasurehunt_notice", 10175, true},
    {"packetl2c_get_southsea_treasurehunt_notice_result", 16168, false},
};

boost::shared_ptr<packetc2l_southsea_treasurehunt_enter> enter_request(int32_t room, int32_t way) {
  auto msg = boost::make_shared<packetc2l_southsea_treasurehunt_enter>();
  msg->set_roomid(room);
  msg->set_enterway(way);
  return msg;
}
boost::shared_ptr<packetc2l_southsea_treasurehunt_lottery> draw_request(int32_t room, int32_t way) {
  auto msg = boost::make_shared<packetc2l_southsea_treasurehunt_lottery>();
  msg->set_roomid(room);
  msg->set_enterway(way);
  return msg;
}
// last_id comes back in the reply but does not limit the notices listed.
boost::shared_ptr<packetc2l_get_southsea_treasurehunt_notice> notice_request(int32_t room, int32_t last_id) {
  auto msg = boost::make_shared<packetc2l_get_southsea_treasurehunt_notice>();
  msg->set_roomid(room);
  msg->set_lastid(last_id);
  return msg;
}

// Runs the hunt through the packet registry instead of calling the system, so it checks which
// reply fields are set as well as the answers themselves.
class TreasureHuntPackets : public TreasureHuntTest {
 protected:
  // Dispatches the request, expects true and exactly one reply of type R (a draw's prizes
  // bring their own packets), and returns it.
  template <class R, class M>
  R answer(const boost::shared_ptr<host::host_player>& host, const boost::shared_ptr<M>& msg) {
    // Replies pile up on the host player, so the one just sent is found by comparing the count
    // before and after the request.
    const std::size_t before = proc_test::replies<R>(*host).size();
    EXPECT_TRUE(proc_test::request<M>(host, msg));
    const std::vector<R> all = proc_test::replies<R>(*host);
    EXPECT_EQ(all.size(), before + 1) << "one reply";
    // With no reply or several, an empty message is returned, so the caller's checks fail on
    // default values instead of reading past the list's end.
    return all.size() == before + 1 ? all.back() : R();
  }
  template <class R, class M>
  R answer(int64_t id, const boost::shared_ptr<M>& msg) {
    return answer<R>(host_players_.at(id), msg);
  }
  // A host player the lobby never bound to a logic_player.
  static boost::shared_ptr<host::host_player> unbound(int64_t id) {
    return boost::make_shared<host::host_player>(id, "p" + std::to_string(id));
  }
};

// An empty list from check_filed means that it found nothing to object to. The ids are then
// compared in order, and the feature list has to hold this very function, so a family that is
// defined but not declared as a feature fails here.
TEST_F(TreasureHuntPackets, TheFamilysTenLinesAreFiledInOrderWithTheirFactories) {
  int handled = 0;
  EXPECT_EQ(check_filed(kPackets, "a reply", handled), std::vector<std::string>());
  EXPECT_EQ(handled, 5);
  std::vector<int> listed;
  for (const packet_line& line : south_sea_treasure_hunt_packet_lines()) listed.push_back(line.packet_id);
  std::vector<int> expected;
  for (const expected_packet& line : kPackets) expected.push_back(line.id);
  EXPECT_EQ(listed, expected);
  const auto declared = std::find_if(module_features().begin(), module_features().end(),
                                     [](const feature* f) { return std::string(f->name) == "south_sea_treasure_hunt"; });
  // Must stop the test when the feature is not found, because the next line dereferences the
  // iterator.
  ASSERT_NE(declared, module_features().end());
  EXPECT_EQ((*declared)->packets, &south_sea_treasure_hunt_packet_lines);
}

// With no game player behind the host player there is still one reply to each request, so the
// client is not left waiting. The enter and draw replies do not even echo the room, unlike a
// refusal given to a real player; the notice reply still returns its lastid.
TEST_F(TreasureHuntPackets, WithoutAGamePlayerEveryRequestGetsItsOneReply) {
  const auto host = unbound(9001);
  EXPECT_EQ(answer<check_reply>(host, boost::make_shared<packetc2l_enter_southsea_treasurehunt>()).result(), 0);
  EXPECT_EQ(answer<states_reply>(host, boost::make_shared<packetc2l_southsea_treasurehunt_get_info>()).roomlist_size(), 0);
  const enter_reply enter = answer<enter_reply>(host, enter_request(2, 1));
  EXPECT_FALSE(enter.has_result() || enter.has_roomid() || enter.has_enterway()) << "only packet_id";
  const draw_reply draw = answer<draw_reply>(host, draw_request(2, 1));
  EXPECT_FALSE(draw.has_result() || draw.has_roomid() || draw.has_enterway() || draw.has_rewardid());
  EXPECT_EQ(answer<notice_reply>(host, notice_request(1, 3)).lastid(), 3);
}

// Differs from a missing player: with the system unregistered the handlers return false and send
// nothing, and each leaves one log record that names the absent system and the source file it came
// from.
TEST_F(TreasureHuntPackets, WithoutTheSystemEveryRequestIsOneScopedRecordNoReplyAndFalse) {
  (void)hunter(9101);
  const auto host = host_players_.at(9101);
  GlobalSysMgr::get_instance()->remove_sys(sys);
  const boost::shared_ptr<google::protobuf::Message> requests[] = {
      boost::make_shared<packetc2l_enter_southsea_treasurehunt>(),
      boost::make_shared<packetc2l_southsea_treasurehunt_get_info>(), enter_request(2, 1), draw_request(2, 1),
      notice_request(1, 0)};
  for (const auto& msg : requests) {
    SCOPED_TRACE(msg->GetDescriptor()->name());
    // Made anew for each request, so that exactly one record can be expected every time.
    ServerRecords records;
    const std::size_t before = host->sent().size();
    // The id is read by reflection, because the loop knows the five requests only as the common
    // Message type.
    const int id = msg->GetReflection()->GetEnumValue(*msg, msg->GetDescriptor()->FindFieldByName("packet_id"));
    boost::shared_ptr<factory_base> factory = packet_manager::get_instance()->find_factory(id);
    ASSERT_TRUE(factory);
    EXPECT_FALSE(factory->dispatch(boost::shared_ptr<void>(), host, msg));
    EXPECT_EQ(host->sent().size(), before) << "no reply";
    ASSERT_EQ(records.records().size(), 1u);
    EXPECT_EQ(records.records()[0].severity, 3);
    EXPECT_EQ(records.records()[0].text, "system 37 is absent");
    ASSERT_EQ(records.records()[0].scopes.size(), 1u);
    EXPECT_NE(records.records()[0].scopes[0].find("south_sea_treasure_hunt_packets.cpp:"), std::string::npos);
  }
  GlobalSysMgr::get_instance()->regedit_sys(sys);  // for TearDown
}

// Whether the copper count is present matters, not just its value: it is set only in the reply
// that brings the gift, so a repeated check answers 1 without it. Player 9203 shows that a high
// VIP level does not make up for a turret level of 9.
TEST_F(TreasureHuntPackets, TheEntryCheckAnswersTheGateAndShowsTheGiftOnce) {
  struct gate_case {
    int64_t id;
    int32_t vip;
    int32_t turret_level;
    int32_t result;
  };
  const gate_case cases[] = {{9201, 3, 10, 1}, {9202, 2, 10, 13}, {9203, 9, 9, 15}, {9204, 0, 2, 15}};
  const auto check = boost::make_shared<packetc2l_enter_southsea_treasurehunt>();
  for (const gate_case& c : cases) {
    (void)hunter(c.id, c.vip, c.turret_level);
    const check_reply reply = answer<check_reply>(c.id, check);
    EXPECT_EQ(reply.result(), c.result) << c.id;
    EXPECT_EQ(reply.has_sendcoppercount(), c.result == 1) << c.id;
    if (c.result == 1) {
      EXPECT_EQ(reply.sendcoppercount(), 1);
    }
  }
  const check_reply again = answer<check_reply>(9201, check);
  EXPECT_EQ(again.result(), 1);
  EXPECT_FALSE(again.has_sendcoppercount()) << "given once";
  EXPECT_EQ(player(9201)->get_item_count(kCopper), 1);
}

TEST_F(TreasureHuntPackets, TheRoomEnterEchoesTheRequestAndChargesOnce) {
  fish_space::logic_player* p = passed(9301);
  struct enter_case {
    int32_t room;
    int32_t way;
    int32_t result;
  };
  // The cases run in order on one player: the first pays two items, the second finds the room
  // already entered, the third asks for the other way and gets 44. The last three are out of
  // range, and their values are echoed all the same.
  const enter_case cases[] = {{2, 1, 1}, {2, 1, 1}, {2, 2, 44}, {5, 1, 0}, {1, 3, 0}, {0, 2, 0}};
  for (const enter_case& c : cases) {
    const enter_reply reply = answer<enter_reply>(9301, enter_request(c.room, c.way));
    EXPECT_EQ(reply.result(), c.result) << c.room << "/" << c.way;
    EXPECT_EQ(reply.roomid(), c.room);
    EXPECT_EQ(reply.enterway(), c.way);
  }
  EXPECT_EQ(p->get_item_count(kSilver), kStocked - 2) << "charged once";
  EXPECT_EQ(p->get_diamond(), 5000);
}

// The draw before any entry is refused, and its reply echoes room and way but carries neither a
// reward id nor prizes. After the entry the same request succeeds.
TEST_F(TreasureHuntPackets, TheHuntDrawListsThePrizesInPaymentOrderAndEchoesARefusal) {
  (void)passed(9401);
  const draw_reply refused = answer<draw_reply>(9401, draw_request(2, 1));
  EXPECT_EQ(refused.result(), 0);
  EXPECT_EQ(refused.roomid(), 2);
  EXPECT_EQ(refused.enterway(), 1);
  EXPECT_FALSE(refused.has_rewardid());
  EXPECT_EQ(refused.rewardlist_size(), 0);

  ASSERT_EQ(answer<enter_reply>(9401, enter_request(2, 1)).result(), 1);
  const draw_reply drawn = answer<draw_reply>(9401, draw_request(2, 1));
  EXPECT_EQ(drawn.result(), 1);
  EXPECT_EQ(drawn.rewardid(), 3);
  ASSERT_EQ(drawn.rewardlist_size(), 2);
  EXPECT_EQ(drawn.rewardlist(0).item_id(), 1);
  EXPECT_EQ(drawn.rewardlist(0).item_count(), 200);
  EXPECT_EQ(drawn.rewardlist(1).item_id(), 26);
  EXPECT_EQ(drawn.rewardlist(1).item_count(), 1);
  EXPECT_FALSE(drawn.rewardlist(0).has_end_time());

  // A row that pays nothing is still a draw.
  Fish_SouthSeaTreasureHuntRewardCFG::instance()->getMapData().at(4).mRewardList = {};
  ASSERT_EQ(answer<enter_reply>(9401, enter_request(3, 2)).result(), 1);
  const draw_reply empty = answer<draw_reply>(9401, draw_request(3, 2));
  EXPECT_EQ(empty.result(), 1);
  EXPECT_EQ(empty.rewardid(), 4);
  EXPECT_EQ(empty.rewardlist_size(), 0);
}

// Room 3 is entered first and drawn, room 2 entered second and left open, which gives {3, 0}
// before {2, 1}. The draw changes room 3 in place: the list is sorted neither by number nor by the
// latest change.
TEST_F(TreasureHuntPackets, TheRoomStatesFollowTheRecordInFirstEntryOrder) {
  const auto get_info = boost::make_shared<packetc2l_southsea_treasurehunt_get_info>();
  (void)hunter(9501);
  EXPECT_EQ(answer<states_reply>(9501, get_info).roomlist_size(), 0) << "no record yet";
  (void)answer<check_reply>(9501, boost::make_shared<packetc2l_enter_southsea_treasurehunt>());
  ASSERT_EQ(answer<enter_reply>(9501, enter_request(3, 2)).result(), 1);
  ASSERT_EQ(answer<enter_reply>(9501, enter_request(2, 1)).result(), 1);
  ASSERT_EQ(answer<draw_reply>(9501, draw_request(3, 2)).result(), 1);
  const states_reply states = answer<states_reply>(9501, get_info);
  std::vector<std::pair<int, int>> rooms;
  for (const fish_protocols::STRoomstate& room : states.roomlist()) rooms.emplace_back(room.roomid(), room.state());
  EXPECT_EQ(rooms, (std::vector<std::pair<int, int>>{{3, 0}, {2, 1}}));
}

TEST_F(TreasureHuntPackets, TheNoticesComeOldestFirstWithNamesOrIdsAndEchoTheirFields) {
  (void)passed(9601);
  (void)passed(9602);
  // Each draw in room 2 pays two prizes, so the two players leave four notices, the older draw's
  // first.
  for (int64_t id : {9601, 9602}) {
    ASSERT_EQ(answer<enter_reply>(id, enter_request(2, 1)).result(), 1);
    ASSERT_EQ(answer<draw_reply>(id, draw_request(2, 1)).result(), 1);
  }
  const auto shown = [](const notice_reply& reply) {
    std::vector<std::string> rows;
    for (const auto& n : reply.noticelist()) rows.push_back(n.nickname() + ":" + std::to_string(n.itemid()) + "x" + std::to_string(n.count()));
    return rows;
  };
  const std::vector<std::string> names = {"p9601:1x200", "p9601:26x1", "p9602:1x200", "p9602:26x1"};
  const std::vector<std::string> ids = {"9601:1x200", "9601:26x1", "9602:1x200", "9602:26x1"};
  const notice_reply plain = answer<notice_reply>(9601, notice_request(2, 77));
  EXPECT_EQ(shown(plain), names) << "lastId selects nothing";
  EXPECT_EQ(plain.lastid(), 77);
  EXPECT_EQ(plain.roomid(), 2);
  // The flag belongs to the player who asks: his reply shows ids for the entries of both players.
  host_players_.at(9602)->set_show_id_flag(true);
  EXPECT_EQ(shown(answer<notice_reply>(9602, notice_request(2, 0))), ids) << "his own entries too";
  // A room that does not exist is no error for the client: the list is empty, and room and lastid
  // come back as sent.
  for (int32_t room : {7, 0, -1}) {
    const notice_reply none = answer<notice_reply>(9601, notice_request(room, 5));
    EXPECT_EQ(none.noticelist_size(), 0) << room;
    EXPECT_EQ(none.roomid(), room);
    EXPECT_EQ(none.lastid(), 5);
  }
}

}  // namespace
}  // namespace treasure_hunt_test

// The room against the MongoDB stand-in: its document's defaults and stores, the seated
// count that gates its tick, its (RoomID + 20) s period and its rate operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_turretlevelcfg.h"
#include "module_world.h"
#include "seat_doubles.h"
#include "store_faults.h"
#include "sshare/db/db_names.h"

namespace {

using module_test::ModuleWorld;
using module_test::number_of;
using module_test::SeatPlayer;
using module_test::SeatTable;

// The room collection and the log are emptied before each test, so a room starts without a stored
// document unless the test puts one in, and an error found in the log comes from that test.
class RoomTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ModuleWorld::get();
    (void)Fish_RoomCFG::instance()->load();
    (void)Fish_TurretLevelCFG::instance()->load();
  }
  void SetUp() override {
    world.clear_game(tbl_brinemor_room);
    world.log().clear();
  }
  const Fish_RoomCFGData& row(int id) { return *Fish_RoomCFG::instance()->getData(id); }
  // Gives an empty document unless exactly one matches, so a missing or doubled room document
  // shows up as failed field checks in the caller.
  bson_doc stored(int room_id) {
    auto docs = world.game_docs(tbl_brinemor_room, bson_doc().add("room_id", room_id));
    return docs.size() == 1 ? docs[0] : bson_doc();
  }
  // Updates of the room collection the stand-in received since the last clear.
  size_t room_updates() {
    size_t n = 0;
    // The comparison yields 0 or 1, so each update command that names the room collection counts
    // once, whatever number of fields it sets.
    for (const std::string& c : world.mongo().commands("update")) n += c.find(tbl_brinemor_room) != std::string::npos;
    return n;
  }
  ModuleWorld& world = ModuleWorld::get();
};

// A room without a stored document takes these values and writes them with its first store. The
// last two fields are 0 here, whereas a loaded document that lacks them gets other defaults, as
// the next test shows.
TEST_F(RoomTest, NewDocumentDefaults) {
  logic_room room(row(1), nullptr);
  ASSERT_TRUE(room.store_game_object(false));
  const bson_doc doc = stored(1);
  struct Case {
    const char* field;
    double value;
  } cases[] = {{"TotalIncome", 0},        {"EnterCount", 0},          {"player_count", 0},
               {"LotterCtrRate", 1},      {"LotterPoolExpect", 1},    {"CheckRate", 30},
               {"ColorFishCtrCount1", 15}, {"ColorFishCtrRate1", 95}, {"ColorFishCtrCount2", 30},
               {"ColorFishCtrRate2", 90}, {"MythicalScoreTurnRate", 100}, {"MythicalFishRate", 100}};
  for (const Case& c : cases) EXPECT_EQ(number_of(doc, c.field), c.value) << c.field;
  EXPECT_FALSE(doc.get("ClearData")->boolean());
  EXPECT_EQ(room.fs<double>(room_field::NormalFishRoomPoolPumpParam).get(), 0.0);
  EXPECT_EQ(room.fs<double>(room_field::TrickDeviationFix).get(), 0.0);
}

TEST_F(RoomTest, LoadedDocumentDefaultsAndRestartValues) {
  // The document mixes three kinds of field: values to keep (TotalIncome, ColorFishCtrRate1),
  // values reset on loading (player_count, CheckRate, ClearData), and absent ones that need a
  // default.
  world.put_game_doc(tbl_brinemor_room, bson_doc()
                                            .add("room_id", 1)
                                            .add("TotalIncome", 77LL)
                                            .add("player_count", 3)
                                            .add("CheckRate", 55.0)
                                            .add("ClearData", true)
                                            .add("ColorFishCtrRate1", 40));
  logic_room room(row(1), nullptr);
  // This is 0.9f widened to double, so the exact comparison holds where a comparison with the
  // double 0.9 would fail.
  EXPECT_EQ(room.fs<double>(room_field::NormalFishRoomPoolPumpParam).get(), 0.8999999761581421);
  EXPECT_EQ(room.fs<double>(room_field::TrickDeviationFix).get(), 1.0);
  EXPECT_EQ(room.fs<long long>(room_field::TotalIncome).get(), 77);
  EXPECT_EQ(room.fs<signed char>(room_field::ColorFishCtrRate1).get(), 40) << "a stored value is kept";
  ASSERT_TRUE(room.store_game_object(false));
  const bson_doc doc = stored(1);
  EXPECT_EQ(number_of(doc, "NormalFishRoomPoolPumpParam"), 0.8999999761581421);
  // The stored 55 gives way to the starting value of 30. The player count likewise goes from 3 to
  // 0, as nobody is seated in a room that has just been built.
  EXPECT_EQ(number_of(doc, "CheckRate"), 30.0);
  EXPECT_EQ(number_of(doc, "player_count"), 0.0);
  EXPECT_FALSE(doc.get("ClearData")->boolean());
  EXPECT_EQ(number_of(doc, "TotalIncome"), 77.0);
}

// The expected pool profit rate starts at Fish_BaseInfo's value where the document has
// none or one of 0 (with it the pool control has no coefficient and logs an error every
// recompute), and a stored positive value (an operator's tuning) is kept.
TEST_F(RoomTest, ExpectEarnRateStartsAtTheBaseInformationValue) {
  // The map belongs to the shared table instance, so the entry added here is visible outside this
  // test until it is erased at the end.
  auto& base = Fish_BaseInfo::instance()->getMapData();
  Fish_BaseInfoData rate;
  rate.mKey = "BigPoolExpectEarnRate";
  rate.mValue = 4;
  base[rate.mKey] = rate;
  struct Case {
    const char* name;
    bool stored;
    // Kept apart from the value so that a document without the field and one holding 0 are
    // separate cases; both must end at 4.
    bool stored_rate;
    int stored_value;
    int expected;
  } cases[] = {{"new document", false, false, 0, 4},
               {"stored without it", true, false, 0, 4},
               {"stored with 0", true, true, 0, 4},
               {"stored with 7", true, true, 7, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own starting document, and the store at the end of the previous one
    // would otherwise be loaded here.
    world.clear_game(tbl_brinemor_room);
    bson_doc doc = bson_doc().add("room_id", 1).add("TotalIncome", 5LL);
    if (c.stored_rate) doc.add("BigPoolExpectEarnRate", c.stored_value);
    if (c.stored) world.put_game_doc(tbl_brinemor_room, doc);
    logic_room room(row(1), nullptr);
    EXPECT_EQ(room.fs<int>(room_field::BigPoolExpectEarnRate).get(), c.expected);
    ASSERT_TRUE(room.store_game_object(false));
    EXPECT_EQ(number_of(stored(1), "BigPoolExpectEarnRate"), c.expected);
  }
  base.erase(rate.mKey);
}

// Changed fields must stay marked as unsaved when a store fails. If they were treated as written,
// the next store would leave them out and the income of 5 would be missing from the database.
TEST_F(RoomTest, FailedStoreIsWrittenInFullByTheNext) {
  for (const module_test::store_fault& fault : module_test::store_faults()) {
    SCOPED_TRACE(fault.name);
    world.clear_game(tbl_brinemor_room);
    world.log().clear();
    logic_room room(row(1), nullptr);
    // The document is created before the fault begins, so the failing store is one that writes
    // changes to an existing document.
    ASSERT_TRUE(room.store_game_object(false));
    room.add_total_income(5);
    // One call feeds two figures, the stored TrickOutLay and the daily counter DailyTrickOutlay;
    // add_total_income() does the same for income.
    room.add_money(room_money::trick_outlay, 8);
    fault.begin(world.mongo());
    EXPECT_FALSE(room.store_game_object(false));
    fault.end(world.mongo());
    EXPECT_TRUE(world.log().has_error("logic_room::store_game_object : "));
    EXPECT_NE(number_of(stored(1), "TotalIncome"), 5.0);
    ASSERT_TRUE(room.store_game_object(false));
    const bson_doc doc = stored(1);
    EXPECT_EQ(number_of(doc, "TotalIncome"), 5.0);
    EXPECT_EQ(number_of(doc, "TrickOutLay"), 8.0);
    // The failed store and its repeat leave the daily counters at 5 and 8; a retry must not count
    // the amounts again.
    EXPECT_EQ(room.get_counter(room_counter::DailyIncome), 5);
    EXPECT_EQ(room.get_counter(room_counter::DailyTrickOutlay), 8);
  }
}

// Room 1 has a period of 1 + 20 = 21 s. The steps of 10.5 are exact in binary, so their sum is
// exactly 21.0 and tests the strict comparison without rounding.
TEST_F(RoomTest, PeriodIsStrictlyAboveRoomIdPlusTwentySeconds) {
  std::vector<boost::shared_ptr<SeatTable>> tables;
  logic_room room(row(1), nullptr, module_test::seat_tables(&tables));
  ASSERT_EQ(tables.size(), 2u);
  SeatPlayer player;
  // Someone has to be seated, or the heartbeats would neither advance the timer nor tick the
  // tables.
  ASSERT_EQ(room.enter_table(player, 1, 0), 1);
  // Updates sent before this point would otherwise be part of the counts below.
  world.mongo().clear_commands();
  room.heartbeat(10.5);
  room.heartbeat(10.5);
  EXPECT_EQ(room_updates(), 0u) << "21.0 s is not above 21";
  // The total is now 21.5 s, above 21, and the store happens.
  room.heartbeat(0.5);
  EXPECT_EQ(room_updates(), 1u);
  EXPECT_EQ(number_of(stored(1), "player_count"), 1.0);
  room.add_total_income(1);
  // Had the 0.5 s excess been carried over, this step would reach 21.5 and store. Starting from 0
  // it reaches exactly 21.0, and the next 0.1 s passes the limit.
  room.heartbeat(21.0);
  EXPECT_EQ(room_updates(), 1u) << "the timer restarted at 0";
  room.heartbeat(0.1);
  EXPECT_EQ(room_updates(), 2u);
  // Five heartbeats, five ticks: the tables tick on each one, whether or not the room stores.
  EXPECT_EQ(tables[0]->ticks, 5);
  EXPECT_EQ(tables[1]->ticks, 5) << "every table ticks";
}

TEST_F(RoomTest, AnIdleRoomNeitherStoresNorTicksItsTables) {
  std::vector<boost::shared_ptr<SeatTable>> tables;
  logic_room room(row(1), nullptr, module_test::seat_tables(&tables));
  world.mongo().clear_commands();
  // 100 s is far above the 21 s period, so a room that counted idle time would store here or on
  // the first heartbeat after someone sits down.
  room.heartbeat(100.0);
  EXPECT_EQ(tables[0]->ticks, 0);
  EXPECT_EQ(room_updates(), 0u);

  // A robot takes a seat and so wakes the room, but it raises neither the player count nor the
  // enter count kept in the document.
  SeatPlayer robot;
  robot.robot = true;
  ASSERT_EQ(room.enter_table(robot, 2, 0), 1);
  EXPECT_EQ(room.get_seated_count(), 1);
  EXPECT_EQ(room.get_player_count(), 0) << "robots are not players of the document";
  EXPECT_EQ(room.fs<long long>(room_field::EnterCount).get(), 0);
  // 20 s stays below the limit on its own; with the idle 100 s added it would pass it.
  room.heartbeat(20.0);
  EXPECT_EQ(tables[0]->ticks, 1);
  EXPECT_EQ(room_updates(), 0u) << "the idle 100 s were not counted";
  // The last one leaving puts the room back to idle, and the tick count stays at 1.
  room.leave_table(&robot);
  EXPECT_EQ(room.get_seated_count(), 0);
  room.heartbeat(5.0);
  EXPECT_EQ(tables[0]->ticks, 1);
  // The result is 1 when the seat was taken and 2 when the table id does not exist.
  EXPECT_EQ(room.enter_table(robot, 9, 0), 2) << "no such table";
}

TEST_F(RoomTest, FreeTableOtherThanTheGivenOne) {
  std::vector<boost::shared_ptr<SeatTable>> tables;
  logic_room room(row(1), nullptr, module_test::seat_tables(&tables));
  tables[0]->seated = SeatTable::kSeats;
  // The argument works both ways: it brings in the table to leave out and takes back the one
  // found. Table ids start at 1, so 0 leaves out none.
  uint16_t id = 0;
  ASSERT_TRUE(room.find_free_table(id));
  EXPECT_EQ(id, 2);
  // The id now holds 2, so table 2 is left out, and table 1 is full.
  EXPECT_FALSE(room.find_free_table(id)) << "the only table with a seat is the player's own";
}

TEST_F(RoomTest, RateOperationsReadTheRoomRowAndTheTurretTable) {
  logic_room room(row(1), nullptr);
  uint32_t rate = 0;
  // A rate of 0 becomes the room's highest, as in the plain rate rules.
  room.clamp_rate_to_room(0, rate);
  EXPECT_EQ(rate, 100u);
  rate = 80;
  room.limit_rate(0, 1, rate);
  // The request of 80 is lowered to the 50 of level 1, which lies within the room's bounds and is
  // kept though the clamp had nothing to change.
  EXPECT_EQ(rate, 50u) << "turret level 1 opens 50";
  rate = 80;
  room.limit_rate(0, 99, rate);
  EXPECT_EQ(rate, 1u) << "an unknown turret level gives 1";

  SeatPlayer player;
  player.turret_level = 1;
  int32_t start = 0;
  // The same player and turret level are used twice, so the difference between 1 and 10 comes from
  // the gold alone.
  for (auto [gold, want] : {std::pair<int64_t, int32_t>{3000, 1}, {10000, 10}}) {
    player.mode_gold = gold;
    room.get_enter_rate(player, start);
    EXPECT_EQ(start, want) << gold;
  }

  logic_room skill(row(4), nullptr);
  player.max_level = true;
  player.has_turret_rates = true;
  player.turret_rates = {30, 60};
  // This puts the limit at 100, and 60 is the largest turret rate below it. The result is above
  // the 50 that turret level 1 opens, so that cap does not apply on this path.
  player.mode_gold = 100 * 500;
  skill.get_enter_rate(player, start);
  EXPECT_EQ(start, 60) << "top level in a skill-turret room";
  // The player still has the top level and the turret rates; the room's row alone switches the
  // rule back to the room rates.
  room.get_enter_rate(player, start);
  EXPECT_EQ(start, 10) << "not a skill-turret room";
}

TEST_F(RoomTest, ARowWithoutRatesIsATableErrorAndReadsOne) {
  // Building the room is enough to log the error. The empty list then acts as {1}, so the maximum
  // is 1 and a rate of 40 is clamped to 1.
  logic_room room(row(3), nullptr);
  EXPECT_TRUE(world.log().has_error("RoomID 3 has no RateList value"));
  EXPECT_EQ(room.get_max_rate(), 1);
  uint32_t rate = 40;
  room.clamp_rate_to_room(0, rate);
  EXPECT_EQ(rate, 1u);
}

}  // namespace

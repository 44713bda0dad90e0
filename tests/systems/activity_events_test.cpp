// The activity events over the module's test world: the schedule's state changes (its own
// load and midnight, documents of "global_activity_cfg" on the stand-in) give the rooms
// their activity spawner rows; the host's events 30, 31 and 32, fired on the stand-in's
// event manager in their host form, reach the player; leaving a table settles the score
// pool, the envelopes and the mini games in that order.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/player/kill_and_send_score_mgr.h"
#include "game_brinemor/systems/mini_games/dice_game_mgr.h"
#include "game_brinemor/systems/mini_games/egg_treasure_mgr.h"
#include "game_brinemor/systems/mini_games/flood_dragon_fly_mgr.h"
#include "game_brinemor/systems/mini_games/mysterious_shell_mgr.h"
#include "game_brinemor/systems/mini_games/treasure_bowl_mgr.h"
#include "game_brinemor/systems/operation_activity/operation_activity_records.h"
#include "game_brinemor/systems/operation_activity/operation_activity_sys.h"
#include "game_brinemor/systems/red_envelope/red_envelope_mgr.h"
#include "host/host_records.h"
#include "module_world.h"
#include "seat_doubles.h"
#include "seating_fixture.h"
#include "sshare/db/db_base.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/event_manager.h"

namespace activity_events_test {
namespace {

// Two suites share one set of generated XML tables and one test world. ActivityRowsTest writes
// schedule documents, lets the schedule load them or pass a midnight under a set clock, and reads
// the result from the rooms' rows, the tables' reload counters and the log. HostEventsTest packs
// payloads into buffers, fires them with or without a host player, and reads the result from the
// players, the stored documents and the answers recorded on the host player. Each suite's set-up
// hands the tables' folder to ModuleWorld::get before its tests run.
constexpr const char* kConfDb = "activity_events_conf";
constexpr time_t kDay = 24 * 3600;
// Activities of the suite's Fish_NormalOutFishActivityCFG (see tables_root).
constexpr int32_t kGoldenDragon = 1;    // row 5: rooms 1 and 2, RefreshId 1001
constexpr int32_t kRoomTwoOnly = 7;     // row 1: room 2, RefreshId 701
constexpr int32_t kTwoRowsOneRoom = 8;  // rows 2 and 3: room 3 each
constexpr int32_t kUnknownRoom = 9;     // row 4: rooms 42 (not in Fish_RoomCFG) and 1
// No row of the table names this activity: its start is announced and logged, but changes no room.
constexpr int32_t kNoRows = 10;
// Starts with the schedule although no test writes a document for it, and has no row in the table.
// It is therefore the second activity in each count of announcements below.
constexpr int32_t kAlways = OperationActivitySys::kAlwaysOpenActivity;
constexpr int32_t kContributionItem = 29;  // category 19: the contribution
constexpr int32_t kBagItem = 501;
constexpr int32_t kDiamondItem = 2;  // held as a currency, not in the bag

// The process id keeps test programs that run at the same time out of each other's folder.
std::filesystem::path tables_folder() {
  return std::filesystem::temp_directory_path() /
         ("brine_activity_events_test_" + std::to_string(static_cast<long>(::getpid())));
}

// The seating tables with rooms 1, 2 and 3 (one table each; room 2's own spawner row 1),
// the activity rows above and the items above.
std::string tables_root() {
  // The files are written once, on the first call; later calls return the same path without
  // touching the disk.
  static const std::string root = [] {
    // The base tables come first: the streams opened below truncate, so their content wins over a
    // base file of the same name.
    const std::filesystem::path folder = seating_test::make_base_tables(tables_folder());
    const std::filesystem::path spawn = folder / "Fish_NormalOutFish_Room2.xml";
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // room table refers to it.
    std::ofstream(spawn) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Fish_NormalOutFishCFG>\n"
                            "  <Data ID=\"1\" Type=\"1\" ParamID=\"5\" OutWeight=\"10\" OutMaxCount=\"1\" "
                            "RouteGroup=\"1\" GroupID=\"1\" GroupMaxFish=\"1\" />\n</Fish_NormalOutFishCFG>\n";
    std::ofstream rooms(folder / "Fish_RoomCFG.xml");
    rooms << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Fish_RoomCFG>\n";
    // Only room 2 gets a spawner file of its own. Room 3 therefore draws nothing once its activity
    // has ended, while room 2 still draws row 1.
    for (int id : {1, 2, 3}) {
      rooms << "  <Data RoomID=\"" << id << "\" RoomType=\"1\" IsOpen=\"1\" RateList=\"1,10,100\" TableCount=\"1\" "
            << "SkillTurret=\"0\" MinRate=\"1\" MaxRate=\"1000\" SceneIds=\"1\" OutFishConfig=\""
            << (id == 2 ? spawn.string() : std::string()) << "\" />\n";
    }
    rooms << "</Fish_RoomCFG>\n";
    std::ofstream activity(folder / "Fish_NormalOutFishActivityCFG.xml");
    activity << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Fish_NormalOutFishActivityCFG>\n";
    struct row {
      int id, activity;
      const char* rooms;
      int refresh;
    };
    // RefreshId is the ID a row carries once it is in a room, and ParamID is 20 plus the row's
    // number, so each converted row can be told from the others. The golden dragon has the lowest
    // activity id but the last row, which lets a test tell activity order from file order.
    for (const row& r : {row{1, kRoomTwoOnly, "2", 701}, row{2, kTwoRowsOneRoom, "3", 801},
                         row{3, kTwoRowsOneRoom, "3", 802}, row{4, kUnknownRoom, "42,1", 901},
                         row{5, kGoldenDragon, "1,2", 1001}}) {
      activity << "  <Data ID=\"" << r.id << "\" ActivityId=\"" << r.activity << "\" RoomList=\"" << r.rooms
               << "\" RefreshId=\"" << r.refresh << "\" Name=\"row" << r.id << "\" Type=\"1\" ParamID=\"" << 20 + r.id
               << "\" OutWeight=\"30\" OutMaxCount=\"1\" FishTime=\"3,4\" FishNotice=\"1\" RouteGroup=\"2\" GroupID=\"5\" "
               << "GroupMaxFish=\"2\" />\n";
    }
    activity << "</Fish_NormalOutFishActivityCFG>\n";
    // The category decides how a synced item is handled: 19 is credited as contribution, 25 goes
    // into the bag.
    std::ofstream items(folder / "M_ItemCFG.xml");
    items << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<M_ItemCFG>\n"
          << "  <Data ItemId=\"2\" ItemCategory=\"2\" ItemGame=\"0\" />\n"
          << "  <Data ItemId=\"" << kContributionItem << "\" ItemCategory=\"19\" ItemGame=\"1\" />\n"
          << "  <Data ItemId=\"" << kBagItem << "\" ItemCategory=\"25\" ItemGame=\"1\" />\n</M_ItemCFG>\n";
    // The streams still open here are closed when the lambda ends, before root is set, so whoever
    // gets the path finds finished files.
    return folder.string() + "/";
  }();
  return root;
}

// BSON dates count milliseconds: 60 seconds become 60000. The cast comes before the multiplication
// so that the product is computed in 64 bits.
bson_date date_of(time_t t) { return bson_date{static_cast<int64_t>(t) * 1000}; }

// The configuration database's schedule documents, written directly.
db_base& schedule_writer() {
  static db_base conf;
  return conf;
}

// Both sides get the same server and database name, so the documents put_schedule writes are the
// ones the schedule loads. It has to run before the first put_schedule.
void connect_schedule(module_test::ModuleWorld& world) {
  db_conf::get_instance()->init(world.mongo().host_port(), kConfDb);
  schedule_writer().init(world.mongo().host_port(), kConfDb);
}

// insert returns an empty string on success. A failure is recorded here, at its cause, and not
// only later as a missing row.
void put_schedule(int32_t id, time_t start, time_t end) {
  const bson_doc doc = bson_doc().add("activityIds", id).add("startTime", date_of(start)).add("endTime", date_of(end));
  EXPECT_EQ(schedule_writer().insert(tbl_global_activity_cfg, doc), "");
}

// ---- the rooms' activity rows ------------------------------------------------------------

// A started lobby over the suite's rooms, with stand-in tables that count their reloads.
class ActivityRowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Runs before the first fixture object is built, whose world member calls get() without a
    // folder.
    module_test::ModuleWorld& world = module_test::ModuleWorld::get(tables_root());
    connect_schedule(world);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    // The error_code form does not throw when something cannot be removed. tables_root() keeps
    // returning the path afterwards but does not write the files again, so nothing may read them
    // from disk after this.
    std::filesystem::remove_all(tables_folder(), ignored);
  }

  void SetUp() override {
    (void)schedule_writer().clearTable(tbl_global_activity_cfg);
    // The factory has to be in place before init, so that the lobby's tables are the counting
    // SeatTable that reloads() casts to.
    lobby.set_table_factory(module_test::seat_tables(&tables));
    lobby.init(100, world.engine());
    // Cleared last, so that lines() counts only what the test itself causes.
    world.log().clear();
  }

  // The "ID"s of the room's kept activity rows.
  std::vector<int32_t> activity_rows(int32_t room_id) const {
    std::vector<int32_t> ids;
    for (const Fish_NormalOutFishCFGData& row : lobby.get_room(room_id)->get_extra_out_fish()) ids.push_back(row.mID);
    return ids;
  }
  // The "ID"s the room's normal picker draws in 200 picks.
  std::set<int32_t> drawn(int32_t room_id) const {
    // A null pick adds nothing, so a room without any row gives an empty set. The set shows which
    // rows can come up, not how often.
    std::set<int32_t> ids;
    const logic_room& room = *lobby.get_room(room_id);
    for (int i = 0; i < 200; ++i) {
      if (const Fish_NormalOutFishCFGData* row = room.pick_normal_row()) ids.insert(row->mID);
    }
    return ids;
  }
  // Table reloads by room.
  std::map<int32_t, int> reloads() const {
    // The cast is valid only because SetUp installed the SeatTable factory. A room whose tables
    // were not reloaded still gets an entry of 0, which is why the expected maps name all three
    // rooms.
    std::map<int32_t, int> out;
    for (int32_t room_id : {1, 2, 3}) {
      for (const auto& [id, table] : lobby.get_room(room_id)->get_tables()) {
        out[room_id] += static_cast<const module_test::SeatTable&>(*table).reloads;
      }
    }
    return out;
  }
  // Counts whole lines that are equal to the text; a line that merely contains it does not count.
  std::size_t lines(const std::string& line) const {
    const std::vector<std::string> info = world.log().info_lines();
    return static_cast<std::size_t>(std::count(info.begin(), info.end(), line));
  }

  // Local midnight of 10 May 2026 plus whole days. Steps of 24 hours hit local midnights only as
  // long as no change of the clocks lies between, so offsets should stay small.
  static time_t day(int offset) { return module_test::local_time(2026, 5, 10) + offset * kDay; }

  module_test::ModuleWorld& world = module_test::ModuleWorld::get();
  // Set to 11:00 of day 0, so an activity that ends at 12:00 or 20:00 that day is still open at
  // load. Declared before the lobby and the schedule, it is in force while they are built and
  // destroyed.
  module_test::ScopedClock clock{day(0) + 11 * 3600};
  std::vector<boost::shared_ptr<module_test::SeatTable>> tables;
  logic_lobby lobby;
  OperationActivitySys schedule;
};

TEST_F(ActivityRowsTest, AStartingActivityGivesItsRoomTheConvertedRowAndLogsEveryId) {
  put_schedule(kRoomTwoOnly, day(-1), day(1));
  schedule.init();
  ASSERT_TRUE(schedule.load());

  ASSERT_EQ(activity_rows(2), std::vector<int32_t>{701}) << "the row's RefreshId is its ID";
  const Fish_NormalOutFishCFGData& row = lobby.get_room(2)->get_extra_out_fish().front();
  EXPECT_EQ(row.mName, "row1");
  EXPECT_EQ(row.mType, 1);
  // Row 1 of the table: 20 + 1.
  EXPECT_EQ(row.mParamID, 21);
  EXPECT_EQ(row.mOutWeight, 30);
  EXPECT_EQ(row.mOutMaxCount, 1);
  EXPECT_EQ(row.mFishTime, (std::vector<int>{3, 4}));
  EXPECT_EQ(row.mFishNotice, 1);
  EXPECT_EQ(row.mRouteGroup, 2);
  EXPECT_EQ(row.mGroupID, 5);
  EXPECT_EQ(row.mGroupMaxFish, 2);
  EXPECT_EQ(drawn(2), (std::set<int32_t>{1, 701})) << "the room's own row and the activity's";
  EXPECT_TRUE(activity_rows(1).empty());
  EXPECT_TRUE(activity_rows(3).empty());
  // Both of today's activities are announced with today's whole set: each rebuilds room 2.
  EXPECT_EQ(reloads(), (std::map<int32_t, int>{{1, 0}, {2, 2}, {3, 0}}));
  // Two announcements, each logging the whole set of two ids, make four lines: two for each id.
  EXPECT_EQ(lines("活动[ 7 ] 开始, 刷了鱼表"), 2u);
  EXPECT_EQ(lines("活动[ " + std::to_string(kAlways) + " ] 开始, 刷了鱼表"), 2u);
}

TEST_F(ActivityRowsTest, AnEndingActivityEmptiesEachOfItsRoomsOnce) {
  put_schedule(kTwoRowsOneRoom, day(-1), day(0) + 12 * 3600);  // its last day is day 0
  schedule.init();
  ASSERT_TRUE(schedule.load());
  ASSERT_EQ(activity_rows(3), (std::vector<int32_t>{801, 802}));
  // The start has already reloaded room 3, so the checks below compare with this count instead of
  // a fixed number.
  const std::map<int32_t, int> before = reloads();
  // Drops the start's lines, so that the count at the end covers only the midnight.
  world.log().clear();

  // The clock moves first, since on_new_day judges the activities by the time it finds. The end at
  // 12:00 of day 0 is then past.
  clock.set(day(1));
  schedule.on_new_day();
  // The reload of the schedule must be over here, or the checks below would look at a state half
  // way through.
  ASSERT_FALSE(schedule.isLoading());
  EXPECT_TRUE(activity_rows(3).empty());
  EXPECT_TRUE(drawn(3).empty());
  EXPECT_EQ(reloads().at(3), before.at(3) + 1) << "two rows, one room: one reload";
  EXPECT_EQ(reloads().at(2), before.at(2));
  EXPECT_EQ(lines("活动[ 8 ] 结束, 刷了鱼表"), 1u);
}

// An announcement and a change to a room are separate things: both ids are logged twice as usual,
// yet no table reloads and room 2 draws only its own row.
TEST_F(ActivityRowsTest, AnActivityWithoutRowsTouchesNoRoom) {
  put_schedule(kNoRows, day(-1), day(1));
  schedule.init();
  ASSERT_TRUE(schedule.load());
  EXPECT_EQ(reloads(), (std::map<int32_t, int>{{1, 0}, {2, 0}, {3, 0}}));
  for (int32_t room : {1, 2, 3}) EXPECT_TRUE(activity_rows(room).empty()) << room;
  EXPECT_EQ(drawn(2), std::set<int32_t>{1});
  EXPECT_EQ(lines("活动[ 10 ] 开始, 刷了鱼表"), 2u);
  EXPECT_EQ(lines("活动[ " + std::to_string(kAlways) + " ] 开始, 刷了鱼表"), 2u);
}

TEST_F(ActivityRowsTest, ARoomTheLobbyLacksIsLoggedAndTheOthersStillTakeTheirRows) {
  // The list is "42,1", with the missing room first, so giving up at 42 would leave room 1 without
  // its row.
  put_schedule(kUnknownRoom, day(-1), day(1));
  schedule.init();
  ASSERT_TRUE(schedule.load());
  EXPECT_TRUE(world.log().has_error("onEventActivityStateChange, refreshNormalOutFish, cannot find roomid:42"));
  EXPECT_EQ(activity_rows(1), std::vector<int32_t>{901});
  // One reload for each of the two announcements, the activity's own and that of the activity that
  // is always open.
  EXPECT_EQ(reloads().at(1), 2);
}

TEST_F(ActivityRowsTest, TheScheduleOpensTheGoldenDragonAtStartAndTheMidnightAfterItsEndTakesItAway) {
  put_schedule(kGoldenDragon, day(-3), day(0) + 20 * 3600);
  put_schedule(kRoomTwoOnly, day(-3), day(5));
  schedule.init();
  ASSERT_TRUE(schedule.load());
  EXPECT_EQ(activity_rows(1), std::vector<int32_t>{1001});
  // The file has 701 in row 1 and 1001 in row 5, so this order shows that the rows are gathered by
  // activity and not as the table lists them.
  EXPECT_EQ(activity_rows(2), (std::vector<int32_t>{1001, 701})) << "ascending ids: the activity rows of 1, then 7";
  EXPECT_TRUE(activity_rows(3).empty());

  // Four hours after the golden dragon's end at 20:00. Room 2 belongs to both activities, so its
  // list has to be rebuilt with what still runs rather than emptied.
  clock.set(day(1));
  schedule.on_new_day();
  ASSERT_FALSE(schedule.isLoading());
  EXPECT_TRUE(activity_rows(1).empty());
  EXPECT_EQ(activity_rows(2), std::vector<int32_t>{701}) << "the activity still running keeps its row";
  EXPECT_EQ(drawn(2), (std::set<int32_t>{1, 701}));
}

// ---- the host's player events and the table left -------------------------------------------

// Events 30, 31 and 32 as the host fires them: the payload, the host player as the second
// pointer (none: null).
void fire_host(int id, const CMemoryBuffer& payload, host::host_player* host) {
  // Works on a copy, so the caller's payload stays unchanged, and rewinds it so that the handlers
  // read from the first byte.
  CMemoryBuffer buffer(payload);
  buffer.rewind();
  (void)module_test::ModuleWorld::get().host().get_event_manager()->fire(id, &buffer, nullptr, host, nullptr);
}

CMemoryBuffer levels_added(int32_t count) {
  CMemoryBuffer b;
  b.writeInt(count);
  b.write_byte(1);
  return b;
}

// Event 32's form, the start of 31's: item id, count, then the text (its length, then its
// bytes).
CMemoryBuffer consume_asked(int32_t item_id, int32_t count, const std::string& text) {
  CMemoryBuffer b;
  b.writeInt(item_id);
  b.writeInt(count);
  b.writeInt(static_cast<int>(text.size()));
  b.write(text.data(), static_cast<int>(text.size()));
  return b;
}

// The reason follows the text. For a contribution fired without a host player, the caller appends
// one more number, the id of the player to credit.
CMemoryBuffer item_sync(int32_t item_id, int32_t count, const std::string& text, int32_t reason) {
  CMemoryBuffer b = consume_asked(item_id, count, text);
  b.writeInt(reason);
  return b;
}

// Records into one shared list what the leave-table steps call.
std::vector<std::string>* g_calls = nullptr;
// Outside a test that sets g_calls the call is dropped, so a recording system may outlive the
// list.
void note(const char* call) {
  if (g_calls) g_calls->push_back(call);
}
// Like the other recording systems, it overrides the step without calling the base, so only the
// order is noted and no real settling takes place.
class recording_score_pool final : public KillAndSendScoreMgr {
 public:
  void closeScorePool() override { note("score pool stored"); }
};
class recording_envelopes final : public RedEnvelopeMgr {
 public:
  void onLeaveTable() override { note("envelopes flushed"); }
};
class recording_dice final : public DiceGameMgr {
 public:
  void finishNow() override { note("dice finished"); }
};
class recording_shells final : public MysteriousShellMgr {
 public:
  void finishNow() override { note("shells finished"); }
};
class recording_egg final : public EggTreasureMgr {
 public:
  void finishNow() override { note("egg opened"); }
};
class recording_dragon final : public FloodDragonFlyMgr {
 public:
  void finishNow() override { note("dragon finished"); }
};
class recording_bowl final : public TreasureBowlMgr {
 public:
  int lottery() override {
    note("bowl paid");
    return 2;
  }
};

// The recording class declares no sys_type of its own, so the inherited one finds the real system.
// That one is removed before its double is registered for the same type.
template <class Recording>
void install(fish_space::logic_player& player) {
  player.remove_sys(player.find_sys(Recording::sys_type()));
  player.regedit_sys(boost::make_shared<Recording>());
}

class HostEventsTest : public seating_test::SeatingTest {
 protected:
  static void SetUpTestSuite() {
    module_test::ModuleWorld::get(tables_root());
    // The engine's start: the server-wide systems and the players' subscriptions.
    GlobalSysMgr::get_instance()->init();
  }
  void SetUp() override {
    SeatingTest::SetUp();
    // Comes after the base set-up, so that what it records on the host does not count in the test.
    host.clear_records();
  }
  // Adding 0 returns the current total without changing it. The player must be online, since the
  // pointer is used unchecked.
  double contribution(int64_t id) const { return player(id)->add_contribution(0); }
};

// Both get the same event and differ only in the robot flag, so the robot's empty list is due to
// that flag. The host player's list shows the one change of 3 levels.
TEST_F(HostEventsTest, LevelsGoToAPlayerThatIsNoRobot) {
  auto real = add(7001);
  auto robot = add(7002, {.robot = true});
  fire_host(30, levels_added(3), real.get());
  fire_host(30, levels_added(3), robot.get());
  EXPECT_EQ(real->changes(), (std::vector<host::host_change>{{"add_player_level", 3, 0}}));
  EXPECT_TRUE(robot->changes().empty());

  // Without a bound player nothing is asked.
  auto stranger = boost::make_shared<host::host_player>(7003, "stranger");
  fire_host(30, levels_added(3), stranger.get());
  fire_host(30, levels_added(3), nullptr);
  EXPECT_TRUE(stranger->changes().empty());
}

TEST_F(HostEventsTest, AContributionSyncCreditsThePlayerOrTheIdReadAfterTheReason) {
  auto online = add(7101);
  // Read first, so that the sums below hold whatever a new player starts with.
  const double start = contribution(7101);
  // Player id 0 gets a stored document, so that a credit to it can be seen: 1.5 + 2 = 3.5 at the
  // end of this part.
  world.put_game_doc(tbl_brinemor_player, bson_doc().add(fld_player_id, 0).add("ContributionValue", 1.5));

  fire_host(31, item_sync(kContributionItem, 4, "gift", 5), online.get());
  EXPECT_EQ(contribution(7101), start + 4) << "the bound player receives item 29";
  CMemoryBuffer by_id = item_sync(kContributionItem, 6, "", 5);
  // With no host player, the number after the reason names the player. 7101 is online, so the 6
  // add to the 4 already received: start + 10.
  by_id.writeInt(7101);
  fire_host(31, by_id, nullptr);
  EXPECT_EQ(contribution(7101), start + 10) << "by id, online";
  CMemoryBuffer zero = item_sync(kContributionItem, 2, "", 5);
  zero.writeInt(0);
  fire_host(31, zero, nullptr);
  const auto docs = world.game_docs(tbl_brinemor_player, bson_doc().add(fld_player_id, 0));
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(module_test::number_of(docs[0], "ContributionValue"), 3.5) << "player id 0 is credited too";

  // An unbound host player: its own id.
  world.put_game_doc(tbl_brinemor_player, bson_doc().add(fld_player_id, 7102).add("ContributionValue", 0.0));
  auto stranger = boost::make_shared<host::host_player>(7102, "stranger");
  // No id is appended here; the host player's own id leads to the stored document, which goes from
  // 0 to 7.
  fire_host(31, item_sync(kContributionItem, 7, "", 5), stranger.get());
  const auto stranger_docs = world.game_docs(tbl_brinemor_player, bson_doc().add(fld_player_id, 7102));
  ASSERT_EQ(stranger_docs.size(), 1u);
  EXPECT_EQ(module_test::number_of(stranger_docs[0], "ContributionValue"), 7.0);
}

TEST_F(HostEventsTest, AnItemSyncAddsOrTakesAndWithoutAHostPlayerIsLogged) {
  auto host_player = add(7201);
  auto p = player(7201);
  fire_host(31, item_sync(kBagItem, 3, "sync", 9), host_player.get());
  EXPECT_EQ(p->get_item_count(kBagItem), 3);
  // A negative count takes. More than is held takes what there is instead of failing, unlike the
  // consume request of event 32, which refuses.
  fire_host(31, item_sync(kBagItem, -5, "", 9), host_player.get());
  EXPECT_EQ(p->get_item_count(kBagItem), 0) << "-5 of 3 held takes the 3";

  world.log().clear();
  fire_host(31, item_sync(kBagItem, 2, "", 9), nullptr);
  const std::vector<std::string> info = world.log().info_lines();
  // The whole line is compared, so the item id and the reason in it must be those of the payload.
  EXPECT_NE(std::find(info.begin(), info.end(), "用户同步道具失败 iplayer = nullptr itemID = 501 reason = 9"), info.end());
  EXPECT_EQ(p->get_item_count(kBagItem), 0);
}

TEST_F(HostEventsTest, AConsumeRequestIsAnsweredThroughTheHostPlayer) {
  struct consume_case {
    const char* name;
    int32_t item_id;
    int32_t held;
    int32_t asked;
    int32_t answer;
    int32_t held_after;
  };
  // Answer 1 means done, 86 too few held, 2 a refused or failed take. Asking for 0 succeeds and
  // takes nothing; asking for -1 is refused, so a negative count cannot add items. After each
  // refusal the holding is unchanged.
  const consume_case cases[] = {
      {"the whole holding", kBagItem, 4, 4, 1, 0},
      {"part of it", kBagItem, 4, 3, 1, 1},
      {"too few held", kBagItem, 2, 3, 86, 2},
      {"a negative count", kBagItem, 2, -1, 2, 2},
      {"nothing asked", kBagItem, 2, 0, 1, 2},
  };
  int64_t id = 7300;
  for (const consume_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new player, 7301 onwards, so no holding or answer carries over to the next.
    auto host_player = add(++id);
    auto p = player(id);
    ASSERT_TRUE(p->add_item(c.item_id, c.held, 0, std::string()));
    fire_host(32, consume_asked(c.item_id, c.asked, "order-" + std::to_string(id)), host_player.get());
    // Exactly one answer must have come; the check stops the test before front() is used on an
    // empty list.
    ASSERT_EQ(host_player->item_consume_answers().size(), 1u);
    const auto& answer = host_player->item_consume_answers().front();
    EXPECT_EQ(answer.result, c.answer);
    EXPECT_EQ(answer.item_id, c.item_id);
    EXPECT_EQ(answer.count, c.asked);
    EXPECT_EQ(answer.text, "order-" + std::to_string(id));
    EXPECT_EQ(p->get_item_count(c.item_id), c.held_after);
  }

  // Diamonds are counted but not held in the bag: the take fails and says so.
  auto rich = add(7399, {.diamonds = 50});
  // The count says 50, so asking for 10 passes the check for too few held; the take from the bag
  // then fails, which gives 2 instead of 86. The 50 must remain.
  fire_host(32, consume_asked(kDiamondItem, 10, ""), rich.get());
  ASSERT_EQ(rich->item_consume_answers().size(), 1u);
  EXPECT_EQ(rich->item_consume_answers().front().result, 2);
  EXPECT_EQ(player(7399)->get_item_count(kDiamondItem), 50);

  // Without a bound player nothing is answered.
  auto stranger = boost::make_shared<host::host_player>(7398, "stranger");
  fire_host(32, consume_asked(kBagItem, 1, ""), stranger.get());
  EXPECT_TRUE(stranger->item_consume_answers().empty());
}

TEST_F(HostEventsTest, LeavingATableStoresThePoolFlushesTheEnvelopesThenFinishesTheMiniGamesAndPaysTheBowl) {
  add(7401);
  auto p = player(7401);
  // The player has to sit at a table first, or there would be none to leave. The doubles go in
  // afterwards, so the real systems serve the join.
  ASSERT_EQ(lobby->join_room(7401, 1, 1), 1);
  install<recording_score_pool>(*p);
  install<recording_envelopes>(*p);
  install<recording_dice>(*p);
  install<recording_shells>(*p);
  install<recording_egg>(*p);
  install<recording_dragon>(*p);
  install<recording_bowl>(*p);
  std::vector<std::string> calls;
  // Recording covers only the leaving. The pointer is cleared again because calls is a local that
  // ends with the test.
  g_calls = &calls;
  p->leave_table(false);
  g_calls = nullptr;
  // Comparing the whole list catches a missing, repeated or additional step as well as a changed
  // order.
  EXPECT_EQ(calls, (std::vector<std::string>{"score pool stored", "envelopes flushed", "dice finished",
                                             "shells finished", "egg opened", "dragon finished", "bowl paid"}));
}

}  // namespace
}  // namespace activity_events_test

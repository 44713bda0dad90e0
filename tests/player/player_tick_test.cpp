// The player's tick over a test clock, through the in-process host, the MongoDB stand-in
// and the log database: the 180 s play flush with the noon reset of "fish_checks", the
// 120 s currency flush and the 30 s store as seen by the host and the game database, auto
// fire running out, the idle kick at "CheckTimeOut" (never under skill 7), the robots'
// queue at 16 a tick, the channel statistics at 90 s, the day's online statistics after
// the day's delay (the whole gold), and what the tick drives: the score pool's 20 s sync,
// the arena record's timed store and the lobby's tick of every player, whose entries
// between two ticks store in ticks of their own.
//
// "CheckTimeOut" is read once per process: BRINE_TICK_NO_IDLE_LIMIT=1 runs this program
// without the row (its own ctest entry runs only the test of that case).
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/player/check_map.h"
#include "game_brinemor/player/kill_and_send_score_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/player_stat_mgr.h"
#include "game_brinemor/robot/robot_requests.h"
#include "game_brinemor/player/new_player_record.h"
#include "game_brinemor/player/player_proxy.h"
#include "game_brinemor/player/player_stat_writers.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/systems/arena_match/arena_match_proxy.h"
#include "game_brinemor/systems/red_envelope/red_envelope_mgr.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "host/host_support.h"
#include "module_world.h"
#include "seat_doubles.h"
#include "sshare/db/db_log.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/packet_manager.h"
#include "sshare/tables/m_itemcfg.h"
#include "task_counters.h"
#include "host/host_records.h"

namespace player_tick_test {

using fish_space::logic_player;
using module_test::local_time;
using module_test::number_of;
using module_test::ScopedClock;

// The one room of these tests: fill_tables writes its row, and the fixture's table and
// dropping_table pass it for both of their arguments.
constexpr int kRoom = 1;
// Seconds without play before a seated player is put out. The limit itself counts: 299.5 s stays
// and 300 s leaves, and the idle tests tick to exactly these sums.
constexpr int kIdleLimit = 300;
// Host attribute numbers for the creation time and the channel. enter() sets both before on_enter.
// Tests that need a player registered yesterday move the first one back by 86400 s afterwards.
constexpr int32_t kAttrCreateTime = 37;
constexpr int32_t kAttrChannel = 40;
// Reasons passed to change_gold. Losses under kReasonShot are looked up by it in
// "pumpPlayerMoney"; gains under kReasonKill are the ones expected in the channel counters
// "room_01_wingold" and "win_gold".
constexpr int kReasonShot = 11;
constexpr int kReasonKill = 30;
constexpr int kLeaveTableResult = fish_protocols::e_mst_l2c_leave_table_result;
// A packet id no list registers, recorded by the test's factory.
constexpr int kRecordedPacket = 64001;
constexpr int32_t kSkillNoIdle = 7;

// Only the exact text "1" switches the row off; an unset variable or another value leaves it in.
// The null test comes first because a std::string must not be built from a null pointer.
bool no_idle_limit() {
  const char* flag = std::getenv("BRINE_TICK_NO_IDLE_LIMIT");
  return flag && std::string(flag) == "1";
}

// The rows the tick reads, filled in place (again after a lobby has loaded its tables).
void fill_tables() {
  // The rows are written straight into the process-wide table singleton, so they last from one
  // test to the next until SetUp fills them again.
  auto& info = Fish_BaseInfo::instance()->getMapData();
  std::vector<std::pair<const char*, int>> values = {{"FreeAutomatic", 600}, {"InitialContribution", 0},
                                                     {"AdvanceContribution", 0}};
  if (!no_idle_limit()) values.push_back({"CheckTimeOut", kIdleLimit});
  for (const auto& [key, value] : values) {
    Fish_BaseInfoData row;
    row.mKey = key;
    row.mValue = value;
    info[key] = row;
  }
  // Leaving the row out of the list is not enough: a lobby that has loaded its own tables may have
  // brought it in, so it is taken out here as well.
  if (no_idle_limit()) info.erase("CheckTimeOut");
  struct item_row {
    int id, category, gold_value;
  };
  // Currencies, two valued bag items, the chip's value row and the entry's head and frame.
  const item_row items[] = {{1, 1, 1},     {2, 2, 0},   {3, 3, 0},   {20, 20, 0},     {23, 17, 1000},
                            {52, 11, 40},   {30, 7, 5},  {1300, 5, 0}, {1499, 6, 0}};
  auto& item_map = M_ItemCFG::instance()->getMapData();
  // The last number is the gold value of one item and feeds itemValue(). The online statistics
  // test relies on 1000 for item 23, 40 for item 52 and 5 for item 30, which prices the chips.
  for (const item_row& r : items) {
    M_ItemCFGData row;
    row.mItemId = r.id;
    row.mItemCategory = r.category;
    row.mItemGame = 1;
    row.mGoldValue = r.gold_value;
    item_map[r.id] = row;
  }
  Fish_RoomCFGData room;
  room.mRoomID = kRoom;
  room.mRoomType = 1;
  room.mRateList = {1, 10};
  Fish_RoomCFG::instance()->getMapData()[kRoom] = room;
}

// At namespace scope because the factory is registered once for the suite and has no link to the
// running test. SetUp empties it, so indexes of an earlier test do not count.
std::vector<int> g_recorded;

// Records the index of each queued request it runs.
class recording_factory : public client_packet_factory<fish_protocols::packetc2l_req_lottery_mysterous_shell> {
 public:
  // The peer and the player are not used. The recorded index is enough to tell how many requests
  // ran in a tick and in which order.
  bool packet_process(boost::shared_ptr<peer_tcp>, boost::shared_ptr<i_game_player>,
                      boost::shared_ptr<fish_protocols::packetc2l_req_lottery_mysterous_shell> msg) override {
    g_recorded.push_back(msg->index());
    return true;
  }
};

// Both ends of one entered player. A test keeps the pair so that it can drive the module player
// and then read what the host was sent.
struct entered {
  boost::shared_ptr<host::host_player> host;
  boost::shared_ptr<logic_player> player;
};

// Fixture for the tick tests. World, packet factory and task counters are shared by the suite,
// while tables, listed collections and log lines are reset before each test. Collections missing
// from the SetUp lists must be cleared by the test that reads them.
class TickTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_test::ModuleWorld::get();
    // Registered once for the suite under an id of its own, so that requests posted to a robot's
    // queue end in g_recorded instead of in game code.
    packet_manager::get_instance()->regedit_object(kRecordedPacket, boost::make_shared<recording_factory>());
    tasks_ = std::make_unique<module_test::TaskCounters>();
  }
  // Releases the counters with the suite instead of leaving them to the destruction of statics at
  // program exit.
  static void TearDownTestSuite() { tasks_.reset(); }
  static std::unique_ptr<module_test::TaskCounters> tasks_;
  void SetUp() override {
    // Refilled for each test because the tables outlive it: one test lowers "CheckTimeOut" to 10
    // and lobby tests load other rows.
    fill_tables();
    for (const char* c : {"brinemor_player", "brinemorKsScore", "arenaMatchPlayer"}) world.clear_game(c);
    for (const char* c : {"pumpPlayerMoney", "pumpTurretProperty", "pumpTurretItems", "pumpChannelPlayer000971"})
      world.clear_log(c);
    world.log().clear();
    g_recorded.clear();
  }
  // Runs after the test body's locals are gone, so after any ScopedClock declared there.
  void TearDown() override { ToolHelper::get_instance()->setTime(0); }

  // A host player with the gold (created today, channel 971) and its entered module player.
  entered enter(int64_t id, int64_t gold = 1000, bool robot = false, int channel = 971) {
    entered e;
    // Order matters: the attributes and the robot flag are set and the host knows the player
    // before on_enter, so that the entry can read them. The two objects are linked both ways
    // first, with set_player and set_phandler.
    e.host = boost::make_shared<host::host_player>(id, "p" + std::to_string(id));
    e.host->set_attribute(host::attr_gold, gold);
    e.host->set_attribute(host::attr_turret_level, 3);
    e.host->set_attribute(kAttrCreateTime, ToolHelper::get_instance()->getTime());
    e.host->set_attribute(kAttrChannel, channel);
    e.host->set_robot(robot);
    world.host().add_player(e.host);
    e.player = logic_player::create();
    e.player->set_player(e.host);
    e.host->set_phandler(e.player);
    // EXPECT and not ASSERT: a fatal gtest assertion returns from a void function, and this one
    // returns a value.
    EXPECT_TRUE(e.player->on_enter(nullptr));
    // Drops the changes recorded during the entry, so that a test sees those made after it.
    e.host->clear_changes();
    return e;
  }
  // A failed assertion here ends this helper and not the calling test, since ASSERT returns from
  // the function it stands in.
  void seat(const entered& e) { ASSERT_TRUE(e.player->enter_table(&table)); }
  // The player's document in the game database as it is now, or an empty document when there is
  // none. Callers test empty() before they read a field.
  bson_doc stored(int32_t id) {
    const std::vector<bson_doc> docs = world.game_docs("brinemor_player", bson_doc().add("player_id", id));
    return docs.empty() ? bson_doc() : docs.front();
  }
  // The host's gold calls since the last clear.
  static std::vector<int64_t> gold_calls(const host::host_player& host) {
    // Amounts in call order, so comparing the whole vector also proves that no further call was
    // made: an empty vector means the host was not asked to change gold.
    std::vector<int64_t> out;
    for (const host::host_change& c : host.changes()) {
      if (c.operation == "change_gold") out.push_back(c.amount);
    }
    return out;
  }
  size_t info_lines(const std::string& text) const {
    size_t n = 0;
    // Adds 1 for a line equal to the text as a whole; a line that merely contains it is not
    // counted.
    for (const std::string& line : world.log().info_lines()) n += line == text;
    return n;
  }

  module_test::ModuleWorld& world = module_test::ModuleWorld::get();
  module_test::PlayerTable table{kRoom, kRoom};
};

// A table that hands a kicked player to the lobby, as the host's removal does.
class dropping_table : public module_test::PlayerTable {
 public:
  // Keeps a reference to the lobby, so the lobby must be declared before the table and outlive it.
  explicit dropping_table(logic_lobby& lobby) : PlayerTable(kRoom, kRoom), lobby_(lobby) {}
  void kick_player(player_id_t player_id) override {
    // The base call comes first and records the id in kicked. Then the player leaves the lobby at
    // once, while the lobby may still be in the middle of its own tick.
    PlayerTable::kick_player(player_id);
    lobby_.player_leave(player_id);
  }

 private:
  logic_lobby& lobby_;
};

// Storage for the static member; it stays empty until SetUpTestSuite fills it.
std::unique_ptr<module_test::TaskCounters> TickTest::tasks_;

TEST_F(TickTest, IdleLimitRowIsReadOnce) {
  if (no_idle_limit()) GTEST_SKIP() << "the row is absent in this run";
  entered e = enter(3901);
  seat(e);
  // One beat of the whole limit is enough, because the beat's length is added to the idle time
  // before the comparison.
  e.player->heartbeat(kIdleLimit);
  EXPECT_TRUE(e.player->get_table() == nullptr);
  // A later change of the table keeps the limit read first.
  Fish_BaseInfo::instance()->getMapData()["CheckTimeOut"].mValue = 10;
  entered other = enter(3902);
  ASSERT_TRUE(other.player->enter_table(&table));
  // With the edited limit of 10 a beat of 11 s would put the player out. The player stays, and 11
  // + 289 = 300 s then reaches the limit that was read first.
  other.player->heartbeat(11);
  EXPECT_TRUE(other.player->get_table() != nullptr);
  other.player->heartbeat(kIdleLimit - 11);
  EXPECT_TRUE(other.player->get_table() == nullptr);
  Fish_BaseInfo::instance()->getMapData()["CheckTimeOut"].mValue = kIdleLimit;
}

// The player's beat walks only the systems with something to do: the turret's bullets and
// the score pool's sync always, the statistics while unwritten, the envelope's flush timer
// until it is due with nothing pending; new work puts a system back.
TEST_F(TickTest, TheBeatWalksOnlyTheSystemsWithWork) {
  entered e = enter(3951);
  seat(e);
  auto walked = [&] {
    // Copied into a set so that the comparison does not depend on the order in which the systems
    // are walked.
    const std::vector<uint16_t> types = e.player->ticking_types();
    return std::set<uint16_t>(types.begin(), types.end());
  };
  const uint16_t stats = PlayerStatMgr::sys_type();
  const uint16_t pool = KillAndSendScoreMgr::sys_type();
  const uint16_t turrets = fish_space::TurretMgr::sys_type();
  const uint16_t envelopes = RedEnvelopeMgr::sys_type();
  // A first short beat, after which all four systems are still in the walk: the statistics are
  // unwritten and the envelope's timer has not run out.
  e.player->heartbeat(0.05);
  EXPECT_EQ(walked(), (std::set<uint16_t>{stats, pool, turrets, envelopes})) << "after the first beat";
  e.player->heartbeat(31.0);   // the statistics are written
  e.player->heartbeat(100.0);  // the envelope's flush is due, with nothing pending
  e.player->heartbeat(0.05);
  EXPECT_EQ(walked(), (std::set<uint16_t>{pool, turrets})) << "with nothing to write or flush";
  // No beat stands between this new work and the check, so countFire and addPendingAcc themselves
  // must put the statistics and the envelope back into the walk.
  e.player->get_stats()->countFire();
  e.player->get_sys<RedEnvelopeMgr>()->addPendingAcc(10);
  EXPECT_EQ(walked(), (std::set<uint16_t>{stats, pool, turrets, envelopes})) << "a shot and its gold";
}

TEST_F(TickTest, TheFlushesAndTheStoreRunOnTheirOwnTimers) {
  ScopedClock clock(local_time(2026, 12, 1, 9));
  // The player is not seated. The ticks add up to 300.9 s, past the idle limit, and without a
  // table there is nothing to be put out of.
  entered e = enter(3001);
  const int32_t id = 3001;
  // Each row: what the row does before its tick, the tick, what the host was sent
  // (change_gold amounts), the catch gold left and the "Exp" the game database holds.
  struct row {
    const char* what;
    int64_t shot;
    int64_t catch_gold;
    int32_t exp;
    double tick;
    std::vector<int64_t> host_gold;
    int64_t catch_left;
    double stored_exp;
  };
  // One player runs through all rows and the state carries over. The -100 of the first row reaches
  // the host at 120.4 s. The -40 goes out with the play flush at 180.4 s, which leaves the
  // currency timer alone: it restarted at 120.4 s and is due again at 240.9 s.
  const row rows[] = {
      {"29.9 s: nothing due", -100, 500, 7, 29.9, {}, 500, 0},
      {"30.4 s: the store", 0, 0, 0, 0.5, {}, 500, 7},
      {"120.4 s: the currency flush", 0, 0, 8, 90.0, {-100}, 500, 8},
      {"180.4 s: the play flush", -40, 0, 0, 60.0, {-40}, 0, 8},
      {"240.9 s: the currency flush, 120.5 s after the last", -7, 0, 0, 60.5, {-7}, 0, 8},
      {"300.9 s: nothing due", 0, 0, 0, 60.0, {}, 0, 8},
  };
  for (const row& r : rows) {
    // The clock is set to the time it already shows; the timers of this test move by the length of
    // the ticks.
    clock.set(ToolHelper::get_instance()->getTime());
    if (r.shot) {
      ASSERT_TRUE(e.player->change_gold(r.shot, kReasonShot, false)) << r.what;
    }
    if (r.catch_gold) e.player->add_catch_gold(r.catch_gold);
    if (r.exp) e.player->Exp().set(r.exp);
    // Cleared after the gold change and before the tick, so that the calls compared below come
    // from the heartbeat alone.
    e.host->clear_changes();
    e.player->heartbeat(r.tick);
    EXPECT_EQ(gold_calls(*e.host), r.host_gold) << r.what;
    EXPECT_EQ(e.player->play_state().catch_gold, r.catch_left) << r.what;
    const bson_doc doc = stored(id);
    // A missing document counts as 0, which lets the first row expect 0 whether or not the player
    // has been stored yet.
    EXPECT_EQ(doc.empty() ? 0.0 : number_of(doc, "Exp"), r.stored_exp) << r.what;
  }
  // The play flush handed the catch gold to the tasks (kind 8).
  EXPECT_EQ(tasks_->counters(e.player->get_player_id()).at({8, 0, 0}), 500);
  // Three records for the three changes -100, -40 and -7. The ticks without a change add none.
  EXPECT_EQ(world.log_docs("pumpPlayerMoney", bson_doc().add("playerId", id).add("reason", kReasonShot)).size(), 3u);
}

TEST_F(TickTest, FishChecksAreClearedAtTheFirstPlayFlushAtOrAfterNoon) {
  struct login_case {
    const char* what;
    int hour, minute;
    // A player created at the login keeps the check time it was created with; the others
    // had their last reset yesterday.
    bool created;
    // Whether "fish_checks" still holds the entry after each of four flushes, 181 s apart.
    std::vector<bool> kept;
    // How often the reset may write its log line in the whole case. A second one would mean that
    // the same day was cleared twice.
    size_t resets;
  };
  // The flushes come 181 s apart. From 11:50 they fall at 11:53:01, 11:56:02, 11:59:03 and
  // 12:02:04, so the fourth is the first after noon. From 15:00 the first falls at 15:03:01 and is
  // already past it.
  const login_case cases[] = {
      {"11:50: kept until the first flush after noon", 11, 50, false, {true, true, true, false}, 1},
      {"15:00: cleared at the first flush, later flushes do nothing", 15, 0, false, {false, true, true, true}, 1},
      {"created at 11:50: kept until the first flush after noon", 11, 50, true, {true, true, true, false}, 1},
      {"created at 15:00: the day's reset counts as done", 15, 0, true, {true, true, true, true}, 0},
  };
  int64_t id = 3100;
  for (const login_case& c : cases) {
    const time_t login = local_time(2026, 12, 1, c.hour, c.minute);
    // A clock of its own for each case, since each starts at a different time of day.
    ScopedClock clock(login);
    entered e = enter(++id);
    // Set after the entry, because a new player comes with a check time of its own. Yesterday's
    // date leaves today's reset still to be done.
    if (!c.created) e.player->FishCheckFlishTime().set(local_time(2026, 11, 30, 0));  // yesterday
    fish_space::check_map& checks = e.player->get_check_map(fish_space::player_field::fish_checks);
    // Lines from the entry and from the previous case are dropped, so the count below belongs to
    // this case.
    world.log().clear();
    for (size_t flush = 0; flush < c.kept.size(); ++flush) {
      // Put the entry back after a clear: a second clear the same day would take it again.
      if (checks.get_check(77) == 0) (void)checks.set_check(77, 5);
      // Clock and beat move together: the beat of 181 s passes the 180 s period of the flush, and
      // the clock decides whether noon has passed.
      clock.set(login + static_cast<time_t>(181 * (flush + 1)));
      e.player->heartbeat(181);
      EXPECT_EQ(checks.get_check(77) != 0, c.kept[flush]) << c.what << ", flush " << flush + 1;
    }
    // This must equal the reset's log line character for character, because info_lines compares
    // whole lines.
    EXPECT_EQ(info_lines("中午12点数据清空"), c.resets) << c.what;
    // In all four cases the check time ends at today's midnight, not at the moment of the flush.
    // That is what makes a later flush on the same day do nothing.
    EXPECT_EQ(e.player->FishCheckFlishTime().get(), local_time(2026, 12, 1, 0)) << c.what;
  }
}

TEST_F(TickTest, AutoFireEndsWhenTheDaysTimeIsUsedUpAndStaysBelowZero) {
  ScopedClock clock(local_time(2026, 12, 1, 9));
  entered e = enter(3201);
  seat(e);
  e.player->DailyAutoFireTimeLeft().set(5.0);
  e.player->set_auto_fire();
  e.player->heartbeat(6.0);
  EXPECT_FALSE(e.player->play_state().auto_fire_on);
  // 5.0 - 6.0 = -1.0: the tick is taken off as a whole and the rest is not raised to 0. Below zero
  // the auto fire is switched off, which is why the next tick leaves the value alone.
  EXPECT_DOUBLE_EQ(e.player->DailyAutoFireTimeLeft().get(), -1.0);
  e.player->heartbeat(6.0);
  EXPECT_DOUBLE_EQ(e.player->DailyAutoFireTimeLeft().get(), -1.0) << "off: nothing more is counted";
  // Away from a table the time is not counted either.
  e.player->leave_table(false);
  e.player->DailyAutoFireTimeLeft().set(5.0);
  // Auto fire is on and time is left, so the missing table is the one thing that keeps the 5.0
  // from going down.
  e.player->set_auto_fire();
  e.player->heartbeat(6.0);
  EXPECT_DOUBLE_EQ(e.player->DailyAutoFireTimeLeft().get(), 5.0);
}

TEST_F(TickTest, AnIdlePlayerIsPutOutAtTheLimitButNeverWhileSkillSevenRuns) {
  if (no_idle_limit()) GTEST_SKIP() << "the row is absent in this run";
  ScopedClock clock(local_time(2026, 12, 1, 9));
  struct idle_case {
    const char* what;
    bool skill_7;
    std::vector<double> ticks;
    bool put_out;
  };
  // The sums are exact in binary: 299.5 + 0.5 is 300.0 without rounding, so the second case meets
  // the limit itself. The third adds up to 1300 s, more than four times the limit.
  const idle_case cases[] = {
      {"299.5 s idle stays", false, {299.5}, false},
      {"300 s idle is put out", false, {299.5, 0.5}, true},
      {"skill 7 running: never", true, {299.5, 0.5, 1000.0}, false},
  };
  int64_t id = 3300;
  for (const idle_case& c : cases) {
    entered e = enter(++id);
    seat(e);
    if (c.skill_7) {
      ASSERT_TRUE(e.player->get_turret_mgr()->updateSkillState({kSkillNoIdle, 0x7fffffff, false})) << c.what;
    }
    // The three cases share one table, so the departures of the case before must go.
    table.left.clear();
    for (double t : c.ticks) e.player->heartbeat(t);
    EXPECT_EQ(e.player->get_table() == nullptr, c.put_out) << c.what;
    // The whole list is compared: the player put out is there exactly once and nobody else is. For
    // a player who stays the list must differ from that.
    EXPECT_EQ(table.left == std::vector<player_id_t>{id}, c.put_out) << c.what;
    size_t results = 0;
    for (const host::sent_packet& p : e.host->sent()) results += p.packet_id == kLeaveTableResult;
    // The client is told once, by a single leave-table result; a player who stays is sent none.
    EXPECT_EQ(results, c.put_out ? 1u : 0u) << c.what;
    // While skill 7 runs the idle time is held at 0 and not merely ignored, so the count begins
    // anew when the skill ends. Being put out sets it back to 0 too. The first case alone keeps
    // its 299.5.
    EXPECT_EQ(e.player->play_state().idle_seconds, c.skill_7 || c.put_out ? 0.0 : 299.5) << c.what;
    // A player who stayed leaves before the next case, while the player object is still alive.
    if (e.player->get_table()) e.player->leave_table(false);
  }
}

TEST_F(TickTest, WithoutTheIdleRowNobodyIsPutOutAndOneTableErrorIsLogged) {
  // The choice is made per process: the row is looked up once and the result kept, so this case
  // cannot share a run with the tests that need the limit.
  if (!no_idle_limit()) GTEST_SKIP() << "run by player_tick_no_idle_limit_test";
  ScopedClock clock(local_time(2026, 12, 1, 9));
  entered e = enter(3401);
  seat(e);
  world.log().clear();
  // 2000 s in twenty beats, far past the usual 300 s. Twenty beats also show that the missing row
  // is reported once and not at each beat.
  for (int i = 0; i < 20; ++i) e.player->heartbeat(100.0);
  EXPECT_TRUE(e.player->get_table() != nullptr);
  size_t errors = 0;
  for (const std::string& line : world.log().error_lines()) errors += line.find("CheckTimeOut") != std::string::npos;
  EXPECT_EQ(errors, 1u);
}

TEST_F(TickTest, TwentyQueuedRequestsRunSixteenThenFourAndOnlyAtATable) {
  ScopedClock clock(local_time(2026, 12, 1, 9));
  // Entered as a robot, since the queue under test belongs to robots.
  entered e = enter(3501, 1000, true);
  for (int i = 0; i < 20; ++i) {
    auto msg = boost::make_shared<fish_protocols::packetc2l_req_lottery_mysterous_shell>();
    // The index is the place in the queue; the last loop uses it to check the order.
    msg->set_index(i);
    e.player->robot_queue().post(kRecordedPacket, msg);
  }
  e.player->heartbeat(0.1);
  EXPECT_TRUE(g_recorded.empty()) << "away from a table the queue waits";
  seat(e);
  // Totals after each beat: 16 is the limit of one beat, the remaining 4 make 20, and the third
  // beat finds the queue empty.
  const size_t counts[] = {16, 20, 20};
  for (size_t after : counts) {
    e.player->heartbeat(0.1);
    EXPECT_EQ(g_recorded.size(), after);
  }
  // The requests ran in the order they were posted, across the break between the two beats as
  // well.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(g_recorded.at(static_cast<size_t>(i)), i);
}

TEST_F(TickTest, ChannelStatisticsAreWrittenEveryNinetySeconds) {
  const time_t t0 = local_time(2026, 12, 1, 9);
  ScopedClock clock(t0);
  entered e = enter(3601);
  const int32_t id = 3601;
  e.player->heartbeat(0.1);  // a new player's period starts at its first tick
  EXPECT_EQ(e.player->ChannelRecordStartTime().get(), t0);
  struct row {
    time_t at;
    int64_t win;
    std::vector<double> recorded;  // "room_01_wingold" of the day's record, once per write
  };
  // The beats are 0.1 s long, so the 90 s are measured on the clock and not by adding up ticks. At
  // 89 s nothing is due and at 90 s the 300 is written. The 50 won at 100 s waits for 180 s and is
  // added to the day's record: 300 + 50 = 350.
  const row rows[] = {{t0 + 10, 300, {}}, {t0 + 89, 0, {}}, {t0 + 90, 0, {300}}, {t0 + 100, 50, {300}},
                      {t0 + 180, 0, {350}}};
  for (const row& r : rows) {
    clock.set(r.at);
    if (r.win) {
      ASSERT_TRUE(e.player->change_gold(r.win, kReasonKill, false));
    }
    e.player->heartbeat(0.1);
    // The collection is named after the channel padded to six digits: 971 becomes 000971, and the
    // record's "channel" field holds the same text.
    const std::vector<bson_doc> docs = world.log_docs("pumpChannelPlayer000971", bson_doc().add("playerId", id));
    std::vector<double> values;
    // One value for each record found. A vector with a single number thus also says that the
    // second write went into the same record.
    for (const bson_doc& d : docs) values.push_back(number_of(d, "room_01_wingold"));
    EXPECT_EQ(values, r.recorded) << r.at - t0;
    if (!docs.empty()) {
      EXPECT_EQ(docs[0].get("channel")->utf8(), "000971");
    }
  }
  // The write sets the counter back to 0. Were it kept, the next period would add the same gold
  // again.
  EXPECT_EQ(e.player->get_stats()->playCounters().room_01_wingold, 0);
  // The new period starts at the time of the last write, so the next one is due at 270 s.
  EXPECT_EQ(e.player->ChannelRecordStartTime().get(), t0 + 180);
}

// One flush per case: the record of the player's channel, with only the counters not 0.
TEST_F(TickTest, TheFlushWritesOnlyThePlayersChannelWithItsNonZeroCounters) {
  struct flush_case {
    const char* name;
    int channel;
    int64_t won;        // gold won at a kill
    int64_t dimensity;  // dimensity gained
    const char* collection;
    int expected_type;  // 0: no record
    std::vector<std::string> keys;
  };
  // The channel decides which counters exist and under which key: gold won is "win_gold" for
  // 100012, dimensity is "role_get_dimensity" for 100006, and channel 7 has no record at all
  // although gold was won.
  const flush_case cases[] = {
      {"short set", 100012, 500, 0, "pumpChannelPlayer100012", 67, {"win_gold"}},
      {"no channel record", 7, 500, 0, "pumpChannelPlayer000007", 0, {}},
      {"full set, dimensity only", 100006, 0, 40, "pumpChannelPlayer100006", 63, {"role_get_dimensity"}},
  };
  int64_t id = 3620;
  for (const flush_case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp clears just the collection of channel 971, so the other channels are cleared here.
    world.clear_log(c.collection);
    const time_t t0 = local_time(2026, 12, 1, 9);
    ScopedClock clock(t0);
    entered e = enter(++id, 1000, false, c.channel);
    // Starts the player's period at t0. Without this beat the one at 90 s would be the first and
    // would start the period instead of ending it.
    e.player->heartbeat(0.1);
    if (c.won) { ASSERT_TRUE(e.player->change_gold(c.won, kReasonKill, false)); }
    if (c.dimensity) { ASSERT_TRUE(e.player->change_dimensity(c.dimensity, kReasonKill, false, false, "")); }
    clock.set(t0 + 90);
    e.player->heartbeat(0.1);
    const std::vector<bson_doc> docs = world.log_docs(c.collection, bson_doc().add("playerId", static_cast<int>(id)));
    if (c.expected_type == 0) {
      EXPECT_TRUE(docs.empty());
      // The checks below read docs[0] and keys[0], and this case has neither.
      continue;
    }
    ASSERT_EQ(docs.size(), 1u);
    std::vector<std::string> counted;
    for (const bson_elem& elem : docs[0].elements()) {
      const std::string key(elem.key());
      // The four fields that identify the record are left out; what remains are the counters, in
      // document order.
      if (key != "_id" && key != "genTime" && key != "playerId" && key != "channel") counted.push_back(key);
    }
    EXPECT_EQ(counted, c.keys);
    EXPECT_EQ(docs[0].get("channel")->utf8(), fish_space::log_channel(c.channel));
    // A case sets either the gold or the dimensity, so the one that is not 0 is the expected
    // value.
    EXPECT_EQ(number_of(docs[0], c.keys[0]), static_cast<double>(c.won ? c.won : c.dimensity));
    EXPECT_EQ(docs[0].get(c.keys[0])->type(), BSON_TYPE_INT32) << "the channel counters are 32-bit";
    // The counters started again: the next flush adds nothing.
    clock.set(t0 + 180);
    // A second period ends without any new gain, and the record must stay equal to the first
    // reading in every field.
    e.player->heartbeat(0.1);
    const std::vector<bson_doc> after = world.log_docs(c.collection, bson_doc().add("playerId", static_cast<int>(id)));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0], docs[0]);
  }
}

TEST_F(TickTest, TheDaysOnlineStatisticsWaitForTheDelayAndCarryTheWholeGold) {
  const time_t t0 = local_time(2026, 12, 1, 9);
  ScopedClock clock(t0);
  // Five thousand million does not fit in 32 bits, so a narrowed gold value anywhere on the way to
  // the record would show.
  entered e = enter(3701, 5000000000LL);
  // The player has already entered, so the chips are set both at the host and in the player's
  // cache to keep the two in agreement.
  e.host->set_attribute(host::attr_chip, 10);
  e.player->get_cache(logic_player::e_itd_chip).set_value(10);
  ASSERT_TRUE(e.player->add_item(23, 2, 1, ""));
  ASSERT_TRUE(e.player->add_item(52, 3, 1, ""));
  // 2000 + 120 + 50 = 2170. The record written below must carry the same sum.
  EXPECT_EQ(e.player->get_stats()->itemValue(), 2 * 1000 + 3 * 40 + 10 * 5);
  seat(e);
  e.player->get_stats()->setFirstStatDelay(300);
  // The order is lock, violent, call, froze. The four numbers differ, so two counts that changed
  // places would be noticed in the record.
  e.player->get_item_use_counts() = {2, 1, 0, 3};
  auto records = [&] {
    return world.log_docs("pumpTurretProperty", bson_doc().add("playerId", 3701));
  };
  // The first 65 s tick passes the minute: 60 s online and the delay waits. Four minutes
  // more reach 300 s, each tick adding its minute; the tick after that writes.
  const double ticks[] = {65.0, 60.5, 60.5, 60.5, 60.5};
  for (double t : ticks) {
    // Needed because the ticks add up to more than the idle limit of 300 s. Without it the player
    // would be put out before the statistics are due.
    e.player->reset_idle_time();  // the player plays on
    e.player->heartbeat(t);
    EXPECT_TRUE(records().empty()) << e.player->get_stats()->onlineSeconds();
  }
  EXPECT_EQ(e.player->get_stats()->onlineSeconds(), 300.0);
  // The fifth tick only completed the 300 s. The write comes at the next tick, however short that
  // is.
  e.player->heartbeat(1.0);
  const std::vector<bson_doc> property = records();
  ASSERT_EQ(property.size(), 1u);
  // Read as a 64-bit value: the record holds the whole balance.
  EXPECT_EQ(property[0].get("gold")->int64(), 5000000000LL);
  EXPECT_EQ(number_of(property[0], "itemValue"), 2170.0);
  EXPECT_EQ(number_of(property[0], "type"), 1.0) << "registered today";
  EXPECT_EQ(number_of(property[0], "turretLevel"), 3.0);
  const std::vector<bson_doc> items = world.log_docs("pumpTurretItems", bson_doc().add("playerId", 3701));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(number_of(items[0], "item23"), 2.0);
  EXPECT_EQ(number_of(items[0], "item52"), 3.0);
  // An item the player does not own is written as 0 and not left out.
  EXPECT_EQ(number_of(items[0], "item5"), 0.0);
  EXPECT_EQ(number_of(items[0], "useLockCount"), 2.0);
  EXPECT_EQ(number_of(items[0], "useViolentCount"), 1.0);
  EXPECT_EQ(number_of(items[0], "useFrozeCount"), 3.0);
  EXPECT_EQ(number_of(items[0], "useCallCount"), 0.0);
  EXPECT_EQ(e.player->get_item_use_counts().lock, 0) << "the counts start again";
  // The delay is used up and set to 0 once the statistics are written.
  EXPECT_EQ(e.player->get_stats()->firstStatDelay(), 0);
  e.player->reset_idle_time();
  e.player->heartbeat(1.0);
  EXPECT_EQ(records().size(), 1u) << "once a day";
}

TEST_F(TickTest, TheScorePoolAdoptsAnEditedDocumentAtTheSyncOfThePlayersTick) {
  const time_t t0 = local_time(2026, 12, 1, 12);
  ScopedClock clock(t0);
  // BSON dates count milliseconds, the test clock seconds.
  auto at = [](time_t t) { return bson_date{static_cast<int64_t>(t) * 1000}; };
  // The document as the player first loads it: a pool of -500 that ends in an hour and was last
  // changed a minute ago.
  world.put_game_doc(tbl_brinemorKsScore, bson_doc()
                                              .add("playerId", 3801)
                                              .add("moneyType", 1)
                                              .add("playerScorePool", -500)
                                              .add("deadTime", at(t0 + 3600))
                                              .add("LastModifyTime", at(t0 - 60)));
  entered e = enter(3801);
  seat(e);
  auto mgr = e.player->get_sys<KillAndSendScoreMgr>();
  ASSERT_TRUE(mgr);
  // Loads the document explicitly, so that the -500 is known to be in memory before the stored
  // copy is replaced.
  mgr->reloadScorePool();
  ASSERT_EQ(mgr->score_pool().pool.get(), -500);
  world.clear_game(tbl_brinemorKsScore);
  // Stands for an edit from outside. Its "LastModifyTime" of t0 + 5 is later than the t0 - 60 of
  // the loaded one, which marks it as the newer document.
  world.put_game_doc(tbl_brinemorKsScore, bson_doc()
                                              .add("playerId", 3801)
                                              .add("moneyType", 1)
                                              .add("playerScorePool", 700)
                                              .add("deadTime", at(t0 + 7200))
                                              .add("LastModifyTime", at(t0 + 5)));
  // 19.9 s is short of the 20 s period, so the edit is not yet seen. The next 0.2 s make 20.1 s
  // and the sync reads it.
  e.player->heartbeat(19.9);
  EXPECT_EQ(mgr->score_pool().pool.get(), -500) << "before the sync";
  e.player->heartbeat(0.2);
  EXPECT_EQ(mgr->score_pool().pool.get(), 700) << "the edit is adopted";
  // The end time is taken over together with the pool, not just the amount.
  EXPECT_EQ(mgr->score_pool().dead_time, t0 + 7200);
}

TEST_F(TickTest, TheArenaRecordStoresAtTheFirstTickThenEveryHundredEightySeconds) {
  ScopedClock clock(local_time(2026, 12, 1, 9));
  entered e = enter(3851);
  using Arena = fish_space::FishPlayerArenaMatchProxy;
  // createProxy returns the base type. The cast to Arena holds because the kind passed here is the
  // arena's.
  auto proxy = boost::static_pointer_cast<Arena>(
      fish_space::FishPlayerProxyBase::createProxy(e.host.get(), fish_space::FishPlayerProxyBase::kKindArena,
                                                   "arenaMatchPlayer"));
  ASSERT_TRUE(proxy);
  // The id must be set before the first store, since the document is looked up by "player_id"
  // below.
  proxy->set_int(Arena::player_id, 3851);
  e.player->set_proxy(proxy);
  auto stored_score = [&] {
    const std::vector<bson_doc> docs = world.game_docs("arenaMatchPlayer", bson_doc().add("player_id", 3851));
    // -1 stands for no document and cannot be mistaken for one of the scores.
    return docs.empty() ? -1.0 : number_of(docs[0], "score");
  };
  struct row {
    int64_t score;
    double tick;
    double stored;
  };
  // The first tick stores 5 at once. After it 179.0 + 1.0 = 180.0 s is not yet more than the
  // period; the next 0.1 s passes it and 6 is stored. The 7 then waits, since only 100 s have gone
  // by.
  const row rows[] = {{5, 0.1, 5}, {6, 179.0, 5}, {6, 1.0, 5}, {6, 0.1, 6}, {7, 100.0, 6}};
  for (const row& r : rows) {
    proxy->set_int(Arena::score, r.score);
    e.player->heartbeat(r.tick);
    EXPECT_EQ(stored_score(), r.stored) << r.score << " after " << r.tick;
  }
}

TEST_F(TickTest, TheLobbyTicksEveryPlayerAndSurvivesOneDroppedDuringItsTick) {
  if (no_idle_limit()) GTEST_SKIP() << "the row is absent in this run";
  ScopedClock clock(local_time(2026, 12, 1, 9));
  logic_lobby lobby;
  lobby.init(100, world.engine());
  // Must come after init, which would otherwise replace the rows this test needs.
  fill_tables();  // the lobby loaded its own tables
  dropping_table robots_table(lobby);
  std::vector<boost::shared_ptr<host::host_player>> hosts;
  for (int64_t id : {3951, 3952, 3953}) {
    auto host = boost::make_shared<host::host_player>(id, "p" + std::to_string(id));
    host->set_attribute(host::attr_gold, 1000);
    // The middle one of the three is the robot, so players entered both before and after it must
    // survive its removal.
    host->set_robot(id == 3952);
    world.host().add_player(host);
    ASSERT_TRUE(lobby.player_enter(host));
    hosts.push_back(host);
  }
  // The robot alone takes a seat, so it alone can be put out for being idle.
  ASSERT_TRUE(lobby.find_player(3952)->enter_table(&robots_table));
  for (int64_t id : {3951, 3953}) lobby.find_player(id)->Exp().set(9);
  // One tick of 301 s passes the idle limit and the 30 s store period together.
  lobby.heartbeat(kIdleLimit + 1.0);
  EXPECT_FALSE(lobby.find_player(3952)) << "the idle robot was kicked and dropped";
  // A robot over the limit goes through the table's kick_player, which here also takes it out of
  // the lobby during the tick.
  EXPECT_EQ(robots_table.kicked, std::vector<player_id_t>{3952});
  // The other two were ticked in the same pass: their Exp of 9 is in the database although a
  // player was dropped from the walk.
  for (int32_t id : {3951, 3953}) EXPECT_EQ(number_of(stored(id), "Exp"), 9.0) << id;
}

TEST_F(TickTest, PlayersEnteringBetweenTwoTicksStoreInTicksOfTheirOwnAndStillEveryThirtySeconds) {
  ScopedClock clock(local_time(2026, 12, 1, 9));
  logic_lobby lobby;
  lobby.init(100, world.engine());
  fill_tables();  // the lobby loaded its own tables
  const std::vector<int32_t> ids = {3961, 3962, 3963, 3964, 3965};
  // No lobby tick runs between these entries. That is the situation in which their stores would
  // otherwise all fall due in the same tick.
  for (int32_t id : ids) {
    auto host = boost::make_shared<host::host_player>(id, "p" + std::to_string(id));
    host->set_attribute(host::attr_gold, 1000);
    world.host().add_player(host);
    ASSERT_TRUE(lobby.player_enter(host));
    lobby.find_player(id)->Exp().set(1);
  }
  // The lobby ticks of 0.5 s after which a timer started at 0 exceeds the 30 s period.
  constexpr double kStep = 0.5;
  int period_ticks = 0;
  // Counts the steps from 0 to 30.0 inclusive, which are 61: after 60 ticks the timer stands at
  // exactly 30.0 and is not over it, after 61 it stands at 30.5. Steps of 0.5 add up without
  // rounding.
  for (double t = 0.0; !(t > 30.0); t += kStep) ++period_ticks;
  // Each store is seen by its "Exp", which is then changed for the next one.
  std::map<int32_t, std::vector<int>> stores;
  // Twice the period is 122 ticks. A player whose first store comes no later than tick 61 has the
  // second one no later than tick 122.
  for (int tick = 1; tick <= 2 * period_ticks; ++tick) {
    lobby.heartbeat(kStep);
    for (int32_t id : ids) {
      std::vector<int>& at = stores[id];
      const bson_doc doc = stored(id);
      // The next value to look for is the number of stores seen so far plus 1. Before the first
      // store that is 1; then Exp becomes 2, so the document still holding 1 is not counted again
      // in later ticks.
      if (doc.empty() || number_of(doc, "Exp") != static_cast<double>(at.size() + 1)) continue;
      at.push_back(tick);
      lobby.find_player(id)->Exp().set(static_cast<int32_t>(at.size() + 1));
    }
  }
  std::set<int> first_ticks;
  for (int32_t id : ids) {
    const std::vector<int>& at = stores[id];
    ASSERT_GE(at.size(), 2u) << id;
    EXPECT_LE(at[0], period_ticks) << id << ": the first store is never late";
    // The first store may come early to spread the load, but the distance from one store to the
    // next is the full period of 61 ticks.
    for (std::size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], period_ticks) << id << " store " << i;
    first_ticks.insert(at[0]);
  }
  EXPECT_EQ(stores[ids[0]][0], period_ticks) << "the first entry since the tick keeps the plain period";
  // A set keeps equal ticks once, so five different players give five entries only if no two share
  // a tick.
  EXPECT_EQ(first_ticks.size(), ids.size()) << "each player's store falls in a tick of its own";
  // One who enters after a tick is the first again.
  auto late = boost::make_shared<host::host_player>(3966, "p3966");
  late->set_attribute(host::attr_gold, 1000);
  world.host().add_player(late);
  ASSERT_TRUE(lobby.player_enter(late));
  lobby.find_player(3966)->Exp().set(1);
  // 0 means that no store was seen; the loop ends at the first one.
  int late_store = 0;
  for (int tick = 1; tick <= period_ticks && late_store == 0; ++tick) {
    lobby.heartbeat(kStep);
    const bson_doc doc = stored(3966);
    if (!doc.empty() && number_of(doc, "Exp") == 1.0) late_store = tick;
  }
  // The spreading starts over at each lobby tick: the late player enters first after one and waits
  // the plain 61 ticks.
  EXPECT_EQ(late_store, period_ticks);
}

// The direct writers' documents, each read from the log database after the queue's drain.
TEST_F(TickTest, TheDirectWritersDocuments) {
  using namespace fish_space;
  const time_t t0 = local_time(2026, 12, 1, 9);
  ScopedClock clock(t0);
  db_log& log = *log_db();
  // Without a query every document of the collection is returned, which is why the collections are
  // cleared below.
  const auto docs = [&](const char* collection, const bson_doc& query = bson_doc()) {
    return world.log_docs(collection, query);
  };
  // The keys left after "_id" and the given ones, in document order. Comparing them as a list
  // checks the order of the fields as well as their presence.
  const auto counted_keys = [](const bson_doc& doc, std::initializer_list<const char*> query_keys) {
    std::vector<std::string> out;
    for (const bson_elem& elem : doc.elements()) {
      const std::string key(elem.key());
      bool in_query = key == "_id";
      for (const char* q : query_keys) in_query = in_query || key == q;
      if (!in_query) out.push_back(key);
    }
    return out;
  };
  for (const char* c : {"pumpRoomExchange", "pumpDragonPalace", "pumpQualifyingSys", "pumpTurretLevel", "pumpPlayAd",
                        "pumpInnerPlayer", "pumpLegendaryFishRoomDetail", "pumpNewPlayerTurretLevel"})
    world.clear_log(c);

  {
    SCOPED_TRACE("room exchange");
    entered today = enter(3801, 1000, false, 100012);
    entered yesterday = enter(3802);
    // Moved back after the entry; register_days is worked out from the host's attribute when
    // asked, so it now gives 1.
    yesterday.host->set_attribute(kAttrCreateTime, ToolHelper::get_instance()->getTime() - 86400);
    ASSERT_EQ(yesterday.player->get_register_days(), 1);
    // Both calls must write nothing: the first because its player registered yesterday, the second
    // because its last flag is false.
    writeRoomExchange(log, *yesterday.player, 2, true, true);
    writeRoomExchange(log, *today.player, 2, true, false);
    EXPECT_TRUE(docs("pumpRoomExchange").empty()) << "registered yesterday, or only the first flag";
    writeRoomExchange(log, *today.player, 2, true, true);
    const std::vector<bson_doc> found = docs("pumpRoomExchange");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].get("channel")->utf8(), "100012");
    EXPECT_EQ(number_of(found[0], "roomId"), 2.0);
    EXPECT_EQ(counted_keys(found[0], {"genTime", "playerId", "channel", "roomId"}),
              (std::vector<std::string>{"firstExchange", "firstExexchange"}));
  }
  {
    SCOPED_TRACE("dragon palace");
    // Kind 89 has its own pair of keys, while other kinds put their number into the key: 30 gives
    // "item30income" and "item30outlay".
    writeDragonPalaceItemGold(log, 5, 89, 700, 300);
    writeDragonPalaceItemGold(log, 6, 30, 70, 30);
    // Goes into the record of room 6 that the item gold began, so one document ends up with four
    // counters.
    writeDragonPalaceRoomGold(log, 6, 5000000000LL, 4);
    const std::vector<bson_doc> kind89 = docs("pumpDragonPalace", bson_doc().add("roomId", 5));
    ASSERT_EQ(kind89.size(), 1u);
    EXPECT_EQ(counted_keys(kind89[0], {"genTime", "roomId"}), (std::vector<std::string>{"excuteincome", "excuteoutlay"}));
    EXPECT_EQ(kind89[0].get("excuteincome")->int64(), 700);
    const std::vector<bson_doc> kind30 = docs("pumpDragonPalace", bson_doc().add("roomId", 6));
    ASSERT_EQ(kind30.size(), 1u);
    EXPECT_EQ(counted_keys(kind30[0], {"genTime", "roomId"}),
              (std::vector<std::string>{"item30income", "item30outlay", "goldIncome", "goldOutlay"}));
    EXPECT_EQ(kind30[0].get("goldIncome")->int64(), 5000000000LL);
  }
  {
    SCOPED_TRACE("turret items");
    entered e = enter(3803);
    // All four counts are zero, yet their fields must still appear in the record.
    e.player->get_item_use_counts() = {0, 0, 0, 0};
    writeTurretItems(log, 3, ToolHelper::get_instance()->getTodayZeroTime(), 1, *e.player);
    e.player->get_item_use_counts() = {2, 1, 1, 1};
    // Another turret level makes another record, which is why the query below names level 3 as
    // well as the player.
    writeTurretItems(log, 4, ToolHelper::get_instance()->getTodayZeroTime(), 1, *e.player);
    const std::vector<bson_doc> zeros =
        docs("pumpTurretItems", bson_doc().add("playerId", 3803).add("turretLevel", 3));
    ASSERT_EQ(zeros.size(), 1u);
    const std::vector<std::string> items = {"item5",  "item8",  "item9",  "item16", "item17", "item72",
                                            "item18", "item19", "item20", "item21", "item52", "item23",
                                            "item24", "item25", "item26", "item27"};
    std::vector<std::string> expected = items;
    // The record's order is lock, froze, violent, call, which differs from the order of the counts
    // in memory.
    for (const char* use : {"useLockCount", "useFrozeCount", "useViolentCount", "useCallCount"}) expected.push_back(use);
    EXPECT_EQ(counted_keys(zeros[0], {"genTime", "playerId", "type", "turretLevel"}), expected);
    EXPECT_EQ(number_of(zeros[0], "useCallCount"), 0.0) << "the four zeros are added too";
    EXPECT_EQ(e.player->get_item_use_counts().lock, 0) << "the counters start again";
    EXPECT_EQ(e.player->get_item_use_counts().violent, 0);
  }
  {
    SCOPED_TRACE("qualifying, turret level, play ad, inner player, legendary detail");
    // The first number chooses the prefix, 2 for "sen" and 1 for "nor"; the second ends the key.
    // Both calls add to one record.
    writeQualifyingDivision(log, 2, 3);
    writeQualifyingDivision(log, 1, 3);
    const std::vector<bson_doc> qualifying = docs("pumpQualifyingSys");
    ASSERT_EQ(qualifying.size(), 1u);
    EXPECT_EQ(counted_keys(qualifying[0], {"genTime"}), (std::vector<std::string>{"sen_division_3", "nor_division_3"}));
    writeTurretLevel(log, 12, 100012, 900);
    // The level itself is the key: two calls make "12" equal 2, and the outlay adds up to 900 +
    // 100 = 1000.
    writeTurretLevel(log, 12, 100012, 100);
    const std::vector<bson_doc> levels = docs("pumpTurretLevel");
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].get("channel")->utf8(), "100012");
    EXPECT_EQ(number_of(levels[0], "12"), 2.0);
    EXPECT_EQ(number_of(levels[0], "outlay"), 1000.0);
    entered e = enter(3804, 77);
    writePlayAd(log, *e.player);
    writePlayAd(log, *e.player);
    const std::vector<bson_doc> ads = docs("pumpPlayAd", bson_doc().add("playerId", 3804));
    ASSERT_EQ(ads.size(), 1u);
    EXPECT_EQ(number_of(ads[0], "playCount"), 2.0);
    writeInnerPlayer(log, *e.player, ToolHelper::get_instance()->getTodayZeroTime());
    const std::vector<bson_doc> inner = docs("pumpInnerPlayer", bson_doc().add("playerId", 3804));
    ASSERT_EQ(inner.size(), 1u);
    // No "income" here, because this player has won nothing. The next block wins 700 gold first
    // and then finds the field.
    EXPECT_EQ(counted_keys(inner[0], {"genTime", "playerId", "channel"}), (std::vector<std::string>{"total_gold", "store"}));
    EXPECT_EQ(inner[0].get("total_gold")->type(), BSON_TYPE_INT64);
    writeLegendaryFishRoomDetail(log, 3804, 100, 55, 2000, 3);
    const std::vector<bson_doc> detail = docs("pumpLegendaryFishRoomDetail");
    ASSERT_EQ(detail.size(), 1u);
    EXPECT_EQ(counted_keys(detail[0], {}),
              (std::vector<std::string>{"genTime", "playerId", "bulletRate", "fishId", "gold", "coin"}));
  }
  {
    SCOPED_TRACE("field types");
    entered e = enter(3805, 9000, false, 971);
    ASSERT_TRUE(e.player->change_gold(700, kReasonKill, false));
    // Midnight of the day, used by the writers below as the date of the record.
    const int64_t today = ToolHelper::get_instance()->getTodayZeroTime();
    writeChannelPlayers(log, *e.player, today);
    writeInnerPlayer(log, *e.player, today);
    // The gold is passed in and not read from the player, so it can be wider than 32 bits while
    // the player holds far less.
    writeTurretProperty(log, 3805, 3, today, 0, 5000000000LL, 12);
    writeNewPlayerTurretLevel(log, 41, 100099);
    using field_types = std::vector<std::pair<std::string, bson_type_t>>;
    // Names and types in document order, without "_id".
    const auto types_of = [](const bson_doc& doc) {
      field_types out;
      for (const bson_elem& elem : doc.elements()) {
        if (elem.key() != "_id") out.emplace_back(std::string(elem.key()), elem.type());
      }
      return out;
    };
    constexpr bson_type_t kDate = BSON_TYPE_DATE_TIME, kInt = BSON_TYPE_INT32, kLong = BSON_TYPE_INT64,
                          kText = BSON_TYPE_UTF8;
    field_types turret_items = {{"genTime", kDate}, {"playerId", kInt}, {"type", kInt}, {"turretLevel", kInt}};
    for (const char* item : {"item5", "item8", "item9", "item16", "item17", "item72", "item18", "item19", "item20",
                             "item21", "item52", "item23", "item24", "item25", "item26", "item27", "useLockCount",
                             "useFrozeCount", "useViolentCount", "useCallCount"})
      turret_items.emplace_back(item, kInt);
    struct typed_record {
      const char* collection;
      bson_doc query;
      field_types fields;
    };
    // Several of these records were written by the blocks above, such as level 3 of player 3803,
    // the ads of 3804 and room 6, so the blocks must run in this order and within one test.
    const typed_record records[] = {
        {"pumpChannelPlayer000971",
         bson_doc().add("playerId", 3805),
         {{"genTime", kDate}, {"playerId", kInt}, {"channel", kText}, {"room_01_wingold", kInt}}},
        {"pumpInnerPlayer",
         bson_doc().add("playerId", 3805),
         {{"genTime", kDate}, {"playerId", kInt}, {"channel", kText}, {"total_gold", kLong}, {"store", kInt},
          {"income", kInt}}},
        // The whole balance, wider than the 32-bit field of the day's snapshot.
        {"pumpTurretProperty",
         bson_doc().add("playerId", 3805),
         {{"genTime", kDate}, {"type", kInt}, {"playerId", kInt}, {"turretLevel", kInt}, {"gold", kLong},
          {"itemValue", kInt}}},
        {"pumpTurretItems", bson_doc().add("playerId", 3803).add("turretLevel", 3), turret_items},
        {"pumpNewPlayerTurretLevel", bson_doc().add("channel", "100099"),
         {{"genTime", kDate}, {"channel", kText}, {"41", kInt}}},
        {"pumpTurretLevel", bson_doc(), {{"genTime", kDate}, {"channel", kText}, {"12", kInt}, {"outlay", kInt}}},
        {"pumpPlayAd", bson_doc().add("playerId", 3804), {{"genTime", kDate}, {"playerId", kInt}, {"playCount", kInt}}},
        {"pumpRoomExchange",
         bson_doc(),
         {{"genTime", kDate}, {"playerId", kInt}, {"channel", kText}, {"roomId", kInt}, {"firstExchange", kInt},
          {"firstExexchange", kInt}}},
        {"pumpQualifyingSys", bson_doc(), {{"genTime", kDate}, {"sen_division_3", kInt}, {"nor_division_3", kInt}}},
        {"pumpDragonPalace",
         bson_doc().add("roomId", 6),
         {{"genTime", kDate}, {"roomId", kInt}, {"item30income", kLong}, {"item30outlay", kLong}, {"goldIncome", kLong},
          {"goldOutlay", kLong}}},
        {"pumpLegendaryFishRoomDetail",
         bson_doc(),
         {{"genTime", kDate}, {"playerId", kInt}, {"bulletRate", kInt}, {"fishId", kInt}, {"gold", kInt}, {"coin", kInt}}},
    };
    for (const typed_record& r : records) {
      SCOPED_TRACE(r.collection);
      const std::vector<bson_doc> found = docs(r.collection, r.query);
      // Each query must find a single document; a second record for the same player or day would
      // fail here.
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(types_of(found[0]), r.fields);
    }

    // A counter beyond the 32-bit range is written as its bound, not wrapped.
    entered big = enter(3806, 1000, false, 100012);
    // 3000000000 is above the 32-bit maximum of 2147483647, so the counter has to be cut to that
    // bound when it is written.
    ASSERT_TRUE(big.player->change_gold(3000000000LL, kReasonKill, false));
    writeChannelPlayers(log, *big.player, today);
    const std::vector<bson_doc> capped = docs("pumpChannelPlayer100012", bson_doc().add("playerId", 3806));
    ASSERT_EQ(capped.size(), 1u);
    ASSERT_EQ(capped[0].get("win_gold")->type(), kInt);
    EXPECT_EQ(capped[0].get("win_gold")->int32(), std::numeric_limits<int32_t>::max());
  }
}

// A new player starts with the new-player value of "NewPlayerCheckMap" (so it is never
// offered the bankruptcy gift), stored with its document.
TEST_F(TickTest, ANewPlayerStartsMarkedNew) {
  const time_t t0 = local_time(2026, 12, 1, 9);
  ScopedClock clock(t0);
  entered e = enter(3811);
  // The entry alone sets the value and writes it to the database; no heartbeat has run.
  EXPECT_EQ(e.player->NewPlayerCheckMap().get(), 1);
  EXPECT_EQ(number_of(stored(3811), "NewPlayerCheckMap"), 1.0);
}

// The guide steps as event 10 {49, step}: once per player on its registration day, the
// bits coming back with the document; a player registered yesterday records no bit step.
TEST_F(TickTest, GuideStepsAreRecordedOnceOnTheRegistrationDayAcrossALogin) {
  const time_t t0 = local_time(2026, 12, 1, 9);
  ScopedClock clock(t0);
  std::vector<int> steps;
  // The handler reads the first number and goes on to the step only if it is 49, since each read
  // moves the buffer forward. It holds a reference to steps, so it must be unsubscribed before the
  // test ends.
  const int handle =
      world.host().get_event_manager()->subscribe(10, [&](CMemoryBuffer* buffer, CEvent*, void*, void*, void*) {
        if (buffer->readInt() == 49) steps.push_back(buffer->readInt());
      });
  ASSERT_GT(handle, 0);
  {
    entered e = enter(3821);
    // Drops steps that the entry itself may have recorded, so the calls below start from an empty
    // list.
    steps.clear();
    NewPlayerRecordMgr::newPlayerRecordStep10(e.player.get());
    NewPlayerRecordMgr::newPlayerRecordStep10(e.player.get());
    // Two of the three calls record something, steps 4 and 5; the third finds both done and adds
    // nothing.
    for (int rise = 0; rise < 3; ++rise) NewPlayerRecordMgr::newPlayerRecordStep16(e.player.get());
    EXPECT_EQ(steps, (std::vector<int>{10, 4, 5}));
    // Three bits for the three recorded steps on top of the starting 1: 1 + 128 + 8 + 16 = 153.
    EXPECT_EQ(e.player->NewPlayerCheckMap().get(), 1 | 0x80 | 0x8 | 0x10);
    // Written now because no heartbeat runs here; the next login reads the bits from this
    // document.
    ASSERT_TRUE(e.player->store_game_object(true));
  }
  {
    SCOPED_TRACE("after a re-login the same day");
    entered again = enter(3821);
    EXPECT_EQ(again.player->NewPlayerCheckMap().get(), 1 | 0x80 | 0x8 | 0x10);
    steps.clear();
    NewPlayerRecordMgr::newPlayerRecordStep10(again.player.get());
    NewPlayerRecordMgr::newPlayerRecordStep16(again.player.get());
    NewPlayerRecordMgr::newPlayerRecordStep11(again.player.get());
    // Steps 10 and 16 find their bits set and stay silent. Step 11 is new to the player and is
    // recorded.
    EXPECT_EQ(steps, std::vector<int>{11});
  }
  {
    SCOPED_TRACE("registered yesterday");
    entered old = enter(3822);
    // Changed after the entry, so the player still has the new-player value 1 but no longer counts
    // as registered today.
    old.host->set_attribute(kAttrCreateTime, static_cast<int64_t>(t0) - 86400);
    ASSERT_EQ(old.player->get_register_days(), 1);
    steps.clear();
    for (auto step : {&NewPlayerRecordMgr::newPlayerRecordStep2, &NewPlayerRecordMgr::newPlayerRecordStep3,
                      &NewPlayerRecordMgr::newPlayerRecordStep10, &NewPlayerRecordMgr::newPlayerRecordStep11,
                      &NewPlayerRecordMgr::newPlayerRecordStep15, &NewPlayerRecordMgr::newPlayerRecordStep16})
      step(old.player.get());
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(old.player->NewPlayerCheckMap().get(), 1) << "the bits stay";
    // Step 7 is not tied to the registration day: it is recorded for yesterday's player too.
    NewPlayerRecordMgr::newPlayerRecordStep7(old.player.get());
    EXPECT_EQ(steps, std::vector<int>{7});
  }
  // The handler must go before steps does, or a later event 10 would write into a vector that no
  // longer exists.
  EXPECT_EQ(world.host().get_event_manager()->unsubscribe(10, handle), 0);
}

// NewPlayerRecordMgr is a class of type 38 that no registry creates.
TEST_F(TickTest, TheGuideRecordIsNoPlayersSystem) {
  entered e = enter(3831);
  EXPECT_EQ(NewPlayerRecordMgr::sys_type(), 38);
  // Asking for the system gives an empty pointer. Its functions are therefore called on the class
  // with the player as argument, as in the test above.
  EXPECT_FALSE(e.player->get_sys<NewPlayerRecordMgr>());
}

}  // namespace player_tick_test

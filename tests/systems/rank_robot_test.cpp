// The rank robots: the daily triggers built from M_RobotsCFG and their event 40 on the
// default server, and the robot identities handed out from M_RobotNameCFG.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/systems/rank_robot/rank_robot_sys.h"
#include "module_world.h"
#include "sshare/frame/event_manager.h"
#include "sshare/tables/m_multilanguagecfg.h"
#include "sshare/tables/m_robotnamecfg.h"
#include "sshare/tables/m_robotscfg.h"

namespace rank_robot_test {
namespace {

// Steps a RankRobotSys by hand under a settable clock and checks the schedule it builds, the
// events it raises and the identities it gives out. The tables are shared singletons, so the
// fixture empties them before each test; a test puts its rows in first and calls init() after,
// then moves the clock and calls heartbeat() to make triggers due. A subscriber to event 40 copies
// each event's six integers into fired and its first pointer argument into sources, and the tests
// judge a firing by these two lists.
constexpr time_t kHour = 3600;
const std::string kPrefix = "渔友";

// The value range 100..max and the history range 2..9 are fixed so that a test can compare a whole
// event: type 7 with 4 robots and the default max arrives as {7, 4, 100, 5000, 2, 9}.
M_RobotsCFGData robot_row(int32_t id, int32_t type, std::vector<int> hours, std::vector<int> robots, int32_t max = 5000) {
  M_RobotsCFGData row;
  row.mID = id;
  row.mRankingTyep = type;
  row.mTime = std::move(hours);
  row.mNumberOfRobots = std::move(robots);
  row.mMin = 100;
  row.mMax = max;
  row.mCreateHisCountMin = 2;
  row.mCreateHisCountMax = 9;
  return row;
}

// Each field has its own offset from the index, so a mix-up between fields shows: index 2 gives
// player id 900002, vip 2, head 12 and frame 22.
M_RobotNameCFGData name_row(int32_t index, const std::string& nick) {
  M_RobotNameCFGData row;
  row.mindex = index;
  row.mNickName = nick;
  row.mPlayerId = 900000 + index;
  row.mVip = index;
  row.mHead = 10 + index;
  row.mHeadFrame = 20 + index;
  return row;
}

// Members are built in declaration order, so the clock already stands at 08:00 of day 0 when
// robots is constructed, and it outlives robots on the way out.
class RobotTest : public ::testing::Test {
 protected:
  // Runs once before the first SetUp, so the event is registered by the time a test subscribes to
  // it.
  static void SetUpTestSuite() {
    module_test::ModuleWorld::get();
    (void)registerEvent(40, "int");  // as the lobby's start-up registers it
  }
  void SetUp() override {
    // Rows left by an earlier test would otherwise turn into triggers or identities at the next
    // init().
    M_RobotsCFG::instance()->getMapData().clear();
    M_RobotNameCFG::instance()->getMapData().clear();
    auto& language = M_MultiLanguageCFG::instance()->getMapData();
    language.clear();
    M_MultiLanguageCFGData prefix;
    prefix.mID = RankRobotSys::kNamePrefixKey;
    prefix.mName = kPrefix;
    language.emplace(prefix.mID, prefix);
    world.log().clear();
    set_default_server(true);
    // The handler runs inside heartbeat(), so a test can look at fired right after the call.
    handle_ = subscribeEvent(40, [this](CMemoryBuffer* buffer, CEvent*, void* a, void*, void*) {
      std::array<int32_t, 6> ints{};
      // The reads must follow the order of writing: ranking type, robot count, minimum, maximum,
      // history minimum, history maximum.
      for (int32_t& v : ints) v = buffer->readInt();
      fired.push_back(ints);
      sources.push_back(a);
    });
  }
  // The handler captured this; left subscribed, it would write into a destroyed fixture when a
  // later test fires the event.
  void TearDown() override {
    (void)unsubscribeEvent(40, handle_);
    set_default_server(false);
  }

  static void put(const M_RobotsCFGData& row) { M_RobotsCFG::instance()->getMapData().emplace(row.mID, row); }
  // Adds whole 24-hour days, so the result is a local midnight only while no daylight-saving
  // change falls between; the tests use days 0 to 2.
  static time_t midnight(int day) { return module_test::local_time(2026, 3, 10) + day * 24 * kHour; }

  module_test::ModuleWorld& world = module_test::ModuleWorld::get();
  module_test::ScopedClock clock{midnight(0) + 8 * kHour};
  RankRobotSys robots;
  std::vector<std::array<int32_t, 6>> fired;
  // Bare addresses for comparison; nothing here owns or dereferences them.
  std::vector<void*> sources;

 private:
  int handle_ = 0;
};

TEST_F(RobotTest, EachWholePairOfHoursGivesATriggerInTheFirstPairsWindow) {
  // Two pairs of hours give two triggers, yet both carry the window 10 to 12; the second pair, 14
  // to 16, only adds a trigger.
  put(robot_row(1, 3, {10, 12, 14, 16}, {3, 5}));
  put(robot_row(2, 4, {9}, {7}));
  // Three rows are present, so ids 1 to 3 are looked up and id 4 is out of reach.
  put(robot_row(4, 5, {20, 21}, {2}));  // row 3 is missing: the walk stops at the row count
  robots.init();

  const auto& schedule = robots.schedule();
  ASSERT_EQ(schedule.count(3), 1u);
  const std::vector<RobotTrigger>& triggers = schedule.at(3);
  ASSERT_EQ(triggers.size(), 2u);
  for (std::size_t k = 0; k < triggers.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(triggers[k].robotCount, k == 0 ? 3 : 5);
    EXPECT_EQ(triggers[k].startHour, 10);
    EXPECT_EQ(triggers[k].endHour, 12);
    // The moment is drawn within the window, so only its bounds can be checked, both ends
    // included.
    EXPECT_GE(triggers[k].fireTime, midnight(0) + 10 * kHour);
    EXPECT_LE(triggers[k].fireTime, midnight(0) + 12 * kHour);
    EXPECT_FALSE(triggers[k].fired);
    EXPECT_EQ(triggers[k].minValue, 100);
    EXPECT_EQ(triggers[k].hisMax, 9);
  }
  EXPECT_EQ(schedule.count(4), 0u) << "a single hour is no window";
  EXPECT_EQ(schedule.count(5), 0u) << "row ids past the row count are not read";
}

TEST_F(RobotTest, ADueTriggerFiresOnceAndOnlyOnTheDefaultServer) {
  struct server_case {
    const char* name;
    bool default_server;
    std::size_t events;
  };
  const server_case cases[] = {{"the default server", true, 1}, {"another server", false, 0}};
  for (const server_case& c : cases) {
    SCOPED_TRACE(c.name);
    M_RobotsCFG::instance()->getMapData().clear();
    put(robot_row(1, 7, {10, 11}, {4}));
    fired.clear();
    set_default_server(c.default_server);
    clock.set(midnight(0) + 8 * kHour);
    // A new system for each case, because a fired mark would carry over from the first case to the
    // second.
    RankRobotSys sys;
    sys.init();
    sys.heartbeat(1.0);
    EXPECT_TRUE(fired.empty()) << "not due yet";
    // One second past the window's end makes the trigger due whichever moment was drawn.
    clock.set(midnight(0) + 11 * kHour + 1);
    sys.heartbeat(1.0);
    // A repeat at the same clock time: the fired mark has to stop a second event.
    sys.heartbeat(1.0);
    ASSERT_EQ(fired.size(), c.events);
    if (c.events == 0) continue;
    EXPECT_EQ(fired[0], (std::array<int32_t, 6>{7, 4, 100, 5000, 2, 9}));
    // The cast matters: a base part may lie at another address than the whole object, and a
    // comparison of void pointers adjusts nothing.
    EXPECT_EQ(sources[0], static_cast<game_sys_base*>(&sys));
    EXPECT_TRUE(sys.schedule().at(7)[0].fired);
  }
}

TEST_F(RobotTest, ATriggerWithoutRobotsOrMaxIsMarkedFiredWithoutAnEvent) {
  put(robot_row(1, 1, {10, 11}, {0}));
  put(robot_row(2, 2, {10, 11}, {3}, 0));
  put(robot_row(3, 13, {10, 11}, {3}));  // ranking types beyond 12 never fire
  robots.init();
  clock.set(midnight(0) + 11 * kHour + 1);
  robots.heartbeat(1.0);
  EXPECT_TRUE(fired.empty());
  EXPECT_TRUE(robots.schedule().at(1)[0].fired);
  EXPECT_TRUE(robots.schedule().at(2)[0].fired);
  // Unlike the two rows above, a type out of range leaves the trigger unmarked.
  EXPECT_FALSE(robots.schedule().at(13)[0].fired);
}

TEST_F(RobotTest, AStartAfterTheWindowSkipsTheDayAndMidnightDrawsTheNextOne) {
  put(robot_row(1, 2, {10, 12}, {3}));
  // 15:00 lies after the latest possible draw, 12:00, so the trigger is past due for certain.
  clock.set(midnight(0) + 15 * kHour);
  robots.init();
  EXPECT_TRUE(robots.schedule().at(2)[0].fired) << "its moment had passed at the start";
  robots.heartbeat(1.0);
  EXPECT_TRUE(fired.empty());

  // The clock moves before on_new_day(), because the new moment is drawn for the day the clock
  // shows.
  clock.set(midnight(1) + 1);
  robots.on_new_day();
  const RobotTrigger& trigger = robots.schedule().at(2)[0];
  EXPECT_FALSE(trigger.fired);
  EXPECT_GE(trigger.fireTime, midnight(1) + 10 * kHour);
  EXPECT_LE(trigger.fireTime, midnight(1) + 12 * kHour);
  clock.set(midnight(1) + 13 * kHour);
  robots.heartbeat(1.0);
  EXPECT_EQ(fired.size(), 1u);
}

TEST_F(RobotTest, WithoutNameRowsEveryIdentityIsGenerated) {
  robots.init();
  for (int call = 0; call < 3; ++call) {
    SCOPED_TRACE(call);
    std::string name;
    int id = 0, vip = 0, head = 0, frame = 0;
    EXPECT_TRUE(robots.getRobotInfo(name, id, vip, head, frame));
    EXPECT_GE(id, 10099001);
    EXPECT_LE(id, 10099500);
    // The name carries the id less 10000000: id 10099001 gives the prefix followed by 99001.
    EXPECT_EQ(name, kPrefix + std::to_string(id - 10000000));
    EXPECT_EQ(vip, 5);
    EXPECT_EQ(head, 1300);
    EXPECT_EQ(frame, 1499);
  }
  std::size_t exhausted = 0;
  // The comparison adds 1 for each matching line, so three calls must log the line three times.
  for (const std::string& line : world.log().error_lines()) exhausted += line == "机器人昵称ID耗尽";
  EXPECT_EQ(exhausted, 3u);
}

TEST_F(RobotTest, NameRowsAreHandedOutOnceADayThenGenerated) {
  auto& names = M_RobotNameCFG::instance()->getMapData();
  names.emplace(1, name_row(1, "甲"));
  names.emplace(2, name_row(2, "乙"));
  robots.init();
  // The second round shows that on_new_day() makes the same rows available again.
  for (int day = 0; day < 2; ++day) {
    SCOPED_TRACE(day);
    std::set<std::string> handed;
    for (int call = 0; call < 2; ++call) {
      std::string name;
      int id = 0, vip = 0, head = 0, frame = 0;
      ASSERT_TRUE(robots.getRobotInfo(name, id, vip, head, frame));
      // The order of handing out is not fixed, so the row is recognised by its name; a wrong name
      // counts as row 2 here and fails the set comparison below.
      const int index = name == "甲" ? 1 : 2;
      EXPECT_EQ(id, 900000 + index);
      EXPECT_EQ(vip, index);
      EXPECT_EQ(head, 10 + index);
      EXPECT_EQ(frame, 20 + index);
      handed.insert(name);
    }
    // A name given twice would leave a single element in the set.
    EXPECT_EQ(handed, (std::set<std::string>{"甲", "乙"}));
    std::string third;
    int id = 0, vip = 0, head = 0, frame = 0;
    ASSERT_TRUE(robots.getRobotInfo(third, id, vip, head, frame));
    EXPECT_EQ(vip, 5);
    EXPECT_EQ(third, kPrefix + std::to_string(id - 10000000));
    // With two rows the lowest generated id is 10099000 + 2 + 1, against 10099001 when there are
    // none.
    EXPECT_GE(id, 10099003) << "generated ids start past the rows";
    clock.set(midnight(day + 1) + 1);
    robots.on_new_day();
  }
}

TEST_F(RobotTest, AMissingPrefixRowGivesAnEmptyPrefixAndATableError) {
  // Takes out the row SetUp had put in, before init() can see it.
  M_MultiLanguageCFG::instance()->getMapData().clear();
  robots.init();
  EXPECT_EQ(robots.name_prefix(), "");
  EXPECT_TRUE(world.log().has_error("NewAccountName"));
}

}  // namespace
}  // namespace rank_robot_test

// The operation activities' schedule: the day load from "global_activity_cfg" on the
// configuration database, the open test, today's activities and the announcements of
// event 34 in its host form; the midnight's load through the database's worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "game_brinemor/systems/operation_activity/operation_activity_records.h"
#include "game_brinemor/systems/operation_activity/operation_activity_sys.h"
#include "module_world.h"
#include "sshare/db/bson_doc.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/tool_helper.h"

namespace operation_activity_test {
namespace {

constexpr const char* kConfDb = "schedule_conf";
constexpr int32_t kAlways = OperationActivitySys::kAlwaysOpenActivity;
constexpr int32_t kGrandPrix = 200011;
constexpr int32_t kCrab = 200000;
constexpr int32_t kNationalDay = 190720;
constexpr time_t kDay = 24 * 3600;

// One event 34 as the host sees it.
struct announced {
  int32_t id;
  int32_t state;
  std::set<int32_t> ids;  // the set of the second pointer
  bool operator==(const announced& o) const { return id == o.id && state == o.state && ids == o.ids; }
};
std::ostream& operator<<(std::ostream& out, const announced& a) {
  out << "{" << a.id << "," << a.state << ":";
  for (int32_t id : a.ids) out << " " << id;
  return out << "}";
}

bson_date date_of(time_t t) { return bson_date{static_cast<int64_t>(t) * 1000}; }

bson_doc schedule_doc(int32_t id, time_t start, time_t end) {
  return bson_doc().add("activityIds", id).add("startTime", date_of(start)).add("endTime", date_of(end));
}

class ScheduleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_test::ModuleWorld& world = module_test::ModuleWorld::get();
    db_conf::get_instance()->init(world.mongo().host_port(), kConfDb);
    writer().init(world.mongo().host_port(), kConfDb);
    (void)registerEvent(34, "int");  // as the lobby's start-up registers it
  }

  void SetUp() override {
    (void)writer().clearTable(tbl_global_activity_cfg);
    world.log().clear();
    handle_ = subscribeEvent(34, [this](CMemoryBuffer* buffer, CEvent*, void* a, void* b, void*) {
      announced e{};
      e.id = buffer->readInt();
      e.state = buffer->readInt();
      if (b) e.ids = *static_cast<const std::set<int32_t>*>(b);
      sources.push_back(a);
      events.push_back(e);
    });
    ASSERT_NE(handle_, 0);
    sys.init();
  }

  void TearDown() override { (void)unsubscribeEvent(34, handle_); }

  static db_base& writer() {
    static db_base conf;
    return conf;
  }
  static void put(const bson_doc& doc) { EXPECT_EQ(writer().insert(tbl_global_activity_cfg, doc), ""); }

  // Midnight of the fixed day and the module clock at `hour` of a day after it.
  static time_t day(int offset) { return module_test::local_time(2026, 3, 10) + offset * kDay; }
  void at(int offset, int hour) { clock.set(day(offset) + hour * 3600); }

  module_test::ModuleWorld& world = module_test::ModuleWorld::get();
  module_test::ScopedClock clock{day(0) + 11 * 3600};
  OperationActivitySys sys;
  std::vector<announced> events;
  std::vector<void*> sources;  // the first pointer of each event

 private:
  int handle_ = 0;
};

TEST_F(ScheduleTest, WithoutDocumentsOnlyTheAlwaysOpenActivityRuns) {
  for (int32_t id : {kAlways, kGrandPrix, kCrab}) EXPECT_FALSE(sys.isActivityOpen(id)) << "before the load: " << id;

  EXPECT_TRUE(sys.load());
  EXPECT_TRUE(sys.isActivityOpen(kAlways));
  for (int32_t id : {kGrandPrix, kCrab, kNationalDay, 0}) EXPECT_FALSE(sys.isActivityOpen(id)) << id;
  EXPECT_EQ(events, (std::vector<announced>{{kAlways, 1, {kAlways}}}));
  EXPECT_EQ(sources, (std::vector<void*>{static_cast<game_sys_base*>(&sys)}));
  EXPECT_FALSE(sys.getActivity(kAlways));
}

TEST_F(ScheduleTest, ADocumentSpanningTodayIsLoggedAnnouncedAndKeepsItsTimes) {
  const time_t start = day(-1) + 9 * 3600;
  const time_t end = day(1) + 22 * 3600;
  put(schedule_doc(kGrandPrix, start, end));

  EXPECT_TRUE(sys.load());
  const std::string line = "读取今日(" + ToolHelper::formatTime(day(0)) + ")活动: 200011 开始:" +
                           ToolHelper::formatTime(start) + " 结束:" + ToolHelper::formatTime(end);
  const std::vector<std::string> lines = world.log().info_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  EXPECT_EQ(ToolHelper::formatTime(day(0)), "2026-03-10 00:00:00");
  const std::set<int32_t> today{kGrandPrix, kAlways};
  EXPECT_EQ(events, (std::vector<announced>{{kGrandPrix, 1, today}, {kAlways, 1, today}}));
  const auto info = sys.getActivity(kGrandPrix);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->activityId, kGrandPrix);
  EXPECT_EQ(info->startTime, start);
  EXPECT_EQ(info->endTime, end);
  EXPECT_TRUE(sys.isActivityOpen(kGrandPrix));
  // The schedule door hands the same span; an activity without one leaves the values.
  const activity_schedule& door = sys;
  int64_t from = -1;
  int64_t to = -1;
  EXPECT_TRUE(door.span(kGrandPrix, from, to));
  EXPECT_EQ(from, start);
  EXPECT_EQ(to, end);
  from = to = -1;
  EXPECT_FALSE(door.span(kAlways, from, to));
  EXPECT_FALSE(door.span(kCrab, from, to));
  EXPECT_EQ(from, -1);
  EXPECT_EQ(to, -1);
}

TEST_F(ScheduleTest, DocumentsOfOneDayAreReadOneByOne) {
  // The documents in query order: an id twice (the later times win), a double id between
  // two good neighbours.
  put(schedule_doc(kCrab, day(-3), day(3)));
  put(bson_doc().add("activityIds", 190721.0).add("startTime", date_of(day(-1))).add("endTime", date_of(day(1))));
  put(schedule_doc(kGrandPrix, day(-2), day(2)));
  put(schedule_doc(kGrandPrix, day(-1), day(4)));
  put(bson_doc().add("startTime", date_of(day(-1))).add("endTime", date_of(day(1))));

  EXPECT_TRUE(sys.load());
  const std::set<int32_t> today{kCrab, kGrandPrix, kAlways};
  EXPECT_EQ(events, (std::vector<announced>{{kCrab, 1, today}, {kGrandPrix, 1, today}, {kAlways, 1, today}}));
  EXPECT_FALSE(sys.isActivityOpen(190721));
  const auto grand_prix = sys.getActivity(kGrandPrix);
  ASSERT_TRUE(grand_prix);
  EXPECT_EQ(grand_prix->startTime, day(-1));
  EXPECT_EQ(grand_prix->endTime, day(4));
  EXPECT_TRUE(world.log().has_error("190721")) << "the skipped document is named";
}

TEST_F(ScheduleTest, MoreThanTwoHundredFiftyFiveDocumentsAreAllRead) {
  constexpr int32_t kCount = 256;
  for (int32_t id = 1; id <= kCount; ++id) put(schedule_doc(id, day(-1), day(1)));

  EXPECT_TRUE(sys.load());
  for (int32_t id : {1, 255, 256}) EXPECT_TRUE(sys.isActivityOpen(id)) << id;
  EXPECT_EQ(events.size(), static_cast<std::size_t>(kCount + 1));
}

TEST_F(ScheduleTest, MidnightAnnouncesYesterdaysEndsBeforeTodaysActivities) {
  put(schedule_doc(kNationalDay, day(-2), day(0) + 12 * 3600));  // its last day is day 0
  put(schedule_doc(kGrandPrix, day(-1), day(5)));
  EXPECT_TRUE(sys.load());
  EXPECT_TRUE(sys.isActivityOpen(kNationalDay));
  events.clear();

  at(1, 0);
  sys.on_new_day();
  const std::set<int32_t> today{kGrandPrix, kAlways};
  EXPECT_EQ(events, (std::vector<announced>{
                        {kNationalDay, 0, {kNationalDay}}, {kGrandPrix, 1, today}, {kAlways, 1, today}}));
  EXPECT_FALSE(sys.isActivityOpen(kNationalDay));

  events.clear();
  at(2, 0);
  sys.on_new_day();
  EXPECT_EQ(events, (std::vector<announced>{{kGrandPrix, 1, today}, {kAlways, 1, today}})) << "nothing ended";

  // A start in the middle of a day knows no yesterday and announces no end.
  events.clear();
  OperationActivitySys restarted;
  restarted.init();
  at(1, 15);
  EXPECT_TRUE(restarted.load());
  EXPECT_EQ(events, (std::vector<announced>{{kGrandPrix, 1, today}, {kAlways, 1, today}}));
}

TEST_F(ScheduleTest, ADayWhoseQueryFindsNothingKeepsWhatTheDayBeforeLoadedForIt) {
  put(schedule_doc(kCrab, day(-1), day(1)));
  EXPECT_TRUE(sys.load());
  // The documents are gone (or the database fails) before midnight.
  (void)writer().clearTable(tbl_global_activity_cfg);

  at(1, 0);
  sys.on_new_day();
  EXPECT_TRUE(sys.isActivityOpen(kCrab)) << "tomorrow's ids read the day before";
  EXPECT_FALSE(sys.getActivity(kCrab)) << "tomorrow's documents fill no activity";
}

// The configuration database's worker as the engine installs it, for one test.
struct installed_conf_worker {
  db_worker worker{*db_conf::get_instance()};
  installed_conf_worker() {
    worker.start();
    db_conf::get_instance()->set_worker(&worker);
  }
  ~installed_conf_worker() {
    db_conf::get_instance()->set_worker(nullptr);
    worker.stop();
  }
};

TEST_F(ScheduleTest, MidnightReadsThroughTheWorkerAndTheTickDoesNotWaitOnAStalledServer) {
  constexpr std::chrono::seconds kSettle{20};
  put(schedule_doc(kNationalDay, day(-2), day(0) + 12 * 3600));  // its last day is day 0
  EXPECT_TRUE(sys.load());
  // Stored after the day's load: only the midnight's own read can know it.
  put(schedule_doc(kGrandPrix, day(1), day(3)));
  installed_conf_worker conf;
  // The worker's client is connected before the server stops.
  bool warmed = false;
  read_sorted_later(*db_conf::get_instance(), tbl_global_activity_cfg, bson_doc(), bson_doc(), 1,
                    [&warmed](bool ok, std::vector<bson_doc>) { warmed = ok; });
  ASSERT_TRUE(conf.worker.settle_all(kSettle));
  conf.worker.pump();
  ASSERT_TRUE(warmed);
  events.clear();

  world.mongo().pause();
  at(1, 0);
  sys.on_new_day();  // returns while the server does not answer
  conf.worker.pump();
  EXPECT_TRUE(sys.isLoading());
  EXPECT_TRUE(events.empty()) << "nothing announced before the read returns";
  EXPECT_TRUE(sys.isActivityOpen(kNationalDay)) << "yesterday's schedule until then";
  EXPECT_FALSE(sys.isActivityOpen(kGrandPrix));
  world.mongo().resume();
  ASSERT_TRUE(conf.worker.settle_all(kSettle));
  EXPECT_TRUE(events.empty()) << "answers wait for the tick";
  conf.worker.pump();

  EXPECT_FALSE(sys.isLoading());
  const std::set<int32_t> today{kGrandPrix, kAlways};
  EXPECT_EQ(events, (std::vector<announced>{
                        {kNationalDay, 0, {kNationalDay}}, {kGrandPrix, 1, today}, {kAlways, 1, today}}));
  EXPECT_FALSE(sys.isActivityOpen(kNationalDay));
  EXPECT_TRUE(sys.isActivityOpen(kGrandPrix));
  const auto grand_prix = sys.getActivity(kGrandPrix);
  ASSERT_TRUE(grand_prix);
  EXPECT_EQ(grand_prix->startTime, day(1));
}

TEST_F(ScheduleTest, ALoadBegunLaterDropsTheAnswersOfAnEarlierOne) {
  put(schedule_doc(kCrab, day(0), day(1)));
  installed_conf_worker conf;
  at(1, 0);
  sys.on_new_day();
  // The start's own load, made meanwhile, takes the day first.
  EXPECT_TRUE(sys.load());
  EXPECT_FALSE(sys.isLoading());
  const std::vector<announced> loaded = events;
  ASSERT_TRUE(conf.worker.settle_all(std::chrono::seconds(20)));
  conf.worker.pump();
  EXPECT_EQ(events, loaded) << "the earlier load's answers are dropped";
  EXPECT_TRUE(sys.isActivityOpen(kCrab));
}

}  // namespace
}  // namespace operation_activity_test

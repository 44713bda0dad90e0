// The record sync request (10208) through the registry, the statistics pump and the log
// database: each reported guide step becomes one event 10 {49, step, count} with the
// player, nothing is answered, at most 32 records of a message are reported, and the
// pump counts the step in today's "pumpNewGuildLosePoint" (some steps once per player).
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fish_protocol.pb.h"
#include "game_brinemor/proc/proc_fish_records.h"
#include "module_world.h"
#include "sshare/db/db_log.h"
#include "sshare/frame/logger.h"
#include "stats_fixture.h"
#include "host/host_records.h"

namespace stats_test {
namespace {

using module_test::number_of;
using proc_test::request;

constexpr const char* kGuide = "pumpNewGuildLosePoint";
// The bit step 0 leaves in the player's NewPlayerCheckMap. The pump test sets the map to 0 first
// and expects exactly this value at the end, so steps 3 and 12 must leave no bit of their own.
constexpr long long kClickStartBit = 0x4000;

// (step, count) pairs; param is set to a value no one reads.
boost::shared_ptr<fish_protocols::packetc2l_syn_record_info> records(const std::vector<std::pair<int, int>>& list) {
  auto msg = boost::make_shared<fish_protocols::packetc2l_syn_record_info>();
  for (const auto& [step, count] : list) {
    fish_protocols::recordInfo* r = msg->add_recordlist();
    r->set_type(step);
    r->set_param(99);
    r->set_count(count);
  }
  return msg;
}

// Keeps the warning lines; everything else goes to the world's log.
class WarnLog final : public CLOG {
 public:
  // Keeps a reference, so the log passed in must outlive this object.
  explicit WarnLog(CLOG& next) : next_(next) {}
  // Formats into a fixed buffer, so a line longer than 511 characters is cut. One call adds one
  // line, which lets the tests count warnings by the size of lines.
  void warnFmt(const char* fmt, ...) override {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    lines.push_back(text);
  }
  void error(const char* text) override { next_.error(text); }
  std::vector<std::string> lines;

 private:
  CLOG& next_;
};

// Reads one field of the guide record whose genTime is today's stamp. More than one record for the
// day fails the test but does not stop it, and the first is then read. A missing record and a NaN
// from number_of both come back as 0, so callers can't tell "never written" from zero.
double guide_count(module_test::ModuleWorld& world, const char* field) {
  const std::vector<bson_doc> docs = world.log_docs(kGuide, bson_doc().add("genTime", fish_space::log_day_stamp()));
  EXPECT_LE(docs.size(), 1u);
  if (docs.empty()) return 0;
  const double n = number_of(docs.front(), field);
  return std::isnan(n) ? 0 : n;
}

using RecordSync = StatsTest;

TEST_F(RecordSync, EachStepInRangeBecomesOneEventWithThePlayerAndNothingIsAnswered) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> sent;
    std::vector<std::vector<int>> events;
  } cases[] = {
      {"steps 3, 17, -1", {{3, 7}, {17, 1}, {-1, 1}}, {{49, 3, 7}}},
      {"empty list", {}, {}},
      {"the bounds 0 and 16", {{16, 2}, {0, 5}}, {{49, 16, 2}, {49, 0, 5}}},
      {"the same step twice, in order", {{5, 1}, {5, 2}}, {{49, 5, 1}, {49, 5, 2}}},
  };
  const int64_t id = 71001;
  auto p = join(id);
  // Taken after the join, so what the join itself sent doesn't count as a reply.
  const std::size_t sent_before = p->sent().size();
  for (const Case& c : cases) {
    clear_stat_events();
    EXPECT_TRUE(request(p, records(c.sent))) << c.name;
    std::vector<std::vector<int>> got;
    for (const stat_event& e : stat_events()) {
      got.push_back(e.ints);
      // Compared by address: the event must carry this very player object, not just an equal id.
      EXPECT_EQ(e.arg_b, player(id).get()) << c.name;
    }
    EXPECT_EQ(got, c.events) << c.name;
  }
  EXPECT_EQ(p->sent().size(), sent_before) << "no reply";
}

TEST_F(RecordSync, AMessageReportsAtMost32RecordsWithOneWarning) {
  struct Case {
    const char* name;
    // The out-of-range records are put first in the message. With 8 of them and 32 in range the
    // message holds 40 records, yet all 32 are reported without a warning: skipped records don't
    // use up the limit.
    int in_range, out_of_range;
    std::size_t events, warnings;
  } cases[] = {
      {"40 records", 40, 0, 32, 1},
      {"32 records", 32, 0, 32, 0},
      {"32 in range among 8 out of range", 32, 8, 32, 0},
  };
  auto p = join(72001);
  CLOG& world_log = world.log();
  for (const Case& c : cases) {
    std::vector<std::pair<int, int>> list;
    for (int i = 0; i < c.out_of_range; ++i) list.push_back({17, 1});
    for (int i = 0; i < c.in_range; ++i) list.push_back({10, 1});
    WarnLog warnings(world_log);
    // The capturing logger is in place for the request alone. It lives on this iteration's stack,
    // so the world's log must be set again before the iteration ends, or the global logger would
    // point at a dead object.
    set_logger(&warnings);
    clear_stat_events();
    const bool answered = request(p, records(list));
    set_logger(&world_log);
    EXPECT_TRUE(answered) << c.name;
    EXPECT_EQ(stat_events().size(), c.events) << c.name;
    EXPECT_EQ(warnings.lines.size(), c.warnings) << c.name;
  }
  EXPECT_EQ(fish_space::kMaxSyncedRecords, 32);
}

TEST_F(RecordSync, ThePumpCountsTheStepsInTodaysGuideRecord) {
  const int64_t id = 73001;
  auto p = join(id);
  auto logic = player(id);
  world.clear_log(kGuide);
  // Starts with no step marked, so the first step 0 below is counted whatever the join left in the
  // map.
  logic->NewPlayerCheckMap().set(0);
  // The cases build on each other: neither the log nor the map is reset between them. Step 0 is
  // sent three times over two messages and its count stays 1, and the last case reads that same 1
  // to show that step 12 changed nothing there.
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> sent;
    const char* field;
    double count;
  } cases[] = {
      {"step 3 twice: counted each time", {{3, 1}, {3, 1}}, "killFirstFish", 2},
      {"step 0 twice: counted once", {{0, 1}, {0, 1}}, "clickStartGame", 1},
      {"step 0 again in a later message: not counted", {{0, 1}}, "clickStartGame", 1},
      {"step 12: nothing written", {{12, 1}}, "clickStartGame", 1},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(request(p, records(c.sent))) << c.name;
    EXPECT_EQ(guide_count(world, c.field), c.count) << c.name;
  }
  EXPECT_EQ(logic->NewPlayerCheckMap().get(), kClickStartBit);
  EXPECT_TRUE(logic->NewPlayerCheckMap().is_changed());
}

TEST_F(RecordSync, AHostPlayerWithoutAPlayerIsIgnored) {
  // Made directly and never joined, so no player stands behind it. The request still counts as
  // handled, hence the true.
  auto stray = boost::make_shared<host::host_player>(74001, "stray");
  EXPECT_TRUE(request(stray, records({{3, 1}})));
  EXPECT_TRUE(stat_events().empty());
  EXPECT_TRUE(stray->sent().empty());
}

}  // namespace
}  // namespace stats_test

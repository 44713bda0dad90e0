// Runs under TZ=Asia/Shanghai and TZ=UTC (two ctest entries); expectations are local.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "sshare/db/field.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"

namespace tool_helper_test {

namespace bg = boost::gregorian;

// Seconds east of UTC of the zone the test runs in (neither zone has daylight saving).
long zone_offset() {
  // A value other than Asia/Shanghai, or none at all, counts as UTC. Shanghai is 8 × 3600 = 28800
  // seconds ahead.
  const char* tz = std::getenv("TZ");
  return tz && std::strcmp(tz, "Asia/Shanghai") == 0 ? 28800 : 0;
}

// timegm reads the parts as UTC whatever TZ says, so the expected values do not rest on the
// conversions under test. The tm structure counts years from 1900 and months from 0, hence the two
// subtractions.
time_t utc(int y, int mo, int d, int h, int mi, int s) {
  std::tm parts{};
  parts.tm_year = y - 1900;
  parts.tm_mon = mo - 1;
  parts.tm_mday = d;
  parts.tm_hour = h;
  parts.tm_min = mi;
  parts.tm_sec = s;
  return timegm(&parts);
}

// Local midnight comes earlier in absolute time the further east the zone lies: local(2026, 3, 2)
// under Shanghai is 2026-03-01 16:00 UTC. It knows the zone of the run alone, so a test that
// switches zones has to give its times through utc().
time_t local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return utc(y, mo, d, h, mi, s) - zone_offset();
}

// Keeps a copy of each error text, so a test can check both how many errors were reported and
// their exact wording.
struct RecordingLogger : CLOG {
  std::vector<std::string> errors;
  void error(const char* text) override { errors.push_back(text); }
};

// The clock and the logger are process-wide, so each test has to hand them back. Setting the time
// to 0 returns to the system clock, and the logger is detached before log_ is destroyed with the
// fixture.
class ToolHelperTest : public ::testing::Test {
 protected:
  void SetUp() override { set_logger(&log_); }
  void TearDown() override {
    clock()->setTime(0);
    set_logger(nullptr);
  }
  static ToolHelper* clock() { return ToolHelper::get_instance(); }
  RecordingLogger log_;
};

// Guards the other expectations: if the process zone and zone_offset() disagreed, the local times
// in this suite would be off by hours.
TEST_F(ToolHelperTest, ZoneIsTheOneTheTestAsksFor) {
  ASSERT_NE(std::getenv("TZ"), nullptr);
  EXPECT_EQ(dateToTime(bg::date(2026, 3, 2)), local(2026, 3, 2));
}

TEST_F(ToolHelperTest, WeekIndexTurnsAtLocalMondayMidnight) {
  struct Case {
    time_t at;
    int64_t week;
  } cases[] = {
      {local(2026, 3, 1, 23, 0, 0), 2929},  // Sunday
      {local(2026, 3, 2, 0, 0, 0), 2930},   // Monday
      {local(1970, 1, 5, 0, 0, 0), 0},
  };
  for (const Case& c : cases) {
    clock()->setTime(c.at);
    EXPECT_EQ(clock()->getWeekIndex(), c.week) << c.at;
  }
}

TEST_F(ToolHelperTest, SetClockAndLocalMidnights) {
  time_t now = local(2026, 3, 2, 10, 15, 30);  // a Monday
  clock()->setTime(now);
  time_t got = clock()->getTime();
  // The set clock keeps running, so up to two seconds may pass between setting and reading it.
  EXPECT_GE(got, now);
  EXPECT_LE(got, now + 2);
  EXPECT_EQ(clock()->getToday(), bg::date(2026, 3, 2));
  EXPECT_EQ(clock()->getTodayZeroTime(), local(2026, 3, 2));
  // Asked on a Monday, the answer is the Monday a week later, not the one already begun.
  EXPECT_EQ(clock()->getNextMondayTime(), local(2026, 3, 9));
  EXPECT_EQ(getTomorrowZeroTime(), local(2026, 3, 3));
  EXPECT_EQ(getDayZeroTime(-2), local(2026, 2, 28));
  EXPECT_EQ(ToolHelper::getTodayNumber(), 20260302);
  // Dividing by 100 drops the seconds, which may have moved on: 20260302101530 becomes
  // 202603021015.
  EXPECT_EQ(ToolHelper::getNowNumber() / 100, 202603021015LL);
  EXPECT_EQ(clock()->getNow().date(), bg::date(2026, 3, 2));

  clock()->setTime(local(2026, 3, 1, 12));  // a Sunday
  EXPECT_EQ(clock()->getNextMondayTime(), local(2026, 3, 2));

  // Zero is not taken as the year 1970; it ends the set time, and the clock follows the system
  // again.
  clock()->setTime(0);
  EXPECT_LE(std::abs(clock()->getTime() - std::time(nullptr)), 1);
}

// The day start is kept between calls: it must follow the clock wherever it is set, and
// move on by itself when the clock passes a local midnight.
TEST_F(ToolHelperTest, DayStartFollowsClockChanges) {
  struct Case {
    time_t at;
    time_t day_start;
    bg::date today;
  } cases[] = {
      {local(2026, 3, 2, 10, 0, 0), local(2026, 3, 2), bg::date(2026, 3, 2)},
      {local(2026, 3, 1, 23, 0, 0), local(2026, 3, 1), bg::date(2026, 3, 1)},  // set back across midnight
      {local(2026, 3, 1, 0, 0, 0), local(2026, 3, 1), bg::date(2026, 3, 1)},
      {local(2026, 3, 5, 0, 0, 0), local(2026, 3, 5), bg::date(2026, 3, 5)},   // set forward by days
      {local(2026, 3, 4, 23, 59, 59), local(2026, 3, 4), bg::date(2026, 3, 4)},
  };
  // Each asked first for the date, then for the day start, and the other way round.
  for (bool date_first : {true, false}) {
    for (const Case& c : cases) {
      clock()->setTime(c.at);
      if (date_first) {
        EXPECT_EQ(clock()->getToday(), c.today) << c.at;
      }
      EXPECT_EQ(clock()->getTodayZeroTime(), c.day_start) << c.at;
      EXPECT_EQ(clock()->getToday(), c.today) << c.at;
    }
  }
}

// Waits (at most about two seconds) until the set clock has passed `time`.
void wait_past(time_t time) {
  // The number of polls is bounded so that a clock standing still makes the checks after the wait
  // fail instead of hanging the test.
  for (int i = 0; i < 300 && ToolHelper::get_instance()->getTime() <= time; ++i) usleep(10000);
}

// A zone for the length of a scope; the clock is set again inside it.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    const char* old = std::getenv("TZ");
    if (old) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    if (old_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", old_.c_str(), 1);
    }
    tzset();
  }

 private:
  std::string old_;
};

TEST_F(ToolHelperTest, DayStartMovesOnAtMidnightWhileTheClockRuns) {
  // One second before midnight, then past it without setting the clock again: in the
  // zone of the run, and on the day Berlin puts its clocks forward (a day of 23 hours).
  struct Case {
    const char* zone;  // null: the run's own
    time_t before;     // local 23:59:59
    time_t day_start;
    time_t next_day_start;
    bg::date today;
  } cases[] = {
      {nullptr, local(2026, 3, 2, 23, 59, 59), local(2026, 3, 2), local(2026, 3, 3), bg::date(2026, 3, 2)},
      {"Europe/Berlin", utc(2026, 3, 29, 21, 59, 59), utc(2026, 3, 28, 23, 0, 0), utc(2026, 3, 29, 22, 0, 0),
       bg::date(2026, 3, 29)},
  };
  for (const Case& c : cases) {
    // The zone has to be in force before the clock is set, since the day start is worked out from
    // the local zone. It lasts until the end of this pass through the loop.
    std::unique_ptr<ScopedZone> zone = c.zone ? std::make_unique<ScopedZone>(c.zone) : nullptr;
    clock()->setTime(c.before);
    EXPECT_EQ(clock()->getTodayZeroTime(), c.day_start) << (c.zone ? c.zone : "run zone");
    EXPECT_EQ(clock()->getToday(), c.today) << (c.zone ? c.zone : "run zone");
    wait_past(c.before);
    // No setTime lies between the two dates, so the new day can come only from the running clock.
    EXPECT_EQ(clock()->getToday(), c.today + bg::days(1)) << (c.zone ? c.zone : "run zone");
    EXPECT_EQ(clock()->getTodayZeroTime(), c.next_day_start) << (c.zone ? c.zone : "run zone");
    clock()->setTime(0);
  }
}

TEST_F(ToolHelperTest, NextWeekdayFromWednesday) {
  bg::date wednesday(2026, 3, 4);
  // Weekday 5 is still ahead in the same week, while 1 has passed and leads into the next. Asking
  // for 3 on a Wednesday gives the one seven days later, not the day itself.
  EXPECT_EQ(getNextWeekdayZeroTime(wednesday, 5), local(2026, 3, 6));
  EXPECT_EQ(getNextWeekdayZeroTime(wednesday, 1), local(2026, 3, 9));
  EXPECT_EQ(getNextWeekdayZeroTime(wednesday, 3), local(2026, 3, 11));
  // The lists hold the starts and the ends, which gives the ranges 1 to 2 and 6 to 7. Wednesday is
  // 3 and falls between them; Sunday counts as 7 and falls in the second.
  EXPECT_TRUE(ToolHelper::isWeekdayInRanges(local(2026, 3, 4, 12), {1, 6}, {2, 7}) == false);
  EXPECT_TRUE(ToolHelper::isWeekdayInRanges(local(2026, 3, 1, 12), {1, 6}, {2, 7}));
}

// The next half or full hour of the local clock, never the moment itself; the field holds
// what is answered.
TEST_F(ToolHelperTest, NextHalfHourIsTheFollowingBoundary) {
  struct Case {
    time_t at;
    time_t next;
  } cases[] = {
      {local(2026, 3, 2, 10, 29, 59), local(2026, 3, 2, 10, 30, 0)},
      {local(2026, 3, 2, 10, 30, 0), local(2026, 3, 2, 11, 0, 0)},
      {local(2026, 3, 2, 10, 0, 0), local(2026, 3, 2, 10, 30, 0)},
      {local(2026, 3, 2, 23, 45, 10), local(2026, 3, 3, 0, 0, 0)},
  };
  // The clock is held because a running one could tick from 10:29:59 to 10:30:00 before the call,
  // and the answer would then be 11:00.
  clock()->holdTime(true);
  for (const Case& c : cases) {
    clock()->setTime(c.at);
    Tfield<long long> field;
    EXPECT_EQ(next_half_hour_time(field), c.next) << c.at;
    EXPECT_EQ(field.get(), c.next) << c.at;
  }
  // TearDown does not release the hold, so it is released here for the tests that follow.
  clock()->holdTime(false);
}

TEST_F(ToolHelperTest, FormattingIsUtcPlus8AndDates) {
  // Formatting adds eight hours whatever the zone of the run: 16:00 UTC is midnight of the next
  // day in both runs. formatDateOfTime below goes by the local zone instead.
  EXPECT_EQ(ToolHelper::formatTime(utc(2026, 3, 1, 16, 0, 0)), "2026-03-02 00:00:00");
  // The second argument is a number of days to add, and it carries over the month's end.
  EXPECT_EQ(ToolHelper::formatDate(bg::date(2026, 2, 28), 1), "2026-03-01");
  EXPECT_EQ(ToolHelper::formatDate(bg::date(2026, 3, 1), 0), "2026-03-01");
  EXPECT_EQ(ToolHelper::formatDateOfTime(local(2026, 12, 31, 23, 59, 59)), "2026-12-31");
  EXPECT_EQ(timeToDate(local(2026, 3, 2)), bg::date(2026, 3, 2));
  // A date that is not a date and an infinite time have no seconds to give, and both convert to 0.
  EXPECT_EQ(dateToTime(bg::date(bg::not_a_date_time)), 0);
  EXPECT_EQ(ptimeToTime(boost::posix_time::ptime(boost::posix_time::pos_infin)), 0);
  EXPECT_STREQ(format06d(42), "000042");
  EXPECT_EQ(int_to_string(-7), "-7");
}

TEST_F(ToolHelperTest, AddClamped) {
  struct Case {
    int64_t value, delta;
    int min;
    int64_t max, want;
  } cases[] = {
      {10, 0, 20, 30, 10}, {10, 25, 0, 30, 30}, {10, -25, 0, 30, 0}, {10, 5, 20, 30, 20},
      {10, 5, 0, 30, 15},
  };
  for (const Case& c : cases)
    EXPECT_EQ(addClamped(c.value, c.delta, c.min, c.max), c.want) << c.value << "+" << c.delta;
}

TEST_F(ToolHelperTest, ParseTime1) {
  struct Case {
    const char* text;
    bool emptyAllowed;
    bool ok;
    time_t want;  // when ok; otherwise the result stays at its sentinel
  } cases[] = {
      {"2026-3-2 8:05:00", false, true, local(2026, 3, 2, 8, 5, 0)},
      {"  2026-03-02\t08:05:09", false, true, local(2026, 3, 2, 8, 5, 9)},
      {"2026-03-01 25:00:00", false, true, local(2026, 3, 2, 1, 0, 0)},
      {"2026-03-02 08:05", false, false, 0},
      {"2026-03-02 08:05:00 ", false, false, 0},
      {"2026-13-02 08:05:00", false, false, 0},
      {"2026-02-30 08:05:00", false, false, 0},
      {"", true, true, 0},
      {"", false, false, 0},
  };
  // A value no row expects, which shows whether the result was written. It must survive a failure,
  // and also an allowed empty text, which succeeds without giving a time.
  const time_t sentinel = 12345;
  for (const Case& c : cases) {
    log_.errors.clear();
    time_t result = sentinel;
    EXPECT_EQ(ToolHelper::parseTime1(c.text, &result, c.emptyAllowed), c.ok) << c.text;
    if (c.ok && *c.text) {
      EXPECT_EQ(result, c.want) << c.text;
    } else {
      EXPECT_EQ(result, sentinel) << c.text;
    }
    if (c.ok) {
      EXPECT_TRUE(log_.errors.empty()) << c.text;
    } else {
      // ASSERT rather than EXPECT, since the next line reads the first entry and needs it to
      // exist.
      ASSERT_EQ(log_.errors.size(), 1u) << c.text;
      EXPECT_EQ(log_.errors[0], std::string("ToolHelper::parseTime1 [time1=") + c.text + "]格式不对");
    }
  }
  // A missing destination fails even for a text that parses.
  EXPECT_FALSE(ToolHelper::parseTime1("2026-3-2 8:05:00", nullptr, false));

  time_t b = 0, e = 0;
  EXPECT_FALSE(ToolHelper::parseTimeRange("bad", "2026-3-2 8:05:00", &b, &e, false));
  EXPECT_EQ(e, local(2026, 3, 2, 8, 5, 0)) << "the end text is parsed even after a bad begin";
}

TEST_F(ToolHelperTest, ParseClockTimeAndSplits) {
  int hour = -1, minute = -1;
  EXPECT_TRUE(ToolHelper::parseClockTime(" 7:30 ", &hour, &minute));
  EXPECT_EQ(hour, 7);
  EXPECT_EQ(minute, 30);
  // The numbers are not checked against a clock's range, and either may be left out by passing
  // null.
  EXPECT_TRUE(ToolHelper::parseClockTime("99:99", &hour, nullptr));
  EXPECT_EQ(hour, 99);
  EXPECT_FALSE(ToolHelper::parseClockTime("7.30", &hour, &minute));
  // The two calls that succeeded have logged nothing, so the one entry belongs to the text with
  // the dot.
  ASSERT_EQ(log_.errors.size(), 1u);
  EXPECT_EQ(log_.errors[0], "ToolHelper::parseClockTime [time1=7.30]格式不对");

  struct Case {
    const char* text;
    std::vector<int> want;
  } cases[] = {{"3_5_7", {9, 3, 5, 7}}, {"", {9, 0}}, {"1__2", {9, 1, 0, 2}}};
  for (const Case& c : cases) {
    std::vector<int> values{9};
    ToolHelper::splitIntsUnderscore(c.text, values);
    EXPECT_EQ(values, c.want) << c.text;
  }
  int first = 0, second = 0;
  ToolHelper::splitIntPairComma("12,34", &first, &second);
  EXPECT_EQ(first, 12);
  EXPECT_EQ(second, 34);
  // Without a comma the second number is left alone, so it still holds the 34 of the call before.
  ToolHelper::splitIntPairComma("56", &first, &second);
  EXPECT_EQ(first, 56);
  EXPECT_EQ(second, 34);
}

TEST_F(ToolHelperTest, GbkRoundTripsWithoutTouchingTheLocale) {
  const std::string gbk = "\xD6\xD0\xCE\xC4 ok";  // "中文 ok" in GBK
  const std::string utf8 = "中文 ok";
  // Copied into a string because the buffer setlocale returns may be overwritten by a later call.
  std::string locale_before = std::setlocale(LC_ALL, nullptr);
  EXPECT_EQ(ansiToUtf8(gbk), utf8);
  EXPECT_EQ(utf8ToAnsi(utf8), gbk);
  EXPECT_EQ(gbkToWide(gbk), L"中文 ok");
  EXPECT_EQ(wideToGbk(L"中文 ok"), gbk);
  EXPECT_EQ(utf8ToWide(utf8), L"中文 ok");
  EXPECT_EQ(wideToUtf8(L"中文 ok"), utf8);
  EXPECT_EQ(ansiToUtf8(""), "");
  EXPECT_EQ(ansiToUtf8("ab\xFF"), "ab") << "conversion stops at an invalid sequence";
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), locale_before);
}

}  // namespace tool_helper_test

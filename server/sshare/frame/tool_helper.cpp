/*
 * Supplies the game clock, calendar arithmetic, text parsing and encoding conversion. The clock in
 * ToolHelper follows the system or a set time, and the cached day and the week index are derived
 * from it. Calendar values become seconds through mktime_local and so follow the local zone's
 * rules, whereas formatTime uses a fixed offset. GBK and UTF-8 are converted into each other by
 * way of wide strings.
 */
#include "sshare/frame/tool_helper.h"

#include <iconv.h>

#include <boost/thread/once.hpp>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "sshare/db/field.h"
#include "sshare/frame/logger.h"

namespace {

constexpr time_t kSecondsPerDay = 86400;
constexpr time_t kSecondsPerWeek = 604800;
// Monday 1970-01-05 00:00 UTC.
constexpr int32_t kFirstMondayUtc = 345600;
// formatTime writes the wall clock of UTC+8.
constexpr time_t kFormatZoneOffset = 28800;

// Checks only the digit counts; parseTime1 leaves the calendar ranges to the date constructor.
// Leading blanks match, trailing ones do not.
const std::regex kDateTimePattern(
    "^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})\\s+(\\d{1,2}):(\\d{1,2}):(\\d{1,2})$");
const std::regex kClockPattern("^\\s*(\\d{1,2}):(\\d{1,2})\\s*$");

time_t system_time() { return std::time(nullptr); }

std::tm local_tm(time_t time) {
  std::tm parts{};
  localtime_r(&time, &parts);
  return parts;
}

// The local zone's standard offset east of UTC in seconds, daylight saving left out.
long standard_gmtoff(time_t now) {
  std::tm parts = local_tm(now);
  // timezone counts seconds west of UTC, hence the sign; tm_gmtoff would include the daylight
  // saving shift here.
  if (parts.tm_isdst > 0) return -timezone;  // localtime_r has run tzset
  return parts.tm_gmtoff;
}

// Monday is 1 and Sunday 7, so a date minus (weekday - 1) days is the Monday of its week.
int weekday_of(const boost::gregorian::date& date) {
  int dow = date.day_of_week().as_number();  // 0 = Sunday
  return dow == 0 ? 7 : dow;
}

boost::posix_time::ptime local_ptime(time_t time) {
  std::tm parts = local_tm(time);
  boost::gregorian::date date(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
  return boost::posix_time::ptime(
      date, boost::posix_time::time_duration(parts.tm_hour, parts.tm_min, parts.tm_sec));
}


void log_bad_format(const char* what, const std::string& text) {
  std::string message = std::string(what) + " [time1=" + text + "]格式不对";
  get_logger()->error(message.c_str());
}

// Keeps empty pieces and returns at least one: "1,,2" gives three pieces and an empty text gives
// one empty piece. splitIntPairComma relies on this when it reads pieces[0].
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return pieces;
}

// Converts between two iconv encodings; stops at the first invalid or incomplete sequence.
std::string convert(const char* to, const char* from, const char* data, std::size_t size) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  // Starts with four output bytes per input byte plus a margin, so 5 bytes get 28; the loop
  // doubles it when that is too small.
  std::string out(size * 4 + 8, '\0');
  char* in_ptr = const_cast<char*>(data);
  std::size_t in_left = size;
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  while (in_left > 0) {
    // iconv advances the pointers and counts itself, so a retry after E2BIG resumes where it
    // stopped. Any other error ends the loop and keeps what was converted so far.
    if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1)) break;
    if (errno != E2BIG) break;
    // resize may move the buffer, so the output pointer is rebuilt from the number of bytes
    // already written.
    std::size_t used = out.size() - out_left;
    out.resize(out.size() * 2);
    out_ptr = out.data() + used;
    out_left = out.size() - used;
  }
  out.resize(out.size() - out_left);
  iconv_close(cd);
  return out;
}

// Reads the bytes as wchar_t in memory order, the form convert produces for "WCHAR_T"; leftover
// bytes short of a whole character are dropped.
std::wstring bytes_to_wide(const std::string& bytes) {
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

}  // namespace

// Deletes the helper at unload; the pointer is left as it was (see enable_singleton.h).
struct ToolHelperHolder {
  std::atomic<ToolHelper*> ptr{nullptr};
  ~ToolHelperHolder() { delete ptr.load(std::memory_order_acquire); }
};

struct ToolHelperCreator {
  // The release store pairs with the acquire loads in get_instance, so a thread that sees the
  // pointer also sees the finished object.
  static void create() { instance.ptr.store(new ToolHelper(), std::memory_order_release); }
  inline static boost::once_flag once = BOOST_ONCE_INIT;
  inline static ToolHelperHolder instance;
};

ToolHelper::ToolHelper() : base_time_(system_time()) {
  // The first local Monday midnight in UTC seconds: at UTC+8 this is 345600 - 28800 = 316800.
  week_origin_ = static_cast<int32_t>(kFirstMondayUtc - standard_gmtoff(base_time_));
}

ToolHelper* ToolHelper::get_instance() {
  // Once the helper exists, this load is enough and call_once is skipped; before that, call_once
  // lets a single thread create it.
  if (ToolHelper* made = ToolHelperCreator::instance.ptr.load(std::memory_order_acquire)) return made;
  boost::call_once(ToolHelperCreator::once, &ToolHelperCreator::create);
  return ToolHelperCreator::instance.ptr.load(std::memory_order_acquire);
}

time_t ToolHelper::getTime() const {
  // A set time of 0 or less means the system clock is used.
  if (set_time_ <= 0) return system_time();
  if (held_) return set_time_;
  // The set time runs on with the system clock: set to 1000 when the system read 5000, it gives
  // 1030 at 5030.
  return set_time_ + (system_time() - base_time_);
}

// Returns the system time at the moment of setting, not the time that was set.
time_t ToolHelper::setTime(time_t time) {
  set_time_ = time;
  base_time_ = system_time();
  // Equal bounds mark the cached day as empty: no time lies between them, so the next getToday or
  // getTodayZeroTime refreshes it.
  day_start_ = next_day_start_ = 0;
  return base_time_;
}

int64_t ToolHelper::getWeekIndex() const {
  return (static_cast<int64_t>(getTime()) - week_origin_) / kSecondsPerWeek;
}

boost::gregorian::date ToolHelper::getToday() const {
  const time_t time = getTime();
  // Both bounds are tested because the clock can also be set back to before the cached day.
  if (time < day_start_ || time >= next_day_start_) refresh_day(time);
  return today_;
}

boost::posix_time::ptime ToolHelper::getNow() const { return local_ptime(getTime()); }

time_t ToolHelper::getTodayZeroTime() const {
  const time_t time = getTime();
  if (time < day_start_ || time >= next_day_start_) refresh_day(time);
  return day_start_;
}

void ToolHelper::refresh_day(time_t time) const {
  // Both ends come from the zone's rules, so a day of 23 or 25 hours ends where it should.
  const boost::gregorian::date today = timeToDate(time);
  today_ = today;
  day_start_ = dateToTime(today);
  next_day_start_ = dateToTime(today + boost::gregorian::days(1));
}

time_t ToolHelper::getNextMondayTime() const {
  boost::gregorian::date today = getToday();
  // Goes back to this week's Monday, then on by 7 days: Wednesday is weekday 3, so -2 and +7. On a
  // Monday the result is the following one, never today.
  return dateToTime(today - boost::gregorian::days(weekday_of(today) - 1) +
                    boost::gregorian::days(7));
}

bool ToolHelper::isWeekdayInRanges(time_t time, const std::vector<int>& begins,
                                   const std::vector<int>& ends) {
  int weekday = weekday_of(timeToDate(time));
  // Begins and ends pair up by index, and unpaired entries are ignored. Both ends are inclusive,
  // but a range cannot wrap past Sunday: 6 to 2 never matches, so it must be given as 6 to 7 and 1
  // to 2.
  for (std::size_t i = 0; i < begins.size() && i < ends.size(); ++i) {
    if (begins[i] <= weekday && weekday <= ends[i]) return true;
  }
  return false;
}

int64_t ToolHelper::getNowNumber() {
  std::tm parts = local_tm(get_instance()->getTime());
  // Packs the local time as decimal digits: 2024-03-05 07:08:09 becomes 20240305070809, which
  // needs 64 bits.
  return (parts.tm_year + 1900) * 10000000000LL + (parts.tm_mon + 1) * 100000000LL +
         parts.tm_mday * 1000000LL + parts.tm_hour * 10000LL + parts.tm_min * 100LL + parts.tm_sec;
}

int ToolHelper::getTodayNumber() {
  boost::gregorian::date today = get_instance()->getToday();
  return today.year() * 10000 + today.month().as_number() * 100 + today.day().as_number();
}

std::string ToolHelper::formatTime(time_t time) {
  // Shifting first and then splitting as UTC makes the text independent of the machine's zone:
  // time 0 gives 1970-01-01 08:00:00.
  time_t shifted = time + kFormatZoneOffset;
  std::tm parts{};
  gmtime_r(&shifted, &parts);
  char buffer[100];
  std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &parts);
  return std::string(buffer, length);
}

std::string ToolHelper::formatDate(const boost::gregorian::date& date, int days) {
  // A negative count moves back, and month ends carry: 2024-02-28 with 2 days gives 2024-03-01.
  boost::gregorian::date moved = days != 0 ? date + boost::gregorian::days(days) : date;
  char buffer[32];  // room for any int fields, as the compiler counts them
  std::snprintf(buffer, sizeof buffer, "%d-%02d-%02d", static_cast<int>(moved.year()),
                static_cast<int>(moved.month().as_number()), static_cast<int>(moved.day().as_number()));
  return buffer;
}

std::string ToolHelper::formatDateOfTime(time_t time) { return formatDate(timeToDate(time), 0); }

bool ToolHelper::parseTime1(const std::string& text, time_t* result, bool emptyAllowed) {
  if (!result) return false;
  // Succeeds without writing *result, so the caller must have given it a value beforehand.
  if (emptyAllowed && text.empty()) return true;
  std::smatch groups;
  if (std::regex_match(text, groups, kDateTimePattern)) {
    try {
      // The constructor throws a type derived from std::out_of_range for an impossible date such
      // as 2023-02-30, which the catch turns into the logged failure.
      boost::gregorian::date date(std::atoi(groups[1].str().c_str()),
                                  std::atoi(groups[2].str().c_str()),
                                  std::atoi(groups[3].str().c_str()));
      // The clock parts are summed as a duration, so an excess carries over: 24:00:00 becomes
      // midnight of the next day.
      boost::posix_time::ptime moment(
          date, boost::posix_time::hours(std::atoi(groups[4].str().c_str())) +
                    boost::posix_time::minutes(std::atoi(groups[5].str().c_str())) +
                    boost::posix_time::seconds(std::atoi(groups[6].str().c_str())));
      *result = ptimeToTime(moment);
      return true;
    } catch (const std::out_of_range&) {
      // A month, day or year outside the calendar: reported below.
    }
  }
  log_bad_format("ToolHelper::parseTime1", text);
  return false;
}

bool ToolHelper::parseTimeRange(const std::string& beginText, const std::string& endText,
                                time_t* beginResult, time_t* endResult, bool emptyAllowed) {
  // Both texts are parsed before the results are combined, so each bad one is logged; one result
  // may be written even when the other fails.
  bool begin_ok = parseTime1(beginText, beginResult, emptyAllowed);
  bool end_ok = parseTime1(endText, endResult, emptyAllowed);
  return begin_ok && end_ok;
}

// Either output may be null; on a mismatch neither is written.
bool ToolHelper::parseClockTime(const std::string& text, int* hour, int* minute) {
  std::smatch groups;
  if (!std::regex_match(text, groups, kClockPattern)) {
    log_bad_format("ToolHelper::parseClockTime", text);
    return false;
  }
  if (hour) *hour = std::atoi(groups[1].str().c_str());
  if (minute) *minute = std::atoi(groups[2].str().c_str());
  return true;
}

void ToolHelper::splitIntsUnderscore(const std::string& text, std::vector<int>& values) {
  // Appends without clearing values, and atoi turns a piece that is not a number into 0: "3_x_5"
  // adds 3, 0 and 5.
  for (const std::string& piece : split(text, '_')) values.push_back(std::atoi(piece.c_str()));
}

void ToolHelper::splitIntPairComma(const std::string& text, int* first, int* second) {
  std::vector<std::string> pieces = split(text, ',');
  if (first) *first = std::atoi(pieces[0].c_str());
  // Without a comma, *second keeps its old value.
  if (second && pieces.size() > 1) *second = std::atoi(pieces[1].c_str());
}

time_t mktime_local(int year, int month, int day, int hour, int minute, int second) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  // A negative flag lets mktime decide whether daylight saving applies on that date.
  parts.tm_isdst = -1;
  return std::mktime(&parts);
}

time_t dateToTime(const boost::gregorian::date& date) {
  // Special values such as not_a_date_time have no calendar fields to convert.
  if (date.is_special()) return 0;
  return mktime_local(date.year(), date.month().as_number(), date.day().as_number(), 0, 0, 0);
}

time_t ptimeToTime(const boost::posix_time::ptime& time) {
  if (time.is_special()) return 0;
  boost::gregorian::date date = time.date();
  boost::posix_time::time_duration clock = time.time_of_day();
  return mktime_local(date.year(), date.month().as_number(), date.day().as_number(),
                      static_cast<int>(clock.hours()), static_cast<int>(clock.minutes()),
                      static_cast<int>(clock.seconds()));
}

boost::gregorian::date timeToDate(time_t time) {
  std::tm parts = local_tm(time);
  return boost::gregorian::date(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
}

time_t getTomorrowZeroTime() {
  // Steps the calendar date instead of adding 86400 seconds, which would miss midnight on a day of
  // 23 or 25 hours.
  return dateToTime(ToolHelper::get_instance()->getToday() + boost::gregorian::days(1));
}

time_t getDayZeroTime(int days) {
  return dateToTime(ToolHelper::get_instance()->getToday() + boost::gregorian::days(days));
}

int64_t next_half_hour_time(Tfield<long long>& field) {
  const boost::posix_time::ptime now = ToolHelper::get_instance()->getNow();
  const boost::posix_time::time_duration clock = now.time_of_day();
  const long minutes = clock.minutes();
  // The result is strictly later than now: 10:12 steps 18 minutes to 10:30, and 10:30 steps 30 to
  // 11:00. Seconds and fractions are taken off below, so 10:12:45 also lands on 10:30:00.
  const long step = minutes < 30 ? 30 - minutes : 60 - minutes;
  const boost::posix_time::ptime next =
      now + boost::posix_time::minutes(step) - boost::posix_time::seconds(clock.seconds()) -
      boost::posix_time::time_duration(0, 0, 0, clock.fractional_seconds());
  const int64_t result = static_cast<int64_t>(ptimeToTime(next));
  field.set(result);
  return result;
}

time_t getNextWeekdayZeroTime(const boost::gregorian::date& date, int weekday) {
  int w = weekday_of(date);
  // Steps 1 to 7 days ahead, never 0: from 3 to 5 is 2 days, from 5 to 2 is 7 - 3 = 4, and the
  // same weekday is a full week.
  int step = w < weekday ? weekday - w : w > weekday ? 7 - (w - weekday) : 7;
  return dateToTime(date + boost::gregorian::days(step));
}

// The returned text lives in one shared buffer, so it must be used or copied before the next call.
const char* format06d(int value) {
  static char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%06d", value);
  return buffer;
}

std::string int_to_string(int value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  return buffer;
}

std::string uint_to_string(uint32_t value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%u", value);
  return buffer;
}

int64_t addClamped(int64_t value, int64_t delta, int min, int64_t max) {
  // A zero delta returns the value as it is, even outside the bounds.
  if (delta == 0) return value;
  int64_t result;
  if (delta < 0) {
    result = value + delta;
  } else {
    // Compares before adding so that the sum cannot overflow: 90 plus 20 with max 100 fails 90 <=
    // 80 and gives 100. The upper bound applies only to increases, so 150 minus 10 stays 140.
    result = value <= max - delta ? value + delta : max;
  }
  return result < min ? min : result;
}

std::wstring gbkToWide(const std::string& text) {
  return bytes_to_wide(convert("WCHAR_T", "GBK", text.data(), text.size()));
}

std::string wideToGbk(const std::wstring& text) {
  // convert counts bytes, so the character count is scaled by the size of wchar_t.
  return convert("GBK", "WCHAR_T", reinterpret_cast<const char*>(text.data()),
                 text.size() * sizeof(wchar_t));
}

std::wstring utf8ToWide(const std::string& text) {
  return bytes_to_wide(convert("WCHAR_T", "UTF-8", text.data(), text.size()));
}

std::string wideToUtf8(const std::wstring& text) {
  return convert("UTF-8", "WCHAR_T", reinterpret_cast<const char*>(text.data()),
                 text.size() * sizeof(wchar_t));
}

// Here "ansi" means GBK. An invalid sequence cuts the text at that point, as convert keeps only
// what precedes it.
std::string ansiToUtf8(const std::string& text) { return wideToUtf8(gbkToWide(text)); }

std::string utf8ToAnsi(const std::string& text) { return wideToGbk(utf8ToWide(text)); }

// The module's one clock and calendar (ToolHelper) and the small text helpers beside it.
// A time is a 64-bit count of seconds since 1970-01-01 00:00 UTC; local means the server's
// time zone as localtime/mktime see it; a weekday is 1 (Monday) to 7 (Sunday).
// Called on the game thread. format06d's result lives in a module-wide buffer: two
// threads must not call it at the same time.
#pragma once

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

template <class T>
class Tfield;

class ToolHelper {
 public:
  // The process-wide clock, made on first use (safe under concurrent first calls).
  static ToolHelper* get_instance();

  // The system time, or while a clock is set: set time + (system time - base time), or
  // the set time while held.
  time_t getTime() const;
  // Starts a set clock at `time` (0 or less returns to the system clock); returns the
  // system time.
  time_t setTime(time_t time);
  // While held, a set clock stays at the time last set instead of running on (for steps
  // that must not see the seconds their own work takes).
  void holdTime(bool held) { held_ = held; }
  // Whole local weeks since Monday 1970-01-05 00:00 local.
  int64_t getWeekIndex() const;
  // Today's local date, kept with the day's bounds as getTodayZeroTime keeps them.
  boost::gregorian::date getToday() const;
  boost::posix_time::ptime getNow() const;
  // Local midnight that began today. Kept with the next midnight and worked out again
  // only when getTime() leaves that day (midnight, or the clock moved) or setTime runs.
  time_t getTodayZeroTime() const;
  // Local midnight of the Monday after today (a Monday gives the Monday 7 days later).
  time_t getNextMondayTime() const;

  // True when for some i, begins[i] <= weekday(time) <= ends[i]; ends has at least as
  // many entries as begins.
  static bool isWeekdayInRanges(time_t time, const std::vector<int>& begins,
                                const std::vector<int>& ends);
  // Local date-time of getTime() as yyyymmddhhmmss.
  static int64_t getNowNumber();
  // Today's local date as yyyymmdd.
  static int getTodayNumber();

  // Wall-clock text of UTC+8, "%Y-%m-%d %H:%M:%S", whatever the server's zone.
  static std::string formatTime(time_t time);
  // "%d-%02d-%02d" of the date moved by `days`.
  static std::string formatDate(const boost::gregorian::date& date, int days);
  static std::string formatDateOfTime(time_t time);

  // Parses "yyyy-m-d h:m:s" (hour, minute and second roll over) as a local time into
  // *result. An empty text is accepted without touching *result when emptyAllowed.
  // A text of the wrong form or an invalid date logs an error and returns false, leaving
  // *result untouched; a null result returns false.
  [[nodiscard]] static bool parseTime1(const std::string& text, time_t* result, bool emptyAllowed);
  // Both texts are parsed; true only when both succeed.
  [[nodiscard]] static bool parseTimeRange(const std::string& beginText, const std::string& endText,
                                           time_t* beginResult, time_t* endResult,
                                           bool emptyAllowed);
  // Parses "h:m" (surrounding white space allowed, values not range-checked); a text of
  // the wrong form logs an error and returns false. hour and minute may be null.
  [[nodiscard]] static bool parseClockTime(const std::string& text, int* hour, int* minute);
  // Appends atoi of every "_"-separated piece (empty pieces give 0) to values.
  static void splitIntsUnderscore(const std::string& text, std::vector<int>& values);
  // atoi of the first and second ","-separated pieces into first and second (either may
  // be null); a missing second piece leaves *second untouched.
  static void splitIntPairComma(const std::string& text, int* first, int* second);

  ToolHelper(const ToolHelper&) = delete;
  ToolHelper& operator=(const ToolHelper&) = delete;

 private:
  ToolHelper();
  friend struct ToolHelperCreator;

  // Works out the local day that holds `time`.
  void refresh_day(time_t time) const;

  time_t set_time_ = 0;
  time_t base_time_ = 0;
  bool held_ = false;
  int32_t week_origin_ = 0;
  // The local day last asked for, [day_start_, next_day_start_); empty until first asked.
  mutable time_t day_start_ = 0;
  mutable time_t next_day_start_ = 0;
  mutable boost::gregorian::date today_;
};

// The time of a local date and time of day (month 1 to 12), by the zone in effect.
time_t mktime_local(int year, int month, int day, int hour, int minute, int second);
// Local midnight that begins the date; 0 for a special date.
time_t dateToTime(const boost::gregorian::date& date);
// The time of a local date-time; 0 for a special value.
time_t ptimeToTime(const boost::posix_time::ptime& time);
boost::gregorian::date timeToDate(time_t time);
time_t getTomorrowZeroTime();
time_t getDayZeroTime(int days);
// Local midnight that began today (ToolHelper::getTodayZeroTime) and the one before it.
inline int64_t today_midnight() { return ToolHelper::get_instance()->getTodayZeroTime(); }
inline int64_t yesterday_midnight() { return getDayZeroTime(-1); }
// Local midnight of the first date after `date` that falls on `weekday` (1 to 7).
time_t getNextWeekdayZeroTime(const boost::gregorian::date& date, int weekday);
// The next hh:30:00 or (hh + 1):00:00 of the local clock after now (never now itself),
// written into the field and returned.
int64_t next_half_hour_time(Tfield<long long>& field);

// "%06d" of the value into a module-wide buffer valid until the next call.
const char* format06d(int value);
std::string int_to_string(int value);
// "%u" of the value: a player id written without a sign.
std::string uint_to_string(uint32_t value);
// value + delta, capped at max for a positive delta and raised to min for any non-zero
// delta; a zero delta returns the value unchanged.
int64_t addClamped(int64_t value, int64_t delta, int min, int64_t max);

// Conversions between GBK, wide (UCS-4) and UTF-8 texts. They leave the process locale
// alone and are safe from any thread; a conversion stops at the first invalid sequence
// and returns what it converted before it.
std::wstring gbkToWide(const std::string& text);
std::string wideToGbk(const std::wstring& text);
std::wstring utf8ToWide(const std::string& text);
std::string wideToUtf8(const std::wstring& text);
std::string ansiToUtf8(const std::string& text);
std::string utf8ToAnsi(const std::string& text);

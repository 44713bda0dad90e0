/*
 * Converts single BSON elements into C++ members and reports any mismatch as text, and renders
 * dates and strings for log lines. The templates in record.h pick one reader per member type and
 * treat an empty return as success, so a reader must return text on each failure. Readers assign
 * the output just before succeeding and leave it untouched otherwise. Type checks come first
 * because nothing here converts between kinds, apart from the integer widths and UTF-8 held as
 * generic binary.
 */
#include "model/record.h"

#include <chrono>
#include <ctime>
#include <limits>
#include <optional>

#include "json_text.h"
#include "value_text.h"

namespace portico::model {
namespace vt = value_text;

// The cast drops everything finer than a millisecond, so the value survives a round trip through a
// BSON date-time unchanged.
DateTime now_datetime() {
  using namespace std::chrono;
  return DateTime{duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()};
}

namespace detail {
namespace {

// Binary of this subtype is reported as a byte array and may be read as text; other subtypes are
// reported as a map.
constexpr std::uint8_t kGenericBinary = BSON_SUBTYPE_BINARY;

// What a stored value is, in the readers' wording.
std::string found(const bson_iter_t& it) {
  // Scalars carry their value into the message, while containers and null give just their kind.
  // Types without a case, such as dates and object ids, end up as a map.
  switch (bson_iter_type(&it)) {
    case BSON_TYPE_INT32: return vt::integer(bson_iter_int32(&it));
    case BSON_TYPE_INT64: return vt::integer(bson_iter_int64(&it));
    case BSON_TYPE_DOUBLE: return vt::floating(bson_iter_double(&it));
    case BSON_TYPE_UTF8: {
      uint32_t len = 0;
      const char* s = bson_iter_utf8(&it, &len);
      return vt::string(std::string_view(s, len));
    }
    case BSON_TYPE_BOOL: return vt::boolean(bson_iter_bool(&it));
    case BSON_TYPE_NULL: return std::string(vt::kUnit);
    case BSON_TYPE_ARRAY: return std::string(vt::kSequence);
    case BSON_TYPE_BINARY: {
      bson_subtype_t subtype;
      uint32_t len;
      const uint8_t* data;
      bson_iter_binary(&it, &subtype, &len, &data);
      return subtype == kGenericBinary ? std::string(vt::kByteArray) : std::string(vt::kMap);
    }
    default: return std::string(vt::kMap);
  }
}

// An integer element as int64, or none for every other kind.
std::optional<std::int64_t> integer_of(const bson_iter_t& it) {
  if (bson_iter_type(&it) == BSON_TYPE_INT32) return bson_iter_int32(&it);
  if (bson_iter_type(&it) == BSON_TYPE_INT64) return bson_iter_int64(&it);
  return std::nullopt;
}

// Both bounds are compared as int64, which holds the full range of the i32 and u32 instantiations;
// an unsigned 64-bit T would break this. Reading 3000000000 as i32 or -1 as u32 yields an invalid
// value, whereas a double yields an invalid type.
template <typename T>
std::string read_ranged(const bson_iter_t& it, T& out, std::string_view expected) {
  auto v = integer_of(it);
  if (!v) return vt::invalid_type(found(it), expected);
  if (*v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      *v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
    return vt::invalid_value(vt::integer(*v), expected);
  out = static_cast<T>(*v);
  return {};
}

}  // namespace

std::string read_text(const bson_iter_t& it, std::string& out) {
  if (bson_iter_type(&it) == BSON_TYPE_UTF8) {
    uint32_t len = 0;
    const char* s = bson_iter_utf8(&it, &len);
    out.assign(s, len);
    return {};
  }
  if (bson_iter_type(&it) == BSON_TYPE_BINARY) {
    bson_subtype_t subtype;
    uint32_t len;
    const uint8_t* data;
    bson_iter_binary(&it, &subtype, &len, &data);
    if (subtype == kGenericBinary) {
      std::string_view bytes(reinterpret_cast<const char*>(data), len);
      if (!is_valid_utf8(bytes)) return vt::invalid_value(vt::kByteArray, vt::kExpectString);
      out.assign(bytes);
      return {};
    }
  }
  return vt::invalid_type(found(it), vt::kExpectString);
}

std::string read_i32(const bson_iter_t& it, std::int32_t& out) {
  return read_ranged(it, out, vt::kExpectI32);
}

std::string read_u32(const bson_iter_t& it, std::uint32_t& out) {
  return read_ranged(it, out, vt::kExpectU32);
}

std::string read_i64(const bson_iter_t& it, std::int64_t& out) {
  auto v = integer_of(it);
  if (!v) return vt::invalid_type(found(it), vt::kExpectI64);
  out = *v;
  return {};
}

std::string read_bool(const bson_iter_t& it, bool& out) {
  if (bson_iter_type(&it) != BSON_TYPE_BOOL) return vt::invalid_type(found(it), vt::kExpectBool);
  out = bson_iter_bool(&it);
  return {};
}

std::string read_datetime(const bson_iter_t& it, DateTime& out) {
  if (bson_iter_type(&it) != BSON_TYPE_DATE_TIME) return "expecting DateTime";
  out.millis = bson_iter_date_time(&it);
  return {};
}

std::string log_datetime(const DateTime& t) {
  std::int64_t ms = t.millis;
  // Rounds towards the past so that the fraction is never negative: for -1 ms, (-1 - 999) / 1000
  // is -1 second and the fraction becomes 999, giving 23:59:59.999 of the day before the epoch.
  std::int64_t secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  int frac = static_cast<int>(ms - secs * 1000);
  std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  if (!gmtime_r(&tt, &tm)) return "DateTime(" + std::to_string(ms) + " ms)";
  std::string fraction = std::to_string(frac);
  // Padding to three digits must precede trimming: 50 ms becomes "050" and then "05", while 0
  // becomes "000" and then "0", since one digit is kept.
  fraction = std::string(3 - fraction.size(), '0') + fraction;
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
  char buf[96];
  std::snprintf(buf, sizeof buf, "DateTime(%04d-%02d-%02d %d:%02d:%02d.%s +00:00:00)",
                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                fraction.c_str());
  return buf;
}

std::string log_text(std::string_view text) { return json_quote(text); }

}  // namespace detail
}  // namespace portico::model

/*
 * Builds failure messages in two layers: integer, floating, string and boolean word a found value,
 * and the others set such a wording or a key into a sentence. For example,
 * invalid_type(integer(5), kExpectString) gives "invalid type: integer `5`, expected a string".
 */
#include "value_text.h"

#include <charconv>
#include <cmath>

#include "json_text.h"

namespace portico::value_text {

std::string integer(std::int64_t v) { return "integer `" + std::to_string(v) + "`"; }

std::string floating(double v) {
  std::string text;
  if (std::isnan(v)) {
    text = "NaN";
  } else if (std::isinf(v)) {
    text = v > 0 ? "inf" : "-inf";
  } else {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    text.assign(buf, res.ptr);
    // The shortest form of 2.0 is "2", so ".0" is added to tell it from an integer; "1e+30" stays
    // as it is. NaN and infinities are handled earlier because they would gain the suffix too.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
  }
  return "floating point `" + text + "`";
}

std::string string(std::string_view v) { return "string " + json_quote(v); }

std::string boolean(bool v) { return std::string("boolean `") + (v ? "true" : "false") + "`"; }

std::string invalid_type(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view key) {
  return "missing field `" + std::string(key) + "`";
}

std::string duplicate_field(std::string_view key) {
  return "duplicate field `" + std::string(key) + "`";
}

}  // namespace portico::value_text

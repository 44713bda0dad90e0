// The wording of the strict readers' failures (configuration file, stored documents):
// "invalid type: <found>, expected <kind>", "invalid value: ...", "missing field `k`",
// "duplicate field `k`", with the found value named as "integer `5`", "floating point `2.0`",
// "string \"x\"" and so on. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace portico::value_text {

inline constexpr std::string_view kExpectString = "a string";
inline constexpr std::string_view kExpectBool = "a boolean";
inline constexpr std::string_view kExpectI32 = "i32";
inline constexpr std::string_view kExpectU32 = "u32";
inline constexpr std::string_view kExpectI64 = "i64";

std::string integer(std::int64_t v);      // integer `5`
std::string floating(double v);           // floating point `2.0`
std::string string(std::string_view v);   // string "x"
std::string boolean(bool v);              // boolean `true`
inline constexpr std::string_view kUnit = "unit value";
inline constexpr std::string_view kSequence = "sequence";
inline constexpr std::string_view kByteArray = "byte array";
inline constexpr std::string_view kMap = "map";

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);

}  // namespace portico::value_text

// The integer reader of request parameters, one table for both widths.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "handler/params.h"

namespace {

using portico::handler::parse_int;

TEST(ParseInt, SignsDigitsAndRange) {
  struct Case {
    std::string text;
    std::optional<std::int32_t> as32;
    std::optional<std::int64_t> as64;
  };
  const Case cases[] = {
      {"7", 7, 7},
      {"+7", 7, 7},
      {"-12", -12, -12},
      {"0", 0, 0},
      {"2147483647", 2147483647, 2147483647},
      {"2147483648", std::nullopt, 2147483648LL},
      {"-2147483648", INT32_MIN, -2147483648LL},
      {"9223372036854775807", std::nullopt, INT64_MAX},
      {"9223372036854775808", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"+-5", std::nullopt, std::nullopt},
      {"++5", std::nullopt, std::nullopt},
      {"-+5", std::nullopt, std::nullopt},
      {" 5", std::nullopt, std::nullopt},
      {"5 ", std::nullopt, std::nullopt},
      {"25.0", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_int<std::int32_t>(c.text), c.as32) << '"' << c.text << '"';
    EXPECT_EQ(parse_int<std::int64_t>(c.text), c.as64) << '"' << c.text << '"';
  }
}

}  // namespace

// The integer reader of request parameters, one table for both widths, and the reader of a
// request record by its field list.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "handler/params.h"
#include "model/records.h"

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

TEST(ReadParams, FirstValueOfEveryKeyAndIntegersWhole) {
  using portico::handler::parse_urlencoded;
  using portico::handler::read_params;
  using portico::model::GiftItemOrder;
  struct Case {
    std::string query;
    std::optional<std::int32_t> pay_count;  // none: the record does not read
  };
  const Case cases[] = {
      {"account=a1&exchangeId=e%201&payId=3&payCount=4", 4},
      {"payCount=4&payId=3&exchangeId=e+1&account=a1&payCount=9", 4},  // order free, first value kept
      {"account=a1&exchangeId=e&payId=3", std::nullopt},               // a key missing
      {"account=a1&exchangeId=e&payId=3&payCount=4x", std::nullopt},   // not a whole integer
      {"account=a1&exchangeId=e&payId=&payCount=4", std::nullopt},     // an empty integer
      {"account=&exchangeId=e&payId=3&payCount=-2", -2},               // empty text reads; the sign is the caller's rule
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto order = read_params<GiftItemOrder>(parse_urlencoded(c.query));
    ASSERT_EQ(order.has_value(), c.pay_count.has_value());
    if (!order) continue;
    EXPECT_EQ(order->payCount, *c.pay_count);
    EXPECT_EQ(order->payId, 3);
  }
  auto order = read_params<GiftItemOrder>(parse_urlencoded("account=a1&exchangeId=e%201&payId=3&payCount=4"));
  ASSERT_TRUE(order);
  EXPECT_EQ(order->account, "a1");
  EXPECT_EQ(order->exchangeId, "e 1");
}

}  // namespace

// Reading request parameters: form-urlencoded pairs of a query string or body. Pure.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace portico::handler {

// The decoded pairs of `text` ("a=1&b=x+y"), in order; a key without "=" has an empty value.
std::vector<std::pair<std::string, std::string>> parse_urlencoded(std::string_view text);
// The first value of `key`, or none.
std::optional<std::string> first_value(std::string_view text, std::string_view key);
// `text` as a decimal of type T: an optional "+" or "-" (not both), then digits, the whole
// text and within T's range ("+7", "-12"); otherwise none.
template <std::integral T>
std::optional<T> parse_int(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) return std::nullopt;
  }
  T value{};
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace portico::handler

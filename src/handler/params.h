// Reading request parameters: form-urlencoded pairs of a query string or body, and a
// request record read from them by its field list. Pure.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "model/record.h"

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

namespace detail {
inline bool read_param(const std::string& text, std::string& out) {
  out = text;
  return true;
}
template <std::integral T>
  requires(!std::same_as<T, bool>)
bool read_param(const std::string& text, T& out) {
  auto value = parse_int<T>(text);
  if (value) out = *value;
  return value.has_value();
}
// Flags and times are not request parameters.
inline bool read_param(const std::string&, bool&) { return false; }
inline bool read_param(const std::string&, model::DateTime&) { return false; }
}  // namespace detail

// R read from `pairs` by R's field list (model/record.h): each key's first value, text as
// it is, integers by parse_int. None when a key is missing or a value does not read.
template <typename R>
std::optional<R> read_params(const std::vector<std::pair<std::string, std::string>>& pairs) {
  R record{};
  for (const auto& field : R::fields()) {
    const std::string* value = nullptr;
    for (const auto& [key, text] : pairs)
      if (key == field.key) {
        value = &text;
        break;
      }
    if (!value) return std::nullopt;
    auto read = [&](auto member) { return detail::read_param(*value, record.*member); };
    if (!std::visit(read, field.member)) return std::nullopt;
  }
  return record;
}

}  // namespace portico::handler

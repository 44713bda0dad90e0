// Reading request parameters: form-urlencoded pairs of a query string or body. Pure.
#pragma once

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
// `text` as a 32-bit signed decimal ("+7", "-12"), or none.
std::optional<std::int32_t> parse_i32(std::string_view text);

}  // namespace portico::handler

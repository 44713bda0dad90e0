/*
 * Splits form-urlencoded text into pairs and only then decodes each part, so an encoded "&" or "="
 * stays data and does not split anything. first_value parses the whole text on each call and
 * compares decoded keys.
 */
#include "handler/params.h"

#include <cstdint>

namespace portico::handler {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" without two hex digits after it is kept as it stands: "a%2Bb+c" becomes "a+b c", while
// "5%" stays "5%".
std::string decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (s[i] == '%' && i + 2 < s.size() &&
               hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_urlencoded(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!text.empty()) {
    auto amp = text.find('&');
    std::string_view item = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
    if (item.empty()) continue;
    // Only the first "=" separates, so "a=b=c" gives key "a" with value "b=c".
    auto eq = item.find('=');
    if (eq == std::string_view::npos) pairs.emplace_back(decode(item), "");
    else pairs.emplace_back(decode(item.substr(0, eq)), decode(item.substr(eq + 1)));
  }
  return pairs;
}

std::optional<std::string> first_value(std::string_view text, std::string_view key) {
  for (auto& [k, v] : parse_urlencoded(text))
    if (k == key) return v;
  return std::nullopt;
}

}  // namespace portico::handler

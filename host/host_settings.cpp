/*
 * Checks the host's configuration before it is used. Two tables drive the check: one gives the
 * range of each numeric key, the other lists the texts that must be present. check_settings walks
 * the numbers first, then the texts, and gathers one line per problem instead of stopping at the
 * first, so a single run reports them all.
 */
#include "host/host_settings.h"

#include <charconv>
#include <climits>

#include "host/host_server.h"

namespace host {

namespace {
// Widened to int64_t so that it fits the table's bounds.
constexpr int64_t kIntMax = INT_MAX;
constexpr int64_t kLongestNickname = kMaxFrameLength - kPacketIdBytes - kLoginIdBytes;
}  // namespace

// Both bounds are inclusive. A key marked false may be absent, but once present it must hold a
// number in range.
const number_setting kNumberSettings[] = {
    {"host_port", 0, 65535, true},  // 0: a free port, shown on the console
    {"heartbeat_ms", 1, 3600000, false},
    {"login_timeout_ms", 1, kIntMax, false},
    {"max_nickname_bytes", 1, kLongestNickname, false},
    {"start_gold", 0, kIntMax, false},
    {"start_diamonds", 0, kIntMax, false},
    {"keep_attributes", 0, 1, false},
    {"attribute_write_ms", 1, 3600000, false},
    {"host_db_timeout_ms", 1, 600000, false},
    {"max_player", 0, kIntMax, false},
    {"serverId", 0, kIntMax, false},
    {"isDefaultServer", 0, 1, false},
    {"hit_trace", 0, 1, false},
    {"send_ring", 0, 1, false},
    {"client_send_buffer", 0, kIntMax, false},
    {"globalCache_port", 1, 65535, false},
    {"grandPrixCache_port", 1, 65535, false},
    {"rankCache_port", 1, 65535, false},
    {"taskCache_port", 1, 65535, false},
};
// Counted here because the header declares the array without its size, so sizeof cannot work on it
// elsewhere.
const std::size_t kNumberSettingCount = sizeof kNumberSettings / sizeof kNumberSettings[0];

const text_setting kRequiredTexts[] = {
    {"gamedb_url", "the game database's MongoDB address (host:port)"},
    {"gamedb_name", "the game database's name"},
};
const std::size_t kRequiredTextCount = sizeof kRequiredTexts / sizeof kRequiredTexts[0];

namespace {

// A whole decimal number with an optional sign, as config_get_int reads it.
bool parse_number(const std::string& text, int64_t* value) {
  const char* first = text.data();
  const char* last = first + text.size();
  // std::from_chars accepts a minus but no plus, so one plus is skipped: "+80" gives 80, while "",
  // "+" and "++80" are refused.
  if (first != last && *first == '+') ++first;
  if (first == last || *first == '+') return false;
  auto [end, error] = std::from_chars(first, last, *value);
  // The parse must also reach the end of the text: "80x" stops at the x and is refused, as is a
  // number too large for int64_t.
  return error == std::errc() && end == last;
}

}  // namespace

std::vector<std::string> check_settings(const host_config& config) {
  std::vector<std::string> problems;
  for (const number_setting& setting : kNumberSettings) {
    auto found = config.find(setting.key);
    if (found == config.end()) {
      if (setting.required) problems.push_back(std::string("missing setting ") + setting.key);
      continue;
    }
    int64_t value = 0;
    if (!parse_number(found->second, &value) || value < setting.min || value > setting.max)
      problems.push_back("bad setting " + found->first + "=" + found->second + ": a whole number from " +
                         std::to_string(setting.min) + " to " + std::to_string(setting.max) + " is due");
  }
  for (const text_setting& setting : kRequiredTexts) {
    auto found = config.find(setting.key);
    // An empty text counts as missing, unlike an empty number, which is reported as a bad setting.
    if (found == config.end() || found->second.empty())
      problems.push_back(std::string("missing setting ") + setting.key + ": " + setting.meaning);
  }
  return problems;
}

}  // namespace host

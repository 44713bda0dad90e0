/*
 * Parses "key=value" text into a string map and converts a value only when it is read, so a
 * malformed number or flag surfaces as the caller's fallback and not as a load error. The readers
 * without a fallback argument go through their "_or" twins.
 */
#include "sshare/config/host_config.h"

#include <charconv>
#include <fstream>

namespace {

std::string trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  std::string::size_type first = text.find_first_not_of(blanks);
  // Text of blanks alone must stop here: substr with npos as its start would throw.
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

bool read_config_file(const std::string& path, host_config& config) {
  std::ifstream in(path);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    std::string text = trim(line);
    if (text.empty() || text[0] == '#') continue;
    std::string::size_type eq = text.find('=');
    if (eq == std::string::npos) continue;
    // The split is at the first '=', so "a = b=c" stores "b=c" under "a". Entries already in
    // config stay unless the file names them again.
    config[trim(text.substr(0, eq))] = trim(text.substr(eq + 1));
  }
  return true;
}

bool config_has_key(const host_config& config, const std::string& key) { return config.count(key) != 0; }

int config_get_int_or(const host_config& config, const std::string& key, int fallback) {
  auto found = config.find(key);
  if (found == config.end()) return fallback;
  const std::string& text = found->second;
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars accepts a leading minus but no plus, so "+7" is parsed from the 7.
  if (begin != end && *begin == '+') ++begin;
  int value = 0;
  auto [stop, error] = std::from_chars(begin, end, value);
  // Comparing stop with end refuses trailing characters: "12x" parses 12, stops at the x and gives
  // the fallback.
  if (error != std::errc() || stop != end || begin == end) return fallback;
  return value;
}

int config_get_int(const host_config& config, const std::string& key) { return config_get_int_or(config, key, 0); }

std::string config_get_string_or(const host_config& config, const std::string& key, const std::string& fallback) {
  auto found = config.find(key);
  return found == config.end() ? fallback : found->second;
}

std::string config_get_string(const host_config& config, const std::string& key) {
  return config_get_string_or(config, key, std::string());
}

bool config_get_bool_or(const host_config& config, const std::string& key, bool fallback) {
  auto found = config.find(key);
  if (found == config.end()) return fallback;
  if (found->second == "1") return true;
  if (found->second == "0") return false;
  return fallback;
}

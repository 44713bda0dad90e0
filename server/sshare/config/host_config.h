// The host's configuration: "key=value" lines read into a map that the host keeps and
// hands to the module's engine, and the readers of its values both use, so one rule
// holds on both sides. Plain functions over a value; any thread.
#pragma once

#include <map>
#include <string>

using host_config = std::map<std::string, std::string>;

// Reads "key=value" lines ('#' starts a comment line, a line without '=' is skipped, blanks
// around key and value are dropped; a later key replaces an earlier one) into config.
// False when the file cannot be read.
[[nodiscard]] bool read_config_file(const std::string& path, host_config& config);

bool config_has_key(const host_config& config, const std::string& key);
// A whole decimal integer with an optional sign; the fallback (0) when missing or not
// convertible (blanks, other characters, out of range).
int config_get_int(const host_config& config, const std::string& key);
int config_get_int_or(const host_config& config, const std::string& key, int fallback);
std::string config_get_string(const host_config& config, const std::string& key);
std::string config_get_string_or(const host_config& config, const std::string& key, const std::string& fallback);
// "1" is true, "0" false; anything else, or a missing key, gives the fallback.
bool config_get_bool_or(const host_config& config, const std::string& key, bool fallback);

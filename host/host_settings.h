// The settings game_host reads from its configuration, one line each: a number's range,
// whether the key must be there. check_settings runs at the start, before the module is
// loaded, so that a bad value stops the host with a line naming it instead of being read
// as something else. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sshare/config/host_config.h"

namespace host {

struct number_setting {
  const char* key;
  int64_t min;
  int64_t max;
  bool required;
};
struct text_setting {
  const char* key;
  const char* meaning;  // said when it is missing
};

extern const number_setting kNumberSettings[];
extern const std::size_t kNumberSettingCount;
extern const text_setting kRequiredTexts[];
extern const std::size_t kRequiredTextCount;

// One line per bad or missing setting, naming the key and the value; empty when all hold.
std::vector<std::string> check_settings(const host_config& config);

}  // namespace host

// Captures every log line of the test process (all targets, debug and up) so
// tests can look for the lines the link writes. Installed as spdlog's default
// logger before main, so every target logger made later shares it.
// Thread-safe.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <spdlog/common.h>

namespace agenttest {

struct LogLine {
  std::string target;
  spdlog::level::level_enum level;
  std::string text;
};

// Lines of `target` whose text contains `part`, so far.
std::vector<LogLine> log_lines(const std::string& target, const std::string& part);
// Waits until at least `count` such lines were written; false after `limit`.
bool wait_for_log(const std::string& target, const std::string& part, std::size_t count = 1,
                  std::chrono::milliseconds limit = std::chrono::seconds(20));
// Forgets the lines captured so far.
void clear_log();

}  // namespace agenttest

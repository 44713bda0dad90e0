// Resident memory of a child process, for the host suites' memory checks.
#pragma once

#include <fstream>
#include <string>

namespace host_test {

// VmRSS of /proc/<pid>/status in KiB; -1 when unknown.
inline long resident_kib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace host_test

/*
 * Holds one unowned logger pointer beside a built-in fallback: get_logger resolves null to the
 * fallback, while init_log and stop_log skip it.
 */
#include "sshare/frame/logger.h"

#include <unistd.h>

namespace {
CLOG g_default_logger;
CLOG* g_current_logger = nullptr;
constexpr std::size_t kProcessNameLimit = 255;
}  // namespace

void set_logger(CLOG* logger) { g_current_logger = logger; }

CLOG* get_logger() { return g_current_logger ? g_current_logger : &g_default_logger; }

void init_log(const std::string& name) {
  std::string prefix = name.empty() ? get_process_name() : name;
  if (g_current_logger) g_current_logger->init("logs/" + prefix, prefix);
}

void stop_log() {
  if (g_current_logger) g_current_logger->stop();
}

std::string get_process_name() {
  char path[kProcessNameLimit + 1] = {};
  // readlink adds no terminator and returns -1 on failure, which ends as an empty name.
  ssize_t length = readlink("/proc/self/exe", path, kProcessNameLimit);
  std::string name(path, length > 0 ? static_cast<std::size_t>(length) : 0);
  std::string::size_type slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  // Searched after the folder is cut, so game.v2.bin gives game.v2.
  std::string::size_type dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

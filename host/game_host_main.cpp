// game_host: the game-server host stand-in. Usage: game_host <config-file> [module-path]
// The configuration file's keys go to the module as its configuration map; the host reads
// host_address, host_port, heartbeat_ms, log_dir and module_path from it too.
#include <log4cpp/Priority.hh>

#include <cstdio>
#include <string>

#include "host/host_server.h"
#include "sshare/frame/clogmt.h"

int main(int argc, char** argv) {
  // The console is often a file (scripts/run, services): a line is written when it ends.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <config-file> [module-path]\n", argv[0]);
    return 2;
  }
  host_config config;
  if (!read_config_file(argv[1], config)) {
    std::fprintf(stderr, "game_host: cannot read %s\n", argv[1]);
    return 2;
  }
  std::string module_path = argc > 2 ? argv[2] : config_get_string(config, "module_path");
  if (module_path.empty()) {
    std::fprintf(stderr, "game_host: no module path (argument or module_path)\n");
    return 2;
  }
  CLOGMT logger;
  // The console carries warnings and errors; every level stays in the log files.
  logger.set_console_threshold(log4cpp::Priority::WARN);
  try {
    logger.init(config_get_string_or(config, "log_dir", "logs/game_host"), "game_host");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "game_host: cannot open the log folder: %s\n", e.what());
    return 2;
  }
  int code = 1;
  {
    host::game_host host(config, logger);
    if (host.start(module_path)) {
      // Who starts the host learns from this line that it serves, and where.
      std::printf("game_host: listening on %s\n", host.listening_on().c_str());
      code = host.run();
    }
  }
  logger.stop();
  return code;
}

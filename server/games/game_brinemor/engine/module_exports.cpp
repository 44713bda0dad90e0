// The module's three C exports (module.ld keeps every other symbol local).
#include "game_brinemor/engine/game_engine.h"
#include "sshare/frame/logger.h"
#include "sshare/module/packet_manager.h"

extern "C" {

i_game_engine* get_game_engine() {
  try {
    return game_engine::get_instance();
  } catch (...) {
    return nullptr;
  }
}

packet_manager* get_packet_mgr() {
  try {
    return packet_manager::get_instance();
  } catch (...) {
    return nullptr;
  }
}

CLOG* setLogObj(CLOG* logger) {
  set_logger(logger);
  return logger;
}

}  // extern "C"

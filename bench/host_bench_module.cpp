// The module the host benchmark loads: the three C exports over an engine that takes every
// player at once and keeps nothing, with an empty packet registry, so the benchmark
// measures the host's own work per connection.
#include "sshare/module/game_interfaces.h"
#include "sshare/module/packet_manager.h"

namespace {

class bench_engine : public i_game_engine {
 public:
  bool init(host_config*) override { return true; }
  void heartbeat(double) override {}
  void exit() override {}
  bool player_enter(boost::shared_ptr<i_game_player> player) override { return static_cast<bool>(player); }
  void player_notify(boost::shared_ptr<i_game_player>) override {}
  void player_leave(int64_t, int32_t) override {}
  void player_event(int32_t, int32_t, int32_t, int32_t) override {}
  int player_follow(boost::shared_ptr<i_game_player>, int32_t) override { return 0; }
  bool is_ready() override { return true; }
};

bench_engine g_engine;

}  // namespace

extern "C" {

i_game_engine* get_game_engine() { return &g_engine; }

packet_manager* get_packet_mgr() {
  try {
    return packet_manager::get_instance();
  } catch (...) {
    return nullptr;
  }
}

CLOG* setLogObj(CLOG* logger) { return logger; }

}  // extern "C"

// One ordinary shot of a seated player through the fire road (the player's fire, the
// scene's checks and cost, the bullet in the turret, the fire broadcast queued), with the
// module's logger discarding (/0) and writing to files (/1). The reference, in the same
// run, is a bare protobuf parse of the client's fire packet and a serialize of the
// broadcast the shot makes: the work the host does for the same shot. Each iteration
// removes the shot's bullet again and the table's queue is flushed to a counting engine
// every 64 shots, so nothing grows.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "seated_world.h"
#include "fish_logic.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/play/fire_info.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "sshare/db/db_game.h"
#include "sshare/frame/clogmt.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/tables/xml_table.h"

namespace {

constexpr int64_t kPlayer = 7001;
constexpr int32_t kRate = 10;
constexpr int kFlushEvery = 64;


// The client's shot as the host receives it.
std::string client_shot() {
  fish_protocols::packetc2l_manual_fire shot;
  shot.set_bullet_id(1);
  shot.set_bullet_angle(45);
  shot.set_bullet_type(1);
  shot.set_bullet_rate(kRate);
  shot.set_room_rate(1);
  shot.set_bullet_power(1);
  shot.mutable_exparam()->set_refitemid(0);
  shot.mutable_exparam()->set_fishid(0);
  return shot.SerializeAsString();
}

using world = bench_world::seated_world;

world& the_world() {
  static world* w = new world(bench_world::seating_tables("brine_fire_bench"), "fire_bench", kPlayer);
  return *w;
}

// The logger of a run: the default (discarding) or a file logger for /1.
class scoped_logger {
 public:
  explicit scoped_logger(bool to_file) {
    if (!to_file) return;
    file_ = std::make_unique<CLOGMT>();
    file_->set_console_threshold(0);
    file_->init((std::filesystem::temp_directory_path() / "brine_fire_bench_log").string(), "fire");
    set_logger(file_.get());
  }
  ~scoped_logger() {
    if (!file_) return;
    set_logger(nullptr);
    file_->stop();
  }

 private:
  std::unique_ptr<CLOGMT> file_;
};

void BM_Fire(benchmark::State& state) {
  world& w = the_world();
  scoped_logger logger(state.range(0) != 0);
  logic_table& t = w.table();
  const std::string wire = client_shot();
  fish_protocols::packetc2l_manual_fire packet;
  if (!packet.ParseFromString(wire)) state.SkipWithError("the fire packet does not parse");
  int shots = 0;
  for (auto _ : state) {
    fish_space::fire_info f;
    f.bullet_id = packet.bullet_id();
    f.bullet_angle = packet.bullet_angle();
    f.is_violent = packet.is_violent();
    f.is_multi = packet.is_multi();
    f.bullet_type = packet.bullet_type();
    f.bullet_rate = packet.bullet_rate();
    f.room_rate = packet.room_rate();
    f.refItemId = packet.exparam().refitemid();
    f.fishId = packet.exparam().fishid();
    f.bullet_power = static_cast<uint8_t>(packet.bullet_power());
    w.player->fire(f);
    if (f.result != 1) state.SkipWithError("the shot was refused");
    w.turrets->removeBullet(f.bullet_id);
    if (++shots % kFlushEvery == 0) t.flush_msgs();
  }
  t.flush_msgs();
  state.SetItemsProcessed(state.iterations());
}

void BM_ParseSerialize(benchmark::State& state) {
  const std::string wire = client_shot();
  fish_protocols::packetc2l_manual_fire packet;
  fish_protocols::packetl2c_bc_manual_fire reply;
  std::string out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(packet.ParseFromString(wire));
    reply.set_player_id(static_cast<int32_t>(kPlayer));
    reply.set_bullet_id(packet.bullet_id());
    reply.set_bullet_angle(packet.bullet_angle());
    reply.mutable_exparam()->set_fishid(packet.exparam().fishid());
    reply.mutable_exparam()->set_refitemid(packet.exparam().refitemid());
    reply.set_result(1);
    reply.set_bulletpower(packet.bullet_power());
    reply.set_bulletrate(packet.bullet_rate() * packet.room_rate());
    reply.set_gold(1);
    out.clear();
    benchmark::DoNotOptimize(reply.SerializeToString(&out));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Fire)->Arg(0)->Arg(1);
BENCHMARK(BM_ParseSerialize)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  return bench_ratio::run(argc, argv, {{"BM_Fire", "BM_ParseSerialize", bench_ratio::measure::time}},
                          {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_time=0.2"});
}

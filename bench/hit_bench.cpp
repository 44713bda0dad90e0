// One attempt of the kill decision on an ordinary bullet (HitAlgMgr's algorithm 0 on a fish
// of "HitRate" 100000 in a seated player's real scene, room and lobby; one kill in ten
// books its outlay), beside the reference: a bare protobuf parse of a packetc2l_hit_fish
// and a serialize of it. Both run with the module logger discarding (the default CLOG)
// and writing to files (CLOGMT, console off), and with the trace switch off and on
// (arguments logger/trace); the ratio pairs each subject with the reference of the same
// arguments. Allocations are counted by this binary's operator new, per attempt.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "bench_ratio.h"
#include "fish_logic.pb.h"
#include "game_brinemor/engine/module_startup.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/hit/hit_alg_mgr.h"
#include "game_brinemor/base/hit_trace.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/frame/clogmt.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/tables/xml_table.h"

#include "counting_new.h"

namespace {

constexpr int64_t kPlayer = 5100;
constexpr int kRoom = 1;
constexpr int32_t kOneInTen = 103;  // tests/fixtures/hit/: "HitRate" 100000
constexpr int32_t kLongRoute = 3;   // outlives the run
constexpr int32_t kBulletRate = 10;

class quiet_engine final : public lobby_engine {
 public:
  int64_t remove_player(int64_t) override { return 0; }
  void start_packets() override { register_module_packets(); }
  void load_tables(logic_lobby& lobby) override { load_module_tables(lobby); }
  game_sys_mgr& global_systems() override { return systems_; }
  void close_log_db() override {}
  host_info* host_record() override { return nullptr; }

 private:
  game_sys_mgr systems_;
};

// The seated player, its fish and bullet, and the two loggers; made once.
struct world {
  world() {
    set_event_manager(host.get_event_manager());
    xml_table::setConfigRoot(testsupport::source_dir() + "/tests/fixtures/hit/");
    db_game::get_instance()->init(mongo.host_port(), "hit_bench");
    lobby.set_table_factory(logic_table::factory());
    lobby.init(100, engine);
    auto p = boost::make_shared<host::host_player>(kPlayer, "bench");
    p->set_attribute(host::attr_gold, 1000000);
    p->set_attribute(host::attr_turret_level, 3);
    host.add_player(p);
    host_player = p;
    if (!lobby.player_enter(p) || lobby.join_room(static_cast<int32_t>(kPlayer), kRoom, 1) != 1) std::abort();
    player = lobby.find_player(kPlayer);
    auto& table = static_cast<logic_table&>(*lobby.get_room(kRoom)->get_tables().at(1));
    fish_space::fish_create_info info;
    info.kind_id = kOneInTen;
    info.route_id = kLongRoute;
    fish = table.get_scene()->get_fish_mgr()->create_fish(info);
    if (!fish) std::abort();
    context.player = player.get();
    bullet = player->get_turret_mgr()->createBullet(1, fish_space::logic_bullet::kOrdinary, kBulletRate);
    context.bullet = bullet.get();
    context.scene = table.get_scene();
    context.fish = fish.get();
    context.state = &state;
    alg = fish_space::HitAlgMgr::instance().getAlg(0);
    if (!context.bullet || !alg) std::abort();

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brine_hit_bench";
    file_log.set_console_threshold(0);
    file_log.init(dir.string(), "hit_bench");
  }

  // Logger 0 discards, 1 writes files; trace 0 off, 1 on.
  void use(const benchmark::State& s) {
    set_logger(s.range(0) == 0 ? nullptr : &file_log);
    fish_space::hit_trace::set_enabled(s.range(1) != 0);
  }
  void done() {
    set_logger(nullptr);
    fish_space::hit_trace::set_enabled(false);
  }

  host::host_ehandler host;
  testsupport::MongoStandin mongo;
  quiet_engine engine;
  logic_lobby lobby;
  boost::shared_ptr<host::host_player> host_player;
  boost::shared_ptr<fish_space::logic_player> player;
  fish_space::fish_ptr fish;
  boost::shared_ptr<fish_space::logic_bullet> bullet;
  fish_space::HitFishContext context;
  int32_t state = 0;
  fish_space::HitAlgBase* alg = nullptr;
  CLOGMT file_log;
};

world& the_world() {
  static world* w = new world();
  return *w;
}

void BM_HitAttempt(benchmark::State& state) {
  world& w = the_world();
  w.use(state);
  int64_t killed = 0;
  const std::size_t allocations = g_allocations;
  for (auto _ : state) {
    killed += w.alg->hitFish(&w.context) ? 1 : 0;
    benchmark::DoNotOptimize(killed);
  }
  state.counters["kill_share"] = state.iterations() ? static_cast<double>(killed) / state.iterations() : 0;
  state.counters["allocs"] =
      state.iterations() ? static_cast<double>(g_allocations - allocations) / state.iterations() : 0;
  w.done();
}

// The reference: the hit packet as the host hands it over (parse) and one answer's worth
// of work on the way out (serialize).
void BM_RefHitPacket(benchmark::State& state) {
  world& w = the_world();
  w.use(state);
  fish_protocols::packetc2l_hit_fish sent;
  sent.set_bullet_id(123456);
  sent.set_fish_id(4321);
  const std::string frame = sent.SerializeAsString();
  fish_protocols::packetc2l_hit_fish received;
  std::string out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(received.ParseFromString(frame));
    out.clear();
    benchmark::DoNotOptimize(received.SerializeToString(&out));
  }
  w.done();
}

void both_loggers_both_switches(benchmark::internal::Benchmark* b) {
  b->ArgNames({"logger", "trace"});
  for (int logger : {0, 1}) {
    for (int trace : {0, 1}) b->Args({logger, trace});
  }
}

BENCHMARK(BM_HitAttempt)->Apply(both_loggers_both_switches);
BENCHMARK(BM_RefHitPacket)->Apply(both_loggers_both_switches);

}  // namespace

int main(int argc, char** argv) {
  using bench_ratio::measure;
  return bench_ratio::run(argc, argv, {{"BM_HitAttempt", "BM_RefHitPacket", measure::time}},
                          {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_time=0.2"});
}

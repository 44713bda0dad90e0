// One shot and its hit as the host delivers them: each packet created by its factory in
// packet_manager, parsed from the wire and dispatched to its handler (the fire road with
// its broadcast queued, then the hit steps around the scene, which remove the bullet). The
// hit names a live fish of the scene (bench_world::live_fish, refilled outside the timed
// part), so the kill decision runs on every hit and about one in ten kills and is settled.
// The reference, in the same run, is a bare protobuf parse and serialize of the same two
// packets. The table's queue is flushed to a counting engine every 64 shots.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "seated_world.h"
#include "fish_logic.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "sshare/db/db_game.h"
#include "sshare/frame/event_manager.h"
#include "sshare/module/packet_manager.h"
#include "sshare/tables/xml_table.h"

namespace {

constexpr int64_t kPlayer = 7001;
constexpr int32_t kRate = 10;
constexpr int32_t kBullet = 1;
constexpr int kFlushEvery = 64;
constexpr int kLiveFish = 64;


std::string hit_wire(uint32_t fish_id) {
  fish_protocols::packetc2l_hit_fish h;
  h.set_bullet_id(kBullet);
  h.set_fish_id(static_cast<int32_t>(fish_id));
  return h.SerializeAsString();
}

// The client's two packets as the host receives them.
struct wire_packets {
  wire_packets() {
    fish_protocols::packetc2l_manual_fire shot;
    shot.set_bullet_id(kBullet);
    shot.set_bullet_angle(45);
    shot.set_bullet_rate(kRate);
    shot.set_room_rate(1);
    shot.set_bullet_power(1);
    shot.mutable_exparam()->set_refitemid(0);
    shot.mutable_exparam()->set_fishid(0);
    fire = shot.SerializeAsString();
    fish_protocols::packetc2l_hit_fish h;
    h.set_bullet_id(kBullet);
    h.set_fish_id(1);
    hit = h.SerializeAsString();  // the reference's; the benchmark names its live fish
  }
  std::string fire;
  std::string hit;
};

using world = bench_world::seated_world;

world& the_world() {
  static world* w = new world(bench_world::live_fish_tables("brine_play_bench"), "play_bench", kPlayer);
  return *w;
}

// What the host does with one frame: the message from the registry, the body parsed, the
// handler dispatched.
bool deliver(factory_base& factory, const std::string& body, const boost::shared_ptr<host::host_player>& host) {
  auto msg = boost::static_pointer_cast<google::protobuf::Message>(factory.create());
  return msg->ParseFromString(body) && factory.dispatch(boost::shared_ptr<void>(), host, msg);
}

void BM_ShotAndHit(benchmark::State& state) {
  world& w = the_world();
  const wire_packets wire;
  packet_manager* registry = packet_manager::get_instance();
  const boost::shared_ptr<factory_base> fire = registry->find_factory(fish_protocols::e_mst_c2l_manual_fire);
  const boost::shared_ptr<factory_base> hit = registry->find_factory(fish_protocols::e_mst_c2l_hit_fish);
  if (!fire || !hit) return state.SkipWithError("the play packets are not registered");
  const boost::shared_ptr<fish_space::TurretMgr> turrets = w.player->get_turret_mgr();
  fish_space::fish_mgr& fishes = *w.table().get_scene()->get_fish_mgr();
  bench_world::live_fish stock(fishes, kLiveFish);
  std::vector<std::string> hits;
  const auto write_hits = [&] {
    hits.clear();
    for (uint32_t id : stock.ids()) hits.push_back(hit_wire(id));
  };
  write_hits();
  int shots = 0;
  int64_t kills = 0;
  for (auto _ : state) {
    const int32_t live = fishes.get_fish_count();
    if (!deliver(*fire, wire.fire, w.host) || !turrets->findBullet(kBullet)) {
      state.SkipWithError("the shot made no bullet");
      break;
    }
    if (!deliver(*hit, hits[stock.target()], w.host) || turrets->findBullet(kBullet)) {
      state.SkipWithError("the hit left the bullet");
      break;
    }
    if (fishes.get_fish_count() < live) {
      ++kills;
      if (stock.killed()) {
        state.PauseTiming();
        stock.refill();
        write_hits();
        state.ResumeTiming();
      }
    }
    if (++shots % kFlushEvery == 0) w.table().flush_msgs();
  }
  w.table().flush_msgs();
  state.counters["kill_share"] = state.iterations() ? static_cast<double>(kills) / state.iterations() : 0.0;
  state.SetItemsProcessed(state.iterations());
}

void BM_ParseSerialize(benchmark::State& state) {
  const wire_packets wire;
  fish_protocols::packetc2l_manual_fire shot;
  fish_protocols::packetc2l_hit_fish hit;
  std::string out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(shot.ParseFromString(wire.fire));
    benchmark::DoNotOptimize(hit.ParseFromString(wire.hit));
    out.clear();
    benchmark::DoNotOptimize(shot.SerializeToString(&out));
    out.clear();
    benchmark::DoNotOptimize(hit.SerializeToString(&out));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ShotAndHit);
BENCHMARK(BM_ParseSerialize);

}  // namespace

int main(int argc, char** argv) {
  return bench_ratio::run(argc, argv, {{"BM_ShotAndHit", "BM_ParseSerialize", bench_ratio::measure::time}},
                          {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_time=0.2"});
}

// A whole shot as the player's table pays for it: the fire (the mode's checks, the bullet,
// the fire broadcast queued) and the hit report on a live fish of the scene, where the kill
// decision runs and, about one shot in ten, the kill is settled (payout, counters, the die
// broadcast). The fish are kept by bench_world::live_fish and refilled outside the timed
// part; the table's queue is flushed to a counting engine every 64 shots. The reference, in
// the same run, is one protobuf parse and serialize of the client's fire message. Two ratios
// are printed: by real time, which includes what a kill waits for the game database (the
// stand-in) on this thread, and by this thread's CPU time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench_ratio.h"
#include "fish_logic.pb.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/play/fire_info.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "seated_world.h"

namespace {

constexpr int64_t kPlayer = 7003;
constexpr int32_t kBullet = 1;
constexpr int32_t kRate = 10;
constexpr int kFlushEvery = 64;
constexpr int kLiveFish = 64;

fish_protocols::packetc2l_manual_fire client_fire() {
  fish_protocols::packetc2l_manual_fire shot;
  shot.set_bullet_id(kBullet);
  shot.set_bullet_angle(45);
  shot.set_bullet_type(1);
  shot.set_bullet_rate(kRate);
  shot.set_room_rate(1);
  shot.set_bullet_power(1);
  shot.mutable_exparam()->set_refitemid(0);
  shot.mutable_exparam()->set_fishid(0);
  return shot;
}

bench_world::seated_world& the_world() {
  static auto* w = new bench_world::seated_world(bench_world::live_fish_tables("brine_shot_bench"), "shot_bench", kPlayer);
  return *w;
}

void BM_WholeShot(benchmark::State& state) {
  bench_world::seated_world& w = the_world();
  logic_table& t = w.table();
  fish_space::fish_mgr& fishes = *t.get_scene()->get_fish_mgr();
  bench_world::live_fish stock(fishes, kLiveFish);
  int64_t kills = 0;
  int shots = 0;
  for (auto _ : state) {
    const uint32_t target = stock.target_id();
    const int32_t live = fishes.get_fish_count();
    fish_space::fire_info f;
    f.bullet_id = kBullet;
    f.bullet_angle = 45;
    f.bullet_type = 1;
    f.bullet_rate = kRate;
    f.bullet_power = 1;
    w.player->fire(f);
    w.player->hit_fish(kBullet, static_cast<int32_t>(target));
    if (f.result != 1) {
      state.SkipWithError("the shot was refused");
      break;
    }
    w.turrets->removeBullet(kBullet);
    if (fishes.get_fish_count() < live) {
      ++kills;
      if (stock.killed()) {
        state.PauseTiming();
        stock.refill();
        state.ResumeTiming();
      }
    }
    if (++shots % kFlushEvery == 0) t.flush_msgs();
  }
  t.flush_msgs();
  state.counters["kill_share"] = state.iterations() ? static_cast<double>(kills) / state.iterations() : 0.0;
  state.SetItemsProcessed(state.iterations());
}

void BM_FireParseSerialize(benchmark::State& state) {
  const std::string wire = client_fire().SerializeAsString();
  fish_protocols::packetc2l_manual_fire shot;
  std::string out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(shot.ParseFromString(wire));
    out.clear();
    benchmark::DoNotOptimize(shot.SerializeToString(&out));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_WholeShot);
BENCHMARK(BM_FireParseSerialize);

}  // namespace

int main(int argc, char** argv) {
  using bench_ratio::measure;
  return bench_ratio::run(argc, argv,
                          {{"BM_WholeShot", "BM_FireParseSerialize", measure::time},
                           {"BM_WholeShot", "BM_FireParseSerialize", measure::cpu}},
                          {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_time=0.2"});
}

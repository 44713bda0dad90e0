// The fish side of a scene tick: the fish manager and the generator manager of one table
// with about 100 live fish and four generators releasing a fish a second each, ticked at
// 0.1 s, and the same for 5,000 tables (the whole server's fish tick). The references, in
// the same run and interleaved with them, are a bare walk over 100 fish clocks (elapsed +=
// dt, expiry test) for one table and over 5,000 such tables; the ratio table at the end
// pairs each tick with its reference. Allocations are counted by this binary's own
// operator new and reported per tick after a warm-up of 60 simulated seconds; a second
// scene of 100 fish and no generator shows the tick without releases.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "bench_ratio.h"
#include "common/fish/routemgr.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/fish_generator_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/tables/odds2_hitcoefficient.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_generatorcfg.h"
#include "game_brinemor/tables/fish_oddscfg.h"
#include "services.h"
#include "sshare/tables/xml_table.h"

#include "counting_new.h"

namespace {

using namespace fish_space;

constexpr double kTick = 0.1;
constexpr int kStandingFish = 40;     // on a route that outlives the run
constexpr int kStandingRoute = 3;
constexpr int kStandingKind = 5;
constexpr int kGenerators = 4;
constexpr int kGeneratorRow = 502;    // one fish a second, for a long time
constexpr int kWarmUpTicks = 600;     // 60 s: the released fish start to expire at ~20 s
constexpr int kServerTables = 5000;

class null_scene final : public fish_scene_port {
 public:
  void broadcast(uint16_t, const boost::shared_ptr<google::protobuf::Message>&) override {}
  int32_t room_id() const override { return 1; }
  int32_t get_current_boss() const override { return 0; }
  void set_current_boss(int32_t) override {}
  void on_boss_created(int32_t) override {}
  void add_fish_stat(const fish_stat_record&) override {}
  void write_shark_room_outlay(const SharkOutlayStat&) override {}
};

void loadTables() {
  static const bool loaded = [] {
    xml_table::setConfigRoot(testsupport::source_dir() + "/tests/fixtures/fish_scene/");
    bool ok = Fish_FishCFG::instance()->load();
    ok = Fish_OddsCFG::instance()->load() && ok;
    ok = Fish_GeneratorCFG::instance()->load() && ok;
    ok = Odds2_HitCoefficient::instance()->load() && ok;
    ok = RouteMgr::getInstance()->init() && ok;
    GlobalSysMgr::get_instance()->init();
    return ok;
  }();
  if (!loaded) std::abort();
}

// One table's fish side, as the scene ticks it.
struct scene_fish {
  null_scene port;
  fish_mgr fishes{&port};
  fish_generator_mgr generators{&port, &fishes};

  explicit scene_fish(int standing = kStandingFish, int generator_count = kGenerators) {
    for (int i = 0; i < standing; ++i) {
      fish_create_info info;
      info.kind_id = kStandingKind;
      info.route_id = kStandingRoute;
      (void)fishes.create_fish(info);
    }
    for (int i = 0; i < generator_count; ++i) (void)generators.create_generator(kGeneratorRow, 0, i, false);
  }
  void tick() {
    fishes.heartbeat(kTick);
    generators.heartbeat(static_cast<float>(kTick));
  }
};

struct bare_fish {
  double elapsed = 0;
  double life = 1e9;
};

// One table's bare fish clocks.
int bare_walk(std::vector<bare_fish>& fish) {
  int expired = 0;
  for (bare_fish& f : fish) {
    f.elapsed += kTick;
    expired += f.elapsed >= f.life;
  }
  return expired;
}

void BM_RefBareFishClocks(benchmark::State& state) {
  std::vector<bare_fish> fish(100);
  for (auto _ : state) benchmark::DoNotOptimize(bare_walk(fish));
}
BENCHMARK(BM_RefBareFishClocks);

// The server tick's reference: the bare clocks of every table.
void BM_RefBareServerFishClocks(benchmark::State& state) {
  std::vector<std::vector<bare_fish>> tables(kServerTables, std::vector<bare_fish>(100));
  for (auto _ : state) {
    for (auto& fish : tables) benchmark::DoNotOptimize(bare_walk(fish));
  }
}

void report(benchmark::State& state, std::size_t allocations, double live_fish) {
  state.counters["allocs_per_tick"] =
      state.iterations() ? static_cast<double>(allocations) / static_cast<double>(state.iterations()) : 0;
  state.counters["live_fish"] = live_fish;
}

void BM_SceneFishTick(benchmark::State& state) {
  loadTables();
  scene_fish scene;
  for (int i = 0; i < kWarmUpTicks; ++i) scene.tick();
  const std::size_t allocations_before = g_allocations;
  for (auto _ : state) scene.tick();
  report(state, g_allocations - allocations_before, scene.fishes.get_fish_count());
}
BENCHMARK(BM_SceneFishTick);

// 100 fish that stay, no generator: the tick without releases.
void BM_SceneFishTickNoRelease(benchmark::State& state) {
  loadTables();
  scene_fish scene(100, 0);
  for (int i = 0; i < kWarmUpTicks; ++i) scene.tick();
  const std::size_t allocations_before = g_allocations;
  for (auto _ : state) scene.tick();
  report(state, g_allocations - allocations_before, scene.fishes.get_fish_count());
}
BENCHMARK(BM_SceneFishTickNoRelease);

// Every table of a full server, ticked once per iteration.
void BM_ServerFishTick(benchmark::State& state) {
  loadTables();
  std::vector<std::unique_ptr<scene_fish>> tables;
  tables.reserve(kServerTables);
  for (int i = 0; i < kServerTables; ++i) tables.push_back(std::make_unique<scene_fish>());
  for (int i = 0; i < kWarmUpTicks; ++i) {
    for (auto& table : tables) table->tick();
  }
  const std::size_t allocations_before = g_allocations;
  for (auto _ : state) {
    for (auto& table : tables) table->tick();
  }
  report(state, g_allocations - allocations_before, tables.front()->fishes.get_fish_count());
  state.counters["allocs_per_table_tick"] = state.counters["allocs_per_tick"] / kServerTables;
}
BENCHMARK(BM_ServerFishTick)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RefBareServerFishClocks)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  using bench_ratio::measure;
  return bench_ratio::run(argc, argv,
                          {{"BM_SceneFishTick", "BM_RefBareFishClocks", measure::time},
                           {"BM_SceneFishTickNoRelease", "BM_RefBareFishClocks", measure::time},
                           {"BM_ServerFishTick", "BM_RefBareServerFishClocks", measure::time}},
                          {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_time=0.2"});
}

// The red envelopes' step of a gold-charged shot for a player seated in an envelope room:
// the fire road's gear check and, while the gear is not reached, the shot's gold added to
// the pending gold, through the door the fire road uses (player/envelope_rooms.h). The
// room's target is never reached, so every iteration does the whole step. The reference,
// in the same run, is the same lookups on plain containers (the room in a set of envelope
// rooms, the room's gear and progress in a map, the gear's target in a list, the sum); a
// whole ordinary shot through the fire road in the same room shows the step's share of a
// shot.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bench_ratio.h"
#include "game_brinemor/play/fire_info.h"
#include "game_brinemor/player/envelope_rooms.h"
#include "seated_world.h"

namespace {

constexpr int64_t kPlayer = 7301;
constexpr int kFlushEvery = 64;

// The seating tables with room 1 holding red envelopes whose first target no run reaches.
std::string envelope_tables() {
  const std::string root = bench_world::tables_root(
      "brine_envelope_bench", "seating",
      {"Fish_TurretLevelCFG.xml", "Fish_TurretSetCFG.xml", "M_ItemCFG.xml", "M_InsideId.xml"});
  std::ofstream rooms(root + "Fish_RoomCFG.xml");
  rooms << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Fish_RoomCFG>\n"
        << "  <Data RoomID=\"1\" RoomType=\"4\" IsOpen=\"1\" RateList=\"1,10,100\" TableCount=\"1\" MinRate=\"1\""
           " MaxRate=\"1000\" SceneIds=\"1\" RedPackage=\"1\" RedQuantity=\"2000000000,2100000000\" />\n"
        << "  <Data RoomID=\"2\" RoomType=\"4\" IsOpen=\"1\" RateList=\"1,10,100\" TableCount=\"1\" MinRate=\"1\""
           " MaxRate=\"1000\" SceneIds=\"1\" RedPackage=\"1\" RedQuantity=\"500\" />\n</Fish_RoomCFG>\n";
  return root;
}

using world = bench_world::seated_world;

world& the_world() {
  static world* w = new world(envelope_tables(), "envelope_bench", kPlayer);
  return *w;
}

void BM_EnvelopeStep(benchmark::State& state) {
  world& w = the_world();
  envelope_rooms* envelopes = w.player->peek_sys<envelope_rooms>();
  if (!envelopes || envelopes->isGearReached()) state.SkipWithError("the seated room's gear is not open");
  for (auto _ : state) {
    envelope_rooms* e = w.player->peek_sys<envelope_rooms>();
    if (!e->isGearReached()) e->addPendingAcc(1);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(envelopes->getPendingAcc());
  state.SetItemsProcessed(state.iterations());
}

// The same decisions over plain containers.
void BM_DirectLookups(benchmark::State& state) {
  const std::set<uint8_t> envelope_rooms_held{1, 2};
  std::map<uint8_t, std::pair<int32_t, int32_t>> gears{{1, {1, 0}}, {2, {1, 0}}};
  const std::map<int32_t, std::vector<int32_t>> targets{{1, {2000000000, 2100000000}}, {2, {500}}};
  int32_t pending = 0;
  uint8_t room = 1;
  benchmark::DoNotOptimize(room);
  for (auto _ : state) {
    bool reached = true;
    if (envelope_rooms_held.count(room) != 0) {
      const auto& [gear, acc] = gears[room];
      const std::vector<int32_t>& list = targets.find(room)->second;
      reached = gear == 0 || static_cast<std::size_t>(gear) > list.size() ||
                list[static_cast<std::size_t>(gear - 1)] <= int64_t{acc} + pending;
    }
    if (!reached) pending = static_cast<int32_t>(static_cast<uint32_t>(pending) + 1u);
    benchmark::DoNotOptimize(pending);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// One ordinary shot of rate 10 in the envelope room through the fire road (its envelope
// step included).
void BM_Shot(benchmark::State& state) {
  world& w = the_world();
  logic_table& t = w.table();
  int shots = 0;
  for (auto _ : state) {
    fish_space::fire_info f;
    f.bullet_id = 1;
    f.bullet_angle = 45;
    f.bullet_type = 1;
    f.bullet_rate = 10;
    f.room_rate = 1;
    f.bullet_power = 1;
    w.player->fire(f);
    if (f.result != 1) state.SkipWithError("the shot was refused");
    w.turrets->removeBullet(f.bullet_id);
    if (++shots % kFlushEvery == 0) t.flush_msgs();
  }
  t.flush_msgs();
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_EnvelopeStep);
BENCHMARK(BM_DirectLookups);
BENCHMARK(BM_Shot);

}  // namespace

int main(int argc, char** argv) {
  return bench_ratio::run(argc, argv,
                          {{"BM_EnvelopeStep", "BM_DirectLookups", bench_ratio::measure::time},
                           {"BM_EnvelopeStep", "BM_DirectLookups", bench_ratio::measure::cpu},
                           {"BM_EnvelopeStep", "BM_Shot", bench_ratio::measure::time}},
                          {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_time=0.2"});
}

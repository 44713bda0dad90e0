// One ordinary shot and its hit report on a fish that the shot surely kills, through the
// player's fire and hit and the scene's kill settlement, on a fish without a drop table
// (/0) and on one whose drop table pays a bag item at every kill (/1), so the item's check
// record, written at once to the game database, is measured. The reference, in the same
// run, is a bare protobuf parse of the client's fire and hit packets and a serialize of
// the fire and die broadcasts: the work the host does for the same shot. Each iteration
// makes its fish again and the table's queue is flushed to a counting engine every 64
// shots, so nothing grows but the item's count.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_ratio.h"
#include "seated_world.h"
#include "fish_logic.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/play/fire_info.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "sshare/db/db_game.h"
#include "sshare/frame/event_manager.h"
#include "sshare/tables/xml_table.h"

namespace {

constexpr int64_t kPlayer = 7002;
constexpr int32_t kRate = 10;
constexpr int kFlushEvery = 64;
constexpr int32_t kPlainKind = 901;
constexpr int32_t kDropKind = 902;


// The kill tables of the tests with two certain-kill kinds: one plain, one whose drop
// table 1 pays item 500 at every kill.
std::string bench_tables_root() {
  const std::string root = bench_world::tables_root("brine_hit_road_bench", "kill");
  std::ofstream fish(root + "Fish_FishCFG.xml");
  fish << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Fish_FishCFG>\n"
       << "  <Data ID=\"901\" Type=\"1\" ScoreType=\"1\" Score=\"10\" CanBomb=\"1\" />\n"
       << "  <Data ID=\"902\" Type=\"1\" ScoreType=\"1\" Score=\"10\" CanBomb=\"1\" />\n</Fish_FishCFG>\n";
  std::ofstream odds(root + "Fish_OddsCFG.xml");
  odds << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Fish_OddsCFG>\n"
       << "  <Data ID=\"901\" HitRate=\"1000000\" />\n"
       << "  <Data ID=\"902\" HitRate=\"1000000\" DropItems=\"1\" />\n</Fish_OddsCFG>\n";
  return root;
}

std::string client_shot() {
  fish_protocols::packetc2l_manual_fire shot;
  shot.set_bullet_id(1);
  shot.set_bullet_angle(45);
  shot.set_bullet_type(1);
  shot.set_bullet_rate(kRate);
  shot.set_room_rate(1);
  shot.set_bullet_power(1);
  return shot.SerializeAsString();
}

std::string client_hit() {
  fish_protocols::packetc2l_hit_fish hit;
  hit.set_bullet_id(1);
  hit.set_fish_id(1);
  return hit.SerializeAsString();
}

using world = bench_world::seated_world;

world& the_world() {
  static world* w = new world(bench_tables_root(), "hit_road_bench", kPlayer);
  return *w;
}

void BM_FireHit(benchmark::State& state) {
  world& w = the_world();
  logic_table& t = w.table();
  fish_space::fish_mgr& fishes = *t.get_scene()->get_fish_mgr();
  const std::string shot_wire = client_shot();
  const std::string hit_wire = client_hit();
  fish_protocols::packetc2l_manual_fire shot;
  fish_protocols::packetc2l_hit_fish hit;
  fish_space::fish_create_info info;
  info.kind_id = state.range(0) != 0 ? kDropKind : kPlainKind;
  info.route_id = 1;
  int shots = 0;
  for (auto _ : state) {
    const fish_space::fish_ptr fish = fishes.create_fish(info);
    if (!fish || !shot.ParseFromString(shot_wire) || !hit.ParseFromString(hit_wire)) {
      state.SkipWithError("no fish or a packet that does not parse");
      break;
    }
    fish_space::fire_info f;
    f.bullet_id = shot.bullet_id();
    f.bullet_type = shot.bullet_type();
    f.bullet_rate = shot.bullet_rate();
    f.room_rate = shot.room_rate();
    f.bullet_power = static_cast<uint8_t>(shot.bullet_power());
    w.player->fire(f);
    w.player->hit_fish(hit.bullet_id(), static_cast<int32_t>(fish->get_id()));
    if (f.result != 1 || fishes.find_fish(fish->get_id())) {
      state.SkipWithError("the shot was refused or the fish lives");
      break;
    }
    w.turrets->removeBullet(f.bullet_id);
    if (++shots % kFlushEvery == 0) t.flush_msgs();
  }
  t.flush_msgs();
  state.SetItemsProcessed(state.iterations());
}

void BM_ParseSerialize(benchmark::State& state) {
  const std::string shot_wire = client_shot();
  const std::string hit_wire = client_hit();
  fish_protocols::packetc2l_manual_fire shot;
  fish_protocols::packetc2l_hit_fish hit;
  fish_protocols::packetl2c_bc_manual_fire fired;
  fish_protocols::packetl2c_bc_fish_die died;
  std::string out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(shot.ParseFromString(shot_wire));
    benchmark::DoNotOptimize(hit.ParseFromString(hit_wire));
    fired.set_player_id(static_cast<int32_t>(kPlayer));
    fired.set_bullet_id(shot.bullet_id());
    fired.set_result(1);
    fired.set_bulletrate(shot.bullet_rate() * shot.room_rate());
    died.set_fish_id(hit.fish_id());
    died.set_kill_id(static_cast<int32_t>(kPlayer));
    died.set_score(100);
    if (state.range(0) != 0) {
      died.clear_items();
      fish_protocols::msg_item* item = died.add_items();
      item->set_item_id(500);
      item->set_item_count(1);
    }
    out.clear();
    benchmark::DoNotOptimize(fired.SerializeToString(&out));
    benchmark::DoNotOptimize(died.SerializeToString(&out));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_FireHit)->Arg(0)->Arg(1);
BENCHMARK(BM_ParseSerialize)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  return bench_ratio::run(argc, argv, {{"BM_FireHit", "BM_ParseSerialize", bench_ratio::measure::time}},
                          {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_time=0.2"});
}

// The giant-shark system's fish-killed handler as the kill road meets it: event 6 fired for
// a kill in another room (/0: the handler returns at once) and for a giant-shark kill in
// room 6 (/1: the jackpot pump, the player's cached record, the weight gear, the hand
// draw and deal, the points, the drop, the room books and the card history; the outlay
// records are not queued, as the benchmark has no log database). The reference, in the
// same run, fires the same event for the same kill with no giant-shark system subscribed:
// the dispatch the kill road pays anyway. One player, seated in the benchmark's room;
// tables: the grade rooms' fixture set (room 1 ordinary, room 6 the giant-shark room,
// single-weight hand rows) with the shipped named settings.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "bench_ratio.h"
#include "seated_world.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_sys.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "sshare/db/db_game.h"
#include "sshare/frame/event_manager.h"
#include "sshare/tables/xml_table.h"

namespace {

using fish_armedshark_grade::ArmedSharkGradeSys;

constexpr int kOtherRoom = 1;
constexpr int kSharkRoom = 6;
constexpr int64_t kPlayer = 7601;
constexpr int32_t kGiantShark = 23;
constexpr int32_t kPlainFish = 31;
constexpr int32_t kRoute = 3;
constexpr int32_t kRate = 100;
// A fish's payout total is an int: the shark is made again before the extra gold fills it.
constexpr int kFreshFishEvery = 1 << 16;

std::string shark_tables() {
  namespace fs = std::filesystem;
  const std::string root = bench_world::tables_root("brine_shark_kill_bench", "grade_rooms");
  const fs::path shipped = fs::path(testsupport::source_dir()) / "data/Config";
  fs::copy_file(shipped / "Fish_BaseInfo.xml", fs::path(root) / "Fish_BaseInfo.xml",
                fs::copy_options::overwrite_existing);
  return root;
}

struct shark_world {
  shark_world() {
    set_event_manager(&events);
    xml_table::setConfigRoot(shark_tables());
    lobby.set_table_factory(logic_table::factory());
    lobby.init(10, engine);
    db_game::get_instance()->init(mongo.host_port(), "brine_shark_kill_bench");
    host = boost::make_shared<host::host_player>(kPlayer, "bench");
    host->set_attribute(host::attr_gold, int64_t{1} << 50);
    host->set_attribute(host::attr_turret_level, 3);
    // A loaded machine may let the first reads of a fresh stand-in time out.
    bool entered = false;
    for (int tries = 0; tries < 50 && !entered; ++tries) {
      entered = lobby.player_enter(host);
      if (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!entered) std::abort();
    player = lobby.find_player(kPlayer);
    sit(kSharkRoom);
    subscribe(true);
    lobby.bind_rooms();
    for (int i = 0; i < 700; ++i) lobby.heartbeat(0.05);
  }
  // The player at table 1 of the room.
  void sit(int room) {
    if (player->get_room_id() == room) return;
    if (player->get_table()) player->leave_table(false);
    if (lobby.join_room(static_cast<int32_t>(kPlayer), room, 1) != 1) std::abort();
  }
  // With or without the giant-shark system (and so its fish-killed handler).
  void subscribe(bool on) {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    if (auto old = systems.find_sys(ArmedSharkGradeSys::sys_type())) systems.remove_sys(old);
    if (!on) return;
    auto made = boost::make_shared<ArmedSharkGradeSys>();
    systems.regedit_sys(made);
    made->init();
    made->loadConfig();
  }
  logic_scene& scene(int room) {
    return *static_cast<logic_table&>(*lobby.get_room(room)->get_tables().at(1)).get_scene();
  }
  fish_space::fish_ptr fish(int room, int32_t kind) {
    fish_space::fish_create_info info;
    info.kind_id = kind;
    info.route_id = kRoute;
    fish_space::fish_ptr made = scene(room).get_fish_mgr()->create_fish(info);
    if (!made) std::abort();
    return made;
  }

  CEventManager events;
  testsupport::MongoStandin mongo;
  bench_world::counting_engine engine;
  logic_lobby lobby;
  boost::shared_ptr<host::host_player> host;
  boost::shared_ptr<fish_space::logic_player> player;
};

shark_world& world() {
  static shark_world* made = new shark_world();  // lives until the process ends
  return *made;
}

void fire_kills(benchmark::State& state, bool subscribed) {
  shark_world& w = world();
  w.subscribe(subscribed);
  const bool shark = state.range(0) != 0;
  const int room = shark ? kSharkRoom : kOtherRoom;
  w.sit(room);
  auto& player = w.player;
  static int32_t next_bullet = 0;
  auto bullet = player->get_turret_mgr()->createBullet(++next_bullet, fish_space::logic_bullet::kOrdinary, kRate);
  if (!bullet) std::abort();
  const int32_t kind = shark ? kGiantShark : kPlainFish;
  fish_space::fish_ptr fish = w.fish(room, kind);
  fish_space::drop_map drops;
  int made = 0;
  int32_t scored = 0;
  for (auto _ : state) {
    fish_space::HitRewardEventData reward;
    drops.clear();
    play::fire(play::fish_killed{&w.scene(room), *player, *fish, *bullet, reward, drops});
    scored = reward.card.score;
    benchmark::DoNotOptimize(scored);
    if (++made == kFreshFishEvery) {
      state.PauseTiming();
      fish = w.fish(room, kind);
      made = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
  if (subscribed && shark && scored == 0) state.SkipWithError("the giant shark was not scored");
  if (!(subscribed && shark) && scored != 0) state.SkipWithError("a kill was scored");
  w.subscribe(true);
}

void BM_SharkKillEvent(benchmark::State& state) { fire_kills(state, true); }
void BM_RefKillEvent(benchmark::State& state) { fire_kills(state, false); }

BENCHMARK(BM_SharkKillEvent)->Arg(0)->Arg(1);
BENCHMARK(BM_RefKillEvent)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  return bench_ratio::run(argc, argv, {{"BM_SharkKillEvent", "BM_RefKillEvent", bench_ratio::measure::time}},
                          {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_time=0.2"});
}

// The dragon palace's fish-killed handler as the kill road meets it: event 6 fired for a
// kill in another room (/0: not a palace fish, the handler returns at once) and for a
// palace fish's kill in room 5 (/1: the amount, the record's gain with its boosts, its
// store queued on the game database's worker, the live rank update, the player's
// dimensity change and task, the payout statistics, the room books, the fish's payout
// and the shown item; the log records are not written, as the benchmark has no log
// database). The reference, in the same run, fires the same event for the same kill with
// no palace system subscribed: the dispatch the kill road pays anyway. One player, seated
// in the benchmark's room; tables: the grade rooms' fixture set (room 1 ordinary, room 5
// the palace, kind 51 a palace fish picking 7).
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdlib>
#include <memory>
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
#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/event_manager.h"
#include "sshare/tables/xml_table.h"

namespace {

using fish_dragon_grade::DragonGradeSys;

constexpr int kOtherRoom = 1;
constexpr int kPalaceRoom = 5;
constexpr int64_t kPlayer = 7701;
constexpr int32_t kPalaceFish = 51;
constexpr int32_t kPlainFish = 31;
constexpr int32_t kRoute = 3;
constexpr int32_t kRate = 100;
// A fish's payout total is an int: the fish is made again before the dimensity's value fills it.
constexpr int kFreshFishEvery = 1 << 14;

struct palace_world {
  palace_world() {
    set_event_manager(&events);
    xml_table::setConfigRoot(bench_world::tables_root("brine_dragon_kill_bench", "grade_rooms"));
    lobby.set_table_factory(logic_table::factory());
    lobby.init(10, engine);
    db_game::get_instance()->init(mongo.host_port(), "brine_dragon_kill_bench");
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
    subscribe(true);
    lobby.bind_rooms();
    sit(kPalaceRoom);
    // The record is read above at once; its stores go through the worker from here on.
    worker = std::make_unique<db_worker>(*db_game::get_instance());
    worker->start();
    db_game::get_instance()->set_worker(worker.get());
  }
  void sit(int room) {
    if (player->get_room_id() == room) return;
    if (player->get_table()) player->leave_table(false);
    if (lobby.join_room(static_cast<int32_t>(kPlayer), room, 1) != 1) std::abort();
  }
  // With or without the palace system (and so its fish-killed handler); a new system
  // holds a new record of the player.
  void subscribe(bool on) {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    if (auto old = systems.find_sys(DragonGradeSys::sys_type())) systems.remove_sys(old);
    sys.reset();
    if (!on) return;
    sys = boost::make_shared<DragonGradeSys>();
    systems.regedit_sys(sys);
    sys->init();
    (void)sys->newPlayer(static_cast<int32_t>(kPlayer));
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
  boost::shared_ptr<DragonGradeSys> sys;
  std::unique_ptr<db_worker> worker;
};

palace_world& world() {
  static palace_world* made = new palace_world();  // lives until the process ends
  return *made;
}

void fire_kills(benchmark::State& state, bool subscribed) {
  palace_world& w = world();
  w.subscribe(subscribed);
  const bool palace = state.range(0) != 0;
  const int room = palace ? kPalaceRoom : kOtherRoom;
  w.sit(room);
  auto& player = w.player;
  static int32_t next_bullet = 0;
  auto bullet = player->get_turret_mgr()->createBullet(++next_bullet, fish_space::logic_bullet::kOrdinary, kRate);
  if (!bullet) std::abort();
  const int32_t kind = palace ? kPalaceFish : kPlainFish;
  fish_space::fish_ptr fish = w.fish(room, kind);
  fish_space::drop_map drops;
  int made = 0;
  int32_t paid = 0;
  for (auto _ : state) {
    fish_space::HitRewardEventData reward;
    reward.dimensity = fish->get_dimensity();
    drops.clear();
    play::fire(play::fish_killed{&w.scene(room), *player, *fish, *bullet, reward, drops});
    paid = reward.dimensity_amount;
    benchmark::DoNotOptimize(paid);
    if (++made == kFreshFishEvery) {
      state.PauseTiming();
      fish = w.fish(room, kind);
      w.worker->pump();
      made = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
  if (subscribed && palace && paid == 0) state.SkipWithError("the palace fish paid nothing");
  if (!(subscribed && palace) && paid != 0) state.SkipWithError("a kill paid dimensity");
  w.subscribe(true);
}

void BM_PalaceKillEvent(benchmark::State& state) { fire_kills(state, true); }
void BM_RefKillEvent(benchmark::State& state) { fire_kills(state, false); }

BENCHMARK(BM_PalaceKillEvent)->Arg(0)->Arg(1);
BENCHMARK(BM_RefKillEvent)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  return bench_ratio::run(argc, argv, {{"BM_PalaceKillEvent", "BM_RefKillEvent", bench_ratio::measure::time}},
                          {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_time=0.2"});
}

// One arena shot with its kill as the fire and kill roads meet the arena: the proxy's fire
// check (an arena bullet taken from the kept record), event 6 for the kill of fish 501 in
// room 11 (its points, the timed bonus buff, the kill count) and the shot's accounting
// after it lands. The reference, in the same run, is the same shot and kill of a player
// at a table of room 1 with the default proxy and no arena system subscribed: the checks
// and the dispatch the roads pay anyway. The freedom match's shot and kill go the same
// way in room 12 (a match bullet taken, event 6 zeroing the gold and scoring the fish)
// against the same reference. One player; tables: the shipped default set.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench_ratio.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/player_proxy.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/systems/arena_match/arena_match_proxy.h"
#include "game_brinemor/systems/arena_match/arena_match_sys.h"
#include "game_brinemor/systems/freedom_match/freedom_match_proxy.h"
#include "game_brinemor/systems/freedom_match/freedom_match_sys.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "seated_world.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/xml_table.h"

namespace {

using fish_space::FishPlayerArenaMatchProxy;
using fish_space::FishPlayerFreedomMatchProxy;

constexpr int kArenaRoom = 11;
constexpr int kPlainRoom = 1;
constexpr int kFreedomRoom = 12;
constexpr int64_t kPlayer = 7701;
constexpr int32_t kBonusFish = 501;
constexpr int32_t kRoute = 13;
constexpr int32_t kRate = 10;
constexpr long long kBullets = 1LL << 30;  // "bulletCount" is 32-bit
// A round's score is an int: the record starts a fresh round before it could fill.
constexpr int kFreshRoundEvery = 1 << 16;

struct arena_world {
  arena_world() {
    const std::string root = testsupport::source_dir() + "/data/Config/";
    std::filesystem::current_path(root);  // the rooms name their spawn files as "../Config/..."
    set_event_manager(&events);
    xml_table::setConfigRoot(root);
    lobby.set_table_factory(logic_table::factory());
    db_game::get_instance()->init(mongo.host_port(), "brine_arena_bench");
    lobby.init(10, engine);
    host = boost::make_shared<host::host_player>(kPlayer, "bench");
    host->set_attribute(host::attr_gold, int64_t{1} << 50);
    host->set_attribute(host::attr_diamond, int64_t{1} << 40);
    host->set_attribute(host::attr_turret_level, 4);
    bool entered = false;
    for (int tries = 0; tries < 50 && !entered; ++tries) {
      entered = lobby.player_enter(host);
      if (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!entered) std::abort();
    player = lobby.find_player(kPlayer);
    lobby.bind_rooms();
  }
  // With or without the arena system; with it the match runs and the player holds a round.
  void subscribe(bool on) {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    if (auto old = systems.find_sys(ArenaMatchSys::sys_type())) systems.remove_sys(old);
    sys.reset();
    if (!on) return;
    sys = boost::make_shared<ArenaMatchSys>();
    systems.regedit_sys(sys);
    sys->init();
    // Into the first period: the open phase's handlers listen.
    ToolHelper* clock = ToolHelper::get_instance();
    clock->holdTime(true);
    clock->setTime(clock->getTodayZeroTime() + 12 * 3600 + 300);
    sys->heartbeat(4.0);
    sys->heartbeat(0.0);
    if (sys->getState() != ArenaMatchSys::kOpen) std::abort();
    // Each repetition joins again (a paid join from the second on).
    if (!sys->getPlayer(*player) || sys->joinMatch(*player) != 1) std::abort();
  }
  // With or without the freedom system; with it room 12's first stage runs.
  void subscribe_freedom(bool on) {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    if (auto old = systems.find_sys(FreedomMatchSys::sys_type())) systems.remove_sys(old);
    freedom.reset();
    if (!on) return;
    freedom = boost::make_shared<FreedomMatchSys>();
    systems.regedit_sys(freedom);
    freedom->init();
    ToolHelper* clock = ToolHelper::get_instance();
    clock->holdTime(true);
    clock->setTime(clock->getTodayZeroTime() + 10 * 3600 + 300);
    freedom->heartbeat(4.0);
    freedom->heartbeat(0.0);
    if (freedom->getState() != FreedomMatchSys::kStageOpen) std::abort();
  }
  // A new run of the seated player (a seat change would have ended the last).
  void join_freedom() {
    auto record = freedom->getPlayer(*player, kFreedomRoom);
    if (!record) std::abort();
    record->set_int(FishPlayerFreedomMatchProxy::bulletCount, 0);
    record->set_int(FishPlayerFreedomMatchProxy::joinCount, 0);
    if (freedom->joinMatch(*player, kFreedomRoom) != 1) std::abort();
  }
  void sit(int room) {
    if (player->get_table()) player->leave_table(false);
    if (lobby.join_room(static_cast<int32_t>(kPlayer), room, 1) != 1) std::abort();
  }
  logic_scene& scene(int room) {
    return *static_cast<logic_table&>(*lobby.get_room(room)->get_tables().at(1)).get_scene();
  }
  fish_space::fish_ptr fish(int room) {
    fish_space::fish_create_info info;
    info.kind_id = kBonusFish;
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
  boost::shared_ptr<ArenaMatchSys> sys;
  boost::shared_ptr<FreedomMatchSys> freedom;
};

arena_world& world() {
  static arena_world* made = new arena_world();  // lives until the process ends
  return *made;
}

void shots_with_kills(benchmark::State& state, bool arena) {
  arena_world& w = world();
  w.subscribe(arena);
  const int room = arena ? kArenaRoom : kPlainRoom;
  w.sit(room);
  auto& player = *w.player;
  const boost::shared_ptr<FishPlayerArenaMatchProxy> record =
      arena ? w.sys->findPlayer(static_cast<int32_t>(kPlayer)) : nullptr;
  if (arena && (!record || player.get_proxy() != record)) std::abort();
  if (record) record->set_int(FishPlayerArenaMatchProxy::bulletCount, kBullets);
  static int32_t next_bullet = 0;
  auto bullet = player.get_turret_mgr()->createBullet(++next_bullet, fish_space::logic_bullet::kOrdinary, kRate);
  if (!bullet) std::abort();
  player.get_turret_mgr()->removeBullet(next_bullet);
  fish_space::fish_ptr fish = w.fish(room);
  fish_space::drop_map drops;
  int made = 0;
  int32_t points = 0;
  for (auto _ : state) {
    const int32_t allowed = player.get_proxy()->checkFire(&player, false);
    benchmark::DoNotOptimize(allowed);
    fish_space::HitRewardEventData reward;
    drops.clear();
    play::fire(play::fish_killed{&w.scene(room), player, *fish, *bullet, reward, drops});
    points = reward.point;
    benchmark::DoNotOptimize(points);
    player.get_proxy()->onBulletUsed(&player);
    if (++made == kFreshRoundEvery) {
      state.PauseTiming();
      if (record) {
        record->set_int(FishPlayerArenaMatchProxy::score, 0);
        record->set_int(FishPlayerArenaMatchProxy::totalRate, 0);
        record->set_int(FishPlayerArenaMatchProxy::fireCount, 0);
      }
      made = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
  if (arena && points == 0) state.SkipWithError("the arena kill was not scored");
  if (!arena && points != 0) state.SkipWithError("a kill was scored outside the arena");
}

void BM_ArenaShotAndKill(benchmark::State& state) { shots_with_kills(state, true); }

void BM_FreedomShotAndKill(benchmark::State& state) {
  arena_world& w = world();
  w.subscribe(false);
  w.subscribe_freedom(true);
  w.sit(kFreedomRoom);
  w.join_freedom();
  auto& player = *w.player;
  const boost::shared_ptr<FishPlayerFreedomMatchProxy> record =
      w.freedom->getPlayer(kFreedomRoom, static_cast<int32_t>(kPlayer));
  if (!record || player.get_proxy() != record) std::abort();
  record->set_int(FishPlayerFreedomMatchProxy::bulletCount, kBullets);
  static int32_t next_bullet = 1 << 20;
  auto bullet = player.get_turret_mgr()->createBullet(++next_bullet, fish_space::logic_bullet::kOrdinary, kRate);
  if (!bullet) std::abort();
  player.get_turret_mgr()->removeBullet(next_bullet);
  fish_space::fish_ptr fish = w.fish(kFreedomRoom);
  fish_space::drop_map drops;
  int made = 0;
  int32_t points = 0;
  int32_t gold = 0;
  for (auto _ : state) {
    const int32_t allowed = player.get_proxy()->checkFire(&player, false);
    benchmark::DoNotOptimize(allowed);
    fish_space::HitRewardEventData reward;
    reward.gold = 1;
    drops.clear();
    play::fire(play::fish_killed{&w.scene(kFreedomRoom), player, *fish, *bullet, reward, drops});
    points = reward.point;
    gold += reward.gold;
    benchmark::DoNotOptimize(points);
    player.get_proxy()->onBulletUsed(&player);
    if (++made == kFreshRoundEvery) {
      state.PauseTiming();
      record->set_int(FishPlayerFreedomMatchProxy::score, 0);
      made = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
  if (points == 0 || gold != 0) {
    state.SkipWithError(("the freedom kill was not scored without gold: points " + std::to_string(points) + ", gold " +
                         std::to_string(gold) + ", room " + std::to_string(player.get_room_id()))
                            .c_str());
  }
  w.subscribe_freedom(false);
}
void BM_RefShotAndKill(benchmark::State& state) { shots_with_kills(state, false); }

BENCHMARK(BM_ArenaShotAndKill);
BENCHMARK(BM_FreedomShotAndKill);
BENCHMARK(BM_RefShotAndKill);

}  // namespace

int main(int argc, char** argv) {
  return bench_ratio::run(argc, argv,
                          {{"BM_ArenaShotAndKill", "BM_RefShotAndKill", bench_ratio::measure::time},
                           {"BM_FreedomShotAndKill", "BM_RefShotAndKill", bench_ratio::measure::time}},
                          {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_time=0.2"});
}

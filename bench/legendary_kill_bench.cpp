// Every grade room's fish-killed handler meets every kill: event 6 fired with the senior
// room's, the dragon palace's, the giant-shark room's, the legendary-kun room's and the
// ticket room's systems subscribed (the grade systems that handle it), for an ordinary
// fish killed in room 1 (/0: each handler returns at once) and for a kun egg (kind 707)
// killed in room 8 (/1: the Type 2 egg rows' weighted draw, the multiple and the kun-coin
// share, the player's cached record, the coins into the bag and the room books; no log
// database, so the item record is not queued). The reference, in the same run, fires the
// same event for the same kill with no grade system subscribed: the dispatch the kill
// road pays anyway. One player, seated in the kill's room; tables: the grade rooms'
// fixture set (room 1 ordinary, room 8 the legendary-kun room, two weighted Type 2 egg
// rows) with the shipped named and senior settings; records read through the game
// database's worker.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_sys.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"
#include "game_brinemor/systems/high_grade/high_grade_sys.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_sys.h"
#include "game_brinemor/systems/ticket_grade/ticket_grade_sys.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/event_manager.h"
#include "sshare/tables/xml_table.h"

namespace {

using fish_armedshark_grade::ArmedSharkGradeSys;
using fish_dragon_grade::DragonGradeSys;
using fish_high_grade::HighGradeSys;
using fish_legendaryfish_grade::LegendaryFishGradeSys;
using fish_ticket_grade::TicketGradeSys;

constexpr int kOrdinaryRoom = 1;
constexpr int kLegendaryRoom = 8;
constexpr int64_t kPlayer = 7801;
constexpr int32_t kKunEgg = 707;
constexpr int32_t kPlainFish = 31;
constexpr int32_t kRoute = 3;
constexpr int32_t kRate = 100;
constexpr int32_t kKunCoin = 93;
// A fish's payout total is an int: the egg is made again before the kills' gold fills it.
constexpr int kFreshFishEvery = 1 << 14;

// The fixture's copy in a folder named as the fixture's, so that room 8's spawn file
// ("../grade_rooms/…", read from the working folder) is found.
std::string legendary_tables() {
  namespace fs = std::filesystem;
  const std::string root = bench_world::tables_root("brine_legendary_kill_bench/grade_rooms", "grade_rooms");
  const fs::path shipped = fs::path(testsupport::source_dir()) / "data/Config";
  for (const char* file : {"Fish_BaseInfo.xml", "Fish_SeniorMonkeyFishCFG.xml", "Fish_SeniorItemDropCFG.xml",
                           "Fish_SeniorPrizeWeight.xml", "Fish_SeniorDivideJackpotCFG.xml", "Fish_SeniorDrawCFG.xml",
                           "Fish_SeniorRankingCFG.xml"}) {
    fs::copy_file(shipped / file, fs::path(root) / file, fs::copy_options::overwrite_existing);
  }
  fs::current_path(root);
  return root;
}

struct legendary_world {
  legendary_world() {
    set_event_manager(&events);
    xml_table::setConfigRoot(legendary_tables());
    lobby.set_table_factory(logic_table::factory());
    lobby.init(10, engine);
    db_game::get_instance()->init(mongo.host_port(), "brine_legendary_kill_bench");
    worker = std::make_unique<db_worker>(*db_game::get_instance());
    worker->start();
    db_game::get_instance()->set_worker(worker.get());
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
    sit(kLegendaryRoom);
    for (int i = 0; i < 100; ++i) lobby.heartbeat(0.05);
  }
  // The player at table 1 of the room.
  void sit(int room) {
    if (player->get_room_id() == room) return;
    if (player->get_table()) player->leave_table(false);
    if (lobby.join_room(static_cast<int32_t>(kPlayer), room, 1) != 1) std::abort();
  }
  // With or without the grade systems that handle a kill.
  template <class Sys>
  static void plug(bool on) {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    if (auto old = systems.find_sys(Sys::sys_type())) systems.remove_sys(old);
    if (!on) return;
    auto made = boost::make_shared<Sys>();
    systems.regedit_sys(made);
    made->init();
  }
  void subscribe(bool on) {
    plug<HighGradeSys>(on);
    plug<DragonGradeSys>(on);
    plug<ArmedSharkGradeSys>(on);
    plug<LegendaryFishGradeSys>(on);
    plug<TicketGradeSys>(on);
    if (!on) return;
    if (auto shark = GlobalSysMgr::get_instance()->find_sys(ArmedSharkGradeSys::sys_type())) {
      boost::static_pointer_cast<ArmedSharkGradeSys>(shark)->loadConfig();
    }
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
  std::unique_ptr<db_worker> worker;
  boost::shared_ptr<host::host_player> host;
  boost::shared_ptr<fish_space::logic_player> player;
};

legendary_world& world() {
  static legendary_world* made = new legendary_world();  // lives until the process ends
  return *made;
}

void fire_kills(benchmark::State& state, bool subscribed) {
  legendary_world& w = world();
  w.subscribe(subscribed);
  const bool egg = state.range(0) != 0;
  const int room = egg ? kLegendaryRoom : kOrdinaryRoom;
  w.sit(room);
  auto& player = w.player;
  static int32_t next_bullet = 0;
  auto bullet = player->get_turret_mgr()->createBullet(++next_bullet, fish_space::logic_bullet::kOrdinary, kRate);
  if (!bullet) std::abort();
  const int32_t kind = egg ? kKunEgg : kPlainFish;
  fish_space::fish_ptr fish = w.fish(room, kind);
  fish_space::drop_map drops;
  const int64_t coins_before = player->get_item_count(kKunCoin);
  int made = 0;
  int32_t paid = 0;
  for (auto _ : state) {
    fish_space::HitRewardEventData reward;
    drops.clear();
    play::fire(play::fish_killed{&w.scene(room), *player, *fish, *bullet, reward, drops});
    paid = reward.legendary_coins.empty() ? 0 : reward.legendary_coins.begin()->second;
    benchmark::DoNotOptimize(paid);
    if (++made == kFreshFishEvery) {
      state.PauseTiming();
      w.scene(room).get_fish_mgr()->remove_fish(fish->get_id());
      fish = w.fish(room, kind);
      made = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
  const bool coined = player->get_item_count(kKunCoin) > coins_before;
  if (subscribed && egg && (paid == 0 || !coined)) state.SkipWithError("the kun egg paid no kun coins");
  if (!(subscribed && egg) && (paid != 0 || coined)) state.SkipWithError("a kill paid kun coins");
  w.scene(room).get_fish_mgr()->remove_fish(fish->get_id());
  w.subscribe(true);
}

void BM_GradeKillEvent(benchmark::State& state) { fire_kills(state, true); }
void BM_RefKillEvent(benchmark::State& state) { fire_kills(state, false); }

BENCHMARK(BM_GradeKillEvent)->Arg(0)->Arg(1);
BENCHMARK(BM_RefKillEvent)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  return bench_ratio::run(argc, argv, {{"BM_GradeKillEvent", "BM_RefKillEvent", bench_ratio::measure::time}},
                          {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_time=0.2"});
}

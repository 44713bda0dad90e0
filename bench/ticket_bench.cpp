// The ticket room's system on the game thread. BM_TicketHeartbeat: one heartbeat of 50 ms
// over 5,000 cached records, 1,000 of them seated in the room and counted down (their
// stores every 120 s handed to the game database's worker); its reference walks the same
// count of plain {seated, seconds} pairs and counts the seated ones down, the floor of any
// countdown. BM_TurtleKillEvent: event 6 fired for a golden-turtle kill (kind 712, rate
// 100) of a seated player with the system subscribed (the multiple and tombola draws, the
// payout, the room's books, item 202 to the host, the record's tombola and its store
// handed to the worker); its reference fires the same event without the system: the
// dispatch the kill road pays anyway. Tables: the grade rooms' fixture set (room 10 the
// ticket room), golden-turtle rows filled in memory.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
#include "game_brinemor/systems/ticket_grade/ticket_grade_sys.h"
#include "game_brinemor/tables/fish_goldenturtlefishcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/xml_table.h"

namespace {

using fish_ticket_grade::TicketGradeSys;

constexpr int kTicketRoom = 10;
constexpr int64_t kPlayer = 7701;
constexpr int32_t kTurtle = 712;
constexpr int32_t kRoute = 3;
constexpr int32_t kRate = 100;
constexpr int kRecords = 5000;
constexpr int kSeated = 1000;
constexpr double kTick = 0.05;
constexpr int kFirstRecord = 100000;

struct ticket_world {
  ticket_world() {
    set_logger(&log);
    set_event_manager(&events);
    xml_table::setConfigRoot(bench_world::tables_root("brine_ticket_bench", "grade_rooms"));
    lobby.set_table_factory(logic_table::factory());
    lobby.init(10, engine);
    db_game* db = db_game::get_instance();
    db->init(mongo.host_port(), "brine_ticket_bench");
    worker = std::make_unique<db_worker>(*db);
    worker->start();
    db->set_worker(worker.get());
    auto& turtles = Fish_GoldenTurtleFishCFG::instance()->getMapData();
    turtles[1] = Fish_GoldenTurtleFishCFGData{1, kTurtle, 15, 25, 100, 70};
    turtles[2] = Fish_GoldenTurtleFishCFGData{2, kTurtle, 25, 40, 150, 30};
    M_ItemCFGData tombola{};
    tombola.mItemId = 202;
    tombola.mItemCategory = 63;
    tombola.mItemGame = 1;
    M_ItemCFG::instance()->getMapData()[202] = tombola;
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
    if (lobby.join_room(static_cast<int32_t>(kPlayer), kTicketRoom, 1) != 1) std::abort();
    lobby.bind_rooms();
    settle();
  }
  // With or without the ticket system (and so its handlers), made anew.
  void subscribe(bool on) {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    if (auto old = systems.find_sys(TicketGradeSys::sys_type())) systems.remove_sys(old);
    sys.reset();
    if (!on) return;
    sys = boost::make_shared<TicketGradeSys>();
    systems.regedit_sys(sys);
    sys->init();
    if (auto record = sys->getPlayer(player.get())) {
      record->setRemainTime(1e12);
      sys->setInRoom(record, true);
    }
  }
  void settle() {
    // The worker keeps one waiting write per record, so the queue stays within the cache.
    if (!worker->settle_all(std::chrono::seconds(300))) std::abort();
    worker->pump();
  }
  logic_scene& scene() {
    return *static_cast<logic_table&>(*lobby.get_room(kTicketRoom)->get_tables().at(1)).get_scene();
  }
  fish_space::fish_ptr turtle() {
    fish_space::fish_create_info info;
    info.kind_id = kTurtle;
    info.route_id = kRoute;
    fish_space::fish_ptr made = scene().get_fish_mgr()->create_fish(info);
    if (!made) std::abort();
    return made;
  }

  CLOG log;  // writes nothing: log lines are not the benchmark's subject
  CEventManager events;
  testsupport::MongoStandin mongo;
  bench_world::counting_engine engine;
  logic_lobby lobby;
  std::unique_ptr<db_worker> worker;
  boost::shared_ptr<host::host_player> host;
  boost::shared_ptr<fish_space::logic_player> player;
  boost::shared_ptr<TicketGradeSys> sys;
};

ticket_world& world() {
  static ticket_world* made = new ticket_world();  // lives until the process ends
  return *made;
}

void BM_TicketHeartbeat(benchmark::State& state) {
  ticket_world& w = world();
  w.subscribe(true);
  for (int i = 0; i < kRecords; ++i) {
    auto record = w.sys->addPlayer(kFirstRecord + i);
    record->setRemainTime(1e12);
    w.sys->setInRoom(record, i < kSeated);
  }
  for (auto _ : state) w.sys->heartbeat(kTick);
  state.SetItemsProcessed(state.iterations());
  w.settle();
  w.subscribe(true);
}

void BM_RefHeartbeat(benchmark::State& state) {
  struct plain_record {
    bool seated;
    double seconds;
  };
  std::vector<plain_record> records(kRecords);
  for (int i = 0; i < kRecords; ++i) records[i] = {i < kSeated, 1e12};
  for (auto _ : state) {
    for (plain_record& r : records) {
      if (r.seated && r.seconds > 0.0) r.seconds -= kTick;
    }
    benchmark::DoNotOptimize(records.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void fire_kills(benchmark::State& state, bool subscribed) {
  ticket_world& w = world();
  w.subscribe(subscribed);
  static int32_t next_bullet = 0;
  auto bullet = w.player->get_turret_mgr()->createBullet(++next_bullet, fish_space::logic_bullet::kOrdinary, kRate);
  if (!bullet) std::abort();
  fish_space::fish_ptr fish = w.turtle();
  fish_space::drop_map drops;
  size_t items = 0;
  for (auto _ : state) {
    fish_space::HitRewardEventData reward;
    drops.clear();
    play::fire(play::fish_killed{&w.scene(), *w.player, *fish, *bullet, reward, drops});
    items += reward.items.size();
    benchmark::DoNotOptimize(items);
  }
  state.SetItemsProcessed(state.iterations());
  if (subscribed && items == 0) state.SkipWithError("no tombola dropped");
  if (!subscribed && items != 0) state.SkipWithError("a tombola without the system");
  w.settle();
  w.subscribe(true);
}

void BM_TurtleKillEvent(benchmark::State& state) { fire_kills(state, true); }
void BM_RefKillEvent(benchmark::State& state) { fire_kills(state, false); }

BENCHMARK(BM_TicketHeartbeat);
BENCHMARK(BM_RefHeartbeat);
BENCHMARK(BM_TurtleKillEvent);
BENCHMARK(BM_RefKillEvent);

}  // namespace

int main(int argc, char** argv) {
  return bench_ratio::run(argc, argv,
                          {{"BM_TicketHeartbeat", "BM_RefHeartbeat", bench_ratio::measure::time},
                           {"BM_TurtleKillEvent", "BM_RefKillEvent", bench_ratio::measure::time}},
                          {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_time=0.2"});
}

// The national-day activity's hot paths over records read through the game database's
// worker before the runs:
// - one shot (play::shot_fired, 100 gold) of one of 1,000 players with cached records while
//   190720 is open: the earnings counted, a ticket and its notice every tenth shot of a
//   player; the reference is the same shot while only 190721 is open, which the system
//   drops at its first test;
// - one heartbeat with 10,000 cached records (every record's "playTime" counted); the
//   reference walks a map of 10,000 entries adding to a double, the least a heartbeat that
//   touches every record can do.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "bench_ratio.h"
#include "game_brinemor/base/activity_schedule.h"
#include "game_brinemor/engine/game_engine.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/national_day_activity/national_day_activity_sys.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/event_manager.h"
#include "sshare/tables/m_baseinfocfg.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/xml_table.h"

namespace {

using fish_space::logic_player;

constexpr int kShooters = 1000;
constexpr int kCached = 10000;
constexpr int32_t kShotGold = 100;

// The schedule as the bench sets it: 190720 open, or only 190721.
class switched_schedule final : public activity_schedule {
 public:
  bool isActivityOpen(int32_t activity_id) const override {
    return activity_id == (main ? NationalDayActivitySys::kMainId : NationalDayActivitySys::kSecondId);
  }
  bool main = true;
};

void set_base(const char* key, int32_t value) {
  M_BaseInfoCFGData row{};
  row.mKey = key;
  row.mValue = value;
  M_BaseInfoCFG::instance()->getMapData()[key] = row;
}

struct world {
  testsupport::MongoStandin mongo;
  host::host_ehandler host_handler;
  switched_schedule schedule;
  std::unique_ptr<db_worker> worker;
  std::vector<boost::shared_ptr<host::host_player>> hosts;
  std::vector<boost::shared_ptr<logic_player>> players;
  NationalDayActivitySys shots;      // 1,000 records
  NationalDayActivitySys heartbeats;  // 10,000 records
  std::map<int32_t, std::unique_ptr<double>> floor;

  world() {
    xml_table::setConfigRoot(testsupport::source_dir() + "/tests/fixtures/module/");
    game_engine::get_instance()->set_ehandler(&host_handler);
    set_event_manager(host_handler.get_event_manager());
    db_game::get_instance()->init(mongo.host_port(), "national_day_bench");
    worker = std::make_unique<db_worker>(*db_game::get_instance());
    worker->start();
    db_game::get_instance()->set_worker(worker.get());
    activity_schedule::plug(&schedule);
    set_base("Guoqingchoujiangfuka", 1000);
    set_base("CollectionExchange", 1000);
    M_ItemCFGData ticket{};
    ticket.mItemId = NationalDayActivitySys::kTicket;
    ticket.mItemCategory = 4;
    ticket.mItemGame = 1;
    M_ItemCFG::instance()->getMapData()[ticket.mItemId] = ticket;
    // The shot system hears the first 1,000 entries; the heartbeat system, closed meanwhile,
    // reads all 10,000 records through exchanges (which read a record in any state).
    shots.init();
    shots.heartbeat(0.1);
    heartbeats.init();
    if (!shots.isOpen()) std::abort();
    for (int i = 0; i < kCached; ++i) {
      auto host = boost::make_shared<host::host_player>(200000 + i, "p");
      host->set_attribute(host::attr_gold, 100000000);
      boost::shared_ptr<logic_player> player = logic_player::create();
      player->set_player(host);
      host->set_phandler(player);
      if (i < kShooters && !player->on_enter(nullptr)) std::abort();
      heartbeats.doExchange(host, 1, [](int32_t, const std::vector<int32_t>&) {});
      hosts.push_back(host);
      players.push_back(player);
      floor[200000 + i] = std::make_unique<double>(0.0);
    }
    settle();
    heartbeats.heartbeat(0.1);
    if (!heartbeats.isOpen() || shots.cachedRecords() != static_cast<std::size_t>(kShooters) ||
        heartbeats.cachedRecords() != static_cast<std::size_t>(kCached)) {
      std::abort();
    }
  }
  void settle() {
    if (!worker->settle_all(std::chrono::seconds(120))) std::abort();
    worker->pump();
  }
};

world& the_world() {
  static world* w = new world();  // lives until the process ends
  return *w;
}

void run_shots(benchmark::State& state, bool main) {
  world& w = the_world();
  w.schedule.main = main;
  w.shots.heartbeat(0.0);
  const play::room_rules_set rules = play::rules_of_room(1);
  int next = 0;
  for (auto _ : state) {
    play::fire(play::shot_fired{*w.players[static_cast<std::size_t>(next)], kShotGold, rules});
    if (++next == kShooters) next = 0;
  }
  w.schedule.main = true;
  state.SetItemsProcessed(state.iterations());
}

void BM_NationalDayShot(benchmark::State& state) { run_shots(state, true); }
BENCHMARK(BM_NationalDayShot);
void BM_NationalDayShotUnderSecondId(benchmark::State& state) { run_shots(state, false); }
BENCHMARK(BM_NationalDayShotUnderSecondId);

void BM_NationalDayHeartbeat(benchmark::State& state) {
  world& w = the_world();
  for (auto _ : state) w.heartbeats.heartbeat(0.02);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NationalDayHeartbeat);

void BM_MapWalkOfAsManyRecords(benchmark::State& state) {
  world& w = the_world();
  for (auto _ : state) {
    for (auto& [id, time] : w.floor) *time += 0.02;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MapWalkOfAsManyRecords);

}  // namespace

int main(int argc, char** argv) {
  using bench_ratio::measure;
  the_world();
  const int result = bench_ratio::run(argc, argv,
                                      {{"BM_NationalDayShot", "BM_NationalDayShotUnderSecondId", measure::cpu},
                                       {"BM_NationalDayHeartbeat", "BM_MapWalkOfAsManyRecords", measure::cpu}},
                                      {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"});
  db_game::get_instance()->set_worker(nullptr);
  the_world().worker->stop();
  return result;
}

// The statistics event on its hot paths, the torpedo use (kind 40, three records) and the
// seat taken (kind 54, one record with the player's channel): fired through FishPumpSys
// into the log queue, next to the reference that queues the same records by direct calls.
// The queue is drained outside the timed part, so that every timed record is accepted.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <cstdlib>
#include <string>

#include "bench_ratio.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/game_engine.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/host_attributes.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/fish_pump/fish_pump_records.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "services.h"
#include "sshare/db/db_log.h"
#include "sshare/db/stat_record.h"
#include "sshare/frame/event_manager.h"
#include "sshare/tables/xml_table.h"

namespace {

using fish_space::logic_player;
using fish_space::stat_record;

// Events between two drains: well inside the queue for kind 40's three records each.
constexpr int kEventsPerDrain = 2048;
constexpr int kPlayers = 64;
// A fixed count per run: each drain writes to the stand-in, which is slow, outside the
// timed part.
constexpr int kEventsPerRun = 2 * kEventsPerDrain;

struct world {
  testsupport::MongoStandin mongo;
  host::host_ehandler host_handler;
  boost::shared_ptr<host::host_player> hosts[kPlayers];
  boost::shared_ptr<logic_player> players[kPlayers];

  world() {
    xml_table::setConfigRoot(testsupport::source_dir() + "/tests/fixtures/module/");
    game_engine::get_instance()->set_ehandler(&host_handler);
    set_event_manager(host_handler.get_event_manager());
    log_db_init(mongo.host_port(), "stat_pump_bench_log");
    GlobalSysMgr::get_instance()->init();
    for (int i = 0; i < kPlayers; ++i) {
      hosts[i] = boost::make_shared<host::host_player>(200000 + i, "p" + std::to_string(i));
      hosts[i]->set_attribute(fish_space::kAttrChannel, 100012);
      players[i] = logic_player::create();
      players[i]->set_player(hosts[i]);
    }
  }
};

world& the_world() {
  static world w;
  return w;
}

// Writes the queued records outside the timed part every kEventsPerDrain iterations.
void drain_now_and_then(benchmark::State& state, int& since_drain) {
  if (++since_drain < kEventsPerDrain) return;
  state.PauseTiming();
  log_db()->drain_and_wait();
  since_drain = 0;
  state.ResumeTiming();
}

void fire(std::initializer_list<int> ints, void* a) {
  CMemoryBuffer buffer(32);
  for (int v : ints) buffer.writeInt(v);
  play::fire(play::statistics{buffer, a, nullptr, nullptr});
}

void BM_PumpTorpedo(benchmark::State& state) {
  int i = 0, since_drain = 0;
  for (auto _ : state) {
    fire({40, 2, 200000 + i % kPlayers, 25 + i % 4, 300, 0}, nullptr);
    ++i;
    drain_now_and_then(state, since_drain);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PumpTorpedo)->Iterations(kEventsPerRun);

// Reference: the torpedo's three records queued by direct calls.
void BM_DirectTorpedo(benchmark::State& state) {
  fish_space::db_log& db = *log_db();
  int i = 0, since_drain = 0;
  for (auto _ : state) {
    const int player_id = 200000 + i % kPlayers, torpedo_id = 25 + i % 4, gold = 300, tickets = 0;
    benchmark::DoNotOptimize(stat_record::all_time()
                                 .key("torpedoId", torpedo_id)
                                 .key("useType", 2)
                                 .count64("useCount", 1)
                                 .count64("outlayGold", gold)
                                 .count("outlayTicket", tickets)
                                 .push_inc(db, fish_pump::torpedo_totals));
    benchmark::DoNotOptimize(stat_record::today()
                                 .key("torpedoId", torpedo_id)
                                 .count64("bagUseCount", 1)
                                 .count64("bagOutlayGold", gold)
                                 .count("outlayTicket", tickets)
                                 .push_inc(db, fish_pump::torpedo_daily));
    benchmark::DoNotOptimize(stat_record::today()
                                 .key("playerId", player_id)
                                 .key("torpedoId", torpedo_id)
                                 .count64("useCount", 1)
                                 .push_inc(db, fish_pump::torpedo_bag_use));
    ++i;
    drain_now_and_then(state, since_drain);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectTorpedo)->Iterations(kEventsPerRun);

void BM_PumpRoomPlayer(benchmark::State& state) {
  world& w = the_world();
  int i = 0, since_drain = 0;
  for (auto _ : state) {
    fire({54, 1 + i % 8, i % 3}, w.players[i % kPlayers].get());
    ++i;
    drain_now_and_then(state, since_drain);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PumpRoomPlayer)->Iterations(kEventsPerRun);

// Reference: the seat's record queued by a direct call.
void BM_DirectRoomPlayer(benchmark::State& state) {
  world& w = the_world();
  fish_space::db_log& db = *log_db();
  int i = 0, since_drain = 0;
  for (auto _ : state) {
    const logic_player& player = *w.players[i % kPlayers];
    benchmark::DoNotOptimize(stat_record::today()
                                 .key("playerId", fish_space::log_player_id(player.get_player_id()))
                                 .channel(player.get_channel())
                                 .key("loginDay", i % 3)
                                 .count("room_", 1 + i % 8, 1)
                                 .push_inc(db, fish_pump::room_player));
    ++i;
    drain_now_and_then(state, since_drain);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectRoomPlayer)->Iterations(kEventsPerRun);

}  // namespace

int main(int argc, char** argv) {
  using bench_ratio::measure;
  the_world();
  const int result = bench_ratio::run(argc, argv,
                                      {{"BM_PumpTorpedo", "BM_DirectTorpedo", measure::time},
                                       {"BM_PumpRoomPlayer", "BM_DirectRoomPlayer", measure::time}},
                                      {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"});
  log_db_close();
  return result;
}

// One payout (play::reward_paid, 150 gold) of one of 1,000 seated players through a running
// GrandPrixSys: open, it adds the points to the player's cached record, its rank entry and
// posts the two sorted-set changes to the grand prix cache's writer, which sends them to a
// real Redis on its own thread (pumped every 100 payouts, as the engine's heartbeat does; a
// run's changes are sent after it, untimed);
// the reference is the same payout while the schedule says closed, which the system drops
// at its first test. Every record is made and read before the runs.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_ratio.h"
#include "game_brinemor/base/activity_schedule.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/engine/game_engine.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/grand_prix/grand_prix_sys.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/db/redis_cache.h"
#include "sshare/db/redis_worker.h"
#include "sshare/frame/event_manager.h"
#include "sshare/tables/xml_table.h"

namespace {

using fish_space::logic_player;

constexpr int kPlayers = 1000;
constexpr int kPumpEvery = 100;
constexpr int32_t kGold = 150;
// Payouts per run: their sorted-set changes (two each) are sent within a few seconds after it.
constexpr int kRunPayouts = 20000;

// The schedule as the bench sets it.
class switched_schedule final : public activity_schedule {
 public:
  bool isActivityOpen(int32_t activity_id) const override { return open && activity_id == GrandPrixSys::kActivityId; }
  bool open = true;
};

struct world {
  testsupport::MongoStandin mongo;
  testsupport::RedisServer redis;
  host::host_ehandler host_handler;
  switched_schedule schedule;
  std::unique_ptr<db_worker> worker;
  std::unique_ptr<redis_worker> writer;
  std::vector<boost::shared_ptr<host::host_player>> hosts;
  std::vector<boost::shared_ptr<logic_player>> players;
  GrandPrixSys sys;

  world() {
    xml_table::setConfigRoot(testsupport::source_dir() + "/tests/fixtures/module/");
    game_engine::get_instance()->set_ehandler(&host_handler);
    set_event_manager(host_handler.get_event_manager());
    db_game::get_instance()->init(mongo.host_port(), "grand_prix_bench");
    worker = std::make_unique<db_worker>(*db_game::get_instance());
    worker->start();
    db_game::get_instance()->set_worker(worker.get());
    writer = std::make_unique<redis_worker>(redis.host(), static_cast<uint16_t>(redis.port()), redis.password());
    writer->start();
    grandprix_cache::get_instance()->set_writer(writer.get());
    activity_schedule::plug(&schedule);
    sys.init();
    sys.heartbeat(0.1);
    sys.heartbeat(0.1);
    if (sys.currentState() != GrandPrixSys::kRunning) std::abort();
    for (int i = 0; i < kPlayers; ++i) {
      auto host = boost::make_shared<host::host_player>(100000 + i, "p");
      host->set_attribute(host::attr_gold, 100000);
      boost::shared_ptr<logic_player> player = logic_player::create();
      player->set_player(host);
      host->set_phandler(player);
      if (!player->on_enter(nullptr)) std::abort();
      hosts.push_back(host);
      players.push_back(player);
      pay(i);  // the record made, its document read
    }
    if (!worker->settle_all(std::chrono::seconds(60))) std::abort();
    worker->pump();
    settle();
  }

  void pay(int index) {
    fish_space::HitRewardEventData reward;
    reward.gold = kGold;
    play::fire(play::reward_paid{nullptr, *players[static_cast<size_t>(index)], reward});
  }
  void settle() {
    if (!writer->settle(std::chrono::seconds(60))) std::abort();
    writer->pump();
  }
};

world& the_world() {
  static world* w = new world();  // lives until the process ends
  return *w;
}

void run_payouts(benchmark::State& state, bool open) {
  world& w = the_world();
  w.schedule.open = open;
  int next = 0;
  for (auto _ : state) {
    w.pay(next);
    if (++next == kPlayers) next = 0;
    if (next % kPumpEvery == 0) w.writer->pump();
  }
  w.settle();  // after the timed loop: what was posted is sent before the next run
  state.SetItemsProcessed(state.iterations());
}

void BM_GrandPrixPayoutOpen(benchmark::State& state) { run_payouts(state, true); }
BENCHMARK(BM_GrandPrixPayoutOpen)->Iterations(kRunPayouts);

void BM_GrandPrixPayoutClosed(benchmark::State& state) { run_payouts(state, false); }
BENCHMARK(BM_GrandPrixPayoutClosed)->Iterations(kRunPayouts);

}  // namespace

int main(int argc, char** argv) {
  using bench_ratio::measure;
  the_world();
  const int result =
      bench_ratio::run(argc, argv, {{"BM_GrandPrixPayoutOpen", "BM_GrandPrixPayoutClosed", measure::cpu}},
                       {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"});
  grandprix_cache::get_instance()->set_writer(nullptr);
  the_world().writer->stop();
  db_game::get_instance()->set_worker(nullptr);
  the_world().worker->stop();
  return result;
}

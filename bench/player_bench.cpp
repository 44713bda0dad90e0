// The player's cached play-gold path, one shot (-10, reason 11) and one catch (+10,
// reason 30) per iteration, unannounced, for a real player whose host event manager has
// event 8 registered, beside the reference: the same two adds on a bare currency_cache.
// Allocations are counted by this binary's own operator new and host calls by the host
// stand-in's change records; both are reported per iteration ("allocs", "host_calls").
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <cstdlib>
#include <new>

#include "bench_ratio.h"
#include "game_brinemor/player/currency_cache.h"
#include "game_brinemor/player/logic_player.h"
#include "host/host_support.h"
#include "sshare/frame/event_manager.h"

#include "counting_new.h"
#include "host/host_records.h"

namespace {

using fish_space::currency_cache;
using fish_space::logic_player;

void per_iteration(benchmark::State& state, const char* name, double count) {
  state.counters[name] = state.iterations() ? count / static_cast<double>(state.iterations()) : 0;
}

void BM_CachedPlayGold(benchmark::State& state) {
  host::host_ehandler host_handler;
  set_event_manager(host_handler.get_event_manager());
  auto host = boost::make_shared<host::host_player>(7, "bench");
  boost::shared_ptr<logic_player> player = logic_player::create();
  player->set_player(host);
  host->set_phandler(player);
  player->get_cache(logic_player::e_itd_gold).set_value(1000000);
  const std::size_t allocations_before = g_allocations;
  for (auto _ : state) {
    benchmark::DoNotOptimize(player->change_gold(-10, currency_cache::kReasonShot, false));
    benchmark::DoNotOptimize(player->change_gold(10, currency_cache::kReasonKill, false));
  }
  per_iteration(state, "allocs", static_cast<double>(g_allocations - allocations_before));
  per_iteration(state, "host_calls", static_cast<double>(host->changes().size()));
  player->release();
  set_event_manager(nullptr);
}
BENCHMARK(BM_CachedPlayGold);

void BM_RefBareCache(benchmark::State& state) {
  currency_cache cache;
  cache.set_value(1000000);
  const std::size_t allocations_before = g_allocations;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cache.add(-10, currency_cache::kReasonShot));
    benchmark::DoNotOptimize(cache.add(10, currency_cache::kReasonKill));
    benchmark::ClobberMemory();
  }
  per_iteration(state, "allocs", static_cast<double>(g_allocations - allocations_before));
  per_iteration(state, "host_calls", 0);
}
BENCHMARK(BM_RefBareCache);

}  // namespace

int main(int argc, char** argv) {
  using bench_ratio::measure;
  return bench_ratio::run(argc, argv, {{"BM_CachedPlayGold", "BM_RefBareCache", measure::time}},
                          {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_time=0.1"});
}

// The bag's tick as the player's tick runs it: 20,000 bags per iteration, each with ten
// plain items, half of them also with a counted item that ends at the next midnight and
// none with an in-use copy, beside the reference: one clock read per bag (the least that
// a test of an end time costs). "core_share_10hz" is the share of one core that ten such
// ticks a second take.
#include <benchmark/benchmark.h>

#include <boost/shared_ptr.hpp>

#include <vector>

#include "bench_ratio.h"
#include "game_brinemor/items/item_bag.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_itemcfg.h"

namespace {

using fish_space::logic_item_bag;

constexpr int kBags = 20000;
constexpr int kPlainItems = 10;
constexpr int32_t kFirstPlainItem = 100;
constexpr int32_t kTimedItem = 201;

void fill_items() {
  auto& items = M_ItemCFG::instance()->getMapData();
  for (int32_t id = kFirstPlainItem; id < kFirstPlainItem + kPlainItems; ++id) {
    M_ItemCFGData row;
    row.mItemId = id;
    row.mItemCategory = 25;
    items[id] = row;
  }
  M_ItemCFGData timed;
  timed.mItemId = kTimedItem;
  timed.mItemCategory = 4;
  timed.mResetSettings = 1;
  items[kTimedItem] = timed;
}

std::vector<boost::shared_ptr<logic_item_bag>> typical_bags() {
  fill_items();
  std::vector<boost::shared_ptr<logic_item_bag>> bags;
  bags.reserve(kBags);
  for (int i = 0; i < kBags; ++i) {
    boost::shared_ptr<logic_item_bag> bag = logic_item_bag::create();
    bag->set_owner(nullptr, nullptr);
    for (int32_t id = kFirstPlainItem; id < kFirstPlainItem + kPlainItems; ++id) {
      (void)bag->add_obj(bag->create_item(id, 5));
    }
    if (i % 2 == 0) (void)bag->add_obj(bag->create_item(kTimedItem, 1));
    bags.push_back(bag);
  }
  return bags;
}

void core_share(benchmark::State& state) {
  // Ten ticks' time per second of wall time: (iterations / 10 per second)^-1 of the run.
  state.counters["core_share_10hz"] = benchmark::Counter(static_cast<double>(state.iterations()) / 10.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BagTick(benchmark::State& state) {
  const std::vector<boost::shared_ptr<logic_item_bag>> bags = typical_bags();
  for (auto _ : state) {
    for (const boost::shared_ptr<logic_item_bag>& bag : bags) bag->update(0.1);
    benchmark::ClobberMemory();
  }
  core_share(state);
}
BENCHMARK(BM_BagTick)->Unit(benchmark::kMicrosecond);

void BM_RefClockReads(benchmark::State& state) {
  const std::vector<boost::shared_ptr<logic_item_bag>> bags = typical_bags();
  ToolHelper* clock = ToolHelper::get_instance();
  for (auto _ : state) {
    for (const boost::shared_ptr<logic_item_bag>& bag : bags) {
      benchmark::DoNotOptimize(bag.get());
      benchmark::DoNotOptimize(clock->getTime());
    }
    benchmark::ClobberMemory();
  }
  core_share(state);
}
BENCHMARK(BM_RefClockReads)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  using bench_ratio::measure;
  return bench_ratio::run(argc, argv, {{"BM_BagTick", "BM_RefClockReads", measure::time}},
                          {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_time=0.1"});
}

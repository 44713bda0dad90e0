// The grade rooms' live rank update on a full list: 2 × maxRank entries (maxRank 50), each
// update raising or lowering one listed player's points so that the places move. The
// reference does the same work by hand on the same kind of list: the scan for the player,
// the copy of its points, the partial sort of the first maxRank, the renumbering and the
// bands over every entry and the notice decision, without the component.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "game_brinemor/systems/grade_rank_list.h"

namespace {

constexpr int kMaxRank = 50;
constexpr int kListed = 2 * kMaxRank;
constexpr int64_t kDay = 1773072000;

struct bench_entry {
  int64_t genTime = 0;
  std::string nickName;
  int32_t playerId = 0;
  int rank = 0;
  int32_t vip = 0;
  int32_t points = 0;
};

struct bench_policy {
  using entry = bench_entry;
  static int64_t points(const entry& e) { return e.points; }
  static void read_points(const bson_doc&, entry&) {}
  static bool read_rest(const bson_doc&, entry&) { return true; }
  static void refresh(entry& listed, const entry& fresh) {
    listed.points = fresh.points;
    listed.vip = fresh.vip;
  }
};

// The i-th update: a player of the list and points that move it (deterministic).
bench_entry change(uint32_t i) {
  bench_entry e;
  e.playerId = static_cast<int32_t>((i * 37u) % kListed) + 1;
  e.nickName = "p";
  e.points = static_cast<int32_t>(1000 + (i * 7919u) % 100000u);
  return e;
}

void BM_LiveUpdateFullList(benchmark::State& state) {
  grade::rank_list<bench_policy> list({kMaxRank, 100, 10}, grade::rank_bands(3, {6, 10, 20}));
  list.ensure(kDay);
  for (uint32_t i = 0; i < kListed; ++i) {
    bench_entry e = change(i);
    e.playerId = static_cast<int32_t>(i) + 1;
    list.update(e, kDay);
  }
  int notices = 0;
  auto announce = [&notices](const bench_entry&, int) { ++notices; };
  uint32_t i = 0;
  for (auto _ : state) {
    list.update(change(i++), kDay, announce);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(notices);
  if (list.find(kDay)->size() != kListed) state.SkipWithError("the list is not full");
}
BENCHMARK(BM_LiveUpdateFullList);

void BM_RefHandUpdate(benchmark::State& state) {
  std::vector<std::shared_ptr<bench_entry>> list;
  for (uint32_t i = 0; i < kListed; ++i) {
    auto e = std::make_shared<bench_entry>(change(i));
    e->playerId = static_cast<int32_t>(i) + 1;
    list.push_back(e);
  }
  auto before = [](const std::shared_ptr<bench_entry>& a, const std::shared_ptr<bench_entry>& b) {
    return a->points > b->points;
  };
  std::partial_sort(list.begin(), list.begin() + kMaxRank, list.end(), before);
  for (size_t k = 0; k < list.size(); ++k) list[k]->rank = static_cast<int>(k) + 1;
  int64_t bands[3] = {0, 0, 0};
  int notices = 0;
  uint32_t i = 0;
  for (auto _ : state) {
    const bench_entry fresh = change(i++);
    std::shared_ptr<bench_entry> mine;
    for (const auto& e : list) {
      if (e->playerId == fresh.playerId) {
        mine = e;
        break;
      }
    }
    const int old_place = mine->rank;
    mine->points = fresh.points;
    mine->vip = fresh.vip;
    std::partial_sort(list.begin(), list.begin() + kMaxRank, list.end(), before);
    int new_place = 0;
    for (size_t k = 0; k < list.size(); ++k) {
      bench_entry& e = *list[k];
      e.rank = static_cast<int>(k) + 1;
      if (e.rank > 3) {
        if (e.rank <= 6) bands[0] = e.points;
        else if (e.rank <= 10) bands[1] = e.points;
        else if (e.rank <= 20) bands[2] = e.points;
      }
      if (list[k] == mine) new_place = e.rank;
    }
    if (new_place < old_place && new_place <= 10) ++notices;
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(notices);
  benchmark::DoNotOptimize(bands);
}
BENCHMARK(BM_RefHandUpdate);

}  // namespace

int main(int argc, char** argv) {
  using bench_ratio::measure;
  return bench_ratio::run(argc, argv, {{"BM_LiveUpdateFullList", "BM_RefHandUpdate", measure::time}},
                          {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_time=0.1"});
}

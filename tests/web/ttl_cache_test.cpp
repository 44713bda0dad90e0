// The generic expiring cache: time to live, time to idle, capacity, replace/remove, and
// concurrent use from many threads; with a clock the test moves.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "model/login_fail_cache.h"
#include "model/ttl_cache.h"

namespace {

using namespace std::chrono_literals;
using Cache = portico::model::TtlCache<std::string, int>;

struct FakeClock {
  std::atomic<std::int64_t> ms{1'000'000};
  Cache::Clock fn() {
    return [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms.load())); };
  }
  void advance(std::chrono::milliseconds d) { ms += d.count(); }
};

TEST(TtlCacheTest, TimeToLiveCountsFromTheLastWrite) {
  FakeClock clock;
  Cache cache({10, 900s, 900s}, clock.fn());
  cache.insert("a", 1);
  clock.advance(899'999ms);
  EXPECT_EQ(cache.get("a"), 1);
  clock.advance(1ms);  // reads do not renew the time to live
  EXPECT_EQ(cache.get("a"), std::nullopt);

  cache.insert("b", 1);
  clock.advance(600s);
  cache.insert("b", 2);  // a write restarts both timers
  clock.advance(600s);
  EXPECT_EQ(cache.get("b"), 2);
}

TEST(TtlCacheTest, TimeToIdleCountsFromTheLastAccess) {
  FakeClock clock;
  Cache cache({10, 900s, 60s}, clock.fn());
  cache.insert("a", 1);
  for (int i = 0; i < 5; ++i) {
    clock.advance(59s);
    EXPECT_EQ(cache.get("a"), 1) << i;
  }
  clock.advance(60s);
  EXPECT_EQ(cache.get("a"), std::nullopt);
}

TEST(TtlCacheTest, CapacityEvictsExpiredThenLeastRecentlyUsed) {
  FakeClock clock;
  Cache cache({3, 900s, 900s}, clock.fn());
  cache.insert("a", 1);
  cache.insert("b", 2);
  cache.insert("c", 3);
  EXPECT_EQ(cache.get("a"), 1);  // b is now the least recently used
  cache.insert("d", 4);
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.get("b"), std::nullopt);
  EXPECT_EQ(cache.get("a"), 1);
  EXPECT_EQ(cache.get("d"), 4);

  cache.remove("a");
  cache.remove("missing");
  EXPECT_EQ(cache.get("a"), std::nullopt);
  EXPECT_EQ(cache.size(), 2u);

  clock.advance(900s);
  EXPECT_EQ(cache.size(), 0u);
}

TEST(TtlCacheTest, KeysAreCaseSensitive) {
  Cache cache({10, 900s, 900s});
  cache.insert("Player", 1);
  cache.insert("player", 2);
  EXPECT_EQ(cache.get("Player"), 1);
  EXPECT_EQ(cache.get("player"), 2);
}

TEST(TtlCacheTest, ManyThreadsShareOneCache) {
  Cache cache({1000, 900s, 900s});
  constexpr int kThreads = 16, kOps = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kOps; ++i) {
        std::string key = std::to_string((t * 7919 + i) % 1500);
        if (i % 3 == 0) cache.insert(key, i);
        else if (i % 7 == 0) cache.remove(key);
        else (void)cache.get(key);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_LE(cache.size(), 1000u);
  cache.insert("own", 42);
  EXPECT_EQ(cache.get("own"), 42);
}

TEST(LoginFailCacheTest, OneProcessWideCache) {
  auto& cache = portico::model::LOGIN_FAIL_CACHE();
  EXPECT_EQ(&cache, &portico::model::LOGIN_FAIL_CACHE());
  cache.insert("acc", 3);
  EXPECT_EQ(cache.get("acc"), 3);
}

}  // namespace

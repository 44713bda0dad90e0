/*
 * Checks the object pool, the singleton and the random source that classes gain by deriving from
 * or instantiating the templates. The pool tests work from object addresses: they derive the
 * distance between chunks and then tell from an address which block an object came from. The
 * random tests compare draws from engines with equal seeds, and the thread tests join before they
 * read results.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "sshare/frame/enable_obj_pool.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/enable_singleton.h"

namespace {

// Counts its living objects, which shows that release runs the destructor although the memory
// stays with the pool.
struct Counted : EnableObjPool<Counted> {
  inline static int live = 0;
  Counted() { ++live; }
  ~Counted() override { --live; }
  char payload[40] = {};
};

// A separate type with a pool of its own, so the block sizes seen there do not depend on the tests
// that use Counted.
struct Grown : EnableObjPool<Grown> {
  char payload[24] = {};
};

struct Locked : EnableObjPool<Locked, boost::mutex> {
  int value = 7;
};

struct Registry : enable_singleton<Registry> {
  int created = 0;
  Registry() { ++created; }
};

std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(EnableObjPool, GrowsBy32Then64AndKeepsBlocks) {
  using Ptr = boost::shared_ptr<Counted>;
  std::vector<Ptr> held;
  for (int i = 0; i < 33; ++i) held.push_back(Counted::create());
  // The counter covers the whole type, so exactly 33 also means that no other test has left one
  // alive.
  ASSERT_EQ(Counted::live, 33);
  std::uintptr_t lo = addr(held[0].get()), hi = lo;
  for (int i = 0; i < 32; ++i) {
    lo = std::min(lo, addr(held[i].get()));
    hi = std::max(hi, addr(held[i].get()));
  }
  // 32 neighbouring chunks have 31 gaps between them, so the span divided by 31 is the size of one
  // chunk, in whatever order they were handed out.
  std::uintptr_t chunk = (hi - lo) / 31;
  ASSERT_GE(chunk, sizeof(Counted));
  std::uintptr_t second = addr(held[32].get());
  EXPECT_TRUE(second < lo || second > hi) << "33rd object must come from a second block";

  held.clear();
  EXPECT_EQ(Counted::live, 0);

  // 32 + 64 chunks are now free in the two blocks; the 97th needs a third block.
  auto in_blocks = [&](std::uintptr_t a) {
    // The first block is known from its lowest and highest object. The second is taken to start at
    // the 33rd object and to span 64 chunks.
    return (a >= lo && a <= hi) || (a >= second && a < second + 64 * chunk);
  };
  // 32 + 64 = 96 objects must fit into the released chunks, without new memory.
  for (int i = 0; i < 96; ++i) {
    held.push_back(Counted::create());
    EXPECT_TRUE(in_blocks(addr(held.back().get()))) << "object " << i;
  }
  held.push_back(Counted::create());
  EXPECT_FALSE(in_blocks(addr(held.back().get())));
}

// The blocks double up to 1,024 chunks, then stay at that size: a large pool holds at most
// one block it does not use.
TEST(EnableObjPool, BlocksStopGrowingAt1024Chunks) {
  std::vector<boost::shared_ptr<Grown>> held;
  // 32 + 64 + ... + 1024 chunks fill the first six blocks.
  for (int i = 0; i < 2016; ++i) held.push_back(Grown::create());
  std::vector<std::uintptr_t> next;
  // 1024 objects to fill the seventh block and one more to show where it ends.
  for (int i = 0; i < 1025; ++i) {
    held.push_back(Grown::create());
    next.push_back(addr(held.back().get()));
  }
  const std::uintptr_t chunk = (next[1023] - next[0]) / 1023;
  ASSERT_GE(chunk, sizeof(Grown));
  // A new block is handed out in rising address order, which lets the index alone give the
  // expected address.
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(next[i], next[0] + i * chunk) << "the seventh block, chunk " << i;
  EXPECT_NE(next[1024], next[0] + 1024 * chunk) << "the next object starts an eighth block";
}

TEST(EnableObjPool, ReleasedChunkIsNextHandedOut) {
  auto a = Counted::create();
  auto b = Counted::create();
  // Kept as a plain address for the comparison; the object behind it is gone after the reset.
  const void* freed = a.get();
  int before = Counted::live;
  a.reset();
  EXPECT_EQ(Counted::live, before - 1) << "release runs the destructor";
  auto c = Counted::create();
  EXPECT_EQ(c.get(), freed);
}

TEST(EnableObjPool, MutexPoolAcrossThreads) {
  std::vector<boost::shared_ptr<Locked>> made;
  for (int i = 0; i < 100; ++i) made.push_back(Locked::create());
  // One thread releases while the other creates. Each object made in the loop below is also
  // released at the end of its statement, so both threads return chunks to the same pool.
  std::thread releaser([&] { made.clear(); });
  for (int i = 0; i < 100; ++i) EXPECT_EQ(Locked::create()->value, 7);
  releaser.join();
}

TEST(EnableSingleton, SameInstanceMadeOnceAcrossThreads) {
  // Sized in advance, so each thread writes to its own slot and no lock is needed.
  std::vector<Registry*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = Registry::get_instance(); });
  for (auto& t : threads) t.join();
  for (Registry* r : seen) EXPECT_EQ(r, seen[0]);
  EXPECT_EQ(seen[0]->created, 1);
}

TEST(EnableRandom, BoundsIncludeBothEnds) {
  auto* random = enable_random<mt19937>::get_instance();
  EXPECT_EQ(random->rand(5, 5), 5);
  struct Case {
    const char* name;
    std::function<int()> draw;
    int lo, hi;
  } cases[] = {
      {"rand reversed", [&] { return random->rand(10, 1); }, 1, 10},
      {"rand_percent", [&] { return random->rand_percent(); }, 0, 100},
      {"rand_10000", [&] { return random->rand_10000(); }, 0, 10000},
  };
  for (const Case& c : cases) {
    std::set<int> values;
    // Enough draws that missing an end is practically impossible: even with 10001 values, each one
    // is expected about 30 times.
    for (int i = 0; i < 300000; ++i) {
      int v = c.draw();
      ASSERT_GE(v, c.lo) << c.name;
      ASSERT_LE(v, c.hi) << c.name;
      values.insert(v);
    }
    EXPECT_TRUE(values.count(c.lo) && values.count(c.hi)) << c.name;
  }
  for (int i = 0; i < 1000; ++i) {
    double r = random->rand_real(0.5, 1.5);
    ASSERT_GE(r, 0.5);
    // The real range excludes its upper end, unlike the integer draws above.
    ASSERT_LT(r, 1.5);
  }
}

// The constant-range draw is the distribution's draw, value for value, on the same engine.
template <uint32_t Top>
void expect_same_draws(uint32_t seed) {
  // Two engines with one seed give the same raw numbers, so a difference in the values can only
  // come from the way they are mapped.
  mt19937 by_distribution(seed), by_constant(seed);
  boost::random::uniform_int_distribution<int> distribution(0, static_cast<int>(Top));
  for (int i = 0; i < 20000; ++i) {
    ASSERT_EQ(static_cast<uint32_t>(distribution(by_distribution)), uniform_to<Top>(by_constant)) << Top << " #" << i;
  }
  // The next raw number agrees only if both sides have used up equally many, including the draws
  // they rejected.
  EXPECT_EQ(by_distribution(), by_constant()) << Top << ": as many engine draws";
}

TEST(EnableRandom, AConstantRangeDrawsAsTheDistribution) {
  expect_same_draws<1>(3);
  expect_same_draws<100>(5);
  expect_same_draws<10000>(7);
  expect_same_draws<999999>(11);
  expect_same_draws<(1u << 30) + 3>(13);  // about one draw in four drawn again
  expect_same_draws<INT32_MAX - 1>(17);

  auto* random = enable_random<mt19937>::get_instance();
  std::vector<int> general, constant;
  random->get_engine().seed(19u);
  for (int i = 0; i < 1000; ++i) general.push_back(random->rand(0, 999999));
  // Seeding again puts the shared engine back to the same start, so both lists are built from the
  // same raw numbers.
  random->get_engine().seed(19u);
  for (int i = 0; i < 1000; ++i) constant.push_back(random->rand_to<999999>());
  EXPECT_EQ(general, constant);
}

TEST(EnableRandom, ThreadsStartedTogetherDrawDifferentSequences) {
  auto draw = [](std::vector<int>& out) {
    // With a range this wide, 16 equal draws in a row will not happen by chance.
    for (int i = 0; i < 16; ++i) out.push_back(enable_random<mt19937>::get_instance()->rand(0, 1 << 30));
  };
  std::vector<int> a, b;
  std::thread ta(draw, std::ref(a)), tb(draw, std::ref(b));
  ta.join();
  tb.join();
  EXPECT_NE(a, b);
}

}  // namespace

// enable_random<Engine>: the module's random source. One process-wide object (made like
// a singleton) that keeps one generator per thread, made on that thread's first draw and
// seeded from std::random_device, deleted when the thread ends. Any thread may draw;
// each draws from its own generator without a lock.
#pragma once

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>
#include <boost/random/uniform_smallint.hpp>
#include <boost/thread/tss.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <random>
#include <type_traits>
#include <utility>

#include "sshare/frame/enable_singleton.h"

typedef boost::random::mt19937 mt19937;

// A uniform integer in [0, Top] drawn from a 32-bit twister exactly as
// boost::random::uniform_int_distribution<int>(0, Top) draws it (equal buckets of the
// engine's range, a draw above the last bucket drawn again), with the bucket's size a
// constant.
template <uint32_t Top, class Engine>
uint32_t uniform_to(Engine& engine) {
  static_assert(std::is_same_v<typename Engine::result_type, uint32_t>, "a 32-bit engine");
  static_assert(Engine::word_size == 32, "a twister of 32-bit words: its range is all of uint32_t");
  static_assert(Top > 0 && Top < static_cast<uint32_t>(INT32_MAX), "a range the distribution draws by buckets");
  constexpr uint32_t kBucket = UINT32_MAX / (Top + 1) + (UINT32_MAX % (Top + 1) == Top ? 1 : 0);
  for (;;) {
    const uint32_t result = engine() / kBucket;
    if (result <= Top) return result;
  }
}

template <class Engine>
class enable_random : public enable_singleton<enable_random<Engine>> {
 public:
  // The calling thread's generator, made on first use. The thread-specific pointer owns
  // it; a plain thread-local pointer (no destructor, so the module still unloads at once)
  // keeps the draw off the thread-specific lookup.
  Engine& get_engine() {
    thread_local Engine* cached = nullptr;
    if (cached) return *cached;
    Engine* engine = engine_.get();
    if (!engine) {
      std::random_device device;
      engine = new Engine(static_cast<typename Engine::result_type>(device()));
      engine_.reset(engine);
    }
    cached = engine;
    return *engine;
  }

  // Uniform integer in [a, b], both included; reversed bounds are swapped.
  int rand(int a, int b) {
    if (a > b) std::swap(a, b);
    boost::random::uniform_int_distribution<int> dist(a, b);
    return dist(get_engine());
  }

  // Uniform integer in [0, Top], both included: the same draw as rand(0, Top), with the
  // range's arithmetic made at compile time (uniform_to).
  template <uint32_t Top>
  int rand_to() {
    return static_cast<int>(uniform_to<Top>(get_engine()));
  }

  // Integer 0 to 100, both included.
  int rand_percent() {
    static const boost::random::uniform_smallint<int> dist(0, 100);
    return dist(get_engine());
  }

  // Integer 0 to 10000, both included.
  int rand_10000() {
    static const boost::random::uniform_int_distribution<int> dist(0, 10000);
    return dist(get_engine());
  }

  // Puts [first, last) into a random order: std::shuffle over the calling thread's
  // generator, whose bounds (all of its words) the standard algorithm takes as constants.
  template <class It>
  void shuffle(It first, It last) {
    using word = typename Engine::result_type;
    static_assert(Engine::word_size == std::numeric_limits<word>::digits, "a twister whose range is all of its words");
    struct bits {
      using result_type = word;
      static constexpr result_type min() { return 0; }
      static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
      result_type operator()() { return engine(); }
      Engine& engine;
    } draw{get_engine()};
    std::shuffle(first, last, draw);
  }

  // Uniform real in [a, b); requires a < b.
  double rand_real(double a, double b) {
    boost::random::uniform_real_distribution<double> dist(a, b);
    return dist(get_engine());
  }

 private:
  boost::thread_specific_ptr<Engine> engine_;
};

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

#include <random>
#include <utility>

#include "sshare/frame/enable_singleton.h"

typedef boost::random::mt19937 mt19937;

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

  // Uniform real in [a, b); requires a < b.
  double rand_real(double a, double b) {
    boost::random::uniform_real_distribution<double> dist(a, b);
    return dist(get_engine());
  }

 private:
  boost::thread_specific_ptr<Engine> engine_;
};

// run_blocking's callable: built, moved and destroyed in balance, run exactly once, in
// every form the service calls it (a named closure moved in, a plain function that
// returns the awaitable, a void result, a throwing callable).
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>

#include "blocking_call.h"

namespace blocking_call_test {

namespace asio = boost::asio;

std::atomic<int> g_made{0}, g_gone{0}, g_runs{0};

// A capture that counts its lives; its string frees memory, so a second destruction is
// also a double free under the sanitizer.
struct Counted {
  std::string text = std::string(64, 'x');
  Counted() { ++g_made; }
  Counted(const Counted& other) : text(other.text) { ++g_made; }
  Counted(Counted&& other) noexcept : text(std::move(other.text)) { ++g_made; }
  ~Counted() { ++g_gone; }
};

// The SQL pool's form: the closure is built inside a plain function.
asio::awaitable<int> plain_function(asio::thread_pool& pool, Counted c) {
  return portico::run_blocking(pool, [c = std::move(c)] {
    ++g_runs;
    return static_cast<int>(c.text.size());
  });
}

struct Case {
  const char* name;
  std::function<asio::awaitable<int>(asio::thread_pool&)> run;
  int expected;  // -1: the callable throws
};

TEST(RunBlocking, TheCallableIsDestroyedOnceForEveryConstruction) {
  const Case cases[] = {
      {"named closure moved in",
       [](asio::thread_pool& pool) -> asio::awaitable<int> {
         Counted c;
         auto call = [c] {
           ++g_runs;
           return static_cast<int>(c.text.size());
         };
         co_return co_await portico::run_blocking(pool, std::move(call));
       },
       64},
      {"plain function returning the awaitable",
       [](asio::thread_pool& pool) -> asio::awaitable<int> {
         Counted c;
         co_return co_await plain_function(pool, c);
       },
       64},
      {"void result",
       [](asio::thread_pool& pool) -> asio::awaitable<int> {
         Counted c;
         auto call = [c] { ++g_runs; };
         co_await portico::run_blocking(pool, std::move(call));
         co_return 0;
       },
       0},
      {"throwing callable",
       [](asio::thread_pool& pool) -> asio::awaitable<int> {
         Counted c;
         auto call = [c]() -> int {
           ++g_runs;
           throw std::runtime_error("thrown on the pool");
         };
         try {
           co_return co_await portico::run_blocking(pool, std::move(call));
         } catch (const std::runtime_error&) {
           co_return -1;
         }
       },
       -1},
  };
  for (const auto& c : cases) {
    g_made = g_gone = g_runs = 0;
    asio::thread_pool pool(2);
    asio::io_context io;
    auto result = asio::co_spawn(io, c.run(pool), asio::use_future);
    io.run();
    // The pool's copy of the callable goes after the result is posted: count once the
    // pool is done.
    pool.join();
    EXPECT_EQ(result.get(), c.expected) << c.name;
    EXPECT_EQ(g_runs.load(), 1) << c.name;
    EXPECT_GT(g_made.load(), 0) << c.name;
    EXPECT_EQ(g_gone.load(), g_made.load()) << c.name << ": destructions against constructions";
  }
}

}  // namespace blocking_call_test

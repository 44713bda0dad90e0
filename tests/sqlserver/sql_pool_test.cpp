// The bounded pool: waiting for a connection and timing out, broken and dropped
// connections replaced, expired ones closed, and the async forms awaited from coroutines.
#include "sql_test_env.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <future>
#include <thread>

#include "blocking_call.h"

using namespace portico::model;

namespace {

class SqlPoolTest : public sqltest::StandinSuite {
 protected:
  // Sets only the size and the wait for a free connection; the other settings keep their defaults
  // unless a test changes them afterwards.
  static SqlPoolSettings small(std::size_t size, std::chrono::seconds wait) {
    SqlPoolSettings settings;
    settings.max_size = size;
    settings.connection_timeout = wait;
    return settings;
  }
};

// Spins (without a time limit of its own) until `done` holds; the ctest time-out bounds it.
template <class Done>
void wait_until(Done done) {
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST_F(SqlPoolTest, BuildingOpensNoConnection) {
  const testsupport::ReservedPort dead;  // nothing listens there
  auto built = SqlPool::build("server=127.0.0.1," + std::to_string(dead.port()) + ";password=Secret99");
  ASSERT_TRUE(built);
  // build reads the string without contacting the server, so a dead port goes unnoticed until the
  // first get.
  EXPECT_EQ((*built)->state().connections, 0u);
  auto unreachable = (*built)->get();
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().kind, SqlErrorKind::Connect);
  EXPECT_EQ(unreachable.error().text.find("Secret99"), std::string::npos);
  // The failed attempt gives its place back; otherwise a few failures would fill the pool with
  // connections that do not exist.
  EXPECT_EQ((*built)->state().connections, 0u);
}

TEST_F(SqlPoolTest, AFullPoolWaitsThenFailsWithTheTimeOutText) {
  auto pool = this->pool("userdb", small(2, std::chrono::seconds(1)));
  auto first = pool->get();
  auto second = pool->get();
  ASSERT_TRUE(first && second);
  // Both connections are held, so this call blocks for the full second before it gives up.
  auto third = pool->get();
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error().kind, SqlErrorKind::PoolTimeout);
  EXPECT_NE(third.error().text.find("timed out waiting for a connection"), std::string::npos) << third.error().text;
  EXPECT_EQ(third.error().text.find(sql().password()), std::string::npos);
  { auto released = std::move(*first); }
  // The scope above moved the first connection out and destroyed it at once, which returned it to
  // the pool. This take reuses it, so opened stays at 2.
  auto again = pool->get();
  ASSERT_TRUE(again) << again.error().text;
  EXPECT_EQ(pool->state().opened, 2u);
}

TEST_F(SqlPoolTest, AWaitingTakerGetsTheConnectionThatComesBack) {
  auto pool = this->pool("userdb", small(1, std::chrono::seconds(60)));
  auto held = pool->get();
  ASSERT_TRUE(held);
  auto waiter = std::async(std::launch::async, [&] {
    auto taken = pool->get();
    return taken ? taken->query("select count(*) from LoginTable").ok() : false;
  });
  // The connection is released only once the other thread is counted as waiting. Released sooner,
  // it could be found idle and the waiting path would go untested.
  wait_until([&] { return pool->state().waiting == 1; });
  { auto released = std::move(*held); }
  // Getting the result also waits for the other thread's taken connection to be given back, so the
  // counters below are settled.
  EXPECT_TRUE(waiter.get());
  EXPECT_EQ(pool->state().opened, 1u);
  EXPECT_EQ(pool->state().idle, 1u);
}

TEST_F(SqlPoolTest, ADroppedIdleConnectionIsReplacedAtTheNextTake) {
  auto pool = this->pool("userdb", small(4, std::chrono::seconds(10)));
  {
    auto taken = pool->get();
    ASSERT_TRUE(taken);
    ASSERT_TRUE(taken->query("select count(*) from LoginTable"));
  }
  // The inner scope has ended, so the connection is idle in the pool when the server cuts it and
  // no caller sees it fail.
  EXPECT_GE(sql().drop_connections(), 1);
  auto taken = pool->get();
  ASSERT_TRUE(taken) << taken.error().text;
  auto rows = taken->query("select count(*) from LoginTable");
  ASSERT_TRUE(rows) << rows.error().text;
  // The dead connection and its replacement make two opened over time, with one still present.
  EXPECT_EQ(pool->state().opened, 2u);
  EXPECT_EQ(pool->state().connections, 1u);
}

TEST_F(SqlPoolTest, AConnectionThatBrokeWhileTakenIsNotHandedOutAgain) {
  auto pool = this->pool("userdb", small(4, std::chrono::seconds(10)));
  {
    auto taken = pool->get();
    ASSERT_TRUE(taken);
    // This time the connection is cut while it is held. The next query is the one that finds out,
    // fails as a Statement error and marks the connection broken.
    sql().drop_connections();
    auto failed = taken->query("SELECT propid From chr_log_info WHERE id_loginid = @p1", {"a1"});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, SqlErrorKind::Statement);
    EXPECT_TRUE(taken->connection().broken());
  }
  // A broken connection is discarded when it is given back instead of going to the idle ones.
  EXPECT_EQ(pool->state().connections, 0u);
  auto fresh = pool->get();
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->query("SELECT propid From chr_log_info WHERE id_loginid = @p1", {"a1"}));
}

TEST_F(SqlPoolTest, ExpiredConnectionsAreClosedOnTakeAndBySweep) {
  SqlPoolSettings settings = small(4, std::chrono::seconds(10));
  // With a lifetime of zero a connection has expired by the next take, so the two takes below open
  // one each.
  settings.max_lifetime = std::chrono::seconds(0);
  auto pool = this->pool("userdb", settings);
  { auto taken = pool->get(); ASSERT_TRUE(taken); }
  { auto taken = pool->get(); ASSERT_TRUE(taken); }
  EXPECT_EQ(pool->state().opened, 2u);

  settings = small(4, std::chrono::seconds(10));
  // No take follows the single one below, so it is the sweep, run each second, that must bring the
  // count down to zero.
  settings.idle_timeout = std::chrono::seconds(0);
  settings.reaper_interval = std::chrono::seconds(1);
  auto swept = this->pool("userdb", settings);
  { auto taken = swept->get(); ASSERT_TRUE(taken); }
  wait_until([&] { return swept->state().connections == 0; });
  EXPECT_EQ(swept->state().idle, 0u);
}

TEST_F(SqlPoolTest, RefusedLoginsReachTheTakerAsTheServersText) {
  auto pool = this->pool("userdb", small(2, std::chrono::seconds(10)));
  sql().set_refuse_logins(true);
  auto refused = pool->get();
  sql().set_refuse_logins(false);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text.find("Login failed for user 'portico'."), std::string::npos);
  // A refused login must not keep a place in the pool; the take below then succeeds with the
  // server accepting again.
  EXPECT_EQ(pool->state().connections, 0u);
  EXPECT_TRUE(pool->get());
}

TEST_F(SqlPoolTest, AsyncFormsRunOnTheBlockingPoolAndResumeTheCoroutine) {
  auto pool = this->pool("userdb", small(2, std::chrono::seconds(10)));
  boost::asio::io_context io;
  boost::asio::thread_pool blocking(2);
  std::vector<std::string> seen;
  // io.run() is called on this same thread further down, so this id is the one the coroutine must
  // resume on.
  std::thread::id io_thread = std::this_thread::get_id();
  bool resumed_on_io = true;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        auto taken = co_await pool->async_get(blocking);
        // The flag is combined with its old value, so one resume on the wrong thread keeps it
        // false to the end.
        resumed_on_io = resumed_on_io && std::this_thread::get_id() == io_thread;
        if (!taken) {
          seen.push_back("get: " + taken.error().text);
          co_return;
        }
        const SqlParams account{"a1"};
        auto rows = co_await taken->async_query(blocking, "SELECT propid From chr_log_info WHERE id_loginid = @p1", "a1");
        resumed_on_io = resumed_on_io && std::this_thread::get_id() == io_thread;
        seen.push_back(rows ? debug(*rows) : rows.error().text);
        auto affected = co_await taken->async_execute(
            blocking, "update chr_log_info set propid = propid where id_loginid = @p1", account);
        seen.push_back(affected ? std::to_string(affected->at(0)) : affected.error().text);
        try {
          // An exception thrown on the worker thread travels back through co_await and is caught
          // here in the coroutine.
          co_await portico::run_blocking(blocking, []() -> int { throw std::runtime_error("thrown on the pool"); });
        } catch (const std::runtime_error& failure) {
          seen.push_back(failure.what());
        }
        const std::string nothing = "void";
        // The worker can use these locals by reference because the coroutine stays suspended, with
        // its frame alive, until the call ends. For the same reason seen is not touched by two
        // threads at once.
        co_await portico::run_blocking(blocking, [&] { seen.push_back(nothing); });
      },
      boost::asio::detached);
  // run() returns when the coroutine has finished, and the join then ends the workers. Both come
  // before seen is read and before the captured locals go away.
  io.run();
  blocking.join();
  EXPECT_TRUE(resumed_on_io);
  EXPECT_EQ(seen, (std::vector<std::string>{"[Row { propid: 7 }]", "1", "thrown on the pool", "void"}));
}

TEST_F(SqlPoolTest, ManyTakersShareTheBoundedPool) {
  // Eight takers compete for three connections, so some have to wait; the long limit keeps a slow
  // machine from turning that wait into a timeout.
  constexpr std::size_t kTakers = 8, kRounds = 20, kSize = 3;
  auto pool = this->pool("userdb", small(kSize, std::chrono::seconds(60)));
  std::vector<std::future<std::size_t>> takers;
  for (std::size_t t = 0; t < kTakers; ++t)
    takers.push_back(std::async(std::launch::async, [&] {
      std::size_t answered = 0;
      for (std::size_t round = 0; round < kRounds; ++round) {
        auto taken = pool->get();
        // A failed take is not counted, so the taker's total falls below kRounds and the check
        // after the loop reports it.
        if (!taken) continue;
        auto rows = taken->query("SELECT propid From chr_log_info WHERE id_loginid = @p1", {"a1"});
        answered += rows && rows->size() == 1 && rows->front().get_i32(0).ok();
      }
      return answered;
    }));
  for (auto& taker : takers) EXPECT_EQ(taker.get(), kRounds);
  // 160 takes are served by at most three connections, so they must have been reused.
  EXPECT_LE(pool->state().opened, kSize);
  EXPECT_EQ(pool->state().waiting, 0u);
}

// With test_after_idle set, a connection given back a moment ago goes out without the
// check-out round trip; one idle past it is checked first, and replaced when the server
// dropped it meanwhile.
TEST_F(SqlPoolTest, OnlyAConnectionIdlePastTheSettingIsCheckedOnTake) {
  using namespace std::chrono_literals;
  struct Row {
    const char* name;
    std::chrono::milliseconds idle;
    bool dropped;
    std::size_t checks;  // round trips of the check that reached the server
    std::uint64_t opened;
  };
  // The setting is 300 ms, so 0 ms skips the check and 600 ms causes it. In the dropped row the
  // check cannot reach the server: it logs 0 checks, and the replacement raises opened to 2.
  const Row rows[] = {
      {"taken again at once", 0ms, false, 0, 1},
      {"idle past the setting", 600ms, false, 1, 1},
      {"idle past the setting and dropped", 600ms, true, 0, 2},
  };
  for (const Row& r : rows) {
    SqlPoolSettings settings = small(4, std::chrono::seconds(10));
    settings.test_after_idle = 300ms;
    auto pool = this->pool("userdb", settings);
    {
      auto taken = pool->get();
      ASSERT_TRUE(taken) << r.name;
      ASSERT_TRUE(taken->query("select count(*) from LoginTable")) << r.name;
    }
    std::this_thread::sleep_for(r.idle);
    if (r.dropped) { EXPECT_GE(sql().drop_connections(), 1) << r.name; }
    // Forgets the statement that warmed up the connection, so the count below covers only what
    // follows the pause.
    sql().clear_statements();
    auto taken = pool->get();
    ASSERT_TRUE(taken) << r.name << ": " << taken.error().text;
    auto rows_read = taken->query("select count(*) from LoginTable");
    EXPECT_TRUE(rows_read) << r.name << ": " << rows_read.error().text;
    std::size_t checks = 0;
    for (const auto& statement : sql().statements()) checks += statement.sql == "SELECT 1";
    EXPECT_EQ(checks, r.checks) << r.name;
    EXPECT_EQ(pool->state().opened, r.opened) << r.name;
  }
}

// The first set wins. A later one returns false and leaves the stored pool alone, and before any
// set the cell gives a null pointer.
TEST_F(SqlPoolTest, ThePoolCellsKeepTheirFirstPool) {
  SqlPoolCell cell;
  EXPECT_EQ(cell.get(), nullptr);
  auto first = this->pool("userdb");
  auto second = this->pool("gamedb");
  EXPECT_TRUE(cell.set(first));
  EXPECT_FALSE(cell.set(second));
  EXPECT_EQ(cell.get(), first.get());
}

}  // namespace

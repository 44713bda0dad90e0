// The failed-login counter with a controlled clock, and the login verification when the
// login log cannot be written.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "model/login_verify.h"
#include "model/mongo_client.h"
#include "model/sql_pool.h"
#include "tds_standin.h"

namespace login_counter_test {

using namespace portico::model;
using Clock = std::chrono::steady_clock;

// The test clock is an ordinary variable that the cache reads through the lambda, so entries age
// when the test moves `now`, without sleeping.
TEST(LoginCounter, SixWrongThenTooManyUntilTheEntryLapses) {
  Clock::time_point now{};
  LoginFailCache cache(LoginFailCache::Settings{kLoginFailCapacity, kLoginFailTtl, kLoginFailTti},
                       [&] { return now; });
  for (int i = 1; i <= kLoginFailLimit; ++i) {
    EXPECT_EQ(count_failed_login(cache, "acc").text, kLoginWrong) << i;
    EXPECT_EQ(cache.get("acc"), i);
  }
  // The refused attempts below come up to 300 s later. Lapsing is measured from this moment, so
  // the last check holds if those refusals do not renew the entry's lifetime.
  auto sixth = now;
  for (int i = 0; i < 3; ++i) {
    now += std::chrono::seconds(100);
    EXPECT_EQ(count_failed_login(cache, "acc").text, kLoginTooMany);
  }
  EXPECT_EQ(count_failed_login(cache, "ACC").text, kLoginWrong) << "one count per exact account text";
  now = sixth + kLoginFailTtl;
  EXPECT_EQ(count_failed_login(cache, "acc").text, kLoginWrong) << "lapsed 900 s after the sixth store";
  // The count starts again at 1 rather than going on from the sixth failure.
  EXPECT_EQ(cache.get("acc"), 1);
}

TEST(LoginVerify, AFailingLoginLogStillLogsIn) {
  testsupport::TdsStandin sql;
  auto pool = SqlPool::build(sql.connection_string("userdb"));
  ASSERT_TRUE(pool.ok()) << pool.error().text;
  // verify_account_login takes neither the pool nor the client as an argument, so both globals
  // must be set before the coroutine runs.
  USER_DB_POOL.set(std::move(pool.value()));
  const testsupport::ReservedPort dead;  // nothing listens there
  // The 300 ms limits keep the failing log write short; the driver's default server selection
  // would wait far longer.
  auto mongo = MongoClient::build("mongodb://127.0.0.1:" + std::to_string(dead.port()) +
                                  "/?serverSelectionTimeoutMS=300&connectTimeoutMS=300");
  ASSERT_TRUE(mongo.ok()) << mongo.error().text;
  MONGO_CLIENT.set(mongo.take());

  boost::asio::io_context io;
  std::optional<portico::Status> good, bad;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        good.emplace(co_await verify_account_login("a1", "secret1", "10.0.0.1"));
        bad.emplace(co_await verify_account_login("a1", "wrong", "10.0.0.1"));
      },
      boost::asio::detached);
  io.run();
  // Detached discards an exception from the coroutine, so an empty optional here is the sign that
  // a login did not finish.
  ASSERT_TRUE(good && bad);
  EXPECT_TRUE(good->ok()) << good->error().text;
  ASSERT_FALSE(bad->ok());
  EXPECT_EQ(bad->error().text, kLoginWrong);
}

}  // namespace login_counter_test

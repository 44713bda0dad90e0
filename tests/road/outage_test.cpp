// A database that stops answering (its stand-in stopped with SIGSTOP): the requests that
// need it get their route's general failure within the time-outs, with no internal detail,
// the routes of the other database keep answering, and both recover once it answers again.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "road_service.h"

namespace outage_test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kLogin = "/newAcc/checkGameLogin.aspx";
constexpr const char* kServerList = "/ServerList3.aspx";
constexpr const char* kLoginFailure = "false|-3|服务繁忙，请稍后再试！";
// Short limits, so an outage is answered in seconds: a SQL statement or check-out 2 s, a
// MongoDB operation 2 s, four SQL calls at once.
constexpr const char* kLimits =
    "sql_statement_timeout_secs = 2\n"
    "sql_checkout_timeout_secs = 2\n"
    "mongo_timeout_ms = 2000\n"
    "sql_max_calls = 4\n"
    "mongo_max_calls = 8\n";
// The longest a request may take while a database is stopped: the gate's wait, a check-out
// and a statement, each 2 s, with room for a loaded machine.
constexpr auto kAnswered = 12s;

std::string login_body(const std::string& acc, const std::string& pwd) {
  const std::string time = "1700000000", way = "1", device = "dev";
  return "acc=" + acc + "&pwd=" + pwd + "&loginWay=" + way + "&deviceId=" + device + "&time=" + time +
         "&channel=7&sign=" + roadtest::sign(acc + pwd + time + way + device) + "&op=x";
}

struct Timed {
  std::string reply;
  Clock::duration took;
};

class Outage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service_ = new roadtest::RoadService("127.0.0.1:1", "127.0.0.1", kLimits); }
  static void TearDownTestSuite() { delete service_; }
  void TearDown() override {
    svc().sql().resume();
    svc().mongo().resume();
  }
  static roadtest::RoadService& svc() { return *service_; }

  static Timed login(const std::string& acc, const std::string& pwd) {
    auto start = Clock::now();
    auto body = svc().post_form(kLogin, login_body(acc, pwd)).body;
    return {body.rfind("{\"code\":0,", 0) == 0 ? "ok" : roadtest::coded(body), Clock::now() - start};
  }
  // "ok" for a listed server, the coded failure otherwise.
  static Timed server_list() {
    auto start = Clock::now();
    auto body = svc().request("POST", kServerList).body;
    auto json = roadtest::unbase64(body);
    return {json.rfind("{\"slist\":", 0) == 0 ? "ok" : roadtest::coded(body), Clock::now() - start};
  }
  // Retries `request` until it answers "ok" or `limit` passes; the last answer.
  template <class Request>
  static std::string recovered(Request request, Clock::duration limit) {
    auto until = Clock::now() + limit;
    std::string reply;
    do {
      reply = request().reply;
      if (reply == "ok") break;
      std::this_thread::sleep_for(200ms);
    } while (Clock::now() < until);
    return reply;
  }
  static roadtest::RoadService* service_;
};
roadtest::RoadService* Outage::service_ = nullptr;

TEST_F(Outage, StoppedSqlServer) {
  ASSERT_EQ(login("a1", "secret1").reply, "ok");
  svc().sql().pause();
  // More logins than the SQL gate lets in at once: the rest wait without a thread.
  std::vector<std::future<Timed>> logins;
  for (int i = 0; i < 20; ++i) logins.push_back(std::async(std::launch::async, [] { return login("a1", "secret1"); }));
  std::this_thread::sleep_for(300ms);
  for (int i = 0; i < 5; ++i) {
    auto listed = server_list();
    EXPECT_EQ(listed.reply, "ok");
    EXPECT_LT(listed.took, 1500ms) << "a MongoDB-only route is not held by the SQL outage";
  }
  for (auto& pending : logins) {
    auto answered = pending.get();
    EXPECT_EQ(answered.reply, kLoginFailure);
    EXPECT_LT(answered.took, kAnswered);
  }
  svc().sql().resume();
  EXPECT_EQ(recovered([] { return login("a1", "secret1"); }, 10s), "ok");
}

TEST_F(Outage, StoppedMongoDb) {
  ASSERT_EQ(login("a1", "secret1").reply, "ok");
  svc().mongo().pause();
  // A first login cannot register its record: answered as the failure, not "账号不存在!".
  auto first = login("c3", "pw3");
  EXPECT_EQ(first.reply, kLoginFailure);
  EXPECT_LT(first.took, kAnswered);
  auto listed = server_list();
  EXPECT_EQ(listed.reply, "false|-1|异常：服务繁忙，请稍后再试！");
  EXPECT_LT(listed.took, kAnswered);
  svc().mongo().resume();
  EXPECT_EQ(recovered([] { return login("c3", "pw3"); }, 15s), "ok");
  EXPECT_EQ(recovered(server_list, 15s), "ok");
}

}  // namespace outage_test

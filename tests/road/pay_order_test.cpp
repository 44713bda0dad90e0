// The pay order against the running service with the MongoDB, SQL Server and agent
// stand-ins: the service's own debit, the agent action for a player in the game, every
// refusal leaving balances and order alone, and concurrent payments.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include "agent_standin.h"
#include "road_service.h"

namespace pay_order_test {

using roadtest::coded;
using roadtest::OrderDoc;
using Rows = testsupport::TdsStandin::Rows;

constexpr const char* kLowYuanbao = "false|-1|支付失败，账户元宝余额不足！";
// Expected for status 0, for status 2 and for an order whose Process is true, so the reply alone
// does not tell which of them stopped the payment; order_state does.
constexpr const char* kSettled = "false|-1|订单已处理，请勿重复支付！";

std::int64_t now_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

struct PayQuery {
  std::string orderId = "P1";
  std::string datacode = "1";
  std::string name = "n";
  std::string point = "100";
  std::string type = "yb";
  // Taken when the object is built, not when it is sent. A copy keeps the old time, so it has to
  // go out before that time is too old for the service.
  std::int64_t t = now_seconds();
  std::string sign;  // computed from the normalised values when empty
  bool drop_name = false;

  std::string target() const {
    std::string s = sign;
    // The signature covers the numbers in normalised form, so "0100" is signed as "100"; the
    // defaults with t 1700000000 sign "P11n100yb1700000000". stoi throws on text that is no
    // number, so such a value has to be put into the finished target instead.
    if (s.empty())
      s = roadtest::sign(orderId + std::to_string(std::stoi(datacode)) + name + std::to_string(std::stoi(point)) +
                         type + std::to_string(t));
    // The name stays in the signed text even when drop_name leaves its parameter out.
    std::string q = "/PayOrder/PayItem.aspx?orderId=" + roadtest::url_encode(orderId) + "&datacode=" + datacode +
                    (drop_name ? "" : "&name=" + name) + "&point=" + roadtest::url_encode(point) +
                    "&type=" + type + "&t=" + std::to_string(t) + "&sign=" + s;
    return q;
  }
};


// The MSG_VARNEX_ACTION frames among what the agent stand-in received (the link sends
// other frames of its own, such as its greeting).
std::vector<testsupport::AgentStandin::Bytes> action_frames(testsupport::AgentStandin& agent) {
  // Frames of earlier tests may be among these, so a test compares with a count taken before its
  // payment. Each one is a two-byte length and a body of 101 bytes, with 84 at body offset 6.
  std::vector<testsupport::AgentStandin::Bytes> out;
  for (int c = 0; c < agent.connections(); ++c)
    for (auto& f : agent.frames(c))
      if (f.size() == 103 && f[2 + 6] == 84) out.push_back(f);
  return out;
}

class PayRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    agent_ = new testsupport::AgentStandin();
    service_ = new roadtest::RoadService(agent_->address());
    roadtest::insert_account(service_->direct(), "a1", "real-a1");
    roadtest::insert_account(service_->direct(), "c3", "real-c3");
    // Waits for the service's link, so that an in-game payment does not depend on how fast the two
    // connect.
    ASSERT_TRUE(agent_->wait_connections(1));
  }
  static void TearDownTestSuite() {
    delete service_;
    delete agent_;
  }
  // Orders do not carry over: order_state returns the first document with an id, so a leftover
  // would hide the new one.
  void SetUp() override { svc().direct().drop("PaymentDB5", "player_pay"); }
  static roadtest::RoadService& svc() { return *service_; }
  std::string pay(const PayQuery& q) { return coded(svc().request("POST", q.target()).body); }
  // `acc_real` is the name in the account record, such as "real-a1", whereas balance() takes the
  // login id "a1". Without `process` the key is absent, which order_state shows as "-" and not as
  // "false".
  void order(const std::string& id, const std::string& acc_real, std::int32_t status = 1,
             std::optional<bool> process = std::nullopt) {
    OrderDoc o;
    o.OrderID = id;
    o.Account = acc_real;
    o.status = status;
    o.Process = process;
    roadtest::insert_order(svc().direct(), o);
  }
  Rows balance(const std::string& acc) {
    return svc().sql().query("userdb", "select webyuanbao, webgold from chr_log_info where id_loginid = '" + acc + "'");
  }
  static testsupport::AgentStandin* agent_;
  static roadtest::RoadService* service_;
};
testsupport::AgentStandin* PayRoad::agent_ = nullptr;
roadtest::RoadService* PayRoad::service_ = nullptr;

// Follows one order from 1 (stored) through 2 (paid) to 0 (acknowledged), with a second payment
// tried at 2.
TEST_F(PayRoad, PlayerNotInTheGameIsDebitedOnce) {
  order("P1", "real-a1");
  auto before = balance("a1");
  svc().sql().clear_statements();
  EXPECT_EQ(pay(PayQuery{}), "true|0|OK");
  EXPECT_EQ(balance("a1"), (Rows{{std::to_string(std::stoi(*before[0][0]) - 100), before[0][1]}}));
  EXPECT_EQ(roadtest::order_state(svc().direct(), "P1"), "2/true/true");
  std::vector<testsupport::TdsStandin::Statement> debits;
  for (const auto& s : svc().sql().statements())
    if (s.sql.find("webyuanbao - ") != std::string::npos) debits.push_back(s);
  ASSERT_EQ(debits.size(), 1u);
  // One conditional statement; the driver numbers the repeated amount as a third marker.
  EXPECT_NE(debits[0].sql.find("where id_loginid = @P2 and dbo.chr_log_info.webyuanbao >= @P3"), std::string::npos)
      << debits[0].sql;
  // The amount comes twice, to subtract and as the lower bound. With the bound inside the update,
  // no other payment can slip in between check and debit.
  ASSERT_EQ(debits[0].params.size(), 3u);
  EXPECT_EQ(debits[0].params[0].value, "100");
  EXPECT_EQ(debits[0].params[1].value, "a1");
  EXPECT_EQ(debits[0].params[2].value, "100");
  EXPECT_TRUE(action_frames(*agent_).empty()) << "no action for a player outside the game";

  EXPECT_EQ(pay(PayQuery{}), kSettled) << "paid orders are not paid again";
  EXPECT_EQ(balance("a1"), (Rows{{std::to_string(std::stoi(*before[0][0]) - 100), before[0][1]}}));

  // The order check then acknowledges it: 2 becomes 0.
  svc().request("GET", "/PaymentOnce.aspx?orderid=P1&account=x&playerid=123&platform=p");
  EXPECT_EQ(roadtest::order_state(svc().direct(), "P1"), "0/true/true");
}

TEST_F(PayRoad, RefusalsChangeNothing) {
  order("R1", "real-a1");
  order("DONE", "real-a1", 0);
  order("PAID", "real-a1", 2);
  // Status 1 alone would make this order payable; the Process mark is what keeps a second request
  // off it.
  order("HELD", "real-a1", 1, true);
  auto before = balance("a1");
  const std::string parse = "false|error|Parse error: Deserialize error.";
  // Each query is made as it is sent, so that its time is that moment's.
  auto with = [](auto change) {
    return std::function<PayQuery()>([change] {
      PayQuery q;
      q.orderId = "R1";
      change(q);
      return q;
    });
  };
  struct Case {
    const char* name;
    std::function<PayQuery()> query;
    std::string expected;
  };
  const Case cases[] = {
      {"wrong signature", with([](PayQuery& q) { q.sign = std::string(32, 'a'); }), "false|-1|签名错误！"},
      {"31 s old", with([](PayQuery& q) { q.t -= 31; }), "false|-1|请求过时，如果频繁失败，请您尝试对时！"},
      // A second past the window, and a second for the request to reach the check.
      {"32 s ahead", with([](PayQuery& q) { q.t += 32; }), "false|-1|请求过时，如果频繁失败，请您尝试对时！"},
      {"point 0", with([](PayQuery& q) { q.point = "0"; }), "false|-1|充值点数错误！"},
      {"negative point", with([](PayQuery& q) { q.point = "-50"; }), "false|-1|充值点数错误！"},
      {"order id over 32 bytes", with([](PayQuery& q) { q.orderId = std::string(33, 'o'); }),
       "false|-1|订单号过长！"},
      {"unknown recharge ID", with([](PayQuery& q) { q.datacode = "99"; }), "false|-1|不存在的储值道具！"},
      {"pd for an item of Type 1", with([](PayQuery& q) { q.datacode = "2", q.type = "pd"; }),
       "false|-1|请不要尝试错误的购买方式！"},
      {"completed order", with([](PayQuery& q) { q.orderId = "DONE"; }), kSettled},
      {"paid order", with([](PayQuery& q) { q.orderId = "PAID"; }), kSettled},
      {"order held by another request", with([](PayQuery& q) { q.orderId = "HELD"; }), kSettled},
      {"balance too low", with([](PayQuery& q) { q.point = "100000"; }), kLowYuanbao},
      {"unknown order", with([](PayQuery& q) { q.orderId = "NONE"; }), "false|error|General error: 订单不存在!"},
      {"missing name", with([](PayQuery& q) { q.drop_name = true; }), parse},
  };
  for (const auto& c : cases) EXPECT_EQ(pay(c.query()), c.expected) << c.name;
  // target() would throw on "x", so a valid target is built and its 10 characters "datacode=1" are
  // swapped afterwards. The expected answer is the parse failure, not the signature one.
  PayQuery bad_number;
  bad_number.orderId = "R1";
  std::string target = bad_number.target();
  target.replace(target.find("datacode=1"), 10, "datacode=x");
  EXPECT_EQ(coded(svc().request("POST", target).body), parse);

  EXPECT_EQ(balance("a1"), before);
  // The low-balance case used this order too, so "-" shows that the balance is looked at before
  // the claim; a claim taken and released would read "1/false/false".
  EXPECT_EQ(roadtest::order_state(svc().direct(), "R1"), "1/false/-") << "a refused order is never claimed";
  EXPECT_EQ(roadtest::order_state(svc().direct(), "DONE"), "0/false/-");
  EXPECT_EQ(roadtest::order_state(svc().direct(), "PAID"), "2/false/-");
  EXPECT_EQ(roadtest::order_state(svc().direct(), "HELD"), "1/false/true");
}

// Two races: one order paid twice, which the claim decides, and two orders against one balance,
// which the conditional debit decides.
TEST_F(PayRoad, ConcurrentPayments) {
  order("C1", "real-a1");
  auto before = std::stoi(*balance("a1")[0][0]);
  PayQuery q;
  q.orderId = "C1";
  q.point = "10";
  auto first = std::async(std::launch::async, [&] { return pay(q); });
  auto second = std::async(std::launch::async, [&] { return pay(q); });
  std::vector<std::string> replies = {first.get(), second.get()};
  EXPECT_EQ(std::count(replies.begin(), replies.end(), "true|0|OK"), 1) << replies[0] << " / " << replies[1];
  EXPECT_EQ(std::stoi(*balance("a1")[0][0]), before - 10);

  // Two orders that together exceed the balance: one is paid, one refused.
  int left = before - 10;
  // Just over half, so either payment fits and both do not: with 990 left each is 496, and 2 * 496
  // = 992. The winner leaves 494.
  int each = left / 2 + 1;
  order("C2", "real-a1");
  order("C3", "real-a1");
  PayQuery q2 = q, q3 = q;
  q2.orderId = "C2";
  q3.orderId = "C3";
  q2.point = q3.point = std::to_string(each);
  auto a = std::async(std::launch::async, [&] { return pay(q2); });
  auto b = std::async(std::launch::async, [&] { return pay(q3); });
  replies = {a.get(), b.get()};
  EXPECT_EQ(std::count(replies.begin(), replies.end(), "true|0|OK"), 1) << replies[0] << " / " << replies[1];
  // The orders differ, so neither claim stands in the other's way and the balance has to stop the
  // loser.
  EXPECT_EQ(std::count(replies.begin(), replies.end(), kLowYuanbao), 1) << replies[0] << " / " << replies[1];
  EXPECT_EQ(std::stoi(*balance("a1")[0][0]), left - each);
}

// The claim of an order goes back only when its debit certainly did not run: a debit the
// server refused leaves the order payable, one whose answer was lost keeps it claimed, so a
// retry cannot take the money twice.
TEST_F(PayRoad, AFailedDebitKeepsItsClaimUnlessItCertainlyDidNotRun) {
  const std::string failure = "false|error|General error: 服务繁忙，请稍后再试！";
  struct Case {
    const char* name;
    std::string order_id;
    std::function<void()> fault;
    std::function<void()> mend;
    int taken;               // what the failed attempt took from the balance
    std::string state;       // the order after it
    std::string retry;       // the answer to the same payment again
  };
  const Case cases[] = {
      {"refused by the server", "F1",
       [] {
         // The trigger aborts the update before the row changes, and the service gets a definite
         // error. It would also block the balance reset at the top of the loop, so `mend` must
         // drop it before the next case.
         svc().sql().query("userdb",
                           "CREATE TRIGGER refuse_debit BEFORE UPDATE ON chr_log_info "
                           "BEGIN SELECT RAISE(ABORT, 'debit refused'); END");
       },
       [] { svc().sql().query("userdb", "DROP TRIGGER refuse_debit"); }, 0, "1/false/false", "true|0|OK"},
      {"answer lost", "F2", [] { svc().sql().drop_after("webyuanbao - "); }, [] {}, 100, "1/false/true", kSettled},
  };
  for (const auto& c : cases) {
    // Makes the payment of 100 affordable whatever the earlier tests spent.
    svc().sql().query("userdb", "update chr_log_info set webyuanbao = 1000 where id_loginid = 'a1'");
    order(c.order_id, "real-a1");
    const int before = std::stoi(*balance("a1")[0][0]);
    PayQuery q;
    q.orderId = c.order_id;
    c.fault();
    EXPECT_EQ(pay(q), failure) << c.name;
    c.mend();
    EXPECT_EQ(std::stoi(*balance("a1")[0][0]), before - c.taken) << c.name;
    EXPECT_EQ(roadtest::order_state(svc().direct(), c.order_id), c.state) << c.name;
    // The same object, so time and signature are unchanged. F1 was released and is paid now; F2 is
    // still claimed and is stopped before a second debit.
    EXPECT_EQ(pay(q), c.retry) << c.name;
    // Both end at 900: F1 goes 1000, 1000, 900 and F2 goes 1000, 900, 900.
    EXPECT_EQ(std::stoi(*balance("a1")[0][0]), before - 100) << c.name << ": paid once in all";
  }
}

TEST_F(PayRoad, PlayerInTheGameIsPaidThroughTheAgent) {
  order("G1", "real-c3");
  order("G2", "real-c3");
  auto before = balance("c3");
  agent_->answer_ok();
  std::size_t frames_before = action_frames(*agent_).size();
  PayQuery q;
  q.orderId = "G1";
  q.type = "pd";
  q.point = "5";
  EXPECT_EQ(pay(q), "true|0|OK");
  auto frames = action_frames(*agent_);
  ASSERT_EQ(frames.size(), frames_before + 1);
  const auto& f = frames.back();
  ASSERT_EQ(f.size(), 103u);
  // Little-endian length of what follows: 103 - 2 = 101. The offsets below are written as 2 + n,
  // with n counted from the start of the body.
  EXPECT_EQ(f[0] | (f[1] << 8), 101);
  EXPECT_EQ(f[2 + 6], 84);     // Category
  EXPECT_EQ(f[2 + 14], 0x34);  // Protocol of kind 1 ("pd")
  EXPECT_EQ(std::string(f.begin() + 2 + 21, f.begin() + 2 + 23), "G1");
  EXPECT_EQ(f[2 + 61], 5);     // point
  EXPECT_EQ(balance("c3"), before) << "the game applies it, the service debits nothing";
  EXPECT_EQ(roadtest::order_state(svc().direct(), "G1"), "2/true/true");

  // Silent agent: "-4" after the 15 polls; the claim stays (the game may still apply it).
  agent_->stay_silent();
  // A fresh order, because G1 is already paid and would be answered as settled.
  q.orderId = "G2";
  EXPECT_EQ(pay(q), "false|-4|游戏服务器已离线或其他错误，请尝试主游戏离线以后，再进行充值");
  EXPECT_EQ(roadtest::order_state(svc().direct(), "G2"), "1/false/true");
  EXPECT_EQ(balance("c3"), before);
}

}  // namespace pay_order_test

namespace pay_order_test {

// Uses its own service, as the suite's has an agent. The reply is that of the silent agent, but
// the order ends as "1/false/false" and not "1/false/true": no action went out, so none can be
// applied later and the claim may go back.
TEST(PayRoadWithoutAgent, ClaimIsReleasedWhenNothingWasSent) {
  roadtest::RoadService service("127.0.0.1:1");
  roadtest::insert_account(service.direct(), "c3", "real-c3");
  OrderDoc o;
  o.OrderID = "N1";
  o.Account = "real-c3";
  roadtest::insert_order(service.direct(), o);
  PayQuery q;
  q.orderId = "N1";
  q.type = "pd";
  q.point = "5";
  EXPECT_EQ(coded(service.request("POST", q.target()).body),
            "false|-4|游戏服务器已离线或其他错误，请尝试主游戏离线以后，再进行充值");
  EXPECT_EQ(roadtest::order_state(service.direct(), "N1"), "1/false/false") << "can be paid later";
}

}  // namespace pay_order_test

// The order check and the pay verification against the running service with the MongoDB
// and monitor stand-ins.
#include <gtest/gtest.h>

#include "road_service.h"

namespace {

using roadtest::coded;
using roadtest::OrderDoc;

// The service is shared by the suite, so SetUp brings the shared parts back to a known state
// before each test: no orders, no recorded monitor requests, and a monitor that answers 200 with
// an empty body.
class OrderRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service_ = new roadtest::RoadService(); }
  static void TearDownTestSuite() { delete service_; }
  void SetUp() override {
    svc().direct().drop("PaymentDB5", "player_pay");
    svc().monitor().clear();
    svc().monitor().answer(200, "");
  }
  static roadtest::RoadService& svc() { return *service_; }
  static roadtest::RoadService* service_;
};
roadtest::RoadService* OrderRoad::service_ = nullptr;

// The values are put into the query unencoded, so callers pass only characters that need no
// escaping.
std::string check_target(const std::string& order, const std::string& player, const std::string& platform = "ios") {
  return "/PaymentOnce.aspx?orderid=" + order + "&account=x&playerid=" + player + "&platform=" + platform;
}

// A paid order has status 2; the first check moves it to 0 and sets both marks after it. Asking
// again gives the same answer, so a caller who lost the first reply can repeat the request.
TEST_F(OrderRoad, OrderCheckAcknowledgesAPaidOrderOnce) {
  OrderDoc paid;
  paid.status = 2;
  roadtest::insert_order(svc().direct(), paid);
  OrderDoc pending;
  pending.OrderID = "B2";
  pending.status = 1;
  roadtest::insert_order(svc().direct(), pending);

  const std::string listed = "{\"result\":true,\"platform\":\"ios\",\"data\":\"600 0 A1\"}";
  auto first = svc().request("GET", check_target("A1", "123"));
  EXPECT_EQ(roadtest::unbase64(first.body), listed);
  EXPECT_EQ(roadtest::order_state(svc().direct(), "A1"), "0/true/true");
  // The repeat also uses POST and the longer path, which must reach the same check.
  auto again = svc().request("POST", "/PayOrder" + check_target("A1", "123"));
  EXPECT_EQ(roadtest::unbase64(again.body), listed);

  // A pending order is listed like a paid one, but the check leaves its status at 1. An empty
  // platform is echoed back as it came.
  EXPECT_EQ(roadtest::unbase64(svc().request("GET", check_target("B2", "123", "")).body),
            "{\"result\":true,\"platform\":\"\",\"data\":\"600 0 B2\"}");
  EXPECT_EQ(roadtest::order_state(svc().direct(), "B2"), "1/false/-");
}

TEST_F(OrderRoad, OrderCheckRefusals) {
  OrderDoc paid;
  paid.status = 2;
  roadtest::insert_order(svc().direct(), paid);
  // This refusal travels in base64 while the parse error is sent plain, hence the `base64` flag in
  // the cases.
  const std::string unknown = "{\"result\":false,\"error\":\"订单检测失败！\"}";
  const std::string parse = "false|error|Parse error: Deserialize error.";
  struct Case {
    const char* name;
    std::string target;
    bool base64;
    std::string expected;
  };
  // Another player's order and an unknown order get the same answer, so the reply does not tell
  // whether the order exists.
  const Case cases[] = {
      {"another player's order", check_target("A1", "124"), true, unknown},
      {"unknown order", check_target("ZZ", "123"), true, unknown},
      {"playerid not a number", check_target("A1", "12x"), false, parse},
      {"no account", "/PaymentOnce.aspx?orderid=A1&playerid=123&platform=ios", false, parse},
  };
  for (const auto& c : cases) {
    auto reply = svc().request("GET", c.target);
    EXPECT_EQ(c.base64 ? roadtest::unbase64(reply.body) : coded(reply.body), c.expected) << c.name;
  }
  // None of the refused checks may acknowledge the order: it keeps status 2.
  EXPECT_EQ(roadtest::order_state(svc().direct(), "A1"), "2/false/-");
}

// Statuses 0 and 1 are answered from the record alone; the others tried here, negative and
// unfamiliar values included, go to the monitor.
TEST_F(OrderRoad, VerificationByStatus) {
  struct Case {
    std::int32_t status;
    std::string expected_base64;  // empty: the monitor is asked
  };
  const Case cases[] = {{0, "订单已完成，请勿多次校验！"}, {1, "等待订单处理完成！"}, {2, ""}, {-1, ""}, {7, ""}};
  for (const auto& c : cases) {
    // Every round stores the same order id, so the previous round's record has to go first, and
    // clearing the monitor makes the request count below belong to this round.
    svc().direct().drop("PaymentDB5", "player_pay");
    svc().monitor().clear();
    OrderDoc order;
    order.status = c.status;
    roadtest::insert_order(svc().direct(), order);
    auto reply = svc().request("POST", "/PayOrder/PayVerify.aspx?orderId=A1");
    auto seen = svc().monitor().requests();
    if (!c.expected_base64.empty()) {
      EXPECT_EQ(roadtest::unbase64(reply.body), "{\"result\":false,\"error\":\"" + c.expected_base64 + "\"}");
      EXPECT_TRUE(seen.empty()) << c.status;
      continue;
    }
    EXPECT_EQ(coded(reply.body), "true|0|OK") << c.status;
    ASSERT_EQ(seen.size(), 1u) << c.status;
    // The parameters follow the slash directly, with no question mark, and the Host header checked
    // next carries no port.
    EXPECT_EQ(seen[0].request_line, "GET /cmd=7&playerId=123&payType=card&orderId=A1 HTTP/1.1");
    EXPECT_EQ(seen[0].header("Host"), "127.0.0.1");
    EXPECT_EQ(seen[0].header("User-Agent"),
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:95.0) Gecko/20100101 Firefox/95.0 curl/7.21.3 CURL/3.0.0");
  }
  // The last round stored status 7, and it is still there: verifying reads the order without
  // changing it.
  EXPECT_EQ(roadtest::order_state(svc().direct(), "A1"), "7/false/-");
}

TEST_F(OrderRoad, VerificationPassesTheMonitorsVerdict) {
  OrderDoc order;
  order.status = 2;
  order.PlayerId = -5;
  // The pay type and order id hold characters that would split or end a query, so they show
  // whether the service escapes them when it builds the monitor's address.
  order.PayType = "a?b&c";
  order.OrderID = "X=1#";
  roadtest::insert_order(svc().direct(), order);
  // The order id must be encoded here too, or the "#" would cut the request target short.
  const std::string target = "/PayOrder/PayVerify.aspx?orderId=" + roadtest::url_encode(order.OrderID);
  struct Case {
    const char* name;
    int status;
    std::string body, charset, expected;
  };
  // The HTTP status alone decides: 200 passes even with the body "fail", and otherwise the body is
  // added to the error text. The body is decoded by its declared charset, so D3 E3 is one
  // character in gbk; with no charset each of the two bytes becomes a replacement character.
  const Case cases[] = {
      {"200 whatever the body says", 200, "fail", "-", "true|0|OK"},
      {"404 with a body", 404, "no", "-", "false|-1|请求服务器失败:no"},
      {"500 with an empty body", 500, "", "-", "false|-1|请求服务器失败:"},
      {"gbk body", 404, "\xD3\xE3", "gbk", "false|-1|请求服务器失败:鱼"},
      {"gbk bytes without charset", 404, "\xD3\xE3", "none", "false|-1|请求服务器失败:\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    svc().monitor().clear();
    svc().monitor().answer(c.status, c.body, c.charset);
    EXPECT_EQ(coded(svc().request("POST", target).body), c.expected) << c.name;
    auto seen = svc().monitor().requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/cmd=7&playerId=-5&payType=a%3Fb%26c&orderId=X%3D1%23") << c.name;
  }
  svc().monitor().set_refuse(true);
  // Only the start is compared, because the rest is the connection error's own text.
  auto refused = coded(svc().request("POST", target).body);
  EXPECT_EQ(refused.rfind("false|error|", 0), 0u) << refused;
  // SetUp has no call that allows connections again, so the refusal is lifted here for later
  // tests.
  svc().monitor().set_refuse(false);

  // The order id is read from the query; sent in the form body it counts as missing.
  EXPECT_EQ(coded(svc().post_form("/PayOrder/PayVerify.aspx", "orderId=A1").body),
            "false|error|General error: 订单参数错误！");
  EXPECT_EQ(roadtest::unbase64(svc().request("POST", "/PayOrder/PayVerify.aspx?orderId=nope").body),
            "{\"result\":false,\"error\":\"订单检测失败！\"}");
}

}  // namespace

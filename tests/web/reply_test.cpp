// The reply helpers, AppError's texts and the pay-handler frame, run through the router.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <sstream>

#include "handler/mod.h"

namespace {

using namespace portico::handler;

// Runs one request through `router` and returns the response.
Response run(const Router& router, http::verb method, const std::string& target) {
  boost::asio::io_context io;
  Request req(method, target, 11);
  Response res;
  Exchange ex{req, res, "127.0.0.1"};
  auto done = boost::asio::co_spawn(io, router.serve(ex), boost::asio::use_future);
  io.run();
  done.get();
  return res;
}

Router router_with(Handler h) {
  Router r;
  r.add("/x", http::verb::post, std::move(h));
  return r;
}

TEST(ReplyTest, CodedReplyEscapesOnlyWhatJsonNeeds) {
  auto router = router_with([](Exchange& ex) -> boost::asio::awaitable<void> {
    (void)reply_text(ex, "-1", false, "参数非法 \"quoted\" back\\slash");
    co_return;
  });
  auto res = run(router, http::verb::post, "/x");
  EXPECT_EQ(res.result_int(), 200u);
  EXPECT_EQ(res.body(), R"({"res":false,"data":"-1","msg":"参数非法 \"quoted\" back\\slash"})");
  EXPECT_EQ(res[http::field::content_type], "text/html; charset=utf-8");
  EXPECT_EQ(res["Cache-Control"], "private");
  EXPECT_EQ(res["Access-Control-Allow-Headers"], "x-requested-with,content-type");
  EXPECT_EQ(std::distance(res.equal_range("Access-Control-Allow-Origin").first,
                          res.equal_range("Access-Control-Allow-Origin").second), 1);
}

TEST(ReplyTest, Base64ErrorReply) {
  auto router = router_with([](Exchange& ex) -> boost::asio::awaitable<void> {
    (void)reply_json_base64(ex, "订单检测失败！");
    co_return;
  });
  auto res = run(router, http::verb::post, "/x");
  EXPECT_EQ(res.body(), base64_encode(R"({"result":false,"error":"订单检测失败！"})"));
  EXPECT_EQ(base64_encode("ab"), "YWI=");
  EXPECT_EQ(base64_encode(""), "");
}

TEST(ReplyTest, PayFrameAnswersItsError) {
  struct Row { AppError error; std::string msg; };
  const std::vector<Row> rows = {
      {AppError::io("disk gone"), "IO error: disk gone"},
      {AppError::parse_deserialize(), "Parse error: Deserialize error."},
      {AppError::general("x"), "General error: x"},
      {AppError::web("y"), "Web error: y"},
      {AppError::http_client("z"), "HTTP client error: z"},
  };
  for (const auto& row : rows) {
    Router r;
    r.add("/pay", http::verb::post, pay_frame([e = row.error](Exchange&) -> boost::asio::awaitable<std::optional<AppError>> {
      co_return e;
    }));
    auto res = run(r, http::verb::post, "/pay");
    EXPECT_EQ(res.body(), R"({"res":false,"data":"error","msg":")" + row.msg + "\"}");
  }
  Router ok;
  ok.add("/pay", http::verb::post, pay_frame([](Exchange&) -> boost::asio::awaitable<std::optional<AppError>> {
    co_return std::nullopt;
  }));
  auto res = run(ok, http::verb::post, "/pay");
  EXPECT_EQ(res.result_int(), 200u);
  EXPECT_EQ(res.body(), "");
}

TEST(ReplyTest, InvalidHeaderValueIsSkipped) {
  auto router = router_with([](Exchange& ex) -> boost::asio::awaitable<void> {
    (void)write_reply(ex, "body", "text/plain\r\nX-Injected: 1");
    co_return;
  });
  auto res = run(router, http::verb::post, "/x");
  EXPECT_EQ(res.body(), "body");
  EXPECT_EQ(res.find(http::field::content_type), res.end());
  EXPECT_EQ(res["Cache-Control"], "private");
}

TEST(RouterTest, UnknownPathAndMethodGet404) {
  auto router = build_router();
  EXPECT_EQ(run(*router, http::verb::get, "/nope").result_int(), 404u);
  EXPECT_EQ(run(*router, http::verb::options, "/ServerList3.aspx").result_int(), 404u);
  EXPECT_EQ(run(*router, http::verb::post, "/SwitchLogin.aspx?x=1").result_int(), 200u);
}

// A constant route's replies are the bytes serve() writes for the same request, for each
// version, keep-alive and Accept-Encoding; another version, method or path gets none.
TEST(RouterTest, ConstantRepliesAreTheBytesServeWrites) {
  Router router;
  router.add_constant("/c.js", http::verb::get, [](Exchange& ex) -> boost::asio::awaitable<void> {
    (void)write_reply(ex, std::string(2000, 'x') + "var c = 1;", kContentTypeScript);
    co_return;
  });
  struct Row { unsigned version; const char* connection; const char* accept; };
  const Row rows[] = {
      {11, "", ""},          {11, "close", ""},      {10, "", ""},
      {10, "keep-alive", ""}, {11, "", "gzip"},        {11, "", "br;q=0.1, gzip;q=0.9"},
      {10, "keep-alive", "deflate"}, {11, "close", "zstd"}, {11, "", "br"},
      {11, "", "gzip;q=0"},  {11, "", "identity"},  {11, "", "*"},
  };
  for (const Row& r : rows) {
    Request req(http::verb::get, "/c.js?v=2", r.version);
    if (*r.connection) req.set(http::field::connection, r.connection);
    if (*r.accept) req.set(http::field::accept_encoding, r.accept);
    const std::string label = std::to_string(r.version) + " '" + r.connection + "' '" + r.accept + "'";
    auto constant = router.find_constant(req);
    ASSERT_TRUE(constant) << label;
    boost::asio::io_context io;
    Response res;
    Exchange ex{req, res, "127.0.0.1"};
    auto done = boost::asio::co_spawn(io, router.serve(ex), boost::asio::use_future);
    io.run();
    done.get();
    std::ostringstream wire;
    wire << res;
    EXPECT_EQ(std::string(constant->header) + std::string(constant->body), wire.str()) << label;
    EXPECT_EQ(constant->keep_alive, res.keep_alive()) << label;
  }
  EXPECT_FALSE(router.find_constant(Request(http::verb::get, "/c.js", 12)));
  EXPECT_FALSE(router.find_constant(Request(http::verb::post, "/c.js", 11)));
  EXPECT_FALSE(router.find_constant(Request(http::verb::get, "/c.jsx", 11)));
}

}  // namespace

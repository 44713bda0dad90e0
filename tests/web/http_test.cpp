// Scripted HTTP against the running service and the MongoDB stand-in: the route and method
// matrix, cross-origin headers, each compression encoding, the server list with its gate
// fixtures, the channel check, config.js byte for byte and the reserved paths.
#include <gtest/gtest.h>

#include <brotli/decode.h>
#include <openssl/evp.h>
#include <zlib.h>
#include <zstd.h>

#include <chrono>

#include "model/mongo.h"
#include "mongo_standin.h"
#include "web_fixtures.h"

namespace {

using namespace std::chrono_literals;
using webtest::http_request;

// `EVP_DecodeBlock` writes three bytes for every four characters and counts padding as zero bytes,
// so one byte is cut for each trailing `=`. For `YQ==` it returns 3, and taking off 2 leaves the
// single byte `a`. The input must be whole, valid Base64. Empty text gives an empty string, and
// the size checks keep `back()` from being called on it.
std::string base64_decode(const std::string& text) {
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(n - (text.size() && text.back() == '=') - (text.size() > 1 && text[text.size() - 2] == '='));
  return out;
}

// Inflates the whole body in one call. `window_bits` tells zlib which wrapper to expect. The
// output buffer is fixed at 1 MiB, so a larger answer would come back cut short.
std::string inflate_body(const std::string& body, int window_bits) {
  z_stream zs{};
  inflateInit2(&zs, window_bits);
  std::string out(1 << 20, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  zs.avail_in = static_cast<uInt>(body.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  inflate(&zs, Z_FINISH);
  // `total_out` is the number of bytes really produced. Without this the result would carry the
  // buffer's trailing zeros and never equal the expected text.
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

std::string decode_body(const std::string& encoding, const std::string& body) {
  // 15 is the largest window, and adding 16 makes zlib expect a gzip header and trailer.
  if (encoding == "gzip") return inflate_body(body, 15 + 16);
  // In HTTP, `deflate` means the zlib format, not a bare deflate stream, so the window size stays
  // positive.
  if (encoding == "deflate") return inflate_body(body, 15);
  if (encoding == "zstd") {
    // The buffer is sized from the frame header, so this works only for frames that state their
    // content size.
    std::string out(ZSTD_getFrameContentSize(body.data(), body.size()), '\0');
    out.resize(ZSTD_decompress(out.data(), out.size(), body.data(), body.size()));
    return out;
  }
  if (encoding == "br") {
    std::string out(1 << 20, '\0');
    // `n` goes in as the room available and comes back as the decoded length, which is why the
    // string is resized to it afterwards.
    size_t n = out.size();
    BrotliDecoderDecompress(body.size(), reinterpret_cast<const uint8_t*>(body.data()), &n,
                            reinterpret_cast<uint8_t*>(out.data()));
    out.resize(n);
    return out;
  }
  // Any other name, the empty one included, returns the body untouched, so the uncompressed rows
  // go through the same comparison.
  return body;
}

class HttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    mongo_ = new testsupport::MongoStandin();
    direct_ = new webtest::Direct(mongo_->uri());
    dir_ = new webtest::ServiceDir(0, mongo_->uri());
    service_ = new webtest::Portico();
    webtest::start_portico(*service_, *dir_);
    port_ = webtest::listening_port(*service_);
    ASSERT_NE(port_, 0) << webtest::read_file(service_->stdout_path);
  }
  // Runs in the reverse order of the set-up, so the service is gone before the directory and the
  // database it uses.
  static void TearDownTestSuite() {
    delete service_;
    delete dir_;
    delete direct_;
    delete mongo_;
  }
  // The database outlives each test, so the gates left by the previous one are dropped here. Each
  // server list test relies on starting with none.
  void SetUp() override { direct_->drop(portico::model::kConfigDb, portico::model::kGateSelectColl); }

  static webtest::HttpReply get(const std::string& target, std::map<std::string, std::string> h = {}) {
    return http_request(port_, "GET", target, h);
  }
  // Always sends the same small form body; the tests vary only the path and the headers.
  static webtest::HttpReply post(const std::string& target, std::map<std::string, std::string> h = {}) {
    return http_request(port_, "POST", target, h, "a=1");
  }
  static void add_gate(int id, int players, std::int64_t age_ms, int channel = 0) {
    portico::model::BsonDoc d;
    bson_append_int32(d.get(), "GateServerId", -1, id);
    bson_append_int32(d.get(), "CurPlayerCount", -1, players);
    bson_append_date_time(d.get(), "UpdateTime", -1, portico::model::now_datetime().millis - age_ms);
    bson_append_int32(d.get(), "channel", -1, channel);
    // The length of -1 makes libbson measure the string itself. The temporary behind `c_str()`
    // lives until the end of the statement, which is long enough for the call.
    bson_append_utf8(d.get(), "ServerIp", -1, ("10.0.0." + std::to_string(id) + ":9000").c_str(), -1);
    direct_->insert(portico::model::kConfigDb, portico::model::kGateSelectColl, *d);
  }
  // Returns the decoded list, since a successful answer is sent as Base64. It uses `EXPECT`
  // because the fatal `ASSERT` macros need a function that returns void.
  static std::string server_list() {
    auto r = post("/ServerList3.aspx");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("content-type"), "text/html; charset=utf-8");
    return base64_decode(r.body);
  }

  static testsupport::MongoStandin* mongo_;
  static webtest::Direct* direct_;
  static webtest::ServiceDir* dir_;
  static webtest::Portico* service_;
  static int port_;
};
testsupport::MongoStandin* HttpTest::mongo_ = nullptr;
webtest::Direct* HttpTest::direct_ = nullptr;
webtest::ServiceDir* HttpTest::dir_ = nullptr;
webtest::Portico* HttpTest::service_ = nullptr;
int HttpTest::port_ = 0;

TEST_F(HttpTest, RouteAndMethodMatrix) {
  struct Row { const char* method; const char* path; int status; };
  // A known path with the wrong method gives 404, not 405, and `OPTIONS` has no special treatment.
  // Paths match exactly, so a different case or a trailing slash misses. `PostItem.aspx` takes
  // both methods at the root but only `POST` under `/PayOrder`.
  const std::vector<Row> rows = {
      {"GET", "/download/config.js", 200},
      {"POST", "/download/config.js", 404},
      {"POST", "/ServerList3.aspx", 200},
      {"GET", "/ServerList3.aspx", 404},
      {"GET", "/newAcc/newOpVersionCtrl.aspx", 200},
      {"POST", "/newAcc/newOpVersionCtrl.aspx", 404},
      {"POST", "/SwitchLogin.aspx", 200},
      {"GET", "/SwitchLogin.aspx", 404},
      {"POST", "/newAcc/newDefaultLogin.aspx", 200},
      {"POST", "/newAcc/newRegeditAcc.aspx", 200},
      {"POST", "/newAcc/newAutoRegedit.aspx", 200},
      {"POST", "/Platform/VyrLogin.ashx", 200},
      {"POST", "/Platform/Pell2Login.ashx", 200},
      {"GET", "/Platform/VyrLogin.ashx", 404},
      {"OPTIONS", "/download/config.js", 404},
      {"OPTIONS", "/SwitchLogin.aspx", 404},
      {"GET", "/nothing-here", 404},
      {"GET", "/download/", 404},
      {"GET", "/download/config.js/", 404},
      {"GET", "/Download/config.js", 404},
      {"GET", "/PostItem.aspx", 200},
      {"POST", "/PostItem.aspx", 200},
      {"POST", "/PayOrder/PostItem.aspx", 200},
      {"GET", "/PayOrder/PostItem.aspx", 404},
      {"GET", "/PaymentOnce.aspx", 200},
      {"POST", "/PayOrder/PaymentOnce.aspx", 200},
      {"GET", "/PayOrder/PaymentOnce.aspx", 200},
      {"GET", "/PayOrder/PayVerify.aspx", 404},
      {"GET", "/newAcc/checkGameLogin.aspx", 404},
  };
  for (const auto& r : rows) {
    auto reply = http_request(port_, r.method, r.path);
    EXPECT_EQ(reply.status, r.status) << r.method << " " << r.path;
    if (r.status == 404) { EXPECT_EQ(reply.header("access-control-allow-origin"), "") << r.path; }
  }
}

TEST_F(HttpTest, ReservedPathsAnswerNothing) {
  for (const char* path : {"/SwitchLogin.aspx", "/newAcc/newDefaultLogin.aspx", "/Platform/Pell2Login.ashx"}) {
    // Asking for gzip checks that an empty answer stays empty: a compressed one would carry at
    // least the gzip header and trailer.
    auto r = post(path, {{"Accept-Encoding", "gzip"}});
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.body, "") << path;
    EXPECT_EQ(r.header("content-type"), "") << path;
    EXPECT_EQ(r.count("access-control-allow-origin"), 1) << path;
  }
}

TEST_F(HttpTest, ConfigScriptByteForByteWithReplyHeaders) {
  // The second pass sends the same request again and must get the same bytes and headers.
  for (int i = 0; i < 2; ++i) {
    auto r = get("/download/config.js", {{"Origin", "http://client.example"}});
    EXPECT_EQ(r.body, webtest::kConfigJs);
    EXPECT_EQ(r.header("content-type"), "application/javascript");
    EXPECT_EQ(r.header("cache-control"), "private");
    EXPECT_EQ(r.header("access-control-allow-headers"), "x-requested-with,content-type");
    // Counted as well as compared, because browsers reject an answer that carries this header
    // twice.
    EXPECT_EQ(r.count("access-control-allow-origin"), 1);
    EXPECT_EQ(r.header("access-control-allow-origin"), "*");
    EXPECT_EQ(r.header("content-encoding"), "");
  }
}

TEST_F(HttpTest, CompressionFollowsAcceptEncoding) {
  struct Row { std::string accept; std::string encoding; };
  // An encoding without a weight counts as 1, so `br` beats `gzip;q=0.5`, while `gzip;q=0.9` beats
  // `br;q=0.1`. A weight of 0 rules the encoding out, and an unsupported name such as `compress`
  // leads to a plain answer, not an error.
  const std::vector<Row> rows = {
      {"gzip", "gzip"}, {"deflate", "deflate"}, {"br", "br"}, {"zstd", "zstd"},
      {"gzip;q=0.5, br", "br"}, {"br;q=0.1, gzip;q=0.9", "gzip"}, {"identity", ""},
      {"gzip;q=0", ""}, {"compress", ""},
  };
  for (const auto& r : rows) {
    auto reply = get("/download/config.js", {{"Accept-Encoding", r.accept}});
    EXPECT_EQ(reply.header("content-encoding"), r.encoding) << r.accept;
    EXPECT_EQ(decode_body(r.encoding, reply.body), webtest::kConfigJs) << r.accept;
  }
  // This JSON answer is only a few dozen bytes long and still compressed, so a minimum size for
  // compression would break the test.
  auto coded = get("/newAcc/newOpVersionCtrl.aspx", {{"Accept-Encoding", "gzip"}});
  EXPECT_EQ(coded.header("content-encoding"), "gzip");
  EXPECT_EQ(decode_body("gzip", coded.body), R"({"res":false,"data":"-1","msg":"参数非法"})");
}

TEST_F(HttpTest, ChannelCheckReplies) {
  struct Row { const char* query; const char* body; };
  // Code -1 means no parameter and -3 a valid number that is not in the table. Code -2 covers both
  // a bad number and a channel that exists, so only `msg` tells those apart. A bare `+` decodes to
  // a space and fails as a number, while `%2B7` parses but, like `007`, matches no ID as text.
  // With the parameter given twice the first counts: 8 alone is unknown.
  const std::vector<Row> rows = {
      {"", R"({"res":false,"data":"-1","msg":"参数非法"})"},
      {"?other=7", R"({"res":false,"data":"-1","msg":"参数非法"})"},
      {"?channel=", R"({"res":false,"data":"-2","msg":"参数非法"})"},
      {"?channel", R"({"res":false,"data":"-2","msg":"参数非法"})"},
      {"?channel=12a", R"({"res":false,"data":"-2","msg":"参数非法"})"},
      {"?channel=1.5", R"({"res":false,"data":"-2","msg":"参数非法"})"},
      {"?channel=99999999999", R"({"res":false,"data":"-2","msg":"参数非法"})"},
      {"?channel=+7", R"({"res":false,"data":"-2","msg":"参数非法"})"},
      {"?channel=007", R"({"res":false,"data":"-3","msg":"该渠道号不存在"})"},
      {"?channel=%2B7", R"({"res":false,"data":"-3","msg":"该渠道号不存在"})"},
      {"?channel=8", R"({"res":false,"data":"-3","msg":"该渠道号不存在"})"},
      {"?channel=7", R"({"res":false,"data":"-2","msg":"该渠道号已存在"})"},
      {"?channel=12&channel=8", R"({"res":false,"data":"-2","msg":"该渠道号已存在"})"},
  };
  for (const auto& r : rows) {
    auto reply = get(std::string("/newAcc/newOpVersionCtrl.aspx") + r.query);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, r.body) << r.query;
    EXPECT_EQ(reply.header("content-type"), "text/html; charset=utf-8");
  }
}

TEST_F(HttpTest, ServerListFreshGatesBelowTheLimit) {
  add_gate(1, 10, 0);
  add_gate(2, 500, 0);     // at or above the limit of 300
  add_gate(3, 300, 0);
  add_gate(4, 299, 1000);
  add_gate(5, 0, 121000);  // too old
  add_gate(6, 0, 0, 1);    // another channel
  // Gates 1 and 4 remain. Gate 3 has exactly 300 players, so the limit is exclusive, and 299 still
  // passes.
  EXPECT_EQ(server_list(),
            R"({"slist":[{"sname":"g1","sip":"10.0.0.1:9000"},{"sname":"g4","sip":"10.0.0.4:9000"}]})");
}

TEST_F(HttpTest, ServerListFallsBackToTheLeastLoadedGate) {
  add_gate(-5, 40, 500000);
  add_gate(7, 20, 500000);
  add_gate(8, 20, 500000);
  // This gate is fresh but over the limit, and the other three are 500 seconds old, so no gate
  // qualifies and the fallback has to choose. Gates 7 and 8 tie at 20 players; 7 is expected,
  // which has both the lower id and the earlier insert.
  add_gate(9, 310, 0);
  EXPECT_EQ(server_list(), R"({"slist":[{"sname":"g7","sip":"10.0.0.7:9000"}]})");
}

TEST_F(HttpTest, ServerListPlaceholderAndFailure) {
  EXPECT_EQ(server_list(), R"({"slist":[{"sname":"g0","sip":""}]})");
  // A fresh gate over the limit still gives the placeholder, so the fallback does not hand out a
  // full gate even when it is the only one.
  add_gate(1, 400, 0);
  EXPECT_EQ(server_list(), R"({"slist":[{"sname":"g0","sip":""}]})");

  // This record has an id and nothing else. One unreadable gate fails the whole request; it is not
  // skipped.
  portico::model::BsonDoc broken;
  bson_append_int32(broken.get(), "GateServerId", -1, 2);
  direct_->insert(portico::model::kConfigDb, portico::model::kGateSelectColl, *broken);
  // Posts directly instead of calling `server_list`, because the failure answer is plain JSON and
  // not Base64.
  auto r = post("/ServerList3.aspx");
  // The reader's detail goes to the log, not to the client.
  EXPECT_EQ(r.body, R"({"res":false,"data":"-1","msg":"异常：服务繁忙，请稍后再试！"})");
}

}  // namespace

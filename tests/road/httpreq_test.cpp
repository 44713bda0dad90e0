// Outgoing HTTP requests: relative-reference resolution, the prepared headers, charset
// decoding, and real requests against the monitor stand-in.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/detached.hpp>

#include "httpreq.h"
#include "monitor_standin.h"

using namespace portico::httpreq;

namespace {

// Runs one coroutine to its end on a private io_context, so a plain test can call asynchronous
// code. run() returns when no work is left, which is after the result has been stored; the
// references held by the lambda stay valid because this call blocks until then. The optional
// spares T a default constructor.
template <class T>
T run(boost::asio::awaitable<T> task) {
  boost::asio::io_context io;
  std::optional<T> out;
  boost::asio::co_spawn(
      io, [&]() -> boost::asio::awaitable<void> { out.emplace(co_await std::move(task)); }, boost::asio::detached);
  io.run();
  return std::move(*out);
}

// Compares names exactly, including case, and returns the first match. The marker text lets a test
// assert with a plain string comparison that a header is absent.
std::string header_of(const PreparedRequest& r, const std::string& name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return "<none>";
}

}  // namespace

TEST(HttpReqResolve, RelativeReferences) {
  struct Case {
    const char* base;
    // Without a value the base is used as it stands, which is not the same as a reference that has
    // to be resolved.
    std::optional<std::string> path;
    const char* expected;
  };
  // A reference without a leading slash replaces the last segment of the base path, so "/a/cmd"
  // with "cmd=7" gives "/a/cmd=7". One starting with "?" keeps the path and sets the query, one
  // starting with "/" replaces the whole path, and ".." drops a directory.
  const Case cases[] = {
      {"http://127.0.0.1:9000/cmd", "cmd=7&playerId=1", "http://127.0.0.1:9000/cmd=7&playerId=1"},
      {"http://127.0.0.1:9000/cmd", "?cmd=7", "http://127.0.0.1:9000/cmd?cmd=7"},
      {"http://127.0.0.1:9000/a/cmd", "cmd=7", "http://127.0.0.1:9000/a/cmd=7"},
      {"http://127.0.0.1:9000/a/cmd", "/abs", "http://127.0.0.1:9000/abs"},
      {"http://127.0.0.1:9000/a/cmd", "cmd=7?x=1", "http://127.0.0.1:9000/a/cmd=7?x=1"},
      {"http://127.0.0.1:9000/a/cmd", "../up", "http://127.0.0.1:9000/up"},
      {"http://127.0.0.1:9000/cmd", "cmd=a b", "http://127.0.0.1:9000/cmd=a%20b"},
      {"http://127.0.0.1:9000/cmd", std::nullopt, "http://127.0.0.1:9000/cmd"},
  };
  for (const auto& c : cases) {
    auto got = resolve_url(c.base, c.path);
    ASSERT_TRUE(got.ok()) << c.base << " + " << c.path.value_or("-") << ": " << got.error().text;
    EXPECT_EQ(got.value(), c.expected) << c.base << " + " << c.path.value_or("-");
  }
  // A base needs a scheme; a bare word or a path alone is an error even when there is nothing to
  // resolve.
  for (const char* bad : {"bareword", "/path/only", ""}) EXPECT_FALSE(resolve_url(bad, std::nullopt).ok()) << bad;
}

TEST(HttpReqPrepare, MethodsHeadersAndBody) {
  struct Case {
    const char* method;
    const char* expected;
  };
  // A method outside the supported set, such as PATCH, is sent as GET and is not reported as an
  // error.
  for (const auto& c : {Case{"GET", "GET"}, Case{"get", "GET"}, Case{"PATCH", "GET"}, Case{"", "GET"},
                        Case{"PUT", "PUT"}, Case{"POST", "POST"}, Case{"HEAD", "HEAD"}, Case{"DELETE", "DELETE"}}) {
    auto r = prepare_request(c.method, "http://h/x", "", std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().method, c.expected) << c.method;
  }

  auto plain = prepare_request("GET", "http://LocalHost:8080/cmd", "", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(plain.ok());
  // Host carries the name in lower case and without the port: "LocalHost:8080" becomes
  // "localhost". An IPv6 address keeps its brackets.
  EXPECT_EQ(header_of(plain.value(), "Host"), "localhost");
  EXPECT_EQ(header_of(plain.value(), "Content-Length"), "<none>");
  EXPECT_EQ(header_of(plain.value(), "User-Agent"), "<none>");  // the client's own is sent

  auto v6 = prepare_request("GET", "http://[::1]:8080/cmd", "", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(v6.ok());
  EXPECT_EQ(header_of(v6.value(), "Host"), "[::1]");

  // Names match without regard to case, so an extra header replaces a prepared one and is not
  // added beside it. Host keeps its place and spelling but takes the value "other"; the agent
  // passed as an argument wins over the one in the list. With X-A and Content-Length that makes
  // four headers.
  HeaderList extra = {{"host", "other"}, {"user-agent", "theirs"}, {"X-A", "1"}};
  auto full = prepare_request("POST", "http://h:1/x", "abc", std::nullopt, std::string("mine"), extra);
  ASSERT_TRUE(full.ok());
  ASSERT_EQ(full.value().headers.size(), 4u);
  EXPECT_EQ(full.value().headers[0], (std::pair<std::string, std::string>{"Host", "other"}));
  EXPECT_EQ(full.value().headers[1], (std::pair<std::string, std::string>{"user-agent", "mine"}));
  EXPECT_EQ(header_of(full.value(), "Content-Length"), "3");

  // A line break inside a value would end that header and begin another one, so preparation fails
  // and nothing is sent.
  HeaderList broken = {{"X-A", "a\r\nInjected: 1"}};
  EXPECT_FALSE(prepare_request("GET", "http://h/x", "", std::nullopt, std::nullopt, broken).ok());
  EXPECT_FALSE(prepare_request("GET", "nothing", "", std::nullopt, std::nullopt, std::nullopt).ok());
}

TEST(HttpReqDecode, Charsets) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> content_type;
    std::string expected;
  };
  // The expected text is always UTF-8. A byte order mark decides first, then a charset in a valid
  // media type, then UTF-8 as the default. Undecodable input becomes the replacement character and
  // is not an error: two GBK bytes read as UTF-8 give two of them, a character cut off at the end
  // gives one. The UTF-16 bodies state their length because they contain a zero byte.
  const Case cases[] = {
      {"utf-8 default", "\xE9\xB1\xBC ok", std::nullopt, "\xE9\xB1\xBC ok"},
      {"gbk", "\xD3\xE3", std::string("text/plain; charset=gbk"), "\xE9\xB1\xBC"},
      {"gb2312 label, quoted", "\xD3\xE3", std::string("text/plain; charset=\"GB2312\""), "\xE9\xB1\xBC"},
      {"gbk bytes without charset", "\xD3\xE3", std::string("text/plain"), "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"unknown label is utf-8", "ok\xFF", std::string("text/plain; charset=nonsense"), "ok\xEF\xBF\xBD"},
      {"not a media type", "\xD3\xE3", std::string("charset=gbk"), "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"utf-8 bom overrides gbk", "\xEF\xBB\xBF\xE9\xB1\xBC", std::string("text/plain; charset=gbk"), "\xE9\xB1\xBC"},
      {"utf-16le bom", std::string("\xFF\xFE" "A\0", 4), std::nullopt, "A"},
      {"utf-16be bom", std::string("\xFE\xFF\0A", 4), std::nullopt, "A"},
      {"truncated utf-8", "a\xE9\xB1", std::nullopt, "a\xEF\xBF\xBD"},
      {"invalid gbk byte", "\xD3\xE3\xFF", std::string("text/plain;charset=gbk"), "\xE9\xB1\xBC\xEF\xBF\xBD"},
      {"latin1 is windows-1252", "\x80", std::string("text/plain; charset=iso-8859-1"), "\xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    // The view points into the string held by the case, which outlives the call.
    auto type = c.content_type ? std::optional<std::string_view>(*c.content_type) : std::nullopt;
    EXPECT_EQ(decode_text(c.body, type), c.expected) << c.name;
  }
}

TEST(HttpReqSend, AgainstTheMonitorStandin) {
  testsupport::MonitorStandin monitor;
  // An error status is still a completed exchange: the result is ok, and its status and body can
  // be read.
  monitor.answer(404, "\xD3\xE3", "gbk");
  // The third argument is resolved against the URL like any relative reference, so it replaces
  // "cmd" in the request line below and is not appended as a query.
  auto got = run(http_get(monitor.base_url() + "/cmd", "", std::string("cmd=7&playerId=123")));
  ASSERT_TRUE(got.ok()) << got.error().text;
  EXPECT_EQ(got.value().status, 404);
  EXPECT_EQ(response_text(got.value()), "\xE9\xB1\xBC");
  EXPECT_EQ(find_header(got.value(), "content-type").value_or(""), "text/plain; charset=gbk");
  auto seen = monitor.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].request_line, "GET /cmd=7&playerId=123 HTTP/1.1");
  EXPECT_EQ(seen[0].header("Host"), "127.0.0.1");
  EXPECT_EQ(seen[0].header("User-Agent"), portico::kHttpUserAgent);
  EXPECT_FALSE(seen[0].has_header("Content-Length"));

  // Forgets the first request, so that the list read below holds just the POST.
  monitor.clear();
  monitor.answer(200, "");
  auto posted = run(http_request("POST", monitor.base_url() + "/x", "abc", std::nullopt, std::string("ua")));
  ASSERT_TRUE(posted.ok()) << posted.error().text;
  EXPECT_EQ(posted.value().status, 200);
  seen = monitor.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].request_line, "POST /x HTTP/1.1");
  EXPECT_EQ(seen[0].header("User-Agent"), "ua");
  EXPECT_EQ(seen[0].header("Content-Length"), "3");
  EXPECT_EQ(seen[0].body, "abc");

  // When no response arrives, the failure comes back as a result that is not ok, unlike the 404
  // above.
  monitor.set_refuse(true);
  EXPECT_FALSE(run(http_get(monitor.base_url() + "/cmd", "")).ok());
  monitor.stop();
  EXPECT_FALSE(run(http_get(monitor.base_url() + "/cmd", "")).ok());
}

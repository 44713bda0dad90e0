// The HTTP edge of the running service over raw sockets: the read and idle deadlines close
// slow and silent peers, and each request the parser refuses is answered with its status
// and closed. The service runs with short deadlines and small limits from app.toml.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

#include "mongo_standin.h"
#include "web_fixtures.h"

namespace {

using namespace std::chrono_literals;

constexpr int kHeaderLimit = 2048;
constexpr int kMaxHeaders = 20;
constexpr int kBodyLimit = 4096;

// What a raw connection saw: the bytes the service sent until it closed (or until the
// wait ran out), whether it closed, and when.
struct Seen {
  std::string bytes;
  bool closed = false;
  std::chrono::milliseconds after{0};
  std::string status_line() const { return bytes.substr(0, bytes.find("\r\n")); }
};

Seen exchange(int port, const std::string& sent, std::chrono::milliseconds wait) {
  Seen seen;
  int fd = testsupport::connect_loopback(port);
  if (fd < 0) return seen;
  timeval tv{0, 100 * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t off = 0; off < sent.size();) {
    ssize_t n = ::send(fd, sent.data() + off, sent.size() - off, MSG_NOSIGNAL);
    if (n <= 0) break;
    off += static_cast<std::size_t>(n);
  }
  char buf[4096];
  while (std::chrono::steady_clock::now() - start < wait) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      seen.bytes.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      seen.closed = true;
      break;
    }
  }
  seen.after = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  ::close(fd);
  return seen;
}

class HttpEdge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    mongo_ = new testsupport::MongoStandin();
    dir_ = new webtest::ServiceDir(0, mongo_->uri(),
                                   "http_read_timeout_secs = 1\n"
                                   "http_idle_timeout_secs = 2\n"
                                   "http_header_limit = " + std::to_string(kHeaderLimit) + "\n" +
                                   "http_max_headers = " + std::to_string(kMaxHeaders) + "\n" +
                                   "http_body_limit = " + std::to_string(kBodyLimit) + "\n");
    service_ = new webtest::Portico();
    webtest::start_portico(*service_, *dir_);
    port_ = webtest::listening_port(*service_);
    ASSERT_NE(port_, 0) << webtest::read_file(service_->stdout_path);
  }
  static void TearDownTestSuite() {
    delete service_;
    delete dir_;
    delete mongo_;
  }
  static int port_;
  static testsupport::MongoStandin* mongo_;
  static webtest::ServiceDir* dir_;
  static webtest::Portico* service_;
};
int HttpEdge::port_ = 0;
testsupport::MongoStandin* HttpEdge::mongo_ = nullptr;
webtest::ServiceDir* HttpEdge::dir_ = nullptr;
webtest::Portico* HttpEdge::service_ = nullptr;

const std::string kGet = "GET /download/config.js HTTP/1.1\r\nHost: x\r\n";

TEST_F(HttpEdge, DeadlinesCloseSlowAndSilentPeers) {
  struct Case {
    const char* name;
    std::string sent;
    std::string status_line;  // of the answer before the close; empty: none
    std::chrono::milliseconds at_least, at_most;
  };
  const Case cases[] = {
      {"half-sent request: read deadline", kGet + "X-Half: ", "", 900ms, 4s},
      {"half-sent body: read deadline", "POST /ServerList3.aspx HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc", "",
       900ms, 4s},
      {"nothing sent: idle deadline", "", "", 1900ms, 5s},
      {"kept alive after an answer: idle deadline", kGet + "\r\n", "HTTP/1.1 200 OK", 1900ms, 5s},
  };
  for (const auto& c : cases) {
    Seen seen = exchange(port_, c.sent, 10s);
    EXPECT_TRUE(seen.closed) << c.name;
    EXPECT_EQ(seen.status_line(), c.status_line) << c.name;
    EXPECT_GE(seen.after, c.at_least) << c.name;
    EXPECT_LE(seen.after, c.at_most) << c.name;
  }
  // A peer that keeps sending within the deadline is served.
  EXPECT_EQ(webtest::http_request(port_, "GET", "/download/config.js").status, 200);
}

TEST_F(HttpEdge, RefusedRequestsGetTheirStatusAndAClose) {
  std::string many_headers = kGet;
  for (int i = 0; i <= kMaxHeaders; ++i) many_headers += "X-H" + std::to_string(i) + ": v\r\n";
  struct Case {
    const char* name;
    std::string sent;
    std::string status_line;
  };
  const Case cases[] = {
      {"garbage", "HELLO THERE\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"bad version", "GET / HTTP/9\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"bad length", kGet + "Content-Length: 12x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"two lengths", kGet + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", "HTTP/1.1 400 Bad Request"},
      {"header over the limit", kGet + "X-Flood: " + std::string(kHeaderLimit, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"too many headers", many_headers + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
      {"body over the limit",
       "POST /ServerList3.aspx HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(kBodyLimit + 1) + "\r\n\r\n" +
           std::string(kBodyLimit + 1, 'b'),
       "HTTP/1.1 413 Payload Too Large"},
  };
  for (const auto& c : cases) {
    Seen seen = exchange(port_, c.sent, 5s);
    EXPECT_EQ(seen.status_line(), c.status_line) << c.name << ": " << seen.bytes.substr(0, 200);
    EXPECT_NE(seen.bytes.find("Connection: close\r\n"), std::string::npos) << c.name;
    EXPECT_TRUE(seen.closed) << c.name;
    EXPECT_LT(seen.after, 900ms) << c.name << ": closed at once, not by a deadline";
  }
  // Within the limits the same service answers.
  EXPECT_EQ(exchange(port_, kGet + "Connection: close\r\n\r\n", 5s).status_line(), "HTTP/1.1 200 OK");
}

// Many pipelined requests on a connection with a tiny receive buffer: the answers overflow
// the service's send buffer. `read_after` is how long the peer waits before it reads.
struct Pipelined {
  int answers = 0;
  bool closed = false;
};

Pipelined pipeline(int port, int requests, std::chrono::milliseconds read_after) {
  Pipelined seen;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return seen;
  }
  std::string all;
  for (int i = 0; i < requests; ++i) all += kGet + "\r\n";
  // The sender blocks while the service, blocked on its own writes, reads nothing.
  std::thread sender([&] {
    for (std::size_t off = 0; off < all.size();) {
      ssize_t n = ::send(fd, all.data() + off, all.size() - off, MSG_NOSIGNAL);
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
  });
  std::this_thread::sleep_for(read_after);
  timeval tv{3, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  const std::string status = "HTTP/1.1 200 OK\r\n";
  std::string tail;
  char buf[65536];
  while (seen.answers < requests) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      seen.closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      break;
    }
    tail.append(buf, static_cast<std::size_t>(n));
    std::size_t at = 0, found;
    while ((found = tail.find(status, at)) != std::string::npos) {
      ++seen.answers;
      at = found + status.size();
    }
    // Keep only what may begin a status line that the next read completes.
    tail.erase(0, tail.size() - std::min(tail.size() - at, status.size() - 1));
  }
  ::shutdown(fd, SHUT_RDWR);
  sender.join();
  ::close(fd);
  return seen;
}

TEST_F(HttpEdge, AnswersBeyondTheSendBufferArriveWholeOrTheWriteDeadlineCloses) {
  constexpr int kRequests = 20000;  // several megabytes of answers
  Pipelined read_soon = pipeline(port_, kRequests, 300ms);
  EXPECT_EQ(read_soon.answers, kRequests) << "every answer, none cut, within the write deadline";
  Pipelined never_read = pipeline(port_, kRequests, 2500ms);
  EXPECT_TRUE(never_read.closed) << "a peer that takes nothing is closed by the write deadline";
  EXPECT_LT(never_read.answers, kRequests);
}

}  // namespace

namespace {

// Out of descriptors, the accept loop pauses and logs a line now and then instead of
// spinning on the error; once connections close, it serves again.
TEST(HttpEdgeDescriptors, AcceptLoopBacksOffAndLogsRarely) {
  testsupport::MongoStandin mongo;
  webtest::ServiceDir dir(0, mongo.uri(), "http_idle_timeout_secs = 3\n");
  webtest::Portico service;
  service.stdout_path = dir.path("stdout.txt");
  service.process.start({"prlimit", "--nofile=128:128", webtest::portico_binary()}, service.stdout_path, dir.path());
  const int port = webtest::listening_port(service);
  ASSERT_NE(port, 0) << webtest::read_file(service.stdout_path);

  std::vector<int> idle;
  for (int i = 0; i < 200; ++i) {
    int fd = testsupport::connect_loopback(port);  // the backlog takes them all
    if (fd >= 0) idle.push_back(fd);
  }
  std::this_thread::sleep_for(1500ms);  // the loop meets the limit again and again
  for (int fd : idle) ::close(fd);
  // The service has answered the closed peers once it holds its few own descriptors again
  // (a loaded machine takes longer than an idle one); a request before that may meet the
  // limit itself.
  const auto open_descriptors = [&service] {
    std::error_code error;
    const std::filesystem::directory_iterator fds("/proc/" + std::to_string(service.process.pid()) + "/fd", error);
    return error ? 0 : static_cast<int>(std::distance(fds, std::filesystem::directory_iterator()));
  };
  // The count the wait ended on is the one judged: the service may open one of its own (a
  // database connection, the next peer) between two looks.
  int open = open_descriptors();
  for (int i = 0; i < 400 && open > 64; ++i) {
    std::this_thread::sleep_for(50ms);
    open = open_descriptors();
  }
  EXPECT_LE(open, 64) << "the service never let its idle peers go";
  EXPECT_EQ(webtest::http_request(port, "GET", "/download/config.js").status, 200);
  EXPECT_TRUE(service.process.running());
  service.process.stop();

  int accept_lines = 0;
  for (const auto& message : webtest::log_messages(dir.path()))
    if (message.rfind("accept failed: ", 0) == 0) ++accept_lines;
  EXPECT_GE(accept_lines, 1) << "the limit was met";
  EXPECT_LE(accept_lines, 2) << "one line per period";
}

}  // namespace

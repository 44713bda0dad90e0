#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "services.h"

namespace {

// Binds a socket of 127.0.0.1:port (with SO_REUSEADDR when `reuse`) and listens on it;
// the socket, or -1 when the port cannot be had.
int listen_on(int port, bool reuse) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  if (reuse) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// A reserved port refuses connections; nobody else binds it, unless it is kept for a
// service, which then listens on it, also again after a stop.
TEST(TestSupport, AReservedPortIsRefusedAndKeptFromOthers) {
  {
    const testsupport::ReservedPort dead;
    EXPECT_LT(testsupport::connect_loopback(dead.port()), 0);
    for (bool reuse : {false, true}) EXPECT_LT(listen_on(dead.port(), reuse), 0) << "reuse " << reuse;
  }
  const testsupport::ReservedPort kept(true);
  EXPECT_LT(testsupport::connect_loopback(kept.port()), 0);
  EXPECT_LT(listen_on(kept.port(), false), 0) << "a program that does not share its port";
  for (int start = 0; start < 2; ++start) {
    const int fd = listen_on(kept.port(), true);
    ASSERT_GE(fd, 0) << "start " << start;
    const int client = testsupport::connect_loopback(kept.port());
    EXPECT_GE(client, 0) << "start " << start;
    ::close(client);
    ::close(fd);
  }
}

// The port a service says it got is read from its output, from the given offset on; a
// service that ends without saying it gives 0 at once.
TEST(TestSupport, AnnouncedPortsAreReadFromTheServicesOutput) {
  testsupport::TempDir dir;
  const std::string out = dir.path() + "/out";
  testsupport::ChildProcess said;
  said.start({"sh", "-c", "echo 'x listening on 127.0.0.1:4711'; sleep 1; echo 'x listening on [::1]:4712'; sleep 30"},
             out);
  EXPECT_EQ(testsupport::announced_port(said, out, "x listening on "), 4711);
  const auto first = testsupport::output_length(out);
  EXPECT_EQ(testsupport::announced_port(said, out, "x listening on ", first), 4712);
  said.stop();

  testsupport::ChildProcess silent;
  silent.start({"sh", "-c", "echo 'x failed'; exit 1"}, out);
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(testsupport::announced_port(silent, out, "x listening on ", testsupport::output_length(out)), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(30));
}

// Redis starts on a port it holds, and restarts on it.
TEST(TestSupport, RedisStartsAndRestartsOnItsPort) {
  testsupport::RedisServer redis;
  EXPECT_TRUE(testsupport::wait_for_port(redis.port(), std::chrono::milliseconds(500)));
  const int port = redis.port();
  redis.restart();
  EXPECT_EQ(redis.port(), port);
  EXPECT_TRUE(testsupport::wait_for_port(redis.port(), std::chrono::milliseconds(500)));
  redis.stop();
  EXPECT_FALSE(testsupport::wait_for_port(redis.port(), std::chrono::milliseconds(100)));
}

TEST(TestSupport, ChildExitStatusIsReported) {
  testsupport::ChildProcess p;
  p.start({"sh", "-c", "exit 7"});
  EXPECT_EQ(p.wait(std::chrono::seconds(5)), 7);
}

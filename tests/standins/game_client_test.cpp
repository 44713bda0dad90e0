// The scripted game client keeps the bytes of a frame that has not wholly arrived when a
// wait ends, so that the next wait reads that frame whole and the stream stays in step.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "game_client.h"

namespace {

using namespace std::chrono_literals;

std::string frame_bytes(uint16_t packet_id, const std::string& body) {
  std::string out;
  const uint32_t length = static_cast<uint32_t>(2 + body.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((length >> (8 * i)) & 0xff));
  out.push_back(static_cast<char>(packet_id & 0xff));
  out.push_back(static_cast<char>(packet_id >> 8));
  return out + body;
}

// A host side on a port of its own: accepts one client and writes bytes to it.
class FakeHost {
 public:
  FakeHost() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), size) != 0 || ::listen(listen_fd_, 1) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
      throw std::runtime_error("no listening socket");
    port_ = ntohs(addr.sin_port);
  }
  ~FakeHost() {
    if (peer_fd_ >= 0) ::close(peer_fd_);
    ::close(listen_fd_);
  }
  int port() const { return port_; }
  void accept() { peer_fd_ = ::accept(listen_fd_, nullptr, nullptr); }
  bool write(const std::string& bytes) {
    return ::write(peer_fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

 private:
  int listen_fd_ = -1;
  int peer_fd_ = -1;
  int port_ = 0;
};

TEST(GameClient, AFrameCutByAWaitsDeadlineIsReadWholeByTheNextWait) {
  FakeHost host;
  testsupport::GameClient client(host.port());
  ASSERT_TRUE(client.connected());
  host.accept();
  const std::string body(3000, 'k');
  const std::string cut = frame_bytes(9, body);
  // Cut inside the header, then inside the body.
  for (const std::size_t at : {std::size_t{3}, std::size_t{1000}}) {
    SCOPED_TRACE(at);
    ASSERT_TRUE(host.write(cut.substr(0, at)));
    EXPECT_FALSE(client.wait_frame(9, 50ms)) << "not whole yet";
    ASSERT_TRUE(host.write(cut.substr(at) + frame_bytes(7, "after")));
    const auto whole = client.wait_frame(9, 2s);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->body, body);
    const auto next = client.wait_frame(7, 2s);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->body, "after");
  }
}

}  // namespace

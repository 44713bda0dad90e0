// The send ring's writes: each socket's result by its place, whatever the others did (a
// socket that takes part or nothing, a peer gone), and more writes than its entries.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "host/send_ring.h"

namespace {

// A connected stream pair whose writing end holds little.
struct socket_pair {
  socket_pair() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0) fds[0] = fds[1] = -1;
    const int small = 4096;
    (void)::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  }
  ~socket_pair() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  std::string drain() const {
    std::string got;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fds[1], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    return got;
  }
  int fds[2] = {-1, -1};
};

TEST(SendRing, EachWriteAnswersForItsOwnSocketInPlace) {
  host::send_ring ring;
  if (!ring.open(4)) GTEST_SKIP() << "the kernel refuses io_uring";
  socket_pair whole, full, gone, narrow[2];
  ASSERT_GE(gone.fds[0], 0);
  ::close(gone.fds[1]);
  gone.fds[1] = -1;
  const std::string small(100, 's');
  const std::string large(1 << 20, 'l');
  const std::string filler(1 << 20, 'f');
  // The full socket takes what it can now, so that the ring's write finds no room.
  while (::send(full.fds[0], filler.data(), filler.size(), MSG_DONTWAIT) > 0) {
  }

  enum answer { all, none, part, peer_gone };
  struct one {
    int fd;
    const std::string& bytes;
    answer expected;
  };
  // Ten writes through a ring of four entries: three submissions.
  const one cases[] = {
      {full.fds[0], small, none},    {gone.fds[0], small, peer_gone}, {whole.fds[0], small, all},
      {narrow[0].fds[0], large, part}, {whole.fds[0], small, all},    {full.fds[0], small, none},
      {gone.fds[0], small, peer_gone}, {whole.fds[0], small, all},    {narrow[1].fds[0], large, part},
      {whole.fds[0], small, all},
  };
  std::vector<host::send_ring::write> writes;
  for (const one& c : cases) writes.push_back({c.fd, c.bytes.data(), c.bytes.size()});
  std::vector<int> results(writes.size(), 0);
  ASSERT_TRUE(ring.submit(writes.data(), writes.size(), results.data()));
  std::string to_whole;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const int size = static_cast<int>(cases[i].bytes.size());
    switch (cases[i].expected) {
      case all:
        EXPECT_EQ(results[i], size) << i;
        to_whole += cases[i].bytes;
        break;
      case none:
        EXPECT_EQ(results[i], -EAGAIN) << i << ": a full socket takes nothing, and the write is not parked";
        break;
      case part:
        EXPECT_GT(results[i], 0) << i;
        EXPECT_LT(results[i], size) << i << ": a socket with little room takes part";
        EXPECT_EQ(narrow[i / 5].drain(), cases[i].bytes.substr(0, static_cast<std::size_t>(std::max(results[i], 0))))
            << i;
        break;
      case peer_gone:
        EXPECT_EQ(results[i], -EPIPE) << i;
        break;
    }
  }
  EXPECT_EQ(whole.drain(), to_whole) << "the writes to one socket arrive in their order";
}

}  // namespace

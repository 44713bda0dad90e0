// game_host with the built module: clients over TCP, login, and a garbage frame that
// closes only its own client.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "mongo_standin.h"
#include "services.h"

namespace {

// A blocking client socket with whole-frame reads.
class client {
 public:
  explicit client(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~client() { close(fd_); }
  bool connected() const { return connected_; }

  void send_raw(const std::string& bytes) { ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  void send_frame(uint16_t id, const std::string& body) {
    std::string out;
    uint32_t length = static_cast<uint32_t>(2 + body.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(length >> (8 * i)));
    out.push_back(static_cast<char>(id));
    out.push_back(static_cast<char>(id >> 8));
    send_raw(out + body);
  }

  void login(int64_t player_id, const std::string& nickname) {
    std::string body;
    for (int i = 0; i < 8; ++i) body.push_back(static_cast<char>(player_id >> (8 * i)));
    send_frame(0, body + nickname);
  }

  // The next frame's id and body; false when the host closed the connection.
  bool read_frame(uint16_t& id, std::string& body) {
    std::string header;
    if (!read_exact(6, header)) return false;
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= uint32_t(static_cast<unsigned char>(header[i])) << (8 * i);
    id = static_cast<uint16_t>(static_cast<unsigned char>(header[4]) | (static_cast<unsigned char>(header[5]) << 8));
    return read_exact(length - 2, body);
  }

  // True when the host closed the connection (end of stream).
  bool closed_by_host() {
    char byte;
    return read(fd_, &byte, 1) == 0;
  }

 private:
  bool read_exact(std::size_t n, std::string& out) {
    out.assign(n, '\0');
    std::size_t got = 0;
    while (got < n) {
      ssize_t r = read(fd_, out.data() + got, n - got);
      if (r <= 0) return false;
      got += static_cast<std::size_t>(r);
    }
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
};

// The login answer: 1 when the module took the player.
int login_answer(client& c) {
  uint16_t id = 0xffff;
  std::string body;
  if (!c.read_frame(id, body) || id != 0 || body.size() != 1) return -1;
  return body[0];
}

TEST(GameHost, LoginEntersThePlayerAndGarbageClosesOnlyItsClient) {
  testsupport::TempDir dir;
  // Players enter with their saved document, so the module needs its game database.
  testsupport::MongoStandin mongo;
  const int port = testsupport::free_port();
  const std::string config = dir.path() + "/host.conf";
  {
    std::ofstream out(config);
    out << "# host stand-in\nhost_port = " << port << "\nheartbeat_ms=20\nlog_dir=" << dir.path()
        << "/logs\nmax_player=100\ngame_ver=2.3.4\ngamedb_url=" << mongo.host_port() << "\ngamedb_name=host_game\n";
  }
  testsupport::ChildProcess host;
  host.start({GAME_HOST_BIN, config, MODULE_PATH}, dir.path() + "/host.out");
  ASSERT_TRUE(testsupport::wait_for_port(port, std::chrono::seconds(10)));

  client alice(port);
  ASSERT_TRUE(alice.connected());
  alice.login(77, "alice");
  EXPECT_EQ(login_answer(alice), 1) << "the module's player enter took the player";

  client garbage(port);
  ASSERT_TRUE(garbage.connected());
  garbage.send_raw(std::string("\xff\xff\xff\x7f", 4) + "not a frame");
  EXPECT_TRUE(garbage.closed_by_host());

  client unknown(port);
  unknown.login(78, "bob");
  ASSERT_EQ(login_answer(unknown), 1);
  unknown.send_frame(65000, "");
  EXPECT_TRUE(unknown.closed_by_host()) << "an unknown packet id closes the client";

  // Alice is still in the lobby: a second login with her id is refused.
  client again(port);
  again.login(77, "alice");
  EXPECT_EQ(login_answer(again), 0);
  EXPECT_TRUE(again.closed_by_host());

  // Bob left when his connection closed: his id can enter again.
  client bob(port);
  bob.login(78, "bob");
  EXPECT_EQ(login_answer(bob), 1);

  EXPECT_TRUE(host.running());
  EXPECT_EQ(host.stop(std::chrono::seconds(10)), 0) << "SIGTERM exits the engine and unloads cleanly";

  std::ifstream warn(dir.path() + "/logs/game_host_Log4warn.log");
  std::string warnings((std::istreambuf_iterator<char>(warn)), std::istreambuf_iterator<char>());
  EXPECT_NE(warnings.find("malformed frame length"), std::string::npos);
  EXPECT_NE(warnings.find("unknown packet id"), std::string::npos);
}

}  // namespace

// game_host with the built module: clients over TCP, login, and a garbage frame or a
// packet the module does not handle, which closes only its own client.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fish_bombfairyland.pb.h"
#include "game_client.h"
#include "mongo_standin.h"
#include "services.h"

namespace {

using testsupport::GameClient;
using fish_protocols::packetc2l_enter_southsea_treasurehunt;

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

  GameClient alice(port);
  ASSERT_TRUE(alice.connected());
  EXPECT_EQ(alice.login(77, "alice"), 1) << "the module's player enter took the player";

  GameClient garbage(port);
  ASSERT_TRUE(garbage.connected());
  ASSERT_TRUE(garbage.send_raw(std::string("\xff\xff\xff\x7f", 4) + "not a frame"));
  EXPECT_TRUE(garbage.closed_by_host());

  GameClient unknown(port);
  ASSERT_EQ(unknown.login(78, "bob"), 1);
  ASSERT_TRUE(unknown.send_frame(65000, ""));
  EXPECT_TRUE(unknown.closed_by_host()) << "an unknown packet id closes the client";

  GameClient unhandled(port);
  ASSERT_EQ(unhandled.login(79, "carol"), 1);
  ASSERT_TRUE(unhandled.send_packet(packetc2l_enter_southsea_treasurehunt()));
  EXPECT_FALSE(unhandled.wait_packet<fish_protocols::packetl2c_enter_southsea_treasurehunt_result>(
      std::chrono::milliseconds(200)));
  EXPECT_TRUE(unhandled.closed_by_host()) << "a client packet without a handler closes the client";

  // Alice is still in the lobby: a second login with her id is refused.
  GameClient again(port);
  EXPECT_EQ(again.login(77, "alice"), 0);
  EXPECT_TRUE(again.closed_by_host());

  // Bob left when his connection closed: his id can enter again.
  GameClient bob(port);
  EXPECT_EQ(bob.login(78, "bob"), 1);

  EXPECT_TRUE(host.running());
  EXPECT_EQ(host.stop(std::chrono::seconds(10)), 0) << "SIGTERM exits the engine and unloads cleanly";

  std::ifstream warn(dir.path() + "/logs/game_host_Log4warn.log");
  std::string warnings((std::istreambuf_iterator<char>(warn)), std::istreambuf_iterator<char>());
  EXPECT_NE(warnings.find("malformed frame length"), std::string::npos);
  EXPECT_NE(warnings.find("unknown packet id"), std::string::npos);
  EXPECT_NE(warnings.find("packet without a handler"), std::string::npos);
}

}  // namespace

// game_host with the built module and the shipped tables, which hold the starting head and
// frame items: two clients sit at one table, one changes its head, and both receive the
// answer when the table flushes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "host_start.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"

namespace game_host_looks_test {

using testsupport::GameClient;
constexpr std::chrono::seconds kStopLimit{30};
// The head and frame a new player is given and wears.
constexpr int32_t kStartHead = 1300;
constexpr int32_t kStartFrame = 1499;
constexpr int32_t kChanger = 611;
constexpr int32_t kWatcher = 612;

// A failed ASSERT returns from this function alone, which is also why it returns void; the caller
// has to check for a fatal failure itself before going on. Each client must log in before it asks
// for room 1, and both ask for the same room so that they can end up at one table.
void sit(GameClient& client, int32_t id, const std::string& name) {
  ASSERT_TRUE(client.connected());
  ASSERT_EQ(client.login(id, name), 1);
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(1);
  ASSERT_TRUE(client.send_packet(enter));
  const auto seated = client.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);
}

TEST(GameHostLooks, BothClientsAtATableReceiveOnesHeadChange) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  const std::string work = dir.path() + "/host";
  std::filesystem::create_directory(work);
  std::filesystem::create_directory_symlink(testsupport::source_dir() + "/data/Config", dir.path() + "/Config");
  const std::string config = work + "/host.conf";
  {
    // The inner block closes the stream, so the whole configuration is on disk before the host is
    // started with it.
    std::ofstream out(config);
    // Port 0 lets the system pick a free port; the clients connect to the one start_host returns,
    // where 0 means failure.
    out << "host_port = 0\nheartbeat_ms=20\nlog_dir=" << work << "/logs\nmax_player=100\ngamedb_url="
        << mongo.host_port() << "\ngamedb_name=host_looks\nstart_gold=100000\nstart_diamonds=10\n";
  }
  testsupport::ChildProcess host;
  const int port = host_test::start_host(host, {GAME_HOST_BIN, config, MODULE_PATH}, dir.path() + "/host.out", work);
  ASSERT_NE(port, 0);

  GameClient changer(port);
  GameClient watcher(port);
  sit(changer, kChanger, "changer");
  sit(watcher, kWatcher, "watcher");
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(watcher.send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = watcher.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  // Sharing a room does not prove sharing a table, so the watcher's own scene must list the
  // changer, 611, among its seats. Otherwise a missing answer below could just mean separate
  // tables.
  bool together = false;
  for (const auto& seat : scene->scene_info().seat_info()) together = together || seat.player_id() == kChanger;
  ASSERT_TRUE(together) << "one table";

  // The request names the looks already worn, 1300 and 1499, so the checks below show that the
  // answer reaches both clients, not that a stored value changed.
  fish_protocols::packetc2l_change_headid change;
  change.set_headid(kStartHead);
  change.set_frameid(kStartFrame);
  ASSERT_TRUE(changer.send_packet(change));
  for (GameClient* client : {&changer, &watcher}) {
    const auto told = client->wait_packet<fish_protocols::packetl2c_change_headid_result>();
    ASSERT_TRUE(told);
    // The watcher too must be told 611, the player who changed, not its own id 612.
    EXPECT_EQ(told->playerid(), kChanger);
    EXPECT_EQ(told->headid(), kStartHead);
    EXPECT_EQ(told->frameid(), kStartFrame);
    EXPECT_EQ(told->result(), msg_type_def::e_rmt_success);
  }

  // Checked before the stop, so that a host that died during play is told apart from one that
  // exits badly when stopped.
  EXPECT_TRUE(host.running());
  EXPECT_EQ(host.stop(kStopLimit), 0);
}

}  // namespace game_host_looks_test

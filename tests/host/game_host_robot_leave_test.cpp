// game_host over the shipped tables: the robots a table asks for sit and fire beside a
// client, and once the client has left, the table removes them and the host takes them
// out of the engine, so the table empties and the lobby drops them.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "robot_play.h"
#include "services.h"
#include "shipped_host.h"

namespace {

using namespace std::chrono_literals;
using host_test::ShippedHost;
using testsupport::GameClient;

constexpr int32_t kDiver = 811;

TEST(GameHostRobotLeave, RobotsSitAndFireThenLeaveTheTableOnceTheClientHasLeft) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start("start_gold=5000000\nstart_diamonds=100\n"));
  GameClient diver(host.port());
  ASSERT_EQ(diver.login(kDiver, "diver"), 1);
  ASSERT_EQ(host_test::enter_room(diver, host_test::kRobotRoom), msg_type_def::e_rmt_success);

  // The table asks for a robot every 8 to 20 s while fewer than three sit; the robots fire.
  std::set<int32_t> seated, firing;
  const auto play_until = std::chrono::steady_clock::now() + 50s;
  while (std::chrono::steady_clock::now() < play_until && (seated.size() < 2 || firing.empty())) {
    if (const auto entered = diver.wait_packet<fish_protocols::packetl2c_bc_enter_seat>(500ms))
      if (entered->seat_info().player_id() >= host_test::kFirstRobotId) seated.insert(entered->seat_info().player_id());
    for (const auto& frame : diver.skipped()) {
      fish_protocols::packetl2c_bc_manual_fire fired;
      if (frame.packet_id == fish_protocols::e_mst_l2c_bc_manual_fire && fired.ParseFromString(frame.body) &&
          fired.player_id() >= host_test::kFirstRobotId)
        firing.insert(fired.player_id());
    }
  }
  ASSERT_GE(seated.size(), 2u) << "robots seated beside the client";
  EXPECT_FALSE(firing.empty()) << "the robots fire";

  ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_leave_table()));
  ASSERT_TRUE(diver.wait_packet<fish_protocols::packetl2c_leave_table_result>());
  // The next robot check (8 to 20 s) removes them; the log is written every 3 s.
  int remaining = -1;
  const auto leave_until = std::chrono::steady_clock::now() + 33s;
  while (std::chrono::steady_clock::now() < leave_until && (remaining = host_test::robots_remaining(host)) != 0)
    std::this_thread::sleep_for(500ms);
  EXPECT_EQ(remaining, 0) << "the host holds no robot 30 s after the client left";

  // The client comes back to the room's first free table, the one it left: nobody else sits there.
  ASSERT_EQ(host_test::enter_room(diver, host_test::kRobotRoom), msg_type_def::e_rmt_success);
  ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = diver.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  EXPECT_TRUE(host_test::seated_robots(*scene).empty());
  EXPECT_EQ(scene->scene_info().seat_info_size(), 1);
  EXPECT_EQ(host.proc().stop(std::chrono::seconds(30)), 0);
}

}  // namespace

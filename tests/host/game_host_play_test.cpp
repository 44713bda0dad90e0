// game_host with the built module and the shipped tables: a client with the configured
// starting gold sits, gets the scene, fires (one shot taken, one refused) and sets its
// rates, each answered as the table and the player's rules say, and leaves with the
// shot's cost paid.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"

namespace {

using testsupport::GameClient;
constexpr std::chrono::seconds kPlayStopLimit{30};
constexpr int64_t kPlayStartGold = 100000;
constexpr int32_t kPlayPlayer = 601;

fish_protocols::packetc2l_manual_fire shot(int32_t bullet_id, int32_t room_rate) {
  fish_protocols::packetc2l_manual_fire msg;
  msg.set_bullet_id(bullet_id);
  msg.set_bullet_angle(30);
  msg.set_bullet_rate(1);
  msg.set_room_rate(room_rate);
  msg.set_bullet_power(1);
  return msg;
}

TEST(GameHostPlay, AClientFiresAndSetsItsRatesAtATableOfTheShippedRooms) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  const std::string work = dir.path() + "/host";
  std::filesystem::create_directory(work);
  std::filesystem::create_directory_symlink(testsupport::source_dir() + "/data/Config", dir.path() + "/Config");
  const int port = testsupport::free_port();
  const std::string config = work + "/host.conf";
  {
    std::ofstream out(config);
    out << "host_port = " << port << "\nheartbeat_ms=20\nlog_dir=" << work << "/logs\nmax_player=100\ngamedb_url="
        << mongo.host_port() << "\ngamedb_name=host_play\nstart_gold=" << kPlayStartGold << "\nstart_diamonds=10\n";
  }
  testsupport::ChildProcess host;
  host.start({GAME_HOST_BIN, config, MODULE_PATH}, dir.path() + "/host.out", work);
  ASSERT_TRUE(testsupport::wait_for_port(port, std::chrono::seconds(20)));

  GameClient diver(port);
  ASSERT_TRUE(diver.connected());
  ASSERT_EQ(diver.login(kPlayPlayer, "diver"), 1);
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(1);
  ASSERT_TRUE(diver.send_packet(enter));
  const auto seated = diver.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);

  ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = diver.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->scene_info().roomid(), 1);
  ASSERT_EQ(scene->scene_info().seat_info_size(), 1);
  EXPECT_EQ(scene->scene_info().seat_info(0).player_id(), kPlayPlayer);
  EXPECT_EQ(scene->scene_info().seat_info(0).player_gold(), kPlayStartGold);

  // The table's broadcast of each shot: the first costs rate 1, the second names a room
  // rate the player does not have.
  ASSERT_TRUE(diver.send_packet(shot(1, 1)));
  const auto fired = diver.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
  ASSERT_TRUE(fired);
  EXPECT_EQ(fired->player_id(), kPlayPlayer);
  EXPECT_EQ(fired->bullet_id(), 1);
  EXPECT_EQ(fired->bullet_angle(), 30);
  EXPECT_EQ(fired->result(), 1);
  EXPECT_EQ(fired->gold(), kPlayStartGold - 1);
  ASSERT_TRUE(diver.send_packet(shot(2, 2)));
  const auto refused = diver.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->result(), 2);
  EXPECT_EQ(refused->gold(), kPlayStartGold - 1);

  // Room 1 keeps room rate and power at 1.
  fish_protocols::packetc2l_change_room_rate room_rate;
  room_rate.set_rate(5);
  ASSERT_TRUE(diver.send_packet(room_rate));
  const auto room_rate_answer = diver.wait_packet<fish_protocols::packetl2c_change_room_rate_result>();
  ASSERT_TRUE(room_rate_answer);
  EXPECT_EQ(room_rate_answer->result(), 2);
  EXPECT_EQ(room_rate_answer->rate(), 1);
  fish_protocols::packetc2l_change_bullet_power power;
  power.set_rate(4);
  ASSERT_TRUE(diver.send_packet(power));
  const auto power_answer = diver.wait_packet<fish_protocols::packetl2c_change_bullet_power_result>();
  ASSERT_TRUE(power_answer);
  EXPECT_EQ(power_answer->result(), 2);
  EXPECT_EQ(power_answer->rate(), 1);

  // The cannon rate in force is announced to the table.
  fish_protocols::packetc2l_change_rate rate;
  rate.set_turret_rate(1);
  ASSERT_TRUE(diver.send_packet(rate));
  const auto rate_told = diver.wait_packet<fish_protocols::packetl2c_bc_change_rate>();
  ASSERT_TRUE(rate_told);
  EXPECT_EQ(rate_told->player_id(), kPlayPlayer);
  EXPECT_EQ(rate_told->turret_rate(), 1);

  ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_leave_table()));
  const auto left = diver.wait_packet<fish_protocols::packetl2c_leave_table_result>();
  ASSERT_TRUE(left);
  EXPECT_EQ(left->sync_gold(), kPlayStartGold - 1);

  EXPECT_TRUE(host.running());
  EXPECT_EQ(host.stop(kPlayStopLimit), 0);
}

}  // namespace

// game_host with the built module and the shipped tables: a human sits in each of rooms 1,
// 2 and 3 (room 2 after raising its turret to rate 100); the tables ask the host for
// robots, which sit, fire at a rate their room offers (every robot shot the table shows
// is taken, and the host logs no refused rate) and kill fish in every room. A robot sees
// only the fish spawned after it sat: at a table that a human opened, the first of those
// come when the opening school leaves (about 33 s in), so the robots' first kills come
// about 40 to 100 s in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"
#include "shipped_host.h"

namespace game_host_robots_test {

using testsupport::GameClient;
using host_test::raise_turret;
using namespace std::chrono_literals;

// The first robot kills come 40 to 100 s in on a quiet machine, up to two and a half minutes on a loaded one.
constexpr std::chrono::seconds kRobotPlayLimit{240};
constexpr std::chrono::seconds kStopLimit{30};
constexpr int64_t kStartGold = 1000000;
constexpr int kLevelsToRate100 = 7;  // Fish_TurretLevelCFG: level 7 opens rate 100
constexpr int64_t kFirstRobotId = 1800000000;  // the host's first robot id
constexpr uint16_t kNoSuchPacket = 0xFFFF;     // waited for to collect what arrives
constexpr const char* kRateRefused = "倍率无效";
constexpr const char* kRobotEntered = "robot_enter发送玩家";

// What one room's human saw of its table's robots.
struct room_watch {
  int room = 0;
  int32_t human = 0;
  std::unique_ptr<GameClient> client;
  std::size_t read = 0;
  std::set<int64_t> robots_at_table;  // seen taking a seat, in the scene, or shooting
  int robot_shots = 0;
  int refused_robot_shots = 0;
  int robot_kills = 0;

  static bool is_robot(int64_t id) { return id >= kFirstRobotId; }
  bool done() const { return !robots_at_table.empty() && robot_shots > 0 && robot_kills > 0; }
  void take(const GameClient::frame& f) {
    if (f.packet_id == fish_protocols::e_mst_l2c_bc_enter_seat) {
      fish_protocols::packetl2c_bc_enter_seat seat;
      if (seat.ParseFromString(f.body) && is_robot(seat.seat_info().player_id()))
        robots_at_table.insert(seat.seat_info().player_id());
    } else if (f.packet_id == fish_protocols::e_mst_l2c_bc_manual_fire) {
      fish_protocols::packetl2c_bc_manual_fire fire;
      if (!fire.ParseFromString(f.body) || !is_robot(fire.player_id())) return;
      ++robot_shots;
      robots_at_table.insert(fire.player_id());
      if (fire.result() != 1) ++refused_robot_shots;
    } else if (f.packet_id == fish_protocols::e_mst_l2c_bc_fish_die) {
      fish_protocols::packetl2c_bc_fish_die die;
      if (die.ParseFromString(f.body) && is_robot(die.kill_id())) ++robot_kills;
    } else if (f.packet_id == fish_protocols::e_mst_l2c_bc_fishs_die) {
      fish_protocols::packetl2c_bc_fishs_die die;
      if (die.ParseFromString(f.body) && is_robot(die.player_id())) ++robot_kills;
    }
  }
  // Takes what arrived within `wait`.
  void poll(std::chrono::milliseconds wait) {
    (void)client->wait_frame(kNoSuchPacket, wait);
    for (; read < client->skipped().size(); ++read) take(client->skipped()[read]);
  }
};

// Every file below `dir` and the console, as one text.
std::string host_logs(const std::string& dir, const std::string& console) {
  std::string all = console;
  if (!std::filesystem::exists(dir)) return all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return all;
}

TEST(GameHostRobots, RobotsSitShootAtTheirRoomsRatesAndKillInRoomsOneTwoAndThree) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  host_test::ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start("start_gold=" + std::to_string(kStartGold) + "\nstart_diamonds=20\n"));

  std::vector<room_watch> rooms;
  for (int room : {1, 2, 3}) {
    room_watch w;
    w.room = room;
    w.human = 700 + room;
    w.client = std::make_unique<GameClient>(host.port());
    rooms.push_back(std::move(w));
  }
  for (room_watch& w : rooms) {
    SCOPED_TRACE("room " + std::to_string(w.room));
    GameClient& c = *w.client;
    ASSERT_EQ(c.login(w.human, "human" + std::to_string(w.room)), 1);
    if (w.room == 2) {
      ASSERT_NO_FATAL_FAILURE(raise_turret(c, kLevelsToRate100));
    }
    fish_protocols::packetc2l_enter_table enter;
    enter.set_roomid(w.room);
    ASSERT_TRUE(c.send_packet(enter));
    const auto seated = c.wait_packet<fish_protocols::packetl2c_enter_table_result>();
    ASSERT_TRUE(seated);
    ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);
    ASSERT_TRUE(c.send_packet(fish_protocols::packetc2l_get_scene_info()));
    const auto scene = c.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
    ASSERT_TRUE(scene);
    for (const auto& seat : scene->scene_info().seat_info())
      if (room_watch::is_robot(seat.player_id())) w.robots_at_table.insert(seat.player_id());
  }

  const auto deadline = std::chrono::steady_clock::now() + kRobotPlayLimit;
  const auto all_done = [&] {
    for (const room_watch& w : rooms)
      if (!w.done()) return false;
    return true;
  };
  while (!all_done() && std::chrono::steady_clock::now() < deadline) {
    for (room_watch& w : rooms) w.poll(50ms);
  }
  for (const room_watch& w : rooms) {
    SCOPED_TRACE("room " + std::to_string(w.room));
    EXPECT_FALSE(w.robots_at_table.empty()) << "a robot sat at the human's table";
    EXPECT_GT(w.robot_shots, 0) << "the table showed robot shots";
    EXPECT_EQ(w.refused_robot_shots, 0) << "every robot shot was taken (result 1)";
    EXPECT_GT(w.robot_kills, 0) << "a robot kill was broadcast";
  }

  EXPECT_TRUE(host.proc().running());
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
  const std::string logs = host_logs(dir.path() + "/host/logs", host.console());
  ASSERT_NE(logs.find(kRobotEntered), std::string::npos) << "the info lines are read";
  EXPECT_EQ(logs.find(kRateRefused), std::string::npos) << "no robot shot refused for its rate";
}

}  // namespace game_host_robots_test

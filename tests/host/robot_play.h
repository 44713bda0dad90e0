// What the robot suites of game_host share: a client that sits in room 2 of the shipped
// tables (raising its turret to the room's lowest rate first), the robots it sees at its
// table, and the host's own count of the robots it holds. Test thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <regex>
#include <set>
#include <string>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "msg_type_def.pb.h"
#include "shipped_host.h"

namespace host_test {

constexpr int32_t kRobotRoom = 2;  // RoomType 1 with robots, rates from 50
constexpr int64_t kFirstRobotId = 1800000000;
constexpr int kMostTurretLevels = 7;

// Enters room `room`, raising the turret a level at a time while the room refuses it for
// its rate (15); the enter result, or -1 without an answer.
inline int enter_room(testsupport::GameClient& client, int32_t room) {
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(room);
  for (int level = 0; level <= kMostTurretLevels; ++level) {
    if (!client.send_packet(enter)) return -1;
    const auto seated = client.wait_packet<fish_protocols::packetl2c_enter_table_result>();
    if (!seated) return -1;
    if (seated->result() != 15) return seated->result();
    client.send_packet(fish_protocols::packetc2l_turret_levelup());
    if (!client.wait_packet<fish_protocols::packetl2c_turret_levelup_result>()) return -1;
  }
  return 15;
}

// The robot ids among the seats of a scene.
inline std::set<int32_t> seated_robots(const fish_protocols::packetl2c_get_scene_info_result& scene) {
  std::set<int32_t> robots;
  for (const auto& seat : scene.scene_info().seat_info())
    if (seat.player_id() >= kFirstRobotId) robots.insert(seat.player_id());
  return robots;
}

// The robots the host holds after its last robot left, from its info log; -1 before any left.
inline int robots_remaining(const ShippedHost& host) {
  static const std::regex line("robot \\d+ left, (\\d+) robots remain");
  const std::string log = host.info_log();
  int remaining = -1;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
    remaining = std::stoi((*it)[1]);
  return remaining;
}

}  // namespace host_test

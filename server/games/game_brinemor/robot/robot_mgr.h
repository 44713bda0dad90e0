// robot_mgr: the server's robot players' manager as the lobby and the tables drive it: the
// robots' outgoing packets are delivered at the start of each lobby tick, the manager ticks
// after the players, the lobby posts it single messages for a robot (its seat taken, its
// leave) and each table's flush hands it the table's queue with the seated robots' ids.
// This manager runs no robots yet: it keeps the posted messages in its inbound list and
// counts the lobby's calls. The robot scenes post the client packets their robots send
// (post_robot_packet), and the lobby plugs in what the robot side asks of it
// (robot_world). A process-wide singleton; host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <set>
#include <vector>

#include "sshare/frame/enable_singleton.h"
#include "game_brinemor/robot/robot_world.h"
#include "sshare/module/game_interfaces.h"

class robot_mgr : public enable_singleton<robot_mgr> {
 public:
  // One message waiting for a robot.
  struct inbound {
    int32_t player_id = 0;
    uint16_t packet_id = 0;
    boost::shared_ptr<google::protobuf::Message> msg;
  };

  // One queued robot-to-server packet.
  struct robot_packet {
    uint32_t robot_id = 0;
    int32_t packet_id = 0;
    boost::shared_ptr<google::protobuf::Message> msg;
  };

  void deliver_robot_packets() { ++deliveries_; }
  void heartbeat(double elapsed) {
    ++ticks_;
    ticked_seconds_ += elapsed;
  }

  // Appends the message to the inbound list, addressed to the robot.
  void post_message(int32_t player_id, uint16_t packet_id, const boost::shared_ptr<google::protobuf::Message>& msg) {
    inbound_.push_back(inbound{player_id, packet_id, msg});
  }
  // Queues a client packet of a robot for the robot's player.
  void post_robot_packet(uint32_t robot_id, int32_t packet_id, const boost::shared_ptr<google::protobuf::Message>& msg) {
    robot_packets_.push_back(robot_packet{robot_id, packet_id, msg});
  }
  // Nothing for no robots; otherwise every queued message whose packet id has a robot
  // handler goes to the first robot, in queue order. The messages are shared, not copied.
  void post_table_messages(const std::vector<int32_t>& robot_ids, const std::vector<msg_packet_one>& queue) {
    if (robot_ids.empty()) return;
    ++table_posts_;
    for (const msg_packet_one& one : queue) {
      if (handled_.count(one.packet_id)) post_message(robot_ids.front(), one.packet_id, one.msg);
    }
  }
  // The packet ids the robots handle (none until their handlers register).
  void add_robot_handler(uint16_t packet_id) { handled_.insert(packet_id); }

  // The lobby the robots play in while it runs (null otherwise); unplug takes out only
  // the world that is plugged in.
  void plug_world(robot_world* world) { world_ = world; }
  void unplug_world(robot_world* world) {
    if (world_ == world) world_ = nullptr;
  }
  robot_world* world() const { return world_; }

  // The robot packets queued for the next delivery (a test's reader).
  const std::vector<robot_packet>& robot_packets() const { return robot_packets_; }
  void clear_robot_packets() { robot_packets_.clear(); }
  const std::vector<inbound>& inbound_messages() const { return inbound_; }
  void clear_inbound() { inbound_.clear(); }
  int64_t deliveries() const { return deliveries_; }
  int64_t ticks() const { return ticks_; }
  double ticked_seconds() const { return ticked_seconds_; }
  // Table queues handed over with at least one robot id.
  int64_t table_posts() const { return table_posts_; }

 private:
  int64_t deliveries_ = 0;
  int64_t ticks_ = 0;
  double ticked_seconds_ = 0.0;
  int64_t table_posts_ = 0;
  std::set<uint16_t> handled_;
  std::vector<inbound> inbound_;
  std::vector<robot_packet> robot_packets_;
  robot_world* world_ = nullptr;
};

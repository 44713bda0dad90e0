// robot_mgr: the owner of the robot side and its message switch. It keeps every robot's
// mirror by robot id and every robot scene by scene key (the seat code its robots entered
// with; the robots of one table share one scene). Server-to-robot messages (the table
// broadcasts that have a robot handler, one copy per table addressed to its first robot,
// and direct sends to a robot) wait for the next robot step; the robots' client packets
// wait for the start of the next lobby tick, when they enter their players' packet queues
// and run through the normal packet handlers. A robot step advances every scene by
// exactly kStep and runs at most once per lobby tick. The robot side keys its robots by the
// 32-bit id of their seat message; the doors the core calls take the player's id and
// convert it once. A process-wide singleton; host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <vector>

#include "game_brinemor/base/player_id.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/robot/robot_id_map.h"
#include "game_brinemor/robot/robot_world.h"
#include "sshare/frame/enable_singleton.h"
#include "sshare/module/game_interfaces.h"

namespace fish_space {
class robot_player;
class robot_scene;
struct robot_client_messages;
}  // namespace fish_space

class robot_mgr : public enable_singleton<robot_mgr> {
 public:
  // The robots' step; time above it in one lobby tick is dropped.
  static constexpr double kStep = 0.1;

  // One queued message, in either direction.
  struct robot_packet {
    uint32_t robot_id = 0;
    int32_t packet_id = 0;
    boost::shared_ptr<google::protobuf::Message> msg;
  };
  using robot_ptr = boost::shared_ptr<fish_space::robot_player>;
  using scene_ptr = boost::shared_ptr<fish_space::robot_scene>;

  // Registers the robot packet handlers and listens for the fish tables' reload.
  robot_mgr();
  ~robot_mgr();

  // The robots' packets of the last step enter their players' packet queues (a robot no
  // longer in the lobby loses its packets); the first step of a lobby tick.
  void deliver_robot_packets();
  // Adds dt; from kStep on, the queued messages go to their robot handlers, every scene
  // steps kStep in key order, and the accumulated time starts again at 0.
  void heartbeat(double dt);
  // A table's flush: of its queue, the messages with a robot handler, addressed to the
  // first robot (lowest seat); nothing without robots. The messages are shared, not copied.
  void post_table_messages(const std::vector<player_id_t>& robot_ids, const std::vector<msg_packet_one>& queue);
  // A message to a robot; one without a robot handler is skipped at the step.
  void post_message(player_id_t robot_id, int32_t packet_id, const boost::shared_ptr<google::protobuf::Message>& msg) {
    robot_msgs_.push_back(robot_packet{static_cast<uint32_t>(robot_id), packet_id, msg});
  }
  // The reused client messages the robots send (robot_client_messages.h).
  fish_space::robot_client_messages& client_messages() { return *client_messages_; }
  // A client packet of a robot, for its player.
  void post_robot_packet(uint32_t robot_id, int32_t packet_id, const boost::shared_ptr<google::protobuf::Message>& msg) {
    robot_packets_.push_back(robot_packet{robot_id, packet_id, msg});
  }

  // The robot joins the scene of `key` (a new scene for a key without one). An id already
  // held is an error line ("robot_mgr: false") and changes nothing.
  void add_robot(const robot_ptr& robot, uint32_t key);
  // Takes the robot out of its scene (the scene goes with its last robot); nothing for
  // an unknown id.
  void remove_robot(uint32_t robot_id);
  // The robot, or a static empty pointer.
  const robot_ptr& find_robot(uint32_t robot_id) const;
  // The scene of a key, or empty.
  scene_ptr find_scene(uint32_t key) const;
  // Every robot fish looks its Fish_FishCFG row up again.
  void reload_fish_cfg();

  // The lobby the robots play in while it runs (null otherwise); unplug takes out only
  // the world that is plugged in.
  void plug_world(robot_world* world) { world_ = world; }
  void unplug_world(robot_world* world) {
    if (world_ == world) world_ = nullptr;
  }
  robot_world* world() const { return world_; }
  // unplug_world on the manager while it exists: a lobby destroyed at the process's exit
  // may outlive it (the singletons go in the reverse order of their creation).
  static void unplug_world_if_alive(robot_world* world) {
    if (alive_) get_instance()->unplug_world(world);
  }

  double elapsed() const { return m_elapsed; }
  const fish_space::robot_id_map<uint32_t, robot_ptr>& robots() const { return robots_; }
  const fish_space::robot_id_map<uint32_t, scene_ptr>& scenes() const { return scenes_; }
  // The queues, for the tests' reading.
  const std::vector<robot_packet>& robot_packets() const { return robot_packets_; }
  const std::vector<robot_packet>& robot_messages() const { return robot_msgs_; }
  void clear_robot_packets() { robot_packets_.clear(); }
  // Drops every mirror, scene and queued message and the accumulated time (a test's next case).
  void clear();

 private:
  // The first half of a step: every queued message to its robot handler, then the queue
  // is empty.
  void process_robot_messages();
  void on_fish_tables_reloaded(play::fish_tables_reloaded&) { reload_fish_cfg(); }

  double m_elapsed = 0.0;
  fish_space::robot_id_map<uint32_t, robot_ptr> robots_;
  fish_space::robot_id_map<uint32_t, scene_ptr> scenes_;
  std::vector<robot_packet> robot_packets_;
  std::vector<robot_packet> robot_msgs_;
  // The queue being drained, swapped with its list so that both keep their capacity.
  std::vector<robot_packet> draining_;
  robot_world* world_ = nullptr;
  std::unique_ptr<fish_space::robot_client_messages> client_messages_;
  play::subscriptions subscriptions_;
  static inline bool alive_ = false;
};

/*
 * Carries queued messages between the tables and the server robots and steps the robots' scenes.
 * Messages to robots wait in robot_msgs_ until heartbeat has gathered kStep, and their handlers
 * then change mirrors and scenes before the scenes step. What the robots send goes to
 * robot_packets_ and reaches the plugged world at the next deliver_robot_packets. Both drains
 * share draining_, so neither may run inside the other.
 */
#include "game_brinemor/robot/robot_mgr.h"

#include "game_brinemor/robot/robot_client_messages.h"
#include "game_brinemor/robot/robot_player.h"
#include "game_brinemor/robot/robot_proc_fish_logic.h"
#include "game_brinemor/robot/robot_scene.h"
#include "sshare/frame/logger.h"
#include "sshare/module/packet_manager.h"

robot_mgr::robot_mgr() : client_messages_(std::make_unique<fish_space::robot_client_messages>()) {
  alive_ = true;
  fish_space::regedit_robot_packets();
  (void)subscriptions_.add(play::subscribe<&robot_mgr::on_fish_tables_reloaded>(this));
}

robot_mgr::~robot_mgr() {
  alive_ = false;
  robot_msgs_.clear();
  robot_packets_.clear();
  scenes_.clear();
  robots_.clear();
}

void robot_mgr::deliver_robot_packets() {
  // draining_ is empty between drains, so the swap leaves an empty list, and a packet posted
  // during the loop lands there without disturbing the iteration.
  draining_.swap(robot_packets_);
  for (const robot_packet& p : draining_) {
    // Without a plugged world the packets are dropped, not kept for a later tick.
    if (world_) (void)world_->post_robot_packet(p.robot_id, static_cast<uint16_t>(p.packet_id), p.msg);
  }
  draining_.clear();
}

void robot_mgr::heartbeat(double dt) {
  m_elapsed += dt;
  // Two ticks of 0.06 s make 0.12: the second runs one step of 0.1, and the remaining 0.02 is
  // discarded by the reset below.
  if (m_elapsed < kStep) return;
  process_robot_messages();
  for (auto& [key, scene] : scenes_) scene->heartbeat(kStep);
  m_elapsed = 0.0;
}

void robot_mgr::process_robot_messages() {
  draining_.swap(robot_msgs_);
  robot_packet_manager* handlers = robot_packet_manager::get_instance();
  for (const robot_packet& m : draining_) {
    if (const boost::shared_ptr<factory_base> factory = handlers->find_factory(m.packet_id)) {
      (void)factory->robot_dispatch(static_cast<int32_t>(m.robot_id), m.msg);
    }
  }
  draining_.clear();
}

void robot_mgr::post_table_messages(const std::vector<player_id_t>& robot_ids,
                                    const std::vector<msg_packet_one>& queue) {
  if (robot_ids.empty()) return;
  robot_packet_manager* handlers = robot_packet_manager::get_instance();
  for (const msg_packet_one& one : queue) {
    // One copy per table is enough because its robots share a scene; a copy for each robot would
    // apply the same broadcast to that scene several times.
    if (handlers->find_factory(one.packet_id)) post_message(robot_ids.front(), one.packet_id, one.msg);
  }
}

void robot_mgr::add_robot(const robot_ptr& robot, uint32_t key) {
  const uint32_t id = robot->get_player_id();
  // Tested before scenes_[key], which inserts an entry, so a refused robot leaves no empty scene
  // behind.
  if (robots_.count(id)) {
    get_logger()->errorFmt("robot_mgr: false (robot %u is already held)", id);
    return;
  }
  scene_ptr& scene = scenes_[key];
  if (!scene) {
    scene = fish_space::robot_scene::create();
    scene->set_scene_key(static_cast<int32_t>(key));
  }
  scene->add_player(robot);
  robots_.emplace(id, robot);
}

void robot_mgr::remove_robot(uint32_t robot_id) {
  const auto found = robots_.find(robot_id);
  if (found == robots_.end()) return;
  if (fish_space::robot_scene* scene = found->second->get_scene()) {
    scene->remove_player(found->second);
    // The key is read before the erase, which may destroy the scene. add_robot stored it as
    // int32_t, and the cast back restores the same 32 bits.
    if (scene->get_players().empty()) scenes_.erase(static_cast<uint32_t>(scene->get_scene_key()));
  }
  robots_.erase(found);
}

const robot_mgr::robot_ptr& robot_mgr::find_robot(uint32_t robot_id) const {
  static const robot_ptr kNone;
  const auto found = robots_.find(robot_id);
  return found == robots_.end() ? kNone : found->second;
}

robot_mgr::scene_ptr robot_mgr::find_scene(uint32_t key) const {
  const auto found = scenes_.find(key);
  return found == scenes_.end() ? scene_ptr() : found->second;
}

void robot_mgr::reload_fish_cfg() {
  for (auto& [key, scene] : scenes_) scene->reload_fish_cfg();
}

void robot_mgr::clear() {
  robot_msgs_.clear();
  robot_packets_.clear();
  scenes_.clear();
  robots_.clear();
  m_elapsed = 0.0;
}

/*
 * Seats one robot in the robot manager singleton and keeps the scene found under its seat, so a
 * test can compare the fish known there with those of the real table. Build it before the messages
 * it should follow are queued, since relay passes on only what the table still holds.
 */
#include "table_mirror.h"

#include <algorithm>

#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/robot/robot_player.h"
#include "game_brinemor/robot/robot_scene.h"
#include "game_brinemor/scene/logic_scene.h"

namespace hit_test {

table_mirror::table_mirror(logic_table& table) : table_(table) {
  robot_mgr* robots = robot_mgr::get_instance();
  robots->clear();
  const robot_mgr::robot_ptr robot = fish_space::robot_player::create();
  robot->init(kRobotId, 1, 1, 0, 0);
  const uint32_t key = static_cast<uint32_t>(logic_table::seat_code(1, 1));
  robots->add_robot(robot, key);
  // The scene is looked up under the key the robot was just added with, so this has to follow
  // add_robot.
  scene_ = robots->find_scene(key);
}

table_mirror::~table_mirror() {
  scene_.reset();
  robot_mgr::get_instance()->clear();
}

void table_mirror::relay() {
  robot_mgr* robots = robot_mgr::get_instance();
  robots->post_table_messages({kRobotId}, table_.queued());
  // Flushed only after posting; left in the queue, the same messages would reach the robot again
  // at the next relay.
  table_.flush_msgs();
  robots->heartbeat(robot_mgr::kStep);
  robots->clear_robot_packets();
}

std::vector<int32_t> table_mirror::fish_ids() const {
  std::vector<int32_t> ids;
  for (const auto& [id, fish] : scene_->get_fish_mgr().get_fishes()) ids.push_back(id);
  return ids;
}

std::vector<int32_t> table_mirror::table_fish_ids() const {
  std::vector<int32_t> ids;
  for (const auto& [id, fish] : table_.get_scene()->get_fish_mgr()->get_fishes()) ids.push_back(static_cast<int32_t>(id));
  // Sorted so that the list can be compared directly with fish_ids.
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace hit_test

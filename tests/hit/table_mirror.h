// The robots' mirror of a fixture table, fed as a seated robot's is: the table's queued
// broadcasts go through robot_mgr::post_table_messages to one robot of the mirror and
// through the robot handlers at the robots' step. The robot manager is emptied before and
// after. Test thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/robot/robot_mgr.h"

namespace hit_test {

class table_mirror {
 public:
  static constexpr uint32_t kRobotId = 880001;

  explicit table_mirror(logic_table& table);
  ~table_mirror();
  table_mirror(const table_mirror&) = delete;
  table_mirror& operator=(const table_mirror&) = delete;

  // The table's queue to the mirror's robot, the table flushed, then one robots' step.
  void relay();
  // The mirror's fish ids, ascending.
  std::vector<int32_t> fish_ids() const;
  // The table scene's fish ids, ascending.
  std::vector<int32_t> table_fish_ids() const;

 private:
  logic_table& table_;
  robot_mgr::scene_ptr scene_;
};

}  // namespace hit_test

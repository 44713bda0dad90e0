// robot_proc_fish_logic: the robots' handlers of the server's messages. Seven keep a
// robot's scene in step with its table's broadcasts (scene change, fish and generator
// creation, deaths, freeze); two make and drop the robots' mirrors (robot_enter,
// robot_leave). Each is a robot_handler: the frame finds the addressed robot and runs the
// handler's work under the handlers' guard. The registration list keeps their order.
// Game thread only.
#pragma once

#include <boost/log/attributes/named_scope.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>

#include "common/server_log.h"
#include "game_brinemor/robot/robot_mgr.h"
#include "game_brinemor/robot/robot_player.h"
#include "sshare/module/packet_manager.h"

namespace fish_space {

// The frame of a robot handler of message T: the work runs only when the robot manager
// holds the addressed robot (a handler that makes robots asks the opposite), under
// SERVER_LOG_GUARDED (an exception is one error record on server_lg, result false) inside
// the named scope of this frame's handler of T (its full signature, this source and line).
template <class T>
class robot_handler : public robot_packet_factory<T> {
 public:
  bool packet_process(int32_t robot_id, boost::shared_ptr<T> msg) override {
    // The packet frame carries the robot's 32-bit id signed.
    const uint32_t id = static_cast<uint32_t>(robot_id);
    BOOST_LOG_FUNCTION();
    SERVER_LOG_GUARDED(
        const robot_mgr::robot_ptr robot = robot_mgr::get_instance()->find_robot(id);
        if (wants(robot.get())) work(id, robot, *msg);
        return true;)
  }

 protected:
  virtual bool wants(const robot_player* robot) const { return robot && robot->get_scene(); }
  virtual void work(uint32_t robot_id, const robot_mgr::robot_ptr& robot, const T& msg) = 0;
};

// Registers the robots' handlers in robot_packet_manager, in their list's order.
void regedit_robot_packets();

}  // namespace fish_space

// A started lobby over the module world on the default table set (data/Config: rooms 1
// and 2 of RoomType 1 with robots open, large-fish row 1 of room 1 with WarnTime 3 and
// FlashTime 2), for the robot suites. The host answers as a host does: a removal takes
// the player out of the lobby, a robot request makes a robot host player, enters it and
// seats it by echoing the code. The robot manager's queues and mirrors are emptied before
// every test. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <memory>
#include <vector>

#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/robot/robot_mgr.h"
#include "game_brinemor/robot/robot_scene.h"
#include "host/host_support.h"
#include "module_world.h"

namespace robot_test {

class RobotWorldTest : public ::testing::Test {
 public:
  static constexpr int64_t kFirstRobotId = 700000;

 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A robot scene of the seat code `key`, outside the robot manager.
  static fish_space::robot_scene_ptr make_scene(int32_t key);
  // The queued robot packets of one packet id, cast to their message.
  template <class M>
  static std::vector<const M*> packets_of(int32_t packet_id) {
    std::vector<const M*> out;
    for (const auto& p : robot_mgr::get_instance()->robot_packets()) {
      if (p.packet_id == packet_id) out.push_back(static_cast<const M*>(p.msg.get()));
    }
    return out;
  }
  static std::vector<int32_t> packet_ids();

  module_test::ModuleWorld& world = module_test::ModuleWorld::get();
  host::host_ehandler& host = world.host();
  std::unique_ptr<logic_lobby> lobby;
};

}  // namespace robot_test

// A started lobby over the module world on the default table set (data/Config: rooms 1
// and 2 of RoomType 1 with robots open, large-fish row 1 of room 1 with WarnTime 3 and
// FlashTime 2), for the robot suites. The host answers as a host does: a removal takes
// the player out of the lobby, and a robot request (request3) makes a robot host player,
// enters it and seats it by echoing the code. The robot manager is emptied before every
// test. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <memory>
#include <vector>

#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/robot/robot_mgr.h"
#include "game_brinemor/robot/robot_player.h"
#include "game_brinemor/robot/robot_scene.h"
#include "host/host_support.h"
#include "module_world.h"
#include "seating_fixture.h"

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

  // The host's road: request3 with the code, the robot's gold and VIP; the new robot's id.
  int64_t seat_robot(int32_t code, int32_t gold, int32_t vip = 0);
  // A real player with the gold, seated at the room's table.
  int64_t seat_real(int64_t id, int room_id, uint16_t table_id, int64_t gold = 1000000);
  boost::shared_ptr<fish_space::logic_player> player(int64_t id) const { return lobby->find_player(id); }
  logic_table& table(int room_id, uint16_t table_id) const;
  void tick(double step, int count = 1) {
    for (int i = 0; i < count; ++i) lobby->heartbeat(step);
  }

  module_test::ModuleWorld& world = module_test::ModuleWorld::get();
  host::host_ehandler& host = world.host();
  std::unique_ptr<logic_lobby> lobby;
  std::unique_ptr<seating_test::lobby_driver> driver;
  int64_t next_robot_ = kFirstRobotId;
};

}  // namespace robot_test

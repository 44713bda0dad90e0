#include "robot_fixture.h"

#include <filesystem>

#include "game_brinemor/lobby/logic_table.h"
#include "services.h"
#include "sshare/db/db_names.h"

namespace robot_test {

void RobotWorldTest::SetUpTestSuite() {
  const std::string root = testsupport::source_dir() + "/data/Config/";
  module_test::ModuleWorld::get(root);
  // The rooms name their spawn and large-fish files as "../Config/...".
  std::filesystem::current_path(root);
}

void RobotWorldTest::SetUp() {
  for (const std::string* collection : {&tbl_brinemor_table, &tbl_brinemor_player, &tbl_brinemor_room})
    world.clear_game(*collection);
  host.clear_records();
  robot_mgr::get_instance()->clear_inbound();
  robot_mgr::get_instance()->clear_robot_packets();
  lobby = std::make_unique<logic_lobby>();
  lobby->set_table_factory(logic_table::factory());
  lobby->init(100, world.engine());
  world.log().clear();
}

void RobotWorldTest::TearDown() {
  lobby.reset();
  robot_mgr::get_instance()->clear_robot_packets();
}

fish_space::robot_scene_ptr RobotWorldTest::make_scene(int32_t key) {
  fish_space::robot_scene_ptr scene = fish_space::robot_scene::create();
  scene->set_scene_key(key);
  return scene;
}

std::vector<int32_t> RobotWorldTest::packet_ids() {
  std::vector<int32_t> out;
  for (const auto& p : robot_mgr::get_instance()->robot_packets()) out.push_back(p.packet_id);
  return out;
}

}  // namespace robot_test

/*
 * Builds a fresh lobby for each test on top of a world that the whole suite shares. SetUp empties
 * the stored state, starts the lobby and then connects the host's hooks, which call back into the
 * lobby and the driver; TearDown disconnects them before either is destroyed. The seating helpers
 * use different roads: a robot comes in through the engine's request call and that hook, a real
 * player is entered and joined directly.
 */
#include "robot_fixture.h"

#include <filesystem>

#include "services.h"
#include "sshare/db/db_names.h"

namespace robot_test {

void RobotWorldTest::SetUpTestSuite() {
  const std::string root = testsupport::source_dir() + "/data/Config/";
  // The test framework runs this before it constructs a fixture, so the root is given ahead of the
  // member initialiser that calls get() without one.
  module_test::ModuleWorld::get(root);
  // The rooms name their spawn and large-fish files as "../Config/...".
  std::filesystem::current_path(root);
}

void RobotWorldTest::SetUp() {
  for (const std::string* collection : {&tbl_brinemor_table, &tbl_brinemor_player, &tbl_brinemor_room})
    world.clear_game(*collection);
  host.clear_records();
  robot_mgr::get_instance()->clear();
  lobby = std::make_unique<logic_lobby>();
  // init opens the rooms, so the factory has to be in place by then.
  lobby->set_table_factory(logic_table::factory());
  lobby->init(100, world.engine());
  driver = std::make_unique<seating_test::lobby_driver>(*lobby);
  host.set_remove_hook([this](int64_t id) {
    lobby->player_leave(id);
    host.drop_player(id);
  });
  host.set_request3_hook(host::robot_request_hook(host, *driver, next_robot_));
  world.log().clear();
}

void RobotWorldTest::TearDown() {
  host.set_remove_hook({});
  host.set_request3_hook({});
  lobby.reset();
  driver.reset();
  robot_mgr::get_instance()->clear();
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

int64_t RobotWorldTest::seat_robot(int32_t code, int32_t gold, int32_t vip) {
  const int64_t id = next_robot_++;
  (void)world.engine().host_call3(code, gold, vip);
  return id;
}

int64_t RobotWorldTest::seat_real(int64_t id, int room_id, uint16_t table_id, int64_t gold) {
  auto p = boost::make_shared<host::host_player>(id, "p" + std::to_string(id));
  p->set_attribute(host::attr_gold, gold);
  p->set_attribute(host::attr_turret_level, 3);
  host.add_player(p);
  EXPECT_TRUE(lobby->player_enter(p)) << id;
  EXPECT_EQ(lobby->join_room(id, room_id, table_id), 1) << id;
  return id;
}

logic_table& RobotWorldTest::table(int room_id, uint16_t table_id) const {
  auto room = lobby->get_room(room_id);
  EXPECT_TRUE(room) << room_id;
  // The cast holds because SetUp gave the lobby logic_table's own factory; at() throws for an
  // unknown table.
  return static_cast<logic_table&>(*room->get_tables().at(table_id));
}

}  // namespace robot_test

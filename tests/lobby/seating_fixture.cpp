/*
 * Builds a fresh lobby for each test over a module world that the tests share, and takes it down
 * again. SetUp clears what the world and host kept from earlier tests, starts the lobby and then
 * hooks the host to it, so removals and robot requests made by the game come back into the lobby.
 * The helpers then enter players, advance time and read seats.
 */
#include "seating_fixture.h"

#include <filesystem>

#include "game_brinemor/base/global_sys_mgr.h"

#include "game_brinemor/robot/robot_mgr.h"
#include "game_brinemor/tables/fish_robotcfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "services.h"
#include "sshare/db/db_names.h"
#include "host/host_records.h"

namespace seating_test {

// Runs before any test object exists, so the table folder is named before the world member calls
// get() without one.
void SeatingTest::SetUpTestSuite() {
  module_test::ModuleWorld::get(testsupport::source_dir() + "/tests/fixtures/seating/");
}

void SeatingTest::SetUp() {
  for (const std::string* collection : {&tbl_brinemor_table, &tbl_brinemor_player, &tbl_brinemor_room})
    world.clear_game(*collection);
  host.clear_records();
  robot_mgr::get_instance()->clear();
  lobby = std::make_unique<logic_lobby>();
  // Set before init so that the lobby's tables are logic_table, as the cast in table() requires.
  lobby->set_table_factory(logic_table::factory());
  lobby->init(100, world.engine());
  driver = std::make_unique<lobby_driver>(*lobby);
  host.set_remove_hook([this](int64_t id) {
    lobby->player_leave(id);
    host.drop_player(id);
  });
  // The hook uses *driver, so the driver has to exist by now.
  host.set_request3_hook(host::robot_request_hook(host, *driver, kFirstRobotId));
  world.log().clear();
}

void SeatingTest::TearDown() {
  // The hooks refer to this fixture and its driver, while the host lives on in the shared world,
  // so they are removed before either object goes.
  host.set_remove_hook({});
  host.set_request3_hook({});
  lobby.reset();
  driver.reset();
}

boost::shared_ptr<host::host_player> SeatingTest::add(int64_t id, const player_setup& setup) {
  auto p = boost::make_shared<host::host_player>(id, "p" + std::to_string(id));
  // Attributes and the robot flag are set before player_enter, so the entry already sees them.
  p->set_attribute(host::attr_gold, setup.gold);
  p->set_attribute(host::attr_vip, setup.vip);
  p->set_attribute(host::attr_diamond, setup.diamonds);
  p->set_attribute(host::attr_turret_level, setup.turret_level);
  p->set_robot(setup.robot);
  host.add_player(p);
  EXPECT_TRUE(lobby->player_enter(p)) << id;
  return p;
}

logic_table& SeatingTest::table(int room_id, uint16_t table_id) const {
  auto room = lobby->get_room(room_id);
  EXPECT_TRUE(room) << room_id;
  return static_cast<logic_table&>(*room->get_tables().at(table_id));
}

void SeatingTest::tick(double step, int count) {
  // Makes separate heartbeats: tick(1.5, 2) is two steps of 1.5, not one of 3.0.
  for (int i = 0; i < count; ++i) lobby->heartbeat(step);
}

std::vector<int32_t> SeatingTest::seats(const logic_table& t) const {
  std::vector<int32_t> out;
  for (int seat = 0; seat < fish_space::i_player_table::kSeatCount; ++seat) out.push_back(t.get_seat_player_id(seat));
  return out;
}

std::vector<int32_t> SeatingTest::packet_ids(const std::vector<host::sent_packet>& batch) {
  std::vector<int32_t> out;
  for (const host::sent_packet& p : batch) out.push_back(p.packet_id);
  return out;
}

std::filesystem::path make_base_tables(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path fixtures = std::filesystem::path(testsupport::source_dir()) / "tests/fixtures";
  // Overwriting lets a folder left by an earlier run be reused; a missing source file throws.
  for (const char* name : {"Fish_RobotCFG.xml", "Fish_TurretLevelCFG.xml", "Fish_TurretSetCFG.xml", "M_InsideId.xml",
                           "M_ItemCFG.xml"})
    std::filesystem::copy_file(fixtures / "seating" / name, folder / name,
                               std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(fixtures / "hit/RouteDataCFG.xml", folder / "RouteDataCFG.xml",
                             std::filesystem::copy_options::overwrite_existing);
  return folder;
}

void DefaultSetSeatingTest::SetUpTestSuite() {
  const std::string root = testsupport::source_dir() + "/data/Config/";
  module_test::ModuleWorld::get(root);
  std::filesystem::current_path(root);
}

void DefaultSetSeatingTest::SetUp() {
  SeatingTest::SetUp();
  // A function-local static, so the initialiser runs at the first SetUp in the process and later
  // ones skip it.
  static const bool systems = [] {
    GlobalSysMgr::get_instance()->init();
    return true;
  }();
  (void)systems;
}

}  // namespace seating_test

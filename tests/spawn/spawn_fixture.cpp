/*
 * Prepares the world of the spawn tests and the helpers that drive it. The suite start loads the
 * tables that are shared by its tests; before each test the fish kinds, generators and routes are
 * loaded afresh. The filling band lives in four process-wide globals, which are saved before a
 * test and put back after it, so a set_band() call holds for all scenes until the next one.
 */
#include "spawn_fixture.h"

#include <filesystem>
#include <string>

#include "common/fish/routemgr.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/tables/odds2_hitcoefficient.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_generatorcfg.h"
#include "game_brinemor/tables/fish_oddscfg.h"
#include "game_brinemor/tables/fish_robotcfg.h"
#include "game_brinemor/tables/fish_turretlevelcfg.h"
#include "game_brinemor/tables/fish_turretsetcfg.h"
#include "services.h"
#include "sshare/tables/m_insideid.h"
#include "sshare/tables/m_itemcfg.h"
#include "table_test_support.h"

namespace spawn_test {

namespace {

const std::string kFixtures = testsupport::source_dir() + "/tests/fixtures/";
constexpr int32_t kLongRoute = 3;
constexpr int32_t kPlainKind = 5;

}  // namespace

void SpawnTest::SetUpTestSuite() {
  module_test::ModuleWorld::get(kFixtures + "spawn/");
  std::filesystem::current_path(kFixtures + "spawn/");
  table_test::ScopedConfigRoot root(kFixtures + "seating/");
  bool ok = Fish_TurretLevelCFG::instance()->load();
  // Each load() stands left of &&, so it runs even when an earlier one failed.
  ok = Fish_TurretSetCFG::instance()->load() && ok;
  ok = Fish_RobotCFG::instance()->load() && ok;
  ok = M_ItemCFG::instance()->load() && ok;
  ok = M_InsideId::instance()->load() && ok;
  EXPECT_TRUE(ok);
  // The engine's start creates the server-wide systems, which register their rooms' rules.
  GlobalSysMgr::get_instance()->init();
}

void SpawnTest::SetUp() {
  saved_min_ = g_MinOutFish;
  saved_max_ = g_MaxOutFish;
  saved_count_ = g_OutFishCount;
  saved_interval_ = g_OutFishInterval;
  SeatingTest::SetUp();
  {
    table_test::ScopedConfigRoot root(kFixtures + "fish_scene/");
    // Cleared first so that no rows of an earlier test can stay beside those of the file.
    Fish_FishCFG::instance()->getMapData().clear();
    Fish_GeneratorCFG::instance()->getMapData().clear();
    bool ok = Fish_FishCFG::instance()->load();
    ok = Fish_GeneratorCFG::instance()->load() && ok;
    ok = fish_space::RouteMgr::getInstance()->init() && ok;
    ASSERT_TRUE(ok);
  }
  // A target of 0 keeps the spawner from filling until a test sets its own band.
  set_band(0, 0, 0);
  // Done last, so that errors logged while loading don't count in a test.
  world.log().clear();
}

void SpawnTest::TearDown() {
  SeatingTest::TearDown();
  g_MinOutFish = saved_min_;
  g_MaxOutFish = saved_max_;
  g_OutFishCount = saved_count_;
  g_OutFishInterval = saved_interval_;
}

logic_scene& SpawnTest::seat(int room_id, int64_t player) {
  add(player);
  // ASSERT would need a void function; this one returns the scene, so a failed join is recorded
  // and the test goes on.
  EXPECT_EQ(lobby->join_room(static_cast<int32_t>(player), room_id, 1), 1) << room_id;
  logic_table& t = table(room_id, 1);
  t.flush_msgs();
  return *t.get_scene();
}

std::size_t SpawnTest::count_queued(const logic_table& table, uint16_t packet_id) {
  std::size_t n = 0;
  for (const msg_packet_one& one : table.queued()) n += one.packet_id == packet_id ? 1 : 0;
  return n;
}

void SpawnTest::set_band(int min_fish, int max_fish, int count) {
  g_MinOutFish = min_fish;
  g_MaxOutFish = max_fish;
  g_OutFishCount = count;
  g_OutFishInterval = 1.0f;
}

void SpawnTest::add_fish(logic_scene& scene, int count, bool called) {
  for (int i = 0; i < count; ++i) {
    fish_space::fish_create_info info;
    info.kind_id = kPlainKind;
    info.route_id = kLongRoute;
    info.called = called ? 1 : 0;
    EXPECT_TRUE(scene.get_fish_mgr()->create_fish(info));
  }
}

}  // namespace spawn_test

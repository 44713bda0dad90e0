/*
 * Fills the process-wide fish, odds, generator, room, hit and route tables from the scene fixture
 * folder once, then registers the server-wide systems, and fails the calling test if a table did
 * not load.
 */
#include "scene_recorder.h"

#include <gtest/gtest.h>

#include "common/fish/routemgr.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/tables/odds2_hitcoefficient.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_generatorcfg.h"
#include "game_brinemor/tables/fish_oddscfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "services.h"
#include "table_test_support.h"

namespace fish_test {

void loadSceneTables() {
  static const bool loaded = [] {
    table_test::ScopedConfigRoot root(testsupport::source_dir() + "/tests/fixtures/fish_scene/");
    bool ok = Fish_FishCFG::instance()->load();
    // Each load stands before the && so that it runs even after an earlier failure.
    ok = Fish_OddsCFG::instance()->load() && ok;
    ok = Fish_BaseInfo::instance()->load() && ok;
    ok = Fish_GeneratorCFG::instance()->load() && ok;
    ok = Fish_RoomCFG::instance()->load() && ok;
    ok = Odds2_HitCoefficient::instance()->load() && ok;
    ok = fish_space::RouteMgr::getInstance()->init() && ok;
    GlobalSysMgr::get_instance()->init();
    return ok;
  }();
  // The result is kept, so a failed load fails each later caller too.
  ASSERT_TRUE(loaded);
}

}  // namespace fish_test

/*
 * Loads the fish tests' fixture tables once per process and fails the test when one of them does
 * not load.
 */
#include "fish_fixture.h"

#include <gtest/gtest.h>

#include "common/fish/routemgr.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_generatorcfg.h"
#include "services.h"
#include "table_test_support.h"

namespace fish_test {

std::string fixtureRoot() { return testsupport::source_dir() + "/tests/fixtures/fish/"; }

void loadFixtureTables() {
  static const bool loaded = [] {
    table_test::ScopedConfigRoot root(fixtureRoot());
    bool ok = Fish_FishCFG::instance()->load();
    // load() stands before `&& ok`, so a failure in one table does not skip the next.
    ok = Fish_GeneratorCFG::instance()->load() && ok;
    ok = fish_space::RouteMgr::getInstance()->init() && ok;
    return ok;
  }();
  ASSERT_TRUE(loaded);
}

}  // namespace fish_test

// The generator factory and the base's contract: which rows make a generator, the route
// id a generator keeps, id blocks, the base fast-forward, and the once-only release of
// the kinds that release everything in their first tick.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "fish_fixture.h"
#include "game_brinemor/tables/fish_generatorcfg.h"
#include "generator_recorder.h"
#include "table_test_support.h"

namespace {

using namespace fish_space;
using namespace fish_test;

class GeneratorBase : public ::testing::Test {
 protected:
  void SetUp() override { loadFixtureTables(); }
  RecordingListener listener;
};

TEST_F(GeneratorBase, RowsWithoutAKindMakeNoGenerator) {
  for (int row : {100, 111, 4242}) EXPECT_EQ(GeneratorMgr::create(row, 1, &listener), nullptr) << row;
  // Kinds 2, 3, 4 and 7 take their centre from "Param"; the others start far away.
  struct Case {
    int row;
    float startX;
  };
  const Case kinds[] = {{101, BaseGenerator::kFarAway}, {201, 800}, {301, 800}, {401, 800},
                        {501, BaseGenerator::kFarAway}, {601, BaseGenerator::kFarAway}, {701, 800},
                        {801, BaseGenerator::kFarAway}, {901, BaseGenerator::kFarAway},
                        {1001, BaseGenerator::kFarAway}};
  for (const Case& c : kinds) {
    GeneratorPtr g = GeneratorMgr::create(c.row, 0, &listener);
    ASSERT_NE(g, nullptr) << c.row;
    EXPECT_EQ(g->getGeneratorId(), c.row);
    EXPECT_EQ(g->getStartPos().x, c.startX) << c.row;
  }
}

TEST_F(GeneratorBase, RouteIdFromTheCallerUnlessParamNamesOne) {
  struct Case {
    int row;
    int callerRoute;
    int kept;
  };
  const Case cases[] = {
      {301, 5, 5},    // kind 3 leaves its route id at 0
      {901, 5, 12},   // kind 9 names RouteData 12
      {902, 11, 11},  // kind 9 naming 0
      {103, 3, 11},   // kind 1 names RouteData 11
      {101, 3, 3},    // kind 1 naming 0
  };
  for (const Case& c : cases) {
    GeneratorPtr g = GeneratorMgr::create(c.row, c.callerRoute, &listener);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getRouteId(), c.kept) << c.row;
  }
}

TEST_F(GeneratorBase, IdsComeFromTheBlockInReleaseOrder) {
  GeneratorPtr g = makeGenerator(301, listener, 100);
  ASSERT_EQ(g->getRemaining(), 12);
  tick(*g, listener, 1);
  std::vector<int> expected(12);
  std::iota(expected.begin(), expected.end(), 100);
  EXPECT_EQ(listener.ids(), expected);
  EXPECT_EQ(g->getNextId(), 112);
  EXPECT_EQ(g->getStartId(), 100);
  EXPECT_TRUE(g->isFinished());
  EXPECT_FLOAT_EQ(g->getElapsed(), 0.1f);
}

TEST_F(GeneratorBase, BaseFastForwardFinishesWithoutReleasing) {
  for (int row : {204, 301, 401, 601, 801, 901}) {
    GeneratorPtr g = makeGenerator(row, listener, 50);
    g->fastForward(3.0f);
    EXPECT_TRUE(g->isFinished()) << row;
    EXPECT_EQ(g->getNextId(), 50) << row;
    EXPECT_EQ(g->getElapsed(), 3.0f) << row;
    tick(*g, listener, 3);
  }
  EXPECT_TRUE(listener.fish.empty());
}

TEST_F(GeneratorBase, AllAtOnceKindsReleaseOnlyInTheirFirstTick) {
  struct Case {
    int row;
    std::size_t fish;
  };
  const Case cases[] = {{201, 1}, {202, 6}, {301, 12}, {302, 3}, {401, 4}, {601, 8}, {801, 2}, {901, 3}};
  for (const Case& c : cases) {
    RecordingListener own;
    GeneratorPtr g = makeGenerator(c.row, own, 0);
    EXPECT_EQ(g->getRemaining(), static_cast<int>(c.fish)) << c.row;
    tick(*g, own, 1);
    EXPECT_EQ(own.fish.size(), c.fish) << c.row;
    EXPECT_TRUE(g->isFinished()) << c.row;
    tick(*g, own, 5);
    EXPECT_EQ(own.fish.size(), c.fish) << c.row;
    EXPECT_EQ(g->getNextId(), static_cast<int>(c.fish)) << c.row;
  }
}

TEST_F(GeneratorBase, GeneratorKeepsItsParamAcrossATableReload) {
  GeneratorPtr g = makeGenerator(801, listener, 0);
  const std::vector<int> before = g->getParam();
  Fish_GeneratorCFG::instance()->getMapData().clear();  // the rows a pointer would have named
  tick(*g, listener, 1);
  EXPECT_EQ(g->getParam(), before);
  EXPECT_EQ(listener.fish.size(), 2u);
  table_test::ScopedConfigRoot root(fixtureRoot());
  ASSERT_TRUE(Fish_GeneratorCFG::instance()->reload());
}

}  // namespace

// The route table's reader and the route factories: lives from the fish table's
// margins, the escape route's tries, and rebuilding a route from its parameter list.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/fish/routemgr.h"
#include "fish_fixture.h"
#include "services.h"
#include "table_test_support.h"

namespace {

using namespace fish_space;

// The two rows tell the margins apart: the line route's life uses ShowRadius, the arc route's uses
// Layer.
constexpr int kMargin100 = 1;   // ShowRadius 100, Layer 0
constexpr int kLayer50 = 2;     // ShowRadius 0, Layer 50
// Without a fish row the line, delay and arc routes count 60 s for their last leg, while the
// escape route goes on with margin 0.
constexpr int kNoRow = 99;

// The fixture tables are loaded before the shared manager is handed out, so each test can run
// alone. Tests that load other files use a RouteMgr of their own and leave this one as it is.
const RouteMgr& routes() {
  fish_test::loadFixtureTables();
  return *RouteMgr::getInstance();
}

// The cast drops fractions, so a route survives the trip through ints only if its parameters are
// whole numbers; 2.5 would come back as 2.
std::vector<int> asInts(const std::vector<float>& param) {
  std::vector<int> out;
  for (float v : param) out.push_back(static_cast<int>(v));
  return out;
}

TEST(RouteTable, ReadsRecordsFromTheFirstRouteDataOn) {
  const RouteMgr& mgr = routes();
  EXPECT_EQ(mgr.find(99), nullptr);  // before the first "RouteData"
  const RouteData* other = mgr.find(3);  // a sibling of another name
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->getStartPosX(), 5.0f);
  EXPECT_EQ(other->getLifeTime(), 7.0f);
  ASSERT_EQ(other->getPointCount(), 1u);
  EXPECT_EQ(other->getPoint(0).Gradient, 2.0f);

  const RouteData* seven = mgr.find(7);  // the first of two stays
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven->getStartPosX(), 10.0f);
  EXPECT_EQ(seven->getLifeTime(), 40.0f);
  EXPECT_EQ(seven->getPointCount(), 1u);

  // The reader keeps a damaged record and fills the gaps with 0 instead of dropping it, so a
  // lookup that succeeds does not mean that each attribute was present.
  const RouteData* sparse = mgr.find(8);  // missing or unreadable attributes read 0
  ASSERT_NE(sparse, nullptr);
  EXPECT_EQ(sparse->getStartPosX(), 0.0f);
  EXPECT_EQ(sparse->getStartPosY(), 5.0f);
  EXPECT_EQ(sparse->getLifeTime(), 0.0f);
  ASSERT_EQ(sparse->getPointCount(), 2u);  // the point after "PointData" is read too
  EXPECT_EQ(sparse->getPoint(0).Speed, 60.0f);
  EXPECT_EQ(sparse->getPoint(0).Duration, 0.0f);
  EXPECT_EQ(sparse->getPoint(1).Speed, 70.0f);
  EXPECT_EQ(sparse->getPoint(1).Ratotion, 0.0f);
  EXPECT_EQ(sparse->getPoint(1).Duration, 1.0f);
  EXPECT_EQ(sparse->getPoint(5).Speed, 0.0f);  // past the end: all zero
  EXPECT_EQ(mgr.size(), 9u);
}

TEST(RouteTable, UnreadableFileLeavesAnEmptyTable) {
  const std::string bad = testsupport::binary_dir() + "/fish_bad_routes.xml";
  // The RouteData element is never closed, so this file is malformed XML; the next one has a
  // declaration but no root element.
  table_test::writeFile(bad, "<RouteDataCFG><RouteData ID=\"1\"></RouteDataCFG>");
  const std::string rootless = testsupport::binary_dir() + "/fish_rootless_routes.xml";
  table_test::writeFile(rootless, "<?xml version=\"1.0\"?>");
  for (const std::string& path : {fish_test::fixtureRoot() + "NoSuchRoutes.xml", bad, rootless}) {
    RouteMgr mgr;
    // A good table goes in first, so the size of 0 below shows that a failed load also clears the
    // old records. The log starts after this load and counts only the failing one.
    ASSERT_TRUE(mgr.load(fish_test::fixtureRoot() + "RouteDataCFG.xml"));
    table_test::ErrorLog log;
    EXPECT_FALSE(mgr.load(path)) << path;
    EXPECT_EQ(log.lines().size(), 1u) << path;
    EXPECT_TRUE(log.contains("RouteDataCFG")) << path;
    EXPECT_EQ(mgr.size(), 0u);
    EXPECT_EQ(mgr.createAdvancedRoute(1), nullptr);
    EXPECT_EQ(mgr.createOffsetRoute(1, logic_pos(), 10, 1), nullptr);
  }
}

// init takes no path and finds the file through the config root, which therefore has to be set
// before the call.
TEST(RouteTable, InitReadsTheTableOfTheConfigFolder) {
  table_test::ScopedConfigRoot root(fish_test::fixtureRoot());
  RouteMgr mgr;
  ASSERT_TRUE(mgr.init());
  EXPECT_NE(mgr.find(11), nullptr);
}

TEST(RouteFactories, LivesComeFromTheFishMargins) {
  const RouteMgr& mgr = routes();
  table_test::ErrorLog log;
  auto line = mgr.createLineRoute(kMargin100, {1500, 450}, {100, 0});
  EXPECT_FLOAT_EQ(line->getLifeTime(), 2.0f);
  EXPECT_TRUE(log.lines().empty());
  // The true time with no margin would be (1600 - 1500) / 100 = 1 s; the missing row gives 60
  // instead of that.
  EXPECT_FLOAT_EQ(mgr.createLineRoute(kNoRow, {1500, 450}, {100, 0})->getLifeTime(), 60.0f);
  EXPECT_TRUE(log.contains("Fish_FishCFG"));

  auto delay = mgr.createDelayRoute(kLayer50, {0, 450}, {100, 0}, 1, 2, 3);
  // The life is both standing times, 1 and 3, plus 1600 / 100 = 16 s of travel. The 2 s move
  // between the stops is already part of the 16.
  EXPECT_FLOAT_EQ(delay->getLifeTime(), 1 + 3 + 16.0f);
  EXPECT_EQ(delay->getRouteParam(), (std::vector<float>{4, 0, 450, 100, 0, 1, 2, 3}));
  EXPECT_FLOAT_EQ(mgr.createDelayRoute(kNoRow, {0, 450}, {100, 0}, 1, 2, 3)->getLifeTime(), 1 + 3 + 60.0f);

  auto table = mgr.createAdvancedRoute(7);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->getLifeTime(), 40.0f);
  EXPECT_EQ(table->getRouteParam(), (std::vector<float>{2, 7}));
  EXPECT_EQ(mgr.createAdvancedRoute(12345), nullptr);
}

TEST(RouteFactories, DelayRouteWaitsMovesStandsAndMovesOn) {
  auto route = routes().createDelayRoute(kLayer50, {0, 450}, {100, 0}, 1, 2, 3);
  struct Stop {
    int ticks;  // of 0.1 s
    float x;
  };
  // Wait 1 s, move 2 s to x 200, stand 3 s until tick 60, then move on, reaching 300 at tick 70.
  // Ticks count from the start of the route, not from the previous stop.
  const Stop stops[] = {{10, 0}, {20, 100}, {30, 200}, {50, 200}, {60, 200}, {70, 300}};
  int ticked = 0;
  for (const Stop& s : stops) {
    for (; ticked < s.ticks; ++ticked) route->heartbeat(0.1f);
    EXPECT_NEAR(route->getPosition().x, s.x, 0.01f) << s.ticks;
    EXPECT_NEAR(route->getPosition().y, 450.0f, 0.01f) << s.ticks;
  }
  EXPECT_FALSE(route->hasEnded());
}

TEST(RouteFactories, ArcLegIsTimedFromWhereTheArcEnds) {
  // A quarter turn clockwise about (800, 450) from (900, 450): down to (800, 350), then
  // straight on along -x; the leg from there leaves the field widened by Layer 50 in 8.5 s.
  auto arc = routes().createRotateRoute(kLayer50, {800, 450}, {900, 450}, 90, 1, 100);
  EXPECT_EQ(arc->getRouteParam(), (std::vector<float>{3, 800, 450, 900, 450, 90, 1, 100}));
  EXPECT_NEAR(arc->getLifeTime(), 1 + 8.5f, 1e-3f);
  EXPECT_NEAR(arc->getAngle(), 180.0f, 1e-3f);
  for (int tick = 0; tick < 10; ++tick) arc->heartbeat(0.1f);
  // The stepped arc (heading turned before each move) stays within a chord of the circle.
  EXPECT_LT(arc->getPosition().distance({800, 350}), 12.0f);
  // Ten ticks of 9 degrees each carry the heading from 180 to 270, which is the -x direction of
  // the straight leg.
  EXPECT_NEAR(arc->getAngle(), 270.0f, 1e-3f);
  const logic_pos arcEnd = arc->getPosition();
  arc->heartbeat(0.1f);
  EXPECT_NEAR(arc->getPosition().x, arcEnd.x - 10.0f, 1e-3f);
  EXPECT_NEAR(arc->getPosition().y, arcEnd.y, 1e-3f);
  EXPECT_FLOAT_EQ(routes().createRotateRoute(kNoRow, {800, 450}, {900, 450}, 90, 1, 100)->getLifeTime(), 61.0f);
}

TEST(RouteFactories, EscapeRouteSpeedsUpUntilItLeavesInTime) {
  const RouteMgr& mgr = routes();
  auto quick = mgr.createEscapeRoute(kLayer50, {800, 450}, 90, 10);
  EXPECT_NEAR(quick->getVelocity().length(), 180.0f, 1e-3f);
  EXPECT_NEAR(quick->getLifeTime(), 800.0f / 180.0f, 1e-3f);

  // Each try multiplies the speed by 1.5 until the leave time fits the limit: 180, 270, then 405,
  // where 800 / 405 is just under 2 s.
  auto faster = mgr.createEscapeRoute(kLayer50, {800, 450}, 90, 2);  // 4.4 s, then 3.0, then 2.0
  EXPECT_NEAR(faster->getVelocity().length(), 180.0f * 1.5f * 1.5f, 1e-2f);

  // No speed can leave in 0 s, so the tries have to stop by themselves; the route still exists,
  // with a tiny life.
  auto stuck = mgr.createEscapeRoute(kLayer50, {800, 450}, 90, 0);
  EXPECT_EQ(stuck->getLifeTime(), 0.0001f);

  auto standing = mgr.createEscapeRoute(kLayer50, {800, 450}, 90, 100);  // leaves in 4.4 s: kept
  EXPECT_NEAR(standing->getLifeTime(), 800.0f / 180.0f, 1e-3f);

  table_test::ErrorLog log;
  auto unknown = mgr.createEscapeRoute(kNoRow, {1590, 450}, 90, 10);  // margin 0
  EXPECT_NEAR(unknown->getLifeTime(), 10.0f / 180.0f, 1e-4f);
  EXPECT_TRUE(log.contains("Fish_FishCFG"));
}

// A route's parameter list must be enough to make it again elsewhere at a given time. Both sides
// replay the same steps, so the floats are compared exactly; for the offset route the last
// parameter, 4242, restarts the same wander.
TEST(RouteFactories, RebuiltRoutesMatchTheirOriginals) {
  const RouteMgr& mgr = routes();
  const std::vector<RoutePtr> originals = {
      mgr.createLineRoute(kMargin100, {100, 200}, {80, -30}),
      mgr.createAdvancedRoute(11),
      mgr.createRotateRoute(kLayer50, {600, 400}, {700, 400}, 45, 3, 150),
      mgr.createDelayRoute(kMargin100, {0, 450}, {100, 20}, 1, 2, 3),
      mgr.createOffsetRoute(11, {25, -15}, 60, 4242),
  };
  for (const RoutePtr& original : originals) {
    ASSERT_NE(original, nullptr);
    const std::vector<int> params = asInts(original->getRouteParam());
    // The times must rise: the original is moved on in place, and advanceTo takes no step for a
    // time at or below the one reached. Each rebuilt route starts afresh.
    for (float time : {0.0f, 2.5f, 7.3f}) {
      // One fish kind serves all the lists, even the arc made with kLayer50, because the kind does
      // not affect the values compared here.
      RoutePtr rebuilt = mgr.createRouteByParam(kMargin100, params, time);
      ASSERT_NE(rebuilt, nullptr) << params[0];
      original->advanceTo(time);
      EXPECT_EQ(rebuilt->getPosition().x, original->getPosition().x) << params[0] << " at " << time;
      EXPECT_EQ(rebuilt->getPosition().y, original->getPosition().y) << params[0] << " at " << time;
      EXPECT_EQ(rebuilt->getAngle(), original->getAngle()) << params[0] << " at " << time;
      EXPECT_EQ(rebuilt->getRouteParam(), original->getRouteParam());
      EXPECT_EQ(rebuilt->getReached(), time);
    }
  }
}

TEST(RouteFactories, RebuildRefusesWhatItCannotMake) {
  const RouteMgr& mgr = routes();
  // Refused are the empty list, unknown table ids (12345), unknown route kinds (0 and 6) and, in
  // the last row, lists one number short: kind 1 needs four numbers after the kind and gets three.
  const std::vector<std::vector<int>> lists = {
      {}, {2, 12345}, {5, 12345, 0, 0, 10, 1}, {0, 1, 2}, {6, 1, 2, 3, 4, 5, 6, 7},
      {1, 100, 200, 80}, {2}, {3, 1, 2, 3, 4, 5, 6}, {4, 1, 2, 3, 4, 5, 6}, {5, 11, 0, 0, 10},
  };
  for (const auto& list : lists) {
    EXPECT_EQ(mgr.createRouteByParam(kMargin100, list, 3.0f), nullptr) << (list.empty() ? -1 : list[0]);
  }
}

}  // namespace

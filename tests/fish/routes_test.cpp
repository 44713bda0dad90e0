// The route kinds' motion: the fixed-step replay, segment following (table and built
// segments share it), and the offset route's wander and its own rand48 sequence.
#include <gtest/gtest.h>

#include <vector>

#include "common/fish/routemgr.h"
#include "fish_fixture.h"

namespace {

using namespace fish_space;

// A straight route that counts its steps.
class CountingRoute final : public BaseRoute {
 public:
  CountingRoute() : BaseRoute(logic_pos(0, 0), logic_pos(1, 0)) {}
  void update(float dt) override {
    ++steps;
    EXPECT_EQ(dt, BaseRoute::kStep);
    BaseRoute::update(dt);
  }
  int steps = 0;
};

const RouteData& routeData(int id) {
  fish_test::loadFixtureTables();
  const RouteData* data = RouteMgr::getInstance()->find(id);
  EXPECT_NE(data, nullptr) << id;
  static const RouteData none;
  return data ? *data : none;
}

TEST(RouteReplay, AdvanceRunsWholeStepsAndCapsAtSixtySeconds) {
  struct Case {
    float first;
    int steps;
    float later;  // at or below the time reached: no step
  };
  const Case cases[] = {{0.25f, 2, 0.25f}, {1.0f, 9, 0.5f}, {10.0f, 99, 10.0f}, {100.0f, 600, 90.0f}};
  for (const Case& c : cases) {
    CountingRoute route;
    route.advanceTo(c.first);
    EXPECT_EQ(route.steps, c.steps) << c.first;
    EXPECT_EQ(route.getReached(), c.first);
    route.advanceTo(c.later);
    EXPECT_EQ(route.steps, c.steps) << c.first;
    EXPECT_EQ(route.getReached(), c.first);
  }
}

TEST(RouteReplay, DroppedRestIsNotCarriedOver) {
  CountingRoute route;
  route.advanceTo(0.25f);
  route.advanceTo(0.3f);  // 0.05 s later: less than a step
  EXPECT_EQ(route.steps, 2);
  EXPECT_EQ(route.getReached(), 0.3f);
  route.advance(0.45f);
  EXPECT_EQ(route.steps, 3);
  route.advanceTo(-1.0f);
  EXPECT_EQ(route.steps, 3);
}

TEST(RouteKinds, StraightRouteIsFinishedFromTheStart) {
  BaseRoute route(logic_pos(10, 20), logic_pos(100, 0));
  EXPECT_TRUE(route.isFinished());
  EXPECT_EQ(route.getAngle(), 90.0f);
  EXPECT_EQ(route.getRouteParam(), (std::vector<float>{1, 10, 20, 100, 0}));
  route.heartbeat(0.5f);
  EXPECT_EQ(route.getPosition().x, 60.0f);
  EXPECT_FALSE(route.hasEnded());
}

// Positions the client must reproduce bit for bit: one route of each segment kind and an
// offset route with its wander, replayed to 7.3 s.
TEST(RouteKinds, ReplayedPositionsAreFrozen) {
  fish_test::loadFixtureTables();
  const RouteMgr& mgr = *RouteMgr::getInstance();
  struct Case {
    const char* name;
    RoutePtr route;
    float x, y, angle;
  };
  const Case cases[] = {
      {"table, gradients", mgr.createAdvancedRoute(11), 0x1.5f30d8p+9f, 0x1.fc7dap+4f, 150.0f},
      {"arc", mgr.createRotateRoute(2, {600, 400}, {700, 400}, 45, 3, 150), 0x1.1a1258p+6f, 0x1.8c0ec8p+9f, 315.0f},
      {"wait, move, stop", mgr.createDelayRoute(1, {0, 450}, {100, 20}, 1, 2, 3), 0x1.49fffcp+8f, 516.0f,
       0x1.3ac2a4p+6f},
      {"offset, wander", mgr.createOffsetRoute(11, {25, -15}, 60, 4242), 0x1.4cb27cp+9f, -0x1.b8faf8p+3f,
       0x1.2bd6cap+7f},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.route, nullptr) << c.name;
    c.route->advanceTo(7.3f);
    EXPECT_EQ(c.route->getPosition().x, c.x) << c.name;
    EXPECT_EQ(c.route->getPosition().y, c.y) << c.name;
    EXPECT_EQ(c.route->getAngle(), c.angle) << c.name;
  }
}

TEST(RouteSegments, OneStepCrossesSeveralSegmentBorders) {
  AdvancedRoute route(routeData(2));
  route.heartbeat(0.1f);
  // 0.05 s on the first segment, 0.02 s on the second, the rest on the third.
  logic_pos expected(0, 0);
  expected += degree_to_vector(90) * 100.0f * 0.05f;
  expected += degree_to_vector(90) * 200.0f * 0.02f;
  const float rest = (0.1f - 0.05f) - 0.02f;
  expected += degree_to_vector(0) * 300.0f * rest;
  EXPECT_EQ(route.getSegment(), 2);
  EXPECT_EQ(route.getPosition().x, expected.x);
  EXPECT_EQ(route.getPosition().y, expected.y);
  EXPECT_EQ(route.getAngle(), 0.0f);
  EXPECT_FALSE(route.hasEnded());
}

TEST(RouteSegments, HowTableRoutesEnd) {
  // No points: ended at once, standing on its start.
  AdvancedRoute empty(routeData(9));
  EXPECT_TRUE(empty.hasEnded());
  empty.advanceTo(5.0f);
  EXPECT_EQ(empty.getPosition().x, 300.0f);
  EXPECT_EQ(empty.getPosition().y, 200.0f);

  // A last point without a duration runs for ever.
  AdvancedRoute endless(routeData(1));
  endless.advanceTo(100.0f);
  EXPECT_FALSE(endless.hasEnded());
  EXPECT_NEAR(endless.getPosition().x, -100.0f + 600 * 10.0f, 0.5f);

  // A last point with a duration stops at its end, with the flag set.
  AdvancedRoute bounded(routeData(10));
  bounded.advanceTo(1.0f);
  EXPECT_TRUE(bounded.hasEnded());
  EXPECT_NEAR(bounded.getPosition().x, 50.0f, 1e-3f);
  const logic_pos stopped = bounded.getPosition();
  bounded.advanceTo(3.0f);
  EXPECT_EQ(bounded.getPosition().x, stopped.x);
}

TEST(RouteSegments, GradientTurnsAndSpeedsUpFromRest) {
  AdvancedRoute route(routeData(11));
  EXPECT_EQ(route.getSpeed(), 0.0f);
  route.advanceTo(0.8f);  // 7 steps into the 1.5 s gradient
  EXPECT_NEAR(route.getSpeed(), 120.0f * 0.7f / 1.5f, 1e-3f);
  EXPECT_NEAR(route.getAngle(), 60.0f * 0.7f / 1.5f, 1e-3f);
  route.advanceTo(2.05f);  // gradient over: the point's values exactly
  EXPECT_EQ(route.getSpeed(), 120.0f);
  EXPECT_EQ(route.getAngle(), 60.0f);
  EXPECT_FALSE(route.isFinished());
}

TEST(RouteOffset, WithoutRadiusItIsTheShiftedTableRoute) {
  const RouteData& data = routeData(11);
  OffsetRoute offset(data, logic_pos(30, -40), 0, 77);
  AdvancedRoute table(data);
  route_engine oneDraw(77);
  (void)rand_int_range(oneDraw, 0, 360);
  EXPECT_EQ(offset.getLifeTime(), 25.0f);
  EXPECT_EQ(offset.getRouteParam(), (std::vector<float>{5, 11, 30, -40, 0, 77}));
  for (float t : {0.5f, 1.7f, 4.0f, 9.3f}) {
    offset.advanceTo(t);
    table.advanceTo(t);
    EXPECT_EQ(offset.getPosition().x, table.getPosition().x + 30.0f) << t;
    EXPECT_EQ(offset.getPosition().y, table.getPosition().y - 40.0f) << t;
    EXPECT_EQ(offset.getAngle(), table.getAngle()) << t;
  }
  EXPECT_TRUE(offset.getEngine() == oneDraw);
}

TEST(RouteOffset, EqualArgumentsGiveEqualWanders) {
  const RouteData& data = routeData(1);
  OffsetRoute a(data, logic_pos(0, 10), 40, 1234);
  OffsetRoute b(data, logic_pos(0, 10), 40, 1234);
  OffsetRoute other(data, logic_pos(0, 10), 40, 1235);
  bool differs = false;
  for (int tick = 1; tick <= 300; ++tick) {
    a.heartbeat(0.1f);
    b.heartbeat(0.1f);
    other.heartbeat(0.1f);
    ASSERT_EQ(a.getPosition().x, b.getPosition().x) << tick;
    ASSERT_EQ(a.getPosition().y, b.getPosition().y) << tick;
    ASSERT_EQ(a.getAngle(), b.getAngle()) << tick;
    differs = differs || other.getPosition().y != a.getPosition().y;
    // The wander stays about the circle of its radius around the table position.
    EXPECT_LE(a.getOffset().length(), 40.0f * 2 + 1.0f);
  }
  EXPECT_TRUE(differs);
  EXPECT_GE(a.getAngle(), 0.0f);
}

TEST(RouteOffset, ZeroStepDoesNothing) {
  OffsetRoute route(routeData(1), logic_pos(0, 0), 40, 5);
  const logic_pos before = route.getPosition();
  route.heartbeat(0.0f);
  EXPECT_EQ(route.getPosition().x, before.x);
  EXPECT_EQ(route.getPosition().y, before.y);
}

}  // namespace

// Vector and route math: frozen results of the heading conversions (the client computes
// the same floats), leave times, and the rand48 helpers' draw sequences.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "common/fish/route_math.h"

namespace {

using namespace fish_space;

// Headings run clockwise from +y, so +x is 90 and -y about 180. The floats are compared exactly,
// so a more accurate π in vector_to_degree would fail here although the heading still looks right.
TEST(RouteMath, HeadingsOfVectorsAreFrozen) {
  struct Case {
    const char* name;
    logic_pos v;
    float heading;
  };
  const Case cases[] = {
      {"+x", {1, 0}, 90.0f},
      {"zero", {0, 0}, 90.0f},
      {"+y", {0, 1}, 0x1.ap-14f},            // about 0.0000992, from the rough π
      {"-y", {0, -1}, 0x1.67fff4p+7f},       // about 179.9999
      {"-x", {-1, 0}, -0x1.67ffccp+6f},      // about -89.9998: negative, not 270
      {"long +x", {250, 0}, 90.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(vector_to_degree(c.v), c.heading) << c.name;
}

TEST(RouteMath, VectorsOfHeadingsFollowTheRoughPi) {
  for (float heading : {0.0f, 90.0f, 180.0f, 270.0f, 33.5f, -45.0f}) {
    // The heading becomes a mathematical angle: 90 gives 0, which is +x, and 0 gives half the
    // rough π. That constant is about 0.0000037 above π, so the cosine at heading 0 falls just
    // below zero.
    const float a = (90.0f - heading) / 180.0f * 3.1415963f;
    const logic_pos v = degree_to_vector(heading);
    EXPECT_EQ(v.x, std::cos(a)) << heading;
    EXPECT_EQ(v.y, std::sin(a)) << heading;
  }
  EXPECT_EQ(degree_to_vector(0).x, -0x1.ebbbd2p-20f);  // about -0.0000018
  EXPECT_EQ(degree_to_vector(0).y, 1.0f);
  EXPECT_EQ(degree_to_vector(270).x, -1.0f);
  EXPECT_EQ(degree_to_vector(270).y, 0x1.ebbbd2p-19f);  // about 0.0000037
}

// 3, 4 has length 5 and becomes 0.6, 0.8. The zero vector has no length to divide by and must stay
// 0, 0 instead of turning into NaN.
TEST(RouteMath, NormalizeKeepsZeroAndUnitVectors) {
  struct Case {
    logic_pos in;
    logic_pos out;
  };
  const Case cases[] = {
      {{0, 0}, {0, 0}},
      {{1, 0}, {1, 0}},
      {{3, 4}, {0x1.333334p-1f, 0x1.99999ap-1f}},
      {{0, -2}, {0, -1}},
  };
  for (const Case& c : cases) {
    logic_pos v = c.in;
    v.normalize();
    EXPECT_EQ(v.x, c.out.x) << c.in.x << "," << c.in.y;
    EXPECT_EQ(v.y, c.out.y) << c.in.x << "," << c.in.y;
    EXPECT_EQ(c.in.get_normalized().x, c.out.x);
  }
}

// The field is 1600 by 900, widened by the margin: (1600 + 100 - 1500) / 100 = 2. 60 is the
// fallback when neither axis has a border ahead, not a cap: from 0, 0 at 1, 1 the axes need 1600
// and 900 s, and 900 is returned.
TEST(RouteMath, LeaveTimeIsTheEarlierAxis) {
  struct Case {
    const char* name;
    logic_pos pos, vel;
    float margin, seconds;
  };
  const Case cases[] = {
      {"centre, along +x", {800, 450}, {100, 0}, 0, 8},
      {"standing", {800, 450}, {0, 0}, 0, 60},
      {"slow diagonal above 60", {0, 0}, {1, 1}, 0, 900},
      {"margin widens", {1500, 450}, {100, 0}, 100, 2},
      {"towards -x", {800, 450}, {-100, 0}, 50, 8.5f},
      {"towards -y", {800, 450}, {0, -90}, 0, 5},
      {"already out both ways", {1700, 1000}, {10, 10}, 0, 60},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(calc_leave_time(c.pos, c.vel, c.margin), c.seconds) << c.name;
}

// A positive angle turns +x towards +y, so a point 100 along x from the pivot lands 100 along y.
// The rough π shifts it by about 0.0002 at this radius, within the tolerance.
TEST(RouteMath, RotateAboutTheOriginAndAPivot) {
  logic_pos v(100, 0);
  v.rotate(logic_pos(), -3.1415963f / 2);
  EXPECT_NEAR(v.x, 0.0f, 1e-3f);
  EXPECT_NEAR(v.y, -100.0f, 1e-3f);
  logic_pos w(900, 450);
  w.rotate(logic_pos(800, 450), 3.1415963f / 2);
  EXPECT_NEAR(w.x, 800.0f, 1e-3f);
  EXPECT_NEAR(w.y, 550.0f, 1e-3f);
}

// The square's border counts as inside: 15, 5 is exactly 5 away on both axes.
TEST(RouteMath, BordersAndEpsilonComparisons) {
  const logic_pos centre(10, 10);
  EXPECT_TRUE(centre.in_square({15, 5}, 5));
  EXPECT_FALSE(centre.in_square({15.001f, 10}, 5));
  EXPECT_TRUE(logic_pos(1, 1).equals({1 + 0.5e-7f, 1}));
  EXPECT_FALSE(logic_pos(0, 0).equals({1.1920929e-7f, 0}));
}

// One reversed axis is enough for clamp to throw: x runs from 2 to 1 in the static call, y from 3
// to 2 in the member call.
TEST(RouteMath, BadCallsOfTheCheckedOperationsThrow) {
  logic_pos out;
  EXPECT_THROW(logic_pos::add({1, 1}, {2, 2}, nullptr), std::exception);
  EXPECT_THROW(logic_pos::subtract({1, 1}, {2, 2}, nullptr), std::exception);
  EXPECT_THROW(logic_pos::clamp({1, 1}, {2, 0}, {1, 5}, &out), std::exception);
  EXPECT_THROW(out.clamp({0, 3}, {1, 2}), std::exception);
  logic_pos::clamp({-5, 9}, {0, 0}, {4, 4}, &out);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 4.0f);
}

// glibc's nrand48 with srand48's state layout: the seed above the low 16 bits 0x330E.
TEST(RouteRandom, EngineMatchesPosixNrand48) {
  for (int seed : {1, 40, 12345, 0x7fffffff, -7}) {
    route_engine engine;
    engine.seed(seed);
    // Unsigned keeps a negative seed's bits: -7 is 0xFFFFFFF9, giving the state words 0xFFF9 and
    // 0xFFFF.
    const auto bits = static_cast<unsigned>(seed);
    unsigned short state[3] = {0x330E, static_cast<unsigned short>(bits & 0xffff),
                               static_cast<unsigned short>(bits >> 16)};
    for (int draw = 0; draw < 8; ++draw) {
      EXPECT_EQ(static_cast<long>(engine()), nrand48(state)) << "seed " << seed << " draw " << draw;
    }
  }
}

TEST(RouteRandom, IntRangeSwapsReversedBounds) {
  route_engine forward(7), reversed(7);
  for (int i = 0; i < 50; ++i) {
    const int value = rand_int_range(forward, 0, 360);
    EXPECT_EQ(rand_int_range(reversed, 360, 0), value);
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 360);
  }
  // Both orders must also use up the same number of draws, or later values would drift apart.
  EXPECT_EQ(forward, reversed);
}

TEST(RouteRandom, RealRangeWithoutWidthStillDrawsOnce) {
  route_engine guarded(3), plain(3);
  for (double bound : {0.0, -0.25}) {
    EXPECT_EQ(rand_real_range(guarded, bound, bound), bound);
    plain();
    EXPECT_EQ(guarded, plain);
  }
  // Reversed real bounds are not swapped as the int range does: the first bound comes back, and
  // one draw is still spent.
  EXPECT_EQ(rand_real_range(guarded, 1.0, -1.0), 1.0);
  plain();
  EXPECT_EQ(guarded, plain);
  for (int i = 0; i < 20; ++i) {
    const double value = rand_real_range(guarded, -0.5, 0.5);
    EXPECT_GE(value, -0.5);
    EXPECT_LT(value, 0.5);
  }
}

}  // namespace

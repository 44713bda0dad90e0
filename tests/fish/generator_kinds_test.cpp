// The ten generator kinds against a recording listener: which fish, with which ids and
// route parameters, at which tick. Float outputs are frozen: the client rebuilds the
// same generator and must release the same routes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/fish/generators.h"
#include "fish_fixture.h"
#include "generator_recorder.h"
#include "table_test_support.h"

namespace {

using namespace fish_space;
using namespace fish_test;

// One expected release. The first value of route_param tells the route's form: 1 is followed by
// start x, start y and the velocity, 2 by a RouteData id. The remaining values depend on the form.
struct Golden {
  int id;
  int kind;
  std::vector<float> route_param;
};

// Compares in release order and without a float tolerance, so even a change in the last bit fails.
// The size check guards the indexing below, but a failing ASSERT leaves only this helper, and the
// calling test runs on.
void expectReleased(const RecordingListener& listener, const std::vector<Golden>& golden, const char* what) {
  ASSERT_EQ(listener.fish.size(), golden.size()) << what;
  for (std::size_t i = 0; i < golden.size(); ++i) {
    EXPECT_EQ(listener.fish[i].id, golden[i].id) << what << " #" << i;
    EXPECT_EQ(listener.fish[i].kind, golden[i].kind) << what << " #" << i;
    EXPECT_EQ(listener.fish[i].route_param, golden[i].route_param) << what << " #" << i;
  }
}

// Each tick() step is 0.1 s, so ten ticks make a second. Tests that run several generators give
// each its own listener, because the checks index releases from 0 and a shared one would mix them.
class GeneratorKinds : public ::testing::Test {
 protected:
  void SetUp() override { loadFixtureTables(); }
  RecordingListener listener;
};

TEST_F(GeneratorKinds, BurstCircle) {
  struct Case {
    const char* name;
    int row;
    std::vector<Golden> golden;
  };
  // The frozen row places five fish 72 degrees apart around (400, 300) at radius 60, each leaving
  // outwards at speed 120. Fish 1 starts at x = 400 + 60 * cos 72 = 418.54 with an x velocity of
  // 120 * cos 72 = 37.08, which are the hex values given.
  const Case cases[] = {
      {"count 0 releases one, radius 3 uses 10", 201, {{0, 5, {1, 810, 450, 100, 0}}}},
      {"frozen, special at 2",
       204,
       {{0, 5, {1, 0x1.ccp+8f, 0x1.2cp+8f, 0x1.ep+6f, 0}},
        {1, 5, {1, 0x1.a28a7ap+8f, 0x1.65103cp+8f, 0x1.28a7acp+5f, 0x1.c881ep+6f}},
        {2, 6, {1, 0x1.5f7578p+8f, 0x1.4f4458p+8f, -0x1.845438p+6f, 0x1.1a22c2p+6f}},
        {3, 5, {1, 0x1.5f758ap+8f, 0x1.08bb9p+8f, -0x1.8453b2p+6f, -0x1.1a237ep+6f}},
        {4, 5, {1, 0x1.a28a96p+8f, 0x1.e5df9ap+7f, 0x1.28a964p+5f, -0x1.c8819ap+6f}}}},
  };
  for (const Case& c : cases) {
    RecordingListener own;
    GeneratorPtr g = makeGenerator(c.row, own);
    tick(*g, own, 1);
    expectReleased(own, c.golden, c.name);
  }
}

TEST_F(GeneratorKinds, BurstCircleFacingTheCentre) {
  // At the centre atan2(0, 0) = 0; at (0, 0) atan2(450, 800) lies in the first quarter.
  for (int row : {202, 203}) {
    RecordingListener own;
    GeneratorPtr g = makeGenerator(row, own);
    tick(*g, own, 1);
    // Without this guard an empty release would make fish[0] invalid.
    ASSERT_FALSE(own.fish.empty());
    EXPECT_EQ(own.fish[0].kind, 6) << row;
    for (std::size_t i = 1; i < own.fish.size(); ++i) EXPECT_EQ(own.fish[i].kind, 5) << row;
  }
}

// Twelve fish stand 30 degrees apart on a circle of radius 100 around (800, 450). All share the
// velocity (100, 0), so the ring moves without changing shape. Fish 3, the special one, starts at
// about (800, 550); its x is really 800.0001, and such rounding belongs to the frozen values.
TEST_F(GeneratorKinds, Circle) {
  GeneratorPtr straight = makeGenerator(301, listener);
  tick(*straight, listener, 1);
  const std::vector<Golden> golden = {
      {0, 5, {1, 0x1.c2p+9f, 0x1.c2p+8f, 100, 0}},          {1, 5, {1, 0x1.bb4d2p+9f, 0x1.f3fffep+8f, 100, 0}},
      {2, 5, {1, 0x1.a90002p+9f, 0x1.0c4d1ep+9f, 100, 0}},  {3, 6, {1, 0x1.900004p+9f, 0x1.13p+9f, 100, 0}},
      {4, 5, {1, 0x1.770004p+9f, 0x1.0c4d22p+9f, 100, 0}},  {5, 5, {1, 0x1.64b2e4p+9f, 0x1.f4000cp+8f, 100, 0}},
      {6, 5, {1, 0x1.5ep+9f, 0x1.c2001p+8f, 100, 0}},       {7, 5, {1, 0x1.64b2dcp+9f, 0x1.90001p+8f, 100, 0}},
      {8, 5, {1, 0x1.76fff6p+9f, 0x1.6b65cap+8f, 100, 0}},  {9, 5, {1, 0x1.8ffff4p+9f, 0x1.5ep+8f, 100, 0}},
      {10, 5, {1, 0x1.a8fff4p+9f, 0x1.6b65b4p+8f, 100, 0}}, {11, 5, {1, 0x1.bb4d18p+9f, 0x1.8fffe6p+8f, 100, 0}},
  };
  expectReleased(listener, golden, "straight");

  RecordingListener table;
  GeneratorPtr onTable = makeGenerator(302, table, 7);
  tick(*onTable, table, 1);
  // On a table route the three fish get identical parameters, and only their ids differ, counted
  // on from the start id 7.
  expectReleased(table, {{7, 5, {2, 11}}, {8, 5, {2, 11}}, {9, 5, {2, 11}}}, "table route");
}

// Four fish start 90 degrees apart, 100 away from the centre. Unlike the straight ring, the
// parameters carry the centre (800, 450) as well as each fish's own start; the special third fish
// begins at (700, 450).
TEST_F(GeneratorKinds, SwirlingCircle) {
  GeneratorPtr g = makeGenerator(401, listener);
  tick(*g, listener, 1);
  const std::vector<Golden> golden = {
      {0, 5, {3, 800, 450, 0x1.c2p+9f, 0x1.c2p+8f, 90, 1, 100}},
      {1, 5, {3, 800, 450, 0x1.900004p+9f, 0x1.13p+9f, 90, 1, 100}},
      {2, 6, {3, 800, 450, 0x1.5ep+9f, 0x1.c2001p+8f, 90, 1, 100}},
      {3, 5, {3, 800, 450, 0x1.8ffff4p+9f, 0x1.5ep+8f, 90, 1, 100}},
  };
  expectReleased(listener, golden, "swirl");
}

TEST_F(GeneratorKinds, RowsOnALine) {
  GeneratorPtr g = makeGenerator(601, listener, 30);
  tick(*g, listener, 1);
  // The second row's value is the first row's 0.1 plus 0.5, added in float because the comparison
  // is exact. That row is also shifted by 50, half the spacing of 100, and its ids run on from the
  // first row's: 30 to 33, then 34 to 37.
  const float later = 0.5f + 0.1f;
  std::vector<Golden> golden;
  int id = 30;
  for (float x : {0.0f, 100.0f, 200.0f, 300.0f}) golden.push_back({id++, 5, {4, x, 0, 100, 0, 0.1f, 1, 2}});
  for (float x : {50.0f, 150.0f, 250.0f, 350.0f}) golden.push_back({id++, 5, {4, x, 0, 100, 0, later, 1, 2}});
  expectReleased(listener, golden, "rows");
}

TEST_F(GeneratorKinds, FixedPlacementsIgnoreAnIncompleteTriple) {
  GeneratorPtr g = makeGenerator(801, listener);
  tick(*g, listener, 1);
  expectReleased(listener, {{0, 5, {1, 10, 20, 100, 0}}, {1, 6, {1, 30, 40, 100, 0}}}, "placements");
}

// The last route parameter repeats the fish's id, so the same row with another start id gives
// other routes. A rebuilt generator must therefore begin at the same id.
TEST_F(GeneratorKinds, OffsetCopiesAreSeededWithTheirFishIds) {
  GeneratorPtr g = makeGenerator(901, listener, 40);
  tick(*g, listener, 1);
  expectReleased(listener,
                 {{40, 5, {5, 12, 0, 0, 20, 40}}, {41, 5, {5, 12, 10, 10, 20, 41}}, {42, 5, {5, 12, 20, 20, 20, 42}}},
                 "offsets");
  RecordingListener caller;
  GeneratorPtr own = makeGenerator(902, caller, 3, 11);  // "Param" names no route: the caller's
  tick(*own, caller, 1);
  expectReleased(caller, {{3, 5, {5, 11, 0, 0, 20, 3}}, {4, 5, {5, 11, 10, 10, 20, 4}}}, "caller's route");
}

TEST_F(GeneratorKinds, StreamReleasesEntryByEntry) {
  struct Case {
    const char* name;
    int row;
    // (tick of the release, fish kind) in order
    std::vector<std::pair<int, int>> releases;
  };
  const Case cases[] = {
      // First tick; about 1 s later; the next entry's own gap of 0.5 s after that.
      {"two entries", 101, {{1, 5}, {11, 5}, {16, 6}}},
      // The entry of count 0 goes negative and is never dropped: the next is never reached.
      {"entry of count 0", 102, {{1, 5}, {11, 5}}},
  };
  for (const Case& c : cases) {
    RecordingListener own;
    GeneratorPtr g = makeGenerator(c.row, own, 10);
    // Forty ticks are 4 s, well past the last expected release at tick 16, so a surplus fish would
    // show up in the count.
    tick(*g, own, 40);
    ASSERT_EQ(own.fish.size(), c.releases.size()) << c.name;
    for (std::size_t i = 0; i < c.releases.size(); ++i) {
      // Adding up 0.1 s steps in float may cross a gap one tick early or late, hence the tolerance
      // of 1.
      EXPECT_NEAR(own.fish[i].tick, c.releases[i].first, 1) << c.name << " #" << i;
      EXPECT_EQ(own.fish[i].kind, c.releases[i].second) << c.name << " #" << i;
      EXPECT_EQ(own.fish[i].id, 10 + static_cast<int>(i));
      EXPECT_EQ(own.fish[i].route_param, (std::vector<float>{1, 0, 450, 100, 0})) << c.name;
    }
    EXPECT_TRUE(g->isFinished()) << c.name;
  }
  RecordingListener table;
  GeneratorPtr onTable = makeGenerator(103, table);
  tick(*onTable, table, 10);
  expectReleased(table, {{0, 5, {2, 11}}, {1, 5, {2, 11}}}, "table route");
}

TEST_F(GeneratorKinds, StreamFastForwardKeepsTheLaterIds) {
  GeneratorPtr g = makeGenerator(101, listener, 10);
  g->fastForward(1.05f);  // the two kind-5 fish are out; the kind-6 one is 0.45 s away
  // The skipped fish never reach the listener but still use up ids 10 and 11.
  EXPECT_EQ(g->getNextId(), 12);
  EXPECT_EQ(g->getRemaining(), 1);
  // The last fish is due at 1.5 s. Three ticks lead to 1.35 s, still too early, and three more to
  // 1.65 s.
  tick(*g, listener, 3);
  EXPECT_TRUE(listener.fish.empty());
  tick(*g, listener, 3);
  ASSERT_EQ(listener.fish.size(), 1u);
  EXPECT_EQ(listener.fish[0].id, 12);
  EXPECT_EQ(listener.fish[0].kind, 6);
}

TEST_F(GeneratorKinds, Waves) {
  GeneratorPtr g = makeGenerator(501, listener, 0);
  tick(*g, listener, 1);
  expectReleased(listener,
                 {{0, 5, {1, 0, 100, 0, 100}}, {1, 5, {1, 100, 100, 0, 100}}, {2, 5, {1, 200, 100, 0, 100}},
                  {3, 5, {1, 300, 100, 0, 100}}},
                 "first wave");
  // The first wave leaves in the first tick and the next one a second later. Ten ticks in all must
  // show only the first wave; two more leave room for float rounding.
  tick(*g, listener, 9);
  EXPECT_EQ(listener.fish.size(), 4u);
  tick(*g, listener, 2);
  EXPECT_EQ(listener.fish.size(), 8u);
}

TEST_F(GeneratorKinds, WavesFastForwardSkipsWholeWaves) {
  GeneratorPtr g = makeGenerator(501, listener, 100);
  g->fastForward(2.5f);  // waves at 0, 1 and 2 s are out
  EXPECT_EQ(g->getNextId(), 100 + 3 * 4);
  EXPECT_EQ(g->getRemaining(), 20 - 3 * 4);
  EXPECT_EQ(g->getElapsed(), 2.5f);
  // From 2.5 s, four ticks lead to 2.9 s, before the wave due at 3 s, and two more pass it. Its
  // ids start at 112 because three skipped waves of four used 100 to 111.
  tick(*g, listener, 4);
  EXPECT_TRUE(listener.fish.empty());
  tick(*g, listener, 2);  // 0.5 s after the fast-forward
  ASSERT_EQ(listener.fish.size(), 4u);
  EXPECT_EQ(listener.ids(), (std::vector<int>{112, 113, 114, 115}));
}

TEST_F(GeneratorKinds, ScatterBurstsAreFrozenAndRepeatable) {
  GeneratorPtr g = makeGenerator(701, listener);
  tick(*g, listener, 1);
  // The fish leave in pairs around the four quarter-turn headings. The jitter turns a fish but
  // keeps its speed: fish 0 has a velocity of about (145.7, -35.7), whose length is still 150.
  const std::vector<Golden> golden = {
      {0, 5, {1, 800, 450, 0x1.2366b8p+7f, -0x1.1d3edep+5f}}, {1, 5, {1, 800, 450, 0x1.2bea34p+7f, -0x1.c972f8p+1f}},
      {2, 5, {1, 800, 450, -0x1.a298c8p+4f, 0x1.2766d2p+7f}}, {3, 5, {1, 800, 450, 0x1.9bb29p+3f, 0x1.2ae4fcp+7f}},
      {4, 5, {1, 800, 450, -0x1.2bd2d8p+7f, -0x1.49285cp+2f}}, {5, 5, {1, 800, 450, -0x1.21d988p+7f, 0x1.3581a6p+5f}},
      {6, 5, {1, 800, 450, -0x1.86d344p+4f, -0x1.27fedcp+7f}}, {7, 5, {1, 800, 450, 0x1.30c7cep+5f, -0x1.22299cp+7f}},
  };
  expectReleased(listener, golden, "first burst");

  RecordingListener first, second;
  GeneratorPtr a = makeGenerator(701, first, 5);
  GeneratorPtr b = makeGenerator(701, second, 5);
  tick(*a, first, 30);
  // The two generators share nothing but the row and the start id, so equal routes show that the
  // draws come from a fixed seed and not from shared state.
  tick(*b, second, 30);
  ASSERT_EQ(first.fish.size(), 24u);
  ASSERT_EQ(second.fish.size(), 24u);
  for (std::size_t i = 0; i < first.fish.size(); ++i) {
    EXPECT_EQ(first.fish[i].id, second.fish[i].id);
    EXPECT_EQ(first.fish[i].route_param, second.fish[i].route_param) << i;
    EXPECT_EQ(first.fish[i].tick, second.fish[i].tick) << i;
  }
  EXPECT_NE(first.fish[8].route_param, first.fish[0].route_param);  // the engine runs on
}

TEST_F(GeneratorKinds, ScatterFastForward) {
  GeneratorPtr past = makeGenerator(701, listener, 0);
  auto* scatter = static_cast<CircleRandGenerator*>(past.get());
  // If 21 bursts are counted, the number left is 3 - 21 = -18 and the next id is 21 * 8 = 168. The
  // checks derive the id from getBursts() instead of fixing it, as float steps may shift the
  // count. A negative remainder must still count as finished.
  past->fastForward(10.0f);  // bursts at 0, 0.5, ..., 10: counting past the three there are
  EXPECT_LT(scatter->getBursts(), 0);
  EXPECT_LT(past->getRemaining(), 0);
  EXPECT_EQ(past->getNextId(), (3 - scatter->getBursts()) * 8);
  EXPECT_TRUE(past->isFinished());
  // The engine equals a freshly seeded one, so skipping bursts makes no draws.
  EXPECT_TRUE(scatter->getEngine() == route_engine(CircleRandGenerator::kSeed));

  // Interval 0: it stops when the bursts are used up.
  GeneratorPtr zero = makeGenerator(703, listener, 0);
  zero->fastForward(5.0f);
  EXPECT_EQ(static_cast<CircleRandGenerator*>(zero.get())->getBursts(), 0);
  EXPECT_EQ(zero->getRemaining(), 0);
  EXPECT_EQ(zero->getNextId(), 24);
  EXPECT_TRUE(zero->isFinished());
}

TEST_F(GeneratorKinds, ScatterWithoutJitterStillDrawsOncePerFish) {
  for (int row : {702, 704}) {
    RecordingListener own;
    GeneratorPtr g = makeGenerator(row, own);
    tick(*g, own, 1);
    ASSERT_EQ(own.fish.size(), 8u);
    for (std::size_t i = 0; i < own.fish.size(); ++i) {
      // Integer division pairs the fish: 0 and 1 head at 0, 2 and 3 at a quarter turn. The order
      // of the float operations matters, as the result is compared exactly.
      const float heading = static_cast<float>(i / 2) * ((2.0f * kRoutePi) / 4.0f);
      const logic_pos velocity = logic_pos::from_angle(heading) * 150.0f;
      EXPECT_EQ(own.fish[i].route_param, (std::vector<float>{1, 800, 450, velocity.x, velocity.y})) << row << " #" << i;
    }
    // Eight fish must have moved the engine by exactly eight steps even though no jitter is
    // applied. Leaving the draw out for such rows would change the engine state that later bursts
    // start from.
    route_engine drawn(CircleRandGenerator::kSeed);
    drawn.discard(8);
    EXPECT_TRUE(static_cast<CircleRandGenerator*>(g.get())->getEngine() == drawn) << row;
  }
}

TEST_F(GeneratorKinds, ScheduleStartsEachSubGeneratorWithItsSlice) {
  GeneratorPtr g = makeGenerator(1001, listener, 200);
  ASSERT_EQ(g->getRemaining(), 20 + 2);
  tick(*g, listener, 1);
  ASSERT_EQ(listener.fish.size(), 4u);  // A's first wave in the first tick
  EXPECT_EQ(listener.fish[0].id, 200);
  tick(*g, listener, 30);
  // B, the placements at (10, 20) and (30, 40), two seconds after A, with the ids after A's 20.
  std::vector<int> placementIds;
  int placementTick = 0;
  for (const ReleasedFish& f : listener.fish) {
    // Picks out B's fish by their start y of 20 or 40, since the listener does not record which
    // sub-generator released a fish.
    if (f.route_param[2] != 20.0f && f.route_param[2] != 40.0f) continue;
    placementIds.push_back(f.id);
    placementTick = f.tick;
  }
  // Each sub-generator's ids are set aside in advance: B gets 220 and 221 although A still has
  // waves to release from its slice 200 to 219.
  EXPECT_EQ(placementIds, (std::vector<int>{220, 221}));
  EXPECT_NEAR(placementTick, 1 + 20, 1);
  EXPECT_FALSE(g->isFinished());  // A's last wave comes at 4 s
  tick(*g, listener, 20);
  EXPECT_EQ(listener.fish.size(), 22u);
  EXPECT_TRUE(g->isFinished());
}

TEST_F(GeneratorKinds, ScheduleFastForwardKeepsTheLaterFishIds) {
  RecordingListener whole, late;
  GeneratorPtr fromStart = makeGenerator(1001, whole, 200);
  GeneratorPtr rebuilt = makeGenerator(1001, late, 200);
  // Both 1.55 s and the other generator's 1.5 s lie between A's waves at 1 and 2 s, so the same
  // eight fish are out on both sides. Only ids are compared, so the difference of 0.05 s does no
  // harm.
  rebuilt->fastForward(1.55f);
  tick(*fromStart, whole, 15);  // 1.5 s
  const std::size_t before = whole.fish.size();
  tick(*fromStart, whole, 50);
  tick(*rebuilt, late, 50);
  std::vector<int> wholeLater;
  for (std::size_t i = before; i < whole.fish.size(); ++i) wholeLater.push_back(whole.fish[i].id);
  EXPECT_EQ(late.ids(), wholeLater);
  EXPECT_EQ(late.ids().size(), 22u - 8u);  // A's waves at 0 and 1 s were out before
  std::vector<int> ids = late.ids();
  // Release order is not id order, because B's 220 and 221 come out before A's last waves. Sorting
  // gives the range: 200 to 207 are gone, so 208 to 221 remain.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids.front(), 208);
  EXPECT_EQ(ids.back(), 221);
  EXPECT_TRUE(rebuilt->isFinished());
}

TEST_F(GeneratorKinds, ScheduleSkipsAPairWithoutAGenerator) {
  // Has to exist before the generator is made, since the error is logged during creation.
  table_test::ErrorLog log;
  GeneratorPtr g = makeGenerator(1002, listener, 0);
  EXPECT_TRUE(log.contains("999"));
  EXPECT_EQ(g->getRemaining(), 4);
  tick(*g, listener, 15);
  // The skipped pair takes no ids either, so the second placements follow on directly with 2 and
  // 3.
  EXPECT_EQ(listener.ids(), (std::vector<int>{0, 1, 2, 3}));
  // The skipped pair's delay goes with it: the second placements start 1 s after the first.
  EXPECT_NEAR(listener.fish[2].tick, listener.fish[0].tick + 10, 1);
  EXPECT_TRUE(g->isFinished());
}

// 1004 names itself; 1005 and 1006 name each other; 1007 names 1005 and then 801.
TEST_F(GeneratorKinds, ScheduleThatLeadsBackToItselfIsRefused) {
  struct Case {
    int row;
    bool made;
    const char* logged;  // the refused row the error line names
    std::vector<int> ids;
  };
  // Refusal works at the level of the row that loops: 1007 loses its pair of 1005 but is still
  // made and releases the two fish of 801. Row 1001 is the counter-check, a schedule without a
  // loop that must log nothing.
  const Case cases[] = {
      {1004, false, "generator 1004:", {}},
      {1005, false, "generator 1005:", {}},
      {1006, false, "generator 1006:", {}},
      {1007, true, "generator 1005:", {0, 1}},  // keeps its pair of 801
      {1001, true, nullptr, {}},
  };
  for (const Case& c : cases) {
    table_test::ErrorLog log;
    RecordingListener own;
    GeneratorPtr g = makeGenerator(c.row, own, 0);
    ASSERT_EQ(g != nullptr, c.made) << c.row;
    if (c.logged) {
      EXPECT_TRUE(log.contains(c.logged)) << c.row;
    } else {
      EXPECT_TRUE(log.lines().empty()) << c.row;
    }
    // Refused rows have no generator to tick, and 1001 is here only for its empty log.
    if (!g || c.ids.empty()) continue;
    tick(*g, own, 10);
    EXPECT_EQ(own.ids(), c.ids) << c.row;
    EXPECT_TRUE(g->isFinished()) << c.row;
  }
}

TEST_F(GeneratorKinds, ScheduleMovesItsPendingSubGenerators) {
  GeneratorPtr g = makeGenerator(1003, listener, 0);
  // Set before the first tick, while both sub-generators are still waiting, so the new position
  // has to reach each of them when it starts.
  g->setStartPos(logic_pos(300, 200));
  EXPECT_EQ(g->getStartPos().x, 300.0f);
  // Twelve ticks, or 1.2 s, are enough for both sub-generators to release, 6 and 8 fish.
  tick(*g, listener, 12);
  ASSERT_EQ(listener.fish.size(), 6u + 8u);
  for (const ReleasedFish& f : listener.fish) {
    const logic_pos start(f.route_param[1], f.route_param[2]);
    // Measures each straight route's start against the new centre. A fish that still started from
    // (800, 450) would be about 559 away.
    EXPECT_LE(start.distance({300, 200}), 50.5f) << f.id;
  }
}

}  // namespace

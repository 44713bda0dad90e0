// The normal spawner in normal time: the filling step, route picking and the call-up
// and power-card checks, driven through the scene's ticks.
#include <set>

#include "fish_logic.pb.h"
#include "fish_type_def.pb.h"
#include "game_brinemor/lobby/logic_room.h"
#include "spawn_fixture.h"

namespace spawn_test {
namespace {

using fish_space::normal_out_fish;
namespace out_fish_spawn = fish_space::out_fish_spawn;

const std::set<int32_t> kGroupRoutes = {1, 3};
const char* const kGeneratorMissing = "fish_generator_mgr::create_generator，找不到[999]对应数据";

// Counts lines, not occurrences: a line that holds the text twice adds one. It reads the whole
// log, which SetUp() has emptied, so the number covers the running test only.
int count_errors(module_test::LineLog& log, const std::string& part) {
  int n = 0;
  for (const std::string& line : log.error_lines()) n += line.find(part) != std::string::npos ? 1 : 0;
  return n;
}

TEST_F(SpawnTest, FirstTickFillsUpToTheTargetWithinTheCaps) {
  struct Case {
    const char* name;
    int room;
    int64_t player;
    std::size_t created;
  } cases[] = {
      {"one fish row", kFillRoom, 9701, 5},
      {"OutMaxCount 3", kCappedRoom, 9702, 3},
  };
  for (const Case& c : cases) {
    // Equal bounds leave no range for the target, so it is exactly 5: the first room creates all
    // five, the second stops at its cap of 3.
    set_band(5, 5, 5);
    logic_scene& scene = seat(c.room, c.player);
    // A tick far shorter than the 1 s interval is enough, because the spawn timer of a new scene
    // already stands at 1 s.
    scene.heartbeat(0.05);
    const auto created = queued<fish_protocols::packetl2c_bc_create_fish>(*scene.get_table(), kCreateFish);
    ASSERT_EQ(created.size(), c.created) << c.name;
    for (std::size_t i = 0; i < created.size(); ++i) {
      EXPECT_EQ(created[i].fish_info().id(), static_cast<int32_t>(i + 1)) << c.name;
      EXPECT_EQ(created[i].fish_info().fish_id(), 5) << c.name;
      EXPECT_TRUE(kGroupRoutes.count(created[i].fish_info().route_id())) << c.name;
      EXPECT_FALSE(created[i].has_reason()) << c.name;
    }
  }
}

TEST_F(SpawnTest, LiveFishAboveTheTargetStartNothingAndTheStepStartsAtMostItsCount) {
  logic_scene& full = seat(kFillRoom, 9701);
  add_fish(full, 40);
  full.get_table()->flush_msgs();
  set_band(35, 35, 5);
  full.heartbeat(0.05);
  EXPECT_EQ(count_queued(*full.get_table(), kCreateFish), 0u) << "40 live, target 35";

  full.get_fish_mgr()->clear();
  add_fish(full, 30);
  full.get_table()->flush_msgs();
  // The sea is 15 fish short, yet one step starts only 3. The 1 s tick covers the whole interval,
  // so a step is due whatever the last one left on the timer.
  set_band(45, 45, 3);
  full.heartbeat(1.0);
  EXPECT_EQ(count_queued(*full.get_table(), kCreateFish), 3u) << "30 live, target 45, count 3";

  // Every attempt of a generator row without its generator fails and is logged: the step
  // makes its 2 x 3 attempts and starts nothing.
  logic_scene& bad = seat(kBadGeneratorRoom, 9702);
  // The band of 45 with count 3 still applies, as it lives in globals and not in the room.
  bad.heartbeat(0.05);
  EXPECT_EQ(count_errors(world.log(), kGeneratorMissing), 6);
  EXPECT_EQ(bad.get_fish_generator_mgr()->get_generator_count(), 0);
}

TEST_F(SpawnTest, FrozenSceneStartsNothingWhileTheSpawnTimerGrows) {
  set_band(5, 5, 5);
  logic_scene& scene = seat(kFillRoom);
  // The freeze outlasts the two 1 s ticks by 0.5 s, just what the last tick takes. The timer then
  // goes to 0 and is not lowered by one interval, so the time spent frozen is not made up by
  // further steps.
  scene.freeze(2.5, false);
  scene.get_table()->flush_msgs();
  scene.heartbeat(1.0);
  scene.heartbeat(1.0);
  EXPECT_EQ(count_queued(*scene.get_table(), kCreateFish), 0u);
  EXPECT_DOUBLE_EQ(normal(scene).get_spawn_timer(), 3.0) << "1 s at the start plus two frozen ticks";
  scene.heartbeat(0.5);  // the freeze ends in the fish manager's tick, before the spawner
  EXPECT_EQ(count_queued(*scene.get_table(), kCreateFish), 5u);
  EXPECT_DOUBLE_EQ(normal(scene).get_spawn_timer(), 0.0);
}

// With a free route the pick is the first one from the start index on, and it is added to the set.
// When all are taken the result is the last route of the wrapped order: from index 2 that order is
// 13, 14, 11, 12 and gives 12, from index 0 it ends on 14.
TEST(RoutePick, ScansFromTheStartAndLeavesAFullSetAlone) {
  const std::vector<int> four = {11, 12, 13, 14};
  struct Case {
    const char* name;
    std::set<int32_t> in_use;
    int start;
    int32_t route;
    std::set<int32_t> after;
  } cases[] = {
      {"free start", {}, 2, 13, {13}},
      {"wraps past the end", {14}, 3, 11, {11, 14}},
      {"all in use, start 2", {11, 12, 13, 14}, 2, 12, {11, 12, 13, 14}},
      {"all in use, start 0", {11, 12, 13, 14}, 0, 14, {11, 12, 13, 14}},
  };
  for (Case& c : cases) {
    EXPECT_EQ(out_fish_spawn::pick_route_from(four, c.start, c.in_use), c.route) << c.name;
    EXPECT_EQ(c.in_use, c.after) << c.name;
  }
  std::set<int32_t> none;
  EXPECT_EQ(out_fish_spawn::pick_route_from({}, 0, none), 0);
  EXPECT_EQ(out_fish_spawn::pick_route(99, none), 0) << "no such route group";
}

TEST_F(SpawnTest, RoutesInUseEmptyOnlyWhenAFillingStepFindsMoreThanTen) {
  struct Case {
    const char* name;
    int32_t ids;
    int band;
    bool kept;
  } cases[] = {
      {"ten ids", 10, 1, true},
      {"eleven ids", 11, 1, false},
      {"eleven ids, nothing to start", 11, 0, true},
  };
  logic_scene& scene = seat(kFillRoom);
  // A reference to the spawner's own set, so what the test inserts is what the next step sees.
  std::set<int32_t>& in_use = normal(scene).routes_in_use();
  for (const Case& c : cases) {
    scene.get_fish_mgr()->clear();
    in_use.clear();
    // Ids from 100 up can't clash with routes 1 and 3, which the step may add itself, so id 100
    // alone tells whether the old set survived.
    for (int32_t id = 100; id < 100 + c.ids; ++id) in_use.insert(id);
    set_band(c.band, c.band, 1);
    scene.heartbeat(1.0);
    EXPECT_EQ(in_use.count(100) == 1, c.kept) << c.name;
  }
}

TEST_F(SpawnTest, CallUpAndPowerCardChecks) {
  logic_scene& scene = seat(kPhaseRoom);
  normal_out_fish& spawner = normal(scene);
  EXPECT_EQ(spawner.can_call_up(), 1) << "20 s before the phase, no called-up fish";

  add_fish(scene, 3, true);  // above "fishMany" 2
  EXPECT_EQ(spawner.can_call_up(), 116);
  EXPECT_EQ(spawner.can_use_power_card(), 1) << "the power card skips the called-up count";
  // Three called-up fish are still live, so both refusals apply and the code returned shows which
  // is tested first.
  scene.start_boss_scene(10.0f, 30);
  EXPECT_EQ(spawner.can_call_up(), 112) << "the boss scene is tested first";
  scene.end_boss_scene();
  scene.get_fish_mgr()->clear();

  for (int i = 0; i < 31; ++i) scene.heartbeat(0.5);  // 15.5 s: 4.5 s left, "FishArrayTime" 5
  EXPECT_EQ(spawner.can_call_up(), 112) << "too close to the next phase";
  EXPECT_EQ(spawner.can_use_power_card(), 112);
  // Starts the phase at once; ten ticks of 0.5 s then use up its 5 s warning.
  spawner.change_large_fish(false);
  EXPECT_EQ(spawner.can_call_up(), 112) << "the large fish is not out yet";
  for (int i = 0; i < 10; ++i) scene.heartbeat(0.5);
  EXPECT_EQ(spawner.get_large_fish_countdown(), normal_out_fish::kLargeFishOut);
  EXPECT_EQ(spawner.can_call_up(), 1) << "the large fish is out";
}

TEST_F(SpawnTest, CallUpIgnoresTheCapsAndWithoutRowsCreatesNothing) {
  logic_scene& capped = seat(kCappedRoom, 9701);
  EXPECT_EQ(normal(capped).call_up(9701), 1);
  const auto created = queued<fish_protocols::packetl2c_bc_create_fish>(*capped.get_table(), kCreateFish);
  ASSERT_EQ(created.size(), 1u) << "the call-up row's OutMaxCount is 0";
  EXPECT_EQ(created[0].reason(), 1);
  EXPECT_EQ(created[0].ownerplayerid(), 9701);
  EXPECT_EQ(capped.get_fish_mgr()->count_flagged(), 1);

  // No call-up row exists here and the result is still 1, so that value doesn't tell that a fish
  // came.
  logic_scene& plain = seat(kFillRoom, 9702);
  EXPECT_EQ(normal(plain).call_up(9702), 1);
  EXPECT_EQ(count_queued(*plain.get_table(), kCreateFish), 0u);
}

}  // namespace
}  // namespace spawn_test

// The normal spawner's large-fish phases, boss, timed groups and triggers, the room's
// spawn rows, the emptied table and the pirate mode, driven through the scene's ticks.
#include <algorithm>

#include "fish_def.pb.h"
#include "fish_legendaryfish_palace.pb.h"
#include "fish_logic.pb.h"
#include "fish_type_def.pb.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/spawn/pirate_out_fish.h"
#include "game_brinemor/tables/fish_largefishcfg.h"
#include "spawn_fixture.h"
#include "host/host_records.h"

namespace spawn_test {
namespace {

using fish_space::normal_out_fish;
using fish_space::pirate_out_fish;
using fish_protocols::packetl2c_bc_finish_boss_scene;

constexpr uint16_t kCreateGenerator = fish_protocols::e_mst_l2c_bc_create_generator;
constexpr uint16_t kChangeScene = fish_protocols::e_mst_l2c_bc_change_scene;
constexpr uint16_t kSceneTime = fish_protocols::e_mst_l2c_bc_scene_time;
constexpr uint16_t kFinishBoss = fish_protocols::e_mst_l2c_bc_finish_boss_scene;
constexpr uint16_t kSceneBackground = fish_protocols::e_mst_l2c_bc_change_scene_bg;
constexpr int32_t kTimedGroup = 60;
constexpr int32_t kBossKind = 30;

// Walks one whole phase in 0.5 s ticks: the scene change at tick 40 (20 s), the large fish at tick
// 50 (25 s) after a 5 s warning, and the return to filling once nothing of the phase is left. The
// queue is flushed between the stages, because a count reads all that is still in it.
TEST_F(SpawnTest, LargeFishPhaseWarnsLetsItsFishInAndWaitsForAnEmptySea) {
  set_band(2, 2, 2);
  logic_scene& scene = seat(kPhaseRoom);
  logic_table& t = *scene.get_table();
  normal_out_fish& spawner = normal(scene);
  int scene_change_tick = 0;
  for (int tick = 1; tick <= 40 && !scene_change_tick; ++tick) {
    scene.heartbeat(0.5);
    if (count_queued(t, kChangeScene)) scene_change_tick = tick;
    t.flush_msgs();
  }
  EXPECT_EQ(scene_change_tick, 40) << "at 20.0 s";
  EXPECT_TRUE(spawner.is_large_fish_on());
  ASSERT_TRUE(spawner.get_current_large_fish());
  EXPECT_EQ(spawner.get_current_large_fish()->mID, 1) << "the first listed row";

  // Ticks 41 to 49 end at 24.5 s, still inside the warning, so no generator may have been
  // announced yet.
  for (int tick = 41; tick < 50; ++tick) {
    scene.heartbeat(0.5);
    EXPECT_EQ(count_queued(t, kCreateGenerator), 0u) << tick;
  }
  EXPECT_EQ(count_queued(t, kCreateFish), 0u) << "no filling during the warning";
  EXPECT_EQ(count_queued(t, kSceneTime), 0u);
  // The old fish are still live here, so their highest id marks the border: later fish get higher
  // ids, and after the clearing no id at or below it may remain.
  uint32_t last_filled_id = 0;
  for (const auto& [id, fish] : scene.get_fish_mgr()->get_fishes()) last_filled_id = std::max(last_filled_id, id);
  EXPECT_GT(last_filled_id, 0u) << "filled before the phase";
  scene.heartbeat(0.5);  // 25.0 s
  const auto times = queued<fish_protocols::packetl2c_bc_scene_time>(t, kSceneTime);
  ASSERT_EQ(times.size(), 1u);
  EXPECT_EQ(times[0].scene_time(), 25);
  const auto gens = queued<fish_protocols::packetl2c_bc_create_generator>(t, kCreateGenerator);
  ASSERT_EQ(gens.size(), 1u);
  EXPECT_EQ(gens[0].generator_id(), 502);
  EXPECT_EQ(gens[0].route_id(), 0);
  EXPECT_TRUE(gens[0].is_flash()) << "the large fish comes flashing";
  for (const auto& [id, fish] : scene.get_fish_mgr()->get_fishes()) {
    EXPECT_GT(id, last_filled_id) << "the sea was cleared for the large fish";
  }
  t.flush_msgs();

  for (int tick = 0; tick < 10; ++tick) scene.heartbeat(0.5);
  EXPECT_TRUE(spawner.is_large_fish_on()) << "the generator still runs";
  EXPECT_EQ(count_queued(t, kCreateFish), 0u);
  // Takes away what held the phase before the called-up fish is added; the other order would
  // remove that fish too.
  scene.clear_fish();
  add_fish(scene, 1, true);  // a called-up fish does not hold the phase
  t.flush_msgs();
  scene.heartbeat(0.5);
  EXPECT_FALSE(spawner.is_large_fish_on());
  EXPECT_DOUBLE_EQ(spawner.get_phase_timer(), 0.0);
  // The called-up fish doesn't hold the phase but counts as live for the filling, so a target of 2
  // leaves one to start.
  scene.heartbeat(0.5);
  EXPECT_EQ(count_queued(t, kCreateFish), 1u) << "filling again: target 2, one live";
  EXPECT_EQ(count_queued(t, kFinishBoss), 0u) << "no boss scene, no finish notice";
}

// Three ways in: at the cap a sure draw still gives no boss, below it the draw decides, and the
// force flag passes the cap. The second half follows a death through its two notices, the first at
// once with the fish kind, the second with boss id 0 when the phase ends.
TEST_F(SpawnTest, BossComesByChanceOrForceAndItsDeathEndsThePhase) {
  logic_scene& scene = seat(kBossRoom);
  logic_table& t = *scene.get_table();
  logic_room& room = *as_logic_room(t.get_room());
  normal_out_fish& spawner = normal(scene);
  room.fs<short>(room_field::BossCount).set(3);
  room.fs<short>(room_field::MaxBossCount).set(3);
  room.fs<short>(room_field::CreateBossRand).set(10000);
  for (int i = 0; i < 20; ++i) {
    spawner.change_large_fish(false);
    EXPECT_EQ(spawner.get_current_boss_id(), -1);
    EXPECT_FALSE(scene.is_boss_scene());
  }
  room.fs<short>(room_field::MaxBossCount).set(4);
  spawner.change_large_fish(false);
  EXPECT_EQ(spawner.get_current_boss_id(), 7) << "below the cap and a sure draw";
  room.fs<short>(room_field::MaxBossCount).set(3);
  spawner.end_large_fish();
  scene.end_boss_scene();

  spawner.change_large_fish(true);
  EXPECT_EQ(spawner.get_current_boss_id(), 7);
  EXPECT_TRUE(scene.is_boss_scene());
  for (int i = 0; i < 4; ++i) scene.heartbeat(0.5);
  ASSERT_EQ(spawner.get_large_fish_countdown(), normal_out_fish::kLargeFishOut);
  t.flush_msgs();

  scene.get_out_fish_mgr()->on_fish_die(kBossKind);
  auto notices = queued<packetl2c_bc_finish_boss_scene>(t, kFinishBoss);
  ASSERT_EQ(notices.size(), 1u) << "at once";
  EXPECT_EQ(notices[0].notify_type(), 1);
  EXPECT_EQ(notices[0].boss_id(), kBossKind);
  t.flush_msgs();
  for (int i = 0; i < 4; ++i) scene.heartbeat(1.0);
  EXPECT_EQ(scene.get_fish_generator_mgr()->get_generator_count(), 1) << "4 s after the death";
  scene.heartbeat(1.0);
  EXPECT_EQ(scene.get_fish_generator_mgr()->get_generator_count(), 0) << "cleared 5 s after the death";
  EXPECT_TRUE(spawner.is_large_fish_on());
  EXPECT_EQ(count_queued(t, kFinishBoss), 0u);
  // The clearing and the end of the phase fall in different ticks: at 5 s the generator goes while
  // the phase still stands, and the tick after it ends the phase and sends the second notice.
  scene.heartbeat(1.0);
  EXPECT_FALSE(spawner.is_large_fish_on());
  notices = queued<packetl2c_bc_finish_boss_scene>(t, kFinishBoss);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].notify_type(), 1) << "the boss was killed";
  EXPECT_EQ(notices[0].boss_id(), 0);
}

// Killed or escaped, the boss scene ends with its phase: the call-up item, the free seats
// and the scene information no longer see it.
TEST_F(SpawnTest, BossSceneEndsWithItsPhase) {
  struct Case {
    const char* name;
    bool killed;
    int32_t notice;
  };
  const Case cases[] = {{"killed", true, 1}, {"escaped", false, 2}};
  logic_scene& scene = seat(kBossRoom);
  logic_table& t = *scene.get_table();
  normal_out_fish& spawner = normal(scene);
  for (const Case& c : cases) {
    spawner.change_large_fish(true);
    ASSERT_TRUE(scene.is_boss_scene()) << c.name;
    EXPECT_FALSE(t.has_free_seat()) << c.name;
    EXPECT_EQ(spawner.can_call_up(), 112) << c.name;
    for (int i = 0; i < 4; ++i) scene.heartbeat(0.5);
    ASSERT_EQ(spawner.get_large_fish_countdown(), normal_out_fish::kLargeFishOut) << c.name;
    // A killed boss needs 5 s until the clearing and a tick more, within the loop's 10 ticks.
    // Clearing the fish ends the phase without a death, which turns the notice into 2.
    if (c.killed) {
      scene.get_out_fish_mgr()->on_fish_die(kBossKind);
    } else {
      scene.clear_fish();
    }
    // Drops the notice that on_fish_die() queues at once, leaving only the one from the end of the
    // phase to be counted.
    t.flush_msgs();
    for (int i = 0; i < 10 && spawner.is_large_fish_on(); ++i) scene.heartbeat(1.0);
    ASSERT_FALSE(spawner.is_large_fish_on()) << c.name;
    const auto notices = queued<packetl2c_bc_finish_boss_scene>(t, kFinishBoss);
    ASSERT_EQ(notices.size(), 1u) << c.name;
    EXPECT_EQ(notices[0].notify_type(), c.notice) << c.name;
    EXPECT_FALSE(scene.is_boss_scene()) << c.name;
    EXPECT_EQ(scene.get_boss_scene_time(), -1) << c.name;
    EXPECT_TRUE(t.has_free_seat()) << c.name;
    EXPECT_EQ(spawner.can_call_up(), 1) << c.name;
    t.flush_msgs();
  }
}

// The group's clock draws one interval of 30 to 60 s, stands while its fish lives and runs after
// the removal. With 40 s drawn, the notice would come at 37 s and the fish at 40 s.
TEST_F(SpawnTest, TimedGroupFishComeOnTheirClockWithANoticeBeforeEach) {
  logic_scene& scene = seat(kGroupRoom);
  logic_table& t = *scene.get_table();
  normal_out_fish& spawner = normal(scene);
  // Other finish notices share the packet id, so type 3 and boss id 5 pick out those of this
  // group.
  auto group_notices = [&] {
    int n = 0;
    for (const auto& m : queued<packetl2c_bc_finish_boss_scene>(t, kFinishBoss)) {
      n += m.notify_type() == 3 && m.boss_id() == 5 ? 1 : 0;
    }
    return n;
  };
  scene.heartbeat(0.5);
  EXPECT_EQ(group_notices(), 1) << "the first normal-time tick";
  EXPECT_EQ(count_queued(t, kCreateFish), 1u);
  fish_space::fish_ptr fish = scene.get_fish_mgr()->get_tag_group(kTimedGroup);
  ASSERT_TRUE(fish);
  t.flush_msgs();

  scene.heartbeat(0.5);
  const int interval = spawner.get_boss_group_remaining(kTimedGroup);
  EXPECT_GE(interval, 30);
  EXPECT_LE(interval, 60);
  for (int i = 0; i < 20; ++i) scene.heartbeat(0.5);
  EXPECT_EQ(spawner.get_boss_group_remaining(kTimedGroup), interval) << "the clock stands while the fish lives";
  EXPECT_EQ(scene.get_boss_group_remaining(kTimedGroup), interval);

  // The local pointer still holds the fish, but the clock goes by the removal from the fish
  // manager.
  scene.get_fish_mgr()->remove_fish(fish->get_id());
  t.flush_msgs();
  double waited = 0;
  // The limit is above the longest interval of 60 s, so a notice that never comes fails the test
  // and doesn't hang it.
  while (group_notices() == 0 && waited < 100) {
    scene.heartbeat(0.5);
    waited += 0.5;
  }
  EXPECT_DOUBLE_EQ(waited, interval - 3) << "\"BCOutFishDelay\" 3 s before the fish";
  EXPECT_EQ(count_queued(t, kCreateFish), 0u);
  for (int i = 0; i < 6; ++i) scene.heartbeat(0.5);
  EXPECT_EQ(count_queued(t, kCreateFish), 1u);
  EXPECT_EQ(group_notices(), 1);
  EXPECT_EQ(spawner.get_boss_group_remaining(kTimedGroup), interval) << "drawn once";
}

TEST_F(SpawnTest, GroupCallsAndTriggers) {
  logic_scene& scene = seat(kGroupRoom);
  logic_table& t = *scene.get_table();
  normal_out_fish& spawner = normal(scene);
  EXPECT_EQ(scene.call_boss_group(99, true), 2) << "a group without rows";
  EXPECT_EQ(spawner.get_group_row_id(99), 0);
  EXPECT_EQ(scene.call_boss_group(kTimedGroup, true), 1);
  EXPECT_EQ(scene.get_fish_mgr()->count_flagged(), 1) << "a manual call marks its fish";

  EXPECT_EQ(scene.trigger_boss(99, 5), -1);
  bool logged = false;
  for (const std::string& line : world.log().info_lines()) logged = logged || line == "触发BOSS失败 fishData == nullptr";
  EXPECT_TRUE(logged);
  EXPECT_EQ(scene.trigger_boss(41, 77), 0);
  EXPECT_EQ(scene.trigger_boss(42, 8), 0);
  // A running phase holds the queue: after 5 s both entries are there with elapsed time 0, so
  // waiting out a phase doesn't count toward a delay.
  spawner.change_large_fish(false);
  for (int i = 0; i < 10; ++i) scene.heartbeat(0.5);
  ASSERT_EQ(spawner.get_trigger_queue().size(), 2u) << "waits for normal time";
  EXPECT_EQ(spawner.get_trigger_queue()[0].elapsed, 0.0);
  spawner.end_large_fish();
  scene.get_fish_mgr()->clear();
  t.flush_msgs();

  scene.heartbeat(0.5);
  ASSERT_EQ(spawner.get_trigger_queue().size(), 1u) << "group 42 has no delay";
  // With the tick above this makes 4 x 0.5 s, exactly the 2 s delay of group 41.
  for (int i = 0; i < 3; ++i) scene.heartbeat(0.5);
  EXPECT_TRUE(spawner.get_trigger_queue().empty()) << "group 41 after its 2 s";
  std::vector<int32_t> values;
  for (const auto& m : queued<packetl2c_bc_finish_boss_scene>(t, kFinishBoss)) {
    if (m.boss_id() == 11) values.push_back(m.basegold());
  }
  // The order follows the delays and not the requests: group 42 was asked for second but had
  // nothing to wait for.
  EXPECT_EQ(values, (std::vector<int32_t>{8, 77}));
  int triggered = 0;
  for (const auto& [id, fish] : scene.get_fish_mgr()->get_fishes()) {
    if (fish->get_fish_id() == 11) ++triggered;
  }
  EXPECT_EQ(triggered, 2);
}

TEST_F(SpawnTest, RoomRowLookUps) {
  logic_room& phase = *lobby->get_room(kPhaseRoom);
  // The index names the entry to read and is moved past it. 5 lies beyond the three listed rows,
  // so the look-up starts over: row 1, index 1. The walk from there gives 2, 3, then wraps to 1
  // and 2.
  int32_t index = 5;
  const Fish_LargeFishCFGData* row = phase.next_large_fish(index);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->mID, 1);
  EXPECT_EQ(index, 1);
  std::vector<int32_t> walk;
  for (int i = 0; i < 4; ++i) walk.push_back(phase.next_large_fish(index)->mID);
  EXPECT_EQ(walk, (std::vector<int32_t>{2, 3, 1, 2})) << "ascending ID, 100 never listed";
  ASSERT_TRUE(phase.get_large_fish(100));
  EXPECT_TRUE(phase.has_large_fish());

  logic_room& plain = *lobby->get_room(kFillRoom);
  index = 2;
  EXPECT_FALSE(plain.next_large_fish(index));
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(plain.has_large_fish());
  EXPECT_FALSE(plain.pick_call_up_row());

  logic_room& groups = *lobby->get_room(kGroupRoom);
  struct Case {
    int32_t param_id;
    int32_t group;
    int32_t row_id;  // 0: none
  } cases[] = {{10, 70, 2}, {20, 70, 1}, {30, 70, 1}, {0, 70, 1}, {0, 99, 0}, {0, 62, 0}};
  // The look-up gives the row after the one with that ParamID: 10 belongs to row 1 and leads to
  // row 2, 20 is the end of the group and wraps to row 1. An unknown ParamID starts at row 1.
  // Group 62 gives none, as its row has no FishTime.
  for (const Case& c : cases) {
    const Fish_NormalOutFishCFGData* next = groups.next_group_row(c.param_id, c.group);
    EXPECT_EQ(next ? next->mID : 0, c.row_id) << c.param_id << " in " << c.group;
  }
  EXPECT_EQ(groups.get_trigger_delay(41), 2);
  EXPECT_EQ(groups.get_trigger_delay(42), 0) << "an empty FishTime";
  EXPECT_EQ(groups.get_trigger_delay(99), -1);
  ASSERT_TRUE(groups.get_trigger_row(41));
  EXPECT_EQ(groups.get_trigger_row(41)->mID, 20);

  // The log is emptied at the end of SetUp(), so the rows are loaded once more to get their
  // errors.
  groups.reLoadNormalOutFishCFG(nullptr);
  EXPECT_TRUE(world.log().has_error("row 12 of timed group 62 has no FishTime"));
  EXPECT_TRUE(world.log().has_error("row 21 of trigger group 42 has no FishTime"));
}

TEST_F(SpawnTest, ActivityRowsJoinTheRoomsAndSurviveAPlainReload) {
  logic_room& room = *lobby->get_room(kFillRoom);
  Fish_NormalOutFishActivityCFGData duplicate;
  duplicate.mID = 7;
  // The refresh id becomes the row's ID in the room, not mID: 1 collides with the file's row, 50
  // is new.
  duplicate.mRefreshId = 1;
  duplicate.mType = 1;
  duplicate.mParamID = 11;
  duplicate.mOutWeight = 10;
  Fish_NormalOutFishActivityCFGData added = duplicate;
  added.mID = 8;
  added.mRefreshId = 50;
  const std::vector<Fish_NormalOutFishCFGData> extra = {out_fish_row_of(duplicate), out_fish_row_of(added)};
  room.reload_out_fish(&extra);
  EXPECT_TRUE(world.log().has_error("logic_room.reLoadNormalOutFishCFG, exFishList, roomid:1, id:1 重复"));
  // Each draw is coded as row ID x 100 + ParamID: row 1 with 5 gives 105, row 50 with 11 gives
  // 5011. A duplicate that replaced row 1 would show up as 111. 200 draws make it unlikely that a
  // row stays unseen.
  auto drawn = [&] {
    std::set<int32_t> ids;
    for (int i = 0; i < 200; ++i) {
      const Fish_NormalOutFishCFGData* row = room.pick_normal_row();
      if (row) ids.insert(row->mID * 100 + row->mParamID);
    }
    return ids;
  };
  EXPECT_EQ(drawn(), (std::set<int32_t>{105, 5011})) << "the file's row 1 stays, row 50 joins";
  room.reload_out_fish(nullptr);
  EXPECT_EQ(drawn(), (std::set<int32_t>{105, 5011})) << "a plain reload keeps the activity's rows";
  // A null pointer keeps the activity's rows, while a pointer to an empty list takes them out.
  const std::vector<Fish_NormalOutFishCFGData> none;
  room.reload_out_fish(&none);
  EXPECT_EQ(drawn(), (std::set<int32_t>{105}));
}

TEST_F(SpawnTest, EmptiedTableEndsThePhaseAndResetsTheGroupClocks) {
  logic_scene& scene = seat(kGroupRoom);
  normal_out_fish& spawner = normal(scene);
  scene.heartbeat(0.5);
  scene.get_fish_mgr()->clear();
  for (int i = 0; i < 4; ++i) scene.heartbeat(0.5);
  EXPECT_GT(spawner.get_group_elapsed(kTimedGroup), 0.0);
  spawner.change_large_fish(false);
  ASSERT_TRUE(spawner.is_large_fish_on());
  ASSERT_EQ(scene.trigger_boss(41, 1), 0);
  // 9701 is the only player, so this leave empties the table. The spawn timer is set to 1 s, a
  // full interval, so the first tick for the next player can fill at once.
  scene.get_table()->leave_table(9701);
  EXPECT_FALSE(spawner.is_large_fish_on());
  EXPECT_DOUBLE_EQ(spawner.get_phase_timer(), 0.0);
  EXPECT_DOUBLE_EQ(spawner.get_spawn_timer(), 1.0);
  EXPECT_DOUBLE_EQ(spawner.get_group_elapsed(kTimedGroup), 0.0);
  EXPECT_EQ(spawner.get_trigger_queue().size(), 1u) << "the queue stays";
}

// Row 1 came out, so the group points at row 2. The reload looks up the row after row 2's ParamID
// and wraps to row 1, which moves the group one row on although no further fish came.
TEST_F(SpawnTest, ReloadMovesEachGroupOnFromItsRow) {
  logic_scene& scene = seat(kGroupRoom);
  normal_out_fish& spawner = normal(scene);
  scene.heartbeat(0.5);
  EXPECT_EQ(spawner.get_group_row_id(70), 2) << "row 1 came out";
  logic_room& room = *as_logic_room(scene.get_table()->get_room());
  room.reload_out_fish(nullptr);
  room.reload_tables_out_fish();
  EXPECT_EQ(spawner.get_group_row_id(70), 1) << "the row after the one of its ParamID";
}

TEST_F(SpawnTest, PirateModeFillsFromItsOwnRows) {
  logic_scene& scene = seat(kFillRoom);
  logic_table& t = *scene.get_table();
  fish_space::out_fish_mgr& mgr = *scene.get_out_fish_mgr();
  pirate_out_fish& pirate = *mgr.get_pirate_out_fish();
  EXPECT_EQ(pirate.get_row_list(), (std::vector<int32_t>{2, 2})) << "weight 0 never picked";

  // Without row 100 the pirate mode is refused and the normal spawner stays active; the row put
  // back below lets the same call succeed.
  Fish_LargeFishCFG::instance()->getMapData().clear();
  mgr.use_pirate();
  EXPECT_EQ(mgr.get_active(), mgr.get_normal_out_fish()) << "no large fish 100";
  EXPECT_TRUE(world.log().has_error("pirate_out_fish.start, not find largefish: 100"));

  Fish_LargeFishCFGData large;
  large.mID = 100;
  large.mGeneratorID = 502;
  large.mWarnTime = 1;
  Fish_LargeFishCFG::instance()->getMapData()[100] = large;
  mgr.use_pirate();
  ASSERT_EQ(mgr.get_active(), &pirate);
  EXPECT_EQ(count_queued(t, kChangeScene), 1u);
  scene.heartbeat(1.0);
  EXPECT_EQ(scene.get_fish_generator_mgr()->get_generator_count(), 1) << "after the warning";
  t.flush_msgs();

  mgr.on_fish_die(pirate_out_fish::kStretchKind);
  EXPECT_EQ(pirate.get_mode(), pirate_out_fish::kModeFilling);
  const auto bg = queued<fish_protocols::packetl2c_bc_change_scene_bg>(t, kSceneBackground);
  ASSERT_EQ(bg.size(), 1u);
  EXPECT_EQ(bg[0].scene_id(), 5);
  scene.get_fish_mgr()->clear();
  // The normal spawner would start nothing in a frozen scene; this mode fills it, and its stretch
  // clock runs on too.
  scene.freeze(10.0, false);
  set_band(3, 3, 3);
  t.flush_msgs();
  scene.heartbeat(1.0);
  const auto created = queued<fish_protocols::packetl2c_bc_create_fish>(t, kCreateFish);
  EXPECT_EQ(created.size(), 3u) << "a frozen scene is still filled";
  for (const auto& m : created) EXPECT_EQ(m.fish_info().fish_id(), 5);
  t.flush_msgs();

  // One second of the stretch has passed. The notices tell the time left: the first death makes 33
  // s and leaves 32, the second makes 36 and leaves 35, so each adds 3 s.
  mgr.on_fish_die(pirate_out_fish::kLongerKind);
  mgr.on_fish_die(pirate_out_fish::kLongerKind);
  EXPECT_DOUBLE_EQ(pirate.get_stretch_length(), 36.0);
  std::vector<int32_t> left;
  for (const auto& m : queued<fish_protocols::packetl2c_bc_scene_time>(t, kSceneTime)) left.push_back(m.scene_time());
  EXPECT_EQ(left, (std::vector<int32_t>{32, 35}));
  for (int i = 0; i < 34; ++i) scene.heartbeat(1.0);
  EXPECT_EQ(mgr.get_active(), &pirate);
  scene.heartbeat(1.0);
  EXPECT_EQ(mgr.get_active(), mgr.get_normal_out_fish()) << "the stretch ended at 36 s";
  EXPECT_TRUE(mgr.get_normal_out_fish()->is_large_fish_on());
}

TEST_F(SpawnTest, SpecialBossLeavingTellsTheSeatedPlayersItsGroupCountdown) {
  constexpr int kSpecialBossRoom = 8;
  constexpr int64_t kSeated = 9801;
  boost::shared_ptr<host::host_player> seated = add(kSeated);
  // Joined by hand and not through seat(), because the test needs the player object to read the
  // packets sent to it.
  ASSERT_EQ(lobby->join_room(static_cast<int32_t>(kSeated), kSpecialBossRoom, 1), 1);
  logic_table& t = table(kSpecialBossRoom, 1);
  logic_scene& scene = *t.get_scene();
  normal_out_fish& spawner = normal(scene);
  auto countdowns = [&] {
    std::vector<int32_t> out;
    for (const host::sent_packet& p : seated->sent()) {
      if (p.packet_id != fish_protocols::e_mst_l2c_notice_boss_countdown) continue;
      fish_protocols::packetl2c_notice_boss_countdown m;
      EXPECT_TRUE(m.ParseFromString(p.body));
      out.push_back(m.bosscountdown());
    }
    return out;
  };
  scene.heartbeat(0.5);
  fish_space::fish_ptr boss = scene.get_fish_mgr()->get_tag_group(kTimedGroup);
  ASSERT_TRUE(boss);
  for (int i = 0; i < 4; ++i) scene.heartbeat(0.5);
  const int remaining = spawner.get_boss_group_remaining(kTimedGroup);
  EXPECT_GE(remaining, 30);

  scene.get_fish_mgr()->remove_fish(boss->get_id());
  EXPECT_TRUE(countdowns().empty()) << "not while a holder keeps the fish";
  // The last holder lets go here, and that, not the removal from the manager, sends the countdown.
  boss.reset();
  EXPECT_EQ(countdowns(), (std::vector<int32_t>{remaining})) << "sent at once, not queued";
  EXPECT_EQ(count_queued(t, fish_protocols::e_mst_l2c_notice_boss_countdown), 0u);

  fish_space::fish_create_info other;
  other.kind_id = kBossKind;
  other.route_id = 3;
  {
    // The pointer lives in its own block, so the fish is really gone before the count below;
    // otherwise the missing countdown would prove nothing.
    fish_space::fish_ptr fish = scene.get_fish_mgr()->create_fish(other);
    ASSERT_TRUE(fish);
    scene.get_fish_mgr()->remove_fish(fish->get_id());
  }
  EXPECT_EQ(countdowns().size(), 1u) << "another kind leaves without a countdown";
}

}  // namespace
}  // namespace spawn_test

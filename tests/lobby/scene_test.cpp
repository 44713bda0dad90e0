// The scene of a seated table: its scene ids, the freeze and item-use notices it queues,
// the large-fish countdown and the boss-hit records it keeps for the room.
#include "fish_logic.pb.h"
#include "game_brinemor/lobby/logic_room.h"
#include "seating_fixture.h"

namespace seating_test {
namespace {

class SceneTest : public SeatingTest {
 protected:
  // A scene of the room's first table with one player seated (the queue keeps messages).
  logic_scene& seated_scene(int room_id, int64_t player_id = 9501) {
    add(player_id);
    EXPECT_EQ(lobby->join_room(static_cast<int32_t>(player_id), room_id, 1), 1);
    logic_table& t = table(room_id, 1);
    t.flush_msgs();
    return *t.get_scene();
  }
};

TEST_F(SceneTest, SceneIdsFromTheRoomsList) {
  struct Case {
    int room;
    std::vector<int32_t> allowed;
  } cases[] = {{7, {1}}, {5, {7}}, {3, {4, 5}}, {1, {1, 2, 3}}};
  for (const Case& c : cases) {
    logic_scene& scene = *table(c.room, 1).get_scene();
    for (int i = 0; i < 20; ++i) {
      const int32_t before = scene.get_scene_id();
      EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), before), c.allowed.end()) << c.room;
      scene.change_scene(0);
      if (c.allowed.size() > 1) {
        EXPECT_NE(scene.get_scene_id(), before) << "a new scene never repeats the current one, room " << c.room;
      } else {
        EXPECT_EQ(scene.get_scene_id(), c.allowed[0]) << c.room;
      }
    }
  }
}

TEST_F(SceneTest, FreezeAndItemNoticesAreQueued) {
  logic_scene& scene = seated_scene(3);
  logic_table& t = *scene.get_table();
  scene.freeze(2.9, true);
  scene.item_use_notice(9501, 5, 0, false);
  scene.item_use_notice(9501, 6, 0, true);
  ASSERT_EQ(t.queued().size(), 3u);
  const auto& freeze = static_cast<const fish_protocols::packetl2c_bc_freeze&>(*t.queued()[0].msg);
  EXPECT_EQ(t.queued()[0].packet_id, 15217);
  EXPECT_EQ(freeze.freeze_time(), 2);
  EXPECT_TRUE(freeze.is_show());
  EXPECT_EQ(freeze.fish_ids_size(), 0);
  EXPECT_EQ(scene.get_fish_mgr()->get_freeze_time(), 2.9);
  const auto& using_item = static_cast<const fish_protocols::packetl2c_bc_using_item&>(*t.queued()[1].msg);
  EXPECT_EQ(t.queued()[1].packet_id, 15213);
  EXPECT_EQ(using_item.use_time(), 0) << "end time 0 stays 0";
  EXPECT_EQ(t.queued()[2].packet_id, 15214);
}

TEST_F(SceneTest, LargeFishCountdownAndBossHits) {
  logic_scene& scene = seated_scene(3);
  logic_room& room = *lobby->get_room(3);
  EXPECT_EQ(scene.get_boss_scene_time(), -1);

  // Outside a large-fish scene every boss keeps its record; a second hit adds no hitter.
  scene.record_boss_hit(9501, 900);
  scene.record_boss_hit(9501, 900);
  ASSERT_EQ(scene.get_boss_hits().count(900), 1u);
  EXPECT_EQ(scene.get_boss_hits().at(900).hitters.size(), 1u);
  EXPECT_FALSE(scene.get_boss_hits().at(900).first_hit_pending);
  const BossStatInfo& stat = room.stats().bosses().at(900);
  EXPECT_EQ(stat.hit_person_time, 1);
  EXPECT_EQ(stat.hitters.size(), 1u);
  EXPECT_EQ(stat.boss_count, 0) << "the room's other counters stay";
  add(9502);
  scene.record_boss_hit(9502, 900);
  EXPECT_EQ(room.stats().bosses().at(900).hit_person_time, 2);

  // Inside one, only the scene's boss is recorded, and the countdown runs with the tick.
  scene.start_boss_scene(3.0f, 901);
  EXPECT_EQ(scene.get_boss_scene_time(), 4);
  scene.record_boss_hit(9501, 902);
  EXPECT_EQ(room.stats().bosses().count(902), 0u);
  scene.record_boss_hit(9501, 901);
  EXPECT_EQ(scene.get_current_boss_hits().hitters.size(), 1u);
  scene.change_scene(0);
  EXPECT_EQ(scene.get_current_boss_hits().hitters.size(), 1u) << "a large-fish scene keeps its records";
  tick(1.5, 2);
  EXPECT_EQ(scene.get_boss_scene_time(), 1) << "the countdown just reached 0";
  tick(1.0);
  EXPECT_EQ(scene.get_boss_scene_time(), 1) << "it stops at 0";
  scene.reset_boss_records();
  EXPECT_EQ(scene.get_boss_scene_time(), -1);
  EXPECT_TRUE(scene.get_boss_hits().empty());
}

}  // namespace
}  // namespace seating_test

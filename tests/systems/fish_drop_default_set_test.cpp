// The fish drops on the default table set (data/Config/): a player seated in room 6 kills
// the room's golden fish (ShowType 2) through the kill road at rate 5000, the generator
// seeded, and item 297 is in a kill's drop list within 200 kills; no error line.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/systems/fish_drop/fish_drop_sys.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "module_world.h"
#include "seating_fixture.h"
#include "services.h"
#include "sshare/frame/enable_random.h"

namespace fish_drop_default_set_test {
namespace {

using fish_space::HitRewardEventData;
using fish_space::logic_bullet;

constexpr int kSharkRoom = 6;
constexpr int32_t kGoldenFish = 360;  // ShowType 2, spawned by room 6's rows
constexpr int32_t kRate = 5000;       // OpenRate of turret level 45
constexpr int32_t kTurretLevel = 45;
constexpr int32_t kLongRoute = 13;
constexpr int kKillLimit = 200;

class FishDropDefaultSet : public seating_test::SeatingTest {
 protected:
  static void SetUpTestSuite() {
    const std::string root = testsupport::source_dir() + "/data/Config/";
    module_test::ModuleWorld::get(root);
    // The rooms name their spawn files as "../Config/...".
    std::filesystem::current_path(root);
  }

  void SetUp() override {
    SeatingTest::SetUp();
    if (!GlobalSysMgr::get_instance()->get_sys<FishDropSys>()) GlobalSysMgr::get_instance()->init();
    lobby->bind_rooms();
  }
};

TEST_F(FishDropDefaultSet, RoomSixsGoldenFishDropsItsItemAtRate5000) {
  const Fish_FishCFGData* kind = Fish_FishCFG::instance()->getData(kGoldenFish);
  ASSERT_NE(kind, nullptr);
  ASSERT_EQ(kind->mShowType, 2);
  constexpr int64_t kId = 6603;
  add(kId, {.gold = 2000000000, .turret_level = kTurretLevel});
  ASSERT_EQ(lobby->join_room(static_cast<int32_t>(kId), kSharkRoom, 1), 1);
  auto p = player(kId);
  ASSERT_TRUE(p);
  logic_scene& scene = *table(kSharkRoom, 1).get_scene();
  enable_random<mt19937>::get_instance()->get_engine().seed(6);
  world.log().clear();

  int kills = 0;
  bool dropped = false;
  for (int32_t bullet_id = 1; kills < kKillLimit && !dropped; ++bullet_id) {
    fish_space::fish_create_info info;
    info.kind_id = kGoldenFish;
    info.route_id = kLongRoute;
    const fish_space::fish_ptr fish = scene.get_fish_mgr()->create_fish(info);
    const auto bullet = p->get_turret_mgr()->createBullet(bullet_id, logic_bullet::kOrdinary, kRate);
    ASSERT_TRUE(fish);
    ASSERT_TRUE(bullet);
    HitRewardEventData reward;
    ASSERT_TRUE(scene.on_fish_die(fish, bullet, *p, reward));
    ++kills;
    for (const fish_space::reward_item& item : reward.items) {
      dropped = dropped || (item.item_id == fish_drop::kGoldenItem && item.count == 1);
    }
  }
  EXPECT_TRUE(dropped) << "no item " << fish_drop::kGoldenItem << " in " << kills << " kills";
  EXPECT_GE(p->get_item_count(fish_drop::kGoldenItem), 1);
  EXPECT_TRUE(world.log().error_lines().empty()) << world.log().error_lines().front();
}

}  // namespace
}  // namespace fish_drop_default_set_test

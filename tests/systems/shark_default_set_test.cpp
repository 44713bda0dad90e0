// The giant-shark room on the default table set (data/Config/): a player seated in room 6
// kills the giant shark (kind 23) through the kill road at a rate of each level band, and
// with the execute item, and the kill scores a hand of the shipped rows (its points, extra
// gold and count as the hand's and the band's rows give them), pays the extra gold, feeds
// the room's jackpot and logs no error line, from the systems' start on. The room's golden
// fish (ShowType 2), killed at rate 5000 with the generator seeded, drops item 297 within
// 200 kills.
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
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_sys.h"
#include "game_brinemor/systems/fish_drop/fish_drop_sys.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_giantsharkimmediatedecapitation.h"
#include "game_brinemor/tables/fish_giantsharkintegral.h"
#include "game_brinemor/tables/fish_giantsharklevel.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "module_world.h"
#include "seating_fixture.h"
#include "services.h"
#include "sshare/frame/enable_random.h"
#include "sshare/tables/m_baseinfocfg.h"

namespace shark_default_set_test {
namespace {

using fish_armedshark_grade::ArmedSharkGradeSys;
using fish_space::HitRewardEventData;
using fish_space::logic_bullet;

// Kills fish in the giant-shark room and compares each reward with the rows of the loaded tables.
// A test first calls seat(), because kill() takes the bullet from the player's turret manager and
// the fish from the scene of the table the player sits at. The scene fills a HitRewardEventData,
// whose card part holds the scored hand. Gold and jackpot are read before a kill and compared as
// differences, so their starting values do not matter.
constexpr int kSharkRoom = 6;
constexpr int32_t kGiantShark = 23;
constexpr int32_t kSharkPoints = 200;  // FishPoints of kind 23
constexpr int32_t kJackpotPump = 10;   // Fish_BaseInfo "SharkJackPotPump"
constexpr int32_t kLongRoute = 13;
constexpr int32_t kExecuteItem = 74;
constexpr int32_t kTopTurretLevel = 12;  // open rate 1000

class SharkDefaultSet : public seating_test::DefaultSetSeatingTest {
 protected:
  // The rooms are bound before the jackpot is checked, since that binding ties it to room 6. A
  // failed ASSERT in SetUp keeps the test body from running, so the tests use sys without a null
  // check.
  void SetUp() override {
    DefaultSetSeatingTest::SetUp();
    lobby->bind_rooms();
    sys = GlobalSysMgr::get_instance()->get_sys<ArmedSharkGradeSys>();
    ASSERT_TRUE(sys);
    ASSERT_TRUE(sys->jackpot_bound()) << "room 6 binds the system's jackpot";
  }

  boost::shared_ptr<fish_space::logic_player> seat(int64_t id) {
    // The gold is far more than the tests need, and the top turret level opens the rates up to
    // 1000 that the bands ask for.
    add(id, {.gold = 2000000, .turret_level = kTopTurretLevel});
    EXPECT_EQ(lobby->join_room(static_cast<int32_t>(id), kSharkRoom, 1), 1) << id;
    // Drops the messages queued by joining, so they do not mix with those of the kills.
    table(kSharkRoom, 1).flush_msgs();
    return player(id);
  }
  // Kills a new fish of the kind (a giant shark) with a bullet of the rate and type through
  // the scene.
  HitRewardEventData kill(fish_space::logic_player& p, int32_t rate, int32_t type = logic_bullet::kOrdinary,
                          int32_t ref_item = 0, int32_t kind = kGiantShark) {
    logic_scene& scene = *table(kSharkRoom, 1).get_scene();
    fish_space::fish_create_info info;
    info.kind_id = kind;
    info.route_id = kLongRoute;
    const fish_space::fish_ptr fish = scene.get_fish_mgr()->create_fish(info);
    // The running number gives each bullet of a test its own id.
    auto bullet = p.get_turret_mgr()->createBullet(next_bullet_++, type, rate);
    HitRewardEventData reward;
    EXPECT_TRUE(fish);
    EXPECT_TRUE(bullet);
    // ASSERT cannot be used in a function that returns a value, so the checks above only record
    // the failure and this line leaves with an empty reward before a null pointer is used.
    if (!fish || !bullet) return reward;
    // Has to be set before the kill, which charges the item that the bullet refers to.
    bullet->set_ref_item_id(ref_item);
    EXPECT_TRUE(scene.on_fish_die(fish, bullet, p, reward));
    return reward;
  }
  // Both bounds belong to the band. Rows without exactly two bounds are skipped, and null means
  // that no band holds the rate. The pointer leads into the live table, so a reload would make it
  // stale.
  static const Fish_GiantSharkLevelData* level_of(int32_t rate) {
    for (const auto& [id, row] : Fish_GiantSharkLevel::instance()->getMapData()) {
      if (row.mLevel.size() == 2 && row.mLevel[0] <= rate && rate <= row.mLevel[1]) return &row;
    }
    return nullptr;
  }

  boost::shared_ptr<ArmedSharkGradeSys> sys;
  int32_t next_bullet_ = 1;
};

TEST_F(SharkDefaultSet, AGiantSharkKillAtEachBandScoresAShippedHand) {
  auto p = seat(6601);
  // One rate for each level band, each looked up again through level_of() after the kill.
  for (int32_t rate : {100, 300, 500, 1000}) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    const int64_t jackpot = sys->get_jackpot();
    const int64_t gold = p->get_gold();
    const HitRewardEventData r = kill(*p, rate);
    const Fish_GiantSharkLevelData* level = level_of(rate);
    ASSERT_NE(level, nullptr);
    ASSERT_GE(r.card.cardType, 1);
    ASSERT_LE(r.card.cardType, 10);
    // The hand type is the key of its row, so the points and the gold below are checked against
    // the very row that was drawn.
    const auto* hand = Fish_GiantSharkIntegral::instance()->getData(r.card.cardType);
    ASSERT_NE(hand, nullptr);
    EXPECT_GE(r.card.basePoints, hand->mMinimumIntegral);
    EXPECT_LE(r.card.basePoints, hand->mMaximumIntegral);
    EXPECT_EQ(r.card.exPoints, level->mIntegralAddition);
    // The count may come from either of two columns of the band's row, and the score is that count
    // times the hand's gold.
    EXPECT_TRUE(r.card.count == level->mBasicRewards || r.card.count == level->mNumberCards) << r.card.count;
    EXPECT_EQ(r.card.score, hand->mGold * r.card.count);
    EXPECT_GT(r.card.score, 0);
    EXPECT_EQ(r.gold, kSharkPoints * rate) << "the kill's own gold, Score x rate";
    // The balance must grow by the kill's gold and the hand's score together; the sum is taken in
    // 64 bits. At rate 300 the kill's own part is 200 * 300 = 60000.
    EXPECT_EQ(p->get_gold() - gold, int64_t{r.gold} + r.card.score);
    // At rate 300 the jackpot grows by 300 * 200 / 10 = 6000; the hand's extra gold has no part in
    // it.
    EXPECT_EQ(sys->get_jackpot() - jackpot, int64_t{rate} * kSharkPoints / kJackpotPump);
  }
  // Four rates mean four kills, and each must leave one record.
  EXPECT_EQ(sys->getCardHistory().size(), 4u);
  const auto record = sys->findPlayer(6601);
  ASSERT_TRUE(record);
  EXPECT_GT(record->dailyTotalPoints->get(), 0);
  // The message is evaluated only when the check fails, and then there is at least one line, so
  // front() is never called on an empty list.
  EXPECT_TRUE(world.log().error_lines().empty()) << world.log().error_lines().front();
}

TEST_F(SharkDefaultSet, AnExecuteKillTakesItsItemAndGoldAndScoresAnExecuteHand) {
  auto p = seat(6602);
  // Exactly one item, so a count of 0 after the kill shows that it was used up.
  ASSERT_TRUE(p->add_item(kExecuteItem, 1, 0, std::string()));
  const M_BaseInfoCFGData* cost = M_BaseInfoCFG::instance()->getData("Greatsharksaredeterminedtoconsumegoldcoins");
  ASSERT_NE(cost, nullptr);
  // Read after the item is given and before the kill, so the difference covers the kill alone.
  const int64_t gold = p->get_gold();
  const HitRewardEventData r = kill(*p, 100, logic_bullet::kExecute, kExecuteItem);
  ASSERT_GE(r.card.cardType, 1);
  ASSERT_LE(r.card.cardType, 10);
  const auto* hand = Fish_GiantSharkImmediateDecapitation::instance()->getData(r.card.cardType);
  ASSERT_NE(hand, nullptr);
  EXPECT_GT(hand->mDismantlingWeight, 0) << "an early execute draws from the dismantling weights";
  EXPECT_GE(r.card.basePoints, hand->mMinimumIntegral);
  EXPECT_LE(r.card.basePoints, hand->mMaximumIntegral);
  // An execute hand counts once, so its score is the row's gold without a multiplier.
  EXPECT_EQ(r.card.count, 1);
  EXPECT_EQ(r.card.score, hand->mGold);
  EXPECT_EQ(p->get_item_count(kExecuteItem), 0);
  // The execute also costs gold: the balance changes by the kill's gold plus the hand's score less
  // that cost.
  EXPECT_EQ(p->get_gold() - gold, int64_t{r.gold} + r.card.score - cost->mValue);
  EXPECT_TRUE(world.log().error_lines().empty()) << world.log().error_lines().front();
}

TEST_F(SharkDefaultSet, TheGoldenFishDropsItsItemAtRate5000) {
  constexpr int32_t kGoldenFish = 360;
  constexpr int32_t kRate = 5000;
  constexpr int kKillLimit = 200;
  const Fish_FishCFGData* kind = Fish_FishCFG::instance()->getData(kGoldenFish);
  ASSERT_NE(kind, nullptr);
  // A precondition on the table: the drop is tied to this ShowType, so with another value the loop
  // could not succeed.
  ASSERT_EQ(kind->mShowType, 2);
  auto p = seat(6603);
  // The drop depends on chance; a fixed seed makes the same kills drop in each run.
  enable_random<mt19937>::get_instance()->get_engine().seed(6);
  int kills = 0;
  bool dropped = false;
  // Ends at the first drop, so the limit is reached only when nothing has dropped.
  while (kills < kKillLimit && !dropped) {
    const HitRewardEventData r = kill(*p, kRate, logic_bullet::kOrdinary, 0, kGoldenFish);
    ASSERT_EQ(r.kills, 1);
    ++kills;
    for (const fish_space::reward_item& item : r.items) {
      dropped = dropped || (item.item_id == fish_drop::kGoldenItem && item.count == 1);
    }
  }
  EXPECT_TRUE(dropped) << "no item " << fish_drop::kGoldenItem << " in " << kills << " kills";
  // The reward only names the item; this checks that it also reached the player's inventory.
  EXPECT_GE(p->get_item_count(fish_drop::kGoldenItem), 1);
  EXPECT_TRUE(world.log().error_lines().empty()) << world.log().error_lines().front();
}

}  // namespace
}  // namespace shark_default_set_test

// The point kill on the scene's hit road: an operator's kill pool in "brinemorKsScore"
// makes a certain kill miss until the missed bullets have paid it back, the player's
// systems' tick writes it every 20 s, and leaving the table stores it.
#include <string>
#include <vector>

#include "../odds/odds_settings.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/player/kill_and_send_score_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "road_fixture.h"
#include "sshare/db/db_names.h"

namespace hit_test {
namespace {

using fish_space::logic_bullet;
using module_test::number_of;
using odds::odds_key;

constexpr int32_t kPointKillFish = 150;  // a certain kill whose "KillAndSendScore" is below "FishPointRate"
constexpr int32_t kBulletRate = 50;
// Half a second past the 20 s period, so a single heartbeat of this length is enough to reach the
// write.
constexpr double kSync = 20.5;

class PointKillRoadTest : public RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    world.clear_game(tbl_brinemorKsScore);
    odds_test::set_settings({{odds_key::FishPointRate, 100},
                             {odds_key::PointKillRate1, 0},
                             {odds_key::SendPointRate1, 150},
                             {odds_key::PointKillRate2, 50},
                             {odds_key::SendPointRate2, 200}});
  }
  // Drops the same five keys that SetUp sets; a key added there must be added here too, or it
  // stays set for later tests.
  void TearDown() override {
    for (odds_key key : {odds_key::FishPointRate, odds_key::PointKillRate1, odds_key::SendPointRate1,
                         odds_key::PointKillRate2, odds_key::SendPointRate2})
      odds_test::drop_setting(key);
    RoadTest::TearDown();
  }
  // Seconds to milliseconds; the cast comes before the multiplication, so the product is worked
  // out in 64 bits.
  static bson_date at(time_t t) { return bson_date{static_cast<int64_t>(t) * 1000}; }
  std::vector<bson_doc> stored() {
    return world.game_docs(tbl_brinemorKsScore, bson_doc().add("playerId", static_cast<int32_t>(kPlayerId)));
  }
  // Returns -1 when nothing is stored, a value that neither comparison below expects, so a missing
  // document can't pass as a pool.
  double stored_pool() {
    const std::vector<bson_doc> docs = stored();
    EXPECT_EQ(docs.size(), 1u);
    return docs.empty() ? -1.0 : number_of(docs[0], "playerScorePool");
  }
  // One rate-50 bullet reported on the fish: true when the fish died.
  bool shoot(const fish_space::fish_ptr& fish) {
    // A new bullet for each call, since an ordinary bullet is spent by its first report.
    const auto bullet = make_bullet(logic_bullet::kOrdinary, kBulletRate);
    player->hit_fish(bullet->get_bullet_id(), static_cast<int32_t>(fish->get_id()));
    return !scene().get_fish_mgr()->find_fish(fish->get_id());
  }

  // Declared before the clock, which is initialized from it; the document's times are offsets from
  // the same moment.
  const time_t t0 = module_test::local_time(2026, 12, 1, 12);
  module_test::ScopedClock clock{t0};
};

TEST_F(PointKillRoadTest, AKillPoolMakesCertainKillsMissUntilMissedBulletsPayItBack) {
  // Put in before seating, because the pool must already read -500 right after it.
  world.put_game_doc(tbl_brinemorKsScore, bson_doc()
                                              .add("playerId", static_cast<int32_t>(kPlayerId))
                                              .add("moneyType", 1)
                                              .add("playerScorePool", -500)
                                              .add("deadTime", at(t0 + 3600))
                                              .add("LastModifyTime", at(t0 - 60)));
  seat(kPlainRoom);
  // With an empty abandoned pool, a missed bullet can't kill the fish by that other way.
  player->Abandonedbullets().set(0);
  kind_setup kind;
  kind.id = kPointKillFish;
  add_kind(kind);
  // Set after add_kind, which replaces the whole row; 10 is below the "FishPointRate" of 100.
  Fish_FishCFG::instance()->getMapData()[kPointKillFish].mKillAndSendScore = 10;
  const auto pool = player->get_sys<KillAndSendScoreMgr>();
  ASSERT_TRUE(pool);
  ASSERT_TRUE(pool->score_pool().enabled);
  ASSERT_EQ(pool->score_pool().pool.get(), -500);

  const fish_space::fish_ptr fish = make_fish(kPointKillFish);
  // Ten misses of 50 pay back exactly 500: -450 after the first, -300 after the fourth, 0 after
  // the tenth.
  for (int bullet = 1; bullet <= 10; ++bullet) {
    ASSERT_FALSE(shoot(fish)) << "bullet " << bullet << ": \"PointKillRate1\" 0 makes the certain kill miss";
    EXPECT_EQ(pool->score_pool().pool.get(), -500 + bullet * kBulletRate);
    if (bullet == 4) {
      player->heartbeat_all_sys(kSync);
      EXPECT_EQ(stored_pool(), -300.0) << "the 20 s sync writes the paid-back pool";
    }
  }
  EXPECT_EQ(pool->score_pool().pool.get(), 0);
  EXPECT_TRUE(shoot(fish)) << "at 0 the certain kill kills";
  EXPECT_EQ(pool->score_pool().pool.get(), 0);

  // The last heartbeat stored -300, so a stored 0 shows that leaving wrote the pool itself.
  player->leave_table(false);
  EXPECT_FALSE(pool->score_pool().enabled);
  EXPECT_EQ(stored_pool(), 0.0);
}

}  // namespace
}  // namespace hit_test

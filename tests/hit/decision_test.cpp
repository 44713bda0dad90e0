// The kill decision by bullet type, with a seeded generator: the plain rate's extremes
// and its frequency, the drill's fixed odds, the execute bullet's held bag item, the
// warhead's room and item, the bomb fish's cap on a kill only, a table error for an
// empty "HitRate", and the registry with its field-parameter maps.
#include "game_brinemor/hit/hit_alg_mgr.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/player/logic_player.h"
#include "hit_fixture.h"

namespace hit_test {
namespace {

using fish_space::logic_bullet;

// One fish serves a whole run, because an attempt only decides and the same fish can be shot again
// after a kill. With 200000 draws at a tenth, the standard deviation of the share is about 0.0007,
// so 0.002 allows about three of them, and the fixed seed repeats the same draws.
TEST_F(HitTest, APlainRateOfAMillionAlwaysKillsZeroNeverAndATenthKillsOneInTen) {
  seat(kPlainRoom);
  const auto bullet = make_bullet(logic_bullet::kOrdinary, 1);
  EXPECT_EQ(kills(bullet, make_fish(kAlways), 5000, 1), 5000);
  EXPECT_EQ(kills(bullet, make_fish(kNever), 5000, 2), 0);
  const int n = 200000;
  const double share = static_cast<double>(kills(bullet, make_fish(kOneInTen), n, 3)) / n;
  EXPECT_NEAR(share, 0.10, 0.002);
}

TEST_F(HitTest, TheStateIsWrittenByTheOrdinaryDecisionOnlyWhenTheFishHasOddsToDecideBy) {
  seat(kPlainRoom);
  struct state_case {
    const char* name;
    int32_t type;
    int32_t kind;
    int32_t expected;
  } cases[] = {
      {"ordinary, plain rate", logic_bullet::kOrdinary, kNever, fish_space::kHitStatePlain},
      {"ordinary, no odds row", logic_bullet::kOrdinary, kNoOdds, -1},
      {"ordinary, empty HitRate", logic_bullet::kOrdinary, kEmptyRate, -1},
      {"drill", logic_bullet::kDrill, kAlways, -1},
      {"warhead", logic_bullet::kWarhead, kAlways, -1},
      {"execute", logic_bullet::kExecute, kItemTarget, -1},
  };
  for (const state_case& c : cases) {
    SCOPED_TRACE(c.name);
    // -1 marks a state that the decision did not write, so it is set again for each case. The
    // plain row uses a fish of rate 0 to show that the state is written on a miss too, once there
    // is a rate to draw against.
    int32_t state = -1;
    (void)attempt(make_bullet(c.type, 10), make_fish(c.kind), &state);
    EXPECT_EQ(state, c.expected);
  }
}

TEST_F(HitTest, AnEmptyHitRateIsATableErrorAndEveryAttemptOnItMisses) {
  seat(kPlainRoom);
  // Read after seating, so the comparison at the end covers the 200 attempts alone.
  const int64_t outlay = room().fs<long long>(room_field::TotalOutlay).get();
  EXPECT_EQ(kills(make_bullet(logic_bullet::kOrdinary, 10), make_fish(kEmptyRate), 200, 4), 0);
  EXPECT_TRUE(world.log().has_error("Fish_OddsCFG ID 104: HitRate is empty"));
  EXPECT_EQ(room().fs<long long>(room_field::TotalOutlay).get(), outlay);
}

// The table rates disagree with the drill's on purpose: kShowType2 has 0 yet dies at 600000,
// kAlways has 1000000 yet dies only at 500000, and kUnbombable's 1000000 counts for nothing. Of
// these four, only the ticket fish follows its row.
TEST_F(HitTest, ADrillDrawsAgainstFixedOddsTheBaseRateOnTicketFishAndNeverOnUnbombableFish) {
  seat(kPlainRoom);
  const auto drill = make_bullet(logic_bullet::kDrill, 10);
  struct drill_case {
    const char* name;
    int32_t kind;
    int32_t rate;
  } cases[] = {
      {"ShowType 2: 600000 whatever its HitRate", kShowType2, 600000},
      {"another kind: 500000 whatever its HitRate", kAlways, 500000},
      {"Type 4: its own HitRate 300000", kTicket, 300000},
      {"CanBomb false", kUnbombable, 0},
  };
  const int n = 40000;
  for (const drill_case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fish = make_fish(c.kind);
    const int killed = kills(drill, fish, n, 5);
    // Rates are parts per million, so 300000 expects 12000 kills in 40000, a share of 0.30. The
    // spread is widest at one half, where the standard deviation is 0.0025, so 0.01 allows four of
    // them.
    EXPECT_NEAR(static_cast<double>(killed) / n, c.rate / 1e6, 0.01);
    EXPECT_EQ(fish->get_last_rate(), c.rate) << "a kill keeps its rate";
  }
}

TEST_F(HitTest, AnExecuteBulletKillsItsTargetsWhileItsBagItemIsHeldAndNeverABoss) {
  seat(kPlainRoom);
  const auto fish = make_fish(kItemTarget);
  EXPECT_FALSE(attempt(make_bullet(logic_bullet::kExecute, 10, kBagItem), fish)) << "not held";
  give_item(kBagItem, 1);
  // The target's own rate is 0, so all hundred kills come from the held item. One item is enough
  // for them: the decision looks into the bag and takes nothing, which the consume_item call
  // further down relies on.
  EXPECT_EQ(kills(make_bullet(logic_bullet::kExecute, 10, kBagItem), fish, 100, 6), 100);
  EXPECT_EQ(fish->get_item_hit(), 1);
  EXPECT_FALSE(attempt(make_bullet(logic_bullet::kExecute, 10, kBagItem), make_fish(kBoss)));

  // Diamonds are a currency, not a bag item: held diamonds shoot nothing dead.
  ASSERT_GT(player->get_item_count(kDiamondItem), 0);
  const auto other = make_fish(kItemTarget);
  EXPECT_FALSE(attempt(make_bullet(logic_bullet::kExecute, 10, kDiamondItem), other));
  EXPECT_FALSE(attempt(make_bullet(logic_bullet::kExecute, 10, 9999), other)) << "no M_ItemCFG row";
  EXPECT_EQ(other->get_item_hit(), 0);

  ASSERT_TRUE(player->get_item_bag()->consume_item(kBagItem, 1, 0));
  EXPECT_FALSE(attempt(make_bullet(logic_bullet::kExecute, 10, kBagItem), fish)) << "used up";
}

TEST_F(HitTest, AWarheadKillsWhatItsModeAdmitsNeedsItsItemAndNeverKillsInAChipRoom) {
  seat(kPlainRoom);
  const auto fish = make_fish(kAlways);
  EXPECT_FALSE(attempt(make_bullet(logic_bullet::kWarhead, 10, kWarheadItem), fish));
  EXPECT_EQ(world.log().info_lines().back(), "弹头打鱼失败背包内不足 弹头id: 600，");
  give_item(kWarheadItem, 1);
  EXPECT_TRUE(attempt(make_bullet(logic_bullet::kWarhead, 10, kWarheadItem), fish));
  EXPECT_EQ(fish->get_warhead_hit(), 1);
  EXPECT_FALSE(attempt(make_bullet(logic_bullet::kWarhead, 10, kWarheadItem), make_fish(kNever)))
      << "its mask does not admit the head";
}

TEST_F(HitTest, AWarheadInARoomOfRoomTypeTwoNeverKillsAndLogsNothing) {
  seat(kChipRoom);
  // The item is held so that its absence cannot explain the miss; in the plain room the same
  // warhead kills this kind.
  give_item(kWarheadItem, 1);
  const auto fish = make_fish(kAlways);
  const auto warhead = make_bullet(logic_bullet::kWarhead, 10, kWarheadItem);
  world.log().clear();
  EXPECT_FALSE(attempt(warhead, fish));
  EXPECT_TRUE(world.log().info_lines().empty());
}

// The two bomb fish differ only in rate, 0 against 1000000. The miss goes first because the
// pending bomb sits on the player, where an earlier kill would have left an id.
TEST_F(HitTest, ABombFishGetsItsCapAndThePendingBombOnlyWhenTheAttemptKillsIt) {
  seat(kPlainRoom);
  const int64_t outlay = room().fs<long long>(room_field::TotalOutlay).get();
  const auto missed = make_bullet(logic_bullet::kOrdinary, 10);
  EXPECT_FALSE(attempt(missed, make_fish(kBombNever)));
  EXPECT_EQ(missed->get_score_cap(), 0);
  EXPECT_EQ(player->get_pending_bomb_bullet(), 0);

  const auto killer = make_bullet(logic_bullet::kOrdinary, 10);
  EXPECT_TRUE(attempt(killer, make_fish(kBomb)));
  // Fish score 20 times bullet rate 10 gives a cap of 200.
  EXPECT_EQ(killer->get_score_cap(), 20 * 10);
  EXPECT_EQ(player->get_pending_bomb_bullet(), killer->get_bullet_id());
  EXPECT_EQ(room().fs<long long>(room_field::TotalOutlay).get(), outlay) << "its bomb settlement pays it";
}

TEST_F(HitTest, TheRegistryHoldsOneAlgorithmAndSortsTheFieldParametersByRoom) {
  fish_space::HitAlgMgr& mgr = fish_space::HitAlgMgr::instance();
  EXPECT_NE(mgr.getAlg(0), nullptr);
  EXPECT_EQ(mgr.getAlg(1), nullptr);
  // With only bullet and state given, hitFish has to return false before it uses the other
  // pointers, and leave the state at -1. The context holds raw pointers, so the shared pointer
  // below keeps the bullet alive.
  fish_space::HitFishContext incomplete;
  const boost::shared_ptr<logic_bullet> bullet = logic_bullet::create();
  incomplete.bullet = bullet.get();
  int32_t state = -1;
  incomplete.state = &state;
  EXPECT_FALSE(mgr.getAlg(0)->hitFish(&incomplete)) << "no player, scene or fish";
  EXPECT_FALSE(mgr.getAlg(0)->hitFish(nullptr));
  EXPECT_EQ(state, -1);

  ASSERT_EQ(mgr.loadFieldParams(), 0);  // the lobby's load did it already; again is the same
  // In both maps the outer key is the room and the inner key the BuffType: types 1 and 4 are found
  // in the big pool map, type 2 in the play pool map, so big.at(2).at(4) is room 2's row of type
  // 4.
  const auto& big = mgr.big_pool_params();
  const auto& play = mgr.play_pool_params();
  ASSERT_EQ(big.size(), 2u);
  EXPECT_EQ(big.at(1).at(1).mProbability, 110);
  EXPECT_EQ(big.at(2).at(4).mRateOfReturn, 97);
  ASSERT_EQ(play.size(), 1u);
  EXPECT_EQ(play.at(1).size(), 1u);
  EXPECT_EQ(play.at(1).at(2).mProbability, 80);
  EXPECT_EQ(big.at(1).count(3) + play.at(1).count(3), 0u) << "BuffType 3 is in neither map";
}

}  // namespace
}  // namespace hit_test

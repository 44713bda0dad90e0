// The numeric-balance hooks at a seated table: the hit's money booked once into the room's
// total income and then by pool, the legendary and mythical bosses fed by ordinary
// bullets, kills out of the abandoned-bullet pools, the new-player guide steps of the
// first shots and kills.
#include <ctime>
#include <memory>

#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/base/hit_trace.h"
#include "game_brinemor/hit/nv_balance.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/player/host_attributes.h"
#include "game_brinemor/player/logic_player.h"
#include "hit_fixture.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/tool_helper.h"

namespace hit_test {
namespace {

using fish_space::logic_bullet;
using fish_space::NvBalance;
using fish_space::NvBalanceHitFishParam;

// Fills the hit record by hand and calls the hooks directly, so a test sees what one hook books
// without the kill probability taking part.
class BalanceTest : public HitTest {
 protected:
  NvBalanceHitFishParam hit_of(int32_t kind, const boost::shared_ptr<logic_bullet>& bullet, int32_t state = 0) {
    NvBalanceHitFishParam p;
    p.player = player.get();
    p.fish = make_fish(kind).get();  // the scene keeps the fish, the turrets the bullet
    p.bullet = bullet.get();
    p.state = state;
    return p;
  }
  // Reads a running total of the room. The tests compare it before and after a hit, because the
  // amounts add up from case to case.
  int64_t total(room_field field) const { return room().fs<long long>(field).get(); }

  NvBalance balance;
};

TEST_F(BalanceTest, TheTotalIncomeGrowsByTheValueOnceAndThenThePoolOfTheHit) {
  seat(kPlainRoom);
  struct income_case {
    const char* name;
    int32_t kind;
    int32_t type;
    int32_t state;
    // What each total must grow by, not what it must hold. The last three tell which pool claimed
    // the hit; in these rows at most one of them grows.
    int64_t total, big_pool, trick, new_player;
  } cases[] = {
      {"big-pool fish", kBigPool, logic_bullet::kOrdinary, 0, 20, 20, 0, 0},
      {"big-pool fish, big-pool state", kBigPool, logic_bullet::kOrdinary, fish_space::kHitStateBigPool, 20, 20, 0, 0},
      {"a point kill books the total only", kBigPool, logic_bullet::kOrdinary, fish_space::kHitStatePointKill, 20, 0,
       0, 0},
      {"play-pool fish", kPlayPool, logic_bullet::kOrdinary, 0, 20, 0, 20, 0},
      {"a fish without an odds row books the total only", kNoOdds, logic_bullet::kOrdinary, 0, 20, 0, 0, 0},
      {"a drill counts too", kBigPool, logic_bullet::kDrill, 0, 20, 20, 0, 0},
      {"an execute bullet books nothing", kBigPool, logic_bullet::kExecute, 0, 0, 0, 0, 0},
      {"a novice pool claims its fish before the big pool", kNoviceBigPool, logic_bullet::kOrdinary, 0, 20, 0, 0, 20},
  };
  // Set for all rows, yet only the novice kind may book into the new-player income; the plain
  // big-pool kind goes on feeding its own pool.
  player->NewPlayerDominantGoldPool().set(50);
  for (const income_case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t before[] = {total(room_field::TotalIncome), total(room_field::BigPoolIncome),
                              total(room_field::TrickIncome), total(room_field::TotalNewPlayerIncome)};
    const auto bullet = make_bullet(c.type, 10);
    // A rate of 10 at power 2 is worth 20. With power 1 the test could not tell whether the power
    // is counted.
    bullet->set_power(2);
    NvBalanceHitFishParam p = hit_of(c.kind, bullet, c.state);
    balance.onHitFish(&p);
    EXPECT_EQ(total(room_field::TotalIncome) - before[0], c.total);
    EXPECT_EQ(total(room_field::BigPoolIncome) - before[1], c.big_pool);
    EXPECT_EQ(total(room_field::TrickIncome) - before[2], c.trick);
    EXPECT_EQ(total(room_field::TotalNewPlayerIncome) - before[3], c.new_player);
  }
}

TEST_F(BalanceTest, AnOrdinaryHitCountsIntoTheFishAndATicketFishIntoTheRoomsTicketIncome) {
  seat(kPlainRoom);
  NvBalanceHitFishParam p = hit_of(kTicket, make_bullet(logic_bullet::kOrdinary, 10));
  const int64_t tickets = room().get_counter(room_counter::TicketFishIncome);
  // The same record is used twice, so the fish gathers 10 + 10 = 20. The room's ticket income is
  // checked as growth over what it held before.
  balance.onHitFish(&p);
  balance.onHitFish(&p);
  EXPECT_EQ(p.fish->get_income(), 20);
  EXPECT_EQ(room().get_counter(room_counter::TicketFishIncome), tickets + 20);

  // The robot flag is set on the same player after an ordinary hit was booked, so the flag alone
  // makes the difference.
  NvBalanceHitFishParam robot = hit_of(kTicket, make_bullet(logic_bullet::kOrdinary, 10));
  host_player->set_robot(true);
  const int64_t income = total(room_field::TotalIncome);
  balance.onHitFish(&robot);
  EXPECT_EQ(total(room_field::TotalIncome), income) << "robots are not booked";
  host_player->set_robot(false);
}

TEST_F(BalanceTest, AViolentBulletOfRateAThousandFeedsTheLegendaryBoss) {
  seat(kLegendaryRoom);
  room().fs<double>(room_field::LegendaryFishRate).set(1.5);
  NvBalanceHitFishParam plain = hit_of(kLegendaryBoss, make_bullet(logic_bullet::kOrdinary, 1000));
  balance.onHitFish(&plain);
  EXPECT_EQ(plain.fish->get_boss_value(), 0) << "1000 is below 2000";
  EXPECT_TRUE(plain.fish->contributions().empty());

  // Being violent doubles the rate of 1000 to 2000, which reaches the limit the plain hit missed.
  // The fish is the same one, still at 0, so its value afterwards is the feed of this one hit.
  plain.bullet->set_violent(true);
  balance.onHitFish(&plain);
  EXPECT_EQ(plain.fish->get_boss_value(), 30);  // 2000 × 0.01 × 1.5
  EXPECT_EQ(plain.fish->contributions().at(kPlayerId), 30);

  room().fs<int>(room_field::MythicalFishRate).set(100);
  // An ordinary bullet of 50 feeds the mythical boss, so the limit of 2000 does not hold for this
  // kind.
  NvBalanceHitFishParam mythical = hit_of(kMythicalBoss, make_bullet(logic_bullet::kOrdinary, 50));
  balance.onHitFish(&mythical);
  EXPECT_EQ(mythical.fish->get_boss_value(), 50);  // 50 × 0.01 × 100
}

TEST_F(BalanceTest, ASmallFishDiesOutOfTheAbandonedBulletPoolWhenThePoolCoversIt) {
  seat(kPlainRoom);
  const auto bullet = make_bullet(logic_bullet::kOrdinary, 20);  // score 5 × 20 = 100
  NvBalanceHitFishParam p = hit_of(kSmall, bullet);
  // One short of the price of 100. A refused kill must leave the pool as it was, with no part
  // payment.
  player->Abandonedbullets().set(99);
  EXPECT_FALSE(balance.hitByAbandonedBullets(&p));
  EXPECT_EQ(player->Abandonedbullets().get(), 99);
  player->Abandonedbullets().set(100);
  // The pool's log line read below is a trace line and needs the switch on.
  fish_space::hit_trace::set_enabled(true);
  EXPECT_TRUE(balance.hitByAbandonedBullets(&p));
  EXPECT_EQ(player->Abandonedbullets().get(), 0);
  EXPECT_EQ(world.log().info_lines().back(), "玩家废弹池消耗 100 当前0");

  NvBalanceHitFishParam big = hit_of(kAlways, bullet);  // score 10: not below 10
  // 1000 covers the 10 × 20 = 200 of this fish, so the refusal comes from the score limit and not
  // from the price.
  player->Abandonedbullets().set(1000);
  EXPECT_FALSE(balance.hitByAbandonedBullets(&big));
  NvBalanceHitFishParam play = hit_of(kPlayPool, bullet);
  EXPECT_FALSE(balance.hitByAbandonedBullets(&play)) << "a play-pool fish";
}

// A room that draws the score of kind kDrawn at its kill, 4 on average.
constexpr int32_t kDrawingRoom = 76;
// Answers 0 for the other kinds, which leaves them without a drawn price.
class drawing_rules : public play::room_rules {
 public:
  int32_t drawn_score(int32_t kind) const override { return kind == kDrawn ? 4 : 0; }
};

TEST_F(BalanceTest, AKindOfScoreZeroIsPricedAtTheRoomsDrawnScoreAndWithoutOneNeverKilled) {
  // A function-local static is set up once per process, so a repeated run of the test reuses the
  // first answer instead of registering the rules again.
  static const bool registered = play::register_room_rules(kDrawingRoom, std::make_shared<drawing_rules>());
  ASSERT_TRUE(registered);
  seat(kPlainRoom);
  const auto bullet = make_bullet(logic_bullet::kOrdinary, 20);
  NvBalanceHitFishParam p = hit_of(kDrawn, bullet);
  // Any pool would cover a price of 0, so a large one shows that a missing price is refused for
  // itself and not for want of money.
  player->Abandonedbullets().set(1000);
  EXPECT_FALSE(balance.hitByAbandonedBullets(&p)) << "no price: a zero worth buys no kill";
  EXPECT_EQ(player->Abandonedbullets().get(), 1000);

  // Switched only now, because the check above needs the plain room, where the kind has no drawn
  // score. From here the price is 4 × 20 = 80, tried first with 79 and then with 80.
  ScopedRoomKind drawing(room(), kDrawingRoom, 1);
  player->Abandonedbullets().set(79);
  EXPECT_FALSE(balance.hitByAbandonedBullets(&p)) << "4 × 20 = 80 is not covered";
  EXPECT_EQ(player->Abandonedbullets().get(), 79);
  player->Abandonedbullets().set(80);
  EXPECT_TRUE(balance.hitByAbandonedBullets(&p));
  EXPECT_EQ(player->Abandonedbullets().get(), 0) << "the kill costs the pool its mean payout";
}

// The pot boss's kill pays the value its hits gathered on it, however small its score.
TEST_F(BalanceTest, AFishCarryingAGatheredValueIsPricedAtNoLessThanIt) {
  seat(kPlainRoom);
  const auto bullet = make_bullet(logic_bullet::kOrdinary, 20);  // score 5 × 20 = 100
  NvBalanceHitFishParam p = hit_of(kSmall, bullet);
  // The price is the larger of the two amounts: 100 by score, 500 gathered. 499 would cover the
  // first and must still be refused.
  p.fish->add_boss_value(500);
  player->Abandonedbullets().set(499);
  EXPECT_FALSE(balance.hitByAbandonedBullets(&p)) << "the score's 100 would be covered, the 500 gathered are not";
  EXPECT_EQ(player->Abandonedbullets().get(), 499);
  player->Abandonedbullets().set(500);
  EXPECT_TRUE(balance.hitByAbandonedBullets(&p));
  EXPECT_EQ(player->Abandonedbullets().get(), 0) << "the kill costs the pool what it pays";
}

TEST_F(BalanceTest, InAChipRoomTheChipPoolPaysAndNothingIsLogged) {
  seat(kChipRoom);
  fish_space::hit_trace::set_enabled(true);
  NvBalanceHitFishParam p = hit_of(kSmall, make_bullet(logic_bullet::kOrdinary, 20));
  // With the ordinary pool empty, only the chip pool can pay the 5 × 20 = 100, and it holds
  // exactly that.
  player->Abandonedbullets().set(0);
  player->AbandonedChipBullets().set(100);
  // The switch is on and older lines are removed, so an empty log means that the chip room itself
  // keeps silent.
  world.log().clear();
  EXPECT_TRUE(balance.hitByAbandonedBullets(&p));
  EXPECT_EQ(player->AbandonedChipBullets().get(), 0);
  EXPECT_TRUE(world.log().info_lines().empty());
}

TEST_F(BalanceTest, TheFirstShotsAndKillsOfTheRegistrationDayAreRecordedOnce) {
  // The last of the three values is the present time, which makes the player one registered today;
  // the steps are not recorded for older players.
  seat(kPlainRoom, {0, 1, static_cast<int64_t>(ToolHelper::get_instance()->getTime())});
  std::vector<std::pair<int, int>> steps;
  // The first number in the buffer tells the kind of event, and the second is read only for kind
  // 49, where it is the step. The handler holds a reference to the local vector, so it has to be
  // unsubscribed before the test ends.
  const int handle = host.get_event_manager()->subscribe(10, [&](CMemoryBuffer* buffer, CEvent*, void*, void*, void*) {
    const int kind = buffer->readInt();
    if (kind == 49) steps.push_back({kind, buffer->readInt()});
  });
  ASSERT_GT(handle, 0);
  // Clears the record of steps done, so both the shot and the kill step are still open.
  player->NewPlayerCheckMap().set(0);
  fish_space::NvBalanceFireParam fire;
  fire.player = player.get();
  balance.onFire(&fire);
  // The second shot finds the bit set by the first and must raise no further event.
  balance.onFire(&fire);
  fish_space::NvBalanceFishDieParam die;
  die.player = player.get();
  die.fish = make_fish(kAlways).get();
  die.bullet = make_bullet(logic_bullet::kOrdinary, 10).get();
  balance.onFishDie(&die);
  // The one step so far is the shot's. The reward pointer is still null here, and the kill must
  // then record neither event nor bit, so that the complete record below can still count.
  EXPECT_TRUE(steps.size() == 1) << "a kill without its reward record is not a usable record";
  fish_space::HitRewardEventData reward;
  die.reward = &reward;
  balance.onFishDie(&die);
  balance.onFishDie(&die);
  EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{49, 2}, {49, 3}}));
  // Step 2 sets 0x2 and step 3 sets 0x4: a step n owns bit n - 1.
  EXPECT_EQ(player->NewPlayerCheckMap().get(), 0x2 | 0x4);
  EXPECT_TRUE(player->NewPlayerCheckMap().is_changed());

  host_player->set_attribute(host::attr_player_level, 2);
  // The bits are cleared again so that the level is the one condition left to refuse the shot.
  player->NewPlayerCheckMap().set(0);
  balance.onFire(&fire);
  EXPECT_EQ(steps.size(), 2u) << "level 2 is past the first shots";
  EXPECT_EQ(host.get_event_manager()->unsubscribe(10, handle), 0);
}

// The first shots' step records only for a player below level 2, registered today, whose
// bit is not yet set; a set bit keeps whatever else it has.
TEST_F(BalanceTest, TheFirstShotsStepTakesLevelBitAndDayTogether) {
  struct shot_case {
    const char* name;
    int32_t level;
    bool bit_set;
    bool registered_today;
    bool recorded;
  };
  // One row fails each condition alone, so dropping any of the three checks would record a step
  // where none is due. Level 0 counts as below 2 just like level 1.
  const shot_case cases[] = {
      {"level 1, no bit, today", 1, false, true, true},
      {"level 1, no bit, long ago", 1, false, false, false},
      {"level 1, bit set, today", 1, true, true, false},
      {"level 2, no bit, today", 2, false, true, false},
      {"level 2, bit set, long ago", 2, true, false, false},
      {"level 0, no bit, today", 0, false, true, true},
  };
  seat(kPlainRoom);
  for (const shot_case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t now = static_cast<int64_t>(ToolHelper::get_instance()->getTime());
    host_player->set_attribute(host::attr_player_level, c.level);
    // A creation time of 0 lies in 1970 and stands for a registration long ago.
    host_player->set_attribute(fish_space::kAttrCreateTime, c.registered_today ? now : 0);
    std::vector<int> steps;
    // Each case has its own vector and handler. The handler is removed at the end of the pass, or
    // it would write into a vector that no longer exists.
    const int handle = host.get_event_manager()->subscribe(10, [&](CMemoryBuffer* buffer, CEvent*, void*, void*, void*) {
      if (buffer->readInt() == 49) steps.push_back(buffer->readInt());
    });
    ASSERT_GT(handle, 0);
    // 0x40 belongs to no step of this test and is there to be preserved: a recorded shot turns
    // 0x40 into 0x42, while a refused one leaves the map unchanged.
    const long long before = c.bit_set ? 0x2 | 0x40 : 0x40;
    player->NewPlayerCheckMap().set(before);
    fish_space::NvBalanceFireParam fire;
    fire.player = player.get();
    balance.onFire(&fire);
    EXPECT_EQ(steps, c.recorded ? std::vector<int>{2} : std::vector<int>{});
    EXPECT_EQ(player->NewPlayerCheckMap().get(), c.recorded ? (before | 0x2) : before);
    EXPECT_EQ(host.get_event_manager()->unsubscribe(10, handle), 0);
  }
}

}  // namespace
}  // namespace hit_test

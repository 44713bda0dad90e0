// A kill's gold: the senior jackpot of every attempt, the golden split and the rooms that
// do without it, the drill's half and its cap, the bomb fish's zero, the diamonds, the
// lottery fish's counter, the personal pool and the mini-game triggers.
#include <algorithm>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/player_lottery.h"
#include "game_brinemor/base/saved_rows.h"
#include "game_brinemor/systems/high_grade/high_grade_sys.h"
#include "game_brinemor/systems/mini_games/dice_game_mgr.h"
#include "game_brinemor/systems/mini_games/egg_treasure_mgr.h"
#include "game_brinemor/systems/mini_games/mysterious_shell_mgr.h"
#include "kill_fixture.h"

namespace kill_test {
namespace {

using fish_space::HitRewardEventData;
using fish_space::logic_bullet;

// Takes one of PlayerLottery's own field constants as the index. The system pointer is used
// unchecked, so the player must own a PlayerLottery.
int64_t lottery_value(const fish_space::logic_player& player, std::size_t field) {
  return fish_space::field_int(player.get_sys<PlayerLottery>()->field(field));
}

class KillGoldTest : public KillTest {};

TEST_F(KillGoldTest, EveryAttemptOnAJackpotKindFeedsTheSeniorJackpotWhateverTheDecision) {
  seat(hit_test::kPlainRoom);
  auto high = GlobalSysMgr::get_instance()->get_sys<fish_high_grade::HighGradeSys>();
  ASSERT_TRUE(high);
  high->loadConfig();  // the fixture's "Senior1" 100, read with the lobby's tables
  struct jackpot_case {
    const char* name;
    int32_t kind;
    bool violent;
    // What one hit adds to the jackpot. At rate 50 a violent bullet adds 100 and an ordinary one
    // 50, so three attempts end at 300 or 150 above the start; kind 201 adds nothing.
    int64_t per_attempt;
  } cases[] = {
      {"kind 27, violent rate 50", kJackpot, true, 100},
      {"kind 27, rate 50", kJackpot, false, 50},
      {"another kind", kPlain, true, 0},
  };
  for (const jackpot_case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bullet = make_bullet(logic_bullet::kOrdinary, 50);
    bullet->set_violent(c.violent);
    const auto fish = make_fish(c.kind);
    // The jackpot belongs to a global system and keeps what earlier rows fed it, so each row
    // measures from its own starting value.
    const int64_t before = high->getJackpot();
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(fish->hit(player.get(), bullet, nullptr)) << "HitRate 0 never kills";
      EXPECT_EQ(high->getJackpot(), before + (i + 1) * c.per_attempt);
    }
    // Attempts that did not kill are counted on the fish as well; the fish is new in each row, so
    // the count starts from nothing.
    EXPECT_EQ(fish->get_hits(), 3);
  }
}

TEST_F(KillGoldTest, TheGoldOfAKillByBulletAndKind) {
  seat(hit_test::kPlainRoom);
  // A golden fish at rate 100 scores 30 x 100 = 3000, split to 2700 or, for a drill, halved to
  // 1500. The drill limit is 1.2 x won_cap: with cap 1000 it is 1200, so a half of 500 on top of
  // 900 already won is cut to 300. With 1300 won the remainder would be -100, and it is held at 0.
  // The bomb fish scores 20 x 10 = 200; a drill pays none of it but still adds the half, 100, to
  // its wins.
  struct gold_case {
    const char* name;
    int32_t kind;
    int32_t type;
    int32_t rate;
    int32_t won_gold;
    int64_t won_cap;
    int64_t score_cap;
    int32_t gold;
    int64_t won_after;
  } cases[] = {
      {"plain: score x rate", kPlain, logic_bullet::kOrdinary, 10, 0, 0, 0, 100, 0},
      {"golden fish: 90 % of 3000", kGolden, logic_bullet::kOrdinary, 100, 0, 0, 0, 2700, 0},
      {"golden fish, capped bullet: no split", kGolden, logic_bullet::kOrdinary, 100, 0, 0, 500, 3000, 0},
      {"golden fish, drill: no split, half", kGolden, logic_bullet::kDrill, 100, 0, 100000, 0, 1500, 1500},
      {"drill under its cap: half", kDrillTarget, logic_bullet::kDrill, 10, 0, 1000, 0, 500, 500},
      {"drill over 1.2 x cap: the rest to the cap", kDrillTarget, logic_bullet::kDrill, 10, 900, 1000, 0, 300, 1200},
      {"drill already past 1.2 x cap: nothing, never a charge", kDrillTarget, logic_bullet::kDrill, 10, 1300, 1000, 0, 0,
       1300},
      {"bomb fish: nothing", kBomb, logic_bullet::kOrdinary, 10, 0, 0, 0, 0, 0},
      {"bomb fish, drill: nothing, but the drill's wins grow", kBomb, logic_bullet::kDrill, 10, 0, 1000, 0, 0, 100},
  };
  for (const gold_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The third argument, 77, has to come out of the payout as refItemId.
    const auto bullet = make_bullet(c.type, c.rate, 77);
    bullet->set_won_gold(c.won_gold);
    bullet->set_won_cap(c.won_cap);
    bullet->set_score_cap(c.score_cap);
    const HitRewardEventData reward = kill(c.kind, bullet);
    EXPECT_EQ(reward.gold, c.gold);
    // The kill is counted even where the gold is 0, as in the bomb fish rows.
    EXPECT_EQ(reward.kills, 1);
    EXPECT_EQ(reward.refItemId, 77);
    EXPECT_EQ(bullet->get_won_gold(), c.won_after);
  }
}

TEST_F(KillGoldTest, AGoldenSplitSendsTheRestToTheLotteryExceptInARoomOfRoomType6) {
  seat(hit_test::kPlainRoom);
  // The 3000 is divided without loss: 2700 to the player and 300 to both lottery pools.
  EXPECT_EQ(kill(kGolden, make_bullet(logic_bullet::kOrdinary, 100)).gold, 2700);
  EXPECT_EQ(lottery_value(*player, PlayerLottery::goldfishkillcount), 1);
  EXPECT_EQ(lottery_value(*player, PlayerLottery::lotteryPool), 300);
  EXPECT_EQ(lottery_value(*player, PlayerLottery::lotteryValuePool), 300);

  // The same player moves rooms and keeps the lottery fields, so the unchanged 1 and 300 below
  // prove that the second kill added nothing to them.
  seat_at_table(kFreedomRoom);
  ASSERT_EQ(player->get_room_type(), 6);
  EXPECT_EQ(kill(kGolden, make_bullet(logic_bullet::kOrdinary, 100)).gold, 3000);
  EXPECT_EQ(lottery_value(*player, PlayerLottery::goldfishkillcount), 1);
  EXPECT_EQ(lottery_value(*player, PlayerLottery::lotteryPool), 300);
}

TEST_F(KillGoldTest, AWarheadKillKeepsItsGoldButPaysDiamonds) {
  seat(hit_test::kPlainRoom);
  const int64_t diamonds = player->get_diamond();
  fish_space::HitRewardEventData reward;
  // A preset gold value shows that the warhead road leaves the record's gold alone instead of
  // clearing it or adding to it.
  reward.gold = 777;
  make_fish(kGem)->get_warhead_drop(make_bullet(logic_bullet::kWarhead, 10), &reward, player.get());
  EXPECT_EQ(reward.gold, 777);
  EXPECT_EQ(reward.kills, 0);
  EXPECT_EQ(reward.diamond, 5);
  // The five diamonds are reported in the record and also credited to the player directly, so a
  // caller that added reward.diamond again would pay twice.
  EXPECT_EQ(player->get_diamond(), diamonds + 5);
}

TEST_F(KillGoldTest, ALotteryFishWithoutTicketsCountsItsGoldInTheRoomsTicketFishOutlay) {
  seat(hit_test::kPlainRoom);
  // The room's counter may hold earlier kills, so only the difference counts: this kill at rate 10
  // adds 100.
  const int64_t before = room().get_counter(room_counter::TicketFishOutLay);
  const HitRewardEventData reward = kill(kLottery, make_bullet(logic_bullet::kOrdinary, 10));
  EXPECT_EQ(reward.ticket, 0) << "no contribution covers a ticket";
  EXPECT_EQ(room().get_counter(room_counter::TicketFishOutLay), before + 100);
}

TEST_F(KillGoldTest, APersonalPoolKillIsChargedToThePoolWhichSwitchesOffAtZero) {
  seat(hit_test::kPlainRoom);
  // Each kill is worth 10 x 500 = 5000 and is paid in full even if the pool holds less, so the
  // pool can go negative. The switch stays on only while something above zero is left: 5000 on
  // 5000 leaves exactly 0 and turns it off.
  struct pool_case {
    const char* name;
    uint8_t state;
    int64_t pool;
    int64_t left;
    bool on;
  } cases[] = {
      {"5000 on 3000", fish_space::kHitStatePersonalPool, 3000, -2000, false},
      {"5000 on 5000", fish_space::kHitStatePersonalPool, 5000, 0, false},
      {"5000 on 8000", fish_space::kHitStatePersonalPool, 8000, 3000, true},
      {"another state", fish_space::kHitStatePlain, 3000, 3000, true},
  };
  for (const pool_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The kill changes both the pool and the switch of the one shared player, so each row sets
    // them anew.
    player->PersonalPool().set(c.pool);
    player->OnPersonalCtr().set(true);
    EXPECT_EQ(kill(kPlain, make_bullet(logic_bullet::kOrdinary, 500), c.state).gold, 5000);
    EXPECT_EQ(player->PersonalPool().get(), c.left);
    EXPECT_EQ(player->OnPersonalCtr().get(), c.on);
  }
  // The line searched for is the first row's, where 3000 - 5000 gives -2000.
  const auto& lines = world.log().info_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "玩家<7100>个人池扣除:5000 当前:-2000"), lines.end());
}

// The shells' own trigger is played by the mini games' suite (tests/systems/).
TEST_F(KillGoldTest, TriggerFishAskTheirMiniGameWithTheRateAndThePointKillFlag) {
  // The four kills use different rates, 10 to 40, so a rate kept by a mini game tells which kill
  // it came from. The plain fish comes last and must disturb none of them.
  seat(hit_test::kPlainRoom);
  (void)kill(kShell, make_bullet(logic_bullet::kOrdinary, 10), fish_space::kHitStatePointKill);
  (void)kill(kDice, make_bullet(logic_bullet::kOrdinary, 20));
  (void)kill(kEgg, make_bullet(logic_bullet::kOrdinary, 30), fish_space::kHitStatePointKill);
  (void)kill(kPlain, make_bullet(logic_bullet::kOrdinary, 40));

  EXPECT_FALSE(player->get_sys<MysteriousShellMgr>()->running()) << "the fixture has no shell rows";
  // The dice game opens at the table with the rate's prize ("NagaScore" 100); the egg is
  // drawn from no egg rows, so none is pending, but it keeps the rate.
  const auto dice = player->get_sys<DiceGameMgr>();
  EXPECT_EQ(dice->count_down(), DiceGameMgr::kWaitSeconds);
  EXPECT_EQ(dice->prize_gold(), 20 * 100);
  EXPECT_EQ(dice->bullet_rate(), 20);
  // The dice kill ran with the default state 0, between two point kills; the flag must come from
  // its own kill and not from a neighbour.
  EXPECT_FALSE(dice->from_point_kill());
  const auto egg = player->get_sys<EggTreasureMgr>();
  EXPECT_EQ(egg->bullet_rate(), 30);
  EXPECT_EQ(egg->egg_id(), 0);
}

}  // namespace
}  // namespace kill_test

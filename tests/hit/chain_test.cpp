// The chain of an ordinary bullet's kill probability, case by case: which rule decides,
// the rate it gives (read from the trace line of the final rate), and what the attempt
// books and counts down; the trace switch and the watch list's second line.
#include <functional>

#include <boost/make_shared.hpp>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/hit/hit_alg_mgr.h"
#include "game_brinemor/base/hit_trace.h"
#include "game_brinemor/odds/odds_hit_rules.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/server_tool/server_tool_sys.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "hit_fixture.h"

namespace hit_test {
namespace {

using fish_space::logic_bullet;

// The helpers are public because the case lambdas reach them through a ChainTest&, which protected
// access from the derived test classes would not allow. Tracing is switched on for each test,
// since the rate of an attempt is read back from its trace line.
class ChainTest : public HitTest {
 public:
  void SetUp() override {
    HitTest::SetUp();
    seat(kPlainRoom);
    fish_space::hit_trace::set_enabled(true);
  }

  // Every input of the chain back to "nothing applies".
  void reset_inputs() {
    // 1.0 is the neutral value of both fix rates: multiplying by it changes nothing, and the chain
    // takes it as no control.
    player->ModeFixRate().set(1.0);
    player->BigPoolFixRate().set(1.0);
    player->BigPoolBulletCount().set(0);
    player->EarnRateState().set(0);
    player->PersonalPool().set(0);
    // Income and threshold are both 0. The pool rules need an income above the threshold, so equal
    // values keep them out.
    room().fs<long long>(room_field::TotalIncome).set(0);
    room().fs<long long>(room_field::IncomeThreshold).set(0);
    room().fs<int>(room_field::BigPoolPumpRate).set(0);
    host_player->set_attribute(host::attr_vip, 0);
    set_wing(0);
  }

  // The current turret's bonus of skills 16 and 17 (the wing bonus of the decision).
  void set_wing(int bonus) {
    const auto turrets = player->get_turret_mgr();
    (void)turrets->addTurret(1, 0, 0);
    // The bonus is read from the turret in use, so turret 1 is made the current one. Each reset
    // comes through here again and the turret may already exist, which is why the answer of
    // addTurret is ignored.
    turrets->setCurTurret(1, 0);
    const auto unit = turrets->findTurret(1);
    // A failed ASSERT leaves this helper only. The test goes on with the failure recorded, but the
    // null turret is not touched.
    ASSERT_TRUE(unit);
    unit->base_skills[16] = bonus;
    unit->base_skills[17] = bonus;
  }

  void pools_above_threshold() {
    // One above the threshold is enough, and the comparison is strict: 1001 against 1000 applies,
    // 1000 against 1000 does not.
    room().fs<long long>(room_field::IncomeThreshold).set(1000);
    room().fs<long long>(room_field::TotalIncome).set(1001);
  }
};

TEST_F(ChainTest, TheFirstRuleThatAppliesDecidesTheRateAndTheState) {
  using setup = std::function<void(ChainTest&)>;
  using check = std::function<void(ChainTest&)>;
  // One attempt with its inputs and outcome. The rate counts in millionths, so 1000000 is a
  // certain kill and 500000 an even chance. prepare and after may be null when a case needs no
  // inputs beyond the reset or has nothing more to check.
  struct chain_case {
    const char* name;
    int32_t kind;
    int32_t bullet_rate;
    setup prepare;
    int32_t state;
    int64_t rate;
    check after;
  };
  const chain_case cases[] = {
      {"play pool: an income equal to the threshold is not above it", kPlayPool, 10,
       [](ChainTest& t) {
         // The coefficient is set although it must not apply: were equality enough, the rate would
         // come out as 400000 instead of 500000.
         t.player->ModeFixRate().set(0.8);
         t.room().fs<long long>(room_field::IncomeThreshold).set(1000);
         t.room().fs<long long>(room_field::TotalIncome).set(1000);
       },
       fish_space::kHitStatePlain, 500000, nullptr},
      {"play pool: above the threshold the room's coefficient applies", kPlayPool, 10,
       [](ChainTest& t) {
         // 500000 × 0.8 = 400000, and the state tells that the play-pool rule decided.
         t.player->ModeFixRate().set(0.8);
         t.pools_above_threshold();
       },
       fish_space::kHitStatePlayPool, 400000, nullptr},
      {"play pool: a fix rate of 1.0 is no control", kPlayPool, 10, [](ChainTest& t) { t.pools_above_threshold(); },
       fish_space::kHitStatePlain, 500000, nullptr},
      {"big pool: no hits left turns the fix rate to 1.0 for this attempt already", kBigPool, 10,
       [](ChainTest& t) {
         // The reset left 0 controlled hits. If the rate were turned back only after the attempt,
         // this one would still come out at 250000.
         t.player->BigPoolFixRate().set(0.5);
         // Setting the rate may mark it as changed, so the mark is cleared here; the check
         // afterwards then sees only what the attempt itself wrote.
         t.player->BigPoolFixRate().set_changed(false);
         t.pools_above_threshold();
       },
       fish_space::kHitStateBigPool, 500000,
       [](ChainTest& t) {
         EXPECT_EQ(t.player->BigPoolFixRate().get(), 1.0);
         EXPECT_TRUE(t.player->BigPoolFixRate().is_changed()) << "saved";
       }},
      {"big pool: a hit left uses the fix rate and counts down", kBigPool, 10,
       [](ChainTest& t) {
         // 500000 × 0.5 = 250000. Three hits become two, and since some remain the fix rate is
         // kept for the next attempt.
         t.player->BigPoolFixRate().set(0.5);
         t.player->BigPoolBulletCount().set(3);
         t.pools_above_threshold();
       },
       fish_space::kHitStateBigPool, 250000,
       [](ChainTest& t) {
         EXPECT_EQ(t.player->BigPoolBulletCount().get(), 2);
         EXPECT_EQ(t.player->BigPoolFixRate().get(), 0.5);
       }},
      {"big pool: a wing bonus of 150 counts as 100", kBigPool, 10,
       [](ChainTest& t) {
         // With the bonus capped at 100 the factor is (0.9 + 0.1) × 1.1 = 1.1. Uncapped it would
         // be (0.9 + 0.15) × 1.1 = 1.155 and the rate 577500.
         t.player->BigPoolFixRate().set(1.1);
         t.player->BigPoolBulletCount().set(5);
         t.room().fs<int>(room_field::BigPoolPumpRate).set(10);
         t.pools_above_threshold();
         t.set_wing(150);
       },
       fish_space::kHitStateBigPool, 550000, nullptr},  // ((1 - 0.1) + 0.1 × 1.0) × 1.1
      {"big pool, boss: a wing bonus of 150 counts as 100", kBigPoolBoss, 10,
       [](ChainTest& t) {
         // For a boss the pump share is added on top of 1 instead of being taken out first, so the
         // capped factor is 1.1 × 1.1 = 1.21. Uncapped, 1.15 × 1.1 would give 632500.
         t.player->BigPoolFixRate().set(1.1);
         t.player->BigPoolBulletCount().set(5);
         t.room().fs<int>(room_field::BigPoolPumpRate).set(10);
         t.pools_above_threshold();
         t.set_wing(150);
       },
       fish_space::kHitStateBigPool, 605000, nullptr},  // (0.1 × 1.0 + 1) × 1.1
      {"outside the pools the wing bonus of 150 counts whole", kOneInTen, 10,
       [](ChainTest& t) {
         // The factor is 0.1 × 1.5 + 1 = 1.15. On a base of 100000 that is 115000 on paper, but
         // the doubles fall just short of it and cutting off the fraction leaves 114999. Rounding
         // instead, or another order of the factors, could change the result by one.
         t.room().fs<int>(room_field::BigPoolPumpRate).set(10);
         t.set_wing(150);
       },
       fish_space::kHitStatePlain, 114999, nullptr},  // × (10 × 0.01 × 150 × 0.01 + 1), truncated in doubles
      {"Type 10 kills but books 0", kTypeTen, 10, nullptr, fish_space::kHitStatePlain, 1000000,
       [](ChainTest& t) {
         // The fish does die at this rate, so the zeros mean that its value was left out of the
         // books, not that the attempt missed.
         EXPECT_EQ(t.room().fs<long long>(room_field::TotalOutlay).get(), 0);
         EXPECT_EQ(t.room().fs<long long>(room_field::BigPoolOutLay).get(), 0);
       }},
      {"a plain kill books its value as outlay", kAlways, 10, nullptr, fish_space::kHitStatePlain, 1000000,
       [](ChainTest& t) { EXPECT_EQ(t.room().fs<long long>(room_field::TotalOutlay).get(), 10 * 10); }},
      {"VIP 4 is paid 1 per attempt from the pump, kill or not", kNever, 100,
       [](ChainTest& t) {
         // The kind cannot be killed at a rate of 0, so the 1 in the personal pool was paid for
         // the attempt alone.
         t.host_player->set_attribute(host::attr_vip, 4);
         t.room().fs<int>(room_field::BigPoolPumpRate).set(5);
       },
       fish_space::kHitStatePlain, 0,  // 100 × 5 × 0.01 × 20 × 0.01
       [](ChainTest& t) { EXPECT_EQ(t.player->PersonalPool().get(), 1); }},
      {"VIP 3 gets no rebate", kNever, 100,
       [](ChainTest& t) {
         t.host_player->set_attribute(host::attr_vip, 3);
         t.room().fs<int>(room_field::BigPoolPumpRate).set(5);
       },
       fish_space::kHitStatePlain, 0, [](ChainTest& t) { EXPECT_EQ(t.player->PersonalPool().get(), 0); }},
  };
  for (const chain_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order matters: the reset and the zeroed outlays come first so that prepare has the last
    // word, and the log is cleared after it so that the rate read below comes from this attempt.
    reset_inputs();
    room().fs<long long>(room_field::TotalOutlay).set(0);
    room().fs<long long>(room_field::BigPoolOutLay).set(0);
    if (c.prepare) c.prepare(*this);
    world.log().clear();
    // -1 is none of the expected states, so an attempt that fails to report one is noticed.
    int32_t state = -1;
    (void)attempt(make_bullet(logic_bullet::kOrdinary, c.bullet_rate), make_fish(c.kind), &state);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(last_traced_rate(), c.rate);
    if (c.after) c.after(*this);
  }
}

TEST_F(ChainTest, TheOddsRulesTheLobbyInstallsDecideInTheChain) {
  fish_space::HitAlgMgr& mgr = fish_space::HitAlgMgr::instance();
  // The manager is a single instance for the process. The rules are taken out again at the end so
  // that later tests run the chain without them.
  mgr.set_odds_rules(boost::make_shared<odds::odds_hit_rules>());
  reset_inputs();
  host_player->set_attribute(host::attr_vip, 4);
  player->OnPersonalCtr().set(true);
  int32_t state = -1;
  // This kind has a plain rate of 0, so the kill can come only from the buff.
  EXPECT_TRUE(attempt(make_bullet(logic_bullet::kOrdinary, 10), make_fish(kNever), &state))
      << "a running personal buff gives the kind's first personal rate";
  EXPECT_EQ(state, fish_space::kHitStatePersonalPool);
  EXPECT_EQ(last_traced_rate(), 1000000);

  // The buff flag is still on and the VIP level is the one input changed, so the level decides.
  host_player->set_attribute(host::attr_vip, 3);
  state = -1;
  EXPECT_FALSE(attempt(make_bullet(logic_bullet::kOrdinary, 10), make_fish(kNever), &state)) << "below VIP 4 no buff";
  EXPECT_EQ(state, fish_space::kHitStatePlain);
  mgr.set_odds_rules(nullptr);
}

TEST_F(ChainTest, TheOddsRulesAnswerTheBuffsWhoseFirstTestPassesAtTheAttemptsStart) {
  using rules_t = fish_space::hit_odds_rules;
  odds::odds_hit_rules rules;
  const auto bullet = make_bullet(logic_bullet::kOrdinary, 10);
  // The expected mask names the buffs to be considered for the attempt. Levels 3 and 4 lie on
  // either side of the personal buff's limit.
  struct mask_case {
    int32_t kind;
    int vip;
    uint32_t buffs;
  };
  const mask_case cases[] = {
      {kNever, 3, 0},
      {kNever, 4, rules_t::kPersonalPoolBuff},
      {kBoss, 0, 0},  // a boss the coefficient rows do not count
      {kBoss, 5, rules_t::kPersonalPoolBuff},
  };
  for (const mask_case& c : cases) {
    const auto fish = make_fish(c.kind);
    fish_space::HitFishContext context;
    context.player = player.get();
    context.bullet = bullet.get();
    context.scene = &scene();
    context.fish = fish.get();
    context.vip_level = c.vip;
    EXPECT_EQ(rules.begin_attempt(context), c.buffs) << c.kind << " vip " << c.vip;
    // Each begin_attempt is paired with an end_attempt, as one rules object serves all the cases.
    rules.end_attempt();
  }
  // A context with nothing filled in must answer with no buffs rather than fail.
  fish_space::HitFishContext unusable;
  EXPECT_EQ(rules.begin_attempt(unusable), 0u);
  rules.end_attempt();
}

TEST_F(ChainTest, ABigPoolMissOfAPunishedPlayerAndAKillOfARewardedOneAreBooked) {
  reset_inputs();
  pools_above_threshold();
  player->BigPoolFixRate().set(1e-7);  // 500000 × 1e-7 truncates to 0: a certain miss
  // Hits must be left for both attempts; with none left the chain would put the fix rate back to
  // 1.0 and neither outcome would be certain.
  player->BigPoolBulletCount().set(10);
  // State 1 marks the punished player, whose miss books the bullet's 30 as income. State 2, set
  // further down, marks the rewarded one.
  player->EarnRateState().set(1);
  const int64_t punish = room().fs<long long>(room_field::PunishIncome).get();
  EXPECT_FALSE(attempt(make_bullet(logic_bullet::kOrdinary, 30), make_fish(kBigPool)));
  EXPECT_EQ(room().fs<long long>(room_field::PunishIncome).get(), punish + 30);

  player->BigPoolFixRate().set(2.0);  // 1000000: a certain kill
  player->EarnRateState().set(2);
  const int64_t reward = room().fs<long long>(room_field::RewardOutLay).get();
  const int64_t big_outlay = room().fs<long long>(room_field::BigPoolOutLay).get();
  EXPECT_TRUE(attempt(make_bullet(logic_bullet::kOrdinary, 30), make_fish(kBigPool)));
  // The kill is worth 30 × 10 = 300 and is booked twice over, as reward outlay and as outlay of
  // the big pool.
  EXPECT_EQ(room().fs<long long>(room_field::RewardOutLay).get(), reward + 300);
  EXPECT_EQ(room().fs<long long>(room_field::BigPoolOutLay).get(), big_outlay + 300);
}

TEST_F(ChainTest, APlayPoolKillBooksTrickOutlayAndRaisesEventSeven) {
  reset_inputs();
  pools_above_threshold();
  // 500000 × 2.0 makes the kill certain, so the bookings can be checked without depending on
  // chance.
  player->ModeFixRate().set(2.0);  // 1000000
  std::vector<std::pair<int, int>> raised;
  // The event carries the player as its first argument and two numbers in the buffer: the kind of
  // fish, then the payout of 10 × 10 as a negative amount.
  const int handle = host.get_event_manager()->subscribe(
      7, [&](CMemoryBuffer* buffer, CEvent*, void* a, void*, void*) {
        EXPECT_EQ(a, player.get());
        const int kind = buffer->readInt();
        raised.push_back({kind, buffer->readInt()});
      });
  ASSERT_GT(handle, 0);
  const int64_t trick = room().fs<long long>(room_field::TrickOutLay).get();
  int32_t state = -1;
  EXPECT_TRUE(attempt(make_bullet(logic_bullet::kOrdinary, 10), make_fish(kPlayPool), &state));
  EXPECT_EQ(state, fish_space::kHitStatePlayPool);
  EXPECT_EQ(room().fs<long long>(room_field::TrickOutLay).get(), trick + 100);
  EXPECT_EQ(raised, (std::vector<std::pair<int, int>>{{kPlayPool, -100}}));
  // The handler refers to the local vector above and must be gone before the test returns.
  EXPECT_EQ(host.get_event_manager()->unsubscribe(7, handle), 0);
}

TEST_F(ChainTest, TheTraceLinesAreMadeOnlyWhileTheSwitchIsOn) {
  reset_inputs();
  fish_space::hit_trace::set_enabled(false);
  world.log().clear();
  (void)attempt(make_bullet(logic_bullet::kOrdinary, 10), make_fish(kNever));
  EXPECT_TRUE(world.log().info_lines().empty());

  fish_space::hit_trace::set_enabled(true);
  (void)attempt(make_bullet(logic_bullet::kOrdinary, 10), make_fish(kNever));
  // One attempt writes these two lines in this order: first the plain probability with the
  // player's figures, then the bonuses and the final rate. The comparison is exact, so any change
  // of the wording fails here.
  const std::vector<std::string> expected = {
      "鱼ID 102 正常概率 0 个人池:0 码量:0 收入:0",
      "鱼ID:102 炮台翅膀加成:0.000000 场次抽水盈利率:0.000000 最终命中:0",
  };
  EXPECT_EQ(world.log().info_lines(), expected);
}

TEST_F(ChainTest, AWatchedPlayersTraceLinesAreWrittenTwice) {
  reset_inputs();
  GlobalSysMgr* systems = GlobalSysMgr::get_instance();
  // The systems are shared by the whole process and an earlier test may have set them up, so they
  // are initialised only when the tool system is not there yet.
  if (!systems->get_sys<ServerToolSys>()) systems->init();
  const auto tools = systems->get_sys<ServerToolSys>();
  ASSERT_TRUE(tools);
  // Members are read as numbers by their leading digits: "12" gives 12, while "x7" and the empty
  // text give 0. The seated player's own number is among them, which is what doubles the lines
  // below.
  tools->set_watch_list({"12", std::to_string(kPlayerId), "x7", ""});
  EXPECT_TRUE(tools->isCtrPlayer(static_cast<int32_t>(kPlayerId)));
  EXPECT_TRUE(tools->isCtrPlayer(12));
  EXPECT_FALSE(tools->isCtrPlayer(7)) << "read by its leading digits";
  EXPECT_TRUE(tools->isCtrPlayer(0)) << "members without leading digits count as 0";

  fish_space::hit_trace::set_enabled(true);
  world.log().clear();
  (void)attempt(make_bullet(logic_bullet::kOrdinary, 10), make_fish(kNever));
  // Two trace lines, each written twice, make four. The copy follows its line directly, so the
  // first two are equal.
  ASSERT_EQ(world.log().info_lines().size(), 4u);
  EXPECT_EQ(world.log().info_lines()[0], world.log().info_lines()[1]);
  // The list lives on in the shared system after this test, so it is emptied to keep later
  // attempts from writing double lines.
  tools->set_watch_list({});
  EXPECT_TRUE(tools->watch_list_empty());
}

}  // namespace
}  // namespace hit_test

// The odds controls' slot in the chain: the default answers "not applied"; a plug-in's
// candidates are all asked before the chain, its point kill wins over every buff, and
// the pool it names books the kill (or a capped bullet keeps the state for later).
#include <boost/make_shared.hpp>

#include <string>
#include <vector>

#include "game_brinemor/hit/hit_alg_mgr.h"
#include "game_brinemor/hit/hit_odds_rules.h"
#include "game_brinemor/player/logic_player.h"
#include "hit_fixture.h"

namespace hit_test {
namespace {

using fish_space::HitFishContext;
using fish_space::logic_bullet;

// Odds controls scripted by the test; it records what the chain asked, in order.
class scripted_rules final : public fish_space::hit_odds_rules {
 public:
  // The rates the script answers with. Zero offers no candidate, and the tests use 1000000 for a
  // kill that must succeed.
  int32_t novice = 0;
  int32_t recharge = 0;
  bool point_kill_applies = false;
  // The answer of begin_attempt: a bit mask of the later buffs the chain may ask for in this
  // attempt.
  uint32_t buffs = kEveryBuff;
  std::vector<std::string> asked;

  uint32_t begin_attempt(const HitFishContext&) override { return buffs; }

  int32_t novice_buff(HitFishContext&, int32_t, int32_t) override { return note("novice", novice); }
  int32_t recharge_buff(HitFishContext&, int32_t, int32_t) override { return note("recharge", recharge); }
  // Shares the recharge rate but is noted under a name of its own, so a test can tell which of the
  // two was asked.
  int32_t recharge_buff_boss(HitFishContext&, int32_t, int32_t) override { return note("recharge boss", recharge); }
  bool point_kill(HitFishContext&, int32_t, int32_t& rate) override {
    // The rate is written only when the point kill applies; otherwise the caller's value stays
    // untouched.
    if (point_kill_applies) rate = 1000000;
    return note("point kill", point_kill_applies);
  }
  bool colour_fish_buff(HitFishContext&, int32_t&) override { return note("colour", false); }
  bool boss_buff(HitFishContext&, int32_t&) override { return note("boss", false); }
  bool gold_ingot_buff(HitFishContext&, int32_t&) override { return note("gold ingot", false); }
  bool personal_pool_buff(HitFishContext&, int32_t&) override { return note("personal", false); }

 private:
  template <class T>
  T note(const char* name, T answer) {
    // Noted in the order of the calls, whether or not the answer applies, so asked also shows the
    // candidates that lost.
    asked.push_back(name);
    return answer;
  }
};

// Puts the scripted rules in front of the real chain for one test at a time. The fixture is built
// anew for each test, so the rates and the record start fresh.
class RulesTest : public HitTest {
 public:
  void SetUp() override {
    HitTest::SetUp();
    seat(kPlainRoom);
    fish_space::HitAlgMgr::instance().set_odds_rules(rules);
  }
  void TearDown() override {
    // The manager is a singleton and outlives the fixture. Without this reset, later tests would
    // still run against this script.
    fish_space::HitAlgMgr::instance().set_odds_rules(nullptr);
    HitTest::TearDown();
  }
  int64_t room_total(room_field field) const { return room().fs<long long>(field).get(); }

  boost::shared_ptr<scripted_rules> rules = boost::make_shared<scripted_rules>();
};

// The kind has a novice buff, so the novice candidate is asked and the recharge one is not.
// Starting state at -1 shows that the attempt really wrote it.
TEST_F(RulesTest, EveryRuleIsAskedInChainOrderWhenNoneApplies) {
  int32_t state = -1;
  EXPECT_FALSE(attempt(make_bullet(logic_bullet::kOrdinary, 10), make_fish(kNoviceBigPool), &state));
  EXPECT_EQ(state, fish_space::kHitStatePlain);
  EXPECT_EQ(rules->asked,
            (std::vector<std::string>{"novice", "point kill", "colour", "boss", "gold ingot", "personal"}));
}

TEST_F(RulesTest, OnlyTheBuffsTheAttemptsStartAnswersAreAsked) {
  using rules_t = fish_space::hit_odds_rules;
  struct mask_case {
    uint32_t buffs;
    std::vector<std::string> asked;
  };
  // The mask gates only the four later buffs: even 0 leaves the novice candidate and the point
  // kill in place. The boss and personal pool bits together skip colour and gold ingot but keep
  // the chain's order.
  const mask_case cases[] = {
      {0, {"novice", "point kill"}},
      {rules_t::kColourFishBuff, {"novice", "point kill", "colour"}},
      {rules_t::kBossBuff | rules_t::kPersonalPoolBuff, {"novice", "point kill", "boss", "personal"}},
      {rules_t::kGoldIngotBuff, {"novice", "point kill", "gold ingot"}},
      {rules_t::kEveryBuff, {"novice", "point kill", "colour", "boss", "gold ingot", "personal"}},
  };
  for (const mask_case& c : cases) {
    rules->buffs = c.buffs;
    // The record grows over attempts, so each case has to start it empty.
    rules->asked.clear();
    int32_t state = -1;
    EXPECT_FALSE(attempt(make_bullet(logic_bullet::kOrdinary, 10), make_fish(kNoviceBigPool), &state)) << c.buffs;
    EXPECT_EQ(state, fish_space::kHitStatePlain) << c.buffs;
    EXPECT_EQ(rules->asked, c.asked) << c.buffs;
  }
}

// The novice rate would kill by itself, yet the state names the point kill. The pool therefore
// keeps its 500, and none of the later buffs is asked.
TEST_F(RulesTest, APointKillWinsOverACandidateThatWasStillAskedAndBooksNoPool) {
  rules->novice = 1000000;
  rules->point_kill_applies = true;
  player->NewPlayerDominantGoldPool().set(500);
  int32_t state = -1;
  EXPECT_TRUE(attempt(make_bullet(logic_bullet::kOrdinary, 10), make_fish(kNoviceBigPool), &state));
  EXPECT_EQ(state, fish_space::kHitStatePointKill);
  EXPECT_EQ(rules->asked, (std::vector<std::string>{"novice", "point kill"}));
  EXPECT_EQ(player->NewPlayerDominantGoldPool().get(), 500);
  EXPECT_EQ(room_total(room_field::BigPoolOutLay), 0);
}

// The uncapped kill is worth 100, which moves from the pool (500 to 400) to the player's buff
// income. The same 100 is booked in the room's total and in its daily counter.
TEST_F(RulesTest, ANoviceKillIsPaidOutOfTheNewPlayerPoolUnlessTheBulletIsCapped) {
  rules->novice = 1000000;
  player->NewPlayerDominantGoldPool().set(500);
  const int64_t outlay = room_total(room_field::TotalNewPlayerOutlay);
  int32_t state = -1;
  EXPECT_TRUE(attempt(make_bullet(logic_bullet::kOrdinary, 10), make_fish(kNoviceBigPool), &state));
  EXPECT_EQ(state, fish_space::kHitStateNovice);
  EXPECT_EQ(player->NewPlayerDominantGoldPool().get(), 400);
  EXPECT_EQ(player->PlayerBuffIncome().get(), 100);
  EXPECT_EQ(room_total(room_field::TotalNewPlayerOutlay), outlay + 100);
  EXPECT_EQ(room().get_counter(room_counter::DailyNewPlayerOutlay), 100);
  EXPECT_EQ(room_total(room_field::BigPoolOutLay), 0) << "the novice pool claimed it";

  const auto capped = make_bullet(logic_bullet::kOrdinary, 10);
  // With a cap, the kill leaves its state on the bullet and books nothing yet, so the pool stays
  // at 400 after this second kill.
  capped->set_score_cap(50);
  EXPECT_TRUE(attempt(capped, make_fish(kNoviceBigPool)));
  EXPECT_EQ(capped->get_buff_state(), fish_space::kHitStateNovice);
  EXPECT_EQ(player->NewPlayerDominantGoldPool().get(), 400) << "settled when the capped bullet ends";
}

// The kind's score 3 times the bullet's rate 10 gives 30. That sum leaves both the player's pool
// (100 to 70) and the lobby's (1000 to 970), and the room records it once.
TEST_F(RulesTest, ARechargeKillChargesTheKindsScoreToTheRechargePools) {
  rules->recharge = 1000000;
  player->PlayerRecDominantGoldPool().set(100);
  lobby->recharge_pool().set(1000);
  int32_t state = -1;
  EXPECT_TRUE(attempt(make_bullet(logic_bullet::kOrdinary, 10), make_fish(kRecharge), &state));
  EXPECT_EQ(state, fish_space::kHitStateRecharge);
  EXPECT_EQ(player->PlayerRecDominantGoldPool().get(), 100 - 3 * 10);
  EXPECT_EQ(lobby->recharge_pool().get(), 1000 - 30);
  EXPECT_EQ(room_total(room_field::TotalChargeOutlay), 30);
  EXPECT_EQ(rules->asked.front(), "recharge") << "a fish without a novice buff asks no novice candidate";
}

}  // namespace
}  // namespace hit_test

// The hit buffs as tables of cases over plain shooter and fish values, with scripted
// draws and the settings put into their tables.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "game_brinemor/odds/hit_buffs.h"
#include "game_brinemor/tables/odds2_hitcoefficient.h"
#include "odds_settings.h"
#include "sshare/frame/logger.h"

namespace {

using odds::odds_key;

// The four rates differ, so the value a rule returns tells which list it was taken from, or that
// the base rate came back unchanged.
constexpr int32_t kBaseRate = 1000;
constexpr int32_t kHeavenRate = 7777;
constexpr int32_t kHeavenBuffRate = 8888;
constexpr int32_t kPersonalRate = 9999;

// The draws a case scripts; a draw nobody scripted fails the test.
class scripted_draws final : public odds::buff_draws {
 public:
  scripted_draws(std::deque<int> percents, std::deque<int> tens) : percents_(percents), tens_(tens) {}
  int percent() override { return next(percents_, "percent"); }
  int ten_thousandths() override { return next(tens_, "ten-thousandths"); }
  // Together with the failure in next() this pins the exact number of draws: one too many fails
  // there, one too few leaves a value in the queue here.
  bool all_used() const { return percents_.empty() && tens_.empty(); }

 private:
  static int next(std::deque<int>& q, const char* what) {
    if (q.empty()) {
      // ADD_FAILURE does not end the test, so a value must still be returned; the rule under test
      // runs on with a roll of 0.
      ADD_FAILURE() << "unscripted " << what << " draw";
      return 0;
    }
    const int v = q.front();
    q.pop_front();
    return v;
  }
  std::deque<int> percents_, tens_;
};

// Keeps the error lines while it lives.
class error_lines final : public CLOG {
 public:
  // Takes the logger's place and remembers the one before it. Objects of this kind must end in the
  // reverse order of their creation, or a logger already destroyed would be put back.
  error_lines() : before_(get_logger()) { set_logger(this); }
  ~error_lines() override { set_logger(before_); }
  void errorFmt(const char* fmt, ...) override {
    char text[512];
    va_list args;
    va_start(args, fmt);
    // A line longer than 511 characters is cut here, so has() can find a text only within that
    // length.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    lines.emplace_back(text);
  }
  bool has(const std::string& part) const {
    for (const std::string& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;

 private:
  CLOG* before_;
};

// Holds a player and a fish whose pointers lead to the fixture's own fields. A test therefore sets
// or reads a counter, flag or rate list directly and the rules see the same object.
class HitBuffs : public ::testing::Test {
 public:
  // Also called by hand inside a test. It restores the settings, the pointers and the kind, but
  // not the pools, counters, flags or rate lists a test has changed.
  void SetUp() override {
    // The settings live in tables shared by the process and outlast a test, so values that an
    // earlier test changed or dropped are put back here.
    odds_test::set_settings({{odds_key::NewBuffChargeHeaven, 2000},
                             {odds_key::NovicesRecharge, 30},
                             {odds_key::NoviceRechargeBullet, 5},
                             {odds_key::BuffChargeHeaven, 3000},
                             {odds_key::Personalthreshold, 500},
                             {odds_key::GoldenTurtleFish, 100}});
    player.rec_buff_count = &rec_buff_count;
    player.on_personal_ctr = &on_personal_ctr;
    fish.kind_id = 5;
    fish.heaven = &heaven;
    fish.heaven_buff = &heaven_buff;
    fish.personal_buff = &personal_buff;
  }

  // Each list has one entry, so the rate does not depend on which entry a rule picks.
  std::vector<int> heaven{kHeavenRate};
  std::vector<int> heaven_buff{kHeavenBuffRate};
  std::vector<int> personal_buff{kPersonalRate};
  Tfield<int> rec_buff_count;
  Tfield<bool> on_personal_ctr;
  odds::buff_player player;
  odds::buff_fish fish;
};

TEST_F(HitBuffs, NoviceCandidateByPoolKindRoomAndDraw) {
  struct novice_case {
    const char* name;
    int32_t kind;
    int64_t pool, sp_pool;
    bool room_type_2;
    std::deque<int> tens;
    int32_t expected;
  };
  // The chance is 2000: a draw of 1999 is below it and gives 7777, a draw of 2000 is not and gives
  // the base 1000. The plain rate is still a candidate, while 0 means there is none. Cases with
  // empty draws also show that the rule stops before it draws.
  const novice_case cases[] = {
      {"pool 0: no candidate", 1, 0, 500, false, {}, 0},
      {"negative pool: none", 1, -1, 0, false, {}, 0},
      {"pool 1, draw at the chance: the plain rate", 1, 1, 0, false, {2000}, kBaseRate},
      {"pool 1, draw below the chance: the novice rate", 1, 1, 0, false, {1999}, kHeavenRate},
      {"kind 2 reads the special pool", 2, 0, 1, false, {0}, kHeavenRate},
      {"kind 2 with only the normal pool: none", 2, 1, 0, false, {}, 0},
      {"room of RoomType 2: none", 1, 100, 100, true, {}, 0},
  };
  for (const novice_case& c : cases) {
    player.novice_pool = c.pool;
    player.sp_novice_pool = c.sp_pool;
    player.plays_in_chips = c.room_type_2;
    scripted_draws draws({}, c.tens);
    EXPECT_EQ(odds::novice_buff(player, fish, c.kind, kBaseRate, draws), c.expected) << c.name;
    EXPECT_TRUE(draws.all_used()) << c.name;
  }
}

TEST_F(HitBuffs, PoolOfOneGivesACandidateOnEveryAttempt) {
  player.novice_pool = 1;
  // Rolls 0 and 1999 give the novice rate, 2000 and 10000 the plain one. What counts here is that
  // none of them gives 0, however small the pool is.
  for (int roll : {0, 1999, 2000, 10000}) {
    scripted_draws draws({}, {roll});
    EXPECT_NE(odds::novice_buff(player, fish, 1, kBaseRate, draws), 0) << roll;
  }
}

TEST_F(HitBuffs, SeriesStartsOnTheirOwnSideOfNovicesRecharge) {
  player.recharge_pool = 1;
  player.sp_recharge_pool = 1;
  struct side {
    const char* name;
    bool boss;
    int starts;
    int first, last;  // the starting rolls
  };
  // Roll 30 starts a series on both sides, so the counts are 31 and 71 and their sum is 102 for
  // 101 possible rolls.
  for (const side& s : {side{"non-BOSS: 0 to 30", false, 31, 0, 30}, side{"BOSS: 30 to 100", true, 71, 30, 100}}) {
    int starts = 0;
    for (int roll = 0; roll <= 100; ++roll) {
      // The series must be idle before each roll. With shots left the rule would take a
      // ten-thousandths draw, which is not scripted, in place of the percent draw.
      rec_buff_count.set(0);
      scripted_draws draws({roll}, {});
      // The BOSS rule is run with kind 2 because it finds no candidate for kind 1; both pools hold
      // 1, so the pool is not what decides.
      const int32_t got = s.boss ? odds::recharge_buff_boss(player, fish, 2, kBaseRate, draws)
                                 : odds::recharge_buff(player, fish, 1, kBaseRate, draws);
      EXPECT_EQ(got, kBaseRate) << s.name << " roll " << roll;
      // 5 is the NoviceRechargeBullet setting. The attempt that starts a series fills the count
      // but itself still gets the plain rate.
      const bool started = rec_buff_count.get() == 5;
      EXPECT_EQ(started, roll >= s.first && roll <= s.last) << s.name << " roll " << roll;
      starts += started;
    }
    EXPECT_EQ(starts, s.starts) << s.name;
  }
}

TEST_F(HitBuffs, SeriesOfFiveGivesAtMostFiveChances) {
  player.recharge_pool = 1;
  rec_buff_count.set(0);
  // The starting attempt, five lucky hits, then the idle attempt that starts nothing.
  scripted_draws draws({0, 100}, {0, 0, 0, 0, 0});
  std::vector<int32_t> rates;
  // Roll 0 is within 0 to 30 and sets the count to 5. Five draws of 0, below the chance of 3000,
  // then give 8888 and bring the count to 0. The seventh attempt finds no series, rolls 100 and
  // starts none.
  for (int attempt = 0; attempt < 7; ++attempt) rates.push_back(odds::recharge_buff(player, fish, 1, kBaseRate, draws));
  const std::vector<int32_t> expected{kBaseRate,       kHeavenBuffRate, kHeavenBuffRate, kHeavenBuffRate,
                                      kHeavenBuffRate, kHeavenBuffRate, kBaseRate};
  EXPECT_EQ(rates, expected);
  EXPECT_EQ(rec_buff_count.get(), 0);
  EXPECT_TRUE(draws.all_used());
}

TEST_F(HitBuffs, RechargeCandidateByPoolAndDraw) {
  struct recharge_case {
    const char* name;
    bool boss;
    int32_t kind;
    int64_t pool, sp_pool;
    int32_t running;
    std::deque<int> tens;
    int32_t expected;
  };
  // With a series running no percent draw is scripted, so a case fails if the rule tries to start
  // another one. A draw of 2999 is below the chance of 3000 and gives the buff rate; 3000 is not
  // and gives the plain one.
  const recharge_case cases[] = {
      {"no pool: none", false, 1, 0, 100, 3, {}, 0},
      {"kind 2 reads the special pool", false, 2, 0, 1, 3, {2999}, kHeavenBuffRate},
      {"running, draw at the chance: plain", false, 1, 1, 0, 3, {3000}, kBaseRate},
      {"BOSS with kind 1: none whatever the pools", true, 1, 100, 100, 3, {}, 0},
      {"BOSS reads only the special pool", true, 2, 100, 0, 3, {}, 0},
      {"BOSS running series", true, 2, 0, 1, 3, {0}, kHeavenBuffRate},
  };
  for (const recharge_case& c : cases) {
    player.recharge_pool = c.pool;
    player.sp_recharge_pool = c.sp_pool;
    rec_buff_count.set(c.running);
    scripted_draws draws({}, c.tens);
    const int32_t got = c.boss ? odds::recharge_buff_boss(player, fish, c.kind, kBaseRate, draws)
                               : odds::recharge_buff(player, fish, c.kind, kBaseRate, draws);
    EXPECT_EQ(got, c.expected) << c.name;
    // A shot is used up by the attempt and not by the luck: the draw of 3000 gives the plain rate
    // and still takes the count from 3 to 2. Without a candidate the count stays at 3.
    EXPECT_EQ(rec_buff_count.get(), c.expected == 0 ? c.running : c.running - 1) << c.name;
  }
}

TEST_F(HitBuffs, ColourFishByBulletRateAndKills) {
  // Two pairs of kills and percent: from 15 kills the rate is 95 %, from 30 kills 90 %. A base of
  // 1000 thus becomes 950 or 900.
  const odds::colour_ctr ctr{15, 95, 30, 90};
  struct colour_case {
    const char* name;
    bool colour_kind;
    int32_t bullet_rate, kills;
    bool applies;
    int32_t rate;
  };
  const colour_case cases[] = {
      {"rate 499: no colour-fish buff", true, 499, 40, false, kBaseRate},
      {"rate 500, no threshold: ends the chain unchanged", true, 500, 14, true, kBaseRate},
      {"first threshold", true, 500, 15, true, 950},
      {"second threshold", true, 1000, 30, true, 900},
      {"another kind", false, 1000, 30, false, kBaseRate},
  };
  for (const colour_case& c : cases) {
    fish.colour_kind = c.colour_kind;
    player.colour_kills = c.kills;
    int32_t rate = kBaseRate;
    // The result and the rate are separate answers. At 14 kills the buff applies, and so ends the
    // chain, though the rate stays 1000; at bullet rate 499 it does not apply even with 40 kills.
    EXPECT_EQ(odds::colour_fish_buff(player, fish, c.bullet_rate, ctr, rate), c.applies) << c.name;
    EXPECT_EQ(rate, c.rate) << c.name;
  }
}

TEST_F(HitBuffs, BossBuffWalksTheCoefficientRows) {
  auto& rows = Odds2_HitCoefficient::instance()->getMapData();
  // The table belongs to the process, so it is emptied before the rows are put in and again at the
  // end of the test.
  rows.clear();
  rows[1] = Odds2_HitCoefficientData{1, 10, 50, {}};
  rows[2] = Odds2_HitCoefficientData{2, 5, 80, {}};
  fish.counted = true;
  struct boss_case {
    int32_t kills;
    bool applies;
    int32_t rate;
  };
  // 11 kills pass the 10 of row 1, giving 50 % of 1000. 7 kills fail row 1 but pass the 5 of row
  // 2, giving 80 %. 5 kills do not exceed row 2 either, so the kills must be above the figure and
  // not equal to it.
  for (const boss_case& c : {boss_case{11, true, 500}, boss_case{7, true, 800}, boss_case{5, false, kBaseRate}}) {
    player.kind_kills = c.kills;
    int32_t rate = kBaseRate;
    EXPECT_EQ(odds::boss_buff(player, fish, rate), c.applies) << c.kills;
    EXPECT_EQ(rate, c.rate) << c.kills;
  }
  // The same 11 kills gave 500 above, so the flag alone turns the buff off.
  fish.counted = false;
  player.kind_kills = 11;
  int32_t rate = kBaseRate;
  EXPECT_FALSE(odds::boss_buff(player, fish, rate));

  // Ids 1 and 3 of two rows: the walk stops at the gap, logged.
  rows.erase(2);
  rows[3] = Odds2_HitCoefficientData{3, 5, 80, {}};
  fish.counted = true;
  // 7 kills would pass the 5 of row 3 and give 800 if the walk went on past the missing id, so an
  // unchanged rate shows that it stopped.
  player.kind_kills = 7;
  error_lines errors;
  EXPECT_FALSE(odds::boss_buff(player, fish, rate));
  EXPECT_EQ(rate, kBaseRate);
  EXPECT_TRUE(errors.has("no BuffID 2"));
  rows.clear();
}

TEST_F(HitBuffs, GoldIngotRatioOfRechargeToTombola) {
  fish.gold_ingot = true;
  struct ingot_case {
    const char* name;
    int32_t tombola, recharge;
    int32_t rate;
  };
  // Recharge 1 against tombola 200 gives 0.5, so 1000 becomes 500. Tombola 99 is below the
  // GoldenTurtleFish setting of 100, so no ratio is applied.
  const ingot_case cases[] = {
      {"ratio 0.5", 200, 1, 500},
      {"ratio capped at 1.0", 200, 10, kBaseRate},
      {"tombola 99: unchanged", 99, 1, kBaseRate},
      {"no recharge: floor 0.1", 200, 0, 100},
  };
  for (const ingot_case& c : cases) {
    player.total_get_tombola = c.tombola;
    player.total_recharge = c.recharge;
    int32_t rate = kBaseRate;
    // For a gold ingot the buff applies even where the rate stays as it was; only a fish of
    // another kind gets false.
    EXPECT_TRUE(odds::gold_ingot_buff(player, fish, rate)) << c.name;
    EXPECT_EQ(rate, c.rate) << c.name;
  }
  fish.gold_ingot = false;
  int32_t rate = kBaseRate;
  EXPECT_FALSE(odds::gold_ingot_buff(player, fish, rate));
}

TEST_F(HitBuffs, GoldIngotThresholdNotPositiveLeavesTheRate) {
  fish.gold_ingot = true;
  // A tombola of 0 is not below a threshold of 0, so without the check on the threshold the ratio
  // would divide by zero.
  player.total_get_tombola = 0;
  player.total_recharge = 5;
  for (int32_t threshold : {0, -3}) {
    odds_test::set_setting(odds_key::GoldenTurtleFish, threshold);
    error_lines errors;
    int32_t rate = kBaseRate;
    EXPECT_TRUE(odds::gold_ingot_buff(player, fish, rate)) << threshold;
    EXPECT_EQ(rate, kBaseRate) << threshold;
    EXPECT_TRUE(errors.has("GoldenTurtleFish")) << threshold;
  }
}

TEST_F(HitBuffs, PersonalPoolByVipFlagAndPool) {
  struct personal_case {
    const char* name;
    int vip;
    bool running;
    int64_t pool;
    bool applies;
    bool running_after;
  };
  // VIP 3 is refused before the flag matters, and the flag stays on. For VIP 4 a running buff
  // applies even with an empty pool; otherwise the pool must reach the setting of 500, which also
  // turns the flag on.
  const personal_case cases[] = {
      {"VIP 3 with the buff running: never", 3, true, 1000, false, true},
      {"VIP 4 running", 4, true, 0, true, true},
      {"VIP 4 reaching the threshold starts it", 4, false, 500, true, true},
      {"VIP 4 below the threshold", 4, false, 499, false, false},
  };
  for (const personal_case& c : cases) {
    player.vip_level = c.vip;
    player.personal_pool = c.pool;
    on_personal_ctr.set(c.running);
    int32_t rate = kBaseRate;
    EXPECT_EQ(odds::personal_pool_buff(player, fish, rate), c.applies) << c.name;
    EXPECT_EQ(rate, c.applies ? kPersonalRate : kBaseRate) << c.name;
    EXPECT_EQ(on_personal_ctr.get(), c.running_after) << c.name;
  }
}

TEST_F(HitBuffs, MissingSettingOrRateMeansTheRuleDoesNotApply) {
  player.novice_pool = 1;
  player.recharge_pool = 1;
  player.vip_level = 4;
  player.personal_pool = 1000;
  fish.gold_ingot = true;
  player.total_get_tombola = 200;
  struct missing_case {
    const char* name;
    odds_key key;
    // 0 stands for "does not apply" in all four rules. Those that return a bool and change a rate
    // are wrapped so that they give the rate or 0.
    int32_t (*run)(HitBuffs&, odds::buff_draws&);
  };
  const missing_case cases[] = {
      {"NewBuffChargeHeaven", odds_key::NewBuffChargeHeaven,
       [](HitBuffs& t, odds::buff_draws& d) { return odds::novice_buff(t.player, t.fish, 1, kBaseRate, d); }},
      {"NovicesRecharge", odds_key::NovicesRecharge,
       [](HitBuffs& t, odds::buff_draws& d) { return odds::recharge_buff(t.player, t.fish, 1, kBaseRate, d); }},
      {"Personalthreshold", odds_key::Personalthreshold,
       [](HitBuffs& t, odds::buff_draws&) {
         int32_t rate = kBaseRate;
         return odds::personal_pool_buff(t.player, t.fish, rate) ? rate : 0;
       }},
      {"GoldenTurtleFish", odds_key::GoldenTurtleFish,
       [](HitBuffs& t, odds::buff_draws&) {
         int32_t rate = kBaseRate;
         return odds::gold_ingot_buff(t.player, t.fish, rate) ? rate : 0;
       }},
  };
  for (const missing_case& c : cases) {
    // Puts back the key dropped by the case before, so that each case lacks its own key alone.
    SetUp();
    rec_buff_count.set(0);
    on_personal_ctr.set(false);
    odds_test::drop_setting(c.key);
    error_lines errors;
    // No draw is scripted, so a rule that drew before finding its setting missing would fail the
    // test.
    scripted_draws draws({}, {});
    EXPECT_EQ(c.run(*this, draws), 0) << c.name;
    EXPECT_TRUE(errors.has(c.name)) << c.name;
  }
  SetUp();
  // A novice draw that picks an empty "HitRateHeaven": no candidate, logged.
  heaven.clear();
  error_lines errors;
  scripted_draws draws({}, {0});
  EXPECT_EQ(odds::novice_buff(player, fish, 1, kBaseRate, draws), 0);
  EXPECT_TRUE(errors.has("HitRateHeaven"));
}

}  // namespace

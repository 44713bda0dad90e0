// The player's four gold-pool pairs at an entered player: buffs by Odds2_Buff, the day
// buff released by a won shot, the day's gold switch by a spent shot, the bankruptcy
// conversion after the alms and the daily conversion, with large pools moved exactly and
// the pools stored in the player's document; the alms' wait, its bankruptcy gift, its end
// when gold returns and the day's count.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "../odds/odds_settings.h"
#include "game_brinemor/player/gold_pools_mgr.h"
#include "game_brinemor/tables/odds2_buff.h"
#include "game_brinemor/tables/odds2_daybuff.h"
#include "game_brinemor/player/benefits_mgr.h"
#include "game_brinemor/player/player_proxy.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "player_world.h"
#include "game_brinemor/player/benefits_records.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_bankgiftcfg.h"
#include "sshare/tables/m_baseinfocfg.h"
#include "sshare/tables/m_vipprofitcfg.h"
#include "host/host_records.h"

namespace player_world {
namespace pools_test {

using fish_space::logic_player;
using module_test::number_of;
using odds::odds_key;

// The reasons the tests pass with a gold change: a gain by shot or kill can release the day buff
// and a spent shot can try the gold switch, while the plain reason does neither.
constexpr int32_t kShotReason = 11;
constexpr int32_t kKillReason = 30;
constexpr int32_t kPlainReason = 0;
constexpr int32_t kAttrCreateTime = 37;
constexpr int32_t kRechargeTotal = 1;

// The pools in the order dominant, recessive of: new player, special new player, recharge,
// special recharge.
using pools = std::array<int64_t, 8>;
using pool_field = Tfield<long long>& (logic_player::*)() const;
// Accessors in the order of the pools array, so an even index is a dominant pool and the next odd
// index its reserve. set_pools and pools_of walk it by index; a changed order here would silently
// shift the expected values of the cases.
const pool_field kPools[8] = {
    &logic_player::NewPlayerDominantGoldPool,   &logic_player::NewPlayerRecessiveGoldPool,
    &logic_player::SpNewPlayerDominantGoldPool, &logic_player::SpNewPlayerRecessiveGoldPool,
    &logic_player::PlayerRecDominantGoldPool,   &logic_player::PlayerRecRecessiveGoldPool,
    &logic_player::SpPlayerRecDominantGoldPool, &logic_player::SpPlayerRecRecessiveGoldPool,
};
const char* const kPoolNames[8] = {
    "NewPlayerDominantGoldPool",   "NewPlayerRecessiveGoldPool",   "SpNewPlayerDominantGoldPool",
    "SpNewPlayerRecessiveGoldPool", "PlayerRecDominantGoldPool",    "PlayerRecRecessiveGoldPool",
    "SpPlayerRecDominantGoldPool", "SpPlayerRecRecessiveGoldPool",
};

// A const player is enough, since the accessors are const members that return a reference to a
// field that can be written.
void set_pools(const logic_player& p, const pools& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    const pool_field field = kPools[i];
    (p.*field)().set(values[i]);
  }
}
pools pools_of(const logic_player& p) {
  pools out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const pool_field field = kPools[i];
    out[i] = (p.*field)().get();
  }
  return out;
}
// Turns the pools into text so that a failed comparison prints all eight numbers. The space after
// a number keeps {1, 23} and {12, 3} apart.
std::string show(const pools& v) {
  std::string s;
  for (int64_t x : v) s += std::to_string(x) + " ";
  return s;
}

// The pairs are {min, max} of a draw. The cases pass equal bounds, which fixes the drawn value
// without depending on the random engine.
void put_buff(int id, int threshold, std::pair<int, int> effect, std::pair<int, int> hidden,
              std::pair<int, int> special) {
  Odds2_BuffData row;
  row.mBuffID = id;
  row.mThreshold = threshold;
  row.mBuffEffectMin = effect.first;
  row.mBuffEffectMax = effect.second;
  row.mBuffInviMin = hidden.first;
  row.mBuffInviMax = hidden.second;
  row.mSpecialFishMin = special.first;
  row.mSpecialFishMax = special.second;
  Odds2_Buff::instance()->getMapData()[id] = row;
}

// Works for tables whose record has mKey and mValue. A row already under the key is replaced, so
// it can run again before each test.
template <class Table>
void put_value(const char* key, int value) {
  typename Table::Record row;
  row.mKey = key;
  row.mValue = value;
  Table::instance()->getMapData()[key] = row;
}

class PoolsTest : public PlayerWorldTest {
 protected:
  // The fixed seed makes the draws repeatable. With these settings the bankruptcy conversion
  // always runs and moves 50 %, and the daily one moves a reserve below 100 whole and 10 % of one
  // from 100 up. Tests that alter a setting rely on this being written anew for the next test.
  void SetUp() override {
    PlayerWorldTest::SetUp();
    enable_random<mt19937>::get_instance()->get_engine().seed(40);
    odds_test::set_settings({{odds_key::HidebankruptcyCondition, 0},
                             {odds_key::HidebankruptcyCondition1, 50},
                             {odds_key::HideRestrictiveConditions, 100},
                             {odds_key::HideSignNumber, 10}});
  }
  // The tables are process-wide singletons, so buff rows left here would be found by later tests.
  // The base clean-up runs last, the reverse of SetUp.
  void TearDown() override {
    Odds2_Buff::instance()->getMapData().clear();
    Odds2_DayBuff::instance()->getMapData().clear();
    PlayerWorldTest::TearDown();
  }
  // The player's stored document.
  bson_doc stored(int32_t id) {
    // Reads what store_game_object wrote, so store first. If no document is found the expectation
    // fails and an empty document is returned, which avoids indexing an empty vector.
    const std::vector<bson_doc> docs = world.game_docs(tbl_brinemor_player, bson_doc().add("player_id", id));
    EXPECT_EQ(docs.size(), 1u);
    return docs.empty() ? bson_doc() : docs[0];
  }
};

TEST_F(PoolsTest, BuffsFillTheRechargePairsAndReplaceTheNewPlayerPairs) {
  put_buff(10, 100, {50, 50}, {20, 20}, {5, 5});
  put_buff(11, 0, {0, 0}, {20, 20}, {0, 0});
  put_buff(12, 0, {30, 30}, {20, 20}, {0, 0});
  // The new-player buffs carry a hidden range of 999, a value that appears in no expected result:
  // their reserves must come from the effect range instead, 30 for buff 1000.
  put_buff(1000, 100, {30, 30}, {999, 999}, {7, 7});
  put_buff(1001, 0, {0, 0}, {999, 999}, {0, 0});
  // Eight different amounts, so a change that lands in the wrong pool cannot pass unnoticed.
  const pools start = {500, 400, 300, 200, 100, 10, 60, 6};
  struct buff_case {
    const char* name;
    int buff_id;
    int32_t recharge;
    pools after;
    bool charge_day;  // "PlayerLastChargeTime" set to today
  };
  // Buff 10 at recharge 101 gives 100 + 50 = 150, 10 + 20 = 30, 60 + 5 = 65 and 6 + 20 = 26. A
  // recharge must exceed the threshold, yet a threshold of 0 also lets a recharge of 0 through.
  // Buff 11 moves no pool but still marks the charge day, so the mark shows that the buff was
  // applied and not that it added something.
  const buff_case cases[] = {
      {"Threshold equal to the recharge: nothing", 10, 100, start, false},
      {"one recharge more: effect, reserve, special part and its reserve", 10, 101,
       {500, 400, 300, 200, 150, 30, 65, 26}, true},
      {"an effect draw of 0 adds nothing to either reserve", 11, 0, {500, 400, 300, 200, 100, 10, 60, 6}, true},
      {"a special draw of 0 adds nothing to the special reserve", 12, 0, {500, 400, 300, 200, 130, 30, 60, 6}, true},
      {"a new-player buff overwrites; its reserve is a second effect draw", 1000, 101,
       {30, 30, 7, 30, 100, 10, 60, 6}, false},
      {"a new-player effect of 0 replaces the budgets and keeps the reserves", 1001, 0,
       {0, 400, 0, 200, 100, 10, 60, 6}, false},
      {"a buff without row: nothing", 77, 1000, start, false},
  };
  const entered e = enter(4001);
  for (const buff_case& c : cases) {
    SCOPED_TRACE(c.name);
    set_pools(*e.player, start);
    // Cleared for each case, or the mark of an earlier recharge buff would hide a missing or a
    // wrongly written one.
    e.player->PlayerLastChargeTime().set(0);
    e.host->set_recharge(kRechargeTotal, c.recharge);
    e.player->get_gold_pools().apply_buff(c.buff_id);
    EXPECT_EQ(show(pools_of(*e.player)), show(c.after));
    EXPECT_EQ(e.player->PlayerLastChargeTime().get(),
              c.charge_day ? static_cast<long long>(ToolHelper::get_instance()->getTodayZeroTime()) : 0);
  }
  // The last case changed no pool and left the recharge at 1000, above the threshold of 100, so
  // buff 10 applies again and logs its 50 on top of 100.
  e.player->get_gold_pools().apply_buff(10);
  const std::vector<std::string> lines = world.log().info_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "充值buff变化(充值):50 原值:100"), lines.end());
}

TEST_F(PoolsTest, AWonShotReleasesTheDayBuffUpToTheNewPlayerReserve) {
  Odds2_DayBuffData row;
  row.mBuffID = 0;
  // Equal bounds fix the draw at 100. The row with id 0 serves the register day itself; the case
  // registered three days ago finds no row.
  row.mBuffEffectMin = row.mBuffEffectMax = 100;
  Odds2_DayBuff::instance()->getMapData()[0] = row;
  struct day_case {
    const char* name;
    int64_t reserve;
    int64_t register_days_ago;
    int32_t reason;
    int64_t dominant_after, reserve_after;
  };
  // With a dominant pool of 5, a reserve of 40 is smaller than the draw of 100 and goes over
  // whole: 45 and 0. A reserve of 500 gives only the draw: 105 and 400. What leaves the reserve
  // always equals what the dominant pool gains.
  const day_case cases[] = {
      {"an empty reserve releases nothing", 0, 0, kKillReason, 5, 0},
      {"a reserve below the draw is released whole", 40, 0, kShotReason, 45, 0},
      {"a larger reserve releases the draw", 500, 0, kKillReason, 105, 400},
      {"a register day without row: nothing", 500, 3, kKillReason, 5, 500},
      {"a gain of another reason: nothing", 500, 0, kPlainReason, 5, 500},
  };
  const entered e = enter(4002);
  for (const day_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Going back by whole days of 86400 seconds keeps the time of day, so the register day is
    // moved by exactly that many days.
    e.host->set_attribute(kAttrCreateTime, ToolHelper::get_instance()->getTime() - c.register_days_ago * 86400);
    e.player->NewPlayerDominantGoldPool().set(5);
    e.player->NewPlayerRecessiveGoldPool().set(c.reserve);
    ASSERT_TRUE(e.player->change_gold(10, c.reason, false));
    EXPECT_EQ(e.player->NewPlayerDominantGoldPool().get(), c.dominant_after);
    EXPECT_EQ(e.player->NewPlayerRecessiveGoldPool().get(), c.reserve_after);
  }
}

TEST_F(PoolsTest, TheGoldSwitchFiresOnTheDaysFirstShotAtThirtyPercentOrMore) {
  struct switch_case {
    const char* name;
    int64_t gold, login_gold;
    bool fires;
  };
  // The balance counts before the shot is paid: 300 of 1000 fires although the shot leaves 299,
  // while a balance of 299 does not. A start of 0 with a balance of 0 also fires, so the share
  // must not depend on a division by the login gold.
  const switch_case cases[] = {
      {"30 %", 300, 1000, true},
      {"just below 30 %", 299, 1000, false},
      {"the whole starting balance", 1000, 1000, true},
      {"nothing at the day's start", 0, 0, true},
  };
  int64_t id = 4010;
  for (const switch_case& c : cases) {
    SCOPED_TRACE(c.name);
    const entered e = enter(id++);
    // Bring the balance to c.gold without trying the switch.
    e.player->DailyTriggerGoldUnderSwitchTotalPool().set(true);
    (void)e.player->change_gold_now(c.gold - e.player->get_gold_value(), kPlainReason, false);
    // The flag was up only while the balance was being arranged; it has to be down again for the
    // shot below to be able to fire the switch.
    e.player->DailyTriggerGoldUnderSwitchTotalPool().set(false);
    e.player->DailyLoginGold().set(c.login_gold);
    e.player->PlayerRecDominantGoldPool().set(7);
    e.player->PlayerRecRecessiveGoldPool().set(500);

    (void)e.player->change_gold(-1, kShotReason, false);
    EXPECT_EQ(e.player->DailyTriggerGoldUnderSwitchTotalPool().get(), c.fires);
    // A fired switch moves the whole recharge reserve, 7 + 500 = 507, and leaves 0 behind.
    EXPECT_EQ(e.player->PlayerRecDominantGoldPool().get(), c.fires ? 507 : 7);
    EXPECT_EQ(e.player->PlayerRecRecessiveGoldPool().get(), c.fires ? 0 : 500);

    // A later shot of the day: a fired switch stays done, one that did not fire tries again.
    e.player->PlayerRecRecessiveGoldPool().set(200);
    // A login gold of 0 makes the condition hold for any balance, so only the flag can stop the
    // second shot. The fired cases keep their new reserve of 200; the 299 case now converts it, 7
    // + 200 = 207.
    e.player->DailyLoginGold().set(0);
    (void)e.player->change_gold(-1, kShotReason, false);
    EXPECT_EQ(e.player->PlayerRecRecessiveGoldPool().get(), c.fires ? 200 : 0);
    EXPECT_EQ(e.player->PlayerRecDominantGoldPool().get(), c.fires ? 507 : 207);
  }
}

TEST_F(PoolsTest, TheBankruptcyConversionMovesItsShareOfEachReserveOnceADay) {
  struct bankrupt_case {
    const char* name;
    int condition, percent;
    pools before, after;
    bool done;
  };
  // The share is rounded down: 99 % of 1 is 0, so nothing moves, and 33 % of 1000000000001 is
  // 330000000000, leaving 670000000001 and adding to the 1 already there. These amounts need 64
  // bits in each step. The flag records that the conversion ran, even when no gold moved.
  const bankrupt_case cases[] = {
      {"condition 0 always converts", 0, 50, {0, 100, 0, 100, 0, 100, 0, 100}, {50, 50, 50, 50, 50, 50, 50, 50}, true},
      {"condition 101 never does", 101, 50, {0, 100, 0, 100, 0, 100, 0, 100}, {0, 100, 0, 100, 0, 100, 0, 100}, false},
      {"a reserve of 1 under 100 % stays 1", 0, 99, {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 0, 1, 0, 1}, true},
      {"empty reserves: only the flag", 0, 50, {9, 0, 9, 0, 9, 0, 9, 0}, {9, 0, 9, 0, 9, 0, 9, 0}, true},
      {"a reserve of 10^12 moves its exact share", 0, 33,
       {0, 1000000000000, 0, 0, 1, 1000000000001, 0, 0},
       {330000000000, 670000000000, 0, 0, 330000000001, 670000000001, 0, 0}, true},
  };
  const entered e = enter(4020);
  for (const bankrupt_case& c : cases) {
    SCOPED_TRACE(c.name);
    odds_test::set_settings({{odds_key::HidebankruptcyCondition, c.condition},
                             {odds_key::HidebankruptcyCondition1, c.percent}});
    // Conditions 0 and 101 must decide the outcome whatever is drawn, so each case is repeated
    // with 20 seeds.
    for (unsigned seed = 0; seed < 20; ++seed) {
      enable_random<mt19937>::get_instance()->get_engine().seed(seed);
      // The conversion itself raises this flag; without the reset the rounds after the first would
      // convert nothing.
      e.player->DailyTriggerBrokenSwitchPool().set(false);
      set_pools(*e.player, c.before);
      e.player->get_gold_pools().apply_bankruptcy_conversion();
      ASSERT_EQ(show(pools_of(*e.player)), show(c.after)) << seed;
      ASSERT_EQ(e.player->DailyTriggerBrokenSwitchPool().get(), c.done) << seed;
    }
  }
  // Done today: a second alms converts nothing.
  set_pools(*e.player, {0, 100, 0, 100, 0, 100, 0, 100});
  // The last case left the flag raised, so this call has to leave the pools as they were set.
  e.player->get_gold_pools().apply_bankruptcy_conversion();
  EXPECT_EQ(show(pools_of(*e.player)), show({0, 100, 0, 100, 0, 100, 0, 100}));

  ASSERT_TRUE(e.player->store_game_object(false));
  const bson_doc doc = stored(4020);
  EXPECT_EQ(number_of(doc, "PlayerRecRecessiveGoldPool"), 100.0);
  const std::optional<bson_elem> flag = doc.get("DailyTriggerBrokenSwitchPool");
  // The flag must be stored as a boolean and not as a number. The test for presence comes first
  // because reading an empty optional is undefined.
  ASSERT_TRUE(flag && flag->type() == BSON_TYPE_BOOL);
  EXPECT_TRUE(flag->boolean());
}

TEST_F(PoolsTest, TheDailyConversionMovesASmallReserveWholeAndALargerOneByItsShare) {
  struct daily_case {
    const char* name;
    pools before, after;
  };
  // The limit itself already counts as large: 99 goes over whole, 100 gives 10 and keeps 90. For
  // 1000000000007 the share is rounded down to 100000000000 and the odd 7 stays in the reserve.
  // The pairs are judged separately, so a reserve of 1 beside the large ones still moves whole.
  const daily_case cases[] = {
      {"below \"HideRestrictiveConditions\": whole", {0, 99, 1, 99, 2, 99, 3, 99}, {99, 0, 100, 0, 101, 0, 102, 0}},
      {"at it: 10 %", {0, 100, 1, 100, 2, 100, 3, 100}, {10, 90, 11, 90, 12, 90, 13, 90}},
      {"a reserve of 10^12 moves its exact share", {0, 1000000000000, 0, 1000000000000, 0, 1000000000007, 0, 1},
       {100000000000, 900000000000, 100000000000, 900000000000, 100000000000, 900000000007, 1, 0}},
      {"empty reserves: nothing", {4, 0, 4, 0, 4, 0, 4, 0}, {4, 0, 4, 0, 4, 0, 4, 0}},
  };
  const entered e = enter(4030);
  for (const daily_case& c : cases) {
    SCOPED_TRACE(c.name);
    world.log().clear();
    set_pools(*e.player, c.before);
    e.player->get_gold_pools().convert_hidden_pools();
    EXPECT_EQ(show(pools_of(*e.player)), show(c.after));
  }
  set_pools(*e.player, {0, 100, 1, 100, 2, 100, 3, 100});
  world.log().clear();
  e.player->get_gold_pools().convert_hidden_pools();
  // Comparing the full list fixes the number of lines and their order: the special recharge pair
  // is logged before the plain recharge pair. The last line gives the sum as 2 + 10 = 12 and the
  // 90 left in the reserve.
  EXPECT_EQ(world.log().info_lines(),
            (std::vector<std::string>{"新手buff变化(隐性池转化):10 原值:0", "特殊新手buff变化(隐性池转化):10 原值:1",
                                      "特殊充值BUFF转化 加:10 当前:13",
                                      "充值buff变化(隐性池转化):10 加前:2 加后:12 当前隐性池:90"}));

  // The pools are stored in 64 bits.
  set_pools(*e.player, {0, 0, 0, 0, 0, 1000000000000, 0, 0});
  e.player->get_gold_pools().convert_hidden_pools();
  ASSERT_TRUE(e.player->store_game_object(false));
  const bson_doc doc = stored(4030);
  // number_of yields a double, which holds these amounts exactly, so comparing with equality is
  // sound; a value cut to 32 bits would differ.
  EXPECT_EQ(number_of(doc, "PlayerRecDominantGoldPool"), 100000000000.0);
  EXPECT_EQ(number_of(doc, "PlayerRecRecessiveGoldPool"), 900000000000.0);
}

// Drops one setting at a time and runs the conversion that reads it. The pools must stay
// untouched, and the single error line must name the missing key.
TEST_F(PoolsTest, AMissingSettingLeavesItsConversionUndoneWithOneTableError) {
  const pools before = {0, 100, 0, 100, 0, 100, 0, 100};
  struct missing_case {
    odds_key key;
    bool bankruptcy;  // else the daily conversion
  };
  const missing_case cases[] = {{odds_key::HidebankruptcyCondition, true},
                                {odds_key::HidebankruptcyCondition1, true},
                                {odds_key::HideRestrictiveConditions, false},
                                {odds_key::HideSignNumber, false}};
  const entered e = enter(4040);
  for (const missing_case& c : cases) {
    SCOPED_TRACE(odds::key_name(c.key));
    odds_test::drop_setting(c.key);
    world.log().clear();
    set_pools(*e.player, before);
    e.player->DailyTriggerBrokenSwitchPool().set(false);
    if (c.bankruptcy) {
      e.player->get_gold_pools().apply_bankruptcy_conversion();
      // The flag would block the conversion for the rest of the day, so it may not be raised when
      // a setting could not be read.
      EXPECT_FALSE(e.player->DailyTriggerBrokenSwitchPool().get()) << "a later alms tries again";
    } else {
      e.player->get_gold_pools().convert_hidden_pools();
    }
    EXPECT_EQ(show(pools_of(*e.player)), show(before));
    EXPECT_EQ(world.log().error_lines().size(), 1u);
    EXPECT_TRUE(world.log().has_error(odds::key_name(c.key)));
    // Restores the full set, so the next case lacks only its own key and the error count of one
    // stays meaningful.
    odds_test::set_settings({{odds_key::HidebankruptcyCondition, 0},
                             {odds_key::HidebankruptcyCondition1, 50},
                             {odds_key::HideRestrictiveConditions, 100},
                             {odds_key::HideSignNumber, 10}});
  }
}

// Adds the rows the alms read to the pool settings: three alms a day, a first wait of 60 seconds
// that grows by 30 for each alms taken that day, and a relief of 800 at VIP level 0.
class AlmsTest : public PoolsTest {
 protected:
  void SetUp() override {
    PoolsTest::SetUp();
    put_value<M_BaseInfoCFG>("almsMaxCount", 3);
    put_value<M_BaseInfoCFG>("almsWaitTime", 60);
    put_value<M_BaseInfoCFG>("almsWaitAddTime", 30);
    // Gift 1 weighs nothing: every draw offers gift 2.
    for (const auto& [gift, weight, offers] :
         {std::tuple<int, int, std::vector<int>>{1, 0, {11, 12}}, {2, 5, {21, 22}}}) {
      M_BankGiftCFGData row;
      row.mID = gift;
      row.mWeight = weight;
      row.mRechangId = offers;
      M_BankGiftCFG::instance()->getMapData()[gift] = row;
    }
    world.clear_log(tbl_pumpTriggerBrokenGift);
    // The number of advertisements at which the alms are refused; the case with exactly 5 watched
    // already gets no payment.
    put_value<Fish_BaseInfo>("WatchVideo2", 5);
    M_VIPProfitCFGData vip;
    vip.mVipLv = 0;
    vip.mBankruptcyRelief = 800;
    M_VIPProfitCFG::instance()->getMapData()[0] = vip;
    world.clear_log(tbl_pumpPlayAd);
  }
  void TearDown() override {
    // Only the row this fixture wrote is removed from the VIP table, while the gift table is
    // emptied.
    M_VIPProfitCFG::instance()->getMapData().erase(0);
    M_BankGiftCFG::instance()->getMapData().clear();
    PoolsTest::TearDown();
  }
  // An entered player with no gold whose alms wait has just passed and a recharge reserve
  // of 100.
  entered bankrupt(int64_t id) {
    // The order matters: the gold switch is marked done before the gold is taken away, so that it
    // cannot touch the recharge reserve during the drain or later. The reserve of 100 is set last
    // and changes only through the conversion a test looks at.
    entered e = enter(id);
    e.player->DailyTriggerGoldUnderSwitchTotalPool().set(true);
    (void)e.player->change_gold_now(-e.player->get_gold_value(), kPlainReason, false);
    ready_at(e).set(now() - 1);
    e.player->PlayerRecRecessiveGoldPool().set(100);
    return e;
  }
  // The cast is unchecked, so its type must match the field's real type: long long for the wait's
  // end here, signed char for the count of alms taken below. Both return references, which lets
  // tests read and write the stored state.
  static Tfield<long long>& ready_at(const entered& e) {
    return static_cast<Tfield<long long>&>(e.player->get_sys<BenefitsMgr>()->field(BenefitsMgr::recvBenefitTime));
  }
  static long long now() { return static_cast<long long>(ToolHelper::get_instance()->getTime()); }
  static Tfield<signed char>& taken(const entered& e) {
    return static_cast<Tfield<signed char>&>(e.player->get_sys<BenefitsMgr>()->field(BenefitsMgr::hasReceiveAlmsCount));
  }
};

TEST_F(AlmsTest, TakenAlmsPayTheReliefAndRunTheBankruptcyConversion) {
  struct alms_case {
    const char* name;
    void (*prepare)(const entered&);
    bool doubled;
    int result;
    int64_t gold;
  };
  // A result of 1 means paid. The refusals differ: 19 for either daily limit, 71 when gold is
  // left, 20 when the wait has not started or not passed, and 0 when the VIP level has no row. A
  // refused player keeps the gold it had.
  const alms_case cases[] = {
      {"plain alms", [](const entered&) {}, false, 1, 800},
      {"doubled alms", [](const entered&) {}, true, 1, 1600},
      {"advertisements at \"WatchVideo2\"", [](const entered& e) { e.player->DailyAdTimes().set(5); }, false, 19, 0},
      {"gold left", [](const entered& e) { (void)e.player->change_gold_now(1, kPlainReason, false); }, false, 71, 1},
      {"no wait started", [](const entered& e) { ready_at(e).set(0); }, false, 20, 0},
      {"a second before the time", [](const entered& e) { ready_at(e).set(now() + 1); }, false, 20, 0},
      {"no VIP row", [](const entered& e) { e.host->set_attribute(host::attr_vip, 9); }, false, 0, 0},
      {"the day's alms taken",
       [](const entered& e) {
         auto& taken = static_cast<Tfield<signed char>&>(
             e.player->get_sys<BenefitsMgr>()->field(BenefitsMgr::hasReceiveAlmsCount));
         taken.set(3);
       },
       false, 19, 0},
  };
  int64_t id = 4050;
  for (const alms_case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new player id per case starts from fresh daily state and also keeps the advertisement
    // records apart, since they are looked up by player.
    const entered e = bankrupt(id++);
    c.prepare(e);
    const auto alms = e.player->get_sys<BenefitsMgr>();
    // Read after prepare, because one case sets the count to 3 itself.
    const int8_t taken = alms->getReceivedAlmsCount();
    EXPECT_EQ(alms->receiveAlms(c.doubled), c.result);
    EXPECT_EQ(e.player->get_gold_value(), c.gold);
    const bool paid = c.result == 1;
    EXPECT_EQ(alms->getReceivedAlmsCount(), taken + (paid ? 1 : 0));
    // Payment clears the wait. A refusal must keep it, so the zero in the case without a wait is
    // the one prepare put there.
    EXPECT_EQ(ready_at(e).get() == 0, paid || std::string(c.name) == "no wait started");
    // The conversion runs only with a payment: 50 % of the reserve of 100 goes over, leaving 50
    // and 50.
    EXPECT_EQ(e.player->PlayerRecDominantGoldPool().get(), paid ? 50 : 0);
    EXPECT_EQ(e.player->PlayerRecRecessiveGoldPool().get(), paid ? 50 : 100);
    EXPECT_EQ(e.player->DailyTriggerBrokenSwitchPool().get(), paid);
    const std::vector<bson_doc> ads =
        world.log_docs(tbl_pumpPlayAd, bson_doc().add("playerId", static_cast<int32_t>(e.player->get_player_id())));
    ASSERT_EQ(ads.size(), c.doubled ? 1u : 0u);
    if (c.doubled) {
      // Records the added half alone: 800 of the 1600 paid.
      EXPECT_EQ(number_of(ads[0], "doubleBenifitsGold"), 800.0);
    }
  }
}

TEST_F(AlmsTest, ABankruptPlayersWaitStartsOnceAndTheDaysFirstBankruptcyOffersAGift) {
  struct wait_case {
    const char* name;
    void (*prepare)(const entered&);
    int64_t seconds;          // answered
    int64_t ready_in;         // "recvBenefitTime" - now, after
    bool gift;                // gift 2 offered
  };
  // The wait is 60 + 30 for each alms already taken, so two give 120. A running wait answers its
  // remaining 25 seconds and is not restarted. A passed wait answers 0 and keeps its old end, yet
  // the gift is still offered, so gift and wait are decided separately.
  const wait_case cases[] = {
      {"the day's first wait and gift", [](const entered&) {}, 60, 60, true},
      {"after two alms taken today", [](const entered& e) { taken(e).set(2); }, 120, 120, true},
      {"a running wait: its seconds left, nothing else", [](const entered& e) { ready_at(e).set(now() + 25); }, 25, 25,
       false},
      {"a passed wait: 0, and the gift", [](const entered& e) { ready_at(e).set(now() - 1); }, 0, -1, true},
      {"the day's gift already offered", [](const entered& e) { e.player->DailyTriggerBrokenGift().set(true); }, 60, 60,
       false},
      {"a player still in the new-player guide",
       [](const entered& e) { e.player->NewPlayerCheckMap().set(e.player->NewPlayerCheckMap().get() | 1); }, 60, 60,
       false},
  };
  int64_t id = 4070;
  for (const wait_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The gift records are read below without a player filter, so those of the previous case have
    // to go first.
    world.clear_log(tbl_pumpTriggerBrokenGift);
    const entered e = bankrupt(id++);
    // bankrupt leaves a wait that has just passed; zero means no wait started, the state from
    // which most cases begin. The next two lines likewise lift what would hold back a gift, before
    // prepare puts its own condition in place.
    ready_at(e).set(0);
    e.player->DailyTriggerBrokenGift().set(false);
    e.player->NewPlayerCheckMap().set(e.player->NewPlayerCheckMap().get() & ~1LL);
    c.prepare(e);
    const bool offered_before = e.player->DailyTriggerBrokenGift().get();
    // A value no gift has, so the check below can tell an untouched output from a written one.
    int gift_id = -1;

    // The clock runs on: a second may pass between the steps.
    EXPECT_NEAR(static_cast<double>(e.player->get_sys<BenefitsMgr>()->startAlmsWait(&gift_id)), c.seconds, 1);
    EXPECT_NEAR(static_cast<double>(ready_at(e).get() - now()), c.ready_in, 1);
    EXPECT_EQ(gift_id, c.gift ? 2 : -1) << "written only when a gift is offered";
    EXPECT_EQ(e.player->DailyTriggerBrokenGift().get(), c.gift || offered_before);
    const auto& given = e.host->given_items();
    // ASSERT on the sizes here and below, because the elements are read by index afterwards.
    ASSERT_EQ(given.size(), c.gift ? 1u : 0u);
    const std::vector<bson_doc> triggers = world.log_docs(tbl_pumpTriggerBrokenGift);
    ASSERT_EQ(triggers.size(), c.gift ? 1u : 0u);
    if (c.gift) {
      // The pair holds the gift id and then its offers; 21 and 22 are the offers of row 2, in the
      // order of the table.
      EXPECT_EQ(given[0].first, 2);
      ASSERT_EQ(given[0].second.size(), 2u);
      EXPECT_EQ(given[0].second[0].item_id, 21);
      EXPECT_EQ(given[0].second[1].item_id, 22);
      EXPECT_EQ(module_test::number_of(triggers[0], "triggerCount"), 1);
    }
  }
}

TEST_F(AlmsTest, EachAlmsTakenLengthensTheNextWaitUntilTheDayEnds) {
  const entered e = bankrupt(4090);
  ready_at(e).set(0);
  const auto alms = e.player->get_sys<BenefitsMgr>();
  int gift_id = 0;
  // The three rounds use up the day's maximum of 3: 60 + 0, 60 + 30 and 60 + 60 seconds.
  for (int64_t wait : {60, 90, 120}) {
    SCOPED_TRACE(wait);
    ASSERT_EQ(alms->startAlmsWait(&gift_id), wait);
    EXPECT_EQ(alms->receiveAlms(false), 20) << "not before the wait has passed";
    // Moves the clock exactly to the stored end, which already counts as passed: the remaining
    // time is 0 and the alms are paid.
    ToolHelper::get_instance()->setTime(static_cast<time_t>(ready_at(e).get()));
    EXPECT_EQ(alms->getAlmsWaitSeconds(), 0);
    ASSERT_EQ(alms->receiveAlms(false), 1);
    // Paid: the player has gold again, so the heartbeat would end a running wait; the
    // alms leave no wait running.
    EXPECT_EQ(ready_at(e).get(), 0);
    (void)e.player->change_gold_now(-e.player->get_gold_value(), kPlainReason, false);
  }
  EXPECT_EQ(alms->getReceivedAlmsCount(), 3);
  // Only the reset of the count brings the wait back from its longer steps to 60 seconds.
  e.player->daily_reset(true);
  EXPECT_EQ(alms->getReceivedAlmsCount(), 0) << "the new day's count";
  EXPECT_EQ(alms->startAlmsWait(&gift_id), 60);
}

TEST_F(AlmsTest, AWaitEndsOnceThePlayerHasGoldAgain) {
  struct heartbeat_case {
    const char* name;
    int64_t gold;
    bool wait_kept;
  };
  const heartbeat_case cases[] = {{"still bankrupt", 0, true}, {"gold again", 1, false}};
  int64_t id = 4095;
  for (const heartbeat_case& c : cases) {
    SCOPED_TRACE(c.name);
    const entered e = bankrupt(id++);
    // The end lies 30 seconds ahead, so the wait cannot disappear for having passed; only the gold
    // decides.
    ready_at(e).set(now() + 30);
    (void)e.player->change_gold_now(c.gold, kPlainReason, false);
    e.player->get_sys<BenefitsMgr>()->heartbeat(0.1);
    EXPECT_EQ(ready_at(e).get() != 0, c.wait_kept);
  }
}

// Through the player's tick: with no wait the alms system leaves the tick, and a wait
// started later brings it back, so that gold coming back still ends the wait.
TEST_F(AlmsTest, AWaitStartedAfterTheTickRestedIsStillEndedByThePlayersTick) {
  const entered e = bankrupt(4099);
  // Replaces the passed wait from bankrupt by none at all, the state in which the first tick lets
  // the alms system rest.
  ready_at(e).set(0);
  e.player->heartbeat_all_sys(0.1);
  int gift_id = 0;
  ASSERT_EQ(e.player->get_sys<BenefitsMgr>()->startAlmsWait(&gift_id), 60);
  // This tick must leave the wait alone, which shows that the later end comes from the gold and
  // not from the tick itself.
  e.player->heartbeat_all_sys(0.1);
  EXPECT_NE(ready_at(e).get(), 0) << "still bankrupt";
  (void)e.player->change_gold_now(1, kPlainReason, false);
  e.player->heartbeat_all_sys(0.1);
  EXPECT_EQ(ready_at(e).get(), 0);
}

// The freedom match keeps its players off the alms: its proxy answers 0 and changes
// nothing, where the other modes pay.
TEST_F(AlmsTest, TheFreedomMatchProxyRefusesTheAlms) {
  struct mode_case {
    unsigned kind;
    int result;
    int64_t gold;
  };
  const mode_case cases[] = {
      {fish_space::FishPlayerProxyBase::kKindPlain, 1, 800},
      {fish_space::FishPlayerProxyBase::kKindChipPalace, 1, 800},
      {fish_space::FishPlayerProxyBase::kKindFreedom, 0, 0},
  };
  int64_t id = 4200;
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.kind);
    const entered e = bankrupt(id++);
    // Set after bankrupt has arranged the player, so the cases differ in nothing but the proxy
    // that answers.
    e.player->set_proxy(fish_space::FishPlayerProxyBase::createProxy(e.host.get(), c.kind, ""));
    const auto alms = e.player->get_sys<BenefitsMgr>();
    const long long ready = ready_at(e).get();
    EXPECT_EQ(alms->receiveAlms(false), c.result);
    EXPECT_EQ(e.player->get_gold_value(), c.gold);
    EXPECT_EQ(alms->getReceivedAlmsCount(), c.result == 1 ? 1 : 0);
    // A payment clears the wait and converts the reserve, so only the refusing mode can be checked
    // for an untouched state.
    if (c.result != 1) {
      EXPECT_EQ(ready_at(e).get(), ready);
      EXPECT_EQ(e.player->PlayerRecRecessiveGoldPool().get(), 100);
    }
  }
}

}  // namespace pools_test
}  // namespace player_world

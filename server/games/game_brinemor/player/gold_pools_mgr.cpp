// The player's gold pools (gold_pools_mgr): buffs, the day buff, the gold switch and the
// conversions.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "game_brinemor/tables/odds2_buff.h"
#include "game_brinemor/tables/odds2_daybuff.h"
#include "game_brinemor/tables/odds_keys.h"
#include "game_brinemor/player/gold_pools_mgr.h"
#include "game_brinemor/play/player_identity.h"
#include "game_brinemor/play/player_wallet.h"
#include "game_brinemor/player/player_document.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"

namespace fish_space {

namespace {

using pool_field = Tfield<long long>& (*)(const logic_player&);
using odds::odds_key;

constexpr int kRechargeBuffLimit = 1000;  // buff ids below: recharge buffs, else new-player buffs
constexpr float kGoldSwitchShare = 0.3f;

// How a pair's daily conversion line reads: the moved amount, then the dominant pool
// before, after, or before, after and the reserve after.
enum class daily_form { before, after, full };

// One dominant and recessive pool pair with its log texts. The accessors are functions taking the
// player, so one constant table serves every player. form must agree with daily_line: before and
// after pass two numbers, full passes four, so a changed text needs the matching placeholder
// count.
struct pool_pair {
  pool_field dominant;
  pool_field recessive;
  const char* bankrupt_line;
  const char* daily_line;
  daily_form form;
};

const pool_pair kNewPlayer = {&player_doc::NewPlayerDominantGoldPool, &player_doc::NewPlayerRecessiveGoldPool,
                              "新手buff变化(破产转化):%d 加前:%d 加后:%d 当前隐性池:%d",
                              "新手buff变化(隐性池转化):%d 原值:%d", daily_form::before};
const pool_pair kSpNewPlayer = {&player_doc::SpNewPlayerDominantGoldPool,
                                &player_doc::SpNewPlayerRecessiveGoldPool,
                                "特殊新手buff变化(破产转化):%d 加前:%d 加后:%d 当前隐性池:%d",
                                "特殊新手buff变化(隐性池转化):%d 原值:%d", daily_form::before};
const pool_pair kRecharge = {&player_doc::PlayerRecDominantGoldPool, &player_doc::PlayerRecRecessiveGoldPool,
                             "充值buff变化(破产转化):%d 加前:%d 加后:%d 当前隐性池:%d",
                             "充值buff变化(隐性池转化):%d 加前:%d 加后:%d 当前隐性池:%d", daily_form::full};
const pool_pair kSpRecharge = {&player_doc::SpPlayerRecDominantGoldPool,
                               &player_doc::SpPlayerRecRecessiveGoldPool,
                               "特殊充值buff变化(破产转化):%d 加前:%d 加后:%d 当前隐性池:%d",
                               "特殊充值BUFF转化 加:%d 当前:%d", daily_form::after};

// Each pair moves gold only within itself, so neither order changes the amounts; it decides the
// order of the log lines.
const pool_pair* const kBankruptOrder[] = {&kSpRecharge, &kRecharge, &kSpNewPlayer, &kNewPlayer};
const pool_pair* const kDailyOrder[] = {&kNewPlayer, &kSpNewPlayer, &kSpRecharge, &kRecharge};

int draw_between(int low, int high) { return enable_random<mt19937>::get_instance()->rand(low, high); }

// The log lines carry pools by their low 32 bits.
int32_t low32(long long value) { return static_cast<int32_t>(value); }

// percent % of pool, truncated toward zero; exact for every 64-bit pool.
int64_t share_of(int64_t pool, int32_t percent) {
  // The product is formed in 128 bits because a large pool times the percent can pass the 64-bit
  // range before the division brings it down. Dividing last keeps precision: 10 percent of 199
  // gives 1990 / 100 = 19, and 10 percent of 9 gives 0.
  return static_cast<int64_t>(static_cast<__int128>(pool) * percent / 100);
}

// What one move did, for the log lines.
struct moved {
  int64_t amount, dominant_before, dominant_after, recessive_after;
};

// Adds amount to the dominant pool and takes the same amount from the recessive one, so the sum of
// the pair stays the same. It sets no limit itself: callers must pass no more than the reserve
// holds. The dominant value is read before the add because the log lines show it.
moved move_to_dominant(const logic_player& player, const pool_pair& pair, int64_t amount) {
  Tfield<long long>& dominant = pair.dominant(player);
  Tfield<long long>& recessive = pair.recessive(player);
  const int64_t before = dominant.get();
  dominant.add(amount);
  recessive.add(-amount);
  return {amount, before, dominant.get(), recessive.get()};
}

}  // namespace

// Draws the row's amounts and writes two pairs, the ordinary and the special one. Recharge buffs
// add, so repeated recharges pile up; new-player buffs set, so a later one overwrites what was
// left. An id without a row changes nothing.
void gold_pools_mgr::apply_buff(int buff_id) {
  const Odds2_BuffData* row = Odds2_Buff::instance()->getData(buff_id);
  if (!row) return;
  // A threshold of 0 switches the check off. Otherwise the total recharge must be above it: with a
  // threshold of 100, a total of 100 stops here and 101 goes on. The check stands before the split
  // by id, so it holds for both kinds of buff.
  if (row->mThreshold != 0 && play::identity_of(player_).get_total_recharge() <= row->mThreshold) return;
  if (buff_id < kRechargeBuffLimit) {
    Tfield<long long>& pool = player_doc::PlayerRecDominantGoldPool(player_);
    Tfield<long long>& special_pool = player_doc::SpPlayerRecDominantGoldPool(player_);
    const int effect = draw_between(row->mBuffEffectMin, row->mBuffEffectMax);
    const int hidden = draw_between(row->mBuffInviMin, row->mBuffInviMax);
    get_logger()->infoFmt("充值buff变化(充值):%d 原值:%d", effect, low32(pool.get()));
    pool.add(effect);
    // The hidden amount is drawn once and used for both reserves: a draw of 50 adds 50 here and 50
    // to the special reserve below. Each add depends on its own effect, so a zero effect leaves
    // that pair's reserve as it was.
    if (effect != 0) player_doc::PlayerRecRecessiveGoldPool(player_).add(hidden);
    const int special = draw_between(row->mSpecialFishMin, row->mSpecialFishMax);
    special_pool.add(special);
    get_logger()->infoFmt("特殊充值BUFF 加:%d 当前:%d", special, low32(special_pool.get()));
    if (special != 0) player_doc::SpPlayerRecRecessiveGoldPool(player_).add(hidden);
    // Stores the start of the day, not the moment of the recharge, so recharges on the same day
    // leave the same value.
    player_doc::PlayerLastChargeTime(player_).set(
        static_cast<long long>(ToolHelper::get_instance()->getTodayZeroTime()));
    return;
  }
  // New-player buffs replace the pools; their reserve is a second draw of the effect.
  Tfield<long long>& pool = player_doc::NewPlayerDominantGoldPool(player_);
  Tfield<long long>& special_pool = player_doc::SpNewPlayerDominantGoldPool(player_);
  const int effect = draw_between(row->mBuffEffectMin, row->mBuffEffectMax);
  const int hidden = draw_between(row->mBuffEffectMin, row->mBuffEffectMax);
  get_logger()->infoFmt("新手buff变化(升炮):%d 原值:%d", effect, low32(pool.get()));
  // The old value has to be logged before this set, which discards it. A zero effect still clears
  // the dominant pool, while the reserve keeps its earlier amount.
  pool.set(effect);
  if (effect != 0) player_doc::NewPlayerRecessiveGoldPool(player_).set(hidden);
  const int special = draw_between(row->mSpecialFishMin, row->mSpecialFishMax);
  get_logger()->infoFmt("特殊新手buff变化(升炮):%d 原值:%d", special, low32(special_pool.get()));
  special_pool.set(special);
  if (special != 0) player_doc::SpNewPlayerRecessiveGoldPool(player_).set(hidden);
}

// The draw is capped by the reserve: a draw of 500 with 300 in reserve moves 300, and an empty
// reserve moves 0. A register day without a row moves nothing. No flag is kept here, so each call
// with a row draws and moves again.
void gold_pools_mgr::release_day_buff() {
  const Odds2_DayBuffData* row = Odds2_DayBuff::instance()->getData(play::identity_of(player_).get_register_days());
  if (!row) return;
  int64_t amount = draw_between(row->mBuffEffectMin, row->mBuffEffectMax);
  amount = std::min<int64_t>(amount, player_doc::NewPlayerRecessiveGoldPool(player_).get());
  (void)move_to_dominant(player_, kNewPlayer, amount);
}

// With a login gold of 10000 the bar is about 3000: a player holding 2900 returns with the flag
// still clear and can pass on a later call, one holding 3100 goes on. With a login gold of 0 the
// bar is 0.
void gold_pools_mgr::check_gold_switch() {
  if (player_doc::DailyTriggerGoldUnderSwitchTotalPool(player_).get()) return;
  const float login_gold = static_cast<float>(player_doc::DailyLoginGold(player_).get());
  if (static_cast<float>(play::wallet_of(player_).get_gold()) < kGoldSwitchShare * login_gold) return;
  // The reserve must be added before it is set to 0; the other way round the gold would be lost.
  player_doc::PlayerRecDominantGoldPool(player_).add(player_doc::PlayerRecRecessiveGoldPool(player_).get());
  player_doc::PlayerRecRecessiveGoldPool(player_).set(0);
  player_doc::DailyTriggerGoldUnderSwitchTotalPool(player_).set(true);
}

// Both table values are read before the draw, so a missing one leaves the pools and the flag
// untouched. A condition of 30 turns away draws below 30 and lets 30 and above through.
void gold_pools_mgr::apply_bankruptcy_conversion() {
  if (player_doc::DailyTriggerBrokenSwitchPool(player_).get()) return;
  const std::optional<int32_t> condition = odds::odds_value(odds_key::HidebankruptcyCondition);
  if (!condition) return;
  const std::optional<int32_t> percent = odds::odds_value(odds_key::HidebankruptcyCondition1);
  if (!percent) return;
  // A lost draw leaves the flag clear: a later alms of the day draws again.
  if (enable_random<mt19937>::get_instance()->rand_percent() < *condition) return;
  for (const pool_pair* pair : kBankruptOrder) {
    const int64_t hidden = pair->recessive(player_).get();
    if (hidden <= 0) continue;
    const moved m = move_to_dominant(player_, *pair, share_of(hidden, *percent));
    get_logger()->infoFmt(pair->bankrupt_line, low32(m.amount), low32(m.dominant_before), low32(m.dominant_after),
                          low32(m.recessive_after));
  }
  // Set after a won draw even when no reserve held gold, so the win uses up the day's conversion.
  player_doc::DailyTriggerBrokenSwitchPool(player_).set(true);
}

// Unlike the bankruptcy conversion it neither tests nor sets a flag: each call converts again, so
// the caller must keep it to once a day.
void gold_pools_mgr::convert_hidden_pools() {
  std::optional<int32_t> limit, percent;
  bool read = false;
  for (const pool_pair* pair : kDailyOrder) {
    const int64_t hidden = pair->recessive(player_).get();
    if (hidden <= 0) continue;
    // The two values are looked up once, at the first pair with a positive reserve, and reused for
    // the rest. A player with empty reserves causes no lookup, and a missing value returns before
    // anything has moved.
    if (!read) {
      read = true;
      limit = odds::odds_value(odds_key::HideRestrictiveConditions);
      if (limit) percent = odds::odds_value(odds_key::HideSignNumber);
    }
    if (!limit || !percent) return;
    // With a limit of 500 and 10 percent, a reserve of 300 moves whole and one of 2000 moves 200.
    // A reserve equal to the limit takes the share.
    const moved m = move_to_dominant(player_, *pair, hidden < *limit ? hidden : share_of(hidden, *percent));
    switch (pair->form) {
      case daily_form::before:
        get_logger()->infoFmt(pair->daily_line, low32(m.amount), low32(m.dominant_before));
        break;
      case daily_form::after:
        get_logger()->infoFmt(pair->daily_line, low32(m.amount), low32(m.dominant_after));
        break;
      case daily_form::full:
        get_logger()->infoFmt(pair->daily_line, low32(m.amount), low32(m.dominant_before), low32(m.dominant_after),
                              low32(m.recessive_after));
        break;
    }
  }
}

}  // namespace fish_space

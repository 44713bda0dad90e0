// The kill probability of one unit of an ordinary bullet: HitFishAlg1::calcHitRate.
#include <algorithm>
#include <climits>

#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/hit/hit_fish_alg1.h"
#include "game_brinemor/base/hit_trace.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/lobby/room_lobby.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/room_player.h"
#include "game_brinemor/player/check_map.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/player/player_document.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/tables/m_vipprofitcfg.h"

namespace fish_space {

namespace {

constexpr int32_t kRateRollTop = 999999;
constexpr int32_t kBossWingSkill = 17;
constexpr int32_t kWingSkill = 16;
constexpr int32_t kBigPoolWingCap = 100;
constexpr int32_t kColourFishCheckRate = 499;  // a colour-fish kill counts above this bullet rate
constexpr int kRebateVipAbove = 3;
constexpr int8_t kEarnRewarded = 2;
constexpr int8_t kEarnPunished = 1;

// A rate scaled in double precision, truncated toward zero and held within int32.
int32_t scaled_rate(int32_t rate, double factor) {
  const double scaled = static_cast<double>(rate) * factor;
  if (!(scaled > static_cast<double>(INT_MIN))) return scaled != scaled ? 0 : INT_MIN;
  if (scaled >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int32_t>(scaled);
}

// An odds row whose "HitRate" is empty is a table error; each attempt on it says so.
void report_empty_hit_rate(int32_t fish_id) {
  get_logger()->errorFmt("Fish_OddsCFG ID %d: HitRate is empty, every hit misses", fish_id);
}

// What one attempt reads and changes, gathered once.
struct attempt {
  HitFishContext& c;
  logic_player& player;
  logic_fish& fish;
  logic_bullet& bullet;
  logic_room& room;
  const Fish_OddsCFGData& odds;
  const Fish_FishCFGData& kind;
  int32_t fish_id;
  int32_t bullet_rate;
  int32_t pump;  // percent
  int32_t wing;  // percent
  int vip;       // the shooter's VIP level, read once
  uint32_t buffs;  // the in-place buffs that may apply (hit_odds_rules::buff_bit)
  int64_t value = 0;
  int32_t rate = 0;
  int32_t state = kHitStatePlain;

  // Read only for a trace line.
  player_id_t player_id() const { return play::identity_of(player).get_player_id(); }
  bool above_threshold() const {
    return room.fs<long long>(room_field::TotalIncome).get() > room.fs<long long>(room_field::IncomeThreshold).get();
  }
};

int32_t wing_bonus(const logic_player& player, bool boss) {
  const TurretMgr* turrets = turrets_of(player);
  return turrets ? turrets->getSkillAddition(boss ? kBossWingSkill : kWingSkill) : 0;
}

// The play-pool rule: the room's coefficient while the room earns above its threshold.
bool apply_play_pool(attempt& a) {
  const double fix = player_doc::ModeFixRate(a.player).get();
  if (a.odds.mPlayPool == 0 || fix == 1.0 || !a.above_threshold()) return false;
  a.rate = scaled_rate(a.rate, fix);
  a.state = kHitStatePlayPool;
  BRINE_HIT_TRACE(a.player_id(), "鱼ID:%d buff::玩法鱼buff 修正后 %d", a.fish_id, a.rate);
  return true;
}

// The big-pool rule: the coefficient for the hits it was given, with the room's pump and
// the wing bonus (capped at 100).
bool apply_big_pool(attempt& a) {
  Tfield<double>& fix_field = player_doc::BigPoolFixRate(a.player);
  if (a.odds.mBigPool == 0 || fix_field.get() == 1.0 || !a.above_threshold()) return false;
  Tfield<int>& bullets = player_doc::BigPoolBulletCount(a.player);
  if (bullets.get() >= 1) {
    bullets.add(-1);
  } else {
    fix_field.set(1.0);
  }
  const double fix = fix_field.get();
  const double pump = a.pump * 0.01;
  const int32_t wing = std::min(a.wing, kBigPoolWingCap);
  const double factor = a.fish.is_boss() ? pump * wing * 0.01 + 1 : (1 - pump) + pump * wing * 0.01;
  a.rate = scaled_rate(a.rate, factor * fix);
  a.state = kHitStateBigPool;
  BRINE_HIT_TRACE(a.player_id(), "鱼ID:%d buff::大水池buff 场次抽水盈利率:%f 炮台翅膀加成:%f 命中漂移:%f 最终命中:%d", a.fish_id,
                  pump, wing * 0.01, fix, a.rate);
  return true;
}

bool may_apply(const attempt& a, hit_odds_rules::buff_bit buff) { return (a.buffs & buff) != 0; }

// The chain: the first rule that applies decides the rate and the state. The odds
// controls (point kill, buffs) answer through the algorithm's plug-in, which is asked only
// the buffs that may apply.
void walk_chain(HitFishAlg1& alg, attempt& a, int32_t novice, int32_t recharge, bool point_kill) {
  if (point_kill) {
    a.state = kHitStatePointKill;
    BRINE_HIT_TRACE(a.player_id(), "点杀点送 修正后:%d", a.rate);
  } else if (novice != 0) {
    a.rate = novice;
    a.state = a.odds.mNoviceBuff;
    BRINE_HIT_TRACE(a.player_id(), "鱼ID:%d buff::新手池buff 修正后 %d", a.fish_id, a.rate);
  } else if (recharge != 0) {
    a.rate = recharge;
    a.state = a.odds.mRechargeBuff + 2;
    BRINE_HIT_TRACE(a.player_id(), "鱼ID:%d buff::充值池buff 修正后 %d", a.fish_id, a.rate);
  } else if (may_apply(a, hit_odds_rules::kColourFishBuff) && alg.applyColorFishBuff(a.c, a.rate)) {
    BRINE_HIT_TRACE(a.player_id(), "鱼ID:%d buff::花色鱼buff 修正后 %d", a.fish_id, a.rate);
  } else if (may_apply(a, hit_odds_rules::kBossBuff) && alg.applyBossBuff(a.c, a.rate)) {
    BRINE_HIT_TRACE(a.player_id(), "鱼ID:%d buff::BOSS鱼buff 修正后 %d", a.fish_id, a.rate);
  } else if (may_apply(a, hit_odds_rules::kGoldIngotBuff) && alg.applyGoldIngotBuff(a.c, a.rate)) {
    BRINE_HIT_TRACE(a.player_id(), "鱼ID:%d buff::元宝鱼buff 修正后 %d", a.fish_id, a.rate);
  } else if (apply_play_pool(a) || apply_big_pool(a)) {
    // each pool rule sets its rate and state itself
  } else if (may_apply(a, hit_odds_rules::kPersonalPoolBuff) && alg.applyPersonalPoolBuff(a.c, a.rate)) {
    a.state = kHitStatePersonalPool;
    BRINE_HIT_TRACE(a.player_id(), "鱼ID:%d buff::个人池buff 修正后 %d", a.fish_id, a.rate);
  }
}

// A pool-bound kill of a capped bullet is settled when the bullet ends; the bullet keeps
// the state.
bool bullet_is_capped(const logic_bullet& bullet) { return bullet.get_score_cap() != 0 || bullet.get_won_cap() != 0; }

void book_novice_kill(attempt& a) {
  if (bullet_is_capped(a.bullet)) {
    a.bullet.set_buff_state(static_cast<uint8_t>(a.state));
  } else {
    Tfield<long long>& pool = a.state == kHitStateNovice ? player_doc::NewPlayerDominantGoldPool(a.player)
                                                         : player_doc::SpNewPlayerDominantGoldPool(a.player);
    pool.add(-a.value);
    a.room.add_money(room_money::new_player_outlay, static_cast<int32_t>(a.value));
    player_doc::PlayerBuffIncome(a.player).add(a.value);
  }
  if (a.odds.mPlayPool == 1) a.room.add_counter(room_counter::DailyTrickOutlay, static_cast<int32_t>(a.value));
}

void book_recharge_kill(attempt& a) {
  const int64_t charge = static_cast<int64_t>(a.kind.mKillAndSendScore) * a.bullet_rate;
  if (bullet_is_capped(a.bullet)) {
    a.bullet.set_buff_state(static_cast<uint8_t>(a.state));
  } else {
    if (room_lobby* lobby = a.room.get_lobby()) lobby->recharge_pool().add(-charge);
    Tfield<long long>& pool = a.state == kHitStateRecharge ? player_doc::PlayerRecDominantGoldPool(a.player)
                                                           : player_doc::SpPlayerRecDominantGoldPool(a.player);
    pool.add(-charge);
    a.room.add_money(room_money::charge_outlay, static_cast<int32_t>(charge));
    if (a.state == kHitStateRecharge) {
      BRINE_HIT_TRACE_ONCE("充值玩家支出 增量:%lld 当前:%lld", static_cast<long long>(charge),
                           a.room.fs<long long>(room_field::TotalChargeOutlay).get());
    } else {
      BRINE_HIT_TRACE_ONCE("特殊充值BUFF减:%lld 当前:%lld", static_cast<long long>(charge), pool.get());
    }
  }
  if (a.odds.mPlayPool == 1) a.room.add_counter(room_counter::DailyTrickOutlay, static_cast<int32_t>(a.value));
}

void book_play_pool_kill(attempt& a) {
  a.room.add_money(room_money::trick_outlay, static_cast<int32_t>(a.value));
  play::fire(play::play_pool_kill{a.player, a.fish_id, a.value});
}

void book_kill(attempt& a) {
  if (a.fish.is_check_fish() || (a.fish.is_kind_350_353() && a.bullet_rate > kColourFishCheckRate)) {
    (void)player_doc::check_map_of(a.player, player_field::fish_checks).set_check(a.fish_id, 1);
    player_doc::fish_checks(a.player).set_changed(true);
  }
  a.room.add_total_outlay(a.value);
  a.fish.set_last_rate(a.rate);
  switch (a.state) {
    case kHitStateNovice:
    case kHitStateSpNovice:
      book_novice_kill(a);
      break;
    case kHitStateRecharge:
    case kHitStateSpRecharge:
      book_recharge_kill(a);
      break;
    case kHitStatePlayPool:
      book_play_pool_kill(a);
      break;
    case kHitStatePlain:
    case kHitStateBigPool:
      if (a.odds.mBigPool != 0) {
        if (room_lobby* lobby = a.room.get_lobby()) {
          lobby->add_turret_stat(room_player_of(a.player), static_cast<int32_t>(a.value), 0);
        }
        a.room.add_money(room_money::big_pool_outlay, static_cast<int32_t>(a.value));
      }
      break;
    default:  // personal pool and point kill: the payout settles them
      break;
  }
  if (a.state == kHitStateBigPool && player_doc::EarnRateState(a.player).get() == kEarnRewarded) {
    a.room.fs<long long>(room_field::RewardOutLay).add(a.value);
  }
}

// VIP players above level 3 get part of every attempt's pump back into their personal pool.
void pay_vip_rebate(attempt& a) {
  const int vip = a.vip;
  if (vip <= kRebateVipAbove) return;
  const M_VIPProfitCFGData* row = M_VIPProfitCFG::instance()->getData(vip);
  const int32_t rebate = row ? row->mPersonalPoolRebate : 0;
  const int32_t pumped = static_cast<int32_t>(static_cast<uint32_t>(a.bullet_rate) * static_cast<uint32_t>(a.pump));
  player_doc::PersonalPool(a.player).add(static_cast<long long>(pumped * 0.01 * rebate * 0.01));
}

}  // namespace

bool HitFishAlg1::calcHitRate(HitFishContext* context) {
  if (!context || !context->usable()) return false;
  HitFishContext& c = *context;
  const Fish_OddsCFGData* odds = c.fish->get_odds_cfg();
  const Fish_FishCFGData* kind = c.fish->get_fish_cfg();
  logic_room* room = scene_room(*c.scene);
  if (!odds || !kind || !room) return false;
  if (odds->mHitRate.empty()) {
    report_empty_hit_rate(c.fish->get_fish_id());
    return false;
  }
  // The rules of the chain read the same level.
  c.vip_level = play::identity_of(*c.player).get_vip_level();
  // The odds controls may keep what they read of this attempt until it ends.
  struct attempt_span {
    hit_odds_rules& rules;
    ~attempt_span() { rules.end_attempt(); }
  };
  const uint32_t buffs = rules_->begin_attempt(c);
  const attempt_span span{*rules_};

  attempt a{c,
            *c.player,
            *c.fish,
            *c.bullet,
            *room,
            *odds,
            *kind,
            c.fish->get_fish_id(),
            c.bullet->get_rate(),
            room->fs<int>(room_field::BigPoolPumpRate).get(),
            wing_bonus(*c.player, c.fish->is_boss()),
            c.vip_level,
            buffs};
  // A bomb fish's worth is paid by its bomb settlement, a "Type" 10 fish's by nothing.
  const int64_t worth = static_cast<int64_t>(a.fish.get_score()) * a.bullet_rate;
  const bool bomb_fish = a.fish.is_type_11();
  a.value = a.fish.is_type_10() || bomb_fish ? 0 : worth;

  a.rate = odds->mHitRate.front();
  BRINE_HIT_TRACE(a.player_id(), "鱼ID %d 正常概率 %d 个人池:%lld 码量:%lld 收入:%lld", a.fish_id, a.rate,
                  player_doc::PersonalPool(a.player).get(), room->fs<long long>(room_field::IncomeThreshold).get(),
                  room->fs<long long>(room_field::TotalIncome).get());

  // The candidates are all asked before the chain: their draws and counters happen
  // whichever rule decides.
  const int32_t base = a.rate;
  const int32_t novice = odds->mNoviceBuff != 0 ? calcNoviceBuff(c, odds->mNoviceBuff, base) : 0;
  int32_t recharge = 0;
  if (odds->mRechargeBuff != 0) {
    recharge = a.fish.is_boss() ? calcRechargeBuffBoss(c, odds->mRechargeBuff, base)
                                : calcRechargeBuff(c, odds->mRechargeBuff, base);
  }
  const bool point_kill = applyPointKill(c, kind->mKillAndSendScore, a.rate);
  walk_chain(*this, a, novice, recharge, point_kill);

  if (a.state != kHitStateBigPool && a.state != kHitStatePlayPool) {
    a.rate = scaled_rate(a.rate, a.pump * 0.01 * a.wing * 0.01 + 1);
    BRINE_HIT_TRACE(a.player_id(), "鱼ID:%d 炮台翅膀加成:%f 场次抽水盈利率:%f 最终命中:%d", a.fish_id, a.wing * 0.01,
                    a.pump * 0.01, a.rate);
  }

  const bool killed = enable_random<mt19937>::get_instance()->rand_to<kRateRollTop>() < a.rate;
  if (killed) {
    if (bomb_fish) {
      a.bullet.set_score_cap(worth);
      item_owner_of(a.player).hold_bomb_bullet(a.bullet.get_bullet_id());
    }
    book_kill(a);
  } else if (a.state == kHitStateBigPool && player_doc::EarnRateState(a.player).get() == kEarnPunished) {
    room->fs<long long>(room_field::PunishIncome).add(a.bullet_rate);
  }
  pay_vip_rebate(a);
  if (c.state) *c.state = a.state;
  return killed;
}

}  // namespace fish_space

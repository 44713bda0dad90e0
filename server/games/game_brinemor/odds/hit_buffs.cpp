/*
 * Works out how a shooter's history and a fish's odds row change the kill rate of one bullet.
 * Gatherers first copy the player's, fish's and room's values into plain structs, and the rules
 * then work on those structs, the named settings and the coefficient table. Candidate rules return
 * a rate, with 0 for none, while in-place rules edit the rate and return whether they apply. Two
 * values carry over from hit to hit through pointers into the player's saved fields: the recharge
 * series counter and the personal buff flag.
 */
#include "game_brinemor/odds/hit_buffs.h"

#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/tables/odds2_hitcoefficient.h"
#include "game_brinemor/tables/odds_keys.h"
#include "game_brinemor/player/check_map.h"
#include "game_brinemor/play/player_identity.h"
#include "game_brinemor/play/player_seat.h"
#include "game_brinemor/player/player_document.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"

namespace odds {
namespace {

constexpr int32_t kSpecialPool = 2;
constexpr int32_t kColourFirstKind = 350;
constexpr int32_t kColourLastKind = 353;
constexpr float kIngotRatioMax = 1.0f;
constexpr float kIngotRatioMin = 0.1f;
constexpr float kIngotRechargeScale = 100.0f;

// The first rate of an odds row list; nothing (logged) when the list is missing or empty.
std::optional<int32_t> first_rate(const std::vector<int>* list, const char* column, int32_t kind_id) {
  if (list && !list->empty()) return list->front();
  get_logger()->errorFmt("Fish_OddsCFG: kind %d has no \"%s\" rate; the buff does not apply", kind_id, column);
  return std::nullopt;
}

// A running recharge series: one hit spent, the recharge rate on a lucky draw.
int32_t series_hit(buff_player& player, const buff_fish& fish, int32_t rate, buff_draws& draws) {
  // Without the setting the answer is 0 before the counter moves, so no hit of the series is lost.
  // Past this test the hit is spent whether or not the draw is lucky.
  const std::optional<int32_t> chance = odds_value(odds_key::BuffChargeHeaven);
  if (!chance) return 0;
  player.rec_buff_count->add(-1);
  if (draws.ten_thousandths() >= *chance) return rate;
  return first_rate(fish.heaven_buff, "HitRateHeavenBuff", fish.kind_id).value_or(0);
}

// Starts a series of "NoviceRechargeBullet" hits when `starts` holds for the percent draw.
template <class Starts>
int32_t series_start(buff_player& player, int32_t rate, buff_draws& draws, Starts starts) {
  // Both settings are read before the draw, so a series cannot start without a length. The hit
  // that starts it still gets the plain rate: with 5 bullets, the next five calls go through
  // series_hit.
  const std::optional<int32_t> threshold = odds_value(odds_key::NovicesRecharge);
  const std::optional<int32_t> bullets = odds_value(odds_key::NoviceRechargeBullet);
  if (!threshold || !bullets) return 0;
  if (starts(draws.percent(), *threshold)) player.rec_buff_count->set(*bullets);
  return rate;
}

bool series_running(const buff_player& player) { return player.rec_buff_count->get() >= 1; }

// Computed in double and cut towards zero: rate 333 at 50 percent is 166.5 and becomes 166.
int32_t scaled(int32_t rate, double percent) { return static_cast<int32_t>(rate * 0.01 * percent); }

}  // namespace

int buff_draws::percent() { return enable_random<mt19937>::get_instance()->rand_percent(); }

int buff_draws::ten_thousandths() { return enable_random<mt19937>::get_instance()->rand_10000(); }

buff_draws& buff_draws::thread_draws() {
  static buff_draws draws;
  return draws;
}

// Pools, recharge and kill counts are copies taken now, so later changes to the player do not show
// in the result. The last two members are pointers instead, because the recharge and personal
// rules must write back to the player.
buff_player buff_player_of(fish_space::logic_player& player, int32_t fish_kind) {
  namespace doc = fish_space::player_doc;
  const play::player_identity& who = play::identity_of(player);
  buff_player p;
  p.plays_in_chips = play::rules_of_player(play::seat_of(player)).pays_in_chips();
  p.vip_level = who.get_vip_level();
  p.total_recharge = who.get_total_recharge();
  p.novice_pool = doc::NewPlayerDominantGoldPool(player).get();
  p.sp_novice_pool = doc::SpNewPlayerDominantGoldPool(player).get();
  p.recharge_pool = doc::PlayerRecDominantGoldPool(player).get();
  p.sp_recharge_pool = doc::SpPlayerRecDominantGoldPool(player).get();
  p.personal_pool = doc::PersonalPool(player).get();
  p.total_get_tombola = doc::TotalGetTombola(player).get();
  const fish_space::check_map& kills = doc::check_map_of(player, fish_space::player_field::fish_checks);
  p.kind_kills = kills.get_check(fish_kind);
  for (int32_t kind = kColourFirstKind; kind <= kColourLastKind; ++kind) p.colour_kills += kills.get_check(kind);
  p.rec_buff_count = &doc::PlayerRecBuffCount(player);
  p.on_personal_ctr = &doc::OnPersonalCtr(player);
  return p;
}

buff_fish buff_fish_of(const fish_space::logic_fish& fish) {
  buff_fish f;
  f.kind_id = fish.get_fish_id();
  f.boss = fish.is_boss();
  f.counted = fish.is_check_fish();
  f.colour_kind = fish.is_kind_350_353();
  f.gold_ingot = fish.is_type_14();
  // The lists are pointed at, not copied, so the row must outlive the result. Without a row they
  // stay null, which first_rate logs and answers with nothing.
  if (const Fish_OddsCFGData* row = fish.get_odds_cfg()) {
    f.heaven = &row->mHitRateHeaven;
    f.heaven_buff = &row->mHitRateHeavenBuff;
    f.personal_buff = &row->mHitRatePersonalBuff;
  }
  return f;
}

colour_ctr colour_ctr_of(const logic_room& room) {
  colour_ctr c;
  c.count1 = room.fs<int>(room_field::ColorFishCtrCount1).get();
  // The rate fields are signed char, so a percentage read here cannot exceed 127.
  c.rate1 = room.fs<signed char>(room_field::ColorFishCtrRate1).get();
  c.count2 = room.fs<int>(room_field::ColorFishCtrCount2).get();
  c.rate2 = room.fs<signed char>(room_field::ColorFishCtrRate2).get();
  return c;
}

int32_t novice_buff(const buff_player& player, const buff_fish& fish, int32_t kind, int32_t rate, buff_draws& draws) {
  if (player.plays_in_chips) return 0;
  const int64_t pool = kind == kSpecialPool ? player.sp_novice_pool : player.novice_pool;
  // An empty pool ends the rule before any setting is read or number drawn.
  if (pool <= 0) return 0;
  const std::optional<int32_t> chance = odds_value(odds_key::NewBuffChargeHeaven);
  if (!chance) return 0;
  // With a chance of 2000, draws 0 to 1999 take the fish's own rate and 2000 to 10000 keep the
  // caller's. If the fish has no such rate, the result is 0, meaning no candidate.
  if (draws.ten_thousandths() >= *chance) return rate;
  return first_rate(fish.heaven, "HitRateHeaven", fish.kind_id).value_or(0);
}

int32_t recharge_buff(buff_player& player, const buff_fish& fish, int32_t kind, int32_t rate, buff_draws& draws) {
  if (player.plays_in_chips) return 0;
  const int64_t pool = kind == kSpecialPool ? player.sp_recharge_pool : player.recharge_pool;
  if (pool <= 0) return 0;
  // A running series is served first, so it cannot be restarted or extended until its counter is
  // back at 0. With a threshold of 30, rolls 0 to 30 then start a new one.
  if (series_running(player)) return series_hit(player, fish, rate, draws);
  return series_start(player, rate, draws, [](int roll, int32_t threshold) { return roll <= threshold; });
}

int32_t recharge_buff_boss(buff_player& player, const buff_fish& fish, int32_t kind, int32_t rate,
                           buff_draws& draws) {
  if (player.plays_in_chips || kind != kSpecialPool) return 0;
  if (player.sp_recharge_pool <= 0) return 0;
  // The counter is the one recharge_buff uses, so a series begun on an ordinary fish is also spent
  // here. The start test runs the other way round: with a threshold of 30, rolls 30 to 100 start
  // one.
  if (series_running(player)) return series_hit(player, fish, rate, draws);
  return series_start(player, rate, draws, [](int roll, int32_t threshold) { return roll >= threshold; });
}

bool colour_fish_buff(const buff_player& player, const buff_fish& fish, int32_t bullet_rate, const colour_ctr& ctr,
                      int32_t& rate) {
  if (!fish.colour_kind || bullet_rate < kColourMinBulletRate) return false;
  // The second threshold must be tested first, since kills beyond the higher count usually pass
  // both. With counts 10 and 50, 60 kills take rate2, 20 kills take rate1 and 5 kills leave the
  // rate alone.
  if (player.colour_kills >= ctr.count2) {
    rate = scaled(rate, ctr.rate2);
  } else if (player.colour_kills >= ctr.count1) {
    rate = scaled(rate, ctr.rate1);
  }
  return true;
}

bool boss_buff(const buff_player& player, const buff_fish& fish, int32_t& rate) {
  if (!fish.counted) return false;
  const Odds2_HitCoefficient* table = Odds2_HitCoefficient::instance();
  const int rows = static_cast<int>(table->getSize());
  for (int id = 1; id <= rows; ++id) {
    const Odds2_HitCoefficientData* row = table->getData(id);
    if (!row) {
      get_logger()->errorFmt("Odds2_HitCoefficient: no BuffID %d of %d rows; the BOSS buff stops there", id, rows);
      return false;
    }
    // The first match wins, so the order of ids matters. With capture numbers 100 then 50, 70
    // kills skip the first row and match the second; in the opposite order a player with 120 kills
    // would stop at the 50 row. An equal count does not match.
    if (player.kind_kills > row->mCaptureNumber) {
      const float factor = static_cast<float>(row->mBuffEffectMin * 0.01);
      rate = static_cast<int32_t>(static_cast<float>(rate) * factor);
      return true;
    }
  }
  return false;
}

bool gold_ingot_buff(const buff_player& player, const buff_fish& fish, int32_t& rate) {
  if (!fish.gold_ingot) return false;
  const std::optional<int32_t> threshold = odds_value(odds_key::GoldenTurtleFish);
  if (!threshold) return false;
  // Together with the comparison below, this keeps the divisor of the ratio above zero. The answer
  // is still true, so the chain ends with the rate unchanged.
  if (*threshold <= 0) {
    get_logger()->errorFmt("Fish_BaseInfo: \"GoldenTurtleFish\" %d is not positive; the gold-ingot rate stays %d",
                           *threshold, rate);
    return true;
  }
  if (player.total_get_tombola < *threshold) return true;
  const int32_t tombola = player.total_get_tombola == 0 ? *threshold : player.total_get_tombola;
  // With a recharge of 50 and a tombola of 20000 the ratio is 50 × 100 / 20000 = 0.25, so a rate
  // of 8000 becomes 2000. The upper clamp means this rule never raises a positive rate, and the
  // lower one leaves a tenth of it even with no recharge.
  float ratio = static_cast<float>(player.total_recharge) * kIngotRechargeScale / static_cast<float>(tombola);
  if (ratio > kIngotRatioMax) ratio = kIngotRatioMax;
  if (ratio < kIngotRatioMin) ratio = kIngotRatioMin;
  rate = static_cast<int32_t>(static_cast<float>(rate) * ratio);
  return true;
}

bool personal_pool_buff(buff_player& player, const buff_fish& fish, int32_t& rate) {
  if (player.vip_level < kPersonalMinVip) return false;
  // Once the flag is set the pool is no longer compared with the threshold, so a running buff goes
  // on here after the pool drops below it.
  if (!player.on_personal_ctr->get()) {
    const std::optional<int32_t> threshold = odds_value(odds_key::Personalthreshold);
    if (!threshold || player.personal_pool < *threshold) return false;
  }
  const std::optional<int32_t> personal = first_rate(fish.personal_buff, "HitRatePersonalBuff", fish.kind_id);
  if (!personal) return false;
  // Set after the rate has been found, so a fish without a personal rate cannot start the buff.
  if (!player.on_personal_ctr->get()) player.on_personal_ctr->set(true);
  rate = *personal;
  return true;
}

}  // namespace odds

#include "game_brinemor/hit/nv_balance.h"

#include <algorithm>

#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/hit/hit_alg_base.h"
#include "game_brinemor/base/hit_trace.h"
#include "game_brinemor/lobby/seated_room.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/tables/odds_keys.h"
#include "game_brinemor/play/player_identity.h"
#include "game_brinemor/play/player_seat.h"
#include "game_brinemor/player/player_document.h"
#include "game_brinemor/player/new_player_record.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/tables/fish_roomcfg.h"

namespace fish_space {

namespace {

constexpr int kTicketFishType = 4;

// The validity test of the record's own type, called directly: a hit's record (asked twice
// a hit) is tested as a hit's, a kill's as a kill's.
template <class Param>
bool usable(const Param* param) {
  return param && param->Param::isValid() && !play::identity_of(*param->player).is_robot();
}

// boss_value + amount, truncated, kept in 32 bits.
void add_boss_value(logic_fish& fish, double amount) {
  const uint32_t old = static_cast<uint32_t>(fish.get_boss_value());
  const uint32_t kept = static_cast<uint32_t>(static_cast<int64_t>(static_cast<double>(old) + amount));
  fish.add_boss_value(static_cast<int32_t>(kept - old));
}

// The special bosses' share of an ordinary bullet's hit.
void feed_special_boss(logic_player& player, logic_fish& fish, logic_room& room, int32_t boss_rate) {
  const Fish_RoomCFGData* cfg = room.get_room_cfg();
  // The room's rules are asked last: most hits are not on the room's special boss.
  if (cfg && fish.get_fish_id() == cfg->mSpecialBoss && boss_rate >= NvBalance::kLegendaryBossRate &&
      play::rules_of_player(play::seat_of(player)).feeds_special_boss()) {
    const double share = boss_rate * 0.01 * room.fs<double>(room_field::LegendaryFishRate).get();
    int32_t& entry = fish.contributions()[play::identity_of(player).get_player_id()];
    entry = static_cast<int32_t>(entry + share);
    add_boss_value(fish, share);
  } else if (fish.get_fish_id() == NvBalance::kMythicalBoss) {
    add_boss_value(fish, boss_rate * 0.01 * room.fs<int>(room_field::MythicalFishRate).get());
  }
}

// A pool the player still holds claims the hit for its own income.
bool pool_claims(int32_t buff, const Tfield<long long>& pool, const Tfield<long long>& special_pool) {
  return (buff == 1 && pool.get() > 0) || (buff == 2 && special_pool.get() > 0);
}

}  // namespace

void NvBalance::onFire(NvBalanceFireParam* param) {
  if (!usable(param)) return;
  // The step's bit, a field of the player, before the level, the host's attribute: most
  // players who fire have recorded their first shots.
  if (NewPlayerRecordMgr::firstShotsRecorded(*param->player)) return;
  if (play::identity_of(*param->player).get_player_level() < kFirstShotsLevel) {
    NewPlayerRecordMgr::newPlayerRecordStep2(param->player);
  }
}

void NvBalance::onFishDie(NvBalanceFishDieParam* param) {
  if (!usable(param)) return;
  if (play::identity_of(*param->player).get_player_level() < kFirstKillsLevel) {
    NewPlayerRecordMgr::newPlayerRecordStep3(param->player);
  }
}

bool NvBalance::hitByAbandonedBullets(NvBalanceHitFishParam* param) {
  if (!usable(param)) return false;
  logic_player& player = *param->player;
  const logic_fish& fish = *param->fish;
  // The cheap tests first: the room's special boss is a table lookup, asked last.
  if (fish.is_play_pool_one()) return false;
  // A kind whose kill pays a drawn score is priced at the draw's mean; a kind without a
  // price is never killed out of the pool.
  int32_t score = fish.get_score();
  if (score <= 0) score = play::rules_of_player(play::seat_of(player)).drawn_score(fish.get_fish_id());
  if (score <= 0) return false;
  // The 32-bit product, wrapped: it is made before the score limit rules out a big fish. A
  // fish whose kill pays the value gathered on it (the pot boss) costs at least that value.
  const int64_t worth = std::max<int64_t>(
      static_cast<int32_t>(static_cast<uint32_t>(score) * static_cast<uint32_t>(param->bullet->get_rate())),
      fish.get_boss_value());
  // Most players' abandoned bullets hold less than the fish is worth in either currency:
  // then neither the score limit's odds key nor the room's rules (which pool pays) need be
  // asked.
  if (player_doc::Abandonedbullets(player).get() < worth && player_doc::AbandonedChipBullets(player).get() < worth) {
    return false;
  }
  const int32_t limit = odds::odds_value_or_none(odds::odds_key::AbandoneBulletsScore).value_or(0);
  if (score >= limit) return false;
  const bool chips = play::rules_of_player(play::seat_of(player)).pays_in_chips();
  Tfield<long long>& pool = chips ? player_doc::AbandonedChipBullets(player) : player_doc::Abandonedbullets(player);
  if (pool.get() < worth || fish.is_room_special_boss()) return false;
  pool.add(-worth);
  if (!chips) {
    BRINE_HIT_TRACE(play::identity_of(player).get_player_id(), "玩家废弹池消耗 %lld 当前%lld", static_cast<long long>(worth),
                    pool.get());
  }
  return true;
}

void NvBalance::onHitFish(NvBalanceHitFishParam* param) {
  if (!usable(param)) return;
  logic_player& player = *param->player;
  logic_fish& fish = *param->fish;
  const logic_bullet& bullet = *param->bullet;
  logic_room* room = param->room ? param->room : seated_room(player);
  if (!room || bullet.is_type_20()) return;
  const int32_t value = bullet.get_value();
  const bool chip_room = room->is_room_type(kChipRoomType);
  if (bullet.is_type_1()) {
    if (chip_room) {
      fish.add_chip_income(value);
    } else {
      fish.add_income(value);
    }
    feed_special_boss(player, fish, *room, bullet.get_rate() * (bullet.is_violent() ? 2 : 1));
  }
  room->add_total_income(value);
  if (fish.get_type() == kTicketFishType) room->add_counter(room_counter::TicketFishIncome, value);
  const Fish_OddsCFGData* odds = fish.get_odds_cfg();
  if (param->state == kHitStatePointKill || !odds) return;

  // A new-player or recharge pool the player still holds claims the hit (not in chip rooms).
  room_money claim = room_money::count;
  if (!chip_room) {
    if (pool_claims(odds->mNoviceBuff, player_doc::NewPlayerDominantGoldPool(player),
                    player_doc::SpNewPlayerDominantGoldPool(player))) {
      claim = room_money::new_player_income;
    } else if (pool_claims(odds->mRechargeBuff, player_doc::PlayerRecDominantGoldPool(player),
                           player_doc::SpPlayerRecDominantGoldPool(player))) {
      claim = room_money::charge_income;
    }
  }
  if (claim != room_money::count) {
    room->add_money(claim, value);
    if (odds->mPlayPool == 1) room->add_counter(room_counter::DailyTrickIncome, value);
    return;
  }
  if (odds->mPlayPool != 0) {
    room->add_money(room_money::trick_income, value);
  } else if (odds->mBigPool != 0) {
    room->add_money(room_money::big_pool_income, value);
  }
}

}  // namespace fish_space

#include "game_brinemor/scene/fish_drop.h"

#include <algorithm>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/fish/fish_records.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/hit/hit_alg_base.h"
#include "game_brinemor/lobby/seated_room.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/base/item_ids.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/player_systems.h"
#include "game_brinemor/player/check_map.h"
#include "game_brinemor/player/kill_and_send_score_mgr.h"
#include "game_brinemor/player/player_document.h"
#include "game_brinemor/tables/fish_turretlevelcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/db/db_log.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/tables/m_dropcfg.h"
#include "sshare/tables/m_itemcfg.h"

namespace fish_space {

namespace {

// "OtherTypes" of a drop table; any other value is a plain table.
constexpr int32_t kMaterialTable = 0;
constexpr int32_t kStoneTable = 1;
constexpr int32_t kSingleItemTable = 2;
// The table a material table becomes once the next turret upgrade is within reach.
constexpr int32_t kMaterialReplacement = 50;
// Tables whose chances scale with bullet rate / open rate.
constexpr int32_t kScaledTables[] = {151, 152, 153};

// Items outside the "DropLimit" / "DayDropProp" cap.
constexpr int32_t kCapExemptItems[] = {16, 18, 19, 20, 21, 52};
// Items booked as boss outlay and middle-room drops.
constexpr int32_t kBossItems[] = {18, 19, 20, 21, 52};
constexpr int32_t kBossStatItem = 73;
// Item 16 pays one more piece while skill 2 gives a bonus.
constexpr int32_t kBonusPieceItem = 16;
constexpr int kBonusPieceSkill = 2;
// "NoviceBuff" / "RechargeBuff" of the special pools.
constexpr int32_t kSpecialPoolBuff = 2;

template <std::size_t N>
bool listed(const int32_t (&list)[N], int32_t value) {
  for (int32_t v : list) {
    if (v == value) return true;
  }
  return false;
}

// int32 products, wrapping as the table values are meant to be read.
int32_t product(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// What one kill's rolls read.
struct roll_inputs {
  const Fish_OddsCFGData& odds;
  const Fish_TurretLevelCFGData& turret;
  logic_player& player;
  int32_t rate;
  int32_t open;
  bool top_level;
};

// A material or stone table is replaced as soon as the bag holds enough of one item of
// the next upgrade. Null (the roll ends) when the replacement has no row; `row` itself
// when nothing is replaced.
const M_DropCFGData* replaced_row(const M_DropCFGData* row, const roll_inputs& in) {
  if (row->mOtherTypes != kMaterialTable && row->mOtherTypes != kStoneTable) return row;
  const Fish_TurretLevelCFGData& t = in.turret;
  logic_item_bag* bag = bag_of(in.player);
  if (!bag) return row;
  for (std::size_t j = 0; j < t.mNeedItems.size(); ++j) {
    if (j >= t.mNeedCount.size() || j >= t.mExtraUpgrade.size()) {
      get_logger()->errorFmt("Fish_TurretLevelCFG ID %d: NeedCount and ExtraUpgrade are shorter than NeedItems",
                             t.mID);
      return row;
    }
    if (bag->get_item_count(t.mNeedItems[j]) < t.mNeedCount[j] - t.mExtraUpgrade[j]) continue;
    int32_t replacement = kMaterialReplacement;
    if (row->mOtherTypes == kStoneTable) replacement = in.odds.mExtraDrop.empty() ? 0 : in.odds.mExtraDrop.front();
    return M_DropCFG::instance()->requireData(replacement);
  }
  return row;
}

// The pairs of one table, until the top turret level, a daily cap or a single-item win
// stops it.
void roll_table(const M_DropCFGData& row, const roll_inputs& in, drop_map& drops) {
  const int32_t type = row.mOtherTypes;
  const bool capped_kind = type == kMaterialTable || type == kStoneTable;
  const std::vector<int>& pairs = row.mdropInfo;
  enable_random<mt19937>& random = *enable_random<mt19937>::get_instance();
  for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) {
    if (in.top_level && capped_kind) return;
    const int32_t decay = type == kStoneTable ? player_doc::StoneDropDecayRate(in.player).get() : 0;
    if (type == kMaterialTable && in.turret.mDropLimit > 0 &&
        player_doc::DayDropMat(in.player).get() >= in.turret.mDropLimit)
      return;
    const int roll = random.rand_10000();
    int32_t chance = pairs[k + 1];
    // An open rate of 0 would divide by zero; it divides as 1.
    if (listed(kScaledTables, row.mID)) chance = product(in.rate, chance) / std::max(1, in.open);
    if (roll >= chance - decay) continue;
    const int32_t item = pairs[k];
    if (!listed(kCapExemptItems, item)) {
      const M_ItemCFGData* item_row = M_ItemCFG::instance()->getData(item);
      if (item_row && item_row->mDropLimit != 0 && item_row->mDropLimit <= player_doc::DayDropProp(in.player).get()) {
        return;
      }
    }
    drops[item] += random.rand(row.mDropCount[0], row.mDropCount[1]);
    if (type == kSingleItemTable) return;
  }
}

// The fish's own drop tables, in list order, into the map.
void roll_drops(const logic_fish& fish, const logic_bullet& bullet, logic_player& player, drop_map& drops) {
  const Fish_OddsCFGData* odds = fish.get_odds_cfg();
  if (!odds) {
    get_logger()->errorFmt("m_fish_odd = null fishid:%d", static_cast<int>(fish.get_fish_id()));
    return;
  }
  if (odds->mDropItems.empty() || odds->mDropItems.front() == 0) return;
  const int32_t turret_level = play::identity_of(player).get_turret_level();
  const Fish_TurretLevelCFGData* turret = Fish_TurretLevelCFG::instance()->getData(turret_level);
  if (!turret) {
    get_logger()->errorFmt("logic_fish.get_drop, not find turrentlv = %d", turret_level);
    return;
  }
  const roll_inputs in{*odds, *turret, player, bullet.get_rate(), item_owner_of(player).get_open_rate(),
                       turret->mID == topTurretLevel()};
  for (int32_t drop_id : odds->mDropItems) {
    const M_DropCFGData* row = M_DropCFG::instance()->requireData(drop_id);
    if (!row) return;
    const int32_t banded = row->mOtherTypes == kStoneTable ? in.open : in.rate;
    if (banded < row->mstarRate || banded > row->mEndRate) continue;
    row = replaced_row(row, in);
    if (!row) return;
    if (row->mDropCount.size() < 2) {
      get_logger()->errorFmt("M_DropCFG ID %d: DropCount needs two values, the table is skipped", row->mID);
      continue;
    }
    roll_table(*row, in, drops);
  }
}

// The special pools that take a converted item's value before the room's trick outlay.
void book_converted(const logic_fish& fish, int32_t item, int32_t value, const HitRewardEventData& reward,
                    logic_player& player, logic_room* room) {
  const Fish_OddsCFGData* odds = fish.get_odds_cfg();
  if (odds && odds->mRechargeBuff == kSpecialPoolBuff && player_doc::SpPlayerRecDominantGoldPool(player).get() > 0) {
    return;
  }
  if (odds && odds->mNoviceBuff == kSpecialPoolBuff && player_doc::SpNewPlayerDominantGoldPool(player).get() > 0) {
    Tfield<long long>& pool = player_doc::SpNewPlayerDominantGoldPool(player);
    const long long before = pool.get();
    pool.set(before - value);
    get_logger()->infoFmt("特殊新手池掉落扣除:%d 扣除前:%lld 扣除后:%lld", -value, before, pool.get());
    return;
  }
  if ((listed(kBossItems, item) || item == kBossStatItem) && reward.buff_state != kHitStatePointKill && room)
    room->add_money(room_money::trick_outlay, value);
}

}  // namespace

void settle_kill_drops(const logic_fish& fish, const logic_bullet& bullet, HitRewardEventData& reward,
                       logic_player& player, drop_map& drops, int32_t reason) {
  roll_drops(fish, bullet, player, drops);

  const int32_t kind = fish.get_fish_id();
  item_owner& owner = item_owner_of(player);
  logic_room* room = seated_room(player);
  check_map& checks = player_doc::check_map_of(player, player_field::checks);
  int32_t sum = 0;
  for (const auto& [item, dropped] : drops) {
    int32_t count = dropped;
    if (count == 0) continue;
    if (item == kBonusPieceItem && owner.get_skill_addition(kBonusPieceSkill) != 0) count += 1;
    const M_ItemCFGData* row = M_ItemCFG::instance()->getData(item);
    const int32_t gold_value = row ? row->mGoldValue : 0;
    const int32_t value = product(gold_value, count);
    if (!listed(kCapExemptItems, item) && row && row->mDropLimit != 0) player_doc::DayDropProp(player).add(count);
    reward.items.push_back({item, count});
    // Written at once; a failed write is reported by the container.
    (void)checks.set_check(item, 1);

    if (listed(kBossItems, item)) {
      if (fish.is_boss() && room) room->stats().add_boss_outlay(kind, value);
      if (db_log* log = log_db()) write_medium_room_income(*log, item, count);
      sum += value;
    } else if (item == kBossStatItem) {
      sum += value;
      if (room) room->add_boss_stat_value(sum, kind);
    } else if (item == kDrillItem) {
      if (auto turrets = owner.get_turret_mgr()) turrets->clearLockSkills();
      turret_owner::drill_drop& drill = owner.get_drop_scratch();
      drill.start_score = reward.gold;
      drill.rate = bullet.get_rate();
      drill.fish_score = fish.get_score();
      drill.fish_id = fish.get_fish_id();
      get_logger()->infoFmt("钻头初始分值 %d", reward.gold);
      reward.gold = 0;
    }
    if (row && row->mConvertedGold != 0) book_converted(fish, item, value, reward, player, room);
    (void)owner.add_item(item, count, reason, std::string());
    play::fire(play::kill_item_paid{player, owner.get_room_id(), item, count});
  }

  if (sum != 0) {
    if (reward.buff_state == kHitStatePointKill) {
      KillAndSendScoreMgr* scores = play::systems_of(player).peek_sys<KillAndSendScoreMgr>();
      if (scores) scores->subScorePool(sum);
    }
    if (room) room->add_total_outlay(sum);
  }
  if (fish.is_boss() && room) room->stats().add_boss_kill(kind);
}

}  // namespace fish_space

// The player's levels and the entry and daily steps.
#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "fish_protocol.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/feature.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/base/item_ids.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/player/check_map.h"
#include "game_brinemor/player/gold_pools_mgr.h"
#include "game_brinemor/player/item_use_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/new_player_record.h"
#include "game_brinemor/player/player_lottery.h"
#include "game_brinemor/player/player_stat_mgr.h"
#include "game_brinemor/player/player_stat_writers.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_turretlevelcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/m_levelcfg.h"
#include "sshare/tables/m_vipprofitcfg.h"

namespace fish_space {

namespace {

constexpr int32_t kTaskPlayerLevel = 17;

constexpr int32_t kReasonLevelAward = 15;
constexpr int32_t kReasonVipItem = 48;
constexpr int32_t kReasonTurretLevelGold = 95;
constexpr int32_t kReasonRemovedOnEntry = 108;
constexpr int32_t kReasonTurretLevelItems = 109;

// Turret levels reached this way from this level on pay nothing.
constexpr int32_t kReasonNoTurretAward = 18;
constexpr int32_t kNoAwardFromTurretLevel = 25;
// Reaching this turret level ends the new-player pools.
constexpr int32_t kNewPlayerPoolsEndLevel = 19;
// Only VIP reward items above this id are held in the bag.
constexpr int32_t kFirstVipBagItem = 1001;

// The next-day gift is receivable for this many days.
constexpr int8_t kTomorrowGiftDays = 7;
// Items whose end time entry clears, in this order.
constexpr int32_t kUntimedOnEntry[] = {74, 88, 89, 114, 76};
constexpr int32_t kItemUntimed93 = 93;

// The first-visit step: event 10 {59, RoomID, 2} for a bankruptcy in a room's first visit.
constexpr int kStatFirstRoomVisit = 59;
constexpr int kFirstVisitBankrupt = 2;
constexpr int32_t kFirstVisit = 1;
// Set in "NewPlayerCheckMap" once new-player step 15 was recorded.
constexpr long long kStep15Bit = 0x200;
// The kill-crab activity's item.

constexpr int kFirstStatDelayMin = 300;
constexpr int kFirstStatDelayMax = 600;
// The recessive pool a day adds, in cannon rates.
constexpr int64_t kDailyRecessiveRates = 10;

// The counters the daily reset sets to a fixed value.
struct daily_value {
  player_field field;
  double value;
};
constexpr daily_value kDailyValues[] = {
    {player_field::DayDropProp, 0},
    {player_field::DayDropMat, 0},
    {player_field::DayBroken, 0},
    {player_field::StoneDropDecayRate, 0},
    {player_field::DailyAdTimes, 0},
    {player_field::DailyTriggerBrokenSwitchPool, 0},
    {player_field::DailyTriggerGoldUnderSwitchPool, 0},
    {player_field::DailyTriggerBrokenGift, 0},
    {player_field::loginGoldFlush, 0},
    {player_field::DayDropGoldCoint, 10},
    {player_field::DailyTriggerGoldUnderSwitchTotalPool, 0},
    {player_field::MediumExchangeDailyTimes, 0},
    {player_field::SharkNormalBombDailyTimes, 0},
    {player_field::SharkSuperBombDailyTimes, 0},
    {player_field::MythicalZQDailyTimes, 0},
    {player_field::MythicalBHDailyTimes, 0},
    {player_field::MythicalCSDailyTimes, 0},
};

using item_pairs = std::vector<std::pair<int32_t, int32_t>>;

// A configured flat list of item id, count, item id, count...; nothing for an odd list.
std::optional<item_pairs> read_item_pairs(const std::vector<int>& list) {
  if (list.size() % 2 != 0) return std::nullopt;
  item_pairs pairs;
  pairs.reserve(list.size() / 2);
  for (std::size_t i = 0; i < list.size(); i += 2) pairs.emplace_back(list[i], list[i + 1]);
  return pairs;
}

int base_info(const char* key) {
  const Fish_BaseInfoData* row = Fish_BaseInfo::instance()->requireData(key);
  return row ? row->mValue : 0;
}

// The "Award" of each player level from first up to, not including, end; false when a
// level without a row or with an odd list stopped it (the levels before it stay paid).
bool give_level_rewards(logic_player& player, int16_t first, int16_t end) {
  i_game_player* host = player.get_host_player();
  for (int16_t level = first; level < end; ++level) {
    const M_LevelCFGData* row = M_LevelCFG::instance()->getData(level);
    if (!row) {
      get_logger()->errorFmt("读取等级[%d]奖励错误", level);
      return false;
    }
    const std::optional<item_pairs> award = read_item_pairs(row->mAward);
    if (!award) {
      get_logger()->errorFmt("等级奖励配表错误 size[%d]", static_cast<int>(row->mAward.size()));
      return false;
    }
    for (const auto& [item, count] : *award) (void)player.add_item(item, count, kReasonLevelAward, std::string());
    if (player.is_robot()) continue;
    play::fire(play::player_level_reached{host, player.get_player_level()});
  }
  return true;
}

// Each "VipReward2" item above 1000 of VIP levels 1 to the player's that the bag lacks.
void grant_vip_profit_items(logic_player& p) {
  logic_item_bag* bag = p.get_item_bag();
  if (!bag) return;
  const int vip = p.get_vip_level();
  for (int level = 1; level <= vip; ++level) {
    const M_VIPProfitCFGData* row = M_VIPProfitCFG::instance()->getData(level);
    if (!row) continue;
    const std::optional<item_pairs> rewards = read_item_pairs(row->mVipReward2);
    if (!rewards) {
      get_logger()->errorFmt("M_VIPProfitCFG VipLv %d: VipReward2 has an odd size %d", level,
                             static_cast<int>(row->mVipReward2.size()));
      continue;
    }
    for (const auto& [item, count] : *rewards) {
      if (item < kFirstVipBagItem || bag->find_item(item)) continue;
      (void)bag->add_item(item, count, kReasonVipItem, std::string());
    }
  }
}

// Item 72 becomes seven days of next-day gift; items 74, 88, 89, 114 and 76 lose their
// end time.
void tidy_items_on_enter(logic_player& p) {
  if (p.get_item_count(kItemTomorrowGift) > 0) {
    p.CanReceiveTomorrowGift().set(true);
    p.ReceveTomorrowGiftCount().set(kTomorrowGiftDays);
    (void)p.get_item_use().remove_item(kItemTomorrowGift, kReasonRemovedOnEntry);
  }
  logic_item_bag* bag = p.get_item_bag();
  if (!bag) return;
  for (int32_t id : kUntimedOnEntry) {
    const boost::shared_ptr<logic_item> item = bag->find_item(id);
    if (!item || item->get_int(logic_item::end_time) == 0) continue;
    item->set_int(logic_item::end_time, 0);
    p.items().set_changed(true);
  }
  // The features' items go once their feature says so.
  for (const feature* f : module_features()) {
    for (const entry_item_line& line : f->entry_items) {
      if (p.get_item_count(line.item_id) > 0 && line.taken_back()) (void)p.get_item_use().remove_item(line.item_id, kReasonRemovedOnEntry);
    }
  }
}

void clear_item_93_expiry(logic_player& p) {
  logic_item_bag* bag = p.get_item_bag();
  if (!bag || !bag->find_item(kItemUntimed93)) return;
  if (bag->get_item_end_time(kItemUntimed93) != 0) bag->set_item_end_time(kItemUntimed93, 0);
}

}  // namespace

int logic_player::on_player_levels_gained(int32_t levels, bool notify, const std::string&, int32_t) {
  const int level = get_player_level();
  if (give_level_rewards(*this, static_cast<int16_t>(level - levels), static_cast<int16_t>(level))) {
    add_task_progress(kTaskPlayerLevel, level, 0, 0);
  }
  if (notify && table_) {
    auto msg = boost::make_shared<fish_protocols::packetl2c_player_auto_levelup>();
    msg->set_uplevel(level);
    (void)send_msg(msg);
  }
  return 1;
}

// Host-reported levels. Turret levels: the M_ItemCFG-priced
// Fish_TurretLevelCFG rewards of each level passed (none for reason 18 from level 25),
// then "DayDropMat" and the minute timer are zeroed; true. Player levels: the M_LevelCFG
// "Award" of each level passed, event 14 per level and task 17; a seated player told with
// notify gets packetl2c_player_auto_levelup with the level; 1.
bool logic_player::on_turret_levels_gained(int32_t levels, bool, const std::string&, int32_t reason) {
  NewPlayerRecordMgr::newPlayerRecordStep16(this);
  if (stats_) stats_->restartMinute();
  const int64_t top = get_turret_level();
  db_log* log = log_db();
  if (log && get_register_days() == 0) {
    for (int32_t i = 0; i < levels; ++i) writeNewPlayerTurretLevel(*log, static_cast<int32_t>(top - i), get_channel());
  }
  if (!(reason == kReasonNoTurretAward && top >= kNoAwardFromTurretLevel)) {
    // The row of ID J - 1 holds the rewards of reaching level J.
    for (int64_t reached = top - levels + 1; reached <= top; ++reached) {
      const Fish_TurretLevelCFGData* row = Fish_TurretLevelCFG::instance()->getData(static_cast<int>(reached - 1));
      if (!row) continue;
      if (row->mShotsBuff != 0) gold_pools_->apply_buff(row->mShotsBuff);
      if (reached == kNewPlayerPoolsEndLevel) {
        NewPlayerDominantGoldPool().set(0);
        NewPlayerRecessiveGoldPool().set(0);
      }
      (void)add_item(kGoldItem, row->mAwardGold, kReasonTurretLevelGold, std::string());
      // "QuantityOfArticles" holds the counts of "TaskItems" by position; an item without
      // a count is not paid.
      // a count is not paid. An item without an M_ItemCFG row counts 0 in the value.
      const std::size_t paid = std::min(row->mTaskItems.size(), row->mQuantityOfArticles.size());
      int64_t value = 0;
      for (std::size_t k = 0; k < paid; ++k) {
        const M_ItemCFGData* item = M_ItemCFG::instance()->getData(row->mTaskItems[k]);
        if (item) value += static_cast<int64_t>(row->mQuantityOfArticles[k]) * item->mGoldValue;
        (void)add_item(row->mTaskItems[k], row->mQuantityOfArticles[k], kReasonTurretLevelItems, std::string());
      }
      if (log) writeTurretLevel(*log, static_cast<int32_t>(reached), get_channel(), value);
    }
  }
  DayDropMat().set(0);
  return true;
}

// The day's counters back to their start values (the table above), the
// recessive pool + 10 cannon rates, the golden-fish kill count 0, the channel statistics.
void logic_player::tidy_entry_items() {
  grant_vip_profit_items(*this);
  tidy_items_on_enter(*this);
  clear_item_93_expiry(*this);
}

void logic_player::reset_daily_counters() {
  for (const daily_value& v : kDailyValues) set_field_double(*fields_[static_cast<std::size_t>(v.field)], v.value);
  if (stats_) stats_->startOnlineDay();
  get_check_map(player_field::VipexpDecayRateCheck).clear();
  VipexpDecayRateCheck().set_changed(true);
  DailyAutoFireTimeLeft().set(static_cast<double>(base_info("FreeAutomatic")));
  DailyLoginGold().set(get_gold());
  PlayerRecRecessiveGoldPool().add(kDailyRecessiveRates * get_turret_rate());
  if (const auto lottery = get_sys<PlayerLottery>()) {
    if (PlayerLottery::goldfishkillcount < lottery->field_count()) {
      set_field_int(lottery->field(PlayerLottery::goldfishkillcount), 0);
    }
  }
  if (ReceveTomorrowGiftCount().get() != 0 && !CanReceiveTomorrowGift().get()) CanReceiveTomorrowGift().set(true);
  if (stats_) stats_->writeChannelStats();
}

void logic_player::refresh_month_card(int32_t kind) {
  if (i_game_player* host = get_player().get()) host->refresh_month_card(kind);
}

void logic_player::answer_consume_request(int32_t result, int32_t item_id, int32_t count, const std::string& text) {
  if (i_game_player* host = get_player().get()) host->answer_item_consume(result, item_id, count, text);
}

void logic_player::report_first_visit_bankrupt() {
  if (!table_) return;
  const int room = get_room_id();
  if (get_check_map(player_field::enterRoomCount_checks).get_check(room) == kFirstVisit) {
    fire_stat_event({kStatFirstRoomVisit, room, kFirstVisitBankrupt}, this, nullptr);
  }
}

int64_t logic_player::mark_new_player_step15() {
  if (const long long done = NewPlayerCheckMap().get() & kStep15Bit) return done;
  NewPlayerRecordMgr::newPlayerRecordStep15(this);
  NewPlayerCheckMap().set(NewPlayerCheckMap().get() | kStep15Bit);
  return 1;
}

}  // namespace fish_space

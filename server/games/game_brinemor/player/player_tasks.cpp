// The receipt of a game item, the small rewards (advertisement, next-day gift), bag
// consumption and two statistics steps.
#include <algorithm>
#include <limits>
#include <map>
#include <string>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/feature.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/base/item_ids.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/check_map.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/new_player_record.h"
#include "game_brinemor/player/player_stat_writers.h"
#include "game_brinemor/player/room_weight_mgr.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "sshare/db/db_log.h"
#include "sshare/frame/logger.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/m_rechangecfg.h"

namespace fish_space {

namespace {

constexpr int32_t kTaskCoinGain = 53;

// Reasons of the game-item receipt.
constexpr int8_t kTomorrowGifts = 7;
constexpr int32_t kReasonKill = 30;
constexpr int32_t kReasonAdReward = 113;
constexpr int32_t kReasonTomorrowGift = 105;
constexpr int32_t kItemCoin = 93;
constexpr int kContributionGain = 2;

// The statistics events of these steps: event 10 with its kind first.
constexpr int kStatNewPlayerStep = 49;
constexpr int kStepTomorrowGiftArmed = 6;
constexpr int kStatFirstRoomVisit = 59;
constexpr int kFirstVisitBankrupt = 2;
constexpr int32_t kFirstVisit = 1;

constexpr long long kStep15Bit = 0x200;

constexpr int kResultDone = 1;
constexpr int kResultFailed = 2;
constexpr int kResultRunOut = 19;
constexpr int kResultNotYet = 20;

constexpr const char* kAdGoldKey = "WatchVideo1";
constexpr const char* kAdTimesKey = "WatchVideo2";

int task_base_info(const char* key) {
  const Fish_BaseInfoData* row = Fish_BaseInfo::instance()->getData(key);
  return row ? row->mValue : 0;
}

// The features' item effects (feature::item_effects) by item id, gathered once; null for
// an id none of them counts.
const item_effect_line* feature_item_effect(int32_t item_id) {
  static const std::map<int32_t, const item_effect_line*> effects = [] {
    std::map<int32_t, const item_effect_line*> found;
    for (const feature* f : module_features()) {
      for (const item_effect_line& line : f->item_effects) found.emplace(line.item_id, &line);
    }
    return found;
  }();
  const auto at = effects.find(item_id);
  return at == effects.end() ? nullptr : at->second;
}

// The features' category effects (feature::category_effects) by category, gathered once;
// null for a category none of them takes.
const category_effect_line* feature_category_effect(int32_t category) {
  static const std::map<int32_t, const category_effect_line*> effects = [] {
    std::map<int32_t, const category_effect_line*> found;
    for (const feature* f : module_features()) {
      for (const category_effect_line& line : f->category_effects) found.emplace(line.category, &line);
    }
    return found;
  }();
  const auto at = effects.find(category);
  return at == effects.end() ? nullptr : at->second;
}

}  // namespace

bool logic_player::add_bag_item(int32_t item_id, int64_t count, int32_t reason, const std::string& text) {
  // What an item id does first, and whether the receipt stops there.
  struct item_effect {
    int32_t item_id;
    void (*apply)(logic_player& p, int64_t count, int32_t reason);
    bool stops;
  };
  using room_item = RoomWeightMgr::room_item;
  static constexpr auto count_room_item = [](logic_player& p, room_item which) {
    if (auto weights = p.get_sys<RoomWeightMgr>()) weights->count_room_item(which);
  };
  static constexpr auto medium_room = [](logic_player& p, int64_t, int32_t) {
    count_room_item(p, RoomWeightMgr::room_item_medium);
  };
  static constexpr auto shark_room = [](logic_player& p, int64_t, int32_t) {
    count_room_item(p, RoomWeightMgr::room_item_shark);
  };
  static constexpr auto mythical_room = [](logic_player& p, int64_t, int32_t) {
    count_room_item(p, RoomWeightMgr::room_item_mythical);
  };
  static constexpr item_effect kItemEffects[] = {
      {50, medium_room, false},
      {51, medium_room, false},
      {220, medium_room, false},
      {75, shark_room, false},
      {84, shark_room, false},
      {225, shark_room, false},
      {115, mythical_room, false},
      {116, mythical_room, false},
      {222, mythical_room, false},
      // The next-day gifts: seven, one a day from the next daily reset on.
      {kItemTomorrowGift,
       [](logic_player& p, int64_t, int32_t) {
         p.CanReceiveTomorrowGift().set(false);
         p.ReceveTomorrowGiftCount().set(kTomorrowGifts);
         p.fire_stat_event({kStatNewPlayerStep, kStepTomorrowGiftArmed, 1}, nullptr, nullptr);
       },
       true},
      {73,
       [](logic_player& p, int64_t count, int32_t reason) {
         if (reason != kReasonKill) return;
         play::fire(play::shark_energy_dropped{p.log_view_, static_cast<int32_t>(count), 1});
       },
       false},
      {kItemCoin, [](logic_player& p, int64_t count, int32_t) { p.add_task_progress(kTaskCoinGain, count, kItemCoin, 0); },
       false},
  };
  for (const item_effect& effect : kItemEffects) {
    if (effect.item_id != item_id) continue;
    effect.apply(*this, count, reason);
    if (effect.stops) return true;
    break;
  }
  if (const item_effect_line* line = feature_item_effect(item_id)) {
    line->apply(*this, count, reason);
    if (line->keeps_out_of_bag) return true;
  }

  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(item_id);
  if (!row) return true;
  // What a category does in place of the bag.
  struct category_effect {
    int32_t category;
    void (*apply)(logic_player& p, int64_t count);
  };
  if (const category_effect_line* line = feature_category_effect(row->mItemCategory)) {
    line->apply(*this, item_id, count, reason);
    return true;
  }
  static constexpr category_effect kCategoryEffects[] = {
      {19,
       [](logic_player& p, int64_t count) {
         p.ContributionValue().add(static_cast<double>(count));
         p.ContributeHistory().add(static_cast<double>(count));
         get_logger()->infoFmt("玩家<%d>增加贡献:%d 当前贡献:%f 新手贡献:%f", static_cast<int32_t>(p.get_player_id()),
                               static_cast<int>(count), p.ContributionValue().get(),
                               p.NewPlayerContributionValue().get());
         if (db_log* log = log_db()) log->write_player_contribution(&p.log_view_, kContributionGain, static_cast<int>(count));
       }},
      {31, [](logic_player&, int64_t) {}},
      {60, [](logic_player& p, int64_t count) { (void)p.add_vip_exp(static_cast<int32_t>(count)); }},
      {61, [](logic_player& p, int64_t count) { p.add_player_exp(static_cast<int32_t>(count)); }},
      {100, [](logic_player& p, int64_t count) { p.get_gold_pools().apply_buff(static_cast<int>(count)); }},
  };
  for (const category_effect& effect : kCategoryEffects) {
    if (effect.category != row->mItemCategory) continue;
    effect.apply(*this, count);
    return true;
  }
  const auto bag_count = static_cast<int32_t>(
      std::clamp<int64_t>(count, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  return item_bag_ && item_bag_->add_item(item_id, bag_count, reason, text) == logic_item_bag::kAddDone;
}

int logic_player::receive_ad_reward() {
  if (DailyAdTimes().get() >= task_base_info(kAdTimesKey)) return kResultRunOut;
  (void)add_item(kGoldItem, task_base_info(kAdGoldKey), kReasonAdReward, std::string());
  DailyAdTimes().set(static_cast<signed char>(DailyAdTimes().get() + 1));
  if (db_log* log = log_db()) writePlayAd(*log, *this);
  return kResultDone;
}

int logic_player::receive_tomorrow_gift() {
  if (ReceveTomorrowGiftCount().get() <= 0) return kResultFailed;
  if (!CanReceiveTomorrowGift().get()) return kResultNotYet;
  const M_ItemCFGData* item = M_ItemCFG::instance()->getData(kItemTomorrowGift);
  const M_RechangeCFGData* gift =
      item && !item->mParameter.empty() ? M_RechangeCFG::instance()->getData(item->mParameter.front()) : nullptr;
  if (!gift) {
    // Nothing to give: the gift is kept for a fixed table.
    get_logger()->errorFmt("receive_tomorrow_gift: no M_RechangeCFG row for item %d (player %d)", kItemTomorrowGift,
                           static_cast<int32_t>(get_player_id()));
    return kResultFailed;
  }
  const std::size_t pairs = std::min(gift->mItemID.size(), gift->mItemCount.size());
  for (std::size_t i = 0; i < pairs; ++i) {
    (void)add_item(gift->mItemID[i], gift->mItemCount[i], kReasonTomorrowGift, std::string());
  }
  NewPlayerRecordMgr::newPlayerRecordStep7(this);
  ReceveTomorrowGiftCount().set(static_cast<signed char>(ReceveTomorrowGiftCount().get() - 1));
  CanReceiveTomorrowGift().set(false);
  return kResultDone;
}

int logic_player::use_item(int32_t item_id, int32_t count, int32_t reason) {
  if (!item_bag_) return kResultFailed;
  const int32_t taken = std::min(count, item_bag_->get_item_count(item_id));
  return item_bag_->consume_item(item_id, taken, reason) ? kResultDone : kResultFailed;
}

void logic_player::report_first_visit_bankrupt() {
  if (!table_) return;
  const int room = get_room_id();
  if (get_check_map(player_field::enterRoomCount_checks).get_check(room) == kFirstVisit) {
    fire_stat_event({kStatFirstRoomVisit, room, kFirstVisitBankrupt}, this, nullptr);
  }
}

int64_t logic_player::record_new_player_step15() {
  if (const long long done = NewPlayerCheckMap().get() & kStep15Bit) return done;
  NewPlayerRecordMgr::newPlayerRecordStep15(this);
  NewPlayerCheckMap().set(NewPlayerCheckMap().get() | kStep15Bit);
  return 1;
}

}  // namespace fish_space

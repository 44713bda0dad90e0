// The player's item receipt: add_item's routes by ItemCategory (currencies, experience,
// activity items, grade scores), a bag item's item and category effects before the bag
// takes it, bag consumption, and the player's experience.
#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/feature.h"
#include "game_brinemor/base/item_ids.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/gold_pools_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/player_stat_mgr.h"
#include "game_brinemor/player/room_weight_mgr.h"
#include "sshare/db/db_log.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/saturate.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/m_levelcfg.h"
#include "sshare/tables/xml_table.h"

namespace fish_space {

namespace {

constexpr int32_t kReasonShot = currency_cache::kReasonShot;
constexpr int32_t kReasonKill = currency_cache::kReasonKill;
constexpr int32_t kReasonSilent = currency_cache::kReasonSilent;
constexpr int32_t kReasonTreasureBowl = 147;
constexpr int32_t kReasonExchange = 89;
constexpr int32_t kReasonSharkLottery = 103;
constexpr int32_t kReasonCrab = 106;
constexpr int32_t kTaskCoinGain = 53;
constexpr int kRoomTypeNoExp = 6;
constexpr int32_t kActivityItemsKind = 3;
constexpr int32_t kBagItemGame = 1;

constexpr int8_t kTomorrowGifts = 7;
constexpr int32_t kItemCoin = 93;
constexpr int kContributionGain = 2;
// The statistics event of an armed next-day gift: event 10 {49, 6, 1}.
constexpr int kStatNewPlayerStep = 49;
constexpr int kStepTomorrowGiftArmed = 6;

constexpr int kUseDone = 1;
constexpr int kUseFailed = 2;

// Item categories of M_ItemCFG that add_item routes.
enum item_category : int32_t {
  cat_gold = 1,
  cat_diamond = 2,
  cat_ticket = 3,
  cat_chip = 20,
  cat_crocodile_score = 52,
  cat_activity_item = 55,
  cat_monkey_score = 56,
  cat_vip_exp = 60,
  cat_player_exp = 61,
  cat_goldingot = 62,
  cat_tombola = 63,
  cat_red_packet = 106,
  cat_jd_chip = 107,
  cat_dragonball = 108,
  cat_glorycrystal = 109,
};

int64_t saturating_product(int64_t a, int64_t b) {
  int64_t product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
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

// An add_item of a gold item, routed by its reason; the gold change's answer (a refused
// change counts nothing).
bool pay_gold_item(logic_player& p, int64_t count, int32_t reason) {
  const bool paid = currency_cache::is_play_reason(reason)
                        ? p.change_gold(count, reason, true)
                        : p.change_gold_now(count, reason, reason != kReasonSilent && reason != kReasonTreasureBowl);
  if (!paid) return false;
  struct counted_reason {
    int32_t reason;
    int64_t PlayerStatMgr::play_counters::*counter;
  };
  using counters = PlayerStatMgr::play_counters;
  static constexpr counted_reason kCounted[] = {
      {kReasonExchange, &counters::exchange_gold},
      {kReasonSharkLottery, &counters::shark_lottery_gold},
      {kReasonCrab, &counters::crab_gold},
  };
  for (const counted_reason& c : kCounted) {
    if (c.reason == reason && p.get_stats()) p.get_stats()->playCounters().*c.counter += count;
  }
  return true;
}

// The host adds VIP experience; true.
bool add_vip_exp(logic_player& p, int32_t amount) {
  if (i_game_player* host = p.get_player().get()) host->add_vip_exp(amount);
  return true;
}

// The host gives the activity item.
void give_activity_items(logic_player& p, int32_t kind, int32_t item_id, int32_t count) {
  i_game_player* host = p.get_player().get();
  if (!host) return;
  std::vector<mail_item> items{mail_item{item_id, count}};
  host->give_items(kind, &items);
}

}  // namespace

// Currency and item changes. `reason` goes to the host, the money records and the
// announcement rule: gold and chip changes with reason 11 (a shot) or 30 (a kill, gold
// only) stay in the cache (no host call, no allocation without an announcement) until
// flush_currency_to_host; reason 39 announces nothing. Every other change reaches the
// host at once. Amounts are 64-bit throughout; an announced int32 field, and the delta of
// event 8 {kind, delta}, are saturated to 32 bits.
//
// Pays (or charges, with a negative count) an item by its M_ItemCFG ItemCategory:
// currencies, experience, activity items, grade scores or the bag. True for a count of
// 0; false for an item without a row, a category it does not route, a currency change
// that refuses the amount, or an item the bag refuses.
bool logic_player::add_item(int32_t item_id, int64_t count, int32_t reason, const std::string& text) {
  if (count == 0) return true;
  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(item_id);
  if (!row) return false;
  if (reason == kReasonKill) TotalPlayerIncome().add(saturating_product(row->mGoldValue, count));
  // The route of a category: what it calls with (player, item id, count, reason). A
  // currency route answers what its change answered.
  struct item_route {
    int32_t category;
    bool (*pay)(logic_player& p, int32_t item_id, int64_t count, int32_t reason);
  };
  static constexpr item_route kRoutes[] = {
      {cat_gold, [](logic_player& p, int32_t, int64_t c, int32_t r) { return pay_gold_item(p, c, r); }},
      {cat_diamond,
       [](logic_player& p, int32_t, int64_t c, int32_t r) { return p.change_diamond(c, r, r != kReasonSilent); }},
      {cat_ticket,
       [](logic_player& p, int32_t, int64_t c, int32_t r) { return p.change_ticket(c, r, r != kReasonSilent); }},
      {cat_chip,
       [](logic_player& p, int32_t, int64_t c, int32_t r) {
         if (r == kReasonShot) return p.change_chip(c, r, true);
         return p.change_chip_now(c, r, r != kReasonSilent);
       }},
      // Grade-room scores: the room's system takes them from the event.
      {cat_crocodile_score,
       [](logic_player& p, int32_t id, int64_t c, int32_t r) {
         return play::fire(play::score_item_received{p, cat_crocodile_score, id, c, r}), true;
       }},
      {cat_monkey_score,
       [](logic_player& p, int32_t id, int64_t c, int32_t r) {
         return play::fire(play::score_item_received{p, cat_monkey_score, id, c, r}), true;
       }},
      {cat_activity_item,
       [](logic_player& p, int32_t id, int64_t c, int32_t) {
         return give_activity_items(p, kActivityItemsKind, id, saturate_int32(c)), true;
       }},
      {cat_vip_exp, [](logic_player& p, int32_t, int64_t c, int32_t) { return add_vip_exp(p, saturate_int32(c)); }},
      {cat_player_exp, [](logic_player& p, int32_t, int64_t c, int32_t) { return p.add_player_exp(saturate_int32(c)), true; }},
      {cat_goldingot, [](logic_player& p, int32_t, int64_t c, int32_t r) { return p.change_goldingot(c, r, true); }},
      {cat_tombola, [](logic_player& p, int32_t, int64_t c, int32_t r) { return p.change_tombola(c, r, true); }},
      {cat_red_packet, [](logic_player& p, int32_t, int64_t c, int32_t r) { return p.change_redpacket(c, r, false); }},
      {cat_jd_chip, [](logic_player& p, int32_t, int64_t c, int32_t r) { return p.change_jdchip(c, r, false); }},
      {cat_dragonball, [](logic_player& p, int32_t, int64_t c, int32_t r) { return p.change_dragonball(c, r, false); }},
      {cat_glorycrystal,
       [](logic_player& p, int32_t, int64_t c, int32_t r) { return p.change_glorycrystal(c, r, false); }},
  };
  for (const item_route& route : kRoutes) {
    if (route.category == row->mItemCategory) return route.pay(*this, item_id, count, reason);
  }
  if (row->mItemGame != kBagItemGame || row->mItemId == 0) return false;
  return add_to_bag(item_id, count, reason, text);
}

// Player experience by M_LevelCFG's NeedExp of the current level: reaching it clears
// "Exp" and raises the level by one (the excess is dropped); nothing in RoomType 6 or
// without a row or a positive NeedExp.
void logic_player::add_player_exp(int32_t amount) {
  if (get_room_type() == kRoomTypeNoExp) return;
  const M_LevelCFGData* row = M_LevelCFG::instance()->getData(get_player_level());
  if (!row) return;
  const long long need = xml_table::readInt64(row->mNeedExp);
  if (need <= 0) return;
  if (need <= Exp().get() + amount) {
    Exp().set(0);
    gain_player_levels(1);
  } else {
    Exp().add(amount);
  }
}

void logic_player::gain_player_levels(int32_t levels) {
  if (i_game_player* host = get_player().get()) host->add_player_level(levels);
}

bool logic_player::add_to_bag(int32_t item_id, int64_t count, int32_t reason, const std::string& text) {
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
         play::fire(play::shark_energy_dropped{p.log_view(), static_cast<int32_t>(count), 1});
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
         if (db_log* log = log_db()) log->write_player_contribution(&p.log_view(), kContributionGain, static_cast<int>(count));
       }},
      {31, [](logic_player&, int64_t) {}},
      {60, [](logic_player& p, int64_t count) { (void)add_vip_exp(p, static_cast<int32_t>(count)); }},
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

int logic_player::use_item(int32_t item_id, int32_t count, int32_t reason) {
  if (!item_bag_) return kUseFailed;
  const int32_t taken = std::min(count, item_bag_->get_item_count(item_id));
  return item_bag_->consume_item(item_id, taken, reason) ? kUseDone : kUseFailed;
}

}  // namespace fish_space

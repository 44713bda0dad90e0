// The legendary-fish room's actions: kun-egg hatching, the legendary fish's call and its
// queries, and the room's rules over the player's kun shop.
#include <algorithm>
#include <vector>

#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/systems/legendaryfish_grade/legendary_shop_mgr.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_days.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_sys.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_jukunfuhuajifencfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/frame/weight_random.h"
#include "sshare/module/game_interfaces.h"

namespace fish_legendaryfish_grade {

using fish_space::logic_of;
using days::now;

namespace {

// The packet handlers copy the answers of flushShop, buyShopItem and callLegendaryFish into their
// replies unchanged, so these numbers reach the client.
constexpr int kDone = 1;
constexpr int kRefused = 2;
constexpr int kNoRecord = 18;
constexpr int kNotDue = 20;
constexpr int kTooFewItems = 86;
constexpr int kHatching = 111;
constexpr int kTooFewDiamonds = 118;
constexpr int kNoSpawner = 0;
constexpr int kNoRemaining = -1;

constexpr int32_t kDiamondItem = 2;
constexpr int32_t kKunCoin = 93;
constexpr int32_t kSpeedUpItem = 148;
constexpr int32_t kRefreshToken = 191;
constexpr int32_t kLegendaryFish = 707;
constexpr int64_t kSpeedUpSeconds = 900;
constexpr int64_t kRefreshDiamonds = 20;
constexpr int32_t kReasonHatch = 122;
constexpr int32_t kReasonCall = 123;
constexpr int32_t kReasonShop = 133;
constexpr int32_t kTaskCall = 61;
constexpr int32_t kTaskRefresh = 74;
// flushShop checks a type against the first and last of these, so they must stay consecutive.
// LegendaryShopMgr compares with its own token constant, which has to keep the same value, 3.
constexpr int32_t kFirstFilling = 0;
constexpr int32_t kFreeRefresh = 1;
constexpr int32_t kDiamondRefresh = 2;
constexpr int32_t kTokenRefresh = 3;

int32_t legendary_boss_group() {
  // Calling the boss, asking what remains and reading its value all take the group from here, so
  // they mean the same one.
  const Fish_RoomCFGData* room = Fish_RoomCFG::instance()->requireData(kLegendaryRoomId);
  return room ? room->mBossGroup : 0;
}

// The hatch rows' weights in ID order; empty (logged as a table error) when the IDs are
// not 1 to n or the weights add up to nothing.
std::vector<int> hatch_weights() {
  const Fish_JuKunFuHuaJiFenCFG& table = *Fish_JuKunFuHuaJiFenCFG::instance();
  std::vector<int> weights;
  int64_t total = 0;
  for (unsigned id = 1; id <= table.getSize(); ++id) {
    const Fish_JuKunFuHuaJiFenCFGData* row = table.getData(static_cast<int>(id));
    if (!row) {
      // One gap spoils the whole table: hatch stores the drawn index + 1 as the row id, so weights
      // after a gap would point at the wrong rows.
      weights.clear();
      break;
    }
    weights.push_back(row->mWeight);
    // Negative weights count as 0, so they cannot cancel positive ones: 10 and -10 total 10.
    total += std::max(0, row->mWeight);
  }
  if (weights.empty() || total <= 0) {
    get_logger()->errorFmt("table Fish_JuKunFuHuaJiFenCFG: rows are not 1 to %u or weigh nothing", table.getSize());
    return {};
  }
  return weights;
}

LegendaryShopMgr* shop_of(fish_space::item_owner* logic) {
  return logic ? logic->get_systems()->get_sys<LegendaryShopMgr>().get() : nullptr;
}

}  // namespace

// ---- hatching ----------------------------------------------------------------------------

int LegendaryFishGradeSys::hatch(i_game_player* player, int count, bool atOnce) {
  // The refusals all come before the first change, so a refused call costs nothing. One batch runs
  // at a time: a hatchEggCount above 0 marks it until collectHatchRewards sets it back to 0. The
  // whole batch shares one table row, kept in hatchIndex.
  fish_space::item_owner* logic = fish_space::item_owner_of(player);
  if (!logic || count < 1) return kRefused;
  const player_ptr record = getPlayer(player);
  if (!record || isLoading(record->playerId->get())) return kNoRecord;
  if (record->hatchEggCount->get() > 0) return kHatching;
  // Widening count first makes the product 64 bits, so a large count does not overflow int.
  const int64_t coins = static_cast<int64_t>(count) * base_info_value("JuKunFuHua2");
  if (logic->get_item_count(kKunCoin) < coins) return kTooFewItems;
  const auto item = static_cast<int32_t>(base_info_value("JuKunFuHua4"));
  const int64_t items = static_cast<int64_t>(count) * base_info_value("JuKunFuHua5");
  if (atOnce && logic->get_item_count(item) < items) return kTooFewItems;
  WeightRandom rows;
  // Prepared ahead of the charge, so an unusable table refuses while the coins are still there.
  // Hatching at once takes row 1 without a draw and skips this.
  if (!atOnce && !rows.init(hatch_weights())) return kRefused;

  (void)logic->add_item(kKunCoin, -coins, kReasonHatch, "");
  record->hatchEggCount->set(count);
  counters_.hatchCount += count;
  if (atOnce) {
    (void)logic->add_item(item, -items, kReasonHatch, "");
    counters_.hatchAtOnceCount += count;
    record->hatchIndex->set(1);
    return kDone;
  }
  // The wait grows with the batch: 4 eggs at 600 seconds each are all due 2400 seconds from now.
  record->hatchEndTime->set(now() + static_cast<int64_t>(count) * base_info_value("JuKunFuHua3"));
  record->hatchIndex->set(rows.randIndex() + 1);
  return kDone;
}

int LegendaryFishGradeSys::speedUpHatch(i_game_player* player, int count) {
  fish_space::item_owner* logic = fish_space::item_owner_of(player);
  if (!logic || count < 1) return kRefused;
  const player_ptr record = getPlayer(player);
  if (!record || isLoading(record->playerId->get())) return kNoRecord;
  if (record->hatchEggCount->get() == 0) return kRefused;
  if (logic->get_item_count(kSpeedUpItem) < count) return kTooFewItems;
  if (record->hatchEndTime->get() <= now()) return kRefused;
  // The new end may lie in the past: with 1000 seconds left, 2 items take off 1800 and put it 800
  // seconds back.
  record->hatchEndTime->set(record->hatchEndTime->get() - static_cast<int64_t>(count) * kSpeedUpSeconds);
  (void)logic->use_item(kSpeedUpItem, count, kReasonHatch);
  counters_.hatchAtOnceCount += count;
  return kDone;
}

bool LegendaryFishGradeSys::collectHatchRewards(fish_space::item_owner* player, std::vector<mail_item>& rewards) {
  // Adds to rewards without clearing it and leaves delivery to the caller; on false nothing was
  // added.
  if (!player) return false;
  const player_ptr record = getPlayer(player->get_host_player());
  if (!record || isLoading(record->playerId->get()) || record->hatchEggCount->get() == 0) return false;
  const Fish_JuKunFuHuaJiFenCFGData* row = Fish_JuKunFuHuaJiFenCFG::instance()->getData(record->hatchIndex->get());
  if (!row || row->mBonusPoints.size() < 2) {
    // A row with fewer than two values cannot be paid, so the batch is dropped. If the count
    // stayed, hatch would keep answering 111.
    record->hatchEggCount->set(0);
    return false;
  }
  // One entry per egg: 3 eggs and the pair {93, 50} give three entries of 50, not one of 150. The
  // count is reset only after the loop, which reads it on each turn.
  for (int egg = 0; egg < record->hatchEggCount->get(); ++egg) {
    rewards.push_back(mail_item{row->mBonusPoints[0], row->mBonusPoints[1]});
  }
  record->hatchIndex->set(0);
  record->hatchEggCount->set(0);
  return true;
}

void LegendaryFishGradeSys::addHatchPoints(i_game_player* player, int points) {
  const player_ptr record = getPlayer(player);
  if (!record || !fish_space::item_owner_of(player)) return;
  // The total grows by each addition, while the top keeps the largest single one: from total 100
  // and top 40, adding 60 gives 160 and 60, and adding 30 then gives 190 and 60.
  record->hatchPoints->set(record->hatchPoints->get() + points);
  if (record->topHatchPoints->get() < points) record->topHatchPoints->set(points);
  record->modifyTime->set(now());
  (void)storePlayer(*record);
  broadcastGradeRank(*record, player);
}

void LegendaryFishGradeSys::addBonus(i_game_player* player, int amount) {
  const player_ptr record = getPlayer(player);
  if (!record) return;
  record->bonus->add(amount);
}

// ---- the legendary fish ------------------------------------------------------------------

int LegendaryFishGradeSys::callLegendaryFish(i_game_player* player) {
  // The order of the tests decides the answer: too few diamonds is reported before a missing scene
  // or a legendary fish already present.
  fish_space::item_owner* logic = fish_space::item_owner_of(player);
  if (!logic || logic->get_room_id() != kLegendaryRoomId) return kRefused;
  fish_space::i_player_table* table = logic->get_table();
  if (!table) return kRefused;
  const int64_t cost = base_info_value("JuKunFuHua6");
  if (logic->get_diamond() < cost) return kTooFewDiamonds;
  if (!table->has_scene()) return kRefused;
  const fish_space::fish_mgr* fishes = table->get_fish_mgr();
  if (fishes && fishes->count_by_kind(kLegendaryFish) > 0) return kRefused;
  // The table can still refuse, so it is asked before the diamonds are taken; its code goes back
  // as it is and a failed call costs nothing.
  const int answer = table->call_boss_group(legendary_boss_group());
  if (answer != kDone) return answer;
  (void)logic->add_item(kDiamondItem, -cost, kReasonCall, "");
  counters_.callBossDiamondIncome += static_cast<int32_t>(cost);
  const int64_t bonus = base_info_value("JuKunFuHua7");
  (void)logic->add_item(kKunCoin, bonus, kReasonCall, "");
  counters_.callBossGoldOutlay += static_cast<int32_t>(bonus);
  logic->add_task_progress(kTaskCall, 1, 0, 0);
  return answer;
}

int LegendaryFishGradeSys::getBossRemaining(i_game_player* player) {
  const fish_space::item_owner* logic = fish_space::item_owner_of(player);
  if (!logic || logic->get_room_id() != kLegendaryRoomId) return kNoRemaining;
  const fish_space::i_player_table* table = logic->get_table();
  if (!table || !table->has_scene()) return kNoRemaining;
  return table->boss_group_remaining(legendary_boss_group());
}

int LegendaryFishGradeSys::getRoomBossValue(const fish_space::i_player_table* table) {
  // -1 is kept for a missing table. Another room, no scene or no boss in the group gives 0, so the
  // two cases can be told apart.
  if (!table) return -1;
  const Fish_RoomCFGData* room = table->get_room_cfg();
  if (!room || room->mRoomID != kLegendaryRoomId || !table->has_scene()) return 0;
  const fish_space::fish_mgr* fishes = table->get_fish_mgr();
  if (!fishes) return 0;
  const auto boss = fishes->get_tag_group(legendary_boss_group());
  return boss ? boss->get_boss_value() : 0;
}

// ---- the kun shop ------------------------------------------------------------------------

int LegendaryFishGradeSys::flushShop(i_game_player* player, int type) {
  fish_space::item_owner* logic = fish_space::item_owner_of(player);
  LegendaryShopMgr* shop = shop_of(logic);
  // A null logic makes shop null too, so logic needs no test of its own before it is used below.
  if (!shop || type < kFirstFilling || type > kTokenRefresh) return kRefused;
  if (type == kTokenRefresh && logic->get_item_count(kRefreshToken) < 1) return kTooFewItems;
  if (type == kDiamondRefresh && logic->get_diamond() < kRefreshDiamonds) return kTooFewDiamonds;
  // Slot 1 stands for the whole shop; its offer is 0 when the slot is absent or nothing could be
  // drawn for it.
  const bool filled = shop->getShopCheck(1) != 0;
  // The timer holds back only a filled shop. Once on_new_day has emptied the slots, a free refresh
  // passes even with time left, and starts a new wait.
  if (type == kFreeRefresh && filled && shop->get_flush_time() > now()) return kNotDue;
  if (type == kFirstFilling && filled) return kRefused;
  const int result = shop->flushShop(type);
  // Payment follows the draw, so a draw that reports failure costs nothing; the funds were tested
  // before any slot changed.
  if (result != kDone) return result;
  switch (type) {
    case kTokenRefresh:
      counters_.refreshItemCost += 1;
      (void)logic->use_item(kRefreshToken, 1, kReasonShop);
      logic->add_task_progress(kTaskRefresh, 1, 0, 0);
      break;
    case kDiamondRefresh:
      counters_.diamondCost += static_cast<int32_t>(kRefreshDiamonds);
      (void)logic->change_diamond(-kRefreshDiamonds, kReasonShop, true);
      logic->add_task_progress(kTaskRefresh, 1, 0, 0);
      break;
    // With the clock at 10000 and a wait of 3600, the next free refresh is due from 13600. The
    // first filling starts no wait.
    case kFreeRefresh: shop->set_flush_time(now() + base_info_value("JuKunShop")); break;
    default: break;
  }
  return result;
}

int LegendaryFishGradeSys::buyShopItem(i_game_player* player, int slot) {
  LegendaryShopMgr* shop = shop_of(fish_space::item_owner_of(player));
  return shop ? shop->buyItem(slot) : kRefused;
}

int LegendaryFishGradeSys::getShopItem(i_game_player* player, int slot, int& row, bool& bought) {
  LegendaryShopMgr* shop = shop_of(fish_space::item_owner_of(player));
  // row and bought stay untouched on this path, so callers must give them values beforehand.
  if (!shop) return kRefused;
  bought = shop->isReceived(slot);
  row = shop->getShopCheck(slot);
  return kDone;
}

int64_t LegendaryFishGradeSys::getShopFlushTime(i_game_player* player) {
  LegendaryShopMgr* shop = shop_of(fish_space::item_owner_of(player));
  return shop ? shop->get_flush_time() : kRefused;
}

}  // namespace fish_legendaryfish_grade

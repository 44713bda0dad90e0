// DragonGradeSys's spending: the scale exchanges (prices with their discount, the day's
// limit, weighted draws), the extra exchanges bought with item 41 and the daily rewards of
// today's dimensity. Every refusal changes nothing.
#include <boost/format.hpp>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"
#include "game_brinemor/tables/fish_squamadragonslayercfg.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/weight_random.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/tables/m_vipprofitcfg.h"

namespace fish_dragon_grade {

namespace {

constexpr int kResultUnknown = 0;
constexpr int kResultSuccess = 1;
constexpr int kResultRunOut = 19;
constexpr int kResultItemNotEnough = 86;
// The price shown for an exchange ID without a row. It is never charged, since exchangeScales
// refuses such an ID itself.
constexpr int kNoRowCost = 99999;
constexpr int kTaskExchange = 76;
constexpr int kStatRoomExchange = 5;
constexpr int kStatPlayerExchange = 6;

// Sends one exchange statistic with the rewards attached. The meaning of value depends on
// sub_kind: the player's ID for kStatPlayerExchange, the number of exchanges for
// kStatRoomExchange.
void fire_exchange_stat(DragonGradeSys& sys, const std::map<int, int>& rewards, int sub_kind, int room, int value) {
  CMemoryBuffer buffer(kStatBuffer);
  buffer.writeInt(kStatDragonPalace);
  buffer.writeInt(sub_kind);
  buffer.writeInt(room);
  buffer.writeInt(value);
  // The pump reads the rewards as play::stat_counts (the same map type).
  auto* counts = const_cast<std::map<int, int>*>(&rewards);
  play::fire(play::statistics{buffer, &sys, counts, nullptr});
}

}  // namespace

int DragonGradeSys::getDailyExchangeLimit(int /*turretLevel*/, int vipLevel, int extra) const {
  const M_VIPProfitCFGData* row = M_VIPProfitCFG::instance()->getData(vipLevel);
  // A VIP level without a row allows no exchanges of its own, which leaves just the extra ones.
  return (row ? row->mSquamaExchange : 0) + extra;
}

// Holding at least one of the row's first two discount items switches from mPrice to the sale
// prices, picked by todayExchangeCountLv. With sale prices {50, 60}, level 0 costs 50, level 1
// costs 60 and level 2 the mFinalPrice. The discount item is only looked for, not used up.
int DragonGradeSys::computeExchangePrice(const fish_space::item_owner& player, const Fish_SquamaExchangeCFGData& row,
                                         const DragonPlayer& record, int* discountUsed) const {
  // Only the entries the row has are read.
  for (std::size_t i = 0; i < 2 && i < row.mDiscountGift.size(); ++i) {
    if (player.get_item_count(row.mDiscountGift[i]) < 1) continue;
    const int level = record.todayExchangeCountLv->get();
    // The flag stays unset here, so an exchange at the final price does not raise the level any
    // further.
    if (level < 0 || static_cast<std::size_t>(level) >= row.mSalePrice.size()) return row.mFinalPrice;
    if (discountUsed) *discountUsed = 1;
    return row.mSalePrice[static_cast<std::size_t>(level)];
  }
  return row.mPrice;
}

// Quotes a price without charging it, falling back to the full price when there is no player or
// record. discountUsed is only ever set to 1, so the caller has to start it at 0.
int DragonGradeSys::getExchangeCost(fish_space::item_owner* player, int exchangeId, int* discountUsed) {
  const Fish_SquamaExchangeCFGData* row = Fish_SquamaExchangeCFG::instance()->getData(exchangeId);
  if (!row) return kNoRowCost;
  if (!player) return row->mPrice;
  const player_ptr record = getPlayer(player->get_host_player());
  if (!record) return row->mPrice;
  return computeExchangePrice(*player, *row, *record, discountUsed);
}

// Checks, prices and draws everything before the first change, so each early return leaves player,
// record and outputs as they were. Drawn items are added to what rewards already holds.
int DragonGradeSys::exchangeScales(fish_space::item_owner* player, int exchangeId, int times,
                                   std::map<int, int>* rewards, int* totalCost) {
  if (!player || !rewards) return kResultUnknown;
  const player_ptr record = getPlayer(player->get_host_player());
  // A record whose stored document is still being read is refused, because its counters and
  // balance are not settled yet.
  if (!record || reading(record->playerId->get())) return kResultUnknown;
  if (times < 1) return kResultUnknown;
  // 64 bits: a huge count must neither wrap the limit nor the cost.
  const int64_t limit = getDailyExchangeLimit(player->get_turret_level(), player->get_vip_level(), 0);
  // The extras bought today are added to the VIP limit. With 3 used, 2 extra and a limit of 5,
  // asking for 4 passes (7 against 7) and asking for 5 is refused.
  if (int64_t{record->todayExchangeCount->get()} + times > int64_t{record->m_todayExchangeCountEx->get()} + limit) {
    return kResultRunOut;
  }
  const Fish_SquamaExchangeCFGData* row = Fish_SquamaExchangeCFG::instance()->getData(exchangeId);
  if (!row) return kResultUnknown;
  // One drawn index is used on all three lists, so they must be equally long.
  if (row->mRewardList.size() != row->mRewardCount.size() || row->mRewardList.size() != row->mRate.size()) {
    get_logger()->errorFmt("配置错误 Fish_SquamaExchangeCFG ID:%d RewardList RewardCount Rate 长度不一致", exchangeId);
    return kResultUnknown;
  }
  int discountUsed = 0;
  const int price = computeExchangePrice(*player, *row, *record, &discountUsed);
  // The whole batch pays the price of the level it starts at: 3 exchanges at 50 cost 150, even if
  // the next level is dearer.
  const int64_t cost = int64_t{price} * times;
  // The upper bound also keeps the later casts of cost to 32 bits exact.
  if (cost > std::numeric_limits<int32_t>::max() || record->dimensity->get() < cost) return kResultItemNotEnough;
  WeightRandom weights;
  if (!weights.init(row->mRate)) return kResultUnknown;
  // Draws are collected apart, so a draw that fails halfway hands out nothing.
  std::map<int, int> drawn;
  for (int i = 0; i < times; ++i) {
    const int index = weights.randIndex();
    if (index < 0) return kResultUnknown;
    drawn[row->mRewardList[static_cast<std::size_t>(index)]] += row->mRewardCount[static_cast<std::size_t>(index)];
  }
  if (totalCost) *totalCost = static_cast<int>(cost);
  record->todayExchangeCount->set(record->todayExchangeCount->get() + times);
  // The level rises by the whole batch, and only when a sale price was paid.
  if (discountUsed == 1) record->todayExchangeCountLv->set(record->todayExchangeCountLv->get() + times);
  for (const auto& [item, count] : drawn) (*rewards)[item] += count;

  const std::string text = (boost::format("exchangeId:%1% %2%") % exchangeId % times).str();
  for (const auto& [item, count] : drawn) {
    if (count != 0) (void)player->add_item(item, count, kExchangeReason, text);
  }
  const int room = player->get_table() ? player->get_room_id() : 0;
  fire_exchange_stat(*this, *rewards, kStatPlayerExchange, room, static_cast<int>(player->get_player_id()));
  fire_exchange_stat(*this, *rewards, kStatRoomExchange, room, times);

  int none = 0;
  // No week points are taken with the cost. gain also stores the record, so the counters set above
  // must be changed before it.
  gain(*record, player, -static_cast<int32_t>(cost), &none, false, 0, player->get_host_player());
  (void)player->change_palace_dimensity(-cost, kExchangeReason, true, true);
  player->add_task_progress(kTaskExchange, times, exchangeId, 0);
  return kResultSuccess;
}

int DragonGradeSys::addExchangeCount(fish_space::item_owner* player, int count) {
  if (!player) return kResultUnknown;
  const player_ptr record = getPlayer(player->get_host_player());
  if (!record || reading(record->playerId->get()) || count < 1) return kResultUnknown;
  // Each extra exchange costs one item: a count of 3 needs 3 of them in the bag.
  if (player->get_item_count(kExtraExchangeItem) < count) return kResultItemNotEnough;
  (void)player->use_item(kExtraExchangeItem, count, kExchangeReason);
  record->m_todayExchangeCountEx->set(record->m_todayExchangeCountEx->get() + count);
  return kResultSuccess;
}

// Pays every reward that today's dimensity has reached and that is not yet checked. Having nothing
// due still counts as success, with paid left empty.
int DragonGradeSys::dailyDimensityExchange(fish_space::item_owner* player, std::vector<mail_item>* paid) {
  if (!player) return kResultUnknown;
  const player_ptr record = getPlayer(player->get_host_player());
  if (!record || reading(record->playerId->get())) return kResultUnknown;
  std::vector<int> ids;
  for (const auto& [id, row] : Fish_SquamaDragonSlayerCFG::instance()->getMapData()) {
    // With 500 gained today, rows at 100 and 300 are paid and one at 1000 is passed over; a second
    // call skips the two through their checks.
    if (record->todayDimensity->get() < row.mDimensityCount || record->checks().get_check(row.mID) != 0) continue;
    (void)record->checks().set_check(row.mID, 1);
    (void)player->add_item(row.mItemId, row.mItemCount, kDailyRewardReason, std::string());
    if (paid) paid->push_back(mail_item{row.mItemId, row.mItemCount});
    ids.push_back(row.mID);
    // The check was set inside the field's own list, so the field is marked as changed by hand.
    record->dragonSlayer_checks->set_changed(true);
  }
  // A request that paid nothing writes no log entry.
  if (!ids.empty()) {
    if (fish_space::db_log* db = log_db()) fish_space::write_dimensity_slayer(*db, static_cast<int>(player->get_player_id()), ids);
  }
  return kResultSuccess;
}

}  // namespace fish_dragon_grade

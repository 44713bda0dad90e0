/*
 * Tracks a bankrupt player's relief in one saved timestamp: 0 means no wait, a future time a
 * running one, and a time already reached relief that can be claimed. startAlmsWait moves it from
 * 0 to now plus the wait, receiveAlms puts it back to 0 after paying, and heartbeat does the same
 * once the player has gold. init must run first, because the methods that use the saved fields
 * give up while those are not declared. The advertisement and next-day rewards work on counters of
 * the logic player instead.
 */
#include "game_brinemor/player/benefits_mgr.h"

#include <algorithm>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/item_ids.h"
#include "game_brinemor/player/benefits_records.h"
#include "game_brinemor/player/gold_pools_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/new_player_record.h"
#include "game_brinemor/player/player_stat_writers.h"
#include "game_brinemor/player/player_proxy.h"
#include "game_brinemor/player/sys_player.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/frame/weight_random.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/tables/m_bankgiftcfg.h"
#include "sshare/tables/m_baseinfocfg.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/m_rechangecfg.h"
#include "sshare/tables/m_vipprofitcfg.h"

namespace {
// The order must match the enum in the class, since the methods reach a field by its enum position
// and cast it to a fixed type: signed char for the int8 row, long long for the two time rows.
const fish_space::saved_row kBenefitRows[] = {
    {"hasReceiveAlmsCount", e_field_int8, nullptr},
    {"recvBenefitTime", e_field_time, nullptr},
    {"LastRecvBenefitDateTime", e_field_time, nullptr},
};
constexpr int kResultUnknown = 0;
constexpr int kResultSuccess = 1;
constexpr int kResultRunOut = 19;
constexpr int kResultTooEarly = 20;
constexpr int kResultNoGift = 2;
constexpr int32_t kReasonAdReward = 113;
constexpr int32_t kReasonTomorrowGift = 105;
constexpr int kResultNotBankrupt = 71;
constexpr int32_t kReasonAlms = 10;
// The host's kind of a bankruptcy gift's recharge offers.
constexpr int32_t kGiftOffersKind = 2;
// Set in "NewPlayerCheckMap": the player is offered no bankruptcy gift.
constexpr long long kNoBankGiftBit = 0x1;

int base_info(const char* key) {
  const M_BaseInfoCFGData* row = M_BaseInfoCFG::instance()->requireData(key);
  return row ? row->mValue : 0;
}

// "almsMaxCount", read on first use and kept for the run.
int alms_max_count() {
  static const int count = base_info("almsMaxCount");
  return count;
}

// "almsWaitTime" and "almsWaitAddTime": the first wait and what each alms taken today adds.
int64_t alms_wait_time() {
  static const int seconds = base_info("almsWaitTime");
  return seconds;
}
int64_t alms_wait_add_time() {
  static const int seconds = base_info("almsWaitAddTime");
  return seconds;
}

// A Fish_BaseInfo value, read at every request; absent counts as 0.
int fish_base_info(const char* key) {
  const Fish_BaseInfoData* row = Fish_BaseInfo::instance()->getData(key);
  return row ? row->mValue : 0;
}

// "WatchVideo2": the advertisements a day; "WatchVideo1": the gold of one.
int ad_limit() { return fish_base_info("WatchVideo2"); }
int ad_gold() { return fish_base_info("WatchVideo1"); }

}  // namespace

void BenefitsMgr::init() {
  declare_on_player(*this, kBenefitRows, std::size(kBenefitRows));
  M_BankGiftCFG* gifts = M_BankGiftCFG::instance();
  const int size = static_cast<int>(gifts->getMapData().size());
  bank_gift_weights_.assign(static_cast<std::size_t>(size), 0);
  for (int id = 1; id <= size; ++id) {
    // Slot id - 1 holds the weight of gift id, which startAlmsWait undoes with index + 1. A
    // missing ID keeps its slot at 0 instead of being skipped, so the later gifts stay aligned
    // with their slots.
    if (const M_BankGiftCFGData* row = gifts->getData(id)) bank_gift_weights_[static_cast<std::size_t>(id - 1)] = row->mWeight;
  }
}

void BenefitsMgr::heartbeat(double) {
  // Only startAlmsWait sets a wait once the player ticks (the document's is read before).
  if (field_count() <= recvBenefitTime) return rest_tick();
  auto& ready_at = static_cast<Tfield<long long>&>(field(recvBenefitTime));
  if (ready_at.get() <= 0) return rest_tick();
  const fish_space::logic_player* player = sys_player(*this);
  // This also cancels a wait that has already passed, so relief not yet claimed is lost once gold
  // comes in. The next tick then finds 0 and rests.
  if (player && player->get_gold_value() > 0) ready_at.set(0);
}

void BenefitsMgr::on_new_day() {
  if (field_count() <= hasReceiveAlmsCount) return;
  static_cast<Tfield<signed char>&>(field(hasReceiveAlmsCount)).set(0);
}

int64_t BenefitsMgr::startAlmsWait(int* gift_id) {
  fish_space::logic_player* player = sys_player(*this);
  // Testing the last enum position covers all three fields, because they are declared together in
  // enum order.
  if (!player || field_count() <= LastRecvBenefitDateTime) return 0;
  auto& ready_at = static_cast<Tfield<long long>&>(field(recvBenefitTime));
  const long long now = static_cast<long long>(ToolHelper::get_instance()->getTime());
  // Returning here while the wait runs keeps repeated requests from extending it or reaching the
  // gift draw.
  if (ready_at.get() > now) return ready_at.get() - now;
  int64_t wait = 0;
  // Only 0 starts a new wait. A time already reached is left in place, because receiveAlms needs
  // it as proof that the wait has passed; the answer is then 0.
  if (ready_at.get() == 0) {
    // With a base of 60 seconds, 30 added per alms and two alms taken today, the wait is 2 * 30 +
    // 60 = 120 seconds.
    wait = getReceivedAlmsCount() * alms_wait_add_time() + alms_wait_time();
    ready_at.set(now + wait);
    // heartbeat leaves the tick while no wait is set, so it has to be woken here or gold won
    // during the wait would not cancel it.
    wake_tick();
  }
  if ((player->NewPlayerCheckMap().get() & kNoBankGiftBit) != 0 || player->DailyTriggerBrokenGift().get()) return wait;
  WeightRandom draw;
  if (!draw.init(bank_gift_weights_)) return wait;
  const int index = draw.randIndex();
  // A negative index means nothing was drawn. Otherwise the zero-based slot is turned back into a
  // gift ID, so index 0 looks up ID 1.
  const M_BankGiftCFGData* gift = index < 0 ? nullptr : M_BankGiftCFG::instance()->getData(index + 1);
  if (!gift) return wait;
  if (gift_id) *gift_id = gift->mID;
  // Set only after a gift row was found, so a failed draw leaves the day's offer open for a later
  // request.
  player->DailyTriggerBrokenGift().set(true);
  if (i_game_player* host = player->get_host_player()) {
    std::vector<mail_item> offers;
    offers.reserve(gift->mRechangId.size());
    for (int offer : gift->mRechangId) offers.push_back(mail_item{offer, 1});
    host->give_items(kGiftOffersKind, &offers);
  }
  if (fish_space::db_log* log = log_db()) fish_space::write_trigger_broken_gift(*log, player->get_channel(), player->get_turret_level());
  return wait;
}

int64_t BenefitsMgr::getAlmsWaitSeconds() {
  if (field_count() <= recvBenefitTime) return 0;
  const long long at = static_cast<Tfield<long long>&>(field(recvBenefitTime)).get();
  // A wait that has passed keeps its old timestamp until it is claimed or cancelled, and an unset
  // one is 0; both give a negative difference, which the clamp turns into 0.
  return std::max<int64_t>(0, at - static_cast<int64_t>(ToolHelper::get_instance()->getTime()));
}

int8_t BenefitsMgr::getReceivedAlmsCount() {
  if (field_count() <= hasReceiveAlmsCount) return 0;
  return static_cast<Tfield<signed char>&>(field(hasReceiveAlmsCount)).get();
}

int BenefitsMgr::receiveAlms(bool doubled) {
  fish_space::logic_player* player = sys_player(*this);
  if (!player || field_count() <= LastRecvBenefitDateTime) return kResultUnknown;
  if (player->DailyAdTimes().get() >= ad_limit()) return kResultRunOut;
  if (const auto& proxy = player->get_proxy(); proxy && !proxy->allows_alms()) return kResultUnknown;
  if (player->get_gold_value() != 0) return kResultNotBankrupt;
  auto& ready_at = static_cast<Tfield<long long>&>(field(recvBenefitTime));
  const long long now = static_cast<long long>(ToolHelper::get_instance()->getTime());
  // The 0 test is needed besides the time comparison: 0 lies before now and would otherwise count
  // as a wait that has passed, letting a player claim without one ever being started.
  if (ready_at.get() == 0 || ready_at.get() > now) return kResultTooEarly;
  const M_VIPProfitCFGData* vip = M_VIPProfitCFG::instance()->getData(player->get_vip_level());
  if (!vip) return kResultUnknown;
  auto& taken = static_cast<Tfield<signed char>&>(field(hasReceiveAlmsCount));
  if (taken.get() >= alms_max_count()) return kResultRunOut;

  const int64_t relief = vip->mBankruptcyRelief;
  if (doubled) {
    // The record takes the single relief amount even though the payment below is twice that: for a
    // relief of 500, 500 is logged and 1000 paid.
    if (fish_space::db_log* log = log_db()) fish_space::write_play_ad(*log, &player->log_view(), vip->mBankruptcyRelief);
  }
  (void)player->change_gold_now(doubled ? 2 * relief : relief, kReasonAlms, true);
  taken.set(static_cast<signed char>(taken.get() + 1));
  // Back to "no wait", so one wait pays once. The next startAlmsWait then computes a new wait from
  // the count just raised.
  ready_at.set(0);
  static_cast<Tfield<long long>&>(field(LastRecvBenefitDateTime)).set(now);
  player->get_gold_pools().apply_bankruptcy_conversion();
  return kResultSuccess;
}

int BenefitsMgr::receiveAdReward() {
  fish_space::logic_player* player = sys_player(*this);
  if (!player) return kResultUnknown;
  // The same counter and limit are checked first in receiveAlms, so rewards taken here can also
  // close the alms for the day.
  if (player->DailyAdTimes().get() >= ad_limit()) return kResultRunOut;
  (void)player->add_item(fish_space::kGoldItem, ad_gold(), kReasonAdReward, std::string());
  player->DailyAdTimes().set(static_cast<signed char>(player->DailyAdTimes().get() + 1));
  if (fish_space::db_log* log = log_db()) fish_space::writePlayAd(*log, *player);
  return kResultSuccess;
}

int BenefitsMgr::receiveTomorrowGift() {
  fish_space::logic_player* player = sys_player(*this);
  if (!player) return kResultUnknown;
  if (player->ReceveTomorrowGiftCount().get() <= 0) return kResultNoGift;
  if (!player->CanReceiveTomorrowGift().get()) return kResultTooEarly;
  const M_ItemCFGData* item = M_ItemCFG::instance()->getData(fish_space::kItemTomorrowGift);
  const M_RechangeCFGData* gift =
      item && !item->mParameter.empty() ? M_RechangeCFG::instance()->getData(item->mParameter.front()) : nullptr;
  if (!gift) {
    // Nothing to give: the gift is kept for a fixed table.
    get_logger()->errorFmt("receiveTomorrowGift: no M_RechangeCFG row for item %d (player %d)",
                           fish_space::kItemTomorrowGift, static_cast<int32_t>(player->get_player_id()));
    return kResultNoGift;
  }
  // IDs and counts are parallel lists, and the shorter one sets the limit: three IDs with two
  // counts pay the first two items.
  const std::size_t pairs = std::min(gift->mItemID.size(), gift->mItemCount.size());
  for (std::size_t i = 0; i < pairs; ++i) {
    (void)player->add_item(gift->mItemID[i], gift->mItemCount[i], kReasonTomorrowGift, std::string());
  }
  NewPlayerRecordMgr::newPlayerRecordStep7(player);
  player->ReceveTomorrowGiftCount().set(static_cast<signed char>(player->ReceveTomorrowGiftCount().get() - 1));
  // Cleared after each gift, so a player holding three gets one now, and a second call straight
  // away is answered with 20.
  player->CanReceiveTomorrowGift().set(false);
  return kResultSuccess;
}

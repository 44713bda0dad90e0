// The small rewards (advertisement, next-day gift) and two statistics steps.
#include <algorithm>
#include <string>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/item_ids.h"
#include "game_brinemor/player/check_map.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/new_player_record.h"
#include "game_brinemor/player/player_stat_writers.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "sshare/db/db_log.h"
#include "sshare/frame/logger.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/m_rechangecfg.h"

namespace fish_space {

namespace {

constexpr int32_t kReasonAdReward = 113;
constexpr int32_t kReasonTomorrowGift = 105;

// The statistics event of these steps: event 10 with its kind first.
constexpr int kStatFirstRoomVisit = 59;
constexpr int kFirstVisitBankrupt = 2;
constexpr int32_t kFirstVisit = 1;

// One bit of NewPlayerCheckMap, value 512; the other bits must survive when it is set.
constexpr long long kStep15Bit = 0x200;

constexpr int kResultDone = 1;
constexpr int kResultFailed = 2;
constexpr int kResultRunOut = 19;
constexpr int kResultNotYet = 20;

constexpr const char* kAdGoldKey = "WatchVideo1";
constexpr const char* kAdTimesKey = "WatchVideo2";

// A missing row reads as 0. For the times limit that refuses every advertisement reward, since a
// count of 0 already reaches it.
int task_base_info(const char* key) {
  const Fish_BaseInfoData* row = Fish_BaseInfo::instance()->getData(key);
  return row ? row->mValue : 0;
}

}  // namespace

// Tests the day's count before paying: with a limit of 3, counts 0, 1 and 2 are paid and 3 answers
// kResultRunOut. The statistics record depends on a log database being there; the reward does not.
int logic_player::receive_ad_reward() {
  if (DailyAdTimes().get() >= task_base_info(kAdTimesKey)) return kResultRunOut;
  (void)add_item(kGoldItem, task_base_info(kAdGoldKey), kReasonAdReward, std::string());
  DailyAdTimes().set(static_cast<signed char>(DailyAdTimes().get() + 1));
  if (db_log* log = log_db()) writePlayAd(*log, *this);
  return kResultDone;
}

// Needs both a gift left in the count and the receive flag. The configuration is looked up before
// anything changes, so a failed lookup uses up neither.
int logic_player::receive_tomorrow_gift() {
  if (ReceveTomorrowGiftCount().get() <= 0) return kResultFailed;
  if (!CanReceiveTomorrowGift().get()) return kResultNotYet;
  const M_ItemCFGData* item = M_ItemCFG::instance()->getData(kItemTomorrowGift);
  // The first parameter of the item's row is the key of the M_RechangeCFG row; the empty test must
  // come first because front() needs an element.
  const M_RechangeCFGData* gift =
      item && !item->mParameter.empty() ? M_RechangeCFG::instance()->getData(item->mParameter.front()) : nullptr;
  if (!gift) {
    // Nothing to give: the gift is kept for a fixed table.
    get_logger()->errorFmt("receive_tomorrow_gift: no M_RechangeCFG row for item %d (player %d)", kItemTomorrowGift,
                           static_cast<int32_t>(get_player_id()));
    return kResultFailed;
  }
  // Ids and counts pair up by index, so the shorter list decides: three ids with two counts give
  // two items.
  const std::size_t pairs = std::min(gift->mItemID.size(), gift->mItemCount.size());
  for (std::size_t i = 0; i < pairs; ++i) {
    (void)add_item(gift->mItemID[i], gift->mItemCount[i], kReasonTomorrowGift, std::string());
  }
  NewPlayerRecordMgr::newPlayerRecordStep7(this);
  ReceveTomorrowGiftCount().set(static_cast<signed char>(ReceveTomorrowGiftCount().get() - 1));
  // With the flag cleared, a player who still has a gift in the count gets kResultNotYet until the
  // flag is set again.
  CanReceiveTomorrowGift().set(false);
  return kResultDone;
}

// Reports only when the room's check equals exactly 1; a higher value or a player without a table
// sends nothing.
void logic_player::report_first_visit_bankrupt() {
  if (!table_) return;
  const int room = get_room_id();
  if (get_check_map(player_field::enterRoomCount_checks).get_check(room) == kFirstVisit) {
    fire_stat_event({kStatFirstRoomVisit, room, kFirstVisitBankrupt}, this, nullptr);
  }
}

// Answers 512 when the step was already recorded and 1 when this call records it. Both are
// non-zero, so a caller must compare with 1 to detect a fresh record.
int64_t logic_player::record_new_player_step15() {
  if (const long long done = NewPlayerCheckMap().get() & kStep15Bit) return done;
  NewPlayerRecordMgr::newPlayerRecordStep15(this);
  NewPlayerCheckMap().set(NewPlayerCheckMap().get() | kStep15Bit);
  return 1;
}

}  // namespace fish_space

#include "game_brinemor/systems/ticket_grade/ticket_grade_sys.h"

#include <memory>
#include <optional>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/play/ticket_time.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/proc/proc_fish_seating.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_vipprofitcfg.h"

namespace fish_ticket_grade {

namespace {
// The gold-ingot fish's "Type".
constexpr int32_t kGoldIngotType = 14;

// The ticket room's list entry carries the player's remaining play time.
class ticket_room_rules : public play::room_rules {
 public:
  std::optional<double> left_play_seconds(const fish_space::logic_player& player) const override {
    TicketGradeSys* tickets = GlobalSysMgr::get_instance()->peek_sys<TicketGradeSys>();
    const boost::shared_ptr<PointsRankPlayer> record = tickets ? tickets->loadPlayer(&player) : nullptr;
    if (!record) return std::nullopt;
    return record->getRemainTime();
  }
};

// The records keep the stored documents' 32-bit ids.
void keep_remain_time(player_id_t player_id, double seconds) {
  const auto tickets = GlobalSysMgr::get_instance()->get_sys<TicketGradeSys>();
  if (auto record = tickets ? tickets->getPlayer(static_cast<int32_t>(player_id)) : nullptr) record->setRemainTime(seconds);
}
}  // namespace

void TicketGradeSys::init() {
  (void)subscriptions_.add(
      play::subscribe<&TicketGradeSys::on_fish_destroyed>(this, play::fish_destroyed::book));
  (void)play::register_room_rules(fish_space::kTicketRoomId, std::make_shared<ticket_room_rules>());
  play::register_ticket_time_setter(&keep_remain_time);
}

void TicketGradeSys::on_fish_destroyed(play::fish_destroyed& destroyed) {
  if (destroyed.claimed || destroyed.income == 0 || destroyed.type != kGoldIngotType) return;
  addIncome(destroyed.income);
  destroyed.claimed = true;
}
namespace {
constexpr time_t kDay = 86400;
// The item whose end time is the player's ticket-room play time.
constexpr int kPlayTimeItem = 244;
}  // namespace

void PointsRankPlayer::rollRechargeDays(time_t today) {
  const time_t yesterday = today - kDay;
  const time_t before_yesterday = today - 2 * kDay;
  const int16_t lastlast = lastRechargeRecordTime == before_yesterday ? lastRechargeRecordCount
                           : curRechargeTime == before_yesterday      ? curRechargeCount
                                                                      : int16_t{0};
  const int16_t last = curRechargeTime == yesterday ? curRechargeCount : int16_t{0};
  lastlastRechargeRecordCount = lastlast;
  lastRechargeRecordCount = last;
  lastlastRechargeRecordTime = before_yesterday;
  lastRechargeRecordTime = yesterday;
  curRechargeTime = today;
  curRechargeCount = 0;
}

void PointsRankPlayer::refreshLeftPlayTime(const fish_space::logic_player& player, time_t now) {
  const int64_t end = player.get_item_end_time(kPlayTimeItem);
  if (end > now) {
    leftPlayTime = static_cast<double>(end - now);
    return;
  }
  const M_VIPProfitCFGData* row = M_VIPProfitCFG::instance()->getData(player.get_vip_level());
  leftPlayTime = row ? static_cast<double>(row->mGoldenTurtleTime) : 0.0;
}

boost::shared_ptr<PointsRankPlayer> TicketGradeSys::loadPlayer(const fish_space::logic_player* player) {
  if (!player) return boost::shared_ptr<PointsRankPlayer>();
  const int32_t id = static_cast<int32_t>(player->get_player_id());
  if (boost::shared_ptr<PointsRankPlayer> cached = getPlayer(id)) return cached;
  const ToolHelper& clock = *ToolHelper::get_instance();
  const time_t today = clock.getTodayZeroTime();
  auto record = boost::make_shared<PointsRankPlayer>();
  record->nickName = player->get_nickname();
  record->playerId = id;
  record->rollRechargeDays(today);
  players_[id] = record;
  record->genTime = today;
  record->refreshLeftPlayTime(*player, clock.getTime());
  return record;
}

}  // namespace fish_ticket_grade

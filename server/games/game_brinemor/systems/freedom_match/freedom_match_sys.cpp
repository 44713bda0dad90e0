#include "game_brinemor/systems/freedom_match/freedom_match_sys.h"

#include <boost/make_shared.hpp>

#include <memory>

#include "fish_match.pb.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/freedom_match/freedom_match_proxy.h"
#include "game_brinemor/systems/freedom_match/freedom_match_records.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/tool_helper.h"

using fish_space::FishPlayerFreedomMatchProxy;
using fish_space::FishPlayerProxyBase;
using fish_space::logic_player;

namespace {

constexpr int32_t kViolentCost = 2;
constexpr int32_t kFreedomRoomType = 6;

// A freedom room's shots are paid in match bullets, not gold; its golden fish pay whole
// and its kills advance no kill task; its shots are not counted in the play statistics. It
// seats no one until a match runs, which the match system does not report yet.
class freedom_room_rules : public play::room_rules {
 public:
  bool shots_cost_gold() const override { return false; }
  bool splits_golden_fish() const override { return false; }
  bool counts_kill_quests() const override { return false; }
  bool refuses_seating() const override { return true; }
  bool counts_shot_statistics() const override { return false; }
};

}  // namespace

void FreedomMatchSys::register_rules() {
  (void)play::register_room_type_rules(kFreedomRoomType, std::make_shared<freedom_room_rules>());
}

FreedomMatchSys::record_ptr FreedomMatchSys::getPlayer(int32_t room_id, int32_t player_id) const {
  const auto it = players_.find({player_id, room_id});
  return it == players_.end() ? record_ptr() : it->second;
}

FreedomMatchSys::record_ptr FreedomMatchSys::getPlayer(logic_player& player, int32_t room_id) {
  const int32_t id = static_cast<int32_t>(player.get_player_id());
  if (record_ptr kept = getPlayer(room_id, id)) return kept;
  i_game_player* host = player.get_host_player();
  if (!host) return record_ptr();
  auto record = boost::static_pointer_cast<FishPlayerFreedomMatchProxy>(FishPlayerProxyBase::createProxy(
      host, FishPlayerProxyBase::kKindFreedom, tbl_freedomMatchPlayer));
  if (!record) return record;
  (void)record->load(id, room_id);
  record->set_int(FishPlayerFreedomMatchProxy::player_id, id);
  record->set_int(FishPlayerFreedomMatchProxy::roomId, room_id);
  record->set_text(FishPlayerFreedomMatchProxy::nickName, player.get_nickname());
  record->set_int(FishPlayerFreedomMatchProxy::viplv, player.get_vip_level());
  record->set_int(FishPlayerFreedomMatchProxy::headid, player.headid().get());
  record->set_int(FishPlayerFreedomMatchProxy::frameid, player.frameid().get());
  if (record->get_int(FishPlayerFreedomMatchProxy::genTime) != ToolHelper::get_instance()->getTodayZeroTime()) {
    record->resetDaily();
  }
  players_[{id, room_id}] = record;
  return record;
}

int32_t FreedomMatchSys::useBullet(logic_player* player, bool violent) {
  if (!player) return FishPlayerProxyBase::kFireRefused;
  const int32_t cost = violent ? kViolentCost : 1;
  record_ptr record = getPlayer(player->get_room_id(), static_cast<int32_t>(player->get_player_id()));
  if (!record || record->get_int(FishPlayerFreedomMatchProxy::bulletCount) < cost) {
    return FishPlayerProxyBase::kFireRefused;
  }
  record->add_int(FishPlayerFreedomMatchProxy::bulletCount, -cost);
  return FishPlayerProxyBase::kFireAllowed;
}

void FreedomMatchSys::onBulletUsed(logic_player* player) {
  if (!player) return;
  const int32_t room = player->get_room_id();
  record_ptr record = getPlayer(room, static_cast<int32_t>(player->get_player_id()));
  if (!record || record->get_double(FishPlayerFreedomMatchProxy::leftSecond) == 0.0) return;
  auto turrets = player->get_turret_mgr();
  if (!turrets || !turrets->isBulletEmpty() || record->get_int(FishPlayerFreedomMatchProxy::bulletCount) != 0) return;
  int32_t base = 0;
  int32_t bonus = 0;
  record->calcSettleRate(base, bonus);
  record->settlePoints();
  auto notify = boost::make_shared<fish_protocols::packetl2c_freedom_match_end_notify>();
  notify->set_roomid(room);
  notify->set_reason(kReasonOutOfBullets);
  notify->set_curbasescore(base);
  notify->set_curaddscore(bonus);
  notify->set_topscore(static_cast<int32_t>(record->get_int(FishPlayerFreedomMatchProxy::rankScore)));
  (void)player->send_msg(notify);
}

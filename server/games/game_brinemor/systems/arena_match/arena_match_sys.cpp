#include "game_brinemor/systems/arena_match/arena_match_sys.h"

#include <memory>

#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/arena_match/arena_match_proxy.h"
#include "game_brinemor/systems/arena_match/arena_match_records.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"

using fish_space::FishPlayerArenaMatchProxy;
using fish_space::FishPlayerProxyBase;
using fish_space::logic_player;

namespace {

constexpr int32_t kArenaRoom = 11;
constexpr int32_t kArenaRoomType = 5;

// The arena seats a player at its turret's rate, not at the room's rate list.
class arena_room_rules : public play::room_rules {
 public:
  enter_rate enter_rate_from() const override { return enter_rate::turret; }
};

// A room of the arena's type seats no one until a match runs, which the match system does
// not report yet; its shots are not counted in the play statistics.
class arena_type_rules : public play::room_rules {
 public:
  bool refuses_seating() const override { return true; }
  bool counts_shot_statistics() const override { return false; }
};

}  // namespace

void ArenaMatchSys::register_rules() {
  (void)play::register_room_rules(kArenaRoom, std::make_shared<arena_room_rules>());
  (void)play::register_room_type_rules(kArenaRoomType, std::make_shared<arena_type_rules>());
}

ArenaMatchSys::record_ptr ArenaMatchSys::findPlayer(int32_t player_id) const {
  const auto it = players_.find(player_id);
  return it == players_.end() ? record_ptr() : it->second;
}

ArenaMatchSys::record_ptr ArenaMatchSys::getPlayer(logic_player& player) {
  const int32_t id = static_cast<int32_t>(player.get_player_id());
  if (record_ptr kept = findPlayer(id)) return kept;
  i_game_player* host = player.get_host_player();
  if (!host) return record_ptr();
  auto record = boost::static_pointer_cast<FishPlayerArenaMatchProxy>(
      FishPlayerProxyBase::createProxy(host, FishPlayerProxyBase::kKindArena, tbl_arenaMatchPlayer));
  if (!record) return record;
  (void)record->load(id);
  record->set_int(FishPlayerArenaMatchProxy::player_id, id);
  record->set_text(FishPlayerArenaMatchProxy::nickName, player.get_nickname());
  record->set_int(FishPlayerArenaMatchProxy::viplv, player.get_vip_level());
  record->set_int(FishPlayerArenaMatchProxy::headid, player.headid().get());
  record->set_int(FishPlayerArenaMatchProxy::frameid, player.frameid().get());
  if (record->get_int(FishPlayerArenaMatchProxy::genTime) != ToolHelper::get_instance()->getTodayZeroTime()) {
    record->resetDaily();
  }
  players_[id] = record;
  return record;
}

int32_t ArenaMatchSys::useBullet(logic_player* player, bool /*violent*/) {
  if (cur_match_ <= 0 || !player) return FishPlayerProxyBase::kFireRefused;
  record_ptr record = findPlayer(static_cast<int32_t>(player->get_player_id()));
  if (!record || record->get_int(FishPlayerArenaMatchProxy::bulletCount) < 1) return FishPlayerProxyBase::kFireRefused;
  record->add_int(FishPlayerArenaMatchProxy::bulletCount, -1);
  return FishPlayerProxyBase::kFireAllowed;
}

void ArenaMatchSys::onBulletUsed(logic_player* player) {
  if (cur_match_ <= 0 || !player) return;
  record_ptr record = findPlayer(static_cast<int32_t>(player->get_player_id()));
  if (!record) return;
  record->add_int(FishPlayerArenaMatchProxy::totalRate, player->get_turret_rate());
  record->add_int(FishPlayerArenaMatchProxy::fireCount, 1);
  const int bullets = static_cast<int>(record->get_int(FishPlayerArenaMatchProxy::bulletCount));
  get_logger()->infoFmt("竞技场累积炮倍:%d 发炮数:%d 剩余子弹数:%d",
                        static_cast<int>(record->get_int(FishPlayerArenaMatchProxy::totalRate)),
                        static_cast<int>(record->get_int(FishPlayerArenaMatchProxy::fireCount)), bullets);
  auto turrets = player->get_turret_mgr();
  if (!turrets || !turrets->isBulletEmpty() || bullets != 0) return;
  int32_t base = 0;
  int32_t bonus = 0;
  record->calcSettleRate(base, bonus);
  record->settleWeekPoints();
}

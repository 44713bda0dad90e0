// The player's side of one shot: what its mode allows, the item test, the hand-over to the
// scene and the fire broadcast that tells the table how the shot went.
#include <boost/shared_ptr.hpp>

#include "fish_logic.pb.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/play/fire_info.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/player_proxy.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/frame/logger.h"

namespace fish_space {

namespace {

constexpr int32_t kResultRefused = 2;
constexpr int32_t kResultItemShort = 86;
constexpr int32_t kSkillExp = 1;
constexpr int32_t kSkillTripleViolent = 11;

}  // namespace

// One shot of the seated player: the proxy's checkFire, event 38, the
// item test of an item shot, then the scene's fire step; whatever they decided, the shot
// with its result is queued for the table as packetl2c_bc_manual_fire. Nothing outside
// a table with a scene.
void logic_player::fire(fire_info& fire) {
  if (!table_ || !table_->has_scene()) return;
  const player_id_t player_id = get_player_id();
  const int32_t allowed = proxy_ ? proxy_->checkFire(this, fire.is_violent) : FishPlayerProxyBase::kFireRefused;
  if (allowed != FishPlayerProxyBase::kFireAllowed) {
    fire.result = allowed;
    get_logger()->infoFmt("子弹发射失败 res:%d pid:%lld", allowed, static_cast<long long>(player_id));
  } else {
    // The room's rules, looked up once for the whole shot.
    const play::room_rules_set rules = play::rules_of_player(*this);
    play::fire(play::shot_fired{*this, fire.shot_rate(), rules});
    if (fire.refItemId != 0 && get_item_count(fire.refItemId) < 1) {
      get_logger()->infoFmt("子弹发射失败 道具不足 itemid:%d pid:%lld", fire.refItemId,
                            static_cast<long long>(player_id));
      fire.result = kResultItemShort;
    } else if (table_->fire_with_rules(player_id, fire, rules) != 1 && fire.result == 1) {
      // The scene refused without a code of its own (no seat, no turret, the shot's form):
      // the table must not read the shot as fired.
      fire.result = kResultRefused;
    }
    if (fire.result != 1) proxy_->onFireRefused(this, fire.is_violent);
  }

  boost::shared_ptr<fish_protocols::packetl2c_bc_manual_fire> shot = fire_broadcasts_.take();
  shot->set_player_id(static_cast<int32_t>(player_id));
  shot->set_bullet_id(fire.bullet_id);
  shot->set_bullet_angle(fire.bullet_angle);
  if (fire.bullet_type != 1) shot->set_bullet_type(fire.bullet_type);
  if (fire.is_violent) shot->set_is_violent(true);
  fish_protocols::ManualFireEx* ex = shot->mutable_exparam();
  ex->set_fishid(fire.fishId);
  ex->set_refitemid(fire.refItemId);
  shot->set_result(fire.result);
  shot->set_bulletpower(fire.bullet_power);
  shot->set_bulletrate(fire.shot_rate());
  shot->set_gold(get_gold());

  const Fish_RoomCFGData* room = table_->get_room_cfg();
  if (room && room->mExpGet && fire.result == 1 && fire.refItemId == 0) {
    const TurretMgr* turrets = peek_turret_mgr();
    double multiplier = 1.0;
    if (fire.is_multi) multiplier *= 3;
    if (fire.is_violent) multiplier *= turrets && turrets->getSkillAddition(kSkillTripleViolent) != 0 ? 3 : 2;
    const int bonus = turrets ? turrets->getSkillAddition(kSkillExp) : 0;
    const uint32_t base = static_cast<uint32_t>(bonus + 100) * static_cast<uint32_t>(fire.bullet_rate);
    add_player_exp(static_cast<int32_t>(base * 0.01 * static_cast<uint32_t>(fire.room_rate) * multiplier));
  }
  reset_idle_time();
  shot->set_curexp(Exp().get());
  const auto packet_id = static_cast<uint16_t>(shot->packet_id());
  table_->broadcast_owned(packet_id, std::move(shot));
}

}  // namespace fish_space

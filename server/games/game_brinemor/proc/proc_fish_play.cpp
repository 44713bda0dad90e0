/*
 * Carries out the table-play requests: the scene, shots, hits, the fish lock, rates, bullet power
 * and the gold sync. Each body gets a player the frame has already bound and hands the work to
 * that player, its table's scene or its turret manager, keeping no state here. A hit goes to the
 * scene first; the bullet is removed and the shot accounted only afterwards, so that order must
 * stay. A request the player's state refuses still returns true; false comes from the frame when a
 * body throws, as require_reply and require_sys do.
 */
#include "game_brinemor/proc/proc_fish_play.h"

#include <string>
#include <vector>

#include "fish_type_def.pb.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/player/benefits_mgr.h"
#include "game_brinemor/play/fire_info.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/new_player_record.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/frame/tool_helper.h"

namespace fish_space {
namespace {

// The starter gift, in the order the client lists it.
struct gift_line {
  int32_t item_id;
  int32_t count;
};
// One table feeds both the message and the items added, so an edit here changes the two together.
// As it stands the gift is five each of items 18 to 21 and one of item 52, 21 pieces in all.
constexpr gift_line kStarterGift[] = {{18, 5}, {19, 5}, {20, 5}, {21, 5}, {52, 1}};

// The turret skills the scene reports as the player's own buffs.
constexpr int32_t kSelfBuffSkills[] = {1, 2};

// The capped bullet of a multi-fish hit, whose id the hit decision keeps for the player.
constexpr int32_t kCappedBulletId = 0;

// Empty for a player at no table, since a dynamic_cast of null gives null, and also for a table
// that is not a logic_table. Callers must test the result.
logic_table* seated_table(const logic_player& player) { return dynamic_cast<logic_table*>(player.get_table()); }

// Does not test whether the gift is due; the caller asks starter_gift_due first.
void give_starter_gift(logic_player& player) {
  Tfield<long long>& checks = player.NewPlayerCheckMap();
  // OR-ing the bit in keeps the map's other flags: 0x0003 becomes 0x8003. This bit is what makes
  // starter_gift_due answer false from now on.
  checks.set(checks.get() | kStarterGiftBit);
  auto gift = require_reply<fish_protocols::packetl2c_send_item>();
  gift->set_playerid(static_cast<int32_t>(player.get_player_id()));
  for (const gift_line& line : kStarterGift) {
    fish_protocols::msg_item* item = gift->add_items();
    item->set_item_id(line.item_id);
    item->set_item_count(line.count);
    (void)player.add_item(line.item_id, line.count, kStarterGiftReason, std::string());
  }
  (void)player.send_msg(gift);
}

// All three conditions must hold: the room gives the gift, the account is new enough and the bit
// is still clear. The time comparison is strict, so an account created at exactly 1598925599 gets
// nothing and one created at 1598925600 qualifies.
bool starter_gift_due(logic_player& player) {
  return play::rules_of_player(player).gives_starter_gift() && player.get_create_time() > kStarterGiftCreatedAfter &&
         (player.NewPlayerCheckMap().get() & kStarterGiftBit) == 0;
}

}  // namespace

fire_info fire_info_of(const fish_protocols::packetc2l_manual_fire& msg) {
  fire_info fire;
  fire.bullet_id = msg.bullet_id();
  fire.bullet_angle = msg.bullet_angle();
  fire.is_violent = msg.is_violent();
  fire.is_multi = msg.is_multi();
  fire.bullet_type = msg.bullet_type();
  fire.bullet_rate = msg.bullet_rate();
  // Presence is tested, not the value, so a rate sent as 0 stays 0 and only an absent one becomes
  // 1.
  fire.room_rate = msg.has_room_rate() ? msg.room_rate() : 1;
  fire.refItemId = msg.has_exparam() ? msg.exparam().refitemid() : 0;
  fire.fishId = msg.has_exparam() ? msg.exparam().fishid() : 0;
  // The cast wraps rather than clamps: a power of 258 arrives as 2.
  fire.bullet_power = static_cast<uint8_t>(msg.has_bullet_power() ? msg.bullet_power() : 1);
  return fire;
}

bool on_get_scene_info(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                       const boost::shared_ptr<fish_protocols::packetc2l_get_scene_info>&) {
  logic_table* table = seated_table(player);
  // The seated line has already checked for a table; this also covers a table of another type and
  // one without a scene.
  if (!table || !table->get_scene()) return true;
  // Fetched before the gift because require_sys throws when the system is absent, and the request
  // then fails with no gift given and no bit set.
  boost::shared_ptr<BenefitsMgr> alms = require_sys<BenefitsMgr>(player);
  if (starter_gift_due(player)) give_starter_gift(player);

  boost::shared_ptr<fish_protocols::packetl2c_get_scene_info_result> reply = table->get_scene_info();
  NewPlayerRecordMgr::newPlayerRecordStep10(&player);
  if (const boost::shared_ptr<TurretMgr> turrets = player.get_turret_mgr()) {
    // Read once, so both skills' remaining times are measured from the same moment.
    const int32_t now = static_cast<int32_t>(ToolHelper::get_instance()->getTime());
    for (int32_t skill : kSelfBuffSkills) {
      if (!turrets->isSkillActive(skill)) continue;
      fish_protocols::SelfBuff* buff = reply->mutable_scene_info()->add_selfbufflist();
      buff->set_buffid(skill);
      buff->set_remaintime(turrets->getSkillRemainTime(skill, now));
    }
  }
  reply->set_recvbenefittime(static_cast<int32_t>(alms->getAlmsWaitSeconds()));
  reply->set_recvbenefitcount(alms->getReceivedAlmsCount());
  (void)host->send_msg(reply);
  return true;
}

bool on_manual_fire(logic_player& player, const boost::shared_ptr<i_game_player>&,
                    const boost::shared_ptr<fish_protocols::packetc2l_manual_fire>& msg) {
  fire_info fire = fire_info_of(*msg);
  player.fire(fire);
  return true;
}

bool on_hit_fish(logic_player& player, const boost::shared_ptr<i_game_player>&,
                 const boost::shared_ptr<fish_protocols::packetc2l_hit_fish>& msg) {
  TurretMgr* turrets = player.peek_turret_mgr();
  if (!turrets || turrets->isBulletEmpty()) return true;
  const int32_t bullet_id = msg->bullet_id();
  // The scene reads the bullet: it decides the hit before the bullet leaves.
  player.hit_fish(bullet_id, msg->fish_id());
  // Looked up after the hit, not before: if the hit itself took the bullet out, the lookup is
  // empty and the shot is not accounted again here.
  const boost::shared_ptr<logic_bullet>& bullet = turrets->findBullet(bullet_id);
  // A type 30 bullet or one with a score cap stays live after this hit, and its shot is not
  // accounted here.
  if (!bullet || bullet->is_type_30() || bullet->get_score_cap() != 0) return true;
  turrets->removeBullet(bullet_id);
  player.on_bullet_used();
  return true;
}

bool on_hit_fishs(logic_player& player, const boost::shared_ptr<i_game_player>&,
                  const boost::shared_ptr<fish_protocols::packetc2l_hit_fishs>& msg) {
  logic_table* table = seated_table(player);
  logic_scene* scene = table ? table->get_scene() : nullptr;
  if (!scene) return true;
  const int32_t bullet_id = msg->bullet_id();
  // Holding a shared pointer keeps the turret manager alive through the scene call below.
  const boost::shared_ptr<TurretMgr> turrets = player.get_turret_mgr();
  // Only a shot that was fired is accounted: an id never fired must not count as a shot.
  const bool was_live = turrets && (bullet_id == kCappedBulletId || turrets->findBullet(bullet_id));
  // Id 0 names the capped bullet the scene settles; that bullet is the one spent, or its
  // real id could be settled (and paid) a second time.
  const int32_t pending = player.get_pending_bomb_bullet();
  // Fixed before the scene runs, so a change of the pending id during the hit cannot redirect the
  // removal. With 37 pending, id 0 settles 37 while id 12 settles 12; with nothing pending, id 0
  // stays 0.
  const int32_t settled_id = bullet_id == kCappedBulletId && pending != 0 ? pending : bullet_id;
  const std::vector<int32_t> fish_ids(msg->fish_ids().begin(), msg->fish_ids().end());
  scene->hit_fishs(player, bullet_id, msg->hit_param(), fish_ids, msg->hit_type());
  // Without a turret manager the scene has still settled the hit; only the removal and the
  // accounting are skipped.
  if (!turrets) return true;
  turrets->removeBullet(settled_id);
  if (was_live) player.on_bullet_used();
  return true;
}

bool on_lock_fish(logic_player& player, const boost::shared_ptr<i_game_player>&,
                  const boost::shared_ptr<fish_protocols::packetc2l_lock_fish>& msg) {
  player.lock_fish(msg->fish_id());
  return true;
}

bool on_change_rate(logic_player& player, const boost::shared_ptr<i_game_player>&,
                    const boost::shared_ptr<fish_protocols::packetc2l_change_rate>& msg) {
  player.change_rate(msg->turret_rate());
  return true;
}

bool on_change_room_rate(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                         const boost::shared_ptr<fish_protocols::packetc2l_change_room_rate>& msg) {
  // Created before the change, so a reply that cannot be created throws while the room rate is
  // still the old one.
  auto reply = require_reply<fish_protocols::packetl2c_change_room_rate_result>();
  reply->set_result(player.change_room_rate(msg->rate()));
  reply->set_rate(player.get_room_rate());
  (void)host->send_msg(reply);
  return true;
}

bool on_change_bullet_power(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                            const boost::shared_ptr<fish_protocols::packetc2l_change_bullet_power>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_change_bullet_power_result>();
  reply->set_result(player.change_bullet_power(msg->rate()));
  // Read after the change, so the client learns the power in force, not the one it asked for. If 3
  // is refused while 2 is in force, the reply carries 2.
  reply->set_rate(player.get_bullet_power());
  (void)host->send_msg(reply);
  return true;
}

bool on_sync_gold(logic_player& player, const boost::shared_ptr<i_game_player>&,
                  const boost::shared_ptr<fish_protocols::packetc2l_sync_gold>&) {
  player.flush_play_stats(true);
  return true;
}

}  // namespace fish_space

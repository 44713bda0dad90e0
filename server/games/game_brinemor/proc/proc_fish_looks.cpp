#include "game_brinemor/proc/proc_fish_looks.h"

#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/player/looks_mgr.h"
#include "game_brinemor/play/player_systems.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/turret/turret_mgr.h"

namespace fish_space {
namespace {

// The auto-fire request's switch-on; any other type, or none, switches it off.
constexpr int32_t kAutoFireOn = 1;

}  // namespace

// The player's own turret code answers (or, for a refusal, stays silent).
bool on_change_turret(logic_player& player, const boost::shared_ptr<i_game_player>& /*host*/,
                      const boost::shared_ptr<fish_protocols::packetc2l_change_turret>& msg) {
  (void)looks_of(player).change_turret(msg->turret_id(), msg->wing_id());
  return true;
}

// The reply echoes the requested ids whatever the code; a seated player's goes to the
// whole table at its next flush.
bool on_change_headid(logic_player& player, const boost::shared_ptr<i_game_player>& /*host*/,
                      const boost::shared_ptr<fish_protocols::packetc2l_change_headid>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_change_headid_result>();
  reply->set_result(looks_of(player).change_head(msg->headid(), msg->frameid()));
  item_owner& owner = item_owner_of(player);
  reply->set_playerid(static_cast<int32_t>(owner.get_player_id()));
  reply->set_headid(msg->headid());
  reply->set_frameid(msg->frameid());
  owner.send_to_table_or_self(reply);
  return true;
}

bool on_rand_turret_addition(logic_player& player, const boost::shared_ptr<i_game_player>& /*host*/,
                             const boost::shared_ptr<fish_protocols::packetc2l_rand_turret_addition>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_rand_turret_addition_result>();
  const boost::shared_ptr<TurretMgr> turrets = require_sys<TurretMgr>(play::systems_of(player));
  int32_t add_id = 0;
  int32_t left_times = 0;
  int32_t cost_item = 0;
  int32_t cost_count = 0;
  reply->set_result(turrets->randTurretAddition(msg->type(), msg->id(), add_id, left_times, cost_item, cost_count));
  reply->set_addid(add_id);
  reply->set_lefttimes(left_times);
  reply->set_costitem(cost_item);
  reply->set_costcount(cost_count);
  reply->set_id(msg->id());
  reply->set_type(msg->type());
  (void)play::messenger_of(player).send_msg(reply);
  return true;
}

// The turret manager answers the confirm and the reset itself.
bool on_turret_addition_confirm(logic_player& player, const boost::shared_ptr<i_game_player>& /*host*/,
                                const boost::shared_ptr<fish_protocols::packetc2l_turret_addition_confirm>& msg) {
  require_sys<TurretMgr>(play::systems_of(player))->confirmTurretAddition(msg->type(), msg->id());
  return true;
}

bool on_turret_addition_reset(logic_player& player, const boost::shared_ptr<i_game_player>& /*host*/,
                              const boost::shared_ptr<fish_protocols::packetc2l_turret_addition_reset>& msg) {
  require_sys<TurretMgr>(play::systems_of(player))->resetTurretAddition(msg->type(), msg->id());
  return true;
}

bool on_auto_fire(logic_player& player, const boost::shared_ptr<i_game_player>& /*host*/,
                  const boost::shared_ptr<fish_protocols::packetc2l_auto_fire>& msg) {
  item_owner_of(player).switch_auto_fire(msg->type() == kAutoFireOn);
  return true;
}

}  // namespace fish_space

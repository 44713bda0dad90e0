// The player's narrow doors as a caller that holds the player but not its class reaches
// them (play/player_wallet.h, play/player_seat.h, play/player_identity.h,
// play/player_systems.h, turret/turret_owner.h, items/item_owner.h).
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_identity.h"
#include "game_brinemor/play/player_messenger.h"
#include "game_brinemor/play/player_seat.h"
#include "game_brinemor/play/player_systems.h"
#include "game_brinemor/play/player_wallet.h"
#include "game_brinemor/player/check_map.h"
#include "game_brinemor/player/item_use_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/looks_mgr.h"
#include "game_brinemor/player/player_lobby.h"
#include "game_brinemor/player/player_log_view.h"
#include "game_brinemor/player/sys_player.h"
#include "game_brinemor/turret/turret_owner.h"

namespace play {

// Upcast to a base of logic_player: nothing is copied, and the reference is valid only as long as
// the player.
player_wallet& wallet_of(fish_space::logic_player& player) { return player; }

const player_seat& seat_of(const fish_space::logic_player& player) { return player; }

const player_identity& identity_of(const fish_space::logic_player& player) { return player; }
i_game_phandler& handler_of(fish_space::logic_player& player) { return player; }
player_messenger& messenger_of(fish_space::logic_player& player) { return player; }

// The registry is a base of logic_player, which is what lets turret_owner_of and item_owner_of
// cast a game_sys_mgr pointer back down to the player.
const game_sys_mgr& systems_of(const fish_space::logic_player& player) { return player; }

}  // namespace play

const room_player& room_player_of(const fish_space::logic_player& player) { return player; }

namespace fish_space {

// A player's registry is the player itself.
turret_owner* turret_owner_of(game_sys_mgr* systems) { return static_cast<logic_player*>(systems); }

item_owner& item_owner_of(logic_player& player) { return player; }

// A null host or an empty handler gives null. The downcast has no runtime check, so the host's
// handler must be a logic_player; the plain pointer returned does not keep it alive.
logic_player* logic_of(i_game_player* host) {
  return host ? static_cast<logic_player*>(host->get_phandler().get()) : nullptr;
}

const item_owner& item_owner_of(const logic_player& player) { return player; }
// The pointer form for callers that may have no player: null converts to null, while the reference
// forms need a live player.
item_owner* item_owner_or_null(logic_player* player) { return player; }
item_owner* item_owner_of(i_game_player* host) { return logic_of(host); }
// The cast is unchecked: a non-null registry must be the base part of a logic_player. Null stays
// null.
item_owner* item_owner_of(game_sys_mgr* systems) { return static_cast<logic_player*>(systems); }
logic_player* logic_of(log_player& view) { return logic_player::of_log_view(view); }
room_lobby* room_lobby_of(const logic_player& player) { return room_lobby_door(player.get_lobby()); }

// The caller gets a share of the host, which stays alive while that share is held.
boost::shared_ptr<i_game_player> logic_player::share_host_player() const { return get_player(); }

const boost::shared_ptr<FishPlayerProxyBase>& logic_player::mode_proxy() const { return get_proxy(); }
void logic_player::set_mode_proxy(const boost::shared_ptr<FishPlayerProxyBase>& proxy) { set_proxy(proxy); }

// False means either that the player has no bag or that the bag's clear_item returned false; the
// caller can't tell which.
bool logic_player::clear_bag_item(int32_t item_id, int32_t reason) {
  logic_item_bag* bag = get_item_bag();
  return bag && bag->clear_item(item_id, reason);
}

bool logic_player::change_palace_dimensity(int64_t delta, int32_t reason, bool notify_table, bool notify_self) {
  return change_dimensity(delta, reason, notify_table, notify_self, std::string());
}

check_map& logic_player::vip_exp_decay_checks() const { return get_check_map(player_field::VipexpDecayRateCheck); }

player_lobby* logic_player::entered_lobby() const { return lobby_door(get_lobby()); }

void logic_player::hold_bomb_bullet(int32_t bullet_id) { set_pending_bomb_bullet(bullet_id); }

void logic_player::switch_auto_fire(bool on) {
  if (on) {
    set_auto_fire();
  } else {
    clear_auto_fire();
  }
}

// May be null, so test it before use, as clear_bag_item does.
logic_item_bag* bag_of(const logic_player& player) { return player.get_item_bag(); }

TurretMgr* turrets_of(const logic_player& player) { return player.peek_turret_mgr(); }

looks_mgr& looks_of(logic_player& player) { return player.get_looks(); }

item_use_mgr& item_use_of(logic_player& player) { return player.get_item_use(); }

namespace player_doc {
// Each list entry becomes one forwarding function. F(I64, PersonalPool, unset) gives Tfield<long
// long>& PersonalPool(const logic_player& player), returning player.PersonalPool(). The field
// comes back non-const even from a const player, so callers can write through it.
#define BRINE_PF_DOOR(kind, name, start) \
  player_field_kind::kind::type& name(const logic_player& player) { return player.name(); }
LOGIC_PLAYER_FIELDS(BRINE_PF_DOOR)
#undef BRINE_PF_DOOR

check_map& check_map_of(const logic_player& player, player_field which) { return player.get_check_map(which); }
}  // namespace player_doc

// The dynamic_cast tests the view's real type: only a player_log_view leads back to its owner, and
// another kind of log_player gives null.
logic_player* logic_player::of_log_view(log_player& view) {
  auto* own = dynamic_cast<player_log_view*>(&view);
  return own ? &own->owner() : nullptr;
}

}  // namespace fish_space

fish_space::logic_player* sys_logic(const game_sys_base& sys) { return sys_player(sys); }

// Asking for game_sys_mgr picks the registry overload of item_owner_of, so its unchecked downcast
// applies here too.
fish_space::item_owner* sys_owner(const game_sys_base& sys) {
  return fish_space::item_owner_of(sys.get_player<game_sys_mgr>());
}

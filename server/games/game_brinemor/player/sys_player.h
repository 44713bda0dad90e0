// The player that owns a per-player system: the game's player class, whose game_sys_mgr
// base holds the player's systems, or its doors (sys_owner). Host's calling thread only.
#pragma once

#include "sshare/module/game_sys_base.h"

namespace fish_space {
class item_owner;
class logic_player;
}

// The player whose registry holds sys; null when sys is unattached. Player defaults to
// the game's player class and is complete where this is called.
template <class Player = fish_space::logic_player>
Player* sys_player(const game_sys_base& sys) {
  return sys.get_player<Player>();
}

// The same player for a caller that holds the class only by name, to hand to its doors
// (player/player_doors.cpp).
fish_space::logic_player* sys_logic(const game_sys_base& sys);

// The same player as its doors see it (items/item_owner.h: identity, seat, wallet, bag,
// messenger, systems); null when sys is unattached (player/player_doors.cpp).
fish_space::item_owner* sys_owner(const game_sys_base& sys);

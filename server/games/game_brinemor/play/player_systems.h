// The player's own systems: the registry (game_sys_mgr) where a feature finds the
// per-player system it declared, by type (get_sys, peek_sys). The player (logic_player)
// is its registry; a caller that holds the player but not its class and only fetches a
// system of it uses nothing else. Host's calling thread only.
#pragma once

#include "sshare/module/game_sys_base.h"

namespace fish_space {
class logic_player;
}

namespace play {

// The system registry of a player (player/player_doors.cpp).
const game_sys_mgr& systems_of(const fish_space::logic_player& player);

}  // namespace play

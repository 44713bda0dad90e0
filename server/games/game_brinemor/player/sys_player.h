// The player that owns a per-player system: the game's player class, whose game_sys_mgr
// base holds the player's systems. Host's calling thread only.
#pragma once

#include "sshare/module/game_sys_base.h"

namespace fish_space {
class logic_player;
}

// The player whose registry holds sys; null when sys is unattached. Player defaults to
// the game's player class and is complete where this is called.
template <class Player = fish_space::logic_player>
Player* sys_player(const game_sys_base& sys) {
  return sys.get_player<Player>();
}

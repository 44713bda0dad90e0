// TurretMgr: the per-player system of the player's turrets, wings and skills (type id 53), taken from
// its pool by create_player_systems. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"

namespace fish_space { GAME_PLAYER_SYSTEM_POOL_FIRST(TurretMgr, 53) }

// PlayerStatMgr: the per-player system of the player's statistics (type id 5), taken from
// its pool by create_player_systems. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"

GAME_PLAYER_SYSTEM_SYS_FIRST(PlayerStatMgr, 5)

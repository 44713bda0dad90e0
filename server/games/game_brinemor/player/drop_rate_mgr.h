// DropRateMgr: the per-player system of the player's drop rates (type id 6), taken from
// its pool by create_player_systems. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"

GAME_PLAYER_SYSTEM_SYS_FIRST(DropRateMgr, 6)

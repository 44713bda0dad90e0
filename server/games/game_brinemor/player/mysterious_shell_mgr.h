// MysteriousShellMgr: the per-player system of the player's mysterious shells (type id 44), taken from
// its pool by create_player_systems. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"

GAME_PLAYER_SYSTEM_POOL_FIRST(MysteriousShellMgr, 44)

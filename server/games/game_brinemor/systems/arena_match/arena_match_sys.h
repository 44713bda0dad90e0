// ArenaMatchSys: the server-wide system of the arena match (type id 3), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"

GAME_SYSTEM(ArenaMatchSys, 3)

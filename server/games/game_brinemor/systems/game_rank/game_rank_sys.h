// GameRankSys: the server-wide system of the game's rankings (type id 13), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/base/game_system.h"

GAME_SYSTEM(GameRankSys, 13)

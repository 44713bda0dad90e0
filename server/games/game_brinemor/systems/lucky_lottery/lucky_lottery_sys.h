// LuckyLotterySys: the server-wide system of the lucky lottery (type id 41), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"

GAME_SYSTEM(LuckyLotterySys, 41)

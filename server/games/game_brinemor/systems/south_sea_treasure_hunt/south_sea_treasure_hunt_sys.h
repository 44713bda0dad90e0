// SouthSeaTreasureHuntSys: the server-wide system of the south-sea treasure hunt (type id 37), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/base/game_system.h"

GAME_SYSTEM(SouthSeaTreasureHuntSys, 37)

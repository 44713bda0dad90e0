// FishPumpSys: the server-wide system of the statistics records (type id 9), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"

GAME_SYSTEM(FishPumpSys, 9)

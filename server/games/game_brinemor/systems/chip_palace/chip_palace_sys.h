// ChipPalaceSys: the server-wide system of the chip palace (type id 21), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"

GAME_SYSTEM(ChipPalaceSys, 21)

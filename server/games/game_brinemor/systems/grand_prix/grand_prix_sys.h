// GrandPrixSys: the server-wide system of the grand prix (type id 2), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/base/game_system.h"

GAME_SYSTEM(GrandPrixSys, 2)

// FishDropSys: the server-wide system of fish drops (type id 50), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/base/game_system.h"

GAME_SYSTEM(FishDropSys, 50)

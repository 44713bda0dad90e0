// TorpedoActivitySys: the server-wide system of the torpedo activity (type id 18), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"

GAME_SYSTEM(TorpedoActivitySys, 18)

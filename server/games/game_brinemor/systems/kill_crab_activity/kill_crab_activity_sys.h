// KillCrabActivitySys: the server-wide system of the kill-crab activity (type id 39), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"

GAME_SYSTEM(KillCrabActivitySys, 39)

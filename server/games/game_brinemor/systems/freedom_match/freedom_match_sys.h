// FreedomMatchSys: the server-wide system of the freedom match (type id 4), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"

GAME_SYSTEM(FreedomMatchSys, 4)

// ServerToolSys: the server-wide system of the server tools (type id 54), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"

GAME_SYSTEM(ServerToolSys, 54)

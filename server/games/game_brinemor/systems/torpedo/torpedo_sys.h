// TorpedoSys: the server-wide system of torpedoes (type id 12), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"

GAME_SYSTEM(TorpedoSys, 12)

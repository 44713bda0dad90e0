// DragonGradeSys: the server-wide system of the dragon special rooms (type id 20), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"

namespace fish_dragon_grade { GAME_SYSTEM(DragonGradeSys, 20) }

// MythicalGradeSys: the server-wide system of the mythical special rooms (type id 34), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"

namespace fish_mythical_grade { GAME_SYSTEM(MythicalGradeSys, 34) }

// HighGradeSys: the server-wide system of the high-grade special rooms (type id 31), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"

namespace fish_high_grade { GAME_SYSTEM(HighGradeSys, 31) }

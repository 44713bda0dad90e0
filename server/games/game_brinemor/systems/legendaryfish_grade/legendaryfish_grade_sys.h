// LegendaryFishGradeSys: the server-wide system of the legendary-fish special rooms (type id 33), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"

namespace fish_legendaryfish_grade { GAME_SYSTEM(LegendaryFishGradeSys, 33) }

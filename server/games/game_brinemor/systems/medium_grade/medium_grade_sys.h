// MediumGradeSys: the server-wide system of the medium-grade special rooms (type id 29), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"

namespace fish_medium_grade { GAME_SYSTEM(MediumGradeSys, 29) }

// ArmedSharkGradeSys: the server-wide system of the armed-shark special rooms (type id 32), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"

namespace fish_armedshark_grade { GAME_SYSTEM(ArmedSharkGradeSys, 32) }

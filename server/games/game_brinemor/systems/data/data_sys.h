// DataSys: the server-wide system of the data system (type id 14), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/base/game_system.h"

GAME_SYSTEM(DataSys, 14)

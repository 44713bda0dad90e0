// RankRobotSys: the server-wide system of the rank robots (type id 47), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/base/game_system.h"

GAME_SYSTEM(RankRobotSys, 47)

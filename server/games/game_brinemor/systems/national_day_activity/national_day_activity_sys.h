// NationalDayActivitySys: the server-wide system of the national-day activity (type id 22), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/base/game_system.h"

GAME_SYSTEM(NationalDayActivitySys, 22)

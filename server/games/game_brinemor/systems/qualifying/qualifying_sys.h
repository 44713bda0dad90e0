// QualifyingSys: the server-wide system of qualifying (type id 24), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/base/game_system.h"

GAME_SYSTEM(QualifyingSys, 24)

// OperationActivitySys: the server-wide system of the operation activities (type id 1), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/base/game_system.h"

GAME_SYSTEM(OperationActivitySys, 1)

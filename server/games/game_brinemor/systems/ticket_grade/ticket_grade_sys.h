// TicketGradeSys: the server-wide system of the ticket special rooms (type id 30), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"

namespace fish_ticket_grade { GAME_SYSTEM(TicketGradeSys, 30) }

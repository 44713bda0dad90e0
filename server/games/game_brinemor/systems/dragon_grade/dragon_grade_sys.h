// DragonGradeSys: the server-wide system of the dragon special rooms (type id 20), created by
// GlobalSysMgr::init. It takes the room's point corrections. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"
#include "game_brinemor/systems/grade_points.h"

namespace fish_dragon_grade {

class DragonGradeSys : public game_sys_base, public grade_point_book {
  GAME_SYS_TYPE(20)
};

}  // namespace fish_dragon_grade

// MythicalGradeSys: the server-wide system of the mythical special rooms (type id 34), created by
// GlobalSysMgr::init. It takes the room's point corrections. Host's calling thread only.
#pragma once

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/systems/grade_points.h"

namespace fish_mythical_grade {

class MythicalGradeSys : public game_sys_base, public grade_point_book {
  GAME_SYS_TYPE(34)

 public:
  // Registers the rules of room 9.
  void init() override;
};

}  // namespace fish_mythical_grade

// LegendaryFishGradeSys: the server-wide system of the legendary-fish special rooms (type id 33), created by
// GlobalSysMgr::init. It takes the room's point corrections. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"
#include "game_brinemor/systems/grade_points.h"

namespace fish_legendaryfish_grade {

class LegendaryFishGradeSys : public game_sys_base, public grade_point_book {
  GAME_SYS_TYPE(33)

 public:
  // The server-wide compose counter: the torpedoes composed and the received item 94.
  void add_compose_count(int32_t count) { compose_count_ += count; }
  int32_t get_compose_count() const { return compose_count_; }

 private:
  int32_t compose_count_ = 0;
};

}  // namespace fish_legendaryfish_grade

// LegendaryFishGradeSys: the server-wide system of the legendary-fish special rooms (type id 33), created by
// GlobalSysMgr::init. It takes the room's point corrections. Host's calling thread only.
#pragma once

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/systems/grade_points.h"

namespace fish_legendaryfish_grade {

class LegendaryFishGradeSys : public game_sys_base, public grade_point_book {
  GAME_SYS_TYPE(33)
 public:
  // Registers the rules of room 8.
  void init() override;

  // Hoop torpedoes (item 96) made by compositions, for the room's statistics.
  void addComposeCount(int32_t count) { composeHoopTorpedoCount_ += count; }
  int32_t getComposeCount() const { return composeHoopTorpedoCount_; }

 private:
  int32_t composeHoopTorpedoCount_ = 0;
};

}  // namespace fish_legendaryfish_grade

// LegendaryFishGradeSys: the server-wide system of the legendary-fish special rooms (type id 33), created by
// GlobalSysMgr::init. It takes the room's point corrections and counts the hoop torpedoes
// composed (item_composed). Host's calling thread only.
#pragma once

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/systems/grade_points.h"

namespace fish_legendaryfish_grade {

class LegendaryFishGradeSys : public game_sys_base, public grade_point_book {
  GAME_SYS_TYPE(33)
 public:
  // Registers the rules of room 8 and subscribes the compositions.
  void init() override;

  // Hoop torpedoes (item 96) made by compositions, for the room's statistics.
  void addComposeCount(int32_t count) { composeHoopTorpedoCount_ += count; }
  int32_t getComposeCount() const { return composeHoopTorpedoCount_; }

 private:
  void on_item_composed(play::item_composed& composed);

  int32_t composeHoopTorpedoCount_ = 0;
  play::subscriptions subscriptions_;
};

}  // namespace fish_legendaryfish_grade

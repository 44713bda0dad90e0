// MediumGradeSys: the server-wide system of the medium-grade special rooms (type id 29), created by
// GlobalSysMgr::init. It takes the room's point corrections: points and the single-best
// record. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"
#include "game_brinemor/systems/grade_points.h"

namespace fish_medium_grade {

class MediumGradeSys : public game_sys_base, public grade_point_book {
  GAME_SYS_TYPE(29)

 public:
  // The player's single-best record in the room := value.
  virtual void applyCheckSingleMax(int32_t player_id, int32_t value) { single_max_[player_id] = value; }
  std::optional<int32_t> get_check_single_max(int32_t player_id) const {
    auto found = single_max_.find(player_id);
    if (found == single_max_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::map<int32_t, int32_t> single_max_;
};

}  // namespace fish_medium_grade

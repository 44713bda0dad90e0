// The rules of the mythical-beasts room (RoomID 9): the room's point corrections set the
// player's zhuQue points (grade_room_rules), the start-up's binding step hands the
// room's saved "MythicalGoldPool" and "MythicalScoreTurnRate" to MythicalGradeSys::bindRoom,
// and its boss information is the pot of the live pot boss at "MythicalFishRate", unscaled.
// Registered by MythicalGradeSys::init; the rules keep nothing and ask the system when
// called. Game thread only.
#pragma once

#include "game_brinemor/systems/grade_points.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_sys.h"

namespace fish_mythical_grade {

class mythical_room_rules final : public grade_room_rules<MythicalGradeSys> {
 public:
  void bind_room(play::room_binding& room) const override;
  bool boss_info(fish_space::item_owner& player, int32_t& score, int32_t& rate) const override;
};

}  // namespace fish_mythical_grade

#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"

#include <boost/make_shared.hpp>

namespace fish_dragon_grade {

namespace {
// The dragon rooms.
constexpr int32_t kRooms[] = {5, 7};
}  // namespace

void DragonGradeSys::init() {
  const auto rules = std::make_shared<grade_room_rules<DragonGradeSys>>();
  for (int32_t room : kRooms) (void)play::register_room_rules(room, rules);
}

}  // namespace fish_dragon_grade

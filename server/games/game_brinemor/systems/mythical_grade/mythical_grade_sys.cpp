#include "game_brinemor/systems/mythical_grade/mythical_grade_sys.h"

namespace fish_mythical_grade {

namespace {
constexpr int32_t kRoom = 9;
}  // namespace

void MythicalGradeSys::init() {
  (void)play::register_room_rules(kRoom, std::make_shared<grade_room_rules<MythicalGradeSys>>());
}

}  // namespace fish_mythical_grade

#include "game_brinemor/systems/mythical_grade/mythical_room_rules.h"

#include "game_brinemor/base/global_sys_mgr.h"

namespace fish_mythical_grade {

void mythical_room_rules::bind_room(play::room_binding& room) const {
  if (MythicalGradeSys* sys = GlobalSysMgr::get_instance()->peek_sys<MythicalGradeSys>()) sys->bindRoom(room);
}

}  // namespace fish_mythical_grade

/*
 * Forwards the room's binding and jackpot questions to ArmedSharkGradeSys, looked up afresh on
 * each call.
 */
#include "game_brinemor/systems/armedshark_grade/shark_room_rules.h"

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_sys.h"

namespace fish_armedshark_grade {

namespace {

ArmedSharkGradeSys* shark_system() {
  return GlobalSysMgr::get_instance()->peek_sys<ArmedSharkGradeSys>();
}

}  // namespace

void shark_room_rules::bind_room(play::room_binding& room) const {
  // peek_sys may give null; the room is then left without a jackpot binding, and jackpot() answers
  // 0.
  if (ArmedSharkGradeSys* sys = shark_system()) sys->bindRoomJackpot(room);
}

int64_t shark_room_rules::jackpot(int32_t) const {
  const ArmedSharkGradeSys* sys = shark_system();
  return sys ? sys->get_jackpot() : 0;
}

}  // namespace fish_armedshark_grade

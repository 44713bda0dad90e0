/*
 * Connects the room's binding and boss query to the mythical system, which is looked up again on
 * each call. Without a system, binding does nothing and the boss query returns false.
 */
#include "game_brinemor/systems/mythical_grade/mythical_room_rules.h"

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/items/item_owner.h"

namespace fish_mythical_grade {

void mythical_room_rules::bind_room(play::room_binding& room) const {
  if (MythicalGradeSys* sys = GlobalSysMgr::get_instance()->peek_sys<MythicalGradeSys>()) sys->bindRoom(room);
}

bool mythical_room_rules::boss_info(fish_space::item_owner& player, int32_t& score, int32_t& rate) const {
  MythicalGradeSys* sys = GlobalSysMgr::get_instance()->peek_sys<MythicalGradeSys>();
  if (!sys || !sys->getPlayer(player.get_host_player())) return false;
  const fish_space::i_player_table* table = player.get_table();
  // The outputs are written after the last check, so a false return leaves both untouched.
  if (!table) return false;
  score = sys->getBossInfo(table);
  rate = table->mythical_fish_rate();
  return true;
}

}  // namespace fish_mythical_grade

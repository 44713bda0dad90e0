#include "game_brinemor/base/player_document_fields.h"

#include "game_brinemor/player/logic_player.h"

namespace fish_space {

void player_document_fields::declare_on_player(game_sys_base& sys, const saved_row* rows, std::size_t count) {
  // A registry that is not a player's (a bare game_sys_mgr) has no document to declare on.
  game_sys_handler* owner = sys.get_owner();
  auto* player = owner ? dynamic_cast<logic_player*>(static_cast<game_sys_mgr*>(owner)) : nullptr;
  if (player) fields_ = declare_rows(*player, rows, count);
}

}  // namespace fish_space

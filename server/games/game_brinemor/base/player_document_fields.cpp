#include "game_brinemor/base/player_document_fields.h"

#include "sshare/db/game_object.h"

namespace fish_space {

void player_document_fields::declare_on_player(game_sys_base& sys, const saved_row* rows, std::size_t count) {
  // The player is the one registry that is also a saved document; a registry that is not
  // a player's (a bare game_sys_mgr, the server-wide one) has no document to declare on.
  game_sys_handler* owner = sys.get_owner();
  auto* document = owner ? dynamic_cast<game_object*>(static_cast<game_sys_mgr*>(owner)) : nullptr;
  if (document) fields_ = declare_rows(*document, rows, count);
}

}  // namespace fish_space

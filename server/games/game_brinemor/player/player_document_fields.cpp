/*
 * Declares the given rows on the system's player and keeps the result in fields_; without a player
 * fields_ stays untouched.
 */
#include "game_brinemor/player/player_document_fields.h"

#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/sys_player.h"

namespace fish_space {

void player_document_fields::declare_on_player(game_sys_base& sys, const saved_row* rows, std::size_t count) {
  if (logic_player* player = sys_player(sys)) fields_ = declare_rows(*player, rows, count);
}

}  // namespace fish_space

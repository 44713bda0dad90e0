#include "game_brinemor/lobby/seated_room.h"

#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/play/player_table.h"

namespace fish_space {

logic_room* seated_room(const logic_player& player) {
  const i_player_table* table = player.get_table();
  logic_lobby* lobby = player.get_lobby();
  if (!table || !lobby) return nullptr;
  return lobby->find_room(table->get_room_object_id());
}

}  // namespace fish_space

#include "game_brinemor/lobby/seated_room.h"

#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/lobby/room_lobby.h"
#include "game_brinemor/play/player_table.h"

namespace fish_space {

logic_room* seated_room(const logic_player& player) {
  const item_owner& owner = item_owner_of(player);
  const i_player_table* table = owner.get_table();
  room_lobby* lobby = owner.entered_room_lobby();
  if (!table || !lobby) return nullptr;
  return lobby->find_room(table->get_room_object_id());
}

}  // namespace fish_space

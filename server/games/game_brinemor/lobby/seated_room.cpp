/*
 * Finds a player's room in two steps: the seat gives the table, whose room object id the lobby
 * resolves; a missing table or lobby gives null.
 */
#include "game_brinemor/lobby/seated_room.h"

#include "game_brinemor/lobby/room_lobby.h"
#include "game_brinemor/play/player_seat.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/player/player_lobby.h"

namespace fish_space {

logic_room* seated_room(const logic_player& player) {
  const i_player_table* table = play::seat_of(player).get_table();
  room_lobby* lobby = room_lobby_of(player);
  if (!table || !lobby) return nullptr;
  return lobby->find_room(table->get_room_object_id());
}

}  // namespace fish_space

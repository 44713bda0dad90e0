// seated_room: the room of the table a player sits at, as the hit road's hooks and rules
// read it. Game thread only.
#pragma once

#include "game_brinemor/lobby/logic_room.h"

namespace fish_space {

class logic_player;

// Null outside a table or without a lobby.
logic_room* seated_room(const logic_player& player);

}  // namespace fish_space

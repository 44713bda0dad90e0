// ticket_time: where the item bag hands the ticket room a player's remaining play time,
// when the bag makes or extends the room's time item (its end time less now). The ticket
// room's system registers its setter in its init; without it, or without the player's
// record there, nothing is kept. Game thread only.
#pragma once

#include <cstdint>

#include "game_brinemor/base/player_id.h"

namespace play {

using ticket_time_setter = void (*)(player_id_t player_id, double seconds);

// Sets the setter (null: none); a later registration replaces it.
void register_ticket_time_setter(ticket_time_setter setter);

// The player's remaining ticket-room time, in seconds, through the registered setter.
void set_ticket_time(player_id_t player_id, double seconds);

}  // namespace play

// legendary_record: what other features and the log writers ask of the legendary-fish
// room: whether a player's record is cached, and the room's running counters. The room's
// system registers its lookups in its init; without them no player has a record and
// there are no counters. Game thread only.
#pragma once

#include "game_brinemor/base/player_id.h"
#include "game_brinemor/play/statistics_args.h"

namespace play {

struct legendary_lookups {
  // Whether the room's system holds a cached record of the player.
  bool (*has_record)(player_id_t player_id) = nullptr;
  // The room's counters since its last report; null without the system.
  legendary_room_counters* (*counters)() = nullptr;
};

// Sets the lookups; a later registration replaces them.
void register_legendary_lookups(const legendary_lookups& lookups);

// Whether the player has a cached record; false without a lookup.
bool has_legendary_record(player_id_t player_id);
// The room's counters; null without a lookup or the system.
legendary_room_counters* legendary_counters();

}  // namespace play

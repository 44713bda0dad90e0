// palace_record: what the core reads and asks of a player's dragon-palace record: the
// dimensity it holds (the player's day reset and the room's asset log), the dimensity of a
// record kept in memory (the money log, the holdings value and the seats) and one more
// exchange (the exchange stone), and the dimensity prizes of other features. The palace's
// system registers its lookups in its init; without them a player has no record. Game
// thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "game_brinemor/base/player_id.h"

class i_game_player;

namespace play {

struct palace_lookups {
  // The dimensity of the record of a player id; 0 without a record.
  int32_t (*dimensity)(player_id_t player_id) = nullptr;
  // One more exchange beyond the day's own on the record; false without a record.
  bool (*add_exchange)(player_id_t player_id) = nullptr;
  // The dimensity of the record of a player id kept in memory; nothing without one (no read).
  std::optional<int32_t> (*cached_dimensity)(player_id_t player_id) = nullptr;
  // A dimensity prize: amount added to the record and the player (week points in: the
  // gain before boosts; out: after them), from source (0: none) under the reason.
  void (*add_dimensity)(i_game_player* player, int32_t amount, int32_t* week_points, int32_t source,
                        int32_t reason) = nullptr;
};

// Sets the lookups; a later registration replaces them.
void register_palace_lookups(const palace_lookups& lookups);

// The player's dimensity; 0 without a lookup or a record.
int32_t held_dimensity(player_id_t player_id);
// One more exchange for the player; false without a lookup or a record.
bool add_palace_exchange(player_id_t player_id);
// The dimensity of the player's record kept in memory; nothing without a lookup or one.
std::optional<int32_t> cached_palace_dimensity(player_id_t player_id);
// A dimensity prize paid through the palace; nothing without a lookup.
void add_palace_dimensity(i_game_player* player, int32_t amount, int32_t* week_points, int32_t source, int32_t reason);

}  // namespace play

/*
 * Passes the core's calls on to the registered palace functions, each with its own fallback when
 * its pointer is null.
 */
#include "game_brinemor/play/palace_record.h"

namespace play {
namespace {
palace_lookups g_lookups;
}  // namespace

void register_palace_lookups(const palace_lookups& lookups) { g_lookups = lookups; }

int32_t held_dimensity(player_id_t player_id) { return g_lookups.dimensity ? g_lookups.dimensity(player_id) : 0; }

bool add_palace_exchange(player_id_t player_id) {
  return g_lookups.add_exchange ? g_lookups.add_exchange(player_id) : false;
}

std::optional<int32_t> cached_palace_dimensity(player_id_t player_id) {
  return g_lookups.cached_dimensity ? g_lookups.cached_dimensity(player_id) : std::nullopt;
}

// Without a lookup the prize is dropped silently and `week_points` keeps the caller's value, since
// nothing is returned to tell of it.
void add_palace_dimensity(i_game_player* player, int32_t amount, int32_t* week_points, int32_t source, int32_t reason) {
  if (g_lookups.add_dimensity) g_lookups.add_dimensity(player, amount, week_points, source, reason);
}

}  // namespace play

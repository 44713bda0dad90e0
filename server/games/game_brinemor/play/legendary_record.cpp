/*
 * Forwards each question to the function registered for it, and tests each pointer separately
 * because a registration may fill only some of them.
 */
#include "game_brinemor/play/legendary_record.h"

namespace play {
namespace {
legendary_lookups g_legendary_lookups;
}  // namespace

void register_legendary_lookups(const legendary_lookups& lookups) { g_legendary_lookups = lookups; }

bool has_legendary_record(player_id_t player_id) {
  return g_legendary_lookups.has_record ? g_legendary_lookups.has_record(player_id) : false;
}

legendary_room_counters* legendary_counters() { return g_legendary_lookups.counters ? g_legendary_lookups.counters() : nullptr; }

}  // namespace play

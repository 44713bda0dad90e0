/*
 * Forwards a player's time through one process-wide function pointer; a call made before
 * registration is dropped, not queued.
 */
#include "game_brinemor/play/ticket_time.h"

namespace play {
namespace {
ticket_time_setter g_setter = nullptr;
}  // namespace

void register_ticket_time_setter(ticket_time_setter setter) { g_setter = setter; }

void set_ticket_time(player_id_t player_id, double seconds) {
  if (g_setter) g_setter(player_id, seconds);
}

}  // namespace play

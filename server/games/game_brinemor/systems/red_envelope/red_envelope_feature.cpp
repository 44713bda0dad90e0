// What the red envelopes bring to the module (base/feature.h): the player's envelope
// manager, created sixth of the player's systems; the core reaches it through its door
// (player/envelope_rooms.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/red_envelope/red_envelope_mgr.h"

const feature& red_envelope_feature() {
  static const system_line systems[] = {BRINE_PLAYER_SYSTEM_AT(RedEnvelopeMgr, 6)};
  static const feature declaration{.name = "red_envelope", .player_systems = systems};
  return declaration;
}

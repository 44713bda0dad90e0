// What the red envelopes bring to the module (base/feature.h): the player's envelope
// manager, created sixth of the player's systems, its statistics collection, and the
// table-left subscription that flushes it; the core reaches it through its door
// (player/envelope_rooms.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/player_systems.h"
#include "game_brinemor/systems/red_envelope/red_envelope_mgr.h"
#include "sshare/db/db_names.h"

namespace {

void on_table_left(play::table_left& left) {
  if (RedEnvelopeMgr* envelopes = play::systems_of(left.player).peek_sys<RedEnvelopeMgr>()) envelopes->onLeaveTable();
}

void subscribe_envelopes() {
  static play::subscriptions held;
  if (held.size() != 0) return;
  (void)held.add(play::subscribe(on_table_left, play::table_left::flush_envelopes));
}

}  // namespace

const feature& red_envelope_feature() {
  static const system_line systems[] = {BRINE_PLAYER_SYSTEM_AT(RedEnvelopeMgr, 6)};
  static const std::string* const collections[] = {&tbl_pumpNewPlayerRedPacket};
  static const feature declaration{.name = "red_envelope",
                                   .player_systems = systems,
                                   .collections = collections,
                                   .subscribe_players = &subscribe_envelopes};
  return declaration;
}

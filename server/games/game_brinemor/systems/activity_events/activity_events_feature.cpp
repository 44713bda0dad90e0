// What the activity events bring to the module (base/feature.h): the handlers of the host's
// player events 30, 31 and 32 and of the activity schedule's state changes (34), subscribed
// at the lobby's start, before the schedule's first load announces today's activities.
#include "game_brinemor/base/feature.h"

#include "game_brinemor/play/play_events.h"
#include "game_brinemor/systems/activity_events/activity_events.h"

namespace {

void subscribe_activity_events(const feature_setup&) {
  // Made again at every start, so that the host's events are heard on the current host
  // manager.
  static play::subscriptions held;
  held.clear();
  (void)held.add(play::subscribe(activity_events::on_player_levels_added));
  (void)held.add(play::subscribe(activity_events::on_item_synced));
  (void)held.add(play::subscribe(activity_events::on_item_consume_asked));
  (void)held.add(play::subscribe(activity_events::on_activity_state_changed));
}

}  // namespace

const feature& activity_events_feature() {
  static const feature declaration{.name = "activity_events", .init = &subscribe_activity_events};
  return declaration;
}

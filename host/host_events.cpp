// The host's side of the player events (player_events.h): applying what the store read.
#include <string>
#include <utility>
#include <vector>

#include "host/host_server.h"
#include "sshare/frame/logger.h"

namespace host {

void game_host::take_player_events(std::vector<player_event> events) {
  for (player_event& event : events) {
    if (host_player* player = logged_in(event.player_id)) {
      apply_player_event(*player, event);
    } else {
      logger_.infoFmt("game_host: player %lld's event of kind %d waits for the player's login",
                      static_cast<long long>(event.player_id), event.kind);
      held_events_[event.player_id].push_back(std::move(event));
    }
  }
}

void game_host::apply_held_events(int64_t player_id) {
  host_player* player = logged_in(player_id);
  auto held = held_events_.find(player_id);
  if (!player || held == held_events_.end()) return;
  std::vector<player_event> events = std::move(held->second);
  held_events_.erase(held);
  for (const player_event& event : events) apply_player_event(*player, event);
}

void game_host::apply_player_event(host_player& player, const player_event& event) {
  const int64_t player_id = player.get_player_id();
  auto add = [&](const char* what, int32_t kind, int64_t amount) {
    player.set_attribute(kind, player.get_attribute(kind) + amount);
    logger_.infoFmt("game_host: player %lld %s %lld (player event): attribute %d now %lld",
                    static_cast<long long>(player_id), what, static_cast<long long>(amount), kind,
                    static_cast<long long>(player.get_attribute(kind)));
  };
  // The module's player, held through the calls below; empty once it has gone.
  const boost::shared_ptr<i_game_phandler> module = player.get_phandler();
  if (event.kind == kEventRecharge) {
    // The host's own currency changes: the module's cached balances take them as made.
    if (event.diamonds > 0) {
      add("recharge_diamond", attr_diamond, event.diamonds);
      if (module) module->on_attr_change(attr_diamond, 0, static_cast<int32_t>(event.diamonds));
    }
    if (event.gold > 0) {
      add("recharge_gold", attr_gold, event.gold);
      if (module) module->on_attr_change(attr_gold, 0, static_cast<int32_t>(event.gold));
    }
    add("recharge", attr_recharge_total, event.a);
    if (module) module->on_attr_change(kEventRecharge, 0, event.a);
    engine_->player_event(static_cast<int32_t>(player_id), kEventRecharge, event.a, event.b);
  } else {
    const int32_t kind = event.kind == kEventTurretLevels ? attr_turret_level : attr_player_level;
    add(event.kind == kEventTurretLevels ? "raise_turret_level" : "raise_player_level", kind, event.a);
    // The module tells the table the new level (and opens its rates), then pays the levels.
    if (module) module->on_attr_change(kind, 0, static_cast<int32_t>(player.get_attribute(kind)));
    report_levels(player_id, event.kind, event.a, event.b);
  }
  // The values and the mark go in one write: a stop before it applies the event again.
  if (keeping_) store_.put_applied(player_id, player.attributes(), event.key);
}

void game_host::report_levels(int64_t player_id, int32_t kind, int32_t levels, int32_t reason) {
  if (!logged_in(player_id)) return;
  engine_->player_event(static_cast<int32_t>(player_id), kind, levels, reason);
}

}  // namespace host

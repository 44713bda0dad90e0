// hit_trace: the diagnostic lines of the play road (each shot's gold change, the kill
// decision, the numeric-balance hooks and the room's income and outlay lines they cause),
// at info level. The host's logger cannot be asked for its level, so a module switch decides
// whether these lines are made at all: the engine sets it once at start-up from the host
// configuration ("hit_trace", off unless "1"); while it is off no line is formatted and
// the watch list is not consulted. A line for a player on the server tool's watch list
// is written a second time; the server tool's system sets the list's lookup when it is
// made (systems/server_tool), and nobody is watched while it is unset. Game thread only.
#pragma once

#include <cstdint>

#include "game_brinemor/base/player_id.h"

namespace fish_space {

class hit_trace {
 public:
  static constexpr const char* kConfigKey = "hit_trace";

  static bool on() { return enabled_; }
  static void set_enabled(bool enabled) { enabled_ = enabled; }

  // The watch list's lookup: whether a player is on it, and whether anyone is.
  using watched_fn = bool (*)(player_id_t player_id);
  using anyone_watched_fn = bool (*)();
  static void set_watch_list(watched_fn watched, anyone_watched_fn anyone) {
    watched_ = watched;
    anyone_watched_ = anyone;
  }
  static bool watched(player_id_t player_id) { return watched_ && watched_(player_id); }
  static bool anyone_watched() { return anyone_watched_ && anyone_watched_(); }

  // Formats the line once and writes it at info level, twice for a watched player.
  static void line(player_id_t player_id, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // The same, written once whatever the watch list says.
  static void line_once(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

 private:
  static bool enabled_;
  static watched_fn watched_;
  static anyone_watched_fn anyone_watched_;
};

}  // namespace fish_space

// A trace line whose arguments are evaluated only while the switch is on.
#define BRINE_HIT_TRACE(player_id, ...)                                        \
  do {                                                                         \
    if (::fish_space::hit_trace::on()) ::fish_space::hit_trace::line((player_id), __VA_ARGS__); \
  } while (0)
#define BRINE_HIT_TRACE_ONCE(...)                                              \
  do {                                                                         \
    if (::fish_space::hit_trace::on()) ::fish_space::hit_trace::line_once(__VA_ARGS__); \
  } while (0)

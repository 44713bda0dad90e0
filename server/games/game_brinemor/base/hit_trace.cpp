/*
 * Formats trace lines into a fixed stack buffer and passes them to the host's logger. The switch
 * is tested by the header's macros, so a direct call writes even while tracing is off.
 */
#include "game_brinemor/base/hit_trace.h"

#include <cstdarg>
#include <cstdio>

#include "sshare/frame/logger.h"

namespace fish_space {

namespace {

constexpr std::size_t kLineBytes = 512;

}  // namespace

bool hit_trace::enabled_ = false;
hit_trace::watched_fn hit_trace::watched_ = nullptr;
hit_trace::anyone_watched_fn hit_trace::anyone_watched_ = nullptr;

void hit_trace::line(player_id_t player_id, const char* fmt, ...) {
  char text[kLineBytes];
  va_list args;
  va_start(args, fmt);
  // A longer line is cut to 511 characters and the terminating null.
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  CLOG* log = get_logger();
  log->info(text);
  if (watched(player_id)) log->info(text);
}

void hit_trace::line_once(const char* fmt, ...) {
  char text[kLineBytes];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  get_logger()->info(text);
}

}  // namespace fish_space

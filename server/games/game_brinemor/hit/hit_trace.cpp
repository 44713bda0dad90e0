/*
 * Formats printf-style trace text in a 512-byte stack buffer and hands it to the logger at info
 * level. Neither function reads enabled_, which starts out false.
 */
#include "game_brinemor/hit/hit_trace.h"

#include <cstdarg>
#include <cstdio>

#include "game_brinemor/engine/global_sys_mgr.h"
#include "game_brinemor/systems/server_tool/server_tool_sys.h"
#include "sshare/frame/logger.h"

namespace fish_space {

namespace {

constexpr std::size_t kLineBytes = 512;

bool is_watched(uint32_t player_id) {
  const ServerToolSys* tools = GlobalSysMgr::get_instance()->peek_sys<ServerToolSys>();
  return tools && tools->isCtrPlayer(static_cast<int32_t>(player_id));
}

}  // namespace

bool hit_trace::enabled_ = false;

void hit_trace::line(uint32_t player_id, const char* fmt, ...) {
  char text[kLineBytes];
  va_list args;
  va_start(args, fmt);
  // vsnprintf keeps at most 511 bytes and the closing zero, so a longer text loses its tail
  // instead of overrunning the buffer.
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  CLOG* log = get_logger();
  log->info(text);
  if (is_watched(player_id)) log->info(text);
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

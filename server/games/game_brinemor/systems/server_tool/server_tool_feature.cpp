// What the server tool feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/server_tool/server_tool_sys.h"

const feature& server_tool_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(ServerToolSys)};
  static const feature declaration{.name = "server_tool", .global_systems = systems};
  return declaration;
}

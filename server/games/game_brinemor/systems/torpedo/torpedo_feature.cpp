// What the torpedo feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/torpedo/torpedo_sys.h"

const feature& torpedo_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(TorpedoSys)};
  static const feature declaration{.name = "torpedo", .global_systems = systems};
  return declaration;
}

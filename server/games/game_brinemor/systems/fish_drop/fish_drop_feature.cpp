// What the fish drop feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/fish_drop/fish_drop_sys.h"

const feature& fish_drop_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(FishDropSys)};
  static const feature declaration{.name = "fish_drop", .global_systems = systems};
  return declaration;
}

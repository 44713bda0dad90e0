// What the fish pump feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/fish_pump/fish_pump_records.h"
#include "game_brinemor/systems/fish_pump/fish_pump_sys.h"

const feature& fish_pump_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(FishPumpSys)};
  static const feature declaration{
      .name = "fish_pump", .global_systems = systems, .collections = fish_pump::collections()};
  return declaration;
}

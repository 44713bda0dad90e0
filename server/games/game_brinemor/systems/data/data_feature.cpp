// What the data feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/data/data_sys.h"

const feature& data_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(DataSys)};
  static const feature declaration{.name = "data", .global_systems = systems};
  return declaration;
}

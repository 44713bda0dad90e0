// What the operation activity feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/operation_activity/operation_activity_sys.h"

const feature& operation_activity_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(OperationActivitySys)};
  static const feature declaration{.name = "operation_activity", .global_systems = systems};
  return declaration;
}

// What the operation activity feature brings to the module (base/feature.h): the schedule's
// system and the activity overview's request.
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/operation_activity/operation_activity_packets.h"
#include "game_brinemor/systems/operation_activity/operation_activity_records.h"
#include "game_brinemor/systems/operation_activity/operation_activity_sys.h"

const feature& operation_activity_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(OperationActivitySys)};
  static const std::string* const collections[] = {
      &tbl_global_activity_cfg,
  };
  static const feature declaration{.name = "operation_activity",
                                   .global_systems = systems,
                                   .packets = &operation_activity_packet_lines,
                                   .collections = collections};
  return declaration;
}

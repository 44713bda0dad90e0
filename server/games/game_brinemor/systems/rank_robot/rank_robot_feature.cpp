// What the rank robot feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/rank_robot/rank_robot_sys.h"

const feature& rank_robot_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(RankRobotSys)};
  static const char* const tables[] = {
      "M_RobotsCFG",
      "M_RobotNameCFG",
  };
  static const feature declaration{.name = "rank_robot", .global_systems = systems, .tables = tables};
  return declaration;
}

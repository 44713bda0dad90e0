// What the kill crab activity feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_sys.h"

const feature& kill_crab_activity_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(KillCrabActivitySys)};
  static const char* const tables[] = {
      "Fish_ActivityKillCrabLifeValueCFG",
      "Fish_ActivityKillCrabLotteryCFG",
      "Fish_ActivityKillCrabRankRewardCFG",
  };
  static const feature declaration{.name = "kill_crab_activity", .global_systems = systems, .tables = tables};
  return declaration;
}

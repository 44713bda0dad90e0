// What the torpedo activity feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/torpedo_activity/torpedo_activity_sys.h"

const feature& torpedo_activity_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(TorpedoActivitySys)};
  static const char* const tables[] = {
      "Fish_TorpedoRankType",
      "Fish_TorpedoRankRewardCFG",
      "Fish_TorpedoRankShortlistedCFG",
  };
  static const feature declaration{.name = "torpedo_activity", .global_systems = systems, .tables = tables};
  return declaration;
}

// What the kill crab activity feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_records.h"
#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_sys.h"

const feature& kill_crab_activity_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(KillCrabActivitySys)};
  static const char* const tables[] = {
      "Fish_ActivityKillCrabLifeValueCFG",
      "Fish_ActivityKillCrabLotteryCFG",
      "Fish_ActivityKillCrabRankRewardCFG",
  };
  static const std::string* const collections[] = {
      &tbl_brinemorActivityKillCrabPlayer,
      &tbl_brinemorActivityKillCrabRank,
  };
  static const db_index_spec indexes[] = {
      {tbl_brinemorActivityKillCrabPlayer, {{"playerId", 1}}, "_playerId_"},
  };
  static const feature declaration{.name = "kill_crab_activity",
                                   .global_systems = systems,
                                   .tables = tables,
                                   .collections = collections,
                                   .indexes = indexes};
  return declaration;
}

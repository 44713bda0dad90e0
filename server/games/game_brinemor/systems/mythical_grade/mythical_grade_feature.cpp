// What the mythical grade feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/mythical_grade/mythical_grade_records.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_sys.h"

const feature& mythical_grade_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(fish_mythical_grade::MythicalGradeSys)};
  static const char* const tables[] = {
      "Fish_TherionLevelCFG",
      "Fish_TherionEventWeightCFG",
      "Fish_TherionIntegralCFG",
      "Fish_TherionTreasureCFG",
      "Fish_TherionRankingCFG",
  };
  static const std::string* const collections[] = {
      &tbl_pumpMythicalBoss,
      &tbl_pumpMythicalRoomFishRate,
      &tbl_pumpMythicalRoomEventTrigger,
  };
  static const feature declaration{
      .name = "mythical_grade", .global_systems = systems, .tables = tables, .collections = collections};
  return declaration;
}

// What the high grade feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/high_grade/high_grade_records.h"
#include "game_brinemor/systems/high_grade/high_grade_sys.h"

const feature& high_grade_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(fish_high_grade::HighGradeSys)};
  static const char* const tables[] = {
      "Fish_SeniorMonkeyFishCFG",
      "Fish_SeniorItemExchangeCFG",
      "Fish_SeniorItemDropCFG",
      "Fish_SeniorDrawCFG",
      "Fish_SeniorDivideJackpotCFG",
      "Fish_SeniorRankingCFG",
      "Fish_SeniorPrizeWeight",
  };
  static const std::string* const collections[] = {
      &tbl_pumpAdvancedRoom,
  };
  static const feature declaration{.name = "high_grade",
                                   .global_systems = systems,
                                   .tables = tables,
                                   .collections = collections,
                                   .init = [](const feature_setup&) { fish_high_grade::HighGradeSys::register_rules(); }};
  return declaration;
}

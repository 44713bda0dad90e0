// What the qualifying feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/qualifying/qualifying_records.h"
#include "game_brinemor/systems/qualifying/qualifying_sys.h"

const feature& qualifying_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(QualifyingSys)};
  static const char* const tables[] = {
      "Fish_FishRankCFG",
  };
  static const std::string* const collections[] = {
      &tbl_qualifying_activity,
      &tbl_qualifyingRank,
  };
  static const feature declaration{
      .name = "qualifying", .global_systems = systems, .tables = tables, .collections = collections};
  return declaration;
}

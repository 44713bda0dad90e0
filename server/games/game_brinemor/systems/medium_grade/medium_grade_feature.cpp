// What the medium grade feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/medium_grade/medium_grade_records.h"
#include "game_brinemor/systems/medium_grade/medium_grade_sys.h"

const feature& medium_grade_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(fish_medium_grade::MediumGradeSys)};
  static const char* const tables[] = {
      "Fish_IntermediateExchange",
      "Fish_IntermediateRanking",
      "Fish_IntermediateVipExchange",
  };
  static const std::string* const collections[] = {
      &tbl_pumpMiddleRoomExchange,
  };
  static const feature declaration{
      .name = "medium_grade", .global_systems = systems, .tables = tables, .collections = collections};
  return declaration;
}

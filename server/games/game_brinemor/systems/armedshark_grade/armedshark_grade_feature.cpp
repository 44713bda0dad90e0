// What the armedshark grade feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/armedshark_grade/armedshark_grade_records.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_sys.h"

const feature& armedshark_grade_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(fish_armedshark_grade::ArmedSharkGradeSys)};
  static const char* const tables[] = {
      "Fish_GiantSharkBomber",
      "Fish_GiantSharkIntegral",
      "Fish_GiantSharkImmediateDecapitation",
      "Fish_GiantSharkLevel",
      "Fish_GiantSharkRanking",
      "Fish_GiantSharkCardReward",
  };
  static const std::string* const collections[] = {
      &tbl_pumpSharkRoomBomb,
      &tbl_pumpSharkRoomBombDetail,
      &tbl_pumpSharkRoomBombPoint,
      &tbl_pumpSharkRoomLottery,
      &tbl_pumpSharkRoomEnergyDrop,
  };
  static const feature declaration{
      .name = "armedshark_grade", .global_systems = systems, .tables = tables, .collections = collections};
  return declaration;
}

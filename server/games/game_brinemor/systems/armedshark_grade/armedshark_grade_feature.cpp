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
      &tbl_brinemorArmedSharkPlayer,
      &tbl_brinemorArmedSharkRoomRank,
  };
  static const db_index_spec indexes[] = {
      {tbl_brinemorArmedSharkPlayer, {{"playerId", 1}, {"genTime", 1}}, "_playerId_genTime_"},
      {tbl_brinemorArmedSharkPlayer, {{"genTime", 1}}, "_genTime_"},
      {tbl_brinemorArmedSharkRoomRank, {{"genTime", 1}}, "_genTime_"},
  };
  static const feature declaration{.name = "armedshark_grade",
                                   .global_systems = systems,
                                   .tables = tables,
                                   .collections = collections,
                                   .indexes = indexes};
  return declaration;
}

// What the dragon grade feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/dragon_grade/dragon_grade_records.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"

const feature& dragon_grade_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(fish_dragon_grade::DragonGradeSys)};
  static const char* const tables[] = {
      "Fish_SquamaExchangeCFG",
      "Fish_SquamaRankRewardCFG",
      "Fish_SquamaDragonSlayerCFG",
      "Fish_SquamaDragonArrowCFG",
  };
  static const std::string* const collections[] = {
      &tbl_pumpDimensitySlayer,
      &tbl_pumpExcute,
      &tbl_pumpExcuteDetail,
      &tbl_brinemorDragonPalacePlayer,
      &tbl_brinemorDragonRoomRank,
  };
  static const db_index_spec indexes[] = {
      {tbl_brinemorDragonPalacePlayer, {{"weekCount", 1}, {"playerId", 1}}, "_weekCount_playerId_"},
      {tbl_brinemorDragonPalacePlayer, {{"weekDimensityHistory", 1}}, "_weekDimensityHistory_"},
      {tbl_brinemorDragonRoomRank, {{"weekCount", 1}}, "_weekCount_"},
  };
  static const feature declaration{.name = "dragon_grade",
                                   .global_systems = systems,
                                   .tables = tables,
                                   .collections = collections,
                                   .indexes = indexes,
                                   .init = [](const feature_setup&) {
                                     fish_dragon_grade::DragonGradeSys::register_type_rules();
                                   }};
  return declaration;
}

// What the high grade feature brings to the module (base/feature.h): its room's system,
// the room's packet family and room 3's rules.
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/high_grade/high_grade_packets.h"
#include "game_brinemor/systems/high_grade/high_grade_records.h"
#include "game_brinemor/systems/high_grade/high_grade_sys.h"

// The declaration is built on the first call and the same object is returned on each later one.
// The arrays it is given are static as well, so they stay valid for as long as the declaration
// does.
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
      &tbl_brinemorAdvancedDailyPlayer,
      &tbl_brinemorAdvancedWeeklyPlayer,
      &tbl_brinemorAdvancedDailyRoomRank,
      &tbl_brinemorAdvancedWeeklyRoomRank,
  };
  // Daily collections are indexed by genTime and weekly ones by week. The two player collections
  // also get a compound index that adds playerId after the period field, while the room ranks are
  // indexed by period alone.
  static const db_index_spec indexes[] = {
      {tbl_brinemorAdvancedDailyPlayer, {{"genTime", 1}}, "_genTime_"},
      {tbl_brinemorAdvancedDailyPlayer, {{"genTime", 1}, {"playerId", 1}}, "_genTime_playerId_"},
      {tbl_brinemorAdvancedWeeklyPlayer, {{"week", 1}}, "_week_"},
      {tbl_brinemorAdvancedWeeklyPlayer, {{"week", 1}, {"playerId", 1}}, "_week_playerId_"},
      {tbl_brinemorAdvancedDailyRoomRank, {{"genTime", 1}}, "_genTime_"},
      {tbl_brinemorAdvancedWeeklyRoomRank, {{"week", 1}}, "_week_"},
  };
  // The init hook captures nothing and ignores the setup it is handed; the room's rules are
  // registered when the hook runs, not when this declaration is built.
  static const feature declaration{.name = "high_grade",
                                   .global_systems = systems,
                                   .packets = &high_grade_packet_lines,
                                   .tables = tables,
                                   .collections = collections,
                                   .indexes = indexes,
                                   .init = [](const feature_setup&) { fish_high_grade::HighGradeSys::register_rules(); }};
  return declaration;
}

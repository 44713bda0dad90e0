// What the mythical grade feature brings to the module (base/feature.h): its room's
// system and the room's packet family.
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/mythical_grade/mythical_grade_packets.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_records.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_sys.h"

// Builds the declaration on the first call and returns the same object afterwards. The arrays it
// refers to are static as well, so they stay valid as long as the declaration does.
const feature& mythical_grade_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(fish_mythical_grade::MythicalGradeSys)};
  static const char* const tables[] = {
      "Fish_TherionLevelCFG",
      "Fish_TherionEventWeightCFG",
      "Fish_TherionIntegralCFG",
      "Fish_TherionTreasureCFG",
      "Fish_TherionRankingCFG",
  };
  // Holds the addresses of the collection name strings, not copies of them.
  static const std::string* const collections[] = {
      &tbl_pumpMythicalBoss,
      &tbl_pumpMythicalRoomFishRate,
      &tbl_pumpMythicalRoomEventTrigger,
      &tbl_brinemorMythicalPlayer,
      &tbl_brinemorMythicalRoomRank,
  };
  // The first index serves lookups of one player, optionally narrowed by time. It leads with
  // playerId, so searches by time alone need the separate genTime index.
  static const db_index_spec indexes[] = {
      {tbl_brinemorMythicalPlayer, {{"playerId", 1}, {"genTime", 1}}, "_playerId_genTime_"},
      {tbl_brinemorMythicalPlayer, {{"genTime", 1}}, "_genTime_"},
      {tbl_brinemorMythicalRoomRank, {{"genTime", 1}}, "_genTime_"},
  };
  // The packet lines are given as a function, so none are built here.
  static const feature declaration{.name = "mythical_grade",
                                   .global_systems = systems,
                                   .packets = &mythical_grade_packet_lines,
                                   .tables = tables,
                                   .collections = collections,
                                   .indexes = indexes};
  return declaration;
}

// What the medium grade feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/medium_grade/medium_grade_packets.h"
#include "game_brinemor/systems/medium_grade/medium_grade_records.h"
#include "game_brinemor/systems/medium_grade/medium_grade_sys.h"

// The arrays and the declaration are function-local statics: they are built on the first call,
// stay in place for the rest of the run, and each call returns the same object.
const feature& medium_grade_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(fish_medium_grade::MediumGradeSys)};
  static const char* const tables[] = {
      "Fish_IntermediateExchange",
      "Fish_IntermediateRanking",
      "Fish_IntermediateVipExchange",
  };
  // Listed by address because the strings are defined in another source file; this array needs
  // their location, not their contents.
  static const std::string* const collections[] = {
      &tbl_pumpMiddleRoomExchange,
      &tbl_brinemorMiddlePlayer,
      &tbl_brinemorMiddleRoomRank,
  };
  // The pair of day and player matches the key under which a player's record is read and written.
  // The indexes on "genTime" alone match selections by day, such as the removal of old player
  // records.
  static const db_index_spec indexes[] = {
      {tbl_brinemorMiddlePlayer, {{"genTime", 1}, {"playerId", 1}}, "_genTime_playerId_"},
      {tbl_brinemorMiddlePlayer, {{"genTime", 1}}, "_genTime_"},
      {tbl_brinemorMiddleRoomRank, {{"genTime", 1}}, "_genTime_"},
  };
  static const feature declaration{.name = "medium_grade",
                                   .global_systems = systems,
                                   .packets = &medium_grade_packet_lines,
                                   .tables = tables,
                                   .collections = collections,
                                   .indexes = indexes};
  return declaration;
}

// What the grand prix feature brings to the module (base/feature.h): its system and its
// packet family.
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/grand_prix/grand_prix_packets.h"
#include "game_brinemor/systems/grand_prix/grand_prix_records.h"
#include "game_brinemor/systems/grand_prix/grand_prix_sys.h"

// The arrays and the declaration are all static, so the returned reference stays valid after the
// call, and so does anything in the declaration that refers to the arrays.
const feature& grand_prix_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(GrandPrixSys)};
  static const char* const tables[] = {
      "Fish_GrandPrixRankingCFG",
  };
  static const std::string* const collections[] = {
      &tbl_grandprix_activity,
      &tbl_grandprixDailyRank,
      &tbl_grandprixSeasonRank,
  };
  // These follow the queries of the system: the running day's ranking asks for one genTime and a
  // dailyPoints range, the season's for a seasonPoints range over all days, and the settled places
  // of a day are looked up by genTime.
  static const db_index_spec indexes[] = {
      {tbl_grandprix_activity, {{"genTime", 1}, {"dailyPoints", -1}}, "_genTime_dailyPoints_"},
      {tbl_grandprix_activity, {{"seasonPoints", -1}}, "_seasonPoints_"},
      {tbl_grandprixDailyRank, {{"genTime", 1}}, "_genTime_"},
  };
  static const feature declaration{.name = "grand_prix",
                                   .global_systems = systems,
                                   .packets = &grand_prix_packet_lines,
                                   .tables = tables,
                                   .collections = collections,
                                   .indexes = indexes};
  return declaration;
}

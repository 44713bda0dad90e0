// What the south sea treasure hunt feature brings to the module (base/feature.h): its
// system, its packet family, its tables and its records' collection.
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/south_sea_treasure_hunt/south_sea_treasure_hunt_packets.h"
#include "game_brinemor/systems/south_sea_treasure_hunt/south_sea_treasure_hunt_records.h"
#include "game_brinemor/systems/south_sea_treasure_hunt/south_sea_treasure_hunt_sys.h"

// Everything here is a function-local static, built at the first call, so the reference returned
// and the arrays the declaration is made from stay valid after the call.
const feature& south_sea_treasure_hunt_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(SouthSeaTreasureHuntSys)};
  static const char* const tables[] = {
      "Fish_SouthSeaTreasureHuntEnterCFG",
      "Fish_SouthSeaTreasureHuntRewardCFG",
  };
  static const std::string* const collections[] = {
      &tbl_treasureHuntPlayer,
  };
  // Indexes the collection by "playerId" ascending, the one field query_of selects by; both the
  // load of a record and its upsert find the player's document through it.
  static const db_index_spec indexes[] = {
      {tbl_treasureHuntPlayer, {{"playerId", 1}}, "_playerId_"},
  };
  static const feature declaration{.name = "south_sea_treasure_hunt",
                                   .global_systems = systems,
                                   .packets = &south_sea_treasure_hunt_packet_lines,
                                   .tables = tables,
                                   .collections = collections,
                                   .indexes = indexes};
  return declaration;
}

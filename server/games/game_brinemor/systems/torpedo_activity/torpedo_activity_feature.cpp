// What the torpedo activity feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/torpedo_activity/torpedo_activity_packets.h"
#include "game_brinemor/systems/torpedo_activity/torpedo_activity_records.h"
#include "game_brinemor/systems/torpedo_activity/torpedo_activity_sys.h"

// Each array here is a function-local static because the declaration keeps referring to it after
// the call returns. Everything is built once, on the first call, and the returned reference stays
// valid until the program ends.
const feature& torpedo_activity_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(TorpedoActivitySys)};
  static const char* const tables[] = {
      "Fish_TorpedoRankType",
      "Fish_TorpedoRankRewardCFG",
      "Fish_TorpedoRankShortlistedCFG",
  };
  // The entries are addresses of the names, not copies, so this array is right even if
  // torpedo_activity_records.cpp has not yet constructed its strings; the pointers must only be
  // read after that.
  static const std::string* const collections[] = {
      &tbl_torpedo_activity,
      &tbl_TorpedoGuarantee,
      &tbl_TorpedoRank,
      &tbl_torpedo_settlement,
  };
  static const db_index_spec indexes[] = {
      {tbl_torpedo_activity, {{"playerId", 1}}, "_playerId_"},
      {tbl_TorpedoRank, {{"genTime", 1}}, "_genTime_"},
      {tbl_TorpedoRank, {{"genTime", 1}, {"rankType", 1}}, "_genTime_"},
  };
  static const feature declaration{.name = "torpedo_activity",
                                   .global_systems = systems,
                                   .packets = &torpedo_activity_packet_lines,
                                   .tables = tables,
                                   .collections = collections,
                                   .indexes = indexes};
  return declaration;
}

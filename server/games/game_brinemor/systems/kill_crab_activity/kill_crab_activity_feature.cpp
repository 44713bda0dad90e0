// What the kill crab activity feature brings to the module (base/feature.h): its system,
// its requests (kill_crab_activity_packets.h), its tables, collections and indexes, and its
// attack item (77), which a player gives back on entering once the activity no
// longer runs.
#include "game_brinemor/base/feature.h"

#include "game_brinemor/base/global_sys_mgr.h"

#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_packets.h"
#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_records.h"
#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_sys.h"

namespace {

constexpr int32_t kItemKillCrab = 77;

// While the schedule is unknown the items stay, since a running activity could not be told
// from an ended one.
bool crab_items_gone() {
  const auto crab = GlobalSysMgr::get_instance()->get_sys<KillCrabActivitySys>();
  return crab && crab->isScheduleKnown() && !crab->isActivityOpen();
}

}  // namespace

const feature& kill_crab_activity_feature() {
  static const entry_item_line entry_items[] = {{kItemKillCrab, &crab_items_gone}};
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(KillCrabActivitySys)};
  static const char* const tables[] = {
      "Fish_ActivityKillCrabLifeValueCFG",
      "Fish_ActivityKillCrabLotteryCFG",
      "Fish_ActivityKillCrabRankRewardCFG",
  };
  static const std::string* const collections[] = {
      &tbl_brinemorActivityKillCrabPlayer,
      &tbl_brinemorActivityKillCrabRank,
  };
  static const db_index_spec indexes[] = {
      {tbl_brinemorActivityKillCrabPlayer, {{"playerId", 1}}, "_playerId_"},
      {tbl_brinemorActivityKillCrabPlayer, {{"harmValue", -1}}, "_harmValue_"},
  };
  static const feature declaration{.name = "kill_crab_activity",
                                   .global_systems = systems,
                                   .packets = &kill_crab_activity_packet_lines,
                                   .tables = tables,
                                   .collections = collections,
                                   .indexes = indexes,
                                   .entry_items = entry_items};
  return declaration;
}

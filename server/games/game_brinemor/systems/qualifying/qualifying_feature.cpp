// What the qualifying feature brings to the module (base/feature.h): its system, its packet
// family and item 245's score.
#include "game_brinemor/base/feature.h"

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/systems/qualifying/qualifying_packets.h"
#include "game_brinemor/systems/qualifying/qualifying_records.h"
#include "game_brinemor/systems/qualifying/qualifying_sys.h"

namespace {

// Item 245 is qualifying score: it reaches the player's record and never the bag.
void gain_score(fish_space::item_owner& player, int64_t count, int32_t) {
  const auto sys = GlobalSysMgr::get_instance()->get_sys<fish_qualifying::QualifyingSys>();
  // Without the system the gain is dropped silently; no item is handed back to the caller.
  if (!sys) return;
  // The system works with host players, so the item owner is first mapped to its host and then to
  // the qualifying record that receives the score.
  sys->addScore(sys->getPlayer(player.get_host_player()), count);
  (void)sys->getRankList(0);
}

}  // namespace

// The declaration refers to the arrays above it, so they are static like the declaration itself
// and must stay valid as long as it is used.
const feature& qualifying_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(fish_qualifying::QualifyingSys)};
  static const item_effect_line item_effects[] = {{fish_qualifying::kScoreItem, &gain_score, true}};
  static const char* const tables[] = {
      "Fish_FishRankCFG",
      "Fish_FishRankRankingCFG",
  };
  static const std::string* const collections[] = {
      &tbl_qualifying_activity,
      &tbl_qualifyingRank,
  };
  // The first index serves the lookup by player that loading and saving a record make. The second
  // groups a season's records with the highest score first: scores 50, 90 and 70 of one season lie
  // in it as 90, 70, 50, so a ranking needs no separate sort.
  static const db_index_spec indexes[] = {
      {tbl_qualifying_activity, {{"playerId", 1}}, "_playerId_"},
      {tbl_qualifying_activity, {{"season", 1}, {"score", -1}}, "_season_score_"},
  };
  static const feature declaration{.name = "qualifying",
                                   .global_systems = systems,
                                   .packets = &qualifying_packet_lines,
                                   .tables = tables,
                                   .collections = collections,
                                   .indexes = indexes,
                                   .item_effects = item_effects};
  return declaration;
}

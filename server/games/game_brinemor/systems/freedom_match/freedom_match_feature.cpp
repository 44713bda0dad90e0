// What the freedom match feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/freedom_match/freedom_match_packets.h"
#include "game_brinemor/systems/freedom_match/freedom_match_records.h"
#include "game_brinemor/systems/freedom_match/freedom_match_proxy.h"
#include "game_brinemor/systems/freedom_match/freedom_match_sys.h"

// Describes the feature once, on the first call, and returns the same object each time. The arrays
// are static like the declaration, so what it keeps of them stays valid after the function
// returns.
const feature& freedom_match_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(FreedomMatchSys)};
  static const char* const tables[] = {
      "Fish_ArenaFreeRankingCFG",
  };
  static const std::string* const collections[] = {
      &tbl_freedomMatchPlayer,
      &tbl_freedomMatchRank,
      &tbl_pumpFreedomMatchEnter,
      &tbl_pumpFreedomMatchEnterDetail,
      &tbl_pumpFreedomMatchScore,
  };
  // Ties the freedom kind to the factory of its player record, so that the mode's record is this
  // feature's proxy class.
  static const mode_line modes[] = {
      {fish_space::FishPlayerProxyBase::kKindFreedom, fish_space::make_record_proxy<fish_space::FishPlayerFreedomMatchProxy>,
       false, false},
  };
  // The init hook ignores the setup it is given and only registers the system's rules.
  static const feature declaration{
      .name = "freedom_match",
      .global_systems = systems,
      .packets = &freedom_match_packet_lines,
      .tables = tables,
      .collections = collections,
      .modes = modes,
      .init = [](const feature_setup&) { FreedomMatchSys::register_rules(); }};
  return declaration;
}

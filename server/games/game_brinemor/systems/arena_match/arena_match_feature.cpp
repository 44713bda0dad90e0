// What the arena match feature brings to the module (base/feature.h): its system, its
// packet family, its tables, collections and mode proxy.
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/arena_match/arena_match_packets.h"
#include "game_brinemor/systems/arena_match/arena_match_records.h"
#include "game_brinemor/systems/arena_match/arena_match_proxy.h"
#include "game_brinemor/systems/arena_match/arena_match_sys.h"

// The arrays are static like the declaration that refers to them, so they stay valid for as long
// as the returned reference is used.
const feature& arena_match_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(ArenaMatchSys)};
  static const char* const tables[] = {
      "Fish_ArenaTaskCFG",
      "Fish_ArenaTurretCFG",
      "Fish_ArenaRankingCFG",
  };
  // Pointers to the global names, not copies: taking an address does not depend on whether the
  // strings of arena_match_records.cpp are already constructed.
  static const std::string* const collections[] = {
      &tbl_arenaMatchPlayer,
      &tbl_arenaMatchDayRank,
      &tbl_arenaMatchWeekRank,
      &tbl_pumpArenaMatchEnter,
      &tbl_pumpArenaMatchEnterDetail,
      &tbl_pumpArenaMatchScore,
  };
  static const mode_line modes[] = {
      {fish_space::FishPlayerProxyBase::kKindArena, fish_space::make_record_proxy<fish_space::FishPlayerArenaMatchProxy>,
       true, true},
  };
  // The init step needs no ArenaMatchSys instance. The arena type's rules look the system up when
  // they are asked and cope with its absence.
  static const feature declaration{
      .name = "arena_match",
      .global_systems = systems,
      .packets = &arena_match_packet_lines,
      .tables = tables,
      .collections = collections,
      .modes = modes,
      .init = [](const feature_setup&) { ArenaMatchSys::register_rules(); }};
  return declaration;
}

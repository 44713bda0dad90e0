// What the grand prix feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/grand_prix/grand_prix_sys.h"

const feature& grand_prix_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(GrandPrixSys)};
  static const char* const tables[] = {
      "Fish_GrandPrixRankingCFG",
  };
  static const feature declaration{.name = "grand_prix", .global_systems = systems, .tables = tables};
  return declaration;
}

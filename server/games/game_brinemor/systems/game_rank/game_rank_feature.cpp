// What the game rank feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/game_rank/game_rank_sys.h"

const feature& game_rank_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(GameRankSys)};
  static const feature declaration{.name = "game_rank", .global_systems = systems};
  return declaration;
}

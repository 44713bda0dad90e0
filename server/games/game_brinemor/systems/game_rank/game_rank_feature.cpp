// What the game rank feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/game_rank/game_rank_packets.h"
#include "game_brinemor/systems/game_rank/game_rank_records.h"
#include "game_brinemor/systems/game_rank/game_rank_sys.h"

const feature& game_rank_feature() {
  // The declaration refers to these local arrays, so they are static like it and live as long as
  // it does.
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(GameRankSys)};
  static const std::string* const collections[] = {
      &tbl_rankItem,
  };
  // The rank saves find a player's document by playerId, which this ascending index serves without
  // a scan of the collection.
  static const db_index_spec indexes[] = {
      {tbl_rankItem, {{"playerId", 1}}, "_playerId_"},
  };
  static const feature declaration{.name = "game_rank",
                                   .global_systems = systems,
                                   .packets = &game_rank_packet_lines,
                                   .collections = collections,
                                   .indexes = indexes};
  return declaration;
}

// The legendary-fish room's collections: the players' records, the player ranking and the
// room ranking.
#pragma once

#include <string>

// Its collections in the game database.
extern const std::string tbl_brinemorLegendaryFishPlayer;
extern const std::string tbl_brinemorLegendaryFishRank;
extern const std::string tbl_brinemorLegendaryFishRoomRank;

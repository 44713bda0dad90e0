// The chip palace's collections: the players' week records and the week rankings.
#pragma once

#include <string>

// Its collections in the game database.
extern const std::string tbl_brinemorChipPalacePlayer;
extern const std::string tbl_brinemorChipPalaceRank;

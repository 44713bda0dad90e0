// The south-sea treasure hunt's collection: the players' hunt records.
#pragma once

#include <string>

// Its collections in the game database.
extern const std::string tbl_treasureHuntPlayer;

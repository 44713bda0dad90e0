// The kill-crab activity's collections: the players' records and the ranking.
#pragma once

#include <string>

// Its collections in the game database.
extern const std::string tbl_brinemorActivityKillCrabPlayer;
extern const std::string tbl_brinemorActivityKillCrabRank;

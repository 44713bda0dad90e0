// The qualifying's collections: the players' records and the ranking.
#pragma once

#include <string>

// Its collections in the game database.
extern const std::string tbl_qualifying_activity;
extern const std::string tbl_qualifyingRank;

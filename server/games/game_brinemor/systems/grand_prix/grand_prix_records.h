// The grand prix's collections: the players' points and the daily and season rankings.
#pragma once

#include <string>

// Its collections in the game database.
extern const std::string tbl_grandprix_activity;
extern const std::string tbl_grandprixDailyRank;
extern const std::string tbl_grandprixSeasonRank;

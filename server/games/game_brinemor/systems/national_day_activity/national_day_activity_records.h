// The national-day activity's collection: the players' records.
#pragma once

#include <string>

// Its collections in the game database.
extern const std::string tbl_national_day_activity;

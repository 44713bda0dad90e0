// The game ranks' collection: the players' rank entries.
#pragma once

#include <string>

// Its collections in the game database.
extern const std::string tbl_rankItem;

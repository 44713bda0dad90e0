// The torpedoes' collection: the gold ranges of the torpedo heads.
#pragma once

#include <string>

// Its collections in the game database.
extern const std::string tbl_brinemorBulletHead;

// The torpedo activity's collections: the players' activity records, the guaranteed awards
// and the rankings settled, and the nights' settlement progress ({day, done: [steps]}).
#pragma once

#include <string>

// Its collections in the game database.
extern const std::string tbl_torpedo_activity;
extern const std::string tbl_TorpedoGuarantee;
extern const std::string tbl_TorpedoRank;
extern const std::string tbl_torpedo_settlement;

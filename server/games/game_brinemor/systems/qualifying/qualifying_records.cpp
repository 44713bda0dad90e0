#include "game_brinemor/systems/qualifying/qualifying_records.h"

const std::string tbl_qualifying_activity = "qualifying_activity";
const std::string tbl_qualifyingRank = "qualifyingRank";

#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_records.h"

const std::string tbl_brinemorActivityKillCrabPlayer = "brinemorActivityKillCrabPlayer";
const std::string tbl_brinemorActivityKillCrabRank = "brinemorActivityKillCrabRank";

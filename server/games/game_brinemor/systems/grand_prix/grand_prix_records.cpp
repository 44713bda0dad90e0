#include "game_brinemor/systems/grand_prix/grand_prix_records.h"

const std::string tbl_grandprix_activity = "grandprix_activity";
const std::string tbl_grandprixDailyRank = "grandprixDailyRank";
const std::string tbl_grandprixSeasonRank = "grandprixSeasonRank";

#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_records.h"

const std::string tbl_brinemorLegendaryFishPlayer = "brinemorLegendaryFishPlayer";
const std::string tbl_brinemorLegendaryFishRank = "brinemorLegendaryFishRank";
const std::string tbl_brinemorLegendaryFishRoomRank = "brinemorLegendaryFishRoomRank";

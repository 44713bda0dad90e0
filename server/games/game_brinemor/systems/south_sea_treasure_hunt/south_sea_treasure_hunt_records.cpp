#include "game_brinemor/systems/south_sea_treasure_hunt/south_sea_treasure_hunt_records.h"

const std::string tbl_treasureHuntPlayer = "treasureHuntPlayer";

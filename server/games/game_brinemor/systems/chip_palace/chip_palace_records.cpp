/*
 * Defines the collection names that the record and the feature share.
 */
#include "game_brinemor/systems/chip_palace/chip_palace_records.h"

const std::string tbl_brinemorChipPalacePlayer = "brinemorChipPalacePlayer";
const std::string tbl_brinemorChipPalaceRank = "brinemorChipPalaceRank";

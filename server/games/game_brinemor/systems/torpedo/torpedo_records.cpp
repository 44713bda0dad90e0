/*
 * Defines the collection name shared by the feature declaration and the gold-range read.
 */
#include "game_brinemor/systems/torpedo/torpedo_records.h"

const std::string tbl_brinemorBulletHead = "brinemorBulletHead";

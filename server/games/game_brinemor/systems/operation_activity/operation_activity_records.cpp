/*
 * Defines the collection name shared by the schedule's queries and the feature's declaration.
 */
#include "game_brinemor/systems/operation_activity/operation_activity_records.h"

const std::string tbl_global_activity_cfg = "global_activity_cfg";

/*
 * Defines the collection name shared by the feature declaration and record reads.
 */
#include "game_brinemor/systems/national_day_activity/national_day_activity_records.h"

const std::string tbl_national_day_activity = "national_day_activity";

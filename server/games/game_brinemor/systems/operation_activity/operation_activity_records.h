// The operation activities' collection: the schedule operators store in the configuration
// database.
#pragma once

#include <string>

// Its collections in the configuration database.
extern const std::string tbl_global_activity_cfg;

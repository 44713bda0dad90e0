/*
 * Defines the collection names once; renaming one would leave its stored documents behind unread.
 */
#include "game_brinemor/systems/torpedo_activity/torpedo_activity_records.h"

const std::string tbl_torpedo_activity = "torpedo_activity";
const std::string tbl_TorpedoGuarantee = "TorpedoGuarantee";
const std::string tbl_TorpedoRank = "TorpedoRank";
const std::string tbl_torpedo_settlement = "torpedo_settlement";

/*
 * Holds the collection name shared by the rank's queries, writes and index.
 */
#include "game_brinemor/systems/game_rank/game_rank_records.h"

const std::string tbl_rankItem = "rankItem";

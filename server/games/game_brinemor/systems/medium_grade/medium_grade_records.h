// The medium-grade room's log records of its exchange: the day's exchange counters
// (code 29) and the player's (code 30), and the gold outlay counter. Game thread only.
#pragma once

#include <string>
#include <vector>

#include "sshare/db/db_log.h"

// Its collections in the log database.
extern const std::string tbl_pumpMiddleRoomExchange;

// Its collections in the game database.
extern const std::string tbl_brinemorMiddlePlayer;
extern const std::string tbl_brinemorMiddleRoomRank;

namespace fish_space {

// After a successful exchange: per exchange id (the lists are parallel), the day's
// "exchange_", "giftgoldlv1_" and "exgoldvalue_" counters and, with a player, its
// "exchange_" and "exCount_" counters; non-zero ones only.
void write_medium_exchange(db_log& db, log_player* player, const std::vector<int>& ids, const std::vector<int>& second,
                           const std::vector<int>& third);
// The day's "goldOutlay" counter.
void write_medium_exchange_outlay(db_log& db, int gold_outlay);

}  // namespace fish_space

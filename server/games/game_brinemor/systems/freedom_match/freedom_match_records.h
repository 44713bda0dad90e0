// The freedom match's log records and their collections: the daily entry counters (per
// player and room, and per room) and the settlement's score record. Game thread only.
#pragma once

#include <string>

#include "sshare/db/db_log.h"
#include "sshare/db/log_record.h"

// Its collections in the game database.
extern const std::string tbl_freedomMatchPlayer;
extern const std::string tbl_freedomMatchRank;
// Its collections in the log database.
extern const std::string tbl_pumpFreedomMatchEnter;
extern const std::string tbl_pumpFreedomMatchEnterDetail;
extern const std::string tbl_pumpFreedomMatchScore;

namespace fish_space {

#define freedom_entry_counts_FIELDS(F) F(Int, cost) F(Int, count)
BRINE_LOG_RECORD(freedom_entry_counts, freedom_entry_counts_FIELDS)
#define freedom_player_day_FIELDS(F) F(Int, playerId) F(Day, genTime) F(Int, roomId)
BRINE_LOG_RECORD(freedom_player_day, freedom_player_day_FIELDS)
#define freedom_room_day_FIELDS(F) F(Day, genTime) F(Int, roomId)
BRINE_LOG_RECORD(freedom_room_day, freedom_room_day_FIELDS)
#define freedom_score_record_FIELDS(F) F(Now, genTime) F(Int, playerId) F(Int, score) F(Int, joinCount)
BRINE_LOG_RECORD(freedom_score_record, freedom_score_record_FIELDS)

// On entry: the player's and the room's counters, "$inc" {cost, count 1}.
void write_freedom_enter(db_log& db, int player_id, int room_id, int cost);
// On settlement: one score record; the flag is not stored.
void write_freedom_score(db_log& db, int player_id, int score, int join_count, bool flag);

}  // namespace fish_space

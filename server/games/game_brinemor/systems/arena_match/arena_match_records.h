// The arena match's log records and their collections: the daily entry counters (per
// player and overall) and the settlement's score record. Game thread only.
#pragma once

#include <string>

#include "sshare/db/db_log.h"
#include "sshare/db/log_record.h"

// Its collections in the game database.
extern const std::string tbl_arenaMatchPlayer;
extern const std::string tbl_arenaMatchDayRank;
extern const std::string tbl_arenaMatchWeekRank;
// Its collections in the log database.
extern const std::string tbl_pumpArenaMatchEnter;
extern const std::string tbl_pumpArenaMatchEnterDetail;
extern const std::string tbl_pumpArenaMatchScore;

namespace fish_space {

#define arena_entry_counts_FIELDS(F) F(Int, cost) F(Int, count)
BRINE_LOG_RECORD(arena_entry_counts, arena_entry_counts_FIELDS)
#define arena_player_day_FIELDS(F) F(Int, playerId) F(Day, genTime)
BRINE_LOG_RECORD(arena_player_day, arena_player_day_FIELDS)
#define arena_day_FIELDS(F) F(Day, genTime)
BRINE_LOG_RECORD(arena_day, arena_day_FIELDS)
#define arena_score_record_FIELDS(F) F(Now, genTime) F(Int, playerId) F(Int, score) F(Int, joinCount)
BRINE_LOG_RECORD(arena_score_record, arena_score_record_FIELDS)

// On entry: the player's and the day's counters, "$inc" {cost, count 1}.
void write_arena_enter(db_log& db, int player_id, int cost);
// On settlement: one score record.
void write_arena_score(db_log& db, int player_id, int score, int join_count);

}  // namespace fish_space

/*
 * Names the arena's collections and writes its two kinds of log entry: counters raised at each
 * join and one score record per settlement.
 */
#include "game_brinemor/systems/arena_match/arena_match_records.h"

const std::string tbl_arenaMatchPlayer = "arenaMatchPlayer";
const std::string tbl_arenaMatchDayRank = "arenaMatchDayRank";
const std::string tbl_arenaMatchWeekRank = "arenaMatchWeekRank";
const std::string tbl_pumpArenaMatchEnter = "pumpArenaMatchEnter";
const std::string tbl_pumpArenaMatchEnterDetail = "pumpArenaMatchEnterDetail";
const std::string tbl_pumpArenaMatchScore = "pumpArenaMatchScore";

namespace fish_space {

// One join raises two counters with the same amounts. After a free join and one costing 20 by the
// same player, both his entry and the day's entry have grown by cost 20 and count 2.
void write_arena_enter(db_log& db, int player_id, int cost) {
  const arena_entry_counts counts{.cost = cost, .count = 1};
  (void)log_count(db, tbl_pumpArenaMatchEnterDetail, arena_player_day{.playerId = player_id}, counts);
  (void)log_count(db, tbl_pumpArenaMatchEnter, arena_day{}, counts);
}

void write_arena_score(db_log& db, int player_id, int score, int join_count) {
  // Inserted, not counted up, so several rounds of a player on one day stay separate records.
  log_insert(db, tbl_pumpArenaMatchScore, arena_score_record{.playerId = player_id, .score = score, .joinCount = join_count});
}

}  // namespace fish_space

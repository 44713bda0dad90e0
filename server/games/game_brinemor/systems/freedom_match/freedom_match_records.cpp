/*
 * Names the freedom match's collections and writes its log rows. An entry raises two counters, one
 * for the player in the room and one for the room as a whole, while a settlement inserts a score
 * row of its own.
 */
#include "game_brinemor/systems/freedom_match/freedom_match_records.h"

const std::string tbl_freedomMatchPlayer = "freedomMatchPlayer";
const std::string tbl_freedomMatchRank = "freedomMatchRank";
const std::string tbl_pumpFreedomMatchEnter = "pumpFreedomMatchEnter";
const std::string tbl_pumpFreedomMatchEnterDetail = "pumpFreedomMatchEnterDetail";
const std::string tbl_pumpFreedomMatchScore = "pumpFreedomMatchScore";

namespace fish_space {

void write_freedom_enter(db_log& db, int player_id, int room_id, int cost) {
  // The same amounts go to both counters, so a free entry still counts 1 in each, with cost 0.
  const freedom_entry_counts counts{.cost = cost, .count = 1};
  (void)log_count(db, tbl_pumpFreedomMatchEnterDetail, freedom_player_day{.playerId = player_id, .roomId = room_id},
                  counts);
  (void)log_count(db, tbl_pumpFreedomMatchEnter, freedom_room_day{.roomId = room_id}, counts);
}

void write_freedom_score(db_log& db, int player_id, int score, int join_count, bool /*flag*/) {
  log_insert(db, tbl_pumpFreedomMatchScore,
             freedom_score_record{.playerId = player_id, .score = score, .joinCount = join_count});
}

}  // namespace fish_space

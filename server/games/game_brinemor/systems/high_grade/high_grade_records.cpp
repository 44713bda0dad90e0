#include "game_brinemor/systems/high_grade/high_grade_records.h"

const std::string tbl_pumpAdvancedRoom = "pumpAdvancedRoom";
const std::string tbl_brinemorAdvancedDailyPlayer = "brinemorAdvancedDailyPlayer";
const std::string tbl_brinemorAdvancedWeeklyPlayer = "brinemorAdvancedWeeklyPlayer";
const std::string tbl_brinemorAdvancedDailyRoomRank = "brinemorAdvancedDailyRoomRank";
const std::string tbl_brinemorAdvancedWeeklyRoomRank = "brinemorAdvancedWeeklyRoomRank";

namespace fish_space {

void write_advanced_room_stats(db_log& db, AdvancedRoomStat& s) {
  (void)log_count(db, tbl_pumpAdvancedRoom, advanced_day{}, s, log_zeros::left_out);
  s = AdvancedRoomStat{};
}

}  // namespace fish_space

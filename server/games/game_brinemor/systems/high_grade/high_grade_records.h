// The high-grade room's log record and its collection: the day's monkey and drop
// counters, written every 120 s while changed. Game thread only.
#pragma once

#include <string>

#include "sshare/db/db_log.h"
#include "sshare/db/log_record.h"

// Its collections in the log database.
extern const std::string tbl_pumpAdvancedRoom;

// Its collections in the game database.
extern const std::string tbl_brinemorAdvancedDailyPlayer;
extern const std::string tbl_brinemorAdvancedWeeklyPlayer;
extern const std::string tbl_brinemorAdvancedDailyRoomRank;
extern const std::string tbl_brinemorAdvancedWeeklyRoomRank;

namespace fish_space {

#define advanced_room_counts_FIELDS(F)                                                                            \
  F(Int, fengDropTimes) F(Int, yuDropTimes) F(Int, leiDropTimes) F(Int, dianDropTimes) F(Int, monkeyFishIncome) \
  F(Int, monkeyFishOutlay) F(Int, monkeyFishJackpotIncome) F(Int, monkeyFishJackpotOutlay)                      \
  F(Int, monkeyFishJackpotTimes) F(Int, monkeyIncome) F(Long, monkeyOutlay) F(Long, monkeyJackpotIncome)        \
  F(Long, monkeyJackpotOutlay) F(Int, monkeyJackpotTimes)
BRINE_LOG_RECORD(advanced_room_counts, advanced_room_counts_FIELDS)
#define advanced_day_FIELDS(F) F(Day, genTime)
BRINE_LOG_RECORD(advanced_day, advanced_day_FIELDS)

// The high-grade room's counters since their last write, and whether any changed.
struct AdvancedRoomStat : advanced_room_counts {
  uint8_t changed = 0;
};

// The day's counters, non-zero ones only (nothing when all are 0); then the record is
// reset, its changed flag with it.
void write_advanced_room_stats(db_log& db, AdvancedRoomStat& stat);

}  // namespace fish_space

// The mythical room's log records and their collections: the boss kill record, the
// daily event counters and the fish rate record. Game thread only.
#pragma once

#include <map>
#include <string>

#include "sshare/db/db_log.h"
#include "sshare/db/log_record.h"

// Its collections in the log database.
extern const std::string tbl_pumpMythicalBoss;
extern const std::string tbl_pumpMythicalRoomFishRate;
extern const std::string tbl_pumpMythicalRoomEventTrigger;

// Its collections in the game database.
extern const std::string tbl_brinemorMythicalPlayer;
extern const std::string tbl_brinemorMythicalRoomRank;

namespace fish_space {

#define mythical_boss_record_FIELDS(F) \
  F(Now, genTime) F(Int, playerId) F(Int, bossId) F(Int, bossRate) F(Int, turretRate) F(Int, points)
BRINE_LOG_RECORD(mythical_boss_record, mythical_boss_record_FIELDS)
#define mythical_fish_rate_record_FIELDS(F) F(Now, genTime) F(Int, fishId) F(Int, rate)
BRINE_LOG_RECORD(mythical_fish_rate_record, mythical_fish_rate_record_FIELDS)

void write_mythical_boss(db_log& db, int player_id, int boss_id, int turret_rate, int boss_rate, int points);
// The day's counters: "event_<id>" per event, then the five named amounts; non-zero ones
// only, nothing when all are 0.
void write_mythical_events(db_log& db, const std::map<int, int>& events, const int& event4_gold,
                           const int& escape_gold, const int& normal_torpedo_outlay, const int& silver_torpedo_outlay,
                           const int& gift_lottery_count);
void write_mythical_fish_rate(db_log& db, int fish_id, int rate);

}  // namespace fish_space

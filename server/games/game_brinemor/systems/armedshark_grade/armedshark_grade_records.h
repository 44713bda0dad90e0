// The armed-shark room's log records and their collections: the bomb counter and detail,
// the bomb point record, the daily lottery counters and the players' energy drops. Game
// thread only.
#pragma once

#include <string>

#include "sshare/db/db_log.h"
#include "sshare/db/log_record.h"

// Its collections in the log database.
extern const std::string tbl_pumpSharkRoomBomb;
extern const std::string tbl_pumpSharkRoomBombDetail;
extern const std::string tbl_pumpSharkRoomBombPoint;
extern const std::string tbl_pumpSharkRoomLottery;
extern const std::string tbl_pumpSharkRoomEnergyDrop;

// Its collections in the game database.
extern const std::string tbl_brinemorArmedSharkPlayer;
extern const std::string tbl_brinemorArmedSharkRoomRank;

namespace fish_space {

#define shark_bomb_day_FIELDS(F) F(Day, genTime) F(Int, type) F(Int, bombtype)
BRINE_LOG_RECORD(shark_bomb_day, shark_bomb_day_FIELDS)
#define shark_bomb_counts_FIELDS(F) F(Int, count) F(Int, outlay)
BRINE_LOG_RECORD(shark_bomb_counts, shark_bomb_counts_FIELDS)
#define shark_bomb_detail_FIELDS(F) F(Day, genTime) F(Int, playerId) F(Int, type) F(Int, bombtype)
BRINE_LOG_RECORD(shark_bomb_detail, shark_bomb_detail_FIELDS)
#define shark_bomb_point_record_FIELDS(F) F(Day, genTime) F(Int, playerId) F(Int, point)
BRINE_LOG_RECORD(shark_bomb_point_record, shark_bomb_point_record_FIELDS)
#define shark_day_FIELDS(F) F(Day, genTime)
BRINE_LOG_RECORD(shark_day, shark_day_FIELDS)
#define shark_lottery_counts_FIELDS(F) \
  F(Int, outlay1) F(Int, outlay2) F(Int, outlay3) F(Int, key1Count) F(Int, key2Count) F(Int, key3Count)
BRINE_LOG_RECORD(shark_lottery_counts, shark_lottery_counts_FIELDS)
#define shark_energy_day_FIELDS(F) F(Day, genTime) F(Int, playerId)
BRINE_LOG_RECORD(shark_energy_day, shark_energy_day_FIELDS)
#define shark_energy_counts_FIELDS(F) F(Int, energyDrop) F(Int, killCount) F(Long, goldOutlay)
BRINE_LOG_RECORD(shark_energy_counts, shark_energy_counts_FIELDS)

// A called bomb: the day's counter {count 1, outlay} and the detail record.
void write_shark_room_bomb(db_log& db, int type, int bomb_type, int outlay, int player_id);
void write_shark_room_bomb_point(db_log& db, int player_id, int point);
// The day's lottery counters; non-zero ones only, nothing when all are 0.
void write_shark_room_lottery(db_log& db, int outlay1, int outlay2, int outlay3, int key1, int key2, int key3);
// The player's day counter {energyDrop, killCount, goldOutlay = its "sharkOutlay"}, which
// then goes back to 0 (saved with the player). Nothing without a player.
void write_shark_room_energy_drop(db_log& db, log_player* player, int energy_drop, int kill_count);

}  // namespace fish_space

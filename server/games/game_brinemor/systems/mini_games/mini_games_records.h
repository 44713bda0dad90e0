// The mini games' log records: the dice game's daily wins per room and the treasure
// bowl's draws. Game thread only.
#pragma once

#include <string>

#include "sshare/db/db_log.h"
#include "sshare/db/log_record.h"

// Its collections in the log database.
extern const std::string tbl_pumpDiceGame;
extern const std::string tbl_pumpShellGame;
extern const std::string tbl_pumpTreasureBowl;

namespace fish_space {

#define dice_room_day_FIELDS(F) F(Day, genTime) F(Int, roomId)
BRINE_LOG_RECORD(dice_room_day, dice_room_day_FIELDS)
#define treasure_bowl_record_FIELDS(F) \
  F(Now, genTime) F(Int, playerId) F(Int, bulletRate) F(Int, index) F(Int, gold)
BRINE_LOG_RECORD(treasure_bowl_record, treasure_bowl_record_FIELDS)

// "$inc" of "win<count>" by 1 in the room's day counter.
void write_dice_game(db_log& db, int room_id, int count);
// One draw of the bowl, stamped now.
void write_treasure_bowl(db_log& db, int player_id, int bullet_rate, int index, int gold);

}  // namespace fish_space

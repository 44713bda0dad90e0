// The fish's log records and their collections: a shark's outlay and income per fish
// kind and day with the detail of each paid kill, and the boss items dropped per day
// (code 28). Written by the scene for its fish (fish_scene_port) and by the drop.
// Game thread only.
#pragma once

#include <cstdint>
#include <string>

#include "sshare/db/db_log.h"
#include "sshare/db/log_record.h"

// Its collections in the log database.
extern const std::string tbl_pumpSharkRoomOutlay;
extern const std::string tbl_pumpSharkRoomDetail;

namespace fish_space {

// The parameter record of the shark-room outlay writer.
struct SharkOutlayStat {
  int32_t fishId = 0;
  uint8_t kind = 0;
  int32_t playerId = 0;
  std::string nickName;
  int32_t bulletRate = 0, index = 0, count = 0, gold = 0, income = 0;
};

#define shark_outlay_day_FIELDS(F) F(Day, genTime) F(Int, fishid) F(Int, type)
BRINE_LOG_RECORD(shark_outlay_day, shark_outlay_day_FIELDS)
#define shark_income_FIELDS(F) F(Int, income)
BRINE_LOG_RECORD(shark_income, shark_income_FIELDS)
#define shark_outlay_detail_FIELDS(F)                                                                          \
  F(Day, genTime) F(Int, playerId) F(Text, nickName) F(Int, fishId) F(Int, type) F(Int, index) F(Int, count) \
  F(Int, gold) F(Int, bulletrate)
BRINE_LOG_RECORD(shark_outlay_detail, shark_outlay_detail_FIELDS)
#define boss_item_day_FIELDS(F) F(Day, time)
BRINE_LOG_RECORD(boss_item_day, boss_item_day_FIELDS)

// "type" 2 for kind flag 1, else 1. A count of 0: the day counter's "income" alone;
// otherwise "index_<index>" by the count, "outlay" (the gold) and "income", then the
// detail record.
void write_shark_room_outlay(db_log& db, const SharkOutlayStat& stat);
// "$inc" of "item_<id>" by the count in the day's code-28 document, keyed by "time".
void write_medium_room_income(db_log& db, int item_id, int count);

}  // namespace fish_space

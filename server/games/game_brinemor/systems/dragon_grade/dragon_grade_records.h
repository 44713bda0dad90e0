// The dragon palace's log records and their collections: the daily dimensity exchange
// counter per player and the execute counter and detail record. Game thread only.
#pragma once

#include <string>
#include <vector>

#include "sshare/db/db_log.h"
#include "sshare/db/log_record.h"

// Its collections in the log database.
extern const std::string tbl_pumpDimensitySlayer;
extern const std::string tbl_pumpExcute;
extern const std::string tbl_pumpExcuteDetail;

// Its collections in the game database.
extern const std::string tbl_brinemorDragonPalacePlayer;
extern const std::string tbl_brinemorDragonRoomRank;

namespace fish_space {

// An execute of the dragon palace.
struct ExecuteStat {
  int32_t fishId = 0, roomId = 0, playerId = 0;
  std::string nickName;
  int32_t bulletRate = 0, gold = 0, income = 0;
};

#define dragon_player_day_FIELDS(F) F(Day, genTime) F(Int, playerId)
BRINE_LOG_RECORD(dragon_player_day, dragon_player_day_FIELDS)
#define execute_fish_day_FIELDS(F) F(Day, genTime) F(Int, roomId) F(Int, fishid)
BRINE_LOG_RECORD(execute_fish_day, execute_fish_day_FIELDS)
#define execute_counts_FIELDS(F) F(Int, outlay) F(Int, income)
BRINE_LOG_RECORD(execute_counts, execute_counts_FIELDS)
#define execute_detail_FIELDS(F) \
  F(Day, genTime) F(Int, playerId) F(Text, nickName) F(Int, fishId) F(Int, roomId) F(Int, gold) F(Int, bulletrate)
BRINE_LOG_RECORD(execute_detail, execute_detail_FIELDS)

// The daily exchange: "$inc" of "index_<i>" by how often i is in the list (nothing for
// an empty list).
void write_dimensity_slayer(db_log& db, int player_id, const std::vector<int>& indexes);
// The fish's counter {outlay: gold, income} when the income is not 0, then the detail.
void write_execute(db_log& db, ExecuteStat stat);

}  // namespace fish_space

// The ticket room's log records and their collections: the daily outlay and income
// counters and the daily quest counter. Game thread only.
#pragma once

#include <string>

#include "sshare/db/db_log.h"
#include "sshare/db/log_record.h"

// Its collections in the log database.
extern const std::string tbl_pumpTicketRoom;
extern const std::string tbl_pumpTicketRoomQuest;

// Its collections in the game database.
extern const std::string tbl_brinemorTicketPlayer;

namespace fish_space {

#define ticket_day_FIELDS(F) F(Day, genTime)
BRINE_LOG_RECORD(ticket_day, ticket_day_FIELDS)
#define ticket_room_counts_FIELDS(F) F(Int, tombolaOutlay) F(Int, goldingotOutlay) F(Int, goldIncome)
BRINE_LOG_RECORD(ticket_room_counts, ticket_room_counts_FIELDS)

// The day's counters; non-zero ones only, nothing when all are 0.
void write_ticket_room(db_log& db, int tombola_outlay, int goldingot_outlay, int gold_income);
// "$inc" of "task_<id>" by 1.
void write_ticket_room_quest(db_log& db, int task_id);

}  // namespace fish_space

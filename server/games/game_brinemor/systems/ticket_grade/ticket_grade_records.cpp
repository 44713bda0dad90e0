#include "game_brinemor/systems/ticket_grade/ticket_grade_records.h"

const std::string tbl_pumpTicketRoom = "pumpTicketRoom";
const std::string tbl_pumpTicketRoomQuest = "pumpTicketRoomQuest";
const std::string tbl_brinemorTicketPlayer = "brinemorTicketPlayer";

namespace fish_space {

void write_ticket_room(db_log& db, int tombola_outlay, int goldingot_outlay, int gold_income) {
  (void)log_count(db, tbl_pumpTicketRoom, ticket_day{},
                  ticket_room_counts{.tombolaOutlay = tombola_outlay, .goldingotOutlay = goldingot_outlay,
                                     .goldIncome = gold_income},
                  log_zeros::left_out);
}

void write_ticket_room_quest(db_log& db, int task_id) {
  db.push_update_ns(tbl_pumpTicketRoomQuest, log_day_query(), inc_doc().add(log_field_name("task_", task_id), 1).update());
}

}  // namespace fish_space

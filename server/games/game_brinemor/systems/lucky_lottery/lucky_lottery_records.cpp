/*
 * Turns the lottery counters of one interval into increments of the day's log document, so the
 * writes of a day add up.
 */
#include "game_brinemor/systems/lucky_lottery/lucky_lottery_records.h"

#include "sshare/db/log_record.h"

const std::string tbl_pumpWelFareLotter = "pumpWelFareLotter";

namespace fish_space {

void write_welfare_lottery(db_log& db, WelfareLotteryStat s) {
  inc_doc inc(log_zeros::left_out);
  inc.add("ticketOutlay", s.ticketOutlay);
  // The array counts from 0 and the field names from 1: rewards[0] becomes reward1, rewards[9]
  // becomes reward10.
  for (int i = 0; i < 10; ++i) inc.add(log_field_name("reward", i + 1), s.rewards[i]);
  if (inc.empty()) return;
  db.push_update_ns(tbl_pumpWelFareLotter, log_day_query(), inc.update());
}

}  // namespace fish_space

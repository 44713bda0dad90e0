// The lucky lottery's log record and its collection: the day's welfare lottery
// counters, written on the system's heartbeat. Game thread only.
#pragma once

#include <cstdint>
#include <string>

#include "sshare/db/db_log.h"

// Its collections in the log database.
extern const std::string tbl_pumpWelFareLotter;

namespace fish_space {

struct WelfareLotteryStat {
  int32_t ticketOutlay = 0;
  int32_t rewards[10] = {};
};

// "$inc" of "ticketOutlay" and "reward1" to "reward10"; non-zero ones only, nothing when
// all are 0.
void write_welfare_lottery(db_log& db, WelfareLotteryStat stat);

}  // namespace fish_space

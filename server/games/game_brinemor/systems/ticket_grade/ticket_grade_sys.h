// TicketGradeSys: the server-wide system of the ticket special rooms (type id 30), created by
// GlobalSysMgr::init. Holds the income counter of the gold-ingot fish and the players'
// ticket-room records. Host's calling thread only.
#pragma once

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>

#include "game_brinemor/systems/game_system.h"

namespace fish_ticket_grade {

// A player's ticket-room record: the seconds the player may still play there.
class TicketGradePlayer {
 public:
  double getRemainTime() const { return remain_time_; }
  void setRemainTime(double seconds) { remain_time_ = seconds; }

 private:
  double remain_time_ = 0.0;
};

class TicketGradeSys : public game_sys_base {
  GAME_SYS_TYPE(30)

 public:
  // The hit income of a destroyed gold-ingot fish.
  void addIncome(int32_t income) { income_ += income; }
  int64_t getIncome() const { return income_; }

  // The player's record; empty when none.
  boost::shared_ptr<TicketGradePlayer> getPlayer(int32_t player_id) const {
    const auto it = players_.find(player_id);
    return it == players_.end() ? boost::shared_ptr<TicketGradePlayer>() : it->second;
  }
  // The player's record, made when absent.
  boost::shared_ptr<TicketGradePlayer> addPlayer(int32_t player_id) {
    boost::shared_ptr<TicketGradePlayer>& record = players_[player_id];
    if (!record) record = boost::make_shared<TicketGradePlayer>();
    return record;
  }

 private:
  int64_t income_ = 0;
  std::map<int32_t, boost::shared_ptr<TicketGradePlayer>> players_;
};

}  // namespace fish_ticket_grade

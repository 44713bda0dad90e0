// TicketGradeSys: the server-wide system of the ticket special rooms (type id 30), created by
// GlobalSysMgr::init. Holds the income counter of the gold-ingot fish. Host's calling thread
// only.
#pragma once

#include <cstdint>

#include "game_brinemor/systems/game_system.h"

namespace fish_ticket_grade {

class TicketGradeSys : public game_sys_base {
  GAME_SYS_TYPE(30)

 public:
  // The hit income of a destroyed gold-ingot fish.
  void addIncome(int32_t income) { income_ += income; }
  int64_t getIncome() const { return income_; }

 private:
  int64_t income_ = 0;
};

}  // namespace fish_ticket_grade

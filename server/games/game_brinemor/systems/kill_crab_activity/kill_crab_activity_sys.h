// KillCrabActivitySys: the server-wide system of the kill-crab activity (type id 39), created by
// GlobalSysMgr::init. Keeps each room's kill-crab statistics, fed by the destruction of the
// activity's fish. Host's calling thread only.
#pragma once

#include <cstdint>
#include <map>

#include "game_brinemor/systems/game_system.h"

class KillCrabActivitySys : public game_sys_base {
  GAME_SYS_TYPE(39)

 public:
  struct room_income_stat {
    int64_t income = 0;
    int64_t count_a = 0;
    int64_t count_b = 0;
    bool dirty = false;  // changed since the record was last saved
  };

  // Adds the three values to the room's record (created when absent); any of them not 0
  // marks the record for saving and logs the room and the income.
  void addRoomIncomeStat(int32_t room_id, int32_t income, int32_t count_a, int32_t count_b);
  // The room's record, or null.
  const room_income_stat* getRoomIncomeStat(int32_t room_id) const;

 private:
  std::map<int32_t, room_income_stat> room_stats_;
};

// LuckyLotterySys: the server-wide system of the lucky lottery (type id 41), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include <cstdint>

#include "game_brinemor/systems/game_system.h"

class LuckyLotterySys : public game_sys_base {
  GAME_SYS_TYPE(41)

 public:
  // The server-wide counter that received item 155 raises by its count.
  void add_received_count(int32_t count) { received_ += count; }
  int32_t get_received_count() const { return received_; }

 private:
  int32_t received_ = 0;
};

// ChipPalaceSys: the server-wide system of the chip palace (type id 21), created by
// GlobalSysMgr::init. Its feature's registration hook registers the rules of the rooms of
// RoomType 2. Host's calling thread only.
#pragma once

#include "game_brinemor/base/game_system.h"

class ChipPalaceSys : public game_sys_base {
  GAME_SYS_TYPE(21)

 public:
  static void register_rules();
};

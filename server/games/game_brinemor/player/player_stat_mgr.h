// PlayerStatMgr: the per-player system of the player's statistics (type id 5), taken from
// its pool by create_player_systems. The seating handlers tell it when a seat starts and
// ends; it records no play time yet. Host's calling thread only.
#pragma once

#include "game_brinemor/systems/game_system.h"

class PlayerStatMgr : public game_sys_base, public EnableObjPool<PlayerStatMgr> {
  GAME_SYS_TYPE(5)

 public:
  // A seat was taken.
  void startPlayTime() {}
  // A seat was left.
  void addPlayTime() {}
};

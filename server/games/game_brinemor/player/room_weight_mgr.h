// RoomWeightMgr: the per-player system of the player's special-room weight gear (type id
// 8), taken from its pool by create_player_systems. Its init declares "DailyOutlay" and
// the nine gift and new-player counters (int32) on the player document. Host's calling
// thread only.
#pragma once

#include "game_brinemor/player/player_document_fields.h"
#include "sshare/frame/enable_obj_pool.h"

class RoomWeightMgr : public EnableObjPool<RoomWeightMgr>, public game_sys_base, public fish_space::player_document_fields {
  GAME_SYS_TYPE(8)
 public:
  enum : std::size_t { DailyOutlay };
  void init() override;
};

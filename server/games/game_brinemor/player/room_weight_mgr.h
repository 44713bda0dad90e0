// RoomWeightMgr: the per-player system of the player's special-room weight gear (type id
// 8), taken from its pool by create_player_systems. Its init declares "DailyOutlay" and
// the nine gift and new-player counters (int32) on the player document. Host's calling
// thread only.
#pragma once

#include <array>
#include <cstdint>

#include "game_brinemor/base/player_document_fields.h"
#include "sshare/frame/enable_obj_pool.h"

class RoomWeightMgr : public EnableObjPool<RoomWeightMgr>, public game_sys_base, public fish_space::player_document_fields {
  GAME_SYS_TYPE(8)
 public:
  enum : std::size_t { DailyOutlay };
  void init() override;

  // The received room items of rooms 2, 6 and 9, each raised by 1 per receipt (not by its
  // count); in memory only.
  enum room_item : std::size_t { room_item_medium, room_item_shark, room_item_mythical, room_item_kinds };
  void count_room_item(room_item which) { ++room_items_[which]; }
  int32_t get_room_item_count(room_item which) const { return room_items_[which]; }

 private:
  std::array<int32_t, room_item_kinds> room_items_{};
};

// room_pool_ctrl: the pool control as the room's periodic recompute asks it: the
// coefficient of the room's play pool, and of its big pool with the bullets it lasts. The
// odds' pool control answers (odds/pool_control.cpp); outputs stay where a pool has no
// ladder or no income. Game thread only.
#pragma once

#include <cstdint>

class logic_room;

// Both return 0.
int32_t room_play_pool_ctrl(const logic_room& room, int32_t& coefficient);
int32_t room_big_pool_ctrl(const logic_room& room, int32_t& coefficient, int32_t& bullets);

// room_pool_ctrl: the pool control as the room's periodic recompute asks it: the
// coefficient of the room's play pool, and of its big pool with the bullets it lasts. The
// odds' pool control implements it (odds/pool_control.cpp) and the table load plugs it in;
// outputs stay where a pool has no ladder or no income, and while no control is plugged in.
// Game thread only.
#pragma once

#include <cstdint>

class logic_room;

class room_pool_ctrl {
 public:
  virtual ~room_pool_ctrl() = default;
  // Both return 0.
  virtual int32_t play_pool(const logic_room& room, int32_t& coefficient) const = 0;
  virtual int32_t big_pool(const logic_room& room, int32_t& coefficient, int32_t& bullets) const = 0;

  // The control plugged in (lobby/room_recompute.cpp); null while none is.
  static const room_pool_ctrl* plugged();
  // Plugs the control in, in place of any other; it outlives its use.
  static void plug(const room_pool_ctrl* ctrl);
};

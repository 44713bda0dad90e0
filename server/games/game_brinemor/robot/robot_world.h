// robot_world: what the robot side asks of the lobby it plays in, which the lobby
// implements and plugs into the robot manager while it runs. The robot side reads no
// play object of the game: only this door and the table's own messages. Host's calling
// thread only.
#pragma once

#include <cstdint>

struct Fish_LargeFishCFGData;

class robot_world {
 public:
  // The large-fish row `large_fish_id` of the room that the seat code `scene_key` names,
  // as that room holds it; null when the room or the row is missing.
  virtual const Fish_LargeFishCFGData* room_large_fish(int32_t scene_key, int32_t large_fish_id) const = 0;

 protected:
  ~robot_world() = default;
};

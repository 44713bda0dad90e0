// fire_info: one shot as the fire handler copies it from packetc2l_manual_fire, handed to
// the player, the scene and the turret manager's fire check, which may change it in place
// (the bullet id of a multi shot, the result). Game thread only.
#pragma once

#include <cstdint>

namespace fish_space {

struct fire_info {
  int32_t bullet_id = 0;
  int32_t bullet_angle = 0;
  bool is_violent = false;
  bool is_multi = false;
  bool spare_flag = false;
  int32_t bullet_type = 0;
  int32_t bullet_rate = 0;
  int32_t room_rate = 1;
  int32_t refItemId = 0;
  int32_t fishId = 0;
  uint8_t bullet_power = 0;
  int32_t result = 1;
};

}  // namespace fish_space

// fire_info: one shot as the fire handler copies it from packetc2l_manual_fire, handed to
// the player, the scene and the turret manager's fire check, which may change it in place
// (the bullet id of a multi shot, the result). Game thread only.
#pragma once

#include <algorithm>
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

  // The bullet's rate, bullet rate × room rate. The client's values are not yet checked
  // where the shot is announced, so the product is held to the 32-bit range.
  int32_t shot_rate() const {
    const int64_t rate = int64_t{bullet_rate} * room_rate;
    return static_cast<int32_t>(std::clamp<int64_t>(rate, INT32_MIN, INT32_MAX));
  }
};

}  // namespace fish_space

// Per-player check records: small saved counters keyed by an id (rooms entered, drops of
// the day, fish hits), an array of {"check_id", "check_value"} in the player document.
// While the map knows its owner's player id, every change is written at once ("$push" of
// a new check, positional "$set" of a changed one); otherwise it waits for the owner's
// next store of the field. Game thread only.
#pragma once

#include <cstdint>

#include "game_brinemor/base/saved_rows.h"
#include "sshare/frame/enable_obj_pool.h"

namespace fish_space {

class logic_check : public row_object, public EnableObjPool<logic_check> {
 public:
  enum : std::size_t { check_id, check_value };
  logic_check();
};

class check_map : public row_container<logic_check>, public EnableObjPool<check_map> {
 public:
  check_map() : check_map("checks") {}
  // A map saved under the array `array_name` of its owner's document.
  explicit check_map(const char* array_name) : row_container<logic_check>(array_name, "check_id") {}

  // The value of check id; 0 when absent (nothing is made).
  int16_t get_check(int32_t id) const;
  // Adds delta to check id (16-bit, wrapping; an absent check starts at 0) and writes the
  // change when the map knows its owner. The in-memory value changes in any case; the
  // answer is the write's (false while unbound).
  bool set_check(int32_t id, int16_t delta);
};

}  // namespace fish_space

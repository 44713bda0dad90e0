/*
 * Reads and changes small counters held as saved rows, looking each one up by its id. A change
 * goes to the row in memory first and then to the container's write call.
 */
#include "game_brinemor/player/check_map.h"

namespace fish_space {

namespace {
// Same order as the enum in logic_check, whose values are used as field positions.
const saved_row kCheckRows[] = {
    {"check_id", e_field_int32, nullptr},
    {"check_value", e_field_int16, nullptr},
};
}  // namespace

logic_check::logic_check() : row_object(kCheckRows, std::size(kCheckRows)) {}

int16_t check_map::get_check(int32_t id) const {
  const logic_check* check = peek(static_cast<uint32_t>(id));
  return check ? static_cast<int16_t>(check->get_int(logic_check::check_value)) : 0;
}

bool check_map::set_check(int32_t id, int16_t delta) {
  if (logic_check* check = peek(static_cast<uint32_t>(id))) {
    // The sum is cut back to 16 bits, so 32767 plus 1 is stored as -32768.
    check->set_int(logic_check::check_value, static_cast<int16_t>(check->get_int(logic_check::check_value) + delta));
    return set_object(check);
  }
  boost::shared_ptr<game_object> made = create_game_object(id);
  if (!made) return false;
  auto check = boost::static_pointer_cast<logic_check>(made);
  check->set_int(logic_check::check_value, delta);
  if (!add_obj(check)) return true;
  return push_object(check);
}

}  // namespace fish_space

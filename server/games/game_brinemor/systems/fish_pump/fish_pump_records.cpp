#include "game_brinemor/systems/fish_pump/fish_pump_records.h"

namespace fish_pump {

std::span<const record_line> records() {
#define BRINE_PUMP_RECORD_LINE(name, code, collection) record_line{name, collection},
  static constexpr record_line lines[] = {BRINE_PUMP_RECORDS(BRINE_PUMP_RECORD_LINE)};
#undef BRINE_PUMP_RECORD_LINE
  return lines;
}

}  // namespace fish_pump

/*
 * Expands the one record list into two static tables, so a line added to the list reaches both in
 * the same order.
 */
#include "game_brinemor/systems/fish_pump/fish_pump_records.h"

#include <array>
#include <iterator>

namespace fish_pump {

std::span<const record_line> records() {
#define BRINE_PUMP_RECORD_LINE(name, code, collection) record_line{name, collection},
  static constexpr record_line lines[] = {BRINE_PUMP_RECORDS(BRINE_PUMP_RECORD_LINE)};
#undef BRINE_PUMP_RECORD_LINE
  return lines;
}

std::span<const std::string* const> collections() {
#define BRINE_PUMP_RECORD_NAME(name, code, collection) std::string(collection),
  static const std::string names[] = {BRINE_PUMP_RECORDS(BRINE_PUMP_RECORD_NAME)};
#undef BRINE_PUMP_RECORD_NAME
  // These pointers refer to the strings in names, so both arrays are static: names is built first,
  // and the returned span stays valid after the call.
  static const auto pointers = [] {
    std::array<const std::string*, std::size(names)> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = &names[i];
    return out;
  }();
  return pointers;
}

}  // namespace fish_pump

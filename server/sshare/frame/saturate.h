// A wide count held within the int32 bounds, for a sum or product stored in a 32-bit field.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

inline int32_t saturate_int32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

#include "game_brinemor/play/room_rates.h"

#include <algorithm>
#include <functional>

namespace room_rates {

namespace {

constexpr int64_t kShotsCovered = 500;
// The rate of a turret level without a row, as the rate limit and the player read it.
constexpr int32_t kNoLevelRate = 1;

uint32_t last_rate(const std::vector<int32_t>& rate_list) {
  return rate_list.empty() ? 1u : static_cast<uint32_t>(rate_list.back());
}

}  // namespace

uint32_t clamp_to_room(const std::vector<int32_t>& rate_list, uint32_t rate) {
  const uint32_t last = last_rate(rate_list);
  return (rate == 0 || rate > last) ? last : rate;
}

uint32_t limit(const std::vector<int32_t>& rate_list, std::optional<int32_t> open_rate, uint32_t rate) {
  if (!open_rate) return 1;
  const uint32_t open = static_cast<uint32_t>(*open_rate);
  if (open < rate) rate = open;
  return clamp_to_room(rate_list, rate);
}

int32_t enter_rate(const std::vector<int32_t>& rate_list, std::optional<int32_t> open_rate, int64_t mode_gold,
                   bool skill_path, const std::vector<int32_t>* turret_rates) {
  const int64_t gold = mode_gold / kShotsCovered;
  if (skill_path && turret_rates && !turret_rates->empty()) {
    std::vector<int32_t> largest_first(*turret_rates);
    std::sort(largest_first.begin(), largest_first.end(), std::greater<int32_t>());
    for (int32_t rate : largest_first) {
      if (rate < gold) return rate;
    }
  }
  // No room rate at or below "OpenRate": the player starts at "OpenRate" itself, the one
  // rate the rate limit leaves as it is (1 for a level without a row).
  int32_t v = open_rate.value_or(kNoLevelRate);
  for (auto it = rate_list.rbegin(); it != rate_list.rend(); ++it) {
    if (v >= *it) {
      v = *it;
      if (gold >= v) break;
    }
  }
  return v;
}

int32_t arena_enter_rate(bool max_turret_level, const std::vector<int32_t>* turret_rates, int32_t max_rate) {
  if (max_turret_level && turret_rates && !turret_rates->empty())
    return *std::max_element(turret_rates->begin(), turret_rates->end());
  return max_rate;
}

int32_t highest_open(const std::vector<int32_t>& rate_list, int32_t max_rate) {
  int32_t best = 0;
  for (int32_t rate : rate_list) {
    if (rate <= max_rate && rate > best) best = rate;
  }
  return best > 0 ? best : max_rate;
}

}  // namespace room_rates

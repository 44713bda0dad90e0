// The room's rate rules as functions of plain values: the room passes its "RateList"
// (never empty: a row without rates reads as {1}), the turret level's "OpenRate" (absent
// when Fish_TurretLevelCFG has no row for the level) and the player's figures.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace room_rates {

// A rate of 0 or above the list's last value becomes the last value; others are kept.
uint32_t clamp_to_room(const std::vector<int32_t>& rate_list, uint32_t rate);
// No row: 1. Otherwise the rate is lowered to "OpenRate", then clamped to the room.
uint32_t limit(const std::vector<int32_t>& rate_list, std::optional<int32_t> open_rate, uint32_t rate);
// The rate a player starts with at a table: the highest room rate not above "OpenRate"
// that the mode gold covers 500 times, else the lowest such rate; "OpenRate" itself when
// every room rate is above it (1 without a row, as limit reads it). A player at the top
// turret level in a skill-turret room with turret rates first takes the largest of those
// below gold / 500.
int32_t enter_rate(const std::vector<int32_t>& rate_list, std::optional<int32_t> open_rate, int64_t mode_gold,
                   bool skill_path, const std::vector<int32_t>* turret_rates);
// The highest rate of the list not above `max_rate` (what a turret opening up to
// `max_rate` may fire in the room); `max_rate` itself when every room rate is above it.
int32_t highest_open(const std::vector<int32_t>& rate_list, int32_t max_rate);
// The largest turret rate at the top turret level, else the player's highest rate.
int32_t arena_enter_rate(bool max_turret_level, const std::vector<int32_t>* turret_rates, int32_t max_rate);

}  // namespace room_rates

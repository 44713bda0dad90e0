// The room's rate rules over plain values.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "game_brinemor/play/room_rates.h"

namespace {

// Bounds matter here as well as gaps: 50 lies inside 1 to 100 without being listed, which
// separates clamping from picking a listed rate.
const std::vector<int32_t> kRates = {1, 10, 100};

// 0 goes up to the highest rate, not the lowest, and the unsigned maximum comes down to it. 50
// stays as it is, so the clamp does not snap to a listed rate.
TEST(RoomRates, ClampToRoom) {
  struct Case {
    uint32_t given, kept;
  } cases[] = {{0, 100}, {1, 1}, {50, 50}, {100, 100}, {101, 100}, {0xFFFFFFFFu, 100}};
  for (const Case& c : cases) EXPECT_EQ(room_rates::clamp_to_room(kRates, c.given), c.kept) << c.given;
  EXPECT_EQ(room_rates::clamp_to_room({}, 7), 1u) << "a room without rates reads as {1}";
}

// The comparison is inclusive: 100 opens 100, while 99 falls back to 10. With a maximum of 0 no
// room rate fits and the maximum itself comes back.
TEST(RoomRates, HighestOpen) {
  struct Case {
    int32_t max_rate, rate;
  } cases[] = {{1000, 100}, {100, 100}, {99, 10}, {10, 10}, {1, 1}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(room_rates::highest_open(kRates, c.max_rate), c.rate) << c.max_rate;
  EXPECT_EQ(room_rates::highest_open({50, 100}, 20), 20) << "every room rate above it: the turret's own";
  EXPECT_EQ(room_rates::highest_open({}, 20), 20);
}

// Lowering comes before clamping. For {1000, 500} the open rate leaves 500 and the clamp makes it
// 100; for {50, 0} the 0 survives the lowering and the clamp then turns it into 100.
TEST(RoomRates, LimitByTurretLevel) {
  struct Case {
    std::optional<int32_t> open_rate;
    uint32_t given, kept;
  } cases[] = {
      {std::nullopt, 50, 1},  {std::nullopt, 500, 1}, {std::nullopt, 0, 1},  // unknown level: 1, no clamp
      {50, 80, 50},           {50, 10, 10},           {1000, 500, 100},      // lowered to OpenRate, then clamped
      {50, 0, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(room_rates::limit(kRates, c.open_rate, c.given), c.kept)
        << c.open_rate.value_or(-1) << " / " << c.given;
}

TEST(RoomRates, EnterRate) {
  // Unsorted on purpose of the check: 20 comes first and 80 last, so taking a fixed position
  // cannot satisfy both this test's 20 and the arena test's 80.
  const std::vector<int32_t> turret = {20, 5, 80};
  struct Case {
    const char* name;
    std::optional<int32_t> open_rate;
    int64_t gold;
    bool skill_path;
    const std::vector<int32_t>* turret_rates;
    int32_t want;
  } cases[] = {
      {"gold covers only the lowest rate", 50, 3000, false, nullptr, 1},
      {"gold covers 10", 50, 10000, false, nullptr, 10},
      {"gold covers every rate, capped by OpenRate", 50, 10000000, false, nullptr, 10},
      {"OpenRate 1000 and rich", 1000, 10000000, false, nullptr, 100},
      {"no gold: the lowest rate under OpenRate", 50, 0, false, nullptr, 1},
      {"no turret row: 1, the rate limit's", std::nullopt, 100000, false, nullptr, 1},
      {"OpenRate below every rate", 0, 100000, false, nullptr, 0},
      {"skill path: largest turret rate below gold/500", 50, 50 * 500, true, &turret, 20},
      {"skill path, none below: the room rule", 50, 2 * 500, true, &turret, 1},
      {"turret rates without the skill path", 50, 50 * 500, false, &turret, 10},
  };
  // In the skill case 50 * 500 gold gives a limit of 50, and 20 is the largest of {20, 5, 80}
  // below it. With 2 * 500 the limit is 2, below the smallest turret rate.
  for (const Case& c : cases)
    EXPECT_EQ(room_rates::enter_rate(kRates, c.open_rate, c.gold, c.skill_path, c.turret_rates), c.want) << c.name;
  EXPECT_EQ(room_rates::enter_rate({10, 50, 100}, 5, 100000, false, nullptr), 5) << "every rate above OpenRate";
  EXPECT_EQ(room_rates::enter_rate({10, 50, 100}, std::nullopt, 100000, false, nullptr), 1) << "and no row";
}

TEST(RoomRates, ArenaEnterRate) {
  const std::vector<int32_t> turret = {20, 5, 80};
  const std::vector<int32_t> none;
  EXPECT_EQ(room_rates::arena_enter_rate(true, &turret, 7), 80);
  EXPECT_EQ(room_rates::arena_enter_rate(false, &turret, 7), 7);
  // An empty list and a null pointer both fall back to the third argument.
  EXPECT_EQ(room_rates::arena_enter_rate(true, &none, 7), 7);
  EXPECT_EQ(room_rates::arena_enter_rate(true, nullptr, 7), 7);
}

}  // namespace

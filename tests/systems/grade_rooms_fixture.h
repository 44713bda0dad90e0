// The grade rooms' world: the seating lobby (real tables) over the grade rooms' fixture set,
// tests/fixtures/grade_rooms/ (room 1 an ordinary room with one table, room 6 the
// giant-shark room with two), started and bound to its rooms' rules as the engine's
// start-up does. Test thread only.
#pragma once

#include "seating_fixture.h"

namespace grade_rooms_test {

inline constexpr int kOrdinaryRoom = 1;
inline constexpr int kSharkRoom = 6;

class GradeRoomsTest : public seating_test::SeatingTest {
 protected:
  static void SetUpTestSuite();
  // The seating lobby, then its binding step (logic_lobby::bind_rooms).
  void SetUp() override;
};

}  // namespace grade_rooms_test

// The giant-shark kill's hand-type draws: the weight column of each gear and kind, the
// draw over rows ID 1 to N, and a draw that sees the table's new rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game_brinemor/systems/armedshark_grade/shark_draws.h"

namespace shark_draws_test {
namespace {

using fish_armedshark_grade::integral_column;
using fish_armedshark_grade::kIntegralColumns;
using fish_armedshark_grade::shark_hand_draws;
using Row = Fish_GiantSharkIntegralData;
using Exec = Fish_GiantSharkImmediateDecapitationData;

constexpr int32_t kBaseKind = 23;
constexpr int32_t kOtherShark = 24;

TEST(SharkDraws, EachGearAndKindChoosesItsWeightColumn) {
  struct Case {
    int32_t gear;
    int Row::*base;
    int Row::*other;
  } cases[] = {
      {1, &Row::mNewGiftWeight, &Row::mNewGiftWeight1}, {2, &Row::mNewWeight, &Row::mNewWeight1},
      {3, &Row::mComWeight, &Row::mComWeight1},         {4, &Row::mGiftWeight, &Row::mGiftWeight1},
      {5, &Row::mNorWeight, &Row::mNorWeight1},         {6, &Row::mOnListWeight, &Row::mOnListWeight1},
      {0, &Row::mNorWeight, &Row::mNorWeight1},         {7, &Row::mNorWeight, &Row::mNorWeight1},
      {-3, &Row::mNorWeight, &Row::mNorWeight1},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(integral_column(c.gear, kBaseKind) == c.base) << "gear " << c.gear;
    EXPECT_TRUE(integral_column(c.gear, kOtherShark) == c.other) << "gear " << c.gear;
  }
}

class SharkDrawsTables : public ::testing::Test {
 protected:
  void TearDown() override {
    Fish_GiantSharkIntegral::instance()->getMapData().clear();
    Fish_GiantSharkImmediateDecapitation::instance()->getMapData().clear();
  }
  // Rows 1 to 12; the column of index k weighs only at row k + 1.
  static void fill_integral() {
    auto& rows = Fish_GiantSharkIntegral::instance()->getMapData();
    rows.clear();
    for (int id = 1; id <= 12; ++id) {
      Row row{};
      row.mID = id;
      row.*kIntegralColumns[static_cast<std::size_t>(id - 1)] = 100;
      rows[id] = row;
    }
  }
  static void put_exec(int id, int dismantling, int leopard) {
    Exec row{};
    row.mID = id;
    row.mDismantlingWeight = dismantling;
    row.mLeopardWeight = leopard;
    Fish_GiantSharkImmediateDecapitation::instance()->getMapData()[id] = row;
  }
};

TEST_F(SharkDrawsTables, EveryColumnDrawsTheRowThatAloneWeighsInIt) {
  fill_integral();
  shark_hand_draws draws;
  for (int32_t gear = 1; gear <= 6; ++gear) {
    for (int rep = 0; rep < 20; ++rep) {
      EXPECT_EQ(draws.draw_normal(gear, kBaseKind), (gear - 1) * 2 + 1) << "gear " << gear;
      EXPECT_EQ(draws.draw_normal(gear, kOtherShark), (gear - 1) * 2 + 2) << "gear " << gear;
    }
  }
}

TEST_F(SharkDrawsTables, AnExecuteDrawsItsColumnAndSeesNewRows) {
  put_exec(1, 0, 5);
  put_exec(2, 5, 0);
  shark_hand_draws draws;
  EXPECT_EQ(draws.draw_execute(false), 2);
  EXPECT_EQ(draws.draw_execute(true), 1);
  // The table changes: the next draws read it again.
  put_exec(1, 5, 0);
  put_exec(2, 0, 5);
  EXPECT_EQ(draws.draw_execute(false), 1);
  EXPECT_EQ(draws.draw_execute(true), 2);
}

TEST_F(SharkDrawsTables, NothingIsDrawnFromZeroWeightsOrAnEmptyTableOrOutsideRowsOneToN) {
  shark_hand_draws draws;
  EXPECT_EQ(draws.draw_execute(false), 0) << "no rows";
  put_exec(1, 0, 0);
  put_exec(2, 0, 0);
  EXPECT_EQ(draws.draw_execute(false), 0) << "every weight 0";
  // Rows 1 and 5: N = 2, so row 5 is never drawn and the missing row 2 weighs nothing.
  Fish_GiantSharkImmediateDecapitation::instance()->getMapData().erase(2);
  put_exec(5, 100, 100);
  EXPECT_EQ(draws.draw_execute(false), 0);
  put_exec(1, 1, 0);
  for (int rep = 0; rep < 20; ++rep) EXPECT_EQ(draws.draw_execute(false), 1);
}

}  // namespace
}  // namespace shark_draws_test

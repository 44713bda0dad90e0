// DataSys: the turret levels ranked by their opening rates, over Fish_TurretLevelCFG rows
// filled in memory.
#include <gtest/gtest.h>

#include "game_brinemor/systems/data/data_sys.h"
#include "game_brinemor/tables/fish_turretlevelcfg.h"

namespace data_sys_test {
namespace {

// Sorted, the rates are 100, 100, 200 at positions 0 to 2. The repeated 100 answers its last
// position, 1, for both of its levels, and 200 answers 2.
TEST(DataSys, RanksTheOpeningRatesWithARepeatedRateAtItsLastPosition) {
  // The table is a process-wide singleton, so rows left by another test are cleared before
  // filling.
  auto& rows = Fish_TurretLevelCFG::instance()->getMapData();
  rows.clear();
  const int rates[][2] = {{1, 100}, {2, 100}, {3, 200}};
  for (const auto& [id, rate] : rates) {
    Fish_TurretLevelCFGData row;
    row.mID = id;
    row.mOpenRate = rate;
    rows[id] = row;
  }
  DataSys data;
  data.init();
  rows.clear();  // the ranking keeps what init read

  struct lookup_case {
    const char* name;
    int answer;
    int expected;
  };
  // An unknown level or rate answers -1, and a position outside 0 to 2 answers rate 0.
  const lookup_case cases[] = {
      {"level 1", data.levelIndex(1), 1},      {"level 2", data.levelIndex(2), 1},
      {"level 3", data.levelIndex(3), 2},      {"unknown level", data.levelIndex(9), -1},
      {"rate 100", data.rateIndex(100), 1},    {"rate 200", data.rateIndex(200), 2},
      {"unknown rate", data.rateIndex(150), -1}, {"rate at 0", data.rateAt(0), 100},
      {"rate at 2", data.rateAt(2), 200},      {"rate at -1", data.rateAt(-1), 0},
      {"rate at 3", data.rateAt(3), 0},
  };
  for (const lookup_case& c : cases) EXPECT_EQ(c.answer, c.expected) << c.name;
  // Both ends count: 100 is level 1's own rate and 200 is level 3's, while 200 lies above level
  // 2's 100.
  EXPECT_TRUE(data.isRateBetweenLevels(1, 2, 100));
  EXPECT_TRUE(data.isRateBetweenLevels(1, 3, 200));
  EXPECT_FALSE(data.isRateBetweenLevels(1, 2, 200));
  EXPECT_EQ(data.get_sys_type(), 14);
}

}  // namespace
}  // namespace data_sys_test

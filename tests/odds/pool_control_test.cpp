// The pool control as tables of cases: the ladder's rung by deviation, the deviation of a
// room's figures, and the two refreshes with their untouched outputs.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "game_brinemor/odds/pool_control.h"
#include "odds_settings.h"
#include "sshare/frame/logger.h"

namespace {

using odds::odds_key;

// The last two arguments matter to the ladder: the threshold, in percent of deviation, and the
// coefficient the rung gives.
Fish_FieldParameterData row(int32_t id, int32_t room, int32_t type, int32_t rate_of_return, int32_t probability) {
  return Fish_FieldParameterData{id, room, type, 0, rate_of_return, probability};
}

// The ladder (1: 0, 120), (2: 80, 100), (3: 120, 90) of one room and pool.
odds::pool_ladder three_rungs(int32_t room, int32_t type) {
  odds::pool_ladder ladder;
  for (const Fish_FieldParameterData& r : {row(1, room, type, 0, 120), row(2, room, type, 80, 100),
                                           row(3, room, type, 120, 90)})
    ladder[r.mID] = r;
  return ladder;
}

// Counts the error lines while it lives.
class error_count final : public CLOG {
 public:
  // Keeps the logger it displaces and puts it back at the end of the scope, so errors logged
  // earlier in a test are not counted.
  error_count() : before_(get_logger()) { set_logger(this); }
  ~error_count() override { set_logger(before_); }
  void errorFmt(const char*, ...) override { ++count; }
  int count = 0;

 private:
  CLOG* before_;
};

TEST(PoolLadder, DeviationPicksTheFirstRungBelowIt) {
  const odds::pool_ladder ladder = three_rungs(7, 1);
  struct rung_case {
    double deviation;
    int32_t id, coefficient;
  };
  // Thresholds are percents: 1.3 is 130, above 120, so rung 3; 1.0 is above 80 only, so rung 2;
  // 0.5 is above 0, so rung 1. -0.2 is above none of them and falls back to the lowest id.
  const rung_case cases[] = {
      {1.3, 3, 90}, {1.0, 2, 100}, {0.5, 1, 120}, {-0.2, 1, 120},
      {1.2, 2, 100},  // equal to threshold 120: not that rung
  };
  for (const rung_case& c : cases) {
    const std::optional<odds::ladder_rung> rung = odds::pick_rung(ladder, c.deviation);
    ASSERT_TRUE(rung) << c.deviation;
    EXPECT_EQ(rung->id, c.id) << c.deviation;
    EXPECT_EQ(rung->coefficient, c.coefficient) << c.deviation;
  }
  odds::pool_ladder zero = ladder;
  // 1.3 still matches rung 3, but a coefficient of 0 is not used and rung 1 with its 120 takes its
  // place. Only an empty ladder gives no rung at all.
  zero[3].mProbability = 0;
  const std::optional<odds::ladder_rung> fallback = odds::pick_rung(zero, 1.3);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->id, 1);
  EXPECT_EQ(fallback->coefficient, 120);
  EXPECT_FALSE(odds::pick_rung(odds::pool_ladder{}, 1.0));
}

TEST(PoolLadder, DeviationOfTheFigures) {
  // The margin is (1000 - 900) / 1000 = 0.1, and against the expected 5 % that is 0.1 / 0.05 =
  // 2.0. The fix factor scales the result, so 0.5 makes it 1.0.
  const std::optional<double> d = odds::pool_deviation(1, 1000, 900, 1.0, 5);
  ASSERT_TRUE(d);
  EXPECT_DOUBLE_EQ(*d, 2.0);
  EXPECT_DOUBLE_EQ(*odds::pool_deviation(1, 1000, 900, 0.5, 5), 1.0);
  // Without income there is no margin to compute, so there is no deviation either.
  EXPECT_FALSE(odds::pool_deviation(1, 0, 900, 1.0, 5));
  error_count errors;
  EXPECT_FALSE(odds::pool_deviation(1, 1000, 900, 1.0, 0));
  EXPECT_FALSE(odds::pool_deviation(1, 1000, 900, 1.0, -5));
  // One line for the rate of 0 and one for -5: an expected rate must be positive.
  EXPECT_EQ(errors.count, 2);
}

class PoolRefresh : public ::testing::Test {
 protected:
  void SetUp() override {
    odds_test::set_setting(odds_key::PoolNumberBullets, 200);
    params.clear();
    // Rooms 1 and 4 get play-pool rows as well. When they yield no play-pool coefficient below,
    // the rule about the room is the reason and not a lack of rows.
    for (int32_t room : {1, 3, 4}) {
      for (int32_t type : {odds::pool_params::kBigPoolType, odds::pool_params::kPlayPoolType}) {
        for (const auto& [id, r] : three_rungs(room, type)) params.add(r);
      }
    }
  }
  odds::pool_params params;
};

TEST_F(PoolRefresh, BothPoolsByRoomAndFigures) {
  struct refresh_case {
    const char* name;
    odds::pool_figures room;
    int32_t big, bullets, play;  // -1: the output stays as the caller set it
  };
  // Deviations: 1000/900 over 5 % is 2.0 (rung 3), 1000/1100 is -2.0 (fallback rung 1).
  const refresh_case cases[] = {
      {"room 3: both pools", {3, 1000, 900, 1000, 900, 5, 1.0}, 90, 200, 90},
      {"room 3: fallback rung still writes the bullets", {3, 1000, 1100, 1000, 1100, 5, 1.0}, 120, 200, 120},
      {"play-pool fix 0.5 halves the deviation", {3, 0, 0, 1000, 900, 5, 0.5}, -1, -1, 100},
      {"room 1: no play-pool coefficient", {1, 1000, 900, 1000, 900, 5, 1.0}, 90, 200, -1},
      {"room 4: no play-pool coefficient", {4, 1000, 900, 1000, 900, 5, 1.0}, 90, 200, -1},
      {"no income: outputs stay", {3, 0, 900, 0, 900, 5, 1.0}, -1, -1, -1},
      {"room without rows: outputs stay", {8, 1000, 900, 1000, 900, 5, 1.0}, -1, -1, -1},
  };
  for (const refresh_case& c : cases) {
    int32_t big = -1, bullets = -1, play = -1;
    // The result is 0 even when no output was written, so only the outputs, set to -1 before each
    // case, show whether a coefficient was found.
    EXPECT_EQ(odds::refresh_big_pool_ctrl(c.room, params, big, bullets), 0) << c.name;
    EXPECT_EQ(odds::refresh_play_pool_ctrl(c.room, params, play), 0) << c.name;
    EXPECT_EQ(big, c.big) << c.name;
    EXPECT_EQ(bullets, c.bullets) << c.name;
    EXPECT_EQ(play, c.play) << c.name;
  }
}

TEST_F(PoolRefresh, ExpectedRateOfZeroGivesNoCoefficient) {
  error_count errors;
  int32_t big = 7, bullets = 7, play = 7;
  const odds::pool_figures room{3, 1000, 900, 1000, 900, 0, 1.0};
  (void)odds::refresh_big_pool_ctrl(room, params, big, bullets);
  (void)odds::refresh_play_pool_ctrl(room, params, play);
  EXPECT_EQ(big, 7);
  EXPECT_EQ(bullets, 7);
  EXPECT_EQ(play, 7);
  // Each of the two refreshes logs its own error.
  EXPECT_EQ(errors.count, 2);
}

// Records the info lines while it lives.
class info_lines final : public CLOG {
 public:
  // Takes over as the logger for its scope; the earlier one returns in the destructor.
  info_lines() : before_(get_logger()) { set_logger(this); }
  ~info_lines() override { set_logger(before_); }
  void infoFmt(const char* fmt, ...) override {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    lines.emplace_back(text);
  }
  std::vector<std::string> lines;

 private:
  CLOG* before_;
};

TEST_F(PoolRefresh, TraceLinesOnlyWhileWatching) {
  struct trace_case {
    const char* name;
    odds::pool_figures room;
    std::vector<std::string> lines;
  };
  // The last figure turns the trace on. A pool writes its figures first and then the rung with its
  // coefficient. In the last case the play pool has no income, so it leaves no line although the
  // room is watched.
  const trace_case cases[] = {
      {"not watching: silent", {3, 1000, 900, 1000, 900, 5, 1.0, false}, {}},
      {"matched rung",
       {3, 1000, 900, 1000, 900, 5, 1.0, true},
       {"roomid:3 刷新大水池控制 当前盈利率:0.100000 期望盈利率0.050000 盈利率偏差:2.000000",
        "roomid:3 大水池定档id:3 控制系数:90",
        "roomid:3 刷新玩法池控制 玩法池收入:1000 玩法池支出:900 当前盈利率:0.100000 期望盈利率0.050000 "
        "盈利率偏差:2.000000",
        "roomid:3 玩法池定档id:3 控制系数:90"}},
      {"no rung below: the lowest",
       {3, 1000, 1100, 0, 0, 5, 1.0, true},
       {"roomid:3 刷新大水池控制 当前盈利率:-0.100000 期望盈利率0.050000 盈利率偏差:-2.000000",
        "roomid:3 大水池定档id:1 控制系数:120"}},
  };
  for (const trace_case& c : cases) {
    info_lines log;
    int32_t big = -1, bullets = -1, play = -1;
    (void)odds::refresh_big_pool_ctrl(c.room, params, big, bullets);
    (void)odds::refresh_play_pool_ctrl(c.room, params, play);
    // Compares the whole list, so a further line, a changed order or another number of decimals
    // fails the case.
    EXPECT_EQ(log.lines, c.lines) << c.name;
  }
  // A matched rung of "Probability" 0 is traced, then the lowest that replaces it.
  odds::pool_ladder ladder = three_rungs(3, odds::pool_params::kBigPoolType);
  odds::pool_params zero;
  // The binding copies the row, so setting its coefficient to 0 leaves `ladder` as it was.
  for (auto [id, r] : ladder) {
    if (id == 3) r.mProbability = 0;
    zero.add(r);
  }
  info_lines log;
  int32_t big = -1, bullets = -1;
  (void)odds::refresh_big_pool_ctrl({3, 1000, 900, 0, 0, 5, 1.0, true}, zero, big, bullets);
  // Ends the test here if there are fewer lines, since the next two checks index into the list.
  // The first line holds the figures.
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[1], "roomid:3 大水池定档id:3 控制系数:0");
  EXPECT_EQ(log.lines[2], "roomid:3 大水池定档id:1 控制系数:120");
  // The output takes the coefficient of the replacing rung, not the 0 that was traced before it.
  EXPECT_EQ(big, 120);
}

TEST(PoolParams, LoadSortsRowsByPoolRoomAndId) {
  // A table of the test's own, so the rows of the shared one are not touched.
  Fish_FieldParameter table;
  for (const Fish_FieldParameterData& r :
       {row(11, 2, 1, 0, 120), row(12, 2, 2, 0, 110), row(13, 2, 3, 0, 100), row(14, 5, 1, 50, 90)})
    table.mMapData[r.mID] = r;
  odds::pool_params params;
  params.load(table);
  ASSERT_TRUE(params.big_pool(2));
  EXPECT_EQ(params.big_pool(2)->size(), 1u);
  EXPECT_EQ(params.big_pool(2)->begin()->second.mProbability, 120);
  ASSERT_TRUE(params.play_pool(2));
  // A ladder is keyed by row id, so its first key is the id of the room's only row of type 2.
  EXPECT_EQ(params.play_pool(2)->begin()->first, 12);
  ASSERT_TRUE(params.big_pool(5));
  // Room 5 has a row of type 1 only, and a pool without rows has no ladder, not an empty one.
  EXPECT_FALSE(params.play_pool(5));
  // BuffType 3 is in neither map; a reload replaces what was there.
  table.mMapData.clear();
  // The one row left has type 3, so room 2 must lose both ladders; either would remain if load()
  // added to what it held.
  table.mMapData[13] = row(13, 2, 3, 0, 100);
  params.load(table);
  EXPECT_FALSE(params.big_pool(2));
  EXPECT_FALSE(params.play_pool(2));
}

}  // namespace

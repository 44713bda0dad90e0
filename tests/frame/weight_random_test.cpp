/*
 * Checks a picker that draws an index in proportion to its weights and can hand out a value held
 * at that index. init takes the weights and, if given, the values; a refused init leaves the
 * earlier ones in use. An index of weight zero must not be drawn, and with no weight above zero a
 * draw reports -1.
 */
#include <gtest/gtest.h>

#include <array>

#include "sshare/frame/weight_random.h"

namespace {

TEST(WeightRandom, ZeroWeightNeverPickedAndShareFollowsWeights) {
  WeightRandom picker;
  ASSERT_TRUE(picker.init({10, 0, 30}));
  std::array<int, 3> counts{};
  const int draws = 40000;
  for (int i = 0; i < draws; ++i) {
    int index = picker.randIndex();
    ASSERT_GE(index, 0);
    ASSERT_LE(index, 2);
    ++counts[index];
  }
  EXPECT_EQ(counts[1], 0);
  // The share is 10 of 40. Over 40000 draws its standard deviation is about 0.002, so a margin of
  // 0.02 does not fail by chance.
  EXPECT_NEAR(counts[0] / double(draws), 0.25, 0.02);
  EXPECT_NEAR(counts[2] / double(draws), 0.75, 0.02);

  mt19937 engine(42);
  for (int i = 0; i < 1000; ++i) EXPECT_NE(picker.randIndexWith(&engine), 1);
}

TEST(WeightRandom, InitFailuresKeepStateAndValuesSurviveReinit) {
  WeightRandom picker;
  EXPECT_FALSE(picker.init({}));
  int value = -1;
  ASSERT_TRUE(picker.init({1}));
  EXPECT_FALSE(picker.randValue(&value)) << "no values held";
  EXPECT_EQ(value, -1);

  std::vector<int> values{7};
  ASSERT_TRUE(picker.init({5}, &values));
  std::vector<int> two{7, 8};
  EXPECT_FALSE(picker.init({5}, &two)) << "count mismatch";
  ASSERT_TRUE(picker.randValue(&value));
  EXPECT_EQ(value, 7);

  ASSERT_TRUE(picker.init({0, 3})) << "new weights, values kept";
  // Weight 0 rules out index 0, so each draw lands on index 1, for which no value is held.
  EXPECT_FALSE(picker.randValue(&value)) << "index 1 is beyond the one held value";
  EXPECT_TRUE(picker.getValue(0, &value));
  EXPECT_FALSE(picker.getValue(-1, &value));
}

TEST(WeightRandom, AllZeroWeightsPickNothing) {
  WeightRandom picker;
  std::vector<int> values{1, 2};
  // Weights that are all zero are accepted, unlike an empty list.
  ASSERT_TRUE(picker.init({0, 0}, &values));
  int value = -1;
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(picker.randIndex(), -1);
    EXPECT_FALSE(picker.randValue(&value));
  }
  EXPECT_EQ(value, -1);
}

}  // namespace

// The feature tables of the special rooms, matches and small games: each fixture loads with its key and attributes, and the edge
// cases their readers rely on.
#include <gtest/gtest.h>

#include "game_brinemor/tables/fish_activitykillcrablifevaluecfg.h"
#include "game_brinemor/tables/fish_activitykillcrablotterycfg.h"
#include "game_brinemor/tables/fish_activitykillcrabrankrewardcfg.h"
#include "game_brinemor/tables/fish_arenafreerankingcfg.h"
#include "game_brinemor/tables/fish_arenarankingcfg.h"
#include "game_brinemor/tables/fish_arenataskcfg.h"
#include "game_brinemor/tables/fish_arenaturretcfg.h"
#include "game_brinemor/tables/fish_dicefishcfg.h"
#include "game_brinemor/tables/fish_fishchubaocfg.h"
#include "game_brinemor/tables/fish_fishrankcfg.h"
#include "game_brinemor/tables/fish_fishrankrankingcfg.h"
#include "game_brinemor/tables/fish_freelotterycfg.h"
#include "game_brinemor/tables/fish_giantsharkbomber.h"
#include "game_brinemor/tables/fish_giantsharkcardreward.h"
#include "game_brinemor/tables/fish_giantsharkimmediatedecapitation.h"
#include "game_brinemor/tables/fish_giantsharkintegral.h"
#include "game_brinemor/tables/fish_giantsharklevel.h"
#include "game_brinemor/tables/fish_giantsharkranking.h"
#include "game_brinemor/tables/fish_goldenturtlefishcfg.h"
#include "game_brinemor/tables/fish_goldenturtlehitcfg.h"
#include "game_brinemor/tables/fish_goldenturtletaskcfg.h"
#include "game_brinemor/tables/fish_grandprixrankingcfg.h"
#include "game_brinemor/tables/fish_intermediatevipexchange.h"
#include "game_brinemor/tables/fish_jukuncardcfg.h"
#include "game_brinemor/tables/fish_jukuneggcfg.h"
#include "game_brinemor/tables/fish_jukunfuhuajifencfg.h"
#include "game_brinemor/tables/fish_jukunpaihangcfg.h"
#include "game_brinemor/tables/fish_jukunshopcfg.h"
#include "game_brinemor/tables/fish_luckydrawcfg.h"
#include "game_brinemor/tables/fish_rankpointparam.h"
#include "game_brinemor/tables/fish_redpackagelotterycfg.h"
#include "game_brinemor/tables/fish_seniordividejackpotcfg.h"
#include "game_brinemor/tables/fish_seniordrawcfg.h"
#include "game_brinemor/tables/fish_senioritemdropcfg.h"
#include "game_brinemor/tables/fish_senioritemexchangecfg.h"
#include "table_checks.h"
#include "table_test_support.h"

namespace {

using namespace table_test;

// The function-local static makes the load run once per process, on the first call, and later
// calls hand back the same report. Each test that needs the rows calls this first, so it also
// works when run alone or in another order. The rows live in table singletons shared by the tests,
// so a test that alters a table has to put its rows back: no later call here will reload them.
const LoadReport& loadFeatureTables() {
  static const LoadReport report = loadFromFixtures(loadersOf(table_family::feature));
  return report;
}

TEST(FeatureTables, EveryFixtureLoads) {
  const LoadReport& report = loadFeatureTables();
  // gtest evaluates the streamed message only when the check fails, so front() is reached only
  // when the list has an element. The same holds for the errors check below.
  EXPECT_TRUE(report.failed.empty()) << report.failed.front();
  // In the game table tests a repeated key prints a "data refind" line, so empty output here also
  // means that no feature fixture repeats a key.
  EXPECT_EQ(report.printed, "");
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
}

TEST(FeatureTables, KeysAndAttributes) {
  loadFeatureTables();
  // Ahead of the reader edge cases, expected values carry their row key: row 2 holds numbers from
  // 200 up, texts ending in "-2" and lists starting with 2, so a value taken from row 1 cannot
  // match. Among the edge cases, an empty text list and a list of one empty text are different
  // results: mAwardItem1 expects TextList{""}, one entry, while mPinValue of row 3 expects an
  // IntList with no entries.
  const std::vector<FieldCheck> checks = {
      FIELD(Fish_ArenaRankingCFG, 2, mLimit, 206),
      FIELD(Fish_ArenaFreeRankingCFG, 2, mRewardCount, 205),
      FIELD(Fish_ArenaTaskCFG, 2, mTaskRewardDesc2, "t8-2"),
      FIELD(Fish_ArenaTurretCFG, 2, mArenaIntegral, 202),
      FIELD(Fish_ActivityKillCrabLifeValueCFG, 2, mNextLife, 204),
      FIELD(Fish_ActivityKillCrabLifeValueCFG, 1, mRewardItem, IntList{1, 2}),
      FIELD(Fish_ActivityKillCrabLotteryCFG, 2, mDisplayICON, "t10-2"),
      FIELD(Fish_ActivityKillCrabLotteryCFG, 1, mAwardItemIDs, IntList{1, 2}),
      FIELD(Fish_ActivityKillCrabRankRewardCFG, 2, mRewardCount, IntList{2, 4}),
      FIELD(Fish_ActivityKillCrabRankRewardCFG, 1, mRewardList, IntList{1, 3}),
      FIELD(Fish_DiceFishCFG, 2, mProbability, 202),
      FIELD(Fish_FishChuBaoCFG, 2, mGearName, "t8-2"),
      FIELD(Fish_FishChuBaoCFG, 1, mGivenReward, IntList{1, 7}),
      FIELD(Fish_FishRankCFG, 2, mResources, "t11-2"),
      FIELD(Fish_FishRankCFG, 1, mRankName, "t1-1"),
      FIELD(Fish_FishRankRankingCFG, 2, mRewardCount, IntList{2, 4}),
      FIELD(Fish_FishRankRankingCFG, 1, mRewardItme, IntList{1, 3}),
      FIELD(Fish_FreeLotteryCFG, 2, mAwardItem6, TextList{"a9", "b2"}),
      FIELD(Fish_FreeLotteryCFG, 1, mInfo, "t1-1"),
      FIELD(Fish_GrandPrixRankingCFG, 2, mRewardList, IntList{2, 4}),
      FIELD(Fish_RedPackagelotteryCFG, 2, mWeight, 203),
      FIELD(Fish_GiantSharkBomber, 2, mGiftPointFloat, IntList{2, 9}),
      FIELD(Fish_GiantSharkBomber, 1, mName, "t1-1"),
      FIELD(Fish_GiantSharkCardReward, 2, mWeight, 204),
      FIELD(Fish_GiantSharkImmediateDecapitation, 2, mDisplayCardType, "t9-2"),
      FIELD(Fish_GiantSharkImmediateDecapitation, 1, mName, "t1-1"),
      FIELD(Fish_GiantSharkIntegral, 2, mOnListWeight1, 220),
      FIELD(Fish_GiantSharkIntegral, 1, mName, "t1-1"),
      FIELD(Fish_GiantSharkLevel, 2, mIntegralAddition, 205),
      FIELD(Fish_GiantSharkRanking, 2, mLimit, 204),
      FIELD(Fish_GiantSharkRanking, 1, mRewardList, IntList{1, 3}),
      FIELD(Fish_GoldenTurtleFishCFG, 2, mweight, 205),
      FIELD(Fish_GoldenTurtleHitCFG, 2, mCoefficient, 204),
      FIELD(Fish_GoldenTurtleTaskCFG, 2, mAwardItemCounts, 206),
      FIELD(Fish_GoldenTurtleTaskCFG, 1, mDesc, "t1-1"),
      FIELD(Fish_JuKunCardCFG, 2, mWeight, 202),
      FIELD(Fish_JuKunCardCFG, 1, mName, "t1-1"),
      FIELD(Fish_JuKunEggCFG, 2, mResource, "t7-2"),
      FIELD(Fish_JuKunFuHuaJiFenCFG, 2, mBonusPoints, IntList{2, 4}),
      FIELD(Fish_JuKunPaiHangCFG, 2, mReward, IntList{2, 5}),
      FIELD(Fish_JuKunShopCFG, 2, mWeight, 206),
      FIELD(Fish_JuKunShopCFG, 1, mShopName, "t2-1"),
      FIELD(Fish_SeniorDivideJackpotCFG, 2, mDivideJackpotMax, 204),
      FIELD(Fish_SeniorDrawCFG, 2, mLotteryProbability, 204),
      FIELD(Fish_SeniorDrawCFG, 1, mGraphicalId, IntList{1, 2}),
      FIELD(Fish_SeniorItemDropCFG, 2, mDropCount, IntList{2, 4}),
      FIELD(Fish_SeniorItemExchangeCFG, 2, mExchangeItemWeight, IntList{2, 6}),
      FIELD(Fish_SeniorItemExchangeCFG, 1, mItemId, IntList{1, 2}),
      FIELD(Fish_IntermediateVipExchange, 2, mItemcount, 204),
      FIELD(Fish_RankPointParam, 2, mMax, 206),
      // Edge cases of the readers.
      FIELD(Fish_FishRankCFG, 1, mIntegral, "5000000000"),
      FIELD(Fish_FreeLotteryCFG, 1, mAwardItem1, TextList{""}),
      FIELD(Fish_GrandPrixRankingCFG, 1, mRewardList, IntList{5, 100, 6, 2}),
      FIELD(Fish_ArenaRankingCFG, 1, mRewardItem, IntList{5, 6}),
      FIELD(Fish_ArenaRankingCFG, 1, mRewardCount, IntList{100, 2}),
      FIELD(Fish_ArenaTaskCFG, 1, mTaskDesc, "击杀金鲨 10 条"),
      FIELD(Fish_ActivityKillCrabLotteryCFG, 1, mAwardWeight, IntList{10, 30}),
      FIELD(Fish_ActivityKillCrabLotteryCFG, 1, mDisplayICON, ""),
      FIELD(Fish_GiantSharkBomber, 1, mGoldFloat, IntList{1, 20}),
      FIELD(Fish_GiantSharkBomber, 2, mGoldFloat, IntList{100, 200, 300}),
      FIELD(Fish_GiantSharkLevel, 1, mLevel, IntList{100}),
      FIELD(Fish_GoldenTurtleTaskCFG, 1, mAwardItemIDs, 1001),
      FIELD(Fish_JuKunFuHuaJiFenCFG, 1, mBonusPoints, IntList{5}),
      FIELD(Fish_SeniorItemDropCFG, 1, mTurret, IntList{100, 200}),
      FIELD(Fish_LuckyDrawCFG, 1, mPinValue, IntList{1000, 5000}),
      FIELD(Fish_LuckyDrawCFG, 3, mPinValue, IntList{}),
      FIELD(Fish_LuckyDrawCFG, 3, mNoChipProb, IntList{90, 95}),
  };
  // The fields are read here, when actual() runs, and not while the list is built. EXPECT_EQ does
  // not stop the loop, so one run reports all the mismatches, each with its table and field.
  for (const auto& check : checks) {
    EXPECT_EQ(check.actual(), check.expected) << check.table << " " << check.what;
  }
}

// The score is stored as text and converted by readInt64 at the point of use. 5000000000 is above
// the 32-bit limit of 2147483647; cut to 32 bits it would come out as 705032704, which is what row
// 1 guards against. Row 2 covers a score that reads as 0. Both rows are dereferenced directly, so
// the fixtures must be loaded first.
TEST(FeatureTables, QualifyingScoreIsSixtyFourBits) {
  loadFeatureTables();
  EXPECT_EQ(xml_table::readInt64(Fish_FishRankCFG::instance()->getData(1)->mIntegral), 5000000000LL);
  EXPECT_EQ(xml_table::readInt64(Fish_FishRankCFG::instance()->getData(2)->mIntegral), 0);
}

TEST(FeatureTables, RankingLengthIsNotCutToEightBits) {
  loadFeatureTables();
  auto& rows = Fish_GiantSharkRanking::instance()->getMapData();
  // 300 does not fit in eight bits: a narrowed result would be 300 - 256 = 44. The predicate
  // accepts each row, so this is the maximum over the whole table.
  EXPECT_EQ(xml_table::largestEndRank(rows, [](const auto&) { return true; }), 300);
  // The predicate picks the rows before the maximum is taken. With only row 1 admitted the answer
  // drops to 10, so the 300 above comes from another row.
  EXPECT_EQ(xml_table::largestEndRank(rows, [](const auto& row) { return row.mID == 1; }), 10);
  // When no row passes the predicate the result is 0, which a caller can use as an empty ranking
  // length.
  EXPECT_EQ(xml_table::largestEndRank(rows, [](const auto&) { return false; }), 0);
}

// Reduces a group to its row indexes so that content and order can be compared in one check. A
// null group becomes an empty vector, so this helper cannot tell a missing star from an empty
// group; a test that cares must look at the pointer itself.
std::vector<int> indexesOf(const LuckyDrawStarIndex::Rows* rows) {
  std::vector<int> out;
  if (rows) {
    for (const auto& row : *rows) out.push_back(row.mIndex);
  }
  return out;
}

TEST(FeatureTables, LuckyDrawStarIndexGroupsRowsInKeyOrder) {
  loadFeatureTables();
  LuckyDrawStarIndex index;
  EXPECT_TRUE(LuckyDrawStarIndex::build(index));
  // Rows 1 and 3 share star 0 although row 2, of star 1, lies between them: grouping keeps
  // ascending key order inside each star. The parentheses around the vector are needed because the
  // preprocessor would otherwise split the macro arguments at the comma inside the braces.
  EXPECT_EQ(indexesOf(index.rowsOf(0)), (std::vector<int>{1, 3}));
  EXPECT_EQ(indexesOf(index.rowsOf(1)), (std::vector<int>{2}));
  // A star that no row uses gives a null pointer, not an empty group, so callers must test the
  // result before using it.
  EXPECT_EQ(index.rowsOf(2), nullptr);
  EXPECT_EQ(index.rowsOf(0)->front().mNormalProb, (IntList{10, 20}));
}

TEST(FeatureTables, LuckyDrawStarIndexSkipsMissingKeys) {
  auto* table = Fish_LuckyDrawCFG::instance();
  // auto drops the reference, so this is a copy of the rows that survives the clear below. If no
  // test has loaded the fixtures yet, the copy is empty, and restoring it leaves the table ready
  // for that first load.
  const auto kept = table->getMapData();
  ErrorLog log;
  {
    table->getMapData().clear();
    LuckyDrawStarIndex index;
    EXPECT_TRUE(LuckyDrawStarIndex::build(index));  // no rows: an empty index
    EXPECT_TRUE(index.starMap().empty());
  }
  // The table was emptied above, so the index built next sees only the rows of this file.
  ASSERT_TRUE(table->loadFile(fixtureRoot() + "Fish_LuckyDrawCFG_gap.xml"));
  LuckyDrawStarIndex index;
  // The walk goes by key up to the number of rows, not up to the largest key. A hole makes build
  // return false, yet the rows it did find are still grouped, as the next two checks show: 1 and 2
  // under star 0, 3 under star 1.
  EXPECT_FALSE(LuckyDrawStarIndex::build(index));  // keys 1 to 4: no row 4, row 10 unseen
  EXPECT_EQ(indexesOf(index.rowsOf(0)), (std::vector<int>{1, 2}));
  EXPECT_EQ(indexesOf(index.rowsOf(1)), (std::vector<int>{3}));
  EXPECT_TRUE(log.contains("Fish_LuckyDrawCFG") && log.contains("no row 4"));
  // Puts the saved rows back for the tests that follow, since the loading helper keeps its first
  // report and would not load the file again.
  table->getMapData() = kept;
}

}  // namespace

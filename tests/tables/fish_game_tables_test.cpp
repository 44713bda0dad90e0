// The game's fish, room, turret, balance, bullet, shop and special-room tables: each
// fixture loads with its key and attributes, the edge cases their readers rely on, and
// the out-fish parameters that Fish_BaseInfo sets.
#include <gtest/gtest.h>

#include "game_brinemor/tables/odds2_buff.h"
#include "game_brinemor/tables/odds2_daybuff.h"
#include "game_brinemor/tables/odds2_hitcoefficient.h"
#include "game_brinemor/tables/odds2_info.h"
#include "game_brinemor/tables/odds2_profit.h"
#include "game_brinemor/tables/odds2_room.h"
#include "game_brinemor/tables/odds2_vip.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_buffcfg.h"
#include "game_brinemor/tables/fish_bulletcfg.h"
#include "game_brinemor/tables/fish_bulletheadcfg.h"
#include "game_brinemor/tables/fish_fieldparameter.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_generatorcfg.h"
#include "game_brinemor/tables/fish_giftcfg.h"
#include "game_brinemor/tables/fish_intermediateexchange.h"
#include "game_brinemor/tables/fish_intermediateranking.h"
#include "game_brinemor/tables/fish_largefishcfg.h"
#include "game_brinemor/tables/fish_normaloutfishactivitycfg.h"
#include "game_brinemor/tables/fish_normaloutfishcfg.h"
#include "game_brinemor/tables/fish_oddscfg.h"
#include "game_brinemor/tables/fish_pirateoutfishcfg.h"
#include "game_brinemor/tables/fish_robotcfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_routegroupcfg.h"
#include "game_brinemor/tables/fish_scenecfg.h"
#include "game_brinemor/tables/fish_seniormonkeyfishcfg.h"
#include "game_brinemor/tables/fish_seniorprizeweight.h"
#include "game_brinemor/tables/fish_seniorrankingcfg.h"
#include "game_brinemor/tables/fish_shellcfg.h"
#include "game_brinemor/tables/fish_shellitemcfg.h"
#include "game_brinemor/tables/fish_shopcfg.h"
#include "game_brinemor/tables/fish_southseatreasurehuntentercfg.h"
#include "game_brinemor/tables/fish_southseatreasurehuntrewardcfg.h"
#include "game_brinemor/tables/fish_squamadragonarrowcfg.h"
#include "game_brinemor/tables/fish_squamadragonslayercfg.h"
#include "game_brinemor/tables/fish_squamaexchangecfg.h"
#include "game_brinemor/tables/fish_squamarankrewardcfg.h"
#include "game_brinemor/tables/fish_telephonebilldropcfg.h"
#include "game_brinemor/tables/fish_therioneventweightcfg.h"
#include "game_brinemor/tables/fish_therionintegralcfg.h"
#include "game_brinemor/tables/fish_therionlevelcfg.h"
#include "game_brinemor/tables/fish_therionrankingcfg.h"
#include "game_brinemor/tables/fish_theriontreasurecfg.h"
#include "game_brinemor/tables/fish_torpedorankrewardcfg.h"
#include "game_brinemor/tables/fish_torpedorankshortlistedcfg.h"
#include "game_brinemor/tables/fish_torpedoranktype.h"
#include "game_brinemor/tables/fish_turretcfg.h"
#include "game_brinemor/tables/fish_turretlevelcfg.h"
#include "game_brinemor/tables/fish_turretsetcfg.h"
#include "game_brinemor/tables/fish_turretskillcfg.h"
#include "game_brinemor/tables/fish_turretskillwing.h"
#include "game_brinemor/tables/fish_turretwingcfg.h"
#include "table_checks.h"
#include "table_test_support.h"

namespace {

using namespace table_test;

// Loads the tables of the game family once per process and keeps the report. The tests below need
// the report, the rows left in the table singletons, or both, and calling this first makes them
// independent of which test runs earlier. The report describes that single load; errors from later
// loads, such as the room file test's, are caught by a separate ErrorLog.
const LoadReport& loadGameTables() {
  static const LoadReport report = loadFromFixtures(loadersOf(table_family::game));
  return report;
}

TEST(GameTables, EveryFixtureLoadsAndDuplicatesKeepTheFirstRow) {
  const LoadReport& report = loadGameTables();
  // An empty failure list next to the four errors checked below shows the policy of the loaders: a
  // repeated key or an unreadable field is reported, but the table still counts as loaded and its
  // other rows remain usable.
  EXPECT_TRUE(report.failed.empty()) << report.failed.front();
  // The fixtures of Fish_TurretSetCFG, Fish_ShopCFG and Fish_GiftCFG end with a second row 1;
  // Fish_FishCFG's row 1 has a CanNetHit of "TRUE", which does not read as a bool.
  EXPECT_EQ(report.printed, "data refind:1\ndata refind:1\ndata refind:1\n");
  // Three repeated keys and one unreadable bool make four. The exact count rules out an unexpected
  // fifth error, which the text search below would not notice, and ASSERT ends the test here
  // because the search means little when the count is off.
  ASSERT_EQ(report.errors.size(), 4u);
  // The first three texts are the uniqueness conditions that the repeated rows break. Each of the
  // three tables is keyed by a different field, mID, mShopID or mTurret, so the texts tell them
  // apart without a table name. The last text names table, row, field and the rejected value,
  // which is what someone correcting the data needs.
  const std::vector<std::string> named = {"mMapData.find(data.mID) == mMapData.end()",
                                          "mMapData.find(data.mShopID) == mMapData.end()",
                                          "mMapData.find(data.mTurret) == mMapData.end()",
                                          "table Fish_FishCFG: row 1: field CanNetHit: \"TRUE\""};
  // Looks for each text in any error line, so the order in which the tables load does not matter.
  // Once found is true it stays true, and the streamed text says which message is absent.
  for (const auto& text : named) {
    bool found = false;
    for (const auto& line : report.errors) found = found || line.find(text) != std::string::npos;
    EXPECT_TRUE(found) << text;
  }
}

TEST(GameTables, KeysAndAttributes) {
  loadGameTables();
  // Most entries address rows 1 and 2, but keys need not be positive or numeric:
  // Fish_TorpedoRankType is read at 0 and -1, and Fish_BaseInfo, Odds2_Info and Fish_RobotCFG by
  // name. The float values, such as 19.5, 0.75 and 1.5, are exact in binary, so plain equality
  // works; a value like 0.1 would need care over its type. An empty piece inside a text list is
  // kept, so mPreloadResource has three entries with the middle one empty. For the tables with a
  // repeated row 1, the values expected are those of the row read first.
  const std::vector<FieldCheck> checks = {
      FIELD(Fish_FishCFG, 2, mKillAndSendScore, 243),
      FIELD(Fish_FishCFG, 1, mFishName, "t1-1"),
      FIELD(Fish_OddsCFG, 2, mSquama, 223),
      FIELD(Fish_OddsCFG, 1, mFishName, "t1-1"),
      FIELD(Fish_FieldParameter, 2, mProbability, 205),
      FIELD(Fish_BuffCFG, 2, mGuideInfo, "t10-2"),
      FIELD(Fish_BuffCFG, 1, mBuffName, "t1-1"),
      FIELD(Fish_LargeFishCFG, 2, mDieTime, 210),
      FIELD(Fish_LargeFishCFG, 1, mName, "t1-1"),
      FIELD(Fish_RoomCFG, 2, mFreeViolentId, IntList{2, 46}),
      FIELD(Fish_RoomCFG, 1, mRoomName, "t2-1"),
      FIELD(Fish_SceneCFG, 2, mIsSpecial, false),
      FIELD(Fish_SceneCFG, 1, mResName, "t1-1"),
      FIELD(Fish_RouteGroupCFG, 2, mRouteIDs, IntList{2, 2}),
      FIELD(Fish_RouteGroupCFG, 1, mGroupName, "t1-1"),
      FIELD(Fish_GeneratorCFG, 2, mParam, IntList{2, 3}),
      FIELD(Fish_GeneratorCFG, 1, mName, "t1-1"),
      FIELD(Fish_NormalOutFishCFG, 2, mGroupMaxFish, 210),
      FIELD(Fish_NormalOutFishCFG, 1, mName, "t1-1"),
      FIELD(Fish_NormalOutFishActivityCFG, 2, mGroupMaxFish, 213),
      FIELD(Fish_NormalOutFishActivityCFG, 1, mRoomList, IntList{1, 2}),
      FIELD(Fish_PirateOutFishCFG, 2, mGroupMaxFish, 208),
      FIELD(Fish_PirateOutFishCFG, 1, mName, "t1-1"),
      FIELD(Fish_TurretLevelCFG, 2, mUnlockDisplayMasks, IntList{2, 19}),
      FIELD(Fish_TurretLevelCFG, 1, mLevelUpIcon, "t5-1"),
      FIELD(Fish_TurretCFG, 2, mFireOffsetY, 210),
      FIELD(Fish_TurretCFG, 1, mName, "t1-1"),
      FIELD(Fish_TurretSetCFG, 2, mAddValue, IntList{2, 30}),
      FIELD(Fish_TurretSetCFG, 1, mName, "t2-1"),
      FIELD(Fish_TurretSkillCFG, 2, mTopValue, 207),
      FIELD(Fish_TurretSkillCFG, 1, mSkillDesc, "t2-1"),
      FIELD(Fish_TurretSkillWing, 2, mTopValue, 207),
      FIELD(Fish_TurretSkillWing, 1, mSkillDesc, "t2-1"),
      FIELD(Fish_TurretWingCFG, 2, mResetValue, 212),
      FIELD(Fish_TurretWingCFG, 1, mName, "t1-1"),
      FIELD(Fish_SeniorMonkeyFishCFG, 2, mweight, 204),
      FIELD(Fish_SeniorPrizeWeight, 2, mJackpotValue, 207),
      FIELD(Fish_SeniorRankingCFG, 2, mLimit, 205),
      FIELD(Fish_SeniorRankingCFG, 1, mRewardList, IntList{1, 4}),
      FIELD(Fish_IntermediateExchange, 2, mOnListWeight, IntList{2, 12}),
      FIELD(Fish_IntermediateRanking, 2, mLimit, 205),
      FIELD(Fish_IntermediateRanking, 1, mRewardList, IntList{1, 4}),
      FIELD(Fish_ShellCFG, 2, mShellItem, IntList{2, 3}),
      FIELD(Fish_ShellItemCFG, 2, mSound, "t3-2"),
      FIELD(Fish_ShellItemCFG, 1, mName, "t1-1"),
      FIELD(Fish_SouthSeaTreasureHuntEnterCFG, 2, mName, "t4-2"),
      FIELD(Fish_SouthSeaTreasureHuntEnterCFG, 1, mEnter1, IntList{1, 1}),
      FIELD(Fish_SouthSeaTreasureHuntRewardCFG, 2, mFirst, 204),
      FIELD(Fish_TelephoneBillDropCFG, 2, mHistoricalCharges, IntList{2, 2}),
      FIELD(Fish_TorpedoRankType, 0, mLimit, IntList{2, 3}),
      FIELD(Fish_TorpedoRankType, -1, mNoticeValue, IntList{1, 2}),
      FIELD(Fish_TorpedoRankRewardCFG, 2, mType, 207),
      FIELD(Fish_TorpedoRankRewardCFG, 1, mRewardList, IntList{1, 5}),
      FIELD(Fish_TorpedoRankShortlistedCFG, 2, mSadLimitScore, 207),
      FIELD(Fish_TorpedoRankShortlistedCFG, 1, mRewardList, IntList{1, 4}),
      FIELD(Fish_ShopCFG, 2, mTurrestId, 212),
      FIELD(Fish_ShopCFG, 1, mShowType, IntList{1, 6}),
      FIELD(Fish_BulletCFG, 2, mRadius, 19.5f),
      FIELD(Fish_BulletCFG, 1, mName, "t1-1"),
      FIELD(Fish_GiftCFG, 2, mItemCount, 202),
      FIELD(Fish_BulletHeadCFG, 2, mNotifyMsgCond, 214),
      FIELD(Fish_BulletHeadCFG, 1, mName, "t1-1"),
      FIELD(Fish_SquamaDragonArrowCFG, 2, mIntegralAddition, 203),
      FIELD(Fish_SquamaDragonArrowCFG, 1, mRewardList, IntList{1, 2}),
      FIELD(Fish_SquamaDragonSlayerCFG, 2, mDimensityCount, 203),
      FIELD(Fish_SquamaExchangeCFG, 2, mGoldIcon, "t8-2"),
      FIELD(Fish_SquamaExchangeCFG, 1, mDiscountGift, IntList{1, 2}),
      FIELD(Fish_SquamaRankRewardCFG, 2, mRewardCount, IntList{2, 4}),
      FIELD(Fish_SquamaRankRewardCFG, 1, mRewardList, IntList{1, 3}),
      FIELD(Fish_TherionEventWeightCFG, 2, mTreasureWeight, 203),
      FIELD(Fish_TherionIntegralCFG, 2, mOnListWeight, 209),
      FIELD(Fish_TherionLevelCFG, 2, mTherionIntegral, 202),
      FIELD(Fish_TherionRankingCFG, 2, mLimit, 204),
      FIELD(Fish_TherionRankingCFG, 1, mRewardList, IntList{1, 3}),
      FIELD(Fish_TherionTreasureCFG, 2, mRosefinchWeight, 203),
      FIELD(Fish_TherionTreasureCFG, 1, mRosefinchRate, IntList{1, 2}),
      FIELD(Odds2_Buff, 2, mBuffCount, 209),
      FIELD(Odds2_DayBuff, 2, mBuffEffectMax, 203),
      FIELD(Odds2_HitCoefficient, 2, mBossId, IntList{2, 3}),
      FIELD(Odds2_Profit, 2, mRandUpper, 202),
      FIELD(Odds2_Room, 2, mFormationReduce, 204),
      FIELD(Odds2_VIP, 2, mDragonValue, 203),
      // Edge cases of the readers.
      FIELD(Fish_TurretSetCFG, 1, mRandomEffect, IntList{3, 5}),
      FIELD(Fish_TurretSetCFG, 2, mRandomEffect, IntList{}),
      FIELD(Fish_TurretSetCFG, 1, mSetID, 7),  // the first row 1 stays
      FIELD(Fish_TurretSetCFG, 2, mSetID, 7),  // another id with the same set is kept
      FIELD(Fish_ShopCFG, 1, mItemID, 101),
      FIELD(Fish_GiftCFG, 1, mItemID, 101),
      FIELD(Fish_RoomCFG, 1, mIsOpen, false),
      FIELD(Fish_RoomCFG, 2, mIsOpen, true),
      FIELD(Fish_RoomCFG, 1, mRateList, IntList{1, 2, 5, 10}),
      FIELD(Fish_RoomCFG, 1, mOpenTime, IntList{10, 12, 20}),
      FIELD(Fish_RoomCFG, 1, mSceneIds, IntList{}),
      FIELD(Fish_BulletCFG, 1, mCollider, FloatList{1.5f, 2.0f}),
      FIELD(Fish_BulletCFG, 1, mScale, 0.75f),
      FIELD(Fish_BulletCFG, 1, mNetSize, 75),
      FIELD(Fish_TurretSkillCFG, 1, mValue, IntList{7}),
      FIELD(Fish_TurretSkillCFG, 2, mValue, IntList{7, 9}),
      FIELD(Fish_TurretSkillWing, 1, mValue, 7),
      FIELD(Fish_OddsCFG, 1, mHitRate, IntList{}),
      FIELD(Fish_OddsCFG, 2, mHitRate, IntList{7}),
      FIELD(Fish_FishCFG, 1, mCanHitByBulletHead, "0101"),
      FIELD(Fish_FishCFG, 1, mTimesRange, IntList{5, 1, 9}),
      FIELD(Fish_FishCFG, 1, mCanNetHit, false),  // TRUE is not "true"
      FIELD(Fish_FishCFG, 1, mIsBOSS, true),      // 2 reads as an integer other than 0
      FIELD(Fish_BulletHeadCFG, 1, mEverydayBuff, IntList{100}),
      FIELD(Fish_BulletHeadCFG, 1, mTelephoneDrop, IntList{}),
      FIELD(Fish_ShellCFG, 1, mShellItem, IntList{2, 5, 6, 3, 1, 1, 4}),
      FIELD(Fish_SouthSeaTreasureHuntRewardCFG, 1, mRewardList, IntList{30, 5, 31, -1, 2, 4}),
      FIELD(Fish_SceneCFG, 1, mPreloadResource, TextList{"a.png", "", "b.png"}),
      FIELD(Fish_IntermediateExchange, 1, mname, ""),
      FIELD(Fish_SquamaExchangeCFG, 1, mGoldIcon, ""),
      FIELD(Fish_TherionEventWeightCFG, 1, mEventName, ""),
      FIELD(Fish_BaseInfo, "OutFishInterval", mValue, 2500),
      FIELD(Odds2_Info, "SleepRandY", mValue, 60),
      FIELD(Fish_RobotCFG, "IsOpen", mValue, 1),
  };
  // Runs through the whole list even after a mismatch, since EXPECT_EQ is not fatal. actual()
  // fetches the value now, so the rows must still be in the tables at this point.
  for (const auto& check : checks) {
    EXPECT_EQ(check.actual(), check.expected) << check.table << " " << check.what;
  }
}

// Code that climbs a table from key 1 to getSize() is right only when the keys run without holes.
// The two tables here show both cases: one with a hole, where the size is smaller than the largest
// key, and one where size and last key agree.
TEST(GameTables, LaddersWalkedByKey) {
  loadGameTables();
  // Keys 1, 2 and 4: the size is 3, key 3 has no row and key 4 is never reached.
  EXPECT_EQ(Odds2_HitCoefficient::instance()->getSize(), 3u);
  // A missing key gives a null pointer, not a default row, so a loop over keys has to test each
  // result before reading a field.
  EXPECT_EQ(Odds2_HitCoefficient::instance()->getData(3), nullptr);
  // Rows 1 and 2 make up this whole table, so a walk up to the size reaches the last level.
  EXPECT_EQ(Fish_TurretLevelCFG::instance()->getSize(), 2u);
  // Row 1 has mIsOpen false, as the attribute checks show. Loading does not filter on it, so code
  // that wants open rooms only must look at the flag itself.
  EXPECT_NE(Fish_RoomCFG::instance()->getData(1), nullptr);  // closed rooms keep their row
}

// initOutFishParams copies named Fish_BaseInfo values into globals, so the table must be loaded
// before the call. Changing a row afterwards has no effect on the globals until the function runs
// again.
TEST(GameTables, OutFishParamsFromBaseInfo) {
  loadGameTables();
  // The fixture has "OutFishInterval" 2500 and "MaxOutFish" 40 and no "MinOutFish" or
  // "OutFishCount": those keep their initial values.
  initOutFishParams();
  // No row has this name, so the initial 25 has to survive. Reading an absent name as 0 and
  // storing it would show up here, and likewise in the last check, where 3 is expected.
  EXPECT_EQ(g_MinOutFish, 25);
  EXPECT_EQ(g_MaxOutFish, 40);
  // The stored number is divided by 1000 on the way into the float: 2500 becomes 2.5. The other
  // global taken from the fixture, 40, is copied unscaled.
  EXPECT_FLOAT_EQ(g_OutFishInterval, 2.5f);
  EXPECT_EQ(g_OutFishCount, 3);
}

// A room reuses the one Fish_NormalOutFishCFG singleton by clearing it and loading another file
// into it. The test follows that sequence twice, first with a good file and then with a missing
// one.
TEST(GameTables, RoomsRefillTheNormalSpawnTableFromTheirOwnFile) {
  // Created before the loads so that the message from the failing one is captured for the last
  // check.
  ErrorLog log;
  auto* table = Fish_NormalOutFishCFG::instance();
  // Clearing has to come first. Where a load meets a key that is already present, the repeated-row
  // checks above show the earlier row winning, so leftover rows 1 and 2 could hide those of the
  // new file.
  table->getMapData().clear();
  // Fatal on failure, because the row count and the second half of the test only make sense after
  // a good load.
  ASSERT_TRUE(table->loadFile(fixtureRoot() + "Fish_NormalOutFishCFG.xml"));
  EXPECT_EQ(table->getSize(), 2u);
  // Empties the table again, so that the size check after the failed load can tell whether that
  // load added anything.
  table->getMapData().clear();
  // A file that cannot be opened is reported through the return value. The load neither adds rows
  // nor brings back the cleared ones, so a caller that ignores the result goes on with an empty
  // spawn table.
  EXPECT_FALSE(table->loadFile(fixtureRoot() + "no_such_room_file.xml"));
  EXPECT_EQ(table->getSize(), 0u);
  // The message must name the table, so that a failed room load can be traced from the log alone.
  EXPECT_TRUE(log.contains("Fish_NormalOutFishCFG"));
}

}  // namespace

// The shared M_ tables: each fixture loads with its key and attributes, and the edge
// cases their readers rely on.
#include <gtest/gtest.h>

#include "sshare/tables/m_activexchange.h"
#include "sshare/tables/m_activitycfg.h"
#include "sshare/tables/m_activitydrawlottery.h"
#include "sshare/tables/m_activitynationaldaydrawlottery.h"
#include "sshare/tables/m_activitysetword.h"
#include "sshare/tables/m_bankgiftcfg.h"
#include "sshare/tables/m_baseinfocfg.h"
#include "sshare/tables/m_dropcfg.h"
#include "sshare/tables/m_giftrewardcfg.h"
#include "sshare/tables/m_insideid.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/m_levelcfg.h"
#include "sshare/tables/m_lotterychipcfg.h"
#include "sshare/tables/m_luckturncfg.h"
#include "sshare/tables/m_multilanguagecfg.h"
#include "sshare/tables/m_rechangecfg.h"
#include "sshare/tables/m_robotnamecfg.h"
#include "sshare/tables/m_robotscfg.h"
#include "sshare/tables/m_starlotteryvipchipeachdaylimitcfg.h"
#include "sshare/tables/m_synthesis.h"
#include "sshare/tables/m_vipprofitcfg.h"
#include "table_checks.h"
#include "table_test_support.h"

namespace {

using namespace table_test;

// Each test calls this first, so a test picked out by a filter still finds the tables loaded.
// Later calls only return the first call's report: the tables are process-wide instances, and
// loading a file again would turn its rows into duplicates.
const LoadReport& loadSharedTables() {
  static const LoadReport report = [] {
    std::vector<TableLoader> loaders = loadersOf(table_family::shared);
    // The loop takes a reference so that the replaced load function stays in the vector; the
    // vector is a local copy, so the module's own table list is untouched.
    for (auto& loader : loaders) {
      // The recharge fixture sits one folder up: the web service's tests read it too.
      if (std::string(loader.table) == "M_RechangeCFG") {
        // The root ends in tables/, so this path resolves to tests/fixtures/M_RechangeCFG.xml. It
        // goes through loadFile because load() would look for the file directly under the config
        // root.
        loader.load = [] { return M_RechangeCFG::instance()->loadFile(fixtureRoot() + "../M_RechangeCFG.xml"); };
      }
    }
    return loadFromFixtures(loaders);
  }();
  return report;
}

TEST(SharedTables, EveryFixtureLoads) {
  const LoadReport& report = loadSharedTables();
  // The message after << is evaluated only when the check fails, that is when failed has at least
  // one entry, so front() is not reached on an empty list.
  EXPECT_TRUE(report.failed.empty()) << report.failed.front();
  // The one duplicate is the deliberate second "NewAccountName" row.
  EXPECT_EQ(report.printed, "data refind:NewAccountName\n");
  // An ASSERT, because the next line indexes errors[0].
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_NE(report.errors[0].find("M_MultiLanguageCFG"), std::string::npos);
}

TEST(SharedTables, KeysAndAttributes) {
  loadSharedTables();
  // The expected value is turned into text as the list is built, the actual one only when the loop
  // calls actual(). Text values get quotes, so "3" and 3 differ, whereas an IntList and a
  // FloatList of the same whole numbers can both show as [1, 1]. Floats are printed with %g, six
  // significant digits: 1.25f becomes 1.25. An absent row gives a placeholder text instead of
  // being dereferenced. The commas inside braces pass through the macro because its last parameter
  // is variadic.
  const std::vector<FieldCheck> checks = {
      FIELD(M_ItemCFG, 2, mRecord, 230),
      FIELD(M_ItemCFG, 1, mItemName, "t1-1"),
      FIELD(M_LevelCFG, 2, mLevelUpIcon, "t3-2"),
      FIELD(M_VIPProfitCFG, 2, mPersonalPoolRebate, 237),
      FIELD(M_DropCFG, 2, mOtherTypes, 206),
      FIELD(M_DropCFG, 1, mdropInfo, IntList{1, 2}),
      FIELD(M_Synthesis, 2, mitemCount, 206),
      FIELD(M_Synthesis, 1, mItemName, "t4-1"),
      FIELD(M_GiftRewardCFG, 2, mGiftId, 210),
      FIELD(M_GiftRewardCFG, 1, mStartTime, "t1-1"),
      FIELD(M_BankGiftCFG, 2, mMultiple, 203),
      FIELD(M_BankGiftCFG, 1, mRechangId, IntList{1, 1}),
      FIELD(M_BaseInfoCFG, "TurretLimit", mStringValue, "t2-2"),
      FIELD(M_InsideId, 2, mPlayerId, 201),
      FIELD(M_RobotsCFG, 3, mCreateHisCountMax, 207),
      FIELD(M_RobotNameCFG, 2, mItems, IntList{2, 9}),
      FIELD(M_RobotNameCFG, 1, mNickName, "t1-1"),
      FIELD(M_ActivityNationalDayDrawLottery, 2, mDisplayLabel, 205),
      FIELD(M_ActivitySetWord, 2, mRewardCount, IntList{2, 4}),
      FIELD(M_ActivitySetWord, 1, mRewardList, IntList{1, 3}),
      FIELD(M_LuckTurnCFG, 2, mWeight, 203),
      FIELD(M_ActivExchange, 2, mGetQuantity, 204),
      FIELD(M_ActivExchange, 1, mExchangeItems, IntList{1, 1}),
      FIELD(M_ActivityCFG, 2, mReceiveWay, 223),
      FIELD(M_ActivityCFG, 1, mActivityName, "t1-1"),
      FIELD(M_ActivityDrawLottery, 2, mDisplayLabel, 205),
      FIELD(M_LotteryChipCFG, 2, mQuickDeduction, 203),
      FIELD(M_StarLotteryVIPChipEachDayLimitCFG, 2, mGetMaxChip, 201),
      // Edge cases of the readers.
      FIELD(M_RechangeCFG, 1, mneedlevel, IntList{4}),
      FIELD(M_RechangeCFG, 1, mNeedLevel, 3),
      FIELD(M_RechangeCFG, 1, mType, 13),
      FIELD(M_RechangeCFG, 1, mName, "新手礼包"),
      FIELD(M_RechangeCFG, 1, mItemID, IntList{5, 6}),
      FIELD(M_RechangeCFG, 1, mItemCount, IntList{10, 20}),
      FIELD(M_RechangeCFG, 1, mPackageProbability, FloatList{7, 1, 2500, 8, 2, 2500}),
      FIELD(M_RechangeCFG, 2, mPackageProbability, FloatList{}),
      FIELD(M_RechangeCFG, 3, mNeedVIP, 1),
      FIELD(M_LevelCFG, 1, mNeedExp, "5000000000"),
      FIELD(M_LevelCFG, 2, mAward, IntList{1, 2, 3}),
      FIELD(M_BaseInfoCFG, "almsMaxCount", mValue, 12),
      FIELD(M_BaseInfoCFG, "almsMaxCount", mStringValue, "unused"),
      FIELD(M_MultiLanguageCFG, "NewAccountName", mName, "渔夫"),
      FIELD(M_RobotsCFG, 1, mTime, IntList{8, 12, 18}),
      FIELD(M_ActivityCFG, 1, mActivityTips, TextList{"a", "", "b"}),
      FIELD(M_VIPProfitCFG, 1, mOnlineRewardMultiples, 1.25f),
      FIELD(M_VIPProfitCFG, 1, mGiftUnlock, TextList{""}),
      FIELD(M_DropCFG, 1, mstarRate, 100),
      FIELD(M_DropCFG, 1, mEndRate, 500),
      FIELD(M_DropCFG, 1, mDropCount, IntList{1, 1}),
      FIELD(M_ActivityNationalDayDrawLottery, 1, mItemId, IntList{10, 10}),
      FIELD(M_ActivityNationalDayDrawLottery, 1, mNumber, IntList{1, 2}),
  };
  // EXPECT keeps going after a mismatch, so one run lists every wrong field, labelled like
  // M_ItemCFG 2 mRecord.
  for (const auto& check : checks) {
    EXPECT_EQ(check.actual(), check.expected) << check.table << " " << check.what;
  }
}

TEST(SharedTables, RowsReadersWalkByKey) {
  loadSharedTables();
  EXPECT_EQ(M_RechangeCFG::instance()->getSize(), 3u);
  // Keys 1 and 3: a walk of 1 to getSize() finds no row 2 and never reaches row 3.
  EXPECT_EQ(M_RobotsCFG::instance()->getSize(), 2u);
  // getData answers a missing key with null, so code that walks keys by number has to test each
  // result.
  EXPECT_EQ(M_RobotsCFG::instance()->getData(2), nullptr);
  // The fixture's key is almsMaxCount; the lookup is case-sensitive, so this spelling finds
  // nothing.
  EXPECT_EQ(M_BaseInfoCFG::instance()->getData("almsmaxcount"), nullptr);
  // mNeedExp is held as text and converted by whoever reads it: 5,000,000,000 is above the 32-bit
  // int limit of 2,147,483,647, so the 64-bit reader is needed.
  EXPECT_EQ(xml_table::readInt64(M_LevelCFG::instance()->getData(1)->mNeedExp), 5000000000LL);
  EXPECT_EQ(xml_table::readInt64(M_LevelCFG::instance()->getData(2)->mNeedExp), 0);
}

}  // namespace

// The default table set in data/Config: every table loads without a table error, the
// tables a room plays on agree with each other (spawn rows, generators, fish, odds,
// routes, turrets, bullets and items), and the rows the built code names are there.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game_brinemor/tables/odds2_hitcoefficient.h"
#include "game_brinemor/tables/odds_keys.h"
#include "game_brinemor/base/item_ids.h"
#include "game_brinemor/systems/south_sea_treasure_hunt/south_sea_treasure_hunt_sys.h"
#include "game_brinemor/systems/arena_match/arena_match_sys.h"
#include "game_brinemor/systems/armedshark_grade/shark_draws.h"
#include "game_brinemor/systems/fish_drop/fish_drop_sys.h"
#include "game_brinemor/tables/fish_activitykillcrablifevaluecfg.h"
#include "game_brinemor/tables/fish_activitykillcrablotterycfg.h"
#include "game_brinemor/tables/fish_activitykillcrabrankrewardcfg.h"
#include "game_brinemor/tables/fish_arenafreerankingcfg.h"
#include "game_brinemor/tables/fish_arenarankingcfg.h"
#include "game_brinemor/tables/fish_arenataskcfg.h"
#include "game_brinemor/tables/fish_arenaturretcfg.h"
#include "game_brinemor/tables/fish_bulletcfg.h"
#include "game_brinemor/tables/fish_bulletheadcfg.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_dicefishcfg.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_fishchubaocfg.h"
#include "game_brinemor/tables/fish_fishrankcfg.h"
#include "game_brinemor/tables/fish_fishrankrankingcfg.h"
#include "game_brinemor/tables/fish_freelotterycfg.h"
#include "game_brinemor/tables/fish_generatorcfg.h"
#include "game_brinemor/tables/fish_giantsharkbomber.h"
#include "game_brinemor/tables/fish_giantsharkcardreward.h"
#include "game_brinemor/tables/fish_giantsharkimmediatedecapitation.h"
#include "game_brinemor/tables/fish_giantsharkintegral.h"
#include "game_brinemor/tables/fish_giantsharklevel.h"
#include "game_brinemor/tables/fish_giantsharkranking.h"
#include "game_brinemor/tables/fish_goldenturtlefishcfg.h"
#include "game_brinemor/tables/fish_grandprixrankingcfg.h"
#include "game_brinemor/tables/fish_goldenturtlehitcfg.h"
#include "game_brinemor/tables/fish_goldenturtletaskcfg.h"
#include "game_brinemor/tables/fish_intermediateexchange.h"
#include "game_brinemor/tables/fish_intermediateranking.h"
#include "game_brinemor/tables/fish_intermediatevipexchange.h"
#include "game_brinemor/tables/fish_jukuncardcfg.h"
#include "game_brinemor/tables/fish_jukuneggcfg.h"
#include "game_brinemor/tables/fish_jukunfuhuajifencfg.h"
#include "game_brinemor/tables/fish_jukunpaihangcfg.h"
#include "game_brinemor/tables/fish_jukunshopcfg.h"
#include "game_brinemor/tables/fish_largefishcfg.h"
#include "game_brinemor/tables/fish_luckydrawcfg.h"
#include "game_brinemor/tables/fish_normaloutfishactivitycfg.h"
#include "game_brinemor/tables/fish_normaloutfishcfg.h"
#include "game_brinemor/tables/fish_oddscfg.h"
#include "game_brinemor/tables/fish_pirateoutfishcfg.h"
#include "game_brinemor/tables/fish_rankpointparam.h"
#include "game_brinemor/tables/fish_redpackagelotterycfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_routegroupcfg.h"
#include "game_brinemor/tables/fish_scenecfg.h"
#include "game_brinemor/tables/fish_seniordividejackpotcfg.h"
#include "game_brinemor/tables/fish_seniordrawcfg.h"
#include "game_brinemor/tables/fish_senioritemdropcfg.h"
#include "game_brinemor/tables/fish_senioritemexchangecfg.h"
#include "game_brinemor/tables/fish_southseatreasurehuntentercfg.h"
#include "game_brinemor/tables/fish_southseatreasurehuntrewardcfg.h"
#include "game_brinemor/tables/fish_seniormonkeyfishcfg.h"
#include "game_brinemor/tables/fish_seniorprizeweight.h"
#include "game_brinemor/tables/fish_seniorrankingcfg.h"
#include "game_brinemor/tables/fish_shellcfg.h"
#include "game_brinemor/tables/fish_shellitemcfg.h"
#include "game_brinemor/tables/fish_shopcfg.h"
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
#include "game_brinemor/tables/fish_turretlevelcfg.h"
#include "game_brinemor/tables/fish_turretsetcfg.h"
#include "game_brinemor/tables/fish_turretskillcfg.h"
#include "game_brinemor/tables/fish_turretskillwing.h"
#include "game_brinemor/tables/fish_turretwingcfg.h"
#include "services.h"
#include "sshare/tables/m_activitynationaldaydrawlottery.h"
#include "sshare/tables/m_activitysetword.h"
#include "sshare/tables/m_bankgiftcfg.h"
#include "sshare/tables/m_baseinfocfg.h"
#include "sshare/tables/m_dropcfg.h"
#include "sshare/tables/m_giftrewardcfg.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/m_luckturncfg.h"
#include "sshare/tables/m_multilanguagecfg.h"
#include "sshare/tables/m_rechangecfg.h"
#include "sshare/tables/m_robotnamecfg.h"
#include "sshare/tables/m_robotscfg.h"
#include "sshare/tables/m_synthesis.h"
#include "sshare/tables/m_vipprofitcfg.h"
#include "table_checks.h"
#include "table_test_support.h"

namespace {

using namespace table_test;

const std::string kDataRoot = testsupport::source_dir() + "/data/Config/";

// Not loaded from their own files: the normal spawn rows come from each room's file, and
// the daily chip limit table is never loaded.
bool loadedAtStartUp(const std::string& table) {
  return table != "Fish_NormalOutFishCFG" && table != "M_StarLotteryVIPChipEachDayLimitCFG";
}

const LoadReport& loadDefaultSet() {
  static const LoadReport report = [] {
    LoadReport out;
    ErrorLog log;
    ScopedConfigRoot root(kDataRoot);
    const std::vector<TableLoader> loaders = allLoaders();
    ::testing::internal::CaptureStdout();
    for (const auto& loader : loaders) {
      if (loadedAtStartUp(loader.table) && !loader.load()) out.failed.push_back(loader.table);
    }
    out.printed = ::testing::internal::GetCapturedStdout();
    out.errors = log.lines();
    return out;
  }();
  return report;
}

// The route ids of the route table, which has a form of its own.
std::set<int> routeIds() {
  std::set<int> ids;
  tinyxml2::XMLDocument doc;
  if (doc.LoadFile((kDataRoot + "RouteDataCFG.xml").c_str()) != tinyxml2::XML_SUCCESS) return ids;
  const auto* root = doc.RootElement();
  for (const auto* route = root ? root->FirstChildElement("RouteData") : nullptr; route;
       route = route->NextSiblingElement()) {
    if (route->FirstChildElement("PointData")) ids.insert(route->IntAttribute("ID"));
  }
  return ids;
}

// Runs `body` with the working directory inside data/Config, so that the "../Config/"
// paths that the room rows name resolve to the default set.
template <class Body>
void fromConfigFolder(Body body) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(kDataRoot);
  body();
  std::filesystem::current_path(previous);
}

// The fish kinds of a stream generator (Type 1): triples (kind, gap, count) from the sixth
// number of its "Param" on.
std::vector<int> streamFish(const Fish_GeneratorCFGData& gen) {
  constexpr std::size_t kStreamFirstEntry = 5;
  constexpr std::size_t kStreamEntrySize = 3;
  std::vector<int> kinds;
  for (std::size_t i = kStreamFirstEntry; i + kStreamEntrySize <= gen.mParam.size(); i += kStreamEntrySize) {
    kinds.push_back(gen.mParam[i]);
  }
  return kinds;
}

// The kinds generator `generator` makes; none for a generator without a row.
std::set<int> generatorKinds(int generator) {
  const auto* gen = Fish_GeneratorCFG::instance()->getData(generator);
  if (!gen) return {};
  const std::vector<int> kinds = streamFish(*gen);
  return {kinds.begin(), kinds.end()};
}

// Tables whose readers walk the keys 1 to getSize().
template <class T>
void expectKeysOneToN() {
  const unsigned size = T::instance()->getSize();
  EXPECT_GT(size, 0u) << T::kName;
  for (unsigned key = 1; key <= size; ++key) {
    EXPECT_NE(T::instance()->getData(static_cast<int>(key)), nullptr) << T::kName << " key " << key;
  }
}

// The stems of the .xml files in a folder.
std::set<std::string> xmlStems(const std::string& folder) {
  std::set<std::string> stems;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    if (file.path().extension() == ".xml") stems.insert(file.path().stem().string());
  }
  return stems;
}

// The module's table list against the files: each table once, with a fixture and a
// default file, and no table file in either folder that the list lacks.
TEST(TableList, EveryTableOnceWithItsFiles) {
  std::set<std::string> listed;
  for (const table_entry& table : game_tables()) {
    EXPECT_TRUE(listed.insert(table.name).second) << "listed twice: " << table.name;
    EXPECT_EQ(find_table(table.name), &table);
  }
  EXPECT_EQ(find_table("RouteDataCFG"), nullptr);
  const std::set<std::string> notTables = {"RouteDataCFG",          "Fish_LargeFish_Room1",    "Fish_NormalOutFish_Room1",
                                           "Fish_NormalOutFish_Room2", "Fish_NormalOutFish_Room3", "Fish_NormalOutFish_Room6",
                                           "Fish_LuckyDrawCFG_gap",    "Fish_NormalOutFish_Room5", "Fish_NormalOutFish_Room8",
                                           "Fish_NormalOutFish_Room10", "Fish_NormalOutFish_Room11", "Fish_NormalOutFish_Room4",
                                           "Fish_NormalOutFish_Room9"};
  struct Folder {
    const char* what;
    std::set<std::string> stems;
    std::set<std::string> allowedMissing;
  } folders[] = {
      {"fixture", xmlStems(fixtureRoot()), {"M_RechangeCFG"}},
      {"default", xmlStems(kDataRoot), {"Fish_NormalOutFishCFG", "M_StarLotteryVIPChipEachDayLimitCFG"}},
  };
  for (const Folder& folder : folders) {
    for (const std::string& name : listed) {
      EXPECT_TRUE(folder.stems.count(name) || folder.allowedMissing.count(name)) << "no " << folder.what << " file: " << name;
    }
    for (const std::string& stem : folder.stems) {
      EXPECT_TRUE(listed.count(stem) || notTables.count(stem)) << folder.what << " file of no listed table: " << stem;
    }
  }
}

TEST(DefaultTableSet, EveryTableLoadsWithoutATableError) {
  const LoadReport& report = loadDefaultSet();
  EXPECT_TRUE(report.failed.empty()) << report.failed.front();
  EXPECT_EQ(report.printed, "");
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  EXPECT_FALSE(routeIds().empty());
}

TEST(DefaultTableSet, OpenRoomsSpawnKnownFishOnKnownRoutes) {
  loadDefaultSet();
  const std::set<int> routes = routeIds();
  auto expectRouteGroup = [&](int group, const std::string& where) {
    const auto* row = Fish_RouteGroupCFG::instance()->getData(group);
    ASSERT_NE(row, nullptr) << where << " route group " << group;
    EXPECT_FALSE(row->mRouteIDs.empty()) << where;
    for (int id : row->mRouteIDs) EXPECT_TRUE(routes.count(id)) << where << " route " << id;
  };
  auto expectFish = [](int kind, const std::string& where) {
    EXPECT_NE(Fish_FishCFG::instance()->getData(kind), nullptr) << where << " fish " << kind;
    const auto* odds = Fish_OddsCFG::instance()->getData(kind);
    ASSERT_NE(odds, nullptr) << where << " odds " << kind;
    EXPECT_FALSE(odds->mHitRate.empty()) << where << " odds " << kind;
  };
  auto expectGenerator = [&](int id, const std::string& where) {
    const auto* gen = Fish_GeneratorCFG::instance()->getData(id);
    ASSERT_NE(gen, nullptr) << where << " generator " << id;
    ASSERT_EQ(gen->mType, 1) << where << " generator " << id;
    const std::vector<int> kinds = streamFish(*gen);
    ASSERT_FALSE(kinds.empty()) << where;
    for (int kind : kinds) expectFish(kind, where);
  };

  int openRooms = 0;
  const auto* highestLevel = Fish_TurretLevelCFG::instance()->getData(topTurretLevel());
  ASSERT_NE(highestLevel, nullptr);
  const int highestRate = highestLevel->mOpenRate;
  for (const auto& [id, room] : Fish_RoomCFG::instance()->getMapData()) {
    if (!room.mIsOpen) continue;
    ++openRooms;
    const std::string where = "room " + std::to_string(id);
    ASSERT_FALSE(room.mRateList.empty()) << where;
    EXPECT_TRUE(std::is_sorted(room.mRateList.begin(), room.mRateList.end())) << where;
    EXPECT_LE(room.mRateList.back(), highestRate) << where;
    EXPECT_LE(room.mMinRate, room.mRateList.front()) << where;
    EXPECT_GT(room.mTableCount, 0) << where;
    for (int scene : room.mSceneIds) EXPECT_NE(Fish_SceneCFG::instance()->getData(scene), nullptr) << where;

    fromConfigFolder([&] {
      auto* spawn = Fish_NormalOutFishCFG::instance();
      spawn->getMapData().clear();
      ASSERT_TRUE(spawn->loadFile(room.mOutFishConfig)) << where;
      EXPECT_GT(spawn->getSize(), 0u) << where;
      for (const auto& [rowId, row] : spawn->getMapData()) {
        const std::string at = where + " spawn row " + std::to_string(rowId);
        EXPECT_GT(row.mOutWeight, 0) << at;
        expectGenerator(row.mParamID, at);
        expectRouteGroup(row.mRouteGroup, at);
      }
      if (room.mLargetFishConfig.empty()) return;
      auto* large = Fish_LargeFishCFG::instance();
      large->getMapData().clear();
      ASSERT_TRUE(large->loadFile(room.mLargetFishConfig)) << where;
      const auto* boss = large->getData(room.mBOSSID);
      ASSERT_NE(boss, nullptr) << where << " boss " << room.mBOSSID;
      expectGenerator(boss->mGeneratorID, where + " boss");
      expectFish(boss->mFishID, where + " boss");
    });
  }
  EXPECT_GE(openRooms, 1);

  for (const auto& [id, row] : Fish_PirateOutFishCFG::instance()->getMapData()) {
    const std::string where = "pirate row " + std::to_string(id);
    if (row.mType == 1) expectFish(row.mParamID, where);
    else expectGenerator(row.mParamID, where);
    expectRouteGroup(row.mRouteGroup, where);
  }
  // An activity's rows join the spawner rows of the rooms they name, under their
  // "RefreshId", which the rooms' own rows leave free (a repeated id would be skipped).
  for (const auto& [id, row] : Fish_NormalOutFishActivityCFG::instance()->getMapData()) {
    const std::string where = "activity row " + std::to_string(id);
    EXPECT_GT(row.mOutWeight, 0) << where;
    expectGenerator(row.mParamID, where);
    expectRouteGroup(row.mRouteGroup, where);
    EXPECT_FALSE(row.mRoomList.empty()) << where;
    for (int room_id : row.mRoomList) {
      const auto* room = Fish_RoomCFG::instance()->getData(room_id);
      ASSERT_NE(room, nullptr) << where << " room " << room_id;
      EXPECT_TRUE(room->mIsOpen) << where << " room " << room_id;
      fromConfigFolder([&] {
        auto* spawn = Fish_NormalOutFishCFG::instance();
        spawn->getMapData().clear();
        ASSERT_TRUE(spawn->loadFile(room->mOutFishConfig)) << where << " room " << room_id;
        EXPECT_EQ(spawn->getData(row.mRefreshId), nullptr) << where << " repeats a row of room " << room_id;
      });
    }
  }
  for (const auto& [id, fish] : Fish_FishCFG::instance()->getMapData()) {
    EXPECT_NE(Fish_OddsCFG::instance()->getData(id), nullptr) << "fish " << id;
    EXPECT_EQ(fish.mScoreType, 1) << "fish " << id;
    const bool paid_by_senior_room = id == 703 || id == 27 || id == 28;
    if (paid_by_senior_room) {
      EXPECT_EQ(fish.mScore, 0) << "fish " << id;
    } else {
      EXPECT_GT(fish.mScore, 0) << "fish " << id;
    }
  }
}

TEST(DefaultTableSet, TurretsBulletsAndItemsAgree) {
  loadDefaultSet();
  constexpr int kTurretItem = 16;
  constexpr int kWingItem = 64;
  auto item = [](int id) { return M_ItemCFG::instance()->getData(id); };
  for (const auto& [id, turret] : Fish_TurretSetCFG::instance()->getMapData()) {
    EXPECT_NE(Fish_BulletCFG::instance()->getData(turret.mSelfBulletID), nullptr) << "turret " << id;
    for (const auto* list : {&turret.mEffectType, &turret.mRandomEffect, &turret.mMultipleUpper}) {
      for (int skill : *list) EXPECT_NE(Fish_TurretSkillCFG::instance()->getData(skill), nullptr) << "turret " << id;
    }
    EXPECT_NE(item(turret.mLvUpItem), nullptr) << "turret " << id;
  }
  for (const auto& [id, wing] : Fish_TurretWingCFG::instance()->getMapData()) {
    for (int skill : wing.mEffectType) EXPECT_NE(Fish_TurretSkillWing::instance()->getData(skill), nullptr) << "wing " << id;
  }
  for (const auto& [id, row] : M_ItemCFG::instance()->getMapData()) {
    if (row.mItemCategory == kTurretItem) {
      EXPECT_NE(Fish_TurretSetCFG::instance()->getData(row.mTurretParam), nullptr) << id;
    }
    if (row.mItemCategory == kWingItem) {
      EXPECT_NE(Fish_TurretWingCFG::instance()->getData(row.mWingParam), nullptr) << id;
    }
  }
  for (const auto& [id, level] : Fish_TurretLevelCFG::instance()->getMapData()) {
    for (int need : level.mNeedItems) EXPECT_NE(item(need), nullptr) << "turret level " << id;
    EXPECT_EQ(level.mNeedItems.size(), level.mNeedCount.size()) << "turret level " << id;
  }
  for (const auto& [id, shop] : Fish_ShopCFG::instance()->getMapData()) EXPECT_NE(item(shop.mItemID), nullptr) << "shop " << id;
  for (const auto& [id, recharge] : M_RechangeCFG::instance()->getMapData()) {
    EXPECT_LE(recharge.mItemID.size(), recharge.mItemCount.size()) << "recharge " << id;
    for (int given : recharge.mItemID) EXPECT_NE(item(given), nullptr) << "recharge " << id;
    EXPECT_EQ(recharge.mneedlevel.size(), 1u) << "recharge " << id;  // the web service reads one integer
  }
  for (const auto& [id, head] : Fish_BulletHeadCFG::instance()->getMapData()) {
    // Rows 301 to 305 name the treasure hunt's prizes 113 to 117 (item id + 188).
    EXPECT_NE(item(id >= 301 && id <= 305 ? id - 188 : id), nullptr) << "bullet head " << id;
    EXPECT_EQ(head.mRandParam.size() % 3, 0u) << "bullet head " << id;
  }
}

TEST(DefaultTableSet, ReadersFindTheRowsTheyTakeAsPresent) {
  loadDefaultSet();
  expectKeysOneToN<M_BankGiftCFG>();
  expectKeysOneToN<M_LuckTurnCFG>();
  expectKeysOneToN<M_RobotNameCFG>();
  expectKeysOneToN<M_ActivitySetWord>();
  expectKeysOneToN<Fish_ArenaTurretCFG>();
  expectKeysOneToN<Fish_FishChuBaoCFG>();
  expectKeysOneToN<Fish_FishRankCFG>();
  expectKeysOneToN<Fish_LuckyDrawCFG>();
  expectKeysOneToN<Fish_RedPackagelotteryCFG>();
  expectKeysOneToN<Fish_GiantSharkImmediateDecapitation>();
  expectKeysOneToN<Fish_GiantSharkIntegral>();
  expectKeysOneToN<Fish_GoldenTurtleFishCFG>();
  expectKeysOneToN<Fish_JuKunCardCFG>();
  expectKeysOneToN<Fish_JuKunEggCFG>();
  expectKeysOneToN<Fish_JuKunFuHuaJiFenCFG>();
  expectKeysOneToN<Fish_JuKunShopCFG>();
  expectKeysOneToN<Fish_SeniorDrawCFG>();
  expectKeysOneToN<Fish_SeniorItemDropCFG>();
  expectKeysOneToN<Fish_SeniorMonkeyFishCFG>();
  expectKeysOneToN<Fish_IntermediateExchange>();
  expectKeysOneToN<Fish_ShellCFG>();
  expectKeysOneToN<Fish_TelephoneBillDropCFG>();
  expectKeysOneToN<Fish_TherionEventWeightCFG>();
  expectKeysOneToN<Odds2_HitCoefficient>();

  for (const char* key : {"Agiantsharkisaleopard", "Greatsharksaredeterminedtoconsumegoldcoins", "RosefinchTreasure",
                          "TherionTiger", "almsWaitTime", "almsWaitAddTime", "almsMaxCount",
                          "Guoqingchujichoujiangxiaohao", "Guoqinggaojichoujiangxiaohao", "Guoqingchoujiangfuka",
                          "CollectionExchange", "TurretPermanent", "TurretLimit"}) {
    const auto* row = M_BaseInfoCFG::instance()->getData(key);
    ASSERT_NE(row, nullptr) << key;
    EXPECT_GT(row->mValue, 0) << key;
  }
  EXPECT_NE(M_MultiLanguageCFG::instance()->getData("NewAccountName"), nullptr);
  EXPECT_NE(M_GiftRewardCFG::instance()->getData(11), nullptr);
  for (int row : {1, 6}) EXPECT_NE(Fish_ArenaRankingCFG::instance()->getData(row), nullptr) << row;
  for (int row : {1, 5}) EXPECT_NE(Fish_SeniorRankingCFG::instance()->getData(row), nullptr) << row;
  for (int row : {1, 7}) EXPECT_NE(Fish_IntermediateRanking::instance()->getData(row), nullptr) << row;
  EXPECT_NE(Fish_GiantSharkRanking::instance()->getData(1), nullptr);
  EXPECT_NE(Fish_TherionRankingCFG::instance()->getData(1), nullptr);
  for (int vip = 0; vip <= 10; ++vip) {
    EXPECT_NE(M_VIPProfitCFG::instance()->getData(vip), nullptr) << vip;
    EXPECT_NE(Fish_IntermediateVipExchange::instance()->getData(vip + 1), nullptr) << vip;
  }

  LuckyDrawStarIndex index;
  EXPECT_TRUE(LuckyDrawStarIndex::build(index));
  for (const auto& [level, row] : Fish_FreeLotteryCFG::instance()->getMapData()) {
    EXPECT_NE(index.rowsOf(level - 1), nullptr) << "lottery level " << level;
  }
}

// The rows of the ids and keys the module names, each of the kind its reader takes: a
// missing one is an error line (or a free or refused action) on every use.
TEST(DefaultTableSet, TheRowsTheCodeNamesAreThere) {
  loadDefaultSet();
  using namespace fish_space;
  constexpr int kPowerCard = 11, kCallUpCard = 13, kTorpedo = 17, kChip = 20, kCounted = 4, kTimed = 22;
  constexpr int kHead = 5, kFrame = 6, kColourEgg = 53;
  struct Named {
    int item;
    int category;
  };
  const Named items[] = {
      {kLockCard, kPowerCard},  {6, kPowerCard},       {kFreezeCard, kPowerCard}, {9, kCallUpCard},
      {kViolentCard, kPowerCard}, {kChipItem, kChip},  {15, kCounted},            {kDrillItem, kCounted},
      {244, kTimed},            {1300, kHead},         {1499, kFrame},            {96, kTorpedo},
      {1005, kTorpedo},         {1006, kTorpedo},      {23, kTorpedo},            {27, kTorpedo},
      {18, kColourEgg},         {21, kColourEgg},
  };
  for (const Named& named : items) {
    const auto* row = M_ItemCFG::instance()->getData(named.item);
    ASSERT_NE(row, nullptr) << "item " << named.item;
    EXPECT_EQ(row->mItemCategory, named.category) << "item " << named.item;
    EXPECT_EQ(row->mItemGame, 1) << "item " << named.item;
    if (named.category == kPowerCard || named.category == kCallUpCard) {
      EXPECT_GT(row->mDiamondValue, 0) << "card " << named.item << " is bought on the spot";
      EXPECT_GT(row->mTimeCD, 0) << "card " << named.item;
    }
    if (named.category == kTorpedo || named.category == kColourEgg) {
      const auto* head = Fish_BulletHeadCFG::instance()->getData(named.item);
      ASSERT_NE(head, nullptr) << "bullet head " << named.item;
      EXPECT_GT(head->mGoldUseMax, 0) << "bullet head " << named.item;
      EXPECT_LE(head->mGoldUseMin, head->mGoldUseMax) << "bullet head " << named.item;
    }
  }
  for (int strike : {1005, 1006}) EXPECT_EQ(Fish_BulletHeadCFG::instance()->getData(strike)->mAttackMode, 2) << strike;

  for (int i = 0; i < static_cast<int>(odds::odds_key::count); ++i) {
    EXPECT_TRUE(odds::odds_value(static_cast<odds::odds_key>(i))) << odds::key_name(static_cast<odds::odds_key>(i));
  }
  for (const char* key : {"BulletPowerLv1NeedVip", "BulletPowerLv2NeedVip", "FishArrayTime", "fishMany", "Bft",
                          "CheckTimeOut", "DiscountVIP", "DiscountValue", "FreeAutomatic", "UpLevelFaill"}) {
    EXPECT_NE(Fish_BaseInfo::instance()->getData(key), nullptr) << key;
  }
  // The torpedo ranking's: its level limits, each weekday's rank type and the threshold rows,
  // the awards of kinds 0 to 4, and the percentages of the buff items it reads.
  for (const char* key : {"ZDLYLevelLimit", "ZDLYLevelLimitvip"}) {
    EXPECT_NE(Fish_BaseInfo::instance()->getData(key), nullptr) << key;
  }
  for (int id = -1; id <= 7; ++id) EXPECT_NE(Fish_TorpedoRankType::instance()->getData(id), nullptr) << "rank type " << id;
  if (const auto* first = Fish_TorpedoRankType::instance()->getData(1)) { EXPECT_LE(first->mLimit.size(), 8u); }
  for (int id = 1; id <= 5; ++id) {
    const auto* award = Fish_TorpedoRankShortlistedCFG::instance()->getData(id);
    ASSERT_NE(award, nullptr) << "award " << id;
    EXPECT_EQ(award->mRewardList.size(), award->mRewardCount.size()) << "award " << id;
  }
  // The rankings' rewards: lists 0 to 7 each have rows of equal-length lists, list 1 sets
  // how many places are ranked, and the threshold rows hold an entry per kind list.
  for (int list = 0; list <= 7; ++list) {
    int rows = 0;
    for (const auto& [id, row] : Fish_TorpedoRankRewardCFG::instance()->getMapData()) {
      if (row.mRankType != list) continue;
      ++rows;
      EXPECT_EQ(row.mRewardList.size(), row.mRewardCount.size()) << "reward row " << id;
    }
    EXPECT_GT(rows, 0) << "reward rows of list " << list;
  }
  EXPECT_GE(xml_table::largestEndRank(Fish_TorpedoRankRewardCFG::instance()->getMapData(),
                                      [](const auto& row) { return row.mRankType == 1; }),
            1);
  for (int id : {-1, 0}) {
    if (const auto* bounds = Fish_TorpedoRankType::instance()->getData(id)) {
      EXPECT_GE(bounds->mNoticeValue.size(), 5u) << "threshold row " << id;
    }
  }
  for (int buff : {66, 67, 103, 104, 227, 234, 235}) {
    const auto* row = M_ItemCFG::instance()->getData(buff);
    ASSERT_NE(row, nullptr) << "item " << buff;
    EXPECT_FALSE(row->mParameter.empty()) << "item " << buff;
  }

  // A new player's level 0 has a row, so the first step up costs its item.
  const auto* first = Fish_TurretLevelCFG::instance()->getData(0);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->mNeedItems.empty());
  for (int level = 0; level <= topTurretLevel(); ++level) {
    EXPECT_NE(Fish_TurretLevelCFG::instance()->getData(level), nullptr) << "turret level " << level;
  }
  EXPECT_EQ(topTurretLevel() + 1, static_cast<int>(Fish_TurretLevelCFG::instance()->getSize()));

  // The call-up and power cards are refused in the last "FishArrayTime" seconds before a
  // room's large fish: that must leave most of its normal time to them.
  const int arrayTime = Fish_BaseInfo::instance()->getData("FishArrayTime")->mValue;
  for (const auto& [id, room] : Fish_RoomCFG::instance()->getMapData()) {
    if (room.mIsOpen && !room.mLargetFishConfig.empty()) {
      EXPECT_LT(2 * arrayTime, room.mNormalOutFishTime) << "room " << id;
    }
  }
  // Room 3 is where the room rate can be changed: it is open.
  const auto* tunable = Fish_RoomCFG::instance()->getData(3);
  ASSERT_NE(tunable, nullptr);
  EXPECT_TRUE(tunable->mIsOpen);
  EXPECT_GT(tunable->mNormalOutFishTime, 0);
}

// A room's RoomType decides what its players' records get (dimensity, match points, the
// chip palace's rules); a shipped room's type must be the one its name promises.
TEST(DefaultTableSet, EveryRoomsTypeMatchesItsName) {
  loadDefaultSet();
  struct Kind {
    const char* name_part;
    int room_type;
  };
  // Most specific first: every palace and match is also a "渔场" of some sort. The
  // giant-shark room is an ordinary room without robots.
  const Kind kinds[] = {{"龙宫", 3}, {"竞技", 5}, {"自由", 6}, {"碎片", 2}, {"巨鲨", 4}, {"巨鲲", 4}, {"奖券", 4}, {"神兽", 4}, {"渔场", 1}};
  ASSERT_FALSE(Fish_RoomCFG::instance()->getMapData().empty());
  for (const auto& [id, room] : Fish_RoomCFG::instance()->getMapData()) {
    const Kind* kind = nullptr;
    for (const auto& k : kinds)
      if (room.mRoomName.find(k.name_part) != std::string::npos) {
        kind = &k;
        break;
      }
    ASSERT_NE(kind, nullptr) << "room " << id << " " << room.mRoomName << ": a name of no known kind";
    EXPECT_EQ(room.mRoomType, kind->room_type) << "room " << id << " " << room.mRoomName;
  }
}

// The giant-shark room (RoomID 6) as its system reads it: open, a giant shark (a fish of
// Type 8) among its spawn rows, a level row for every rate of the room; one row per hand
// type 1 to 10 in both hand tables, every weight column drawing and the leopard draw
// dealing only three of a kind; bomber rows whose weights draw and whose bound lists hold
// a pair per weight, with bomb bonus rows each; lottery rows for every key; a ranking a
// day's best hand can enter; and the items the room hands out and uses.
TEST(DefaultTableSet, TheGiantSharkRoomsRowsAgree) {
  loadDefaultSet();
  constexpr int kSharkRoom = 6;
  constexpr int kGiantSharkType = 8;
  constexpr unsigned kHandTypes = 10;
  constexpr int kLeopardLast = 5;
  const auto* room = Fish_RoomCFG::instance()->getData(kSharkRoom);
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(room->mIsOpen);

  int sharks = 0;
  fromConfigFolder([&] {
    auto* spawn = Fish_NormalOutFishCFG::instance();
    spawn->getMapData().clear();
    ASSERT_TRUE(spawn->loadFile(room->mOutFishConfig));
    for (const auto& [rowId, row] : spawn->getMapData()) {
      const auto* gen = Fish_GeneratorCFG::instance()->getData(row.mParamID);
      ASSERT_NE(gen, nullptr) << "spawn row " << rowId;
      for (std::size_t i = 5; i + 3 <= gen->mParam.size(); i += 3) {
        const auto* fish = Fish_FishCFG::instance()->getData(gen->mParam[i]);
        if (fish && fish->mType == kGiantSharkType) ++sharks;
      }
    }
  });
  EXPECT_GE(sharks, 1) << "the room spawns no giant shark";
  // The giant shark drops the bombers' energy (item 73) at every rate of the room.
  const auto* shark_odds = Fish_OddsCFG::instance()->getData(23);
  ASSERT_NE(shark_odds, nullptr);
  for (int rate : room->mRateList) {
    bool energy = false;
    for (int drop : shark_odds->mDropItems) {
      const auto* row = M_DropCFG::instance()->getData(drop);
      ASSERT_NE(row, nullptr) << "drop row " << drop;
      if (rate < row->mstarRate || rate > row->mEndRate || row->mDropCount.size() != 2) continue;
      for (std::size_t i = 0; i + 1 < row->mdropInfo.size(); i += 2) energy = energy || row->mdropInfo[i] == 73;
    }
    EXPECT_TRUE(energy) << "rate " << rate;
  }

  auto level_of = [](int rate) {
    int rows = 0;
    for (const auto& [id, level] : Fish_GiantSharkLevel::instance()->getMapData()) {
      if (level.mLevel.size() == 2 && level.mLevel[0] <= rate && rate <= level.mLevel[1]) ++rows;
    }
    return rows;
  };
  for (int rate : room->mRateList) EXPECT_EQ(level_of(rate), 1) << "rate " << rate;

  auto& hands = *Fish_GiantSharkIntegral::instance();
  auto& executes = *Fish_GiantSharkImmediateDecapitation::instance();
  ASSERT_EQ(hands.getSize(), kHandTypes);
  ASSERT_EQ(executes.getSize(), kHandTypes);
  for (const auto column : fish_armedshark_grade::kIntegralColumns) {
    int total = 0;
    for (const auto& [id, row] : hands.getMapData()) total += row.*column;
    EXPECT_GT(total, 0) << "a hand weight column draws nothing";
  }
  int dismantling = 0;
  int leopard = 0;
  for (const auto& [id, row] : executes.getMapData()) {
    dismantling += row.mDismantlingWeight;
    leopard += row.mLeopardWeight;
    if (id > kLeopardLast) { EXPECT_EQ(row.mLeopardWeight, 0) << "execute row " << id; }
  }
  EXPECT_GT(dismantling, 0);
  EXPECT_GT(leopard, 0);
  auto expect_hand = [](int id, int low, int high, int item, const char* table) {
    EXPECT_LE(low, high) << table << " " << id;
    EXPECT_GT(low, 0) << table << " " << id;
    EXPECT_NE(M_ItemCFG::instance()->getData(item), nullptr) << table << " " << id << " item " << item;
  };
  int best_hand = 0;
  for (const auto& [id, row] : hands.getMapData()) {
    expect_hand(id, row.mMinimumIntegral, row.mMaximumIntegral, row.mAdditionalRewards, "hand");
    best_hand = std::max(best_hand, row.mMaximumIntegral);
  }
  for (const auto& [id, row] : executes.getMapData()) {
    expect_hand(id, row.mMinimumIntegral, row.mMaximumIntegral, row.mAdditionalRewards, "execute");
  }

  auto draws = [](const std::vector<int>& weights, const std::vector<int>& bounds) {
    int total = 0;
    for (int w : weights) total += w;
    return total > 0 && bounds.size() == 2 * weights.size();
  };
  ASSERT_GT(Fish_GiantSharkBomber::instance()->getSize(), 0u);
  for (const auto& [id, row] : Fish_GiantSharkBomber::instance()->getMapData()) {
    EXPECT_TRUE(draws(row.mGoldWeight, row.mGoldFloat)) << "bomber " << id;
    EXPECT_TRUE(draws(row.mPointWeight, row.mPointFloat)) << "bomber " << id;
    EXPECT_TRUE(draws(row.mGiftPointWeight, row.mGiftPointFloat)) << "bomber " << id;
    EXPECT_GT(row.mConsumeEnergy, 0) << "bomber " << id;
    EXPECT_GT(row.mGoldBombardment, 0) << "bomber " << id;
    std::set<int> kinds;
    for (const auto& [bonusId, bonus] : Fish_RankPointParam::instance()->getMapData()) {
      if (bonus.mRoomID == kSharkRoom && bonus.mRankType == id) kinds.insert(bonus.mType == 1 ? 1 : 2);
    }
    EXPECT_EQ(kinds.size(), 2u) << "bomber " << id << ": a count and a contribution bonus row";
  }
  for (int key = 1; key <= 3; ++key) {
    int weight = 0;
    for (const auto& [id, row] : Fish_GiantSharkCardReward::instance()->getMapData()) {
      if (row.mKeyType != key) continue;
      weight += row.mWeight;
      EXPECT_LE(row.mMinGold, row.mMaxGold) << "lottery row " << id;
    }
    EXPECT_GT(weight, 0) << "key type " << key;
  }
  const auto* first = Fish_GiantSharkRanking::instance()->getData(1);
  ASSERT_NE(first, nullptr);
  EXPECT_LE(first->mLimit, best_hand) << "no day's best hand enters the ranking";

  for (int item : {73, 74, 76, 151, 152, 153, 18}) EXPECT_NE(M_ItemCFG::instance()->getData(item), nullptr) << item;
  for (int gift : {225, 84, 75}) {
    const auto* row = M_ItemCFG::instance()->getData(gift);
    ASSERT_NE(row, nullptr) << gift;
    ASSERT_FALSE(row->mParameter.empty()) << "gift item " << gift << " gives no percent";
    EXPECT_GT(row->mParameter.front(), 0) << gift;
  }
  for (const char* key : {"CopperKeyDropValue", "SilverKeyDropValue", "GoldKeyDropValue", "ReturnRate",
                          "SharkJackPotPump", "SharkJackLimit", "SharkJackPotInitValue"}) {
    const auto* row = Fish_BaseInfo::instance()->getData(key);
    ASSERT_NE(row, nullptr) << key;
    EXPECT_GT(row->mValue, 0) << key;
  }
}

// --- Prices against payouts ---------------------------------------------------------
// The most gold that one piece of an item can bring a client, by any road the tables
// give it: its bullet-head row (the gold ranges of an opened egg or torpedo and of a
// torpedo's strike, and the tickets it may add), the torpedo exchange (chips per torpedo,
// "Debris", both ways), the compositions, the item exchanges, and for diamonds the best
// diamond entry of the shop. Worked out to a fixed point over those roads: a loop that
// makes more of an item than it takes never settles, and the walk names it.
namespace prices {

constexpr int kGold = 1, kDiamond = 2, kTicket = 3, kDimensity = 28, kChip = 30, kKunCoin = 93;
// The national-day lottery ticket, earned by shots, and the collection item.
constexpr int kNationalDayTicket = 79, kNationalDayCollection = 83;
constexpr int kTorpedoCategory = 17;
// Categories the purchase by item id never sells: gold, diamonds, tickets.
const std::set<int> kUnsold = {1, 2, 3};
constexpr int kRounds = 64;

double highOf(const std::vector<int>& list, std::size_t stride, std::size_t high) {
  double most = 0;
  for (std::size_t i = 0; i + stride <= list.size(); i += stride) most = std::max<double>(most, list[i + high]);
  return most;
}

class Valuation {
 public:
  Valuation() {
    for (int round = 0; round < kRounds; ++round) {
      if (!step()) {
        settled_ = true;
        return;
      }
    }
  }
  bool settled() const { return settled_; }
  double of(int item) const {
    const auto found = value_.find(item);
    return found == value_.end() ? 0.0 : found->second;
  }

 private:
  // Raises `item` to `candidate`; true when that changed it.
  bool raise(int item, double candidate) {
    double& v = value_[item];
    if (candidate <= v * (1 + 1e-9) + 1e-9) return false;
    v = candidate;
    return true;
  }
  bool step() {
    bool changed = raise(kGold, 1);
    if (const auto* ticket = M_ItemCFG::instance()->getData(kTicket)) changed |= raise(kTicket, ticket->mGoldValue);
    for (const auto& [id, head] : Fish_BulletHeadCFG::instance()->getMapData()) {
      double gold = std::max<double>(head.mGoldUseMax, head.mGoldKillMax);
      gold = std::max(gold, highOf(head.mRandParam, 3, 1));
      gold = std::max(gold, highOf(head.mNoContributeRandParam, 3, 1));
      gold = std::max(gold, highOf(head.mEverydayBuff, 2, 1));
      const double tickets = head.mTelephoneDrop.size() >= 4 ? head.mTelephoneDrop[2] * of(kTicket) : 0;
      changed |= raise(id, gold + tickets);
    }
    for (const auto& [id, row] : M_ItemCFG::instance()->getMapData()) {
      if (row.mItemCategory != kTorpedoCategory || row.mDebris < 1) continue;
      changed |= raise(id, row.mDebris * of(kChip));  // broken into chips
      changed |= raise(kChip, of(id) / row.mDebris);  // built from chips
    }
    for (const auto& [id, row] : M_Synthesis::instance()->getMapData()) {
      if (row.mneedCount > 0) changed |= raise(row.mneedItem, row.mitemCount * of(row.mitemId) / row.mneedCount);
    }
    for (const auto& [id, row] : Fish_SeniorItemExchangeCFG::instance()->getMapData()) {
      if (row.mItemId.size() != 1 || row.mItemCount.empty() || row.mItemCount[0] < 1) continue;
      for (std::size_t k = 0; k < row.mExchangeItemId.size() && k < row.mExchangeItemCount.size(); ++k) {
        changed |= raise(row.mItemId[0], row.mExchangeItemCount[k] * of(row.mExchangeItemId[k]) / row.mItemCount[0]);
      }
    }
    // The medium room's exchange: a row of one cost item pays its fixed and bonus rewards.
    for (const auto& [id, row] : Fish_IntermediateExchange::instance()->getMapData()) {
      if (row.mitemId.size() != 1 || row.mitemcount.empty() || row.mitemcount[0] < 1) continue;
      double paid = 0;
      for (std::size_t i = 0; i + 1 < row.mfixedReward.size(); i += 2) paid += row.mfixedReward[i + 1] * of(row.mfixedReward[i]);
      if (row.mprimaryFubao.size() >= 2) paid += row.mprimaryFubao[1] * of(row.mprimaryFubao[0]);
      changed |= raise(row.mitemId[0], paid / row.mitemcount[0]);
    }
    // The palace's scale exchanges: a row's dimensity, at its lowest price, pays the mean of
    // its weighted rewards.
    for (const auto& [id, row] : Fish_SquamaExchangeCFG::instance()->getMapData()) {
      int price = row.mPrice;
      if (row.mFinalPrice > 0) price = std::min(price, row.mFinalPrice);
      for (int sale : row.mSalePrice) price = std::min(price, sale);
      double weights = 0;
      double paid = 0;
      for (std::size_t k = 0; k < row.mRewardList.size() && k < row.mRewardCount.size() && k < row.mRate.size(); ++k) {
        weights += row.mRate[k];
        paid += row.mRate[k] * row.mRewardCount[k] * of(row.mRewardList[k]);
      }
      if (price > 0 && weights > 0) changed |= raise(kDimensity, paid / weights / price);
    }
    // The national-day draws: a ticket is worth the best mean draw per ticket it costs.
    for (const auto& [type, key] : {std::pair<int, const char*>{1, "Guoqingchujichoujiangxiaohao"},
                                    std::pair<int, const char*>{2, "Guoqinggaojichoujiangxiaohao"}}) {
      const auto* cost = M_BaseInfoCFG::instance()->getData(key);
      if (!cost || cost->mValue < 1) continue;
      double weights = 0;
      double paid = 0;
      for (const auto& [id, row] : M_ActivityNationalDayDrawLottery::instance()->getMapData()) {
        if (row.mType != type || row.mWeight <= 0) continue;
        weights += row.mWeight;
        for (std::size_t j = 0; j < row.mItemId.size() && j < row.mNumber.size(); ++j)
          paid += row.mWeight * row.mNumber[j] * of(row.mItemId[j]);
      }
      if (weights > 0) changed |= raise(kNationalDayTicket, paid / weights / cost->mValue);
    }
    // The national-day exchanges: a collection item is worth the best row per item.
    for (const auto& [id, row] : M_ActivitySetWord::instance()->getMapData()) {
      if (row.mQuantityRequired < 1) continue;
      double paid = 0;
      for (std::size_t i = 0; i < row.mRewardList.size() && i < row.mRewardCount.size(); ++i)
        paid += row.mRewardCount[i] * of(row.mRewardList[i]);
      changed |= raise(kNationalDayCollection, paid / row.mQuantityRequired);
    }
    // The kun shop: a row's coins pay its item.
    for (const auto& [id, row] : Fish_JuKunShopCFG::instance()->getMapData()) {
      if (row.mNeedKunCoin > 0) changed |= raise(kKunCoin, row.mShopNumber * of(row.mShopItem) / row.mNeedKunCoin);
    }
    const auto* percent = Fish_BaseInfo::instance()->getData("DiscountValue");
    for (const auto& [id, entry] : Fish_ShopCFG::instance()->getMapData()) {
      if (entry.mConsumeType != kDiamond || entry.mConsumeCount < 1) continue;
      double price = entry.mConsumeCount;
      if (entry.mNeedVIP == 1 && percent) price = std::max(1.0, std::trunc(price * 0.01 * percent->mValue));
      changed |= raise(kDiamond, entry.mItemCount * of(entry.mItemID) / price);
    }
    return changed;
  }

  std::map<int, double> value_;
  bool settled_ = false;
};

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

// The legendary room books a kun coin at 100 gold, the price its shop's gold row asks.
constexpr double kKunCoinGold = 100;

// A kun-shop row whose coins, at the room's price of a coin, buy more than they cost.
void kunShopPumps(const Valuation& value, std::vector<std::string>& found) {
  for (const auto& [id, row] : Fish_JuKunShopCFG::instance()->getMapData()) {
    const double paid = row.mShopNumber * value.of(row.mShopItem);
    if (row.mNeedKunCoin * kKunCoinGold < paid)
      found.push_back("kun shop row " + std::to_string(id) + " costs " + std::to_string(row.mNeedKunCoin) +
                      " kun coins (" + std::to_string(static_cast<long long>(row.mNeedKunCoin * kKunCoinGold)) +
                      " gold), pays up to " + std::to_string(static_cast<long long>(paid)));
  }
}

// The weighted mean of a draw's values.
template <class Rows, class Value, class Weight>
double weightedMean(const Rows& rows, Value value, Weight weight) {
  double weights = 0;
  double sum = 0;
  for (const auto& [id, row] : rows) {
    const double w = weight(row);
    if (w <= 0) continue;
    weights += w;
    sum += w * value(row);
  }
  return weights > 0 ? sum / weights : 0;
}

double middle(int low, int high) { return (low + high) / 2.0; }

// The mean multiple of the palace beasts' draw of the type (DrawType 1 the zhuQue's, 2 the
// caiShen's).
double beastDraw(int type) {
  return weightedMean(
      Fish_TherionTreasureCFG::instance()->getMapData(),
      [](const auto& r) { return r.mRosefinchRate.size() >= 2 ? middle(r.mRosefinchRate[0], r.mRosefinchRate[1]) : 0; },
      [type](const auto& r) { return r.mDrawType == type ? r.mRosefinchWeight : 0; });
}

// What one kill of the kind pays on average at the rate, in gold: the score or the mean
// multiple its room draws, times the rate, with the kun coins, dimensity, torpedo and
// drops a kill gives at their values.
double killPays(int kind, int rate, const Valuation& value) {
  const auto* fish = Fish_FishCFG::instance()->getData(kind);
  if (!fish) return 0;
  double multiple = fish->mScore;
  double items = 0;
  switch (kind) {
    case 27:
    case 28:  // the companions: a multiple of Fish_SeniorDrawCFG
      multiple = weightedMean(Fish_SeniorDrawCFG::instance()->getMapData(), [](const auto& r) { return r.mmult; },
                              [kind](const auto& r) { return r.mFishId == kind ? r.mLotteryProbability : 0; });
      break;
    case 703:  // the monkey: a score of Fish_SeniorMonkeyFishCFG
      multiple = weightedMean(Fish_SeniorMonkeyFishCFG::instance()->getMapData(),
                              [](const auto& r) { return middle(r.mMinimumScore, r.mMaximumScore); },
                              [](const auto& r) { return r.mweight; });
      break;
    case 707: {  // the kun egg: a multiple and a percent of the rate in kun coins, Type 2 rows
      const auto& eggs = Fish_JuKunEggCFG::instance()->getMapData();
      auto weight = [](const auto& r) { return r.mType == 2 ? r.mweight : 0; };
      multiple = weightedMean(eggs, [](const auto& r) { return middle(r.mMinimumScore, r.mMaximumScore); }, weight);
      const double percent =
          weightedMean(eggs, [](const auto& r) { return middle(r.mRandomMinimum, r.mRandomMaximum); }, weight);
      items += rate * percent * 0.01 * value.of(kKunCoin);
      break;
    }
    case 708: {  // the zhuQue: its draw, then an event: the caiShen's draw or double gold
      const auto& events = Fish_TherionEventWeightCFG::instance()->getMapData();
      double weights = 0;
      for (const auto& [id, row] : events) weights += row.mEventWeight;
      const auto share = [&](int event) {
        const auto found = events.find(event);
        return found == events.end() || weights <= 0 ? 0.0 : found->second.mEventWeight / weights;
      };
      multiple = beastDraw(1) * (1 + share(4)) + share(3) * beastDraw(2);
      break;
    }
    case 709: {  // the baiHu: a bronze torpedo at rate x 10 / score percent
      const double chance = fish->mScore > 0 ? std::min(1.0, rate * 10.0 / fish->mScore * 0.01) : 0;
      items += chance * value.of(24);
      break;
    }
    case 711:
      multiple = beastDraw(2);
      break;
    default:
      break;
  }
  // Dimensity: pairs of an amount and its weight, the amount per 100 of the rate.
  double amounts = 0;
  double weights = 0;
  for (std::size_t i = 0; i + 1 < fish->mDimensity.size(); i += 2) {
    amounts += fish->mDimensity[i] * fish->mDimensity[i + 1];
    weights += fish->mDimensity[i + 1];
  }
  if (weights > 0) items += amounts / weights * rate * 0.01 * value.of(kDimensity);
  // Drops: each pair an item and its chance in 10,000, a count drawn from DropCount.
  if (const auto* odds = Fish_OddsCFG::instance()->getData(kind)) {
    for (int drop : odds->mDropItems) {
      const auto* row = M_DropCFG::instance()->getData(drop);
      if (!row || rate < row->mstarRate || rate > row->mEndRate || row->mDropCount.size() < 2) continue;
      for (std::size_t k = 0; k + 1 < row->mdropInfo.size(); k += 2) {
        items += std::min(1.0, row->mdropInfo[k + 1] / 10000.0) * middle(row->mDropCount[0], row->mDropCount[1]) *
                 value.of(row->mdropInfo[k]);
      }
    }
  }
  return multiple * rate + items;
}

// The kinds a room spawns: its spawn rows' generators' and its boss's.
std::set<int> roomKinds(const Fish_RoomCFGData& room) {
  std::set<int> kinds;
  fromConfigFolder([&] {
    auto* spawn = Fish_NormalOutFishCFG::instance();
    spawn->getMapData().clear();
    if (!room.mOutFishConfig.empty() && spawn->loadFile(room.mOutFishConfig)) {
      for (const auto& [id, row] : spawn->getMapData()) {
        const std::set<int> made = generatorKinds(row.mParamID);
        kinds.insert(made.begin(), made.end());
      }
    }
    auto* large = Fish_LargeFishCFG::instance();
    large->getMapData().clear();
    if (!room.mLargetFishConfig.empty() && large->loadFile(room.mLargetFishConfig)) {
      if (const auto* boss = large->getData(room.mBOSSID)) kinds.insert(boss->mFishID);
    }
  });
  return kinds;
}

// A shot at a kind of a gold room that returns on average at least what it costs, at a
// rate the room offers: its plain hit rate times what a kill pays, over the rate.
// The match rooms (RoomType 5 and 6) fire match bullets, not gold.
void killPumps(const Valuation& value, std::vector<std::string>& found) {
  // The national-day tickets a shot's gold earns outside RoomType-2 rooms, per gold.
  const auto* step = M_BaseInfoCFG::instance()->getData("Guoqingchoujiangfuka");
  const double tickets = step && step->mValue > 0 ? value.of(kNationalDayTicket) / step->mValue : 0;
  for (const auto& [id, room] : Fish_RoomCFG::instance()->getMapData()) {
    if (!room.mIsOpen || room.mRoomType == 5 || room.mRoomType == 6) continue;
    const double earned = room.mRoomType == 2 ? 0 : tickets;
    for (int kind : roomKinds(room)) {
      const auto* odds = Fish_OddsCFG::instance()->getData(kind);
      if (!odds || odds->mHitRate.empty()) continue;
      for (int rate : room.mRateList) {
        const double returned = odds->mHitRate.front() * 1e-6 * killPays(kind, rate, value) / rate + earned;
        if (returned < 1.0) continue;
        found.push_back("room " + std::to_string(id) + " kind " + std::to_string(kind) + " at rate " +
                        std::to_string(rate) + " returns " + number(returned) + " of a shot");
        break;
      }
    }
  }
}

// A freedom room whose stage pays its places more than they paid to join, each place a
// paid join: its fee, "FreeIncreasing" entry items at their price by id.
void matchPumps(const Valuation& value, std::vector<std::string>& found) {
  constexpr int kEntryItem = 243;
  const auto* step = Fish_BaseInfo::instance()->getData("FreeIncreasing");
  const auto* entry = M_ItemCFG::instance()->getData(kEntryItem);
  const double fee = step && entry ? static_cast<double>(step->mValue) * entry->mDiamondValue : 0;
  std::map<int, double> paid;
  std::map<int, int> places;
  for (const auto& [id, row] : Fish_ArenaFreeRankingCFG::instance()->getMapData()) {
    const int count = row.mEndRank - row.mStartRank + 1;
    if (count < 1) continue;
    paid[row.mType] += count * row.mRewardCount * value.of(row.mRewardItem);
    places[row.mType] += count;
  }
  for (const auto& [room, total] : paid) {
    const double entries = places[room] * fee;
    if (entries < total)
      found.push_back("freedom room " + std::to_string(room) + " pays its places " +
                      std::to_string(static_cast<long long>(total)) + ", their joins cost " +
                      std::to_string(static_cast<long long>(entries)));
  }
}

// The arena's day and week lists and its guaranteed award against its joins, each place or
// award a paid join (the join's diamonds): a list pays its places no more than their joins
// cost, and the award, which one round's points can reach, no more than one join.
void arenaPumps(const Valuation& value, std::vector<std::string>& found) {
  const double join = ArenaMatchSys::kJoinCost * value.of(kDiamond);
  std::map<int, double> paid;
  std::map<int, int> places;
  for (const auto& [id, row] : Fish_ArenaRankingCFG::instance()->getMapData()) {
    const int count = row.mEndRank - row.mStartRank + 1;
    if (count < 1) continue;
    for (std::size_t i = 0; i < row.mRewardItem.size() && i < row.mRewardCount.size(); ++i)
      paid[row.mType] += count * row.mRewardCount[i] * value.of(row.mRewardItem[i]);
    places[row.mType] += count;
  }
  for (const auto& [type, total] : paid) {
    const double entries = places[type] * join;
    if (entries < total)
      found.push_back("arena list " + std::to_string(type) + " pays its places " +
                      std::to_string(static_cast<long long>(total)) + ", their joins cost " +
                      std::to_string(static_cast<long long>(entries)));
  }
  if (const auto* award = Fish_BaseInfo::instance()->getData("ArenaListReward2")) {
    const double awarded = award->mValue * value.of(kDiamond);
    if (join < awarded)
      found.push_back("arena award pays " + std::to_string(static_cast<long long>(awarded)) + ", a join costs " +
                      std::to_string(static_cast<long long>(join)));
  }
}

// Every item the purchase by item id sells for gold and every gold entry of the shop
// whose price is below what it can pay out, every kun-shop row, kill, freedom stage and
// arena list that pays more than it costs; one line each.
std::vector<std::string> pumps() {
  std::vector<std::string> found;
  const Valuation value;
  if (!value.settled()) found.push_back("a loop of exchanges makes more than it takes");
  for (const auto& [id, row] : M_ItemCFG::instance()->getMapData()) {
    if (kUnsold.count(row.mItemCategory) || row.mDiamondValue < 1) continue;
    if (row.mDiamondValue < value.of(id))
      found.push_back("item " + std::to_string(id) + " costs " + std::to_string(row.mDiamondValue) + " gold, pays up to " +
                      std::to_string(static_cast<long long>(value.of(id))));
  }
  for (const auto& [id, entry] : Fish_ShopCFG::instance()->getMapData()) {
    if (entry.mConsumeType != kGold) continue;
    const double paid = entry.mItemCount * value.of(entry.mItemID);
    if (entry.mConsumeCount < paid)
      found.push_back("shop entry " + std::to_string(id) + " costs " + std::to_string(entry.mConsumeCount) +
                      " gold, pays up to " + std::to_string(static_cast<long long>(paid)));
  }
  kunShopPumps(value, found);
  killPumps(value, found);
  matchPumps(value, found);
  arenaPumps(value, found);
  return found;
}

}  // namespace prices

TEST(DefaultTableSet, NothingBoughtForGoldPaysOutMoreThanItCost) {
  loadDefaultSet();
  const std::vector<std::string> found = prices::pumps();
  std::string lines;
  for (const std::string& line : found) lines += line + "\n";
  EXPECT_TRUE(found.empty()) << lines;
}

// --- The shell game and the treasure bowl ---------------------------------------------
namespace mini_games {

constexpr int kShellFish = 308, kTriggerType = 13;
const int kBowlFish[] = {311, 312};
constexpr double kHouseShare = 0.97;  // the most of a shot's price the odds rows pay back

// A "ShellItem" list's combinations: a count, then that many item ids, repeated.
std::vector<std::vector<int>> shell_combos(const std::vector<int>& list) {
  std::vector<std::vector<int>> combos;
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t first = at + 1, end = std::min(list.size(), first + std::max(list[at], 0));
    combos.emplace_back(list.begin() + first, list.begin() + end);
    at = end;
  }
  return combos;
}

// The shell game's mean total in multiples of the bullet's rate: rows by weight, each
// row's combinations alike.
double shell_multiple() {
  double weighed = 0, weights = 0;
  for (const auto& [id, row] : Fish_ShellCFG::instance()->getMapData()) {
    const auto combos = shell_combos(row.mShellItem);
    if (row.mWeight <= 0 || combos.empty()) continue;
    double sum = 0;
    for (const auto& combo : combos)
      for (int item : combo) sum += Fish_ShellItemCFG::instance()->getData(item)->mRate;
    weighed += row.mWeight * sum / combos.size();
    weights += row.mWeight;
  }
  return weights > 0 ? weighed / weights : 0;
}

// The mean worth of a bowl of the kind at the rate, as the bowl splits its value (gold
// first, then the reward list by "GoldValue"), each item at the most it can pay out; a
// negative worth when no row fits.
double bowl_worth(int kind, int rate, const prices::Valuation& value) {
  auto gold_value = [](int item) {
    const auto* row = M_ItemCFG::instance()->getData(item);
    return row ? static_cast<int>(row->mGoldValue) : 0;
  };
  auto pays = [&](int item) { return std::max<double>(gold_value(item), value.of(item)); };
  double weighed = 0, weights = 0;
  for (const auto& [id, row] : Fish_FishChuBaoCFG::instance()->getMapData()) {
    if (row.mFishId != kind || rate < row.mTurretMin || rate > row.mTurretMax || row.mWeight <= 0) continue;
    const int total = rate * row.mScore;
    const int gold = static_cast<int>(static_cast<float>(total) * 0.01f * static_cast<float>(row.mGold));
    int rest = total - gold;
    double worth = gold;
    const std::vector<int>& given = row.mGivenReward;
    if (given.size() >= 5) {
      // Every group alike: its 70 % and 30 % shares, and five of its fourth or fifth item.
      double groups = 0;
      for (std::size_t b = 0; b + 5 <= given.size(); b += 5) {
        int left = rest;
        double group = 0;
        const int shares[] = {static_cast<int>(static_cast<float>(rest) * 0.7f),
                              static_cast<int>(static_cast<float>(rest) * 0.3f)};
        for (int k = 0; k < 2; ++k) {
          const int item = given[b + 1 + k], each = gold_value(item);
          if (each <= 0) continue;
          const int count = shares[k] / each;
          left -= count * each;
          group += count * pays(item);
        }
        groups += group + left + 5 * std::max(pays(given[b + 3]), pays(given[b + 4]));
      }
      worth += groups / static_cast<double>(given.size() / 5);
    } else {
      for (int item : given) {
        const int each = gold_value(item);
        if (each <= 0 || each >= rest) continue;
        const int count = rest / each;
        worth += count * pays(item);
        rest -= count * each;
        break;
      }
      worth += rest;
    }
    weighed += row.mWeight * worth;
    weights += row.mWeight;
  }
  return weights > 0 ? weighed / weights : -1;
}

}  // namespace mini_games

// The shell fish and the bowl fish: their rows, the bowls' rows and items, the shells'
// items, a spawn row in rooms 1 and 2, and at every rate of those rooms a shot pays back
// no more than 97 % of its price by the odds rows, counting what the shell game and the
// bowl pay (bowl items at the most they pay out).
TEST(DefaultTableSet, TheShellAndBowlFishFindTheirRowsAndKeepTheHousesEdge) {
  loadDefaultSet();
  using namespace mini_games;
  const auto* shell = Fish_FishCFG::instance()->getData(kShellFish);
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(shell->mType, kTriggerType);
  for (const auto& [id, row] : Fish_ShellCFG::instance()->getMapData()) {
    EXPECT_FALSE(shell_combos(row.mShellItem).empty()) << "shell row " << id;
    for (const auto& combo : shell_combos(row.mShellItem)) {
      EXPECT_FALSE(combo.empty()) << "shell row " << id;
      for (int item : combo) EXPECT_NE(Fish_ShellItemCFG::instance()->getData(item), nullptr) << "shell item " << item;
    }
  }
  for (const auto& [id, row] : Fish_FishChuBaoCFG::instance()->getMapData()) {
    EXPECT_TRUE(row.mFishId == kBowlFish[0] || row.mFishId == kBowlFish[1]) << "bowl row " << id;
    for (int item : row.mGivenReward) EXPECT_NE(M_ItemCFG::instance()->getData(item), nullptr) << "bowl row " << id;
  }

  const prices::Valuation value;
  const double shell_times = shell_multiple();
  EXPECT_GT(shell_times, 0);
  for (int room_id : {1, 2}) {
    const auto* room = Fish_RoomCFG::instance()->getData(room_id);
    ASSERT_NE(room, nullptr);
    std::set<int> spawned;
    fromConfigFolder([&] {
      auto* spawn = Fish_NormalOutFishCFG::instance();
      spawn->getMapData().clear();
      ASSERT_TRUE(spawn->loadFile(room->mOutFishConfig)) << room_id;
      for (const auto& [rowId, row] : spawn->getMapData()) {
        const auto* gen = Fish_GeneratorCFG::instance()->getData(row.mParamID);
        ASSERT_NE(gen, nullptr) << "room " << room_id << " spawn row " << rowId;
        for (std::size_t i = 5; i + 3 <= gen->mParam.size(); i += 3) spawned.insert(gen->mParam[i]);
      }
    });
    for (int kind : {kShellFish, kBowlFish[0], kBowlFish[1]}) {
      const std::string where = "room " + std::to_string(room_id) + " fish " + std::to_string(kind);
      EXPECT_TRUE(spawned.count(kind)) << where << " has no spawn row";
      const auto* fish = Fish_FishCFG::instance()->getData(kind);
      const auto* odds = Fish_OddsCFG::instance()->getData(kind);
      ASSERT_TRUE(fish && odds && !odds->mHitRate.empty()) << where;
      for (int rate : room->mRateList) {
        double paid = fish->mScore * static_cast<double>(rate);
        if (kind == kShellFish) {
          paid += shell_times * rate;
        } else {
          const double bowl = bowl_worth(kind, rate, value);
          EXPECT_GE(bowl, 0) << where << ": no bowl row at rate " << rate;
          paid += std::max(bowl, 0.0);
        }
        const double back = odds->mHitRate.front() / 1e6 * paid / rate;
        EXPECT_LE(back, kHouseShare) << where << " at rate " << rate;
      }
    }
  }
}

// Each planted row opens a pump that the walk must name; the set is restored after each.
TEST(DefaultTableSet, APlantedPumpIsFound) {
  loadDefaultSet();
  struct Plant {
    const char* name;
    std::function<void()> plant;
    std::function<void()> undo;
    const char* named;
  };
  auto& items = M_ItemCFG::instance()->getMapData();
  auto& compose = M_Synthesis::instance()->getMapData();
  const M_ItemCFGData egg = items.at(18);
  const M_ItemCFGData gold_torpedo = items.at(27);
  const auto recipe = compose.at(1);
  const M_ItemCFGData dimensity = items.at(28);
  auto& draws = Fish_SeniorDrawCFG::instance()->getMapData();
  const auto draw = draws.at(3);
  auto& kun_shop = Fish_JuKunShopCFG::instance()->getMapData();
  const auto silver_row = kun_shop.at(5);
  auto& odds = Fish_OddsCFG::instance()->getMapData();
  const auto companion = odds.at(28);
  auto& places = Fish_ArenaFreeRankingCFG::instance()->getMapData();
  const auto first_place = places.at(4);
  auto& arena_places = Fish_ArenaRankingCFG::instance()->getMapData();
  const auto week_first = arena_places.at(6);
  auto& base = Fish_BaseInfo::instance()->getMapData();
  const auto award = base.at("ArenaListReward2");
  const Plant plants[] = {
      {"an egg at 20 gold", [&] { items[18].mDiamondValue = 20; }, [&] { items[18] = egg; }, "item 18 "},
      {"the top torpedo built from few chips", [&] { items[27].mDebris = 10; }, [&] { items[27] = gold_torpedo; },
       "item 23 "},
      {"a composition of two for one", [&] { compose[1].mneedCount = 2; }, [&] { compose[1] = recipe; }, "item 23 "},
      {"a dimensity at 10 gold by id", [&] { items[28].mDiamondValue = 10; }, [&] { items[28] = dimensity; },
       "item 28 "},
      // Score 0: only the draw prices the kill.
      {"a companion whose draw pays 1,000 times the rate", [&] { draws[3].mmult = 1000; }, [&] { draws[3] = draw; },
       "room 3 kind 27 "},
      {"a companion dying on every second shot", [&] { odds[28].mHitRate = {500000}; }, [&] { odds[28] = companion; },
       "room 3 kind 28 "},
      {"a silver torpedo for 1,500 kun coins", [&] { kun_shop[5].mNeedKunCoin = 1500; },
       [&] { kun_shop[5] = silver_row; }, "kun shop row 5 "},
      {"room 13's first place at 1,000,000", [&] { places[4].mRewardCount = 1000000; },
       [&] { places[4] = first_place; }, "freedom room 13 "},
      {"the arena's weekly first place at 1,000,000 gold", [&] { arena_places[6].mRewardCount[0] = 1000000; },
       [&] { arena_places[6] = week_first; }, "arena list 2 "},
      {"an arena award of 800 diamonds", [&] { base["ArenaListReward2"].mValue = 800; },
       [&] { base["ArenaListReward2"] = award; }, "arena award "},
  };
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.name);
    p.plant();
    const std::vector<std::string> found = prices::pumps();
    p.undo();
    bool named = false;
    for (const std::string& line : found) named = named || line.rfind(p.named, 0) == 0;
    EXPECT_TRUE(named) << (found.empty() ? std::string("nothing found") : found.front());
  }
  EXPECT_TRUE(prices::pumps().empty());
}

// --- Rates ----------------------------------------------------------------------------
// Every rate an open room offers is a turret level's "OpenRate" that a player climbs to
// (each level below the top priced in items the level-up can charge), room 6 reaches each
// key band, and every drop row a fish names has an open room whose rates reach it.
TEST(DefaultTableSet, EveryOfferedRateIsReachedAndEveryDropHasARoom) {
  loadDefaultSet();
  std::set<int> opened;
  int previous = 0;
  for (int id = 0; id <= topTurretLevel(); ++id) {
    ASSERT_NE(Fish_TurretLevelCFG::instance()->getData(id), nullptr) << "turret level " << id;
    const auto& level = *Fish_TurretLevelCFG::instance()->getData(id);
    opened.insert(level.mOpenRate);
    EXPECT_GE(level.mOpenRate, previous) << "turret level " << id;
    previous = level.mOpenRate;
    if (id == topTurretLevel()) continue;
    ASSERT_FALSE(level.mNeedItems.empty()) << "turret level " << id << " cannot be climbed";
    ASSERT_FALSE(level.mNeedCount.empty()) << "turret level " << id;
    const auto* need = M_ItemCFG::instance()->getData(level.mNeedItems[0]);
    ASSERT_NE(need, nullptr) << "turret level " << id;
    EXPECT_GE(need->mDiamondValue, 1) << "turret level " << id << ": its item has no diamond price";
  }
  std::set<int> offered;
  for (const auto& [id, room] : Fish_RoomCFG::instance()->getMapData()) {
    if (!room.mIsOpen) continue;
    for (int rate : room.mRateList) {
      offered.insert(rate);
      EXPECT_TRUE(opened.count(rate)) << "room " << id << " rate " << rate << " is no turret level's OpenRate";
    }
  }
  const auto* shark = Fish_RoomCFG::instance()->getData(6);
  ASSERT_NE(shark, nullptr);
  EXPECT_EQ(shark->mRateList.back(), 20000);
  const std::pair<int, int> keyBands[] = {{2500, 3000}, {3001, 5000}, {6000, 20000}};
  for (const auto& [low, high] : keyBands) {
    EXPECT_TRUE(std::any_of(shark->mRateList.begin(), shark->mRateList.end(),
                            [&](int rate) { return low <= rate && rate <= high; }))
        << "room 6 offers no rate of the key band " << low << " to " << high;
  }
  for (const auto& [fish, odds] : Fish_OddsCFG::instance()->getMapData()) {
    for (const std::vector<int>* drops : {&odds.mDropItems, &odds.mExtraDrop}) {
      for (int drop : *drops) {
        const auto* row = M_DropCFG::instance()->getData(drop);
        ASSERT_NE(row, nullptr) << "fish " << fish << " drop " << drop;
        EXPECT_TRUE(std::any_of(offered.begin(), offered.end(),
                                [&](int rate) { return row->mstarRate <= rate && rate <= row->mEndRate; }))
            << "fish " << fish << " drop " << drop << " asks rates no open room offers";
      }
    }
  }
}

// The items room 6's palace spends (the execute, the bomb order, the gift bags) each have
// a source a client reaches: a shop entry sold for diamonds (the purchase sells those) or
// a drop row that a fish names.
TEST(DefaultTableSet, TheItemsTheSharkRoomSpendsHaveASource) {
  loadDefaultSet();
  std::set<int> sourced;
  for (const auto& [id, entry] : Fish_ShopCFG::instance()->getMapData()) {
    if (entry.mConsumeType == 2 && entry.mItemCount > 0) sourced.insert(entry.mItemID);
  }
  for (const auto& [fish, odds] : Fish_OddsCFG::instance()->getMapData()) {
    for (int drop : odds.mDropItems) {
      const auto* row = M_DropCFG::instance()->getData(drop);
      for (std::size_t i = 0; row && i + 1 < row->mdropInfo.size(); i += 2) sourced.insert(row->mdropInfo[i]);
    }
  }
  for (int item : {74, 75, 76, 84, 225}) EXPECT_TRUE(sourced.count(item)) << "item " << item << " has no source";
}

TEST(DefaultTableSet, OutFishParams) {
  loadDefaultSet();
  initOutFishParams();
  EXPECT_EQ(g_MinOutFish, 25);
  EXPECT_EQ(g_MaxOutFish, 45);
  EXPECT_FLOAT_EQ(g_OutFishInterval, 1.0f);
  EXPECT_EQ(g_OutFishCount, 3);
}

// --- Fish drops -----------------------------------------------------------------------
// Every fish kind of the drop rules has its fish, odds and generator rows and every item it
// drops a row (the treasures a GoldValue above 0, which their count divides by, and odds
// that keep the house's edge with the treasure's value counted); the kinds
// the rooms spawn are named by spawn rows of rooms 1 and 2 through their generators, the
// crab only by the kill-crab activity's; a golden fish (ShowType 2) spawns in an open room
// whose rates reach the golden item's.
// The kinds the spawn rows of a room reach through their generators.
std::set<int> spawnedKinds(const Fish_RoomCFGData& room) {
  std::set<int> kinds;
  fromConfigFolder([&] {
    auto* spawn = Fish_NormalOutFishCFG::instance();
    spawn->getMapData().clear();
    if (!spawn->loadFile(room.mOutFishConfig)) return;
    for (const auto& [id, row] : spawn->getMapData()) {
      const auto* gen = Fish_GeneratorCFG::instance()->getData(row.mParamID);
      if (!gen) continue;
      for (int kind : streamFish(*gen)) kinds.insert(kind);
    }
  });
  return kinds;
}

TEST(DefaultTableSet, TheFishDropsKindsItemsAndRoomsAgree) {
  loadDefaultSet();
  constexpr int kActivityCrab = 1000;
  const int kDropRooms[] = {1, 2};
  const auto spawned = &spawnedKinds;
  std::map<int, std::set<int>> roomKinds;
  for (int room : kDropRooms) {
    const auto* row = Fish_RoomCFG::instance()->getData(room);
    ASSERT_NE(row, nullptr) << "room " << room;
    roomKinds[room] = spawned(*row);
  }
  std::set<int> generated;
  for (const auto& [id, gen] : Fish_GeneratorCFG::instance()->getMapData()) {
    for (int kind : streamFish(gen)) generated.insert(kind);
  }

  for (const fish_drop::drop_rule& rule : fish_drop::kRules) {
    if (rule.count == fish_drop::count_rule::none) continue;  // another feature's kinds
    for (int fish = rule.first_fish; fish <= rule.last_fish; ++fish) {
      const std::string where = "fish " + std::to_string(fish);
      EXPECT_NE(Fish_FishCFG::instance()->getData(fish), nullptr) << where;
      EXPECT_NE(Fish_OddsCFG::instance()->getData(fish), nullptr) << where;
      EXPECT_TRUE(generated.count(fish)) << where << ": no generator names it";
      const auto* item = M_ItemCFG::instance()->getData(rule.item_of(fish));
      ASSERT_NE(item, nullptr) << where << " item " << rule.item_of(fish);
      if (rule.count == fish_drop::count_rule::points_over_value) {
        EXPECT_GT(item->mGoldValue, 0) << where;
        // A kill pays Score x rate in gold and about FishPoints x rate in the treasure's
        // value: a shot (rate) returns less than it costs.
        const auto* kind = Fish_FishCFG::instance()->getData(fish);
        const auto* odds = Fish_OddsCFG::instance()->getData(fish);
        if (kind && odds && !odds->mHitRate.empty()) {
          EXPECT_LT(static_cast<double>(odds->mHitRate[0]) * (kind->mScore + kind->mFishPoints), 1e6) << where;
        }
      }
      if (fish == kActivityCrab) continue;
      for (int room : kDropRooms) {
        EXPECT_TRUE(roomKinds[room].count(fish)) << where << " does not spawn in room " << room;
      }
    }
  }
  EXPECT_NE(M_ItemCFG::instance()->getData(fish_drop::kGoldenItem), nullptr);

  bool golden = false;
  for (const auto& [id, room] : Fish_RoomCFG::instance()->getMapData()) {
    if (!room.mIsOpen || room.mRateList.empty() || room.mRateList.back() < fish_drop::kGoldenMinRate) continue;
    for (int kind : spawned(room)) {
      const auto* fish = Fish_FishCFG::instance()->getData(kind);
      golden = golden || (fish && fish->mShowType == 2);
    }
  }
  EXPECT_TRUE(golden) << "no golden fish spawns in a room whose rates reach " << fish_drop::kGoldenMinRate;
}

TEST(DefaultTableSet, TheSeniorRoomsRowsAgree) {
  loadDefaultSet();
  constexpr int kSeniorRoom = 3;
  constexpr int kTopRate = 1000;
  constexpr int kGoldPerPoint = 10000;  // a kill's points are its gold x 0.0001
  constexpr int kRankRobotType = 5;
  const auto* room = Fish_RoomCFG::instance()->getData(kSeniorRoom);
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(room->mIsOpen);
  const std::set<int> rates(room->mRateList.begin(), room->mRateList.end());
  EXPECT_TRUE(rates.count(kTopRate)) << "the room offers rate " << kTopRate;
  for (const auto& [id, row] : Fish_SeniorItemDropCFG::instance()->getMapData()) {
    for (int turret : row.mTurret) EXPECT_TRUE(rates.count(turret)) << "drop row " << id << ": turret " << turret;
  }

  int best_score = 0;
  for (const auto& [id, row] : Fish_SeniorMonkeyFishCFG::instance()->getMapData()) {
    best_score = std::max(best_score, row.mMaximumScore);
  }
  const int best_points = best_score * kTopRate / kGoldPerPoint;
  for (int type : {1, 2}) {
    const Fish_SeniorRankingCFGData* first = nullptr;
    for (const auto& [id, row] : Fish_SeniorRankingCFG::instance()->getMapData()) {
      if (row.mType == type && (!first || row.mID < first->mID)) first = &row;
    }
    ASSERT_NE(first, nullptr) << "ranking type " << type;
    EXPECT_EQ(first->mStartRank, 1) << "ranking type " << type;
    EXPECT_GT(first->mLimit, 0) << "ranking type " << type;
    EXPECT_LE(first->mLimit, best_points) << "ranking type " << type << ": no kill at rate " << kTopRate
                                          << " reaches the list";
  }

  int robot_rows = 0;
  for (const auto& [id, row] : M_RobotsCFG::instance()->getMapData()) {
    if (row.mRankingTyep != kRankRobotType) continue;
    ++robot_rows;
    EXPECT_FALSE(row.mNumberOfRobots.empty()) << "robot row " << id;
    EXPECT_LE(row.mMin, row.mMax) << "robot row " << id;
  }
  EXPECT_EQ(robot_rows, 1) << "one robot row of the senior room";
}

// The senior room's monkey and companions: 703 only in room 3's own spawn file as its
// BossGroup's timed group, 27 and 28 as its single fish, each with an odds row and the
// draw rows the kills read; every item the drop and prize tables give exists.
TEST(DefaultTableSet, TheSeniorRoomsMonkeyAndCompanionsAgree) {
  loadDefaultSet();
  constexpr int kMonkey = 703;
  constexpr int kTimedGroup = 6;
  const auto* senior = Fish_RoomCFG::instance()->getData(3);
  ASSERT_NE(senior, nullptr);
  EXPECT_EQ(senior->mSpecialBoss, kMonkey);
  for (int kind : {kMonkey, 27, 28}) {
    EXPECT_NE(Fish_FishCFG::instance()->getData(kind), nullptr) << kind;
    EXPECT_NE(Fish_OddsCFG::instance()->getData(kind), nullptr) << kind;
  }
  EXPECT_TRUE(Fish_FishCFG::instance()->getData(kMonkey)->mIsBOSS);
  for (const auto& [id, room] : Fish_RoomCFG::instance()->getMapData()) {
    if (room.mOutFishConfig.empty()) continue;
    fromConfigFolder([&] {
      auto* spawn = Fish_NormalOutFishCFG::instance();
      spawn->getMapData().clear();
      ASSERT_TRUE(spawn->loadFile(room.mOutFishConfig)) << "room " << id;
      std::set<int> singles;
      int monkey_rows = 0;
      for (const auto& [rowId, row] : spawn->getMapData()) {
        const std::set<int> kinds = generatorKinds(row.mParamID);
        if (kinds.count(kMonkey)) {
          ++monkey_rows;
          EXPECT_EQ(id, 3) << "703 only in room 3: room " << id << " row " << rowId;
          EXPECT_EQ(row.mType, kTimedGroup) << "row " << rowId;
          EXPECT_EQ(row.mGroupID, room.mBossGroup) << "row " << rowId;
          ASSERT_FALSE(row.mFishTime.empty()) << "row " << rowId;
          EXPECT_LE(row.mFishTime.back(), 60) << "the first monkey within a minute";
        }
        if (row.mType == 1) singles.insert(kinds.begin(), kinds.end());
      }
      if (id == 3) {
        EXPECT_EQ(monkey_rows, 1);
        EXPECT_TRUE(singles.count(27) && singles.count(28)) << "the companions in room 3";
      }
    });
  }
  bool monkey_scores = false;
  for (const auto& [id, row] : Fish_SeniorMonkeyFishCFG::instance()->getMapData()) {
    monkey_scores = monkey_scores || row.mFishId == kMonkey;
  }
  EXPECT_TRUE(monkey_scores);
  for (int kind : {27, 28}) {
    bool drawn = false;
    for (const auto& [id, row] : Fish_SeniorDrawCFG::instance()->getMapData()) drawn = drawn || row.mFishId == kind;
    EXPECT_TRUE(drawn) << "draw rows of " << kind;
  }
  for (int type : {1, 2}) {
    bool found = false;
    for (const auto& [id, row] : Fish_SeniorDivideJackpotCFG::instance()->getMapData()) found = found || row.mType == type;
    EXPECT_TRUE(found) << "share rows of type " << type;
  }
  for (const auto& [id, row] : Fish_SeniorItemDropCFG::instance()->getMapData()) {
    EXPECT_NE(M_ItemCFG::instance()->getData(row.mItemId), nullptr) << "drop row " << id;
  }
  for (const auto& [id, row] : Fish_SeniorPrizeWeight::instance()->getMapData()) {
    if (row.mType == 2) {
      EXPECT_NE(M_ItemCFG::instance()->getData(row.mItemID), nullptr) << "prize row " << id;
    }
  }
}

// The dragon palace (RoomID 5) as its system reads it: open, of RoomType 3; its week
// ranking's reward rows cover the places from 1 without a gap or an overlap, end at a
// place an 8-bit place can hold and pay items that exist.
TEST(DefaultTableSet, TheDragonPalaceRowsAgree) {
  loadDefaultSet();
  const auto* room = Fish_RoomCFG::instance()->getData(5);
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(room->mIsOpen);
  EXPECT_EQ(room->mRoomType, 3);
  std::map<int, int> ranges;  // StartRank -> EndRank
  for (const auto& [id, row] : Fish_SquamaRankRewardCFG::instance()->getMapData()) {
    EXPECT_LE(row.mStartRank, row.mEndRank) << "reward row " << id;
    EXPECT_LE(row.mEndRank, 255) << "reward row " << id;
    EXPECT_TRUE(ranges.emplace(row.mStartRank, row.mEndRank).second) << "reward row " << id;
    ASSERT_EQ(row.mRewardList.size(), row.mRewardCount.size()) << "reward row " << id;
    for (int item : row.mRewardList) EXPECT_NE(M_ItemCFG::instance()->getData(item), nullptr) << "reward row " << id;
  }
  ASSERT_FALSE(ranges.empty());
  int next = 1;
  for (const auto& [start, end] : ranges) {
    EXPECT_EQ(start, next) << "reward places jump to " << start;
    next = end + 1;
  }
}

// The qualifying season's rows: item 245 (the score) drops from fish that rooms 1 and 2
// spawn and item 246 (the advanced claim's) is sold in the shop; the divisions' least
// scores rise, and every division's and ranking row's reward lists pair up and name
// known items; the ranking places follow each other from 1.
TEST(DefaultTableSet, TheQualifyingRowsAgree) {
  loadDefaultSet();
  constexpr int kScoreItem = 245;
  constexpr int kAdvancedItem = 246;
  const auto known = [](int id) { return M_ItemCFG::instance()->getData(id) != nullptr; };
  EXPECT_TRUE(known(kScoreItem));
  EXPECT_TRUE(known(kAdvancedItem));
  for (int room : {1, 2}) {
    const auto* row = Fish_RoomCFG::instance()->getData(room);
    ASSERT_NE(row, nullptr) << "room " << room;
    EXPECT_TRUE(row->mIsOpen) << "room " << room;
    bool drops = false;
    for (int fish : spawnedKinds(*row)) {
      const auto* odds = Fish_OddsCFG::instance()->getData(fish);
      for (int drop : odds ? odds->mDropItems : std::vector<int>{}) {
        const auto* table = M_DropCFG::instance()->getData(drop);
        if (!table) continue;
        for (std::size_t k = 0; k + 1 < table->mdropInfo.size(); k += 2) {
          drops |= table->mdropInfo[k] == kScoreItem && table->mdropInfo[k + 1] > 0;
        }
      }
    }
    EXPECT_TRUE(drops) << "no fish of room " << room << " drops item " << kScoreItem;
  }
  bool sold = false;
  for (const auto& [id, entry] : Fish_ShopCFG::instance()->getMapData()) {
    sold |= entry.mItemID == kAdvancedItem && entry.mItemCount > 0 && entry.mConsumeCount > 0;
  }
  EXPECT_TRUE(sold) << "no shop row sells item " << kAdvancedItem;

  const auto& divisions = Fish_FishRankCFG::instance()->getMapData();
  ASSERT_FALSE(divisions.empty());
  long long least = -1;
  for (int id = 1; id <= static_cast<int>(divisions.size()); ++id) {
    const auto found = divisions.find(id);
    ASSERT_NE(found, divisions.end()) << "divisions jump at " << id;
    const Fish_FishRankCFGData& row = found->second;
    const long long integral = xml_table::readInt64(row.mIntegral);
    EXPECT_GT(integral, least) << "division " << id << ": its Integral does not rise";
    least = integral;
    ASSERT_EQ(row.mRankRewardId.size(), row.mRankRewardCount.size()) << "division " << id;
    ASSERT_EQ(row.mSeaGodRewardId.size(), row.mSeaGodRewardCount.size()) << "division " << id;
    for (int item : row.mRankRewardId) EXPECT_TRUE(known(item)) << "division " << id << " item " << item;
    for (int item : row.mSeaGodRewardId) EXPECT_TRUE(known(item)) << "division " << id << " item " << item;
  }
  std::map<int, int> ranges;  // StartRank -> EndRank
  for (const auto& [id, row] : Fish_FishRankRankingCFG::instance()->getMapData()) {
    EXPECT_LE(row.mStartRank, row.mEndRank) << "ranking row " << id;
    EXPECT_TRUE(ranges.emplace(row.mStartRank, row.mEndRank).second) << "ranking row " << id;
    ASSERT_EQ(row.mRewardItme.size(), row.mRewardCount.size()) << "ranking row " << id;
    for (int item : row.mRewardItme) EXPECT_TRUE(known(item)) << "ranking row " << id << " item " << item;
  }
  ASSERT_FALSE(ranges.empty());
  int next = 1;
  for (const auto& [start, end] : ranges) {
    EXPECT_EQ(start, next) << "ranking places jump to " << start;
    next = end + 1;
  }
}

// The south-sea treasure hunt's rows as its draw tables take them: every reward row in a
// table (RoomId 1 to 5) with a list that reads, rooms 1 to 4 and the first-draw table each
// drawing something, every rewarded and entry item known, and the prizes 113 to 117 named
// by their bullet-head row (item id + 188).
TEST(DefaultTableSet, TheSouthSeaTreasureHuntRowsAgree) {
  loadDefaultSet();
  const auto item = [](int id) { return M_ItemCFG::instance()->getData(id); };
  std::set<int> tables;
  for (const auto& [id, row] : Fish_SouthSeaTreasureHuntRewardCFG::instance()->getMapData()) {
    EXPECT_GE(row.mRoomId, 1) << "reward row " << id;
    EXPECT_LE(row.mRoomId, 5) << "reward row " << id;
    EXPECT_GT(row.mWeight, 0) << "reward row " << id;
    tables.insert(row.mRoomId);
    if (row.mFirst == 1) tables.insert(5);
    const auto entries = fish_treasure_hunt::reward_entries(row.mRewardList);
    ASSERT_TRUE(entries.has_value()) << "reward row " << id;
    for (const auto& entry : *entries) {
      EXPECT_NE(item(entry.item_id), nullptr) << "reward row " << id << " item " << entry.item_id;
      if (entry.item_id >= 113 && entry.item_id <= 117) {
        EXPECT_NE(Fish_BulletHeadCFG::instance()->getData(entry.item_id + 188), nullptr) << "reward row " << id;
      }
    }
  }
  EXPECT_EQ(tables, (std::set<int>{1, 2, 3, 4, 5}));
  for (int room = 1; room <= 4; ++room) {
    const auto* enter = Fish_SouthSeaTreasureHuntEnterCFG::instance()->getData(room);
    ASSERT_NE(enter, nullptr) << "room " << room;
    ASSERT_EQ(enter->mEnter1.size(), 2u) << "room " << room;
    EXPECT_EQ(enter->mEnter1[0], 23 + room) << "room " << room;
    EXPECT_NE(item(enter->mEnter1[0]), nullptr) << "room " << room;
    ASSERT_EQ(enter->mEnter2.size(), 2u) << "room " << room;
    EXPECT_EQ(enter->mEnter2[0], 2) << "room " << room << ": diamonds";
  }
}

// The chip palace (RoomID 4) as its system and the lobby's shop read it: the only room of
// RoomType 2, open, its spawn rows' generators naming known fish; its chips (item 30, an
// item of category 20) sold by their id for gold.
TEST(DefaultTableSet, TheChipPalacesRowsAgree) {
  loadDefaultSet();
  constexpr int kChipPalace = 4;
  constexpr int kChipItem = 30;
  std::vector<int> chip_rooms;
  for (const auto& [id, room] : Fish_RoomCFG::instance()->getMapData()) {
    if (room.mRoomType == 2) chip_rooms.push_back(id);
  }
  EXPECT_EQ(chip_rooms, std::vector<int>{kChipPalace});
  const auto* room = Fish_RoomCFG::instance()->getData(kChipPalace);
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(room->mIsOpen);
  EXPECT_NE(room->mRoomName.find("碎片"), std::string::npos);
  EXPECT_FALSE(room->mRateList.empty());
  std::set<int> fish;
  fromConfigFolder([&] {
    auto* spawn = Fish_NormalOutFishCFG::instance();
    spawn->getMapData().clear();
    ASSERT_TRUE(spawn->loadFile(room->mOutFishConfig));
    for (const auto& [rowId, row] : spawn->getMapData()) {
      if (row.mType != 1) continue;
      const auto* gen = Fish_GeneratorCFG::instance()->getData(row.mParamID);
      ASSERT_NE(gen, nullptr) << "spawn row " << rowId;
      for (std::size_t i = 5; i + 3 <= gen->mParam.size(); i += 3) fish.insert(gen->mParam[i]);
    }
  });
  EXPECT_FALSE(fish.empty()) << "the room spawns no fish";
  for (int kind : fish) EXPECT_NE(Fish_FishCFG::instance()->getData(kind), nullptr) << "fish " << kind;

  const auto* chips = M_ItemCFG::instance()->getData(kChipItem);
  ASSERT_NE(chips, nullptr);
  EXPECT_EQ(chips->mItemCategory, 20);
  EXPECT_FALSE(prices::kUnsold.count(chips->mItemCategory)) << "the chips are not sold by their id";
  EXPECT_GE(chips->mDiamondValue, 1) << "the chips have no gold price";
}

// The legendary-kun room (RoomID 8) as its system reads it: open; the Type 1 ranking rows
// cover the places from 1 without gaps, within the 8 bits of its last rewarded place, each
// rewarding pairs of items that exist.
TEST(DefaultTableSet, TheLegendaryRoomsRowsAgree) {
  loadDefaultSet();
  constexpr int kLegendaryRoom = 8;
  const auto* room = Fish_RoomCFG::instance()->getData(kLegendaryRoom);
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(room->mIsOpen);

  std::vector<std::pair<int, int>> ranges;
  for (const auto& [id, row] : Fish_JuKunPaiHangCFG::instance()->getMapData()) {
    if (row.mType != 1) continue;
    ranges.emplace_back(row.mStartRank, row.mEndRank);
    EXPECT_LE(row.mStartRank, row.mEndRank) << "ranking row " << id;
    EXPECT_LE(row.mEndRank, 255) << "ranking row " << id;
    ASSERT_FALSE(row.mReward.empty()) << "ranking row " << id;
    ASSERT_EQ(row.mReward.size() % 2, 0u) << "ranking row " << id << ": item and count pairs";
    for (size_t i = 0; i < row.mReward.size(); i += 2) {
      EXPECT_NE(M_ItemCFG::instance()->getData(row.mReward[i]), nullptr) << "ranking row " << id;
      EXPECT_GT(row.mReward[i + 1], 0) << "ranking row " << id;
    }
  }
  ASSERT_FALSE(ranges.empty());
  std::sort(ranges.begin(), ranges.end());
  int next = 1;
  for (const auto& [start, end] : ranges) {
    EXPECT_EQ(start, next) << "places " << next << " to " << start - 1 << " have no row, or rows overlap";
    next = end + 1;
  }
}

// The medium room: room 2 open; the points (item 52, category 52) drop from fish that
// only room 2 spawns, at a rate room 2 offers; each list's first row asks a limit a day of
// kills reaches (ten kills of the fewest points for the points list, one kill of the most
// for the lucky list); rank robots of both list types.
TEST(DefaultTableSet, TheMediumRoomsRowsAgree) {
  loadDefaultSet();
  constexpr int kMediumRoom = 2;
  constexpr int kPointsItem = 52;
  constexpr int kKillsADay = 10;
  const auto* room = Fish_RoomCFG::instance()->getData(kMediumRoom);
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(room->mIsOpen);
  const auto* points = M_ItemCFG::instance()->getData(kPointsItem);
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->mItemCategory, 52);

  // The kinds each open room spawns (its spawn file's generators).
  std::map<int, std::set<int>> spawned;
  for (const auto& [id, open] : Fish_RoomCFG::instance()->getMapData()) {
    if (!open.mIsOpen) continue;
    fromConfigFolder([&, id = id, file = open.mOutFishConfig] {
      auto* spawn = Fish_NormalOutFishCFG::instance();
      spawn->getMapData().clear();
      ASSERT_TRUE(spawn->loadFile(file)) << "room " << id;
      for (const auto& [rowId, row] : spawn->getMapData()) {
        const auto* gen = Fish_GeneratorCFG::instance()->getData(row.mParamID);
        for (std::size_t i = 5; gen && i < gen->mParam.size(); i += 3) spawned[id].insert(gen->mParam[i]);
      }
    });
  }
  int fewest = 0;
  int most = 0;
  for (const auto& [fish, odds] : Fish_OddsCFG::instance()->getMapData()) {
    for (int drop : odds.mDropItems) {
      const auto* row = M_DropCFG::instance()->getData(drop);
      bool gives_points = false;
      for (std::size_t i = 0; row && i + 1 < row->mdropInfo.size(); i += 2) {
        gives_points = gives_points || row->mdropInfo[i] == kPointsItem;
      }
      if (!gives_points) continue;
      const std::string where = "fish " + std::to_string(fish) + " drop " + std::to_string(drop);
      for (const auto& [id, kinds] : spawned) {
        EXPECT_EQ(kinds.count(fish) != 0, id == kMediumRoom) << where << ": room " << id;
      }
      EXPECT_TRUE(std::any_of(room->mRateList.begin(), room->mRateList.end(),
                              [&](int rate) { return row->mstarRate <= rate && rate <= row->mEndRate; }))
          << where << ": no rate of room 2";
      ASSERT_EQ(row->mDropCount.size(), 2u) << where;
      if (fewest == 0 || row->mDropCount[0] < fewest) fewest = row->mDropCount[0];
      most = std::max(most, row->mDropCount[1]);
    }
  }
  ASSERT_GT(fewest, 0) << "no fish drops the points";

  const std::pair<int, int> firsts[] = {{1, 1}, {2, 7}};  // (Type, the row whose Limit it takes)
  for (const auto& [type, first] : firsts) {
    const auto* row = Fish_IntermediateRanking::instance()->getData(first);
    ASSERT_NE(row, nullptr) << "ranking row " << first;
    EXPECT_EQ(row->mType, type) << "ranking row " << first;
    EXPECT_EQ(row->mStartRank, 1) << "ranking row " << first;
    EXPECT_GT(row->mLimit, 0) << "ranking row " << first;
    EXPECT_LE(row->mLimit, type == 1 ? kKillsADay * fewest : most) << "ranking row " << first << " is out of reach";
  }
  std::set<int> robot_types;
  for (const auto& [id, row] : M_RobotsCFG::instance()->getMapData()) robot_types.insert(row.mRankingTyep);
  EXPECT_TRUE(robot_types.count(1) && robot_types.count(2)) << "rank robots of both list types";

  // The exchange: its costs drop in room 2, its rewards are items, its points lists have a
  // triple and give the points item, and no row pays more than its cost's price.
  std::set<int> room_drops;
  for (int fish : spawned[kMediumRoom]) {
    const auto* odds = Fish_OddsCFG::instance()->getData(fish);
    for (int drop : odds ? odds->mDropItems : std::vector<int>{}) {
      const auto* row = M_DropCFG::instance()->getData(drop);
      for (std::size_t i = 0; row && i + 1 < row->mdropInfo.size(); i += 2) room_drops.insert(row->mdropInfo[i]);
    }
  }
  const prices::Valuation value;
  auto item = [](int id) { return M_ItemCFG::instance()->getData(id); };
  ASSERT_GT(Fish_IntermediateExchange::instance()->getSize(), 0u);
  for (const auto& [id, row] : Fish_IntermediateExchange::instance()->getMapData()) {
    const std::string where = "exchange row " + std::to_string(id);
    ASSERT_EQ(row.mitemId.size(), row.mitemcount.size()) << where;
    double price = 0;
    for (std::size_t i = 0; i < row.mitemId.size(); ++i) {
      EXPECT_TRUE(room_drops.count(row.mitemId[i])) << where << ": cost item " << row.mitemId[i] << " has no source in room 2";
      ASSERT_NE(item(row.mitemId[i]), nullptr) << where;
      price += static_cast<double>(row.mitemcount[i]) * item(row.mitemId[i])->mDiamondValue;
    }
    double worth = 0;
    for (std::size_t i = 0; i + 1 < row.mfixedReward.size(); i += 2) {
      EXPECT_NE(item(row.mfixedReward[i]), nullptr) << where << ": fixed reward " << row.mfixedReward[i];
      worth += row.mfixedReward[i + 1] * value.of(row.mfixedReward[i]);
    }
    if (row.mprobabilityReward.size() >= 4) {
      EXPECT_NE(item(row.mprobabilityReward[0]), nullptr) << where << ": chance reward";
    }
    if (row.mprimaryFubao.size() >= 2) {
      EXPECT_NE(item(row.mprimaryFubao[0]), nullptr) << where << ": bonus reward";
      worth += row.mprimaryFubao[1] * value.of(row.mprimaryFubao[0]);
    }
    EXPECT_LE(worth, price) << where << ": its rewards are worth more than its cost";
    for (const std::vector<int>* list : {&row.mNewGiftIntegral, &row.mNewIntegral, &row.mGiftIntegral, &row.mComIntegral,
                                         &row.mNorIntegral, &row.mOnListWeight}) {
      ASSERT_GE(list->size(), 4u) << where << ": a points list without a full triple";
      ASSERT_NE(item(list->front()), nullptr) << where;
      EXPECT_EQ(item(list->front())->mItemCategory, 52) << where << ": the points list's item";
    }
  }
  const auto* vip0 = Fish_IntermediateVipExchange::instance()->getData(1);
  ASSERT_NE(vip0, nullptr) << "no exchange row for VIP 0";
  EXPECT_EQ(vip0->mVipLevel, 0);
  for (int absent : {32, 33, 50, 51, 219, 220}) EXPECT_EQ(item(absent), nullptr) << "item " << absent;
  EXPECT_NE(item(85), nullptr);
}

// The senior room's exchange and reward rows: every cost item has a source in the set (a
// senior drop row or a shop row), no row's best reward is worth more gold than its cost
// costs to buy by item id, every reward item exists and weighs above 0, and every ranking
// row rewards item and count pairs of existing items.
TEST(DefaultTableSet, TheSeniorRoomsExchangeAndRewardRowsAgree) {
  loadDefaultSet();
  std::set<int> sources;
  for (const auto& [id, row] : Fish_SeniorItemDropCFG::instance()->getMapData()) sources.insert(row.mItemId);
  for (const auto& [id, row] : Fish_ShopCFG::instance()->getMapData()) sources.insert(row.mItemID);
  const auto& exchanges = Fish_SeniorItemExchangeCFG::instance()->getMapData();
  ASSERT_FALSE(exchanges.empty());
  for (const auto& [id, row] : exchanges) {
    ASSERT_EQ(row.mItemId.size(), row.mItemCount.size()) << "exchange row " << id;
    ASSERT_FALSE(row.mItemId.empty()) << "exchange row " << id << " costs nothing";
    double price = 0;
    for (size_t i = 0; i < row.mItemId.size(); ++i) {
      const auto* cost = M_ItemCFG::instance()->getData(row.mItemId[i]);
      ASSERT_NE(cost, nullptr) << "exchange row " << id << ": cost item " << row.mItemId[i];
      EXPECT_TRUE(sources.count(row.mItemId[i])) << "exchange row " << id << ": item " << row.mItemId[i]
                                                 << " has no source";
      EXPECT_GT(row.mItemCount[i], 0) << "exchange row " << id;
      price += static_cast<double>(cost->mDiamondValue) * row.mItemCount[i];
    }
    ASSERT_EQ(row.mExchangeItemId.size(), row.mExchangeItemCount.size()) << "exchange row " << id;
    ASSERT_EQ(row.mExchangeItemId.size(), row.mExchangeItemWeight.size()) << "exchange row " << id;
    double best = 0;
    for (size_t k = 0; k < row.mExchangeItemId.size(); ++k) {
      const auto* reward = M_ItemCFG::instance()->getData(row.mExchangeItemId[k]);
      ASSERT_NE(reward, nullptr) << "exchange row " << id << ": reward item " << row.mExchangeItemId[k];
      EXPECT_GT(row.mExchangeItemWeight[k], 0) << "exchange row " << id;
      best = std::max(best, static_cast<double>(reward->mGoldValue) * row.mExchangeItemCount[k]);
    }
    EXPECT_LE(best, price) << "exchange row " << id << ": its best reward is worth more than its cost";
  }
  for (const auto& [id, row] : Fish_SeniorRankingCFG::instance()->getMapData()) {
    if (row.mType != 1 && row.mType != 2) continue;
    ASSERT_FALSE(row.mRewardList.empty()) << "ranking row " << id;
    ASSERT_EQ(row.mRewardList.size() % 2, 0u) << "ranking row " << id << ": item and count pairs";
    for (size_t i = 0; i < row.mRewardList.size(); i += 2) {
      EXPECT_NE(M_ItemCFG::instance()->getData(row.mRewardList[i]), nullptr) << "ranking row " << id;
      EXPECT_GT(row.mRewardList[i + 1], 0) << "ranking row " << id;
    }
  }
}

// The mythical-beasts room's ranking, robots and points award: the first ranking row's
// limit is within a day of beast kills (the best of each of the three beasts), one robot
// row of the room's kind, the one-unit award card sold in the shop, and the award's gift
// row with a count per item.
TEST(DefaultTableSet, TheMythicalRoomsRowsAgree) {
  loadDefaultSet();
  std::map<int, int> best_of_beast;
  for (const auto& [id, row] : Fish_TherionIntegralCFG::instance()->getMapData()) {
    best_of_beast[row.mIntegralType] = std::max(best_of_beast[row.mIntegralType], row.mMaxIntegral);
  }
  int reachable = 0;
  for (int type : {1, 2, 3}) reachable += best_of_beast[type];
  const auto* first = Fish_TherionRankingCFG::instance()->getData(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->mStartRank, 1);
  EXPECT_GT(first->mLimit, 0);
  EXPECT_LE(first->mLimit, reachable) << "no day of beast kills reaches the list";
  for (const auto& [id, row] : Fish_TherionRankingCFG::instance()->getMapData()) {
    EXPECT_EQ(row.mRewardList.size() % 2, 0u) << "ranking row " << id << ": item and count pairs";
    for (size_t i = 0; i + 1 < row.mRewardList.size(); i += 2) {
      EXPECT_NE(M_ItemCFG::instance()->getData(row.mRewardList[i]), nullptr) << "ranking row " << id;
    }
  }

  int robot_rows = 0;
  for (const auto& [id, row] : M_RobotsCFG::instance()->getMapData()) {
    if (row.mRankingTyep != 3) continue;
    ++robot_rows;
    EXPECT_FALSE(row.mNumberOfRobots.empty()) << "robot row " << id;
    EXPECT_LE(row.mMin, row.mMax) << "robot row " << id;
  }
  EXPECT_EQ(robot_rows, 1) << "one robot row of the mythical room";

  constexpr int kAwardCard = 115;
  const auto* card = M_ItemCFG::instance()->getData(kAwardCard);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->mItemCategory, 4);
  bool sold = false;
  for (const auto& [id, entry] : Fish_ShopCFG::instance()->getMapData()) sold |= entry.mItemID == kAwardCard;
  EXPECT_TRUE(sold) << "item " << kAwardCard << " has a shop row";

  const auto* gift = M_GiftRewardCFG::instance()->getData(11);
  ASSERT_NE(gift, nullptr);
  ASSERT_FALSE(gift->mItemId.empty());
  EXPECT_EQ(gift->mItemCount.size(), gift->mItemId.size()) << "a count per gift item";
  for (int item : gift->mItemId) EXPECT_NE(M_ItemCFG::instance()->getData(item), nullptr) << "gift item " << item;
}

// The dragon palace's dimensity as a client reaches it: room 5 spawns two palace kinds
// ("Type" 5) whose dimensity lists pay at least one at the room's lowest rate; both arrow
// rows draw between two rewards; each exchange row's reward lists agree, as do its
// discount items and sale prices; the rewards and the boost, extra-exchange and
// week-point items exist, each with its source: the gold purchase by item id, or for the
// week points and the dimensity items the palace's own rewards; the daily rewards pay the
// two arrows; VIP 0 exchanges only with extras.
TEST(DefaultTableSet, TheDragonPalacePaysDimensityAndItsItemsHaveSources) {
  loadDefaultSet();
  constexpr int kPalaceFishType = 5;
  const auto* room = Fish_RoomCFG::instance()->getData(5);
  ASSERT_NE(room, nullptr);
  std::set<int> palace_kinds;
  fromConfigFolder([&] {
    auto* spawn = Fish_NormalOutFishCFG::instance();
    spawn->getMapData().clear();
    ASSERT_TRUE(spawn->loadFile(room->mOutFishConfig));
    for (const auto& [rowId, row] : spawn->getMapData()) {
      const auto* gen = Fish_GeneratorCFG::instance()->getData(row.mParamID);
      ASSERT_NE(gen, nullptr) << "spawn row " << rowId;
      for (std::size_t i = 5; i + 3 <= gen->mParam.size(); i += 3) {
        const auto* fish = Fish_FishCFG::instance()->getData(gen->mParam[i]);
        if (!fish || fish->mType != kPalaceFishType) continue;
        const std::string at = "palace kind " + std::to_string(fish->mID);
        EXPECT_EQ(fish->mScoreType, 1) << at;
        EXPECT_GT(fish->mScore, 0) << at;
        EXPECT_NE(Fish_OddsCFG::instance()->getData(fish->mID), nullptr) << at;
        ASSERT_GE(fish->mDimensity.size(), 2u) << at;
        ASSERT_EQ(fish->mDimensity.size() % 2, 0u) << at << ": value and weight pairs";
        for (std::size_t k = 0; k < fish->mDimensity.size(); k += 2) {
          EXPECT_GE(int64_t{room->mMinRate} * fish->mDimensity[k], 100) << at << " pays nothing at MinRate";
        }
        palace_kinds.insert(fish->mID);
      }
    }
  });
  EXPECT_GE(palace_kinds.size(), 2u);

  for (int id : {1, 2}) {
    const auto* arrow = Fish_SquamaDragonArrowCFG::instance()->getData(id);
    ASSERT_NE(arrow, nullptr) << "arrow row " << id;
    EXPECT_EQ(arrow->mRewardList.size(), 2u) << "arrow row " << id;
  }
  auto& items = *M_ItemCFG::instance();
  std::set<int> rewarded;  // paid by the palace's own rows
  ASSERT_FALSE(Fish_SquamaExchangeCFG::instance()->getMapData().empty());
  for (const auto& [id, row] : Fish_SquamaExchangeCFG::instance()->getMapData()) {
    const std::string at = "exchange row " + std::to_string(id);
    EXPECT_EQ(row.mRewardList.size(), row.mRewardCount.size()) << at;
    EXPECT_EQ(row.mRewardList.size(), row.mRate.size()) << at;
    EXPECT_EQ(row.mDiscountGift.size(), row.mSalePrice.size()) << at;
    for (int item : row.mRewardList) {
      EXPECT_NE(items.getData(item), nullptr) << at << " item " << item;
      rewarded.insert(item);
    }
  }
  for (const auto& [id, row] : Fish_SquamaDragonSlayerCFG::instance()->getMapData()) {
    EXPECT_NE(items.getData(row.mItemId), nullptr) << "daily reward " << id;
    rewarded.insert(row.mItemId);
  }
  for (int id : {2, 3}) {
    const auto* daily = Fish_SquamaDragonSlayerCFG::instance()->getData(id);
    ASSERT_NE(daily, nullptr) << "daily reward " << id;
    EXPECT_EQ(daily->mItemId, id == 2 ? 88 : 89) << "daily reward " << id << " pays an arrow";
  }
  for (int bought : {28, 41, 87, 90, 229}) {
    const auto* row = items.getData(bought);
    ASSERT_NE(row, nullptr) << "item " << bought;
    EXPECT_GE(row->mDiamondValue, 1) << "item " << bought << " is not sold by its id";
    EXPECT_EQ(row->mItemGame, 1) << "item " << bought;
  }
  for (int boost : {87, 90, 229}) EXPECT_FALSE(items.getData(boost)->mParameter.empty()) << "item " << boost;
  EXPECT_EQ(items.getData(28)->mNeedRemove, 1) << "an exchange stone that stays adds exchanges without end";
  std::vector<int> gains = {232};
  for (const auto& [id, row] : items.getMapData()) {
    if (row.mItemCategory == 18) gains.push_back(id);
  }
  ASSERT_GE(gains.size(), 2u) << "no item of ItemCategory 18";
  for (int gain : gains) {
    ASSERT_NE(items.getData(gain), nullptr) << "item " << gain;
    EXPECT_EQ(items.getData(gain)->mItemGame, 1) << "item " << gain << " never reaches the item path";
    EXPECT_TRUE(rewarded.count(gain)) << "item " << gain << " has no source";
  }
  const auto* vip0 = M_VIPProfitCFG::instance()->getData(0);
  ASSERT_NE(vip0, nullptr);
  EXPECT_EQ(vip0->mSquamaExchange, 0);
}

// The mini games' trigger fish: the dice fish 309 and the egg fish 26 (Type 13) spawned in
// rooms 1 and 2, the flood dragon 705 (a palace fish with a Dimensity list) in the dragon
// palace, their draws' rows; and each keeps the house's edge: a shot of rate r at one
// pays on average its kill probability (HitRate per million) × (Score + the draw's best
// expected prize per rate unit) × r, below the r it costs.
TEST(DefaultTableSet, TheTriggerFishAreSpawnedAndKeepTheHousesEdge) {
  loadDefaultSet();
  constexpr double kRollTop = 1000000.0;
  auto spawned_in = [](int room_id, int kind) {
    const auto* room = Fish_RoomCFG::instance()->getData(room_id);
    bool found = false;
    if (!room) return found;
    fromConfigFolder([&] {
      auto* spawn = Fish_NormalOutFishCFG::instance();
      spawn->getMapData().clear();
      ASSERT_TRUE(spawn->loadFile(room->mOutFishConfig)) << "room " << room_id;
      for (const auto& [rowId, row] : spawn->getMapData()) {
        const auto* gen = Fish_GeneratorCFG::instance()->getData(row.mParamID);
        if (gen && gen->mParam.size() > 5 && gen->mParam[5] == kind && row.mOutWeight > 0) found = true;
      }
    });
    return found;
  };
  // What a kill of the kind pays per rate unit besides its draw, and its kill probability.
  auto edge_of = [](int kind, double draw) {
    const auto* fish = Fish_FishCFG::instance()->getData(kind);
    const auto* odds = Fish_OddsCFG::instance()->getData(kind);
    if (!fish || !odds || odds->mHitRate.empty()) return 2.0;
    return odds->mHitRate.front() / kRollTop * (fish->mScore + draw);
  };
  const auto* naga = Fish_BaseInfo::instance()->getData("NagaScore");
  ASSERT_NE(naga, nullptr);
  const auto* dimensity = M_ItemCFG::instance()->getData(28);
  const auto* coin = M_ItemCFG::instance()->getData(93);
  ASSERT_NE(dimensity, nullptr);
  ASSERT_NE(coin, nullptr);

  for (int kind : {309, 26}) {
    const auto* fish = Fish_FishCFG::instance()->getData(kind);
    ASSERT_NE(fish, nullptr) << "fish " << kind;
    EXPECT_EQ(fish->mType, 13) << "fish " << kind;
    for (int room : {1, 2}) EXPECT_TRUE(spawned_in(room, kind)) << "fish " << kind << " in room " << room;
  }
  const auto* dragon = Fish_FishCFG::instance()->getData(705);
  ASSERT_NE(dragon, nullptr);
  EXPECT_EQ(dragon->mType, 5);
  ASSERT_GE(dragon->mDimensity.size(), 2u);
  EXPECT_TRUE(spawned_in(5, 705));
  EXPECT_EQ(Fish_RoomCFG::instance()->getData(5)->mRoomType, 3);

  // The dice: the best a player can do, taking the prize or rolling on, from the last roll back.
  double dice_factor = 1.0;
  for (int rotation = 3; rotation >= 1; --rotation) {
    const auto* roll = Fish_DiceFishCFG::instance()->getData(rotation);
    ASSERT_NE(roll, nullptr) << "rotation " << rotation;
    EXPECT_GT(roll->mMagnification, 1) << "rotation " << rotation;
    dice_factor = std::max(1.0, std::min(roll->mProbability + 1, 101) / 101.0 * roll->mMagnification * dice_factor);
  }
  EXPECT_LT(edge_of(309, naga->mValue * dice_factor), 1.0) << "dice prize per rate " << naga->mValue * dice_factor;

  // The egg: the weighted mean score of the Type 1 rows, and the coins at their gold value.
  double weight = 0, score = 0, percent = 0;
  for (const auto& [id, row] : Fish_JuKunEggCFG::instance()->getMapData()) {
    if (row.mType != 1 || row.mweight <= 0) continue;
    weight += row.mweight;
    score += row.mweight * (row.mMinimumScore + row.mMaximumScore) / 2.0;
    percent += row.mweight * (row.mRandomMinimum + row.mRandomMaximum) / 2.0;
  }
  ASSERT_GT(weight, 0) << "no egg row of Type 1 with weight";
  const double egg = (score + percent * 0.01 * coin->mGoldValue) / weight;
  EXPECT_LT(edge_of(26, egg), 1.0) << "egg per rate " << egg;

  // The flood dragon: the weighted mean value, a percentage of the rate in dimensity points.
  double value = 0, values_weight = 0;
  for (std::size_t k = 0; k + 1 < dragon->mDimensity.size(); k += 2) {
    value += double{1.0} * dragon->mDimensity[k] * dragon->mDimensity[k + 1];
    values_weight += dragon->mDimensity[k + 1];
  }
  ASSERT_GT(values_weight, 0);
  const double flight = value / values_weight * 0.01 * dimensity->mGoldValue;
  EXPECT_LT(edge_of(705, flight), 1.0) << "flood dragon per rate " << flight;
}

// The ticket room (RoomID 10) as its system reads it: open, spawning golden turtles (fish
// of Type 14), each with a row of positive weight, 713 the ingot turtle among them; its
// tombola and ingot items of the host's currencies; a "GoldenProbability"; a recharge
// band for no recharge and a rate band for every rate of the room; every quest paying an
// item of the set.
TEST(DefaultTableSet, TheTicketRoomsRowsAgree) {
  loadDefaultSet();
  constexpr int kTicketRoom = 10;
  constexpr int kTurtleType = 14;
  const auto* room = Fish_RoomCFG::instance()->getData(kTicketRoom);
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(room->mIsOpen);
  EXPECT_EQ(room->mGoldCondition, 0);

  std::set<int> turtles;
  fromConfigFolder([&] {
    auto* spawn = Fish_NormalOutFishCFG::instance();
    spawn->getMapData().clear();
    ASSERT_TRUE(spawn->loadFile(room->mOutFishConfig));
    for (const auto& [rowId, row] : spawn->getMapData()) {
      const auto* gen = Fish_GeneratorCFG::instance()->getData(row.mParamID);
      ASSERT_NE(gen, nullptr) << "spawn row " << rowId;
      for (std::size_t i = 5; i + 3 <= gen->mParam.size(); i += 3) {
        const auto* fish = Fish_FishCFG::instance()->getData(gen->mParam[i]);
        if (fish && fish->mType == kTurtleType && row.mOutWeight > 0) turtles.insert(fish->mID);
      }
    }
  });
  EXPECT_FALSE(turtles.empty()) << "the room spawns no golden turtle";
  for (int kind : turtles) {
    int weight = 0;
    for (const auto& [id, row] : Fish_GoldenTurtleFishCFG::instance()->getMapData()) {
      if (row.mFishId != kind) continue;
      weight += std::max(row.mweight, 0);
      EXPECT_LE(row.mMinimumScore, row.mMaximumScore) << "row " << id;
      EXPECT_GT(row.mTelephoneScore, 0) << "row " << id;
    }
    EXPECT_GT(weight, 0) << "kind " << kind << " draws no multiple";
    EXPECT_NE(Fish_OddsCFG::instance()->getData(kind), nullptr) << "kind " << kind;
  }
  const auto* ingot_turtle = Fish_FishCFG::instance()->getData(713);
  ASSERT_NE(ingot_turtle, nullptr);
  EXPECT_EQ(ingot_turtle->mType, kTurtleType);
  EXPECT_EQ(turtles.count(713), 1u) << "the room spawns the ingot turtle";
  for (const auto& [item, category] : {std::pair{202, 63}, std::pair{203, 62}}) {
    const auto* row = M_ItemCFG::instance()->getData(item);
    ASSERT_NE(row, nullptr) << item;
    EXPECT_EQ(row->mItemCategory, category) << item;
  }
  const auto* probability = Fish_BaseInfo::instance()->getData("GoldenProbability");
  ASSERT_NE(probability, nullptr);
  EXPECT_GT(probability->mValue, 0);

  auto bands = [](int type, int value) {
    int found = 0;
    for (const auto& [id, row] : Fish_GoldenTurtleHitCFG::instance()->getMapData()) {
      if (row.mType == type && row.mMinimumvalue <= value && value <= row.mMaximumvalue) ++found;
    }
    return found;
  };
  EXPECT_GE(bands(1, 0), 1) << "no recharge";
  for (int rate : room->mRateList) EXPECT_GE(bands(2, rate), 1) << "rate " << rate;
  ASSERT_GT(Fish_GoldenTurtleTaskCFG::instance()->getSize(), 0u);
  for (const auto& [id, task] : Fish_GoldenTurtleTaskCFG::instance()->getMapData()) {
    EXPECT_NE(M_ItemCFG::instance()->getData(task.mAwardItemIDs), nullptr) << "quest " << id;
    EXPECT_GT(task.mAwardItemCounts, 0) << "quest " << id;
    EXPECT_GT(task.mCompleteCount, 0) << "quest " << id;
  }
  const auto* vip0 = M_VIPProfitCFG::instance()->getData(0);
  ASSERT_NE(vip0, nullptr);
  EXPECT_GT(vip0->mGoldenTurtleTime, 0) << "a new player may play there";
}

// The arena's rows: room 11 of RoomType 5 opens in pairs of hours at the turret's rates, its
// spawn file holds fish 501 to 503 (with odds, 503 worth at least the top rate so that it
// adds bullets) and every task fish, the entry's turret level is a level of the turret
// table, and every VIP level has its settlement buff.
TEST(DefaultTableSet, TheArenaRowsAgree) {
  loadDefaultSet();
  constexpr int kArenaRoom = 11;
  const auto* room = Fish_RoomCFG::instance()->getData(kArenaRoom);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->mRoomType, 5);
  EXPECT_TRUE(room->mIsOpen);
  EXPECT_EQ(room->mGoldCondition, 0);
  EXPECT_NE(room->mRoomName.find("竞技"), std::string::npos) << room->mRoomName;
  ASSERT_FALSE(room->mOpenTime.empty());
  EXPECT_EQ(room->mOpenTime.size() % 2, 0u) << "pairs of hours";
  for (std::size_t i = 0; i + 1 < room->mOpenTime.size(); i += 2) {
    EXPECT_LT(room->mOpenTime[i], room->mOpenTime[i + 1]) << "period " << i / 2 + 1;
    EXPECT_LE(room->mOpenTime[i + 1], 24);
  }
  std::set<int> turretRates;
  for (const auto& [level, row] : Fish_TurretLevelCFG::instance()->getMapData()) turretRates.insert(row.mOpenRate);
  for (int rate : room->mRateList) EXPECT_TRUE(turretRates.count(rate)) << "rate " << rate << " is no turret's rate";
  EXPECT_TRUE(std::count(room->mRateList.begin(), room->mRateList.end(), 1000)) << "the rates reach 1000";

  const auto* entry = Fish_BaseInfo::instance()->getData("ArenaListReward5");
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(Fish_TurretLevelCFG::instance()->getData(entry->mValue), nullptr) << "turret level " << entry->mValue;

  std::set<int> spawned;
  fromConfigFolder([&] {
    auto* spawn = Fish_NormalOutFishCFG::instance();
    spawn->getMapData().clear();
    ASSERT_TRUE(spawn->loadFile(room->mOutFishConfig));
    for (const auto& [rowId, row] : spawn->getMapData()) {
      const auto* gen = Fish_GeneratorCFG::instance()->getData(row.mParamID);
      ASSERT_NE(gen, nullptr) << "spawn row " << rowId;
      for (std::size_t i = 5; i < gen->mParam.size(); i += 3) spawned.insert(gen->mParam[i]);
    }
  });
  for (int fish : {501, 502, 503}) {
    EXPECT_TRUE(spawned.count(fish)) << "fish " << fish << " spawns in room 11";
    EXPECT_NE(Fish_FishCFG::instance()->getData(fish), nullptr) << "fish " << fish;
    EXPECT_NE(Fish_OddsCFG::instance()->getData(fish), nullptr) << "odds of fish " << fish;
  }
  const auto* bullets = Fish_FishCFG::instance()->getData(503);
  ASSERT_NE(bullets, nullptr);
  EXPECT_GE(bullets->mScore, room->mRateList.back()) << "fish 503 adds bullets at every rate";
  ASSERT_FALSE(Fish_ArenaTaskCFG::instance()->getMapData().empty());
  for (const auto& [id, task] : Fish_ArenaTaskCFG::instance()->getMapData()) {
    EXPECT_TRUE(spawned.count(task.mfishId)) << "task " << id << ": fish " << task.mfishId << " spawns in room 11";
  }

  // Every VIP row names its settlement buff (a missing attribute would read as 0 silently).
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.LoadFile((kDataRoot + "M_VIPProfitCFG.xml").c_str()), tinyxml2::XML_SUCCESS);
  int rows = 0;
  for (const auto* row = doc.RootElement()->FirstChildElement("Data"); row; row = row->NextSiblingElement("Data")) {
    ++rows;
    EXPECT_NE(row->Attribute("ArenaUp"), nullptr) << "VIP level " << row->Attribute("VipLv");
  }
  EXPECT_GT(rows, 0);
}

// The arena's rankings: the limit rows 1 and 6, every place of each list from 1 to its last
// rewarded, one count per item, and the rank robots' row firing inside a period.
TEST(DefaultTableSet, TheArenaRankingRowsAgree) {
  loadDefaultSet();
  auto* ranking = Fish_ArenaRankingCFG::instance();
  ASSERT_NE(ranking->getData(1), nullptr);
  ASSERT_NE(ranking->getData(6), nullptr);
  EXPECT_EQ(ranking->getData(1)->mType, 1);
  EXPECT_EQ(ranking->getData(6)->mType, 2);
  for (int type : {1, 2}) {
    std::vector<std::pair<int, int>> ranges;
    for (const auto& [id, row] : ranking->getMapData()) {
      if (row.mType != type) continue;
      ranges.emplace_back(row.mStartRank, row.mEndRank);
      EXPECT_EQ(row.mRewardItem.size(), row.mRewardCount.size()) << "ranking row " << id;
      EXPECT_FALSE(row.mRewardItem.empty()) << "ranking row " << id;
      for (int item : row.mRewardItem) EXPECT_NE(M_ItemCFG::instance()->getData(item), nullptr) << "ranking row " << id;
    }
    ASSERT_FALSE(ranges.empty()) << "type " << type;
    std::sort(ranges.begin(), ranges.end());
    int next = 1;
    for (const auto& [start, end] : ranges) {
      EXPECT_EQ(start, next) << "type " << type << ": places " << next << " to " << start - 1 << " uncovered";
      next = std::max(next, end + 1);
    }
  }
  const auto* room = Fish_RoomCFG::instance()->getData(11);
  ASSERT_NE(room, nullptr);
  int robot_rows = 0;
  for (const auto& [id, row] : M_RobotsCFG::instance()->getMapData()) {
    if (row.mRankingTyep != 11) continue;
    ++robot_rows;
    ASSERT_GE(row.mTime.size(), 2u) << "robot row " << id;
    bool inside = false;
    for (std::size_t i = 0; i + 1 < room->mOpenTime.size(); i += 2) {
      inside = inside || (room->mOpenTime[i] <= row.mTime[0] && row.mTime[1] <= room->mOpenTime[i + 1]);
    }
    EXPECT_TRUE(inside) << "robot row " << id << " fires outside the arena's periods";
    EXPECT_FALSE(row.mNumberOfRobots.empty());
    EXPECT_LE(row.mMin, row.mMax);
  }
  EXPECT_EQ(robot_rows, 1);
}

// The grand prix's reward rows as its settlements read them: every row of the daily (1) or
// season (2) ranking, over a place range, paying item pairs that exist; and the shipped
// schedule opens the grand prix (200011).
TEST(DefaultTableSet, TheGrandPrixRowsAgree) {
  loadDefaultSet();
  const auto& rows = Fish_GrandPrixRankingCFG::instance()->getMapData();
  ASSERT_FALSE(rows.empty());
  std::set<int> types;
  for (const auto& [id, row] : rows) {
    SCOPED_TRACE("grand prix row " + std::to_string(id));
    types.insert(row.mRankingType);
    EXPECT_TRUE(row.mRankingType == 1 || row.mRankingType == 2) << row.mRankingType;
    EXPECT_LE(row.mStartRank, row.mEndRank);
    EXPECT_GE(row.mStartRank, 1);
    ASSERT_EQ(row.mRewardList.size() % 2, 0u);
    EXPECT_FALSE(row.mRewardList.empty());
    for (std::size_t i = 0; i < row.mRewardList.size(); i += 2) {
      EXPECT_NE(M_ItemCFG::instance()->getData(row.mRewardList[i]), nullptr) << "item " << row.mRewardList[i];
      EXPECT_GT(row.mRewardList[i + 1], 0);
    }
  }
  EXPECT_EQ(types, (std::set<int>{1, 2}));
  std::ifstream in(testsupport::source_dir() + "/data/global_activity_cfg.json");
  const std::string schedule((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(schedule.find("\"activityIds\": 200011"), std::string::npos) << schedule;
}

// The national-day activity: both draws with a row of positive weight, every draw row's
// and exchange row's items known and paired with their counts, the exchanges numbered 1 to
// N at a cost above 0, the four settings there with steps above 0, and 190720 in the
// shipped schedule.
TEST(DefaultTableSet, TheNationalDayRowsAgree) {
  loadDefaultSet();
  std::set<int> drawable;
  for (const auto& [id, row] : M_ActivityNationalDayDrawLottery::instance()->getMapData()) {
    SCOPED_TRACE("draw row " + std::to_string(id));
    EXPECT_TRUE(row.mType == 1 || row.mType == 2) << row.mType;
    EXPECT_EQ(row.mItemId.size(), row.mNumber.size());
    EXPECT_FALSE(row.mItemId.empty());
    for (int item : row.mItemId) EXPECT_NE(M_ItemCFG::instance()->getData(item), nullptr) << "item " << item;
    for (int count : row.mNumber) EXPECT_GT(count, 0);
    if (row.mWeight > 0) drawable.insert(row.mType);
  }
  EXPECT_EQ(drawable, (std::set<int>{1, 2}));
  const auto& exchanges = M_ActivitySetWord::instance()->getMapData();
  ASSERT_FALSE(exchanges.empty());
  for (int id = 1; id <= static_cast<int>(exchanges.size()); ++id) {
    SCOPED_TRACE("exchange row " + std::to_string(id));
    const auto* row = M_ActivitySetWord::instance()->getData(id);
    ASSERT_NE(row, nullptr) << "numbered without gaps";
    EXPECT_GT(row->mQuantityRequired, 0);
    EXPECT_GT(row->mNumberOfExchanges, 0);
    EXPECT_EQ(row->mRewardList.size(), row->mRewardCount.size());
    for (int item : row->mRewardList) EXPECT_NE(M_ItemCFG::instance()->getData(item), nullptr) << "item " << item;
  }
  for (const char* key : {"Guoqingchujichoujiangxiaohao", "Guoqinggaojichoujiangxiaohao", "Guoqingchoujiangfuka",
                          "CollectionExchange"}) {
    const auto* row = M_BaseInfoCFG::instance()->getData(key);
    ASSERT_NE(row, nullptr) << key;
    EXPECT_GT(row->mValue, 0) << key;
  }
  for (int item : {prices::kNationalDayTicket, prices::kNationalDayCollection}) {
    const auto* row = M_ItemCFG::instance()->getData(item);
    ASSERT_NE(row, nullptr) << item;
    // Held in the bag, where the draws and exchanges take them; category 55 goes to the host.
    EXPECT_EQ(row->mItemGame, 1) << "item " << item;
    EXPECT_NE(row->mItemCategory, 55) << "item " << item;
  }
  std::ifstream in(testsupport::source_dir() + "/data/global_activity_cfg.json");
  const std::string schedule((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(schedule.find("\"activityIds\": 190720"), std::string::npos) << schedule;
}

// The kun shop as its draws read it: card grades and offers numbered from 1 without gaps,
// every offer of a card grade with a row and paying an item that exists, at a price and
// count above 0; its free refresh has a wait.
TEST(DefaultTableSet, TheKunShopsRowsAgree) {
  loadDefaultSet();
  expectKeysOneToN<Fish_JuKunCardCFG>();
  expectKeysOneToN<Fish_JuKunShopCFG>();
  ASSERT_GT(Fish_JuKunShopCFG::instance()->getSize(), 0u);
  for (const auto& [id, row] : Fish_JuKunShopCFG::instance()->getMapData()) {
    EXPECT_NE(Fish_JuKunCardCFG::instance()->getData(row.mType), nullptr) << "offer " << id << " grade " << row.mType;
    EXPECT_NE(M_ItemCFG::instance()->getData(row.mShopItem), nullptr) << "offer " << id;
    EXPECT_GT(row.mNeedKunCoin, 0) << "offer " << id;
    EXPECT_GT(row.mShopNumber, 0) << "offer " << id;
  }
  const Fish_BaseInfoData* wait = Fish_BaseInfo::instance()->getData("JuKunShop");
  ASSERT_NE(wait, nullptr);
  EXPECT_GT(wait->mValue, 0);
}

// The legendary-fish room's actions as they read the set: room 8's boss is kind 707, a
// boss with a score and an odds row, set off by a timed row of the room's BossGroup; the
// items the actions spend are bag items a client buys by item id; the hatch rows run from
// 1, weigh something and pay items that exist.
TEST(DefaultTableSet, TheLegendaryRoomsActionsFindTheirRows) {
  loadDefaultSet();
  constexpr int kLegendaryFish = 707;
  constexpr int kTimedGroup = 6;
  const auto* room = Fish_RoomCFG::instance()->getData(8);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->mSpecialBoss, kLegendaryFish);
  const auto* fish = Fish_FishCFG::instance()->getData(kLegendaryFish);
  ASSERT_NE(fish, nullptr);
  EXPECT_TRUE(fish->mIsBOSS);
  EXPECT_EQ(fish->mScoreType, 1);
  EXPECT_GT(fish->mScore, 0);
  EXPECT_NE(Fish_OddsCFG::instance()->getData(kLegendaryFish), nullptr);
  fromConfigFolder([&] {
    auto* spawn = Fish_NormalOutFishCFG::instance();
    spawn->getMapData().clear();
    ASSERT_TRUE(spawn->loadFile(room->mOutFishConfig));
    int boss_rows = 0;
    for (const auto& [id, row] : spawn->getMapData()) {
      if (row.mGroupID != room->mBossGroup || row.mType != kTimedGroup) continue;
      ++boss_rows;
      EXPECT_EQ(row.mParamID, kLegendaryFish) << "row " << id;
      ASSERT_EQ(row.mFishTime.size(), 2u) << "row " << id << ": a range of seconds";
      EXPECT_LE(row.mFishTime[0], row.mFishTime[1]) << "row " << id;
    }
    EXPECT_EQ(boss_rows, 1);
  });

  const Fish_BaseInfoData* at_once = Fish_BaseInfo::instance()->getData("JuKunFuHua4");
  ASSERT_NE(at_once, nullptr);
  for (int item : {148, 191, at_once->mValue}) {
    const M_ItemCFGData* row = M_ItemCFG::instance()->getData(item);
    ASSERT_NE(row, nullptr) << item;
    EXPECT_EQ(row->mItemGame, 1) << item << " is a bag item";
    EXPECT_EQ(row->mItemCategory, 4) << item;
  }
  EXPECT_GE(M_ItemCFG::instance()->getData(191)->mDiamondValue, 1) << "the shop's refresh token is bought by its id";
  // No client message asks for a hatch: the hatching items are not sold.
  for (int item : {148, at_once->mValue}) EXPECT_EQ(M_ItemCFG::instance()->getData(item)->mDiamondValue, 0) << item;
  for (const char* key : {"JuKunFuHua2", "JuKunFuHua3", "JuKunFuHua5", "JuKunFuHua6", "JuKunFuHua7", "JuKunShop"}) {
    const Fish_BaseInfoData* row = Fish_BaseInfo::instance()->getData(key);
    ASSERT_NE(row, nullptr) << key;
    EXPECT_GT(row->mValue, 0) << key;
  }

  expectKeysOneToN<Fish_JuKunFuHuaJiFenCFG>();
  int64_t weight = 0;
  for (const auto& [id, row] : Fish_JuKunFuHuaJiFenCFG::instance()->getMapData()) {
    weight += row.mWeight;
    ASSERT_EQ(row.mBonusPoints.size(), 2u) << "hatch row " << id;
    EXPECT_NE(M_ItemCFG::instance()->getData(row.mBonusPoints[0]), nullptr) << "hatch row " << id;
    EXPECT_GT(row.mBonusPoints[1], 0) << "hatch row " << id;
  }
  EXPECT_GT(weight, 0);

  // The kun eggs' coins: Type 2 rows of some weight, each range in order.
  int64_t egg_weight = 0;
  for (const auto& [id, row] : Fish_JuKunEggCFG::instance()->getMapData()) {
    if (row.mType != 2) continue;
    egg_weight += row.mweight;
    EXPECT_LE(row.mMinimumScore, row.mMaximumScore) << "egg row " << id;
    EXPECT_LE(row.mRandomMinimum, row.mRandomMaximum) << "egg row " << id;
  }
  EXPECT_GT(egg_weight, 0);
}

// The mythical-beasts room (RoomID 9) as its kills read it: open with every Level of
// Fish_TherionLevelCFG in its rate list; the zhuQue (708) among its single-fish rows and
// the trigger groups 41, 42 and 43 of the baiHu (709), the pot boss (710, a boss) and the
// caiShen (711); each beast with its odds row; the points rows of the three beasts, the
// multiple rows of both draws, the five events and both torpedoes.
TEST(DefaultTableSet, TheMythicalRoomsBeastsAndEventsAgree) {
  loadDefaultSet();
  constexpr int kMythicalRoom = 9;
  const auto* room = Fish_RoomCFG::instance()->getData(kMythicalRoom);
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(room->mIsOpen);
  for (const auto& [id, level] : Fish_TherionLevelCFG::instance()->getMapData()) {
    EXPECT_NE(std::find(room->mRateList.begin(), room->mRateList.end(), level.mLevel), room->mRateList.end())
        << "level " << level.mLevel << " not a rate of the room";
  }
  std::set<int> singles;
  std::map<int, int> trigger_kinds;  // group -> kind
  fromConfigFolder([&] {
    auto* spawn = Fish_NormalOutFishCFG::instance();
    spawn->getMapData().clear();
    ASSERT_TRUE(spawn->loadFile(room->mOutFishConfig));
    for (const auto& [rowId, row] : spawn->getMapData()) {
      if (row.mType == 7) trigger_kinds[row.mGroupID] = row.mParamID;  // a trigger row names its kind
      if (row.mType != 1) continue;
      const auto* gen = Fish_GeneratorCFG::instance()->getData(row.mParamID);
      ASSERT_NE(gen, nullptr) << "spawn row " << rowId;
      for (std::size_t i = 5; i + 3 <= gen->mParam.size(); i += 3) singles.insert(gen->mParam[i]);
    }
  });
  EXPECT_TRUE(singles.count(708)) << "the zhuQue among the room's single fish";
  EXPECT_EQ(trigger_kinds, (std::map<int, int>{{41, 709}, {42, 710}, {43, 711}}));
  for (int kind : {708, 709, 710, 711}) {
    const auto* fish = Fish_FishCFG::instance()->getData(kind);
    ASSERT_NE(fish, nullptr) << kind;
    EXPECT_FALSE(fish->mFishName.empty()) << kind;
    EXPECT_NE(Fish_OddsCFG::instance()->getData(kind), nullptr) << kind;
  }
  EXPECT_GT(Fish_FishCFG::instance()->getData(709)->mScore, 0) << "the torpedo's chance divides by it";
  EXPECT_TRUE(Fish_FishCFG::instance()->getData(710)->mIsBOSS);

  std::set<int> integral_types;
  for (const auto& [id, row] : Fish_TherionIntegralCFG::instance()->getMapData()) integral_types.insert(row.mIntegralType);
  EXPECT_EQ(integral_types, (std::set<int>{1, 2, 3}));
  std::set<int> draw_types;
  for (const auto& [id, row] : Fish_TherionTreasureCFG::instance()->getMapData()) {
    draw_types.insert(row.mDrawType);
    ASSERT_GE(row.mRosefinchRate.size(), 2u) << "treasure row " << id;
    EXPECT_LE(row.mRosefinchRate[0], row.mRosefinchRate[1]) << "treasure row " << id;
    EXPECT_GT(row.mRosefinchWeight, 0) << "treasure row " << id;
  }
  EXPECT_EQ(draw_types, (std::set<int>{1, 2}));
  for (int id = 1; id <= 5; ++id) {
    EXPECT_NE(Fish_TherionEventWeightCFG::instance()->getData(id), nullptr) << "event " << id;
  }
  EXPECT_EQ(Fish_TherionEventWeightCFG::instance()->getSize(), 5u);
  for (int torpedo : {24, 25}) EXPECT_NE(M_ItemCFG::instance()->getData(torpedo), nullptr) << torpedo;
}

// The freedom match's rows: rooms 12 and 13 of RoomType 6 spawn known fish, room 12 opens
// in whole pairs of hours, the entry item 243 is bought by item id for gold, "FreeTurret"
// is a level of the turret table and each room's reward rows cover places 1 to their
// largest EndRank.
TEST(DefaultTableSet, TheFreedomRowsAgree) {
  loadDefaultSet();
  for (int id : {12, 13}) {
    SCOPED_TRACE(id);
    const auto* room = Fish_RoomCFG::instance()->getData(id);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->mRoomType, 6);
    EXPECT_TRUE(room->mIsOpen);
    EXPECT_NE(room->mRoomName.find("自由"), std::string::npos) << room->mRoomName;
    EXPECT_FALSE(room->mRateList.empty());
    std::set<int> spawned;
    fromConfigFolder([&] {
      auto* spawn = Fish_NormalOutFishCFG::instance();
      spawn->getMapData().clear();
      ASSERT_TRUE(spawn->loadFile(room->mOutFishConfig));
      for (const auto& [rowId, row] : spawn->getMapData()) {
        const auto* gen = Fish_GeneratorCFG::instance()->getData(row.mParamID);
        ASSERT_NE(gen, nullptr) << "spawn row " << rowId;
        for (std::size_t i = 5; i < gen->mParam.size(); i += 3) spawned.insert(gen->mParam[i]);
      }
    });
    EXPECT_FALSE(spawned.empty());
    for (int fish : spawned) EXPECT_NE(Fish_FishCFG::instance()->getData(fish), nullptr) << "fish " << fish;

    std::set<int> covered;
    int last = 0;
    for (const auto& [rowId, row] : Fish_ArenaFreeRankingCFG::instance()->getMapData()) {
      if (row.mType != id) continue;
      last = std::max(last, row.mEndRank);
      for (int place = row.mStartRank; place <= row.mEndRank; ++place) covered.insert(place);
    }
    ASSERT_GT(last, 0);
    for (int place = 1; place <= last; ++place) EXPECT_TRUE(covered.count(place)) << "place " << place;
  }
  const auto* first = Fish_RoomCFG::instance()->getData(12);
  ASSERT_NE(first, nullptr);
  ASSERT_FALSE(first->mOpenTime.empty());
  EXPECT_EQ(first->mOpenTime.size() % 2, 0u) << "pairs of hours";
  for (std::size_t i = 0; i + 1 < first->mOpenTime.size(); i += 2) {
    EXPECT_LT(first->mOpenTime[i], first->mOpenTime[i + 1]) << "stage " << i / 2 + 1;
    EXPECT_LE(first->mOpenTime[i + 1], 24);
  }

  const auto* entry = M_ItemCFG::instance()->getData(243);
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(prices::kUnsold.count(entry->mItemCategory)) << "sold by item id";
  EXPECT_GT(entry->mDiamondValue, 0);
  const auto* turret = Fish_BaseInfo::instance()->getData("FreeTurret");
  ASSERT_NE(turret, nullptr);
  EXPECT_NE(Fish_TurretLevelCFG::instance()->getData(turret->mValue), nullptr) << "turret level " << turret->mValue;
  for (const char* key : {"FreeBullet", "FreeIncreasing"}) {
    ASSERT_NE(Fish_BaseInfo::instance()->getData(key), nullptr) << key;
    EXPECT_GT(Fish_BaseInfo::instance()->getData(key)->mValue, 0) << key;
  }
}

// --- Items the rooms name ---------------------------------------------------------------
// Every item a built room's code names, and every item a shop, drop or exchange row gives,
// has its M_ItemCFG row; each item the code names has a source a client reaches, or is
// operator-only for the reason listed; every item a client can buy has a use.
namespace named_items {

// The items the built rooms' code names, with the room.
struct named {
  int item;
  const char* room;
};
const named kNamedByCode[] = {
    {258, "senior: points bonus"},      {259, "senior: points bonus"},     {261, "senior: monkey drop"},
    {262, "senior: monkey drop"},       {263, "senior: monkey drop"},      {264, "senior: monkey drop"},
    {114, "mythical: rosefinch bullet"}, {115, "mythical: extra points"},  {116, "mythical: extra points"},
    {117, "mythical: keep share"},      {118, "mythical: keep share"},     {222, "mythical: extra points"},
    {223, "mythical: keep share"},      {244, "ticket: play time"},        {74, "shark: execute"},
    {75, "shark: gift bag"},            {76, "shark: bomb order"},         {84, "palace: gift bag"},
    {225, "shark: gift bag"},           {191, "kun: shop refresh"},        {148, "kun: hatch speed-up"},
    {149, "kun: hatch at once"},       {245, "qualifying: score"},        {246, "qualifying: advanced claim"},
};
// Named by the code but not reached by a client, and why.
const std::map<int, const char*> kOperatorOnly = {
    {148, "the kun egg's hatching: no client message asks for it"},
    {149, "the kun egg's hatching: no client message asks for it"},
};
// What the items a client can buy are used for, where no category road or table says.
const std::map<int, const char*> kUses = {
    {41, "the dragon palace's extra exchange"},    {74, "the shark room's execute bullet"},
    {75, "opened for its gift"},                   {76, "the shark room's bomb order"},
    {84, "opened for its gift"},                   {225, "opened for its gift"},
    {87, "the palace's points bonus, held"},       {90, "the palace's points bonus, held"},
    {229, "the palace's points bonus, held"},      {114, "the mythical room's rosefinch bullet"},
    {115, "the mythical room's points bonus, held"}, {116, "the mythical room's points bonus, held"},
    {117, "the mythical room's keep share, held"}, {118, "the mythical room's keep share, held"},
    {222, "the mythical room's points bonus, held"}, {223, "the mythical room's keep share, held"},
    {258, "the senior room's points bonus, held"}, {259, "the senior room's points bonus, held"},
    {244, "the ticket room's play time"},          {191, "the kun shop's refresh"},
    {243, "the freedom match's ticket"},           {28, "the turret's strengthening"},
    {246, "the qualifying's advanced claim, held"},
};
// Categories whose road is the use: currencies, power and call-up cards, torpedoes, chips and
// colour eggs (with their bullet heads), heads and frames.
const std::set<int> kUsedCategories = {1, 2, 3, 5, 6, 11, 13, 17, 20, 53};

std::set<int> sources() {
  std::set<int> found;
  for (const auto& [id, entry] : Fish_ShopCFG::instance()->getMapData())
    if (entry.mItemCount > 0) found.insert(entry.mItemID);
  for (const auto& [id, row] : Fish_JuKunShopCFG::instance()->getMapData())
    if (row.mShopNumber > 0) found.insert(row.mShopItem);
  for (const auto& [id, row] : M_ItemCFG::instance()->getMapData())
    if (row.mDiamondValue >= 1 && !prices::kUnsold.count(row.mItemCategory)) found.insert(id);
  for (const auto& [fish, odds] : Fish_OddsCFG::instance()->getMapData()) {
    for (int drop : odds.mDropItems) {
      const auto* row = M_DropCFG::instance()->getData(drop);
      for (std::size_t i = 0; row && i + 1 < row->mdropInfo.size(); i += 2) found.insert(row->mdropInfo[i]);
    }
  }
  // The senior room's monkey drops, at a rate room 3 offers.
  const Fish_RoomCFGData* senior = Fish_RoomCFG::instance()->getData(3);
  for (const auto& [id, row] : Fish_SeniorItemDropCFG::instance()->getMapData()) {
    for (std::size_t k = 0; senior && k < row.mTurret.size() && k < row.mDropCount.size(); ++k) {
      const int rate = row.mTurret[k];
      if (row.mDropCount[k] > 0 && senior->mMinRate <= rate && rate <= senior->mMaxRate) found.insert(row.mItemId);
    }
  }
  for (const auto& [id, row] : Fish_SeniorItemExchangeCFG::instance()->getMapData())
    for (int item : row.mExchangeItemId) found.insert(item);
  for (const auto& [id, row] : M_Synthesis::instance()->getMapData()) found.insert(row.mitemId);
  for (const auto& [id, row] : Fish_TurretLevelCFG::instance()->getMapData())
    for (int item : row.mTaskItems) found.insert(item);
  return found;
}

// The items a client can buy: shop rows, kun-shop rows and the purchase by item id.
std::set<int> sold() {
  std::set<int> found;
  for (const auto& [id, entry] : Fish_ShopCFG::instance()->getMapData()) found.insert(entry.mItemID);
  for (const auto& [id, row] : Fish_JuKunShopCFG::instance()->getMapData()) found.insert(row.mShopItem);
  for (const auto& [id, row] : M_ItemCFG::instance()->getMapData())
    if (row.mDiamondValue >= 1 && !prices::kUnsold.count(row.mItemCategory)) found.insert(id);
  return found;
}

}  // namespace named_items

TEST(DefaultTableSet, EveryItemTheRoomsNameHasARowAndASource) {
  loadDefaultSet();
  using namespace named_items;
  const std::set<int> reached = sources();
  for (const named& n : kNamedByCode) {
    EXPECT_NE(M_ItemCFG::instance()->getData(n.item), nullptr) << "item " << n.item << " (" << n.room << ") has no row";
    if (kOperatorOnly.count(n.item)) {
      EXPECT_FALSE(sold().count(n.item)) << "item " << n.item << " is sold: " << kOperatorOnly.at(n.item);
      continue;
    }
    EXPECT_TRUE(reached.count(n.item)) << "item " << n.item << " (" << n.room << ") has no source";
  }
  // What the rows give exists.
  for (int item : reached) EXPECT_NE(M_ItemCFG::instance()->getData(item), nullptr) << "item " << item << " has no row";
  // Items 261 to 264 count in the senior room's statistics only as its monkey drops them.
  for (int item : {261, 262, 263, 264}) {
    bool dropped = false;
    for (const auto& [id, row] : Fish_SeniorItemDropCFG::instance()->getMapData()) dropped |= row.mItemId == item && row.mWeight > 0;
    EXPECT_TRUE(dropped) << "item " << item;
  }
  // Room 7, which the dragon palace's rules take, is a palace.
  const Fish_RoomCFGData* second_palace = Fish_RoomCFG::instance()->getData(7);
  ASSERT_NE(second_palace, nullptr);
  EXPECT_EQ(second_palace->mRoomType, 3);
}

TEST(DefaultTableSet, EveryItemAClientCanBuyHasAUse) {
  loadDefaultSet();
  using namespace named_items;
  for (int item : sold()) {
    const M_ItemCFGData* row = M_ItemCFG::instance()->getData(item);
    ASSERT_NE(row, nullptr) << "item " << item << " is sold without a row";
    bool used = kUses.count(item) || kUsedCategories.count(row->mItemCategory);
    for (const auto& [id, exchange] : Fish_SeniorItemExchangeCFG::instance()->getMapData())
      for (int cost : exchange.mItemId) used |= cost == item;
    for (const auto& [id, exchange] : Fish_IntermediateExchange::instance()->getMapData())
      for (int cost : exchange.mitemId) used |= cost == item;
    for (const auto& [id, synthesis] : M_Synthesis::instance()->getMapData()) used |= synthesis.mneedItem == item;
    EXPECT_TRUE(used) << "item " << item << " (" << row->mItemName << ") is sold and has no use";
  }
  // A kun-shop offer shows the name of the item it gives.
  for (const auto& [id, offer] : Fish_JuKunShopCFG::instance()->getMapData()) {
    const M_ItemCFGData* row = M_ItemCFG::instance()->getData(offer.mShopItem);
    ASSERT_NE(row, nullptr) << "kun-shop row " << id;
    EXPECT_EQ(offer.mShopName, row->mItemName) << "kun-shop row " << id << " gives item " << offer.mShopItem;
  }
}

// The kill-crab activity as its system reads it: its spawn rows (activity 200000) name
// generators of the crab fish 1000 and 1001 with their rows, in rooms that exist, both
// rooms 1 and 2; each lottery's and life stage's lists of equal lengths paying known items,
// the rank rewards' lists agreeing; the schedule names the activity. And the crabs keep the
// house's edge: one item 77 is worth at most the best lottery's mean award plus its
// highest harm at the best gold per life of any stage, over its cost; a shot at fish 1000
// (one item 77 per 10 of the rate) and at 1001 (no drop) pays less than it costs.
TEST(DefaultTableSet, TheKillCrabActivitysRowsAgreeAndItsCrabsKeepTheHousesEdge) {
  loadDefaultSet();
  constexpr int kActivity = 200000;
  constexpr double kRollTop = 1000000.0;
  const std::set<int> crab_kinds{1000, 1001};
  std::set<int> spawned_kinds;
  std::set<int> crab_rooms;
  for (const auto& [id, row] : Fish_NormalOutFishActivityCFG::instance()->getMapData()) {
    if (row.mActivityId != kActivity) continue;
    SCOPED_TRACE("activity row " + std::to_string(id));
    const auto* gen = Fish_GeneratorCFG::instance()->getData(row.mParamID);
    ASSERT_NE(gen, nullptr) << "generator " << row.mParamID;
    for (int kind : streamFish(*gen)) {
      EXPECT_TRUE(crab_kinds.count(kind)) << "kind " << kind;
      EXPECT_NE(Fish_FishCFG::instance()->getData(kind), nullptr) << "kind " << kind;
      EXPECT_NE(Fish_OddsCFG::instance()->getData(kind), nullptr) << "kind " << kind;
      spawned_kinds.insert(kind);
    }
    EXPECT_GT(row.mOutWeight, 0);
    for (int room : row.mRoomList) {
      EXPECT_NE(Fish_RoomCFG::instance()->getData(room), nullptr) << "room " << room;
      crab_rooms.insert(room);
    }
  }
  EXPECT_EQ(spawned_kinds, crab_kinds);
  EXPECT_TRUE(crab_rooms.count(1) && crab_rooms.count(2));

  auto gold_of = [](int item) {
    const auto* row = M_ItemCFG::instance()->getData(item);
    return row ? static_cast<double>(row->mGoldValue) : 0.0;
  };
  double gold_per_life = 0;
  ASSERT_NE(Fish_ActivityKillCrabLifeValueCFG::instance()->getData(1), nullptr) << "the first stage";
  for (const auto& [id, row] : Fish_ActivityKillCrabLifeValueCFG::instance()->getMapData()) {
    SCOPED_TRACE("life stage " + std::to_string(id));
    ASSERT_EQ(row.mRewardItem.size(), row.mRewardCount.size());
    EXPECT_GT(row.mLifeValue, 0);
    EXPECT_TRUE(row.mNextLife == 0 || Fish_ActivityKillCrabLifeValueCFG::instance()->getData(row.mNextLife));
    double gold = 0;
    for (std::size_t i = 0; i < row.mRewardItem.size(); ++i) {
      EXPECT_NE(M_ItemCFG::instance()->getData(row.mRewardItem[i]), nullptr) << "item " << row.mRewardItem[i];
      gold += gold_of(row.mRewardItem[i]) * row.mRewardCount[i];
    }
    if (row.mLifeValue > 0) gold_per_life = std::max(gold_per_life, gold / row.mLifeValue);
  }
  double crab_item_value = 0;
  ASSERT_NE(Fish_ActivityKillCrabLotteryCFG::instance()->getData(1), nullptr);
  ASSERT_NE(Fish_ActivityKillCrabLotteryCFG::instance()->getData(2), nullptr);
  for (const auto& [id, row] : Fish_ActivityKillCrabLotteryCFG::instance()->getMapData()) {
    SCOPED_TRACE("lottery " + std::to_string(id));
    ASSERT_EQ(row.mAwardItemIDs.size(), row.mAwardItemCounts.size());
    ASSERT_EQ(row.mAwardItemIDs.size(), row.mAwardWeight.size());
    EXPECT_GT(row.mCostItemCount, 0);
    EXPECT_LE(row.mHarmValueMin, row.mHarmValueMax);
    double weight = 0, award = 0;
    for (std::size_t i = 0; i < row.mAwardItemIDs.size(); ++i) {
      EXPECT_NE(M_ItemCFG::instance()->getData(row.mAwardItemIDs[i]), nullptr) << "item " << row.mAwardItemIDs[i];
      weight += row.mAwardWeight[i];
      award += row.mAwardWeight[i] * gold_of(row.mAwardItemIDs[i]) * row.mAwardItemCounts[i];
    }
    ASSERT_GT(weight, 0);
    if (row.mCostItemCount > 0) {
      crab_item_value =
          std::max(crab_item_value, (award / weight + row.mHarmValueMax * gold_per_life) / row.mCostItemCount);
    }
  }
  for (const auto& [id, row] : Fish_ActivityKillCrabRankRewardCFG::instance()->getMapData()) {
    SCOPED_TRACE("rank reward " + std::to_string(id));
    ASSERT_EQ(row.mRewardList.size(), row.mRewardCount.size());
    EXPECT_LE(row.mStartRank, row.mEndRank);
    for (int item : row.mRewardList) EXPECT_NE(M_ItemCFG::instance()->getData(item), nullptr) << "item " << item;
  }

  auto return_of = [](int kind, double extra_per_rate) {
    const auto* fish = Fish_FishCFG::instance()->getData(kind);
    const auto* odds = Fish_OddsCFG::instance()->getData(kind);
    if (!fish || !odds || odds->mHitRate.empty()) return 2.0;
    return odds->mHitRate.front() / kRollTop * (fish->mScore + extra_per_rate);
  };
  EXPECT_LT(return_of(1000, crab_item_value / 10), 1.0) << "item 77 worth " << crab_item_value;
  EXPECT_LT(return_of(1001, 0), 1.0);

  std::ifstream in(testsupport::source_dir() + "/data/global_activity_cfg.json");
  const std::string schedule((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(schedule.find("\"activityIds\": 200000"), std::string::npos) << schedule;
}

}  // namespace

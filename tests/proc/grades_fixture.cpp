/*
 * Sets up the world the grade suites run in. Suite set-up writes the XML tables into a folder of
 * this process, hands that folder to ModuleWorld and starts the task counters. Before each test
 * the item rows are refilled, the luck-turn table is emptied and new systems replace the
 * registered ones. The tables and the system registry are process-wide singletons, so a test may
 * change them freely only because the next SetUp resets these parts. Players then come from enter,
 * which returns them with their entry packets already behind the mark.
 */
#include "grades_fixture.h"

#include <unistd.h>

#include <boost/make_shared.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "game_brinemor/base/global_sys_mgr.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/m_luckturncfg.h"
#include "host/host_records.h"

namespace grades_test {
namespace {

constexpr int32_t kAttrChannel = 40;

// The process id keeps test processes that run side by side out of each other's tables: process
// 4321 uses brine_grades_test_4321. The name is the same on each call, so tear-down removes the
// folder set-up wrote.
std::filesystem::path tables_folder() {
  const std::string pid = std::to_string(static_cast<long>(::getpid()));
  return std::filesystem::temp_directory_path() / ("brine_grades_test_" + pid);
}

std::string grades_tables_root() {
  const std::filesystem::path root = seating_test::make_base_tables(tables_folder());
  std::ofstream rooms(root / "Fish_RoomCFG.xml");
  rooms << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Fish_RoomCFG>\n";
  for (int id : {kMediumRoom, kOtherRoom}) {
    rooms << "  <Data RoomID=\"" << id << "\" RoomType=\"1\" IsOpen=\"1\" RateList=\"1,10,100\" TableCount=\"1\""
          << " SkillTurret=\"0\" MinRate=\"1\" MaxRate=\"1000\" SceneIds=\"1\" ExpGet=\"0\" />\n";
  }
  rooms << "</Fish_RoomCFG>\n";
  // Row 1: one kCostA for one kRewardA; row 2: 100 kCostA for one kRewardA; row 3: two
  // kCostB for one kRewardA and one kRewardB; row 4: one kCostA for one kRewardA and an
  // item without M_ItemCFG row; row 7: five kCostA for one kRewardA. No points, no chance
  // or bonus rewards.
  std::ofstream exchanges(root / "Fish_IntermediateExchange.xml");
  exchanges << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Fish_IntermediateExchange>\n";
  const std::string a = std::to_string(kCostA), b = std::to_string(kCostB), ra = std::to_string(kRewardA),
                    rb = std::to_string(kRewardB), none = std::to_string(kNoItemRow);
  // Rewards are a flat list of item,count pairs, so row 3 ends up as "701,1,702,1".
  const std::string rows[][4] = {{"1", a, "1", ra + ",1"},
                                 {"2", a, "100", ra + ",1"},
                                 {"3", b, "2", ra + ",1," + rb + ",1"},
                                 {"4", a, "1", ra + ",1," + none + ",1"},
                                 {"7", a, "5", ra + ",1"}};
  for (const auto& [id, item, count, fixed] : rows) {
    exchanges << "  <Data ID=\"" << id << "\" name=\"row" << id << "\" itemId=\"" << item << "\" itemcount=\"" << count
              << "\" fixedReward=\"" << fixed << "\" probabilityReward=\"\" primaryFubao=\"\" NewGiftIntegral=\"\""
              << " NewIntegral=\"\" GiftIntegral=\"\" ComIntegral=\"\" NorIntegral=\"\" OnListWeight=\"\" />\n";
  }
  exchanges << "</Fish_IntermediateExchange>\n";
  // Both streams close as the function returns, so the files are complete before the caller uses
  // the path.
  return root.string() + "/";
}

// The old system of this type leaves the registry before its successor is registered. The new one
// is returned without init; renew_medium calls that itself.
template <class S>
boost::shared_ptr<S> fresh_global() {
  GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
  if (auto old = systems.find_sys(S::sys_type())) systems.remove_sys(old);
  auto made = boost::make_shared<S>();
  systems.regedit_sys(made);
  return made;
}

}  // namespace

std::unique_ptr<module_test::TaskCounters> GradesTest::tasks_;

void GradesTest::SetUpTestSuite() {
  module_test::ModuleWorld::get(grades_tables_root());
  GlobalSysMgr::get_instance()->init();
  tasks_ = std::make_unique<module_test::TaskCounters>();
}

void GradesTest::TearDownTestSuite() {
  tasks_.reset();
  // With an error code, remove_all reports a failure through it instead of throwing out of
  // tear-down.
  std::error_code ignored;
  std::filesystem::remove_all(tables_folder(), ignored);
}

void GradesTest::SetUp() {
  SeatingTest::SetUp();
  auto& items = M_ItemCFG::instance()->getMapData();
  for (int32_t id : {kTicket, kCostA, kCostB, kRewardA, kRewardB}) {
    M_ItemCFGData row;
    row.mItemId = id;
    row.mItemCategory = 25;  // a held item needs a kind
    row.mItemGame = 1;
    row.mGoldValue = 10 * (id % 10);
    items[id] = row;
  }
  // Exchange row 4 rewards this item and needs it to be unknown, whatever an earlier test stored.
  items.erase(kNoItemRow);
  M_LuckTurnCFG::instance()->getMapData().clear();
  renew_medium();
  wheel_ = fresh_global<LuckyLotterySys>();
  tasks_->clear();
  for (const char* collection : {"pumpMiddleRoomExchange", "pumpMiddleRoomExchangeDetail"}) world.clear_log(collection);
}

void GradesTest::renew_medium() {
  medium_ = fresh_global<fish_medium_grade::MediumGradeSys>();
  medium_->init();
}

boost::shared_ptr<flagged_player> GradesTest::enter(int64_t id, int room) {
  auto p = boost::make_shared<flagged_player>(id, "p" + std::to_string(id));
  p->set_attribute(host::attr_gold, 10000);
  p->set_attribute(host::attr_turret_level, 4);
  p->set_attribute(kAttrChannel, kChannel);
  host.add_player(p);
  // EXPECT, not ASSERT, because gtest's fatal checks return without a value and so need a void
  // function.
  EXPECT_TRUE(lobby->player_enter(p)) << id;
  if (room != 0) {
    EXPECT_EQ(lobby->join_room(static_cast<int32_t>(id), room, 1), 1) << id;
    // Flushing before the mark below keeps the table's queued join messages out of the replies a
    // test counts.
    table(room, 1).flush_msgs();
  }
  p->mark();
  return p;
}

void GradesTest::give(int64_t id, int32_t item, int64_t count) {
  ASSERT_TRUE(player(id)->add_item(item, count, 0, std::string())) << item;
}

int64_t GradesTest::held(int64_t id, int32_t item) const { return player(id)->get_item_count(item); }

}  // namespace grades_test

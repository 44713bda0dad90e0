/*
 * Builds the world the play suites share and the shortcuts their tests drive it with. Once per
 * suite the XML tables are written to a temporary folder and given to the module world, and the
 * folder goes when the suite ends. Before each test, SetUp adds rows to the loaded tables in
 * memory and subscribes to two events, whose integers gather in events_. A test then calls seat,
 * which enters and seats a player and drops the traces of doing so, so that later checks see what
 * the test's own requests caused.
 */
#include "play_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/systems/medium_grade/medium_grade_sys.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_turretwingcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/frame/event_manager.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/m_levelcfg.h"
#include "host/host_records.h"

namespace play_test {
namespace {

// The payloads as the handler tests read them: 38 carries the bullet rate, {10}, and 16 carries
// player id, room and new rate, {1001, 3, 100}.
constexpr int kEventFired = 38;
constexpr int kEventRateSet = 16;
constexpr int32_t kLongRoute = 1;  // 30 s

// The seating tables with the play rooms: 2 (the medium grade room), 3 (experience) and
// 4, all RoomType 1 with one table (3 with six), rates 1, 10 and 100; the fish kinds of
// the play suites and the hit tables' routes.
std::filesystem::path tables_folder() {
  // The process id keeps test processes running side by side out of each other's folder, and gives
  // set-up and tear-down the same path.
  return std::filesystem::temp_directory_path() / ("brine_play_test_" + std::to_string(static_cast<long>(::getpid())));
}

// Writes the base tables first, then replaces three of them. The streams close as the function
// returns, so the files are complete before the caller loads them.
std::string play_tables_root() {
  const std::filesystem::path root = seating_test::make_base_tables(tables_folder());
  std::ofstream rooms(root / "Fish_RoomCFG.xml");
  rooms << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Fish_RoomCFG>\n";
  for (const auto& [id, tables, exp] : {std::tuple{kMediumRoom, 1, 0}, std::tuple{kPlayRoom, 6, 1},
                                        std::tuple{kFixedRoom, 1, 0}}) {
    rooms << "  <Data RoomID=\"" << id << "\" RoomType=\"1\" IsOpen=\"1\" RateList=\"1,10,100\" TableCount=\""
          << tables << "\" SkillTurret=\"0\" MinRate=\"1\" MaxRate=\"1000\" SceneIds=\"1\" ExpGet=\"" << exp
          << "\" />\n";
  }
  rooms << "</Fish_RoomCFG>\n";
  std::ofstream kinds(root / "Fish_FishCFG.xml");
  std::ofstream odds(root / "Fish_OddsCFG.xml");
  kinds << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Fish_FishCFG>\n";
  odds << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Fish_OddsCFG>\n";
  // One row goes to each file under the same ID. Hit rates 1000000 and 0 are the two ends, so a
  // kill does not hang on chance.
  for (const auto& [id, type, score, hit_rate] : {std::tuple{kCertainKill, 1, kFishScore, 1000000},
                                                  std::tuple{kNeverKilled, 1, kFishScore, 0},
                                                  std::tuple{kBombFish, 11, kFishScore, 1000000}}) {
    kinds << "  <Data ID=\"" << id << "\" Type=\"" << type << "\" ScoreType=\"1\" Score=\"" << score
          << "\" CanBomb=\"1\" />\n";
    odds << "  <Data ID=\"" << id << "\" HitRate=\"" << hit_rate << "\" />\n";
  }
  kinds << "</Fish_FishCFG>\n";
  odds << "</Fish_OddsCFG>\n";
  return root.string() + "/";
}

}  // namespace

void PlayTest::SetUpTestSuite() {
  module_test::ModuleWorld::get(play_tables_root());
  // The medium room's rules (its starter gift), which its system registers at the
  // engine's start.
  fish_medium_grade::MediumGradeSys().init();
}

void PlayTest::TearDownTestSuite() {
  // With an error code given, remove_all does not throw when the folder cannot be removed, so the
  // suite still ends normally.
  std::error_code ignored;
  std::filesystem::remove_all(tables_folder(), ignored);
}

void PlayTest::SetUp() {
  SeatingTest::SetUp();
  // The lobby has loaded its tables: the rows the play suites add come now.
  auto& items = M_ItemCFG::instance()->getMapData();
  for (int id : {18, 19, 20, 21, 52, kBagItem}) {
    M_ItemCFGData row;
    row.mItemId = id;
    row.mItemCategory = 25;  // a held item needs a kind
    row.mItemGame = 1;
    items[id] = row;
  }
  for (int currency : {1, 2}) {
    M_ItemCFGData row;
    row.mItemId = currency;
    row.mItemCategory = currency;
    items[currency] = row;
  }
  M_LevelCFGData level;
  level.mLevel = 0;
  level.mNeedExp = "1000000";
  M_LevelCFG::instance()->getMapData()[0] = level;
  auto& base = Fish_BaseInfo::instance()->getMapData();
  // The key's level is one behind the power a player asks for: Lv1 holds the VIP for power 2, Lv2
  // the one for power 3.
  base["BulletPowerLv1NeedVip"] = {"BulletPowerLv1NeedVip", 3};
  base["BulletPowerLv2NeedVip"] = {"BulletPowerLv2NeedVip", 5};
  Fish_TurretWingCFGData wing;
  wing.mID = kTripleWing;
  Fish_TurretWingCFG::instance()->getMapData()[kTripleWing] = wing;

  events_.clear();
  CEventManager* manager = host.get_event_manager();
  for (int id : {kEventFired, kEventRateSet}) {
    // Reads a rewound copy, so the event's own buffer keeps its read position for other
    // subscribers. An event without a buffer is still recorded, as an empty list. The callback
    // holds this fixture's pointer.
    const int handle = manager->subscribe(id, [this, id](CMemoryBuffer* buffer, CEvent*, void*, void*, void*) {
      std::vector<int> ints;
      if (buffer) {
        CMemoryBuffer copy(*buffer);
        copy.rewind();
        for (int i = 0; i < copy.getSize() / 4; ++i) ints.push_back(copy.readInt());
      }
      events_[id].push_back(ints);
    });
    handles_.emplace_back(id, handle);
  }
}

void PlayTest::TearDown() {
  // Unsubscribing comes first, because the callbacks write into this fixture and must not outlive
  // it.
  for (const auto& [id, handle] : handles_) (void)host.get_event_manager()->unsubscribe(id, handle);
  handles_.clear();
  sent_marks_.clear();
  SeatingTest::TearDown();
}

boost::shared_ptr<host::host_player> PlayTest::seat(int64_t id, int room, int64_t gold, int32_t vip,
                                                    int64_t created) {
  auto p = boost::make_shared<host::host_player>(id, "p" + std::to_string(id));
  p->set_attribute(host::attr_gold, gold);
  p->set_attribute(host::attr_vip, vip);
  p->set_attribute(host::attr_diamond, 10);
  p->set_attribute(host::attr_turret_level, 4);
  p->set_attribute(kAttrCreateTime, created);
  host.add_player(p);
  EXPECT_TRUE(lobby->player_enter(p)) << id;
  if (room != 0) {
    EXPECT_EQ(lobby->join_room(static_cast<int32_t>(id), room, 1), 1) << id;
    // Flushing hands the joining packets to the host as a batch, so it has to come before
    // clear_records below, or that batch would count in the test.
    table(room, 1).flush_msgs();
  }
  p->clear_changes();
  // The host player's sent list is not emptied; its present length is remembered, and
  // sent_since_seat reads from there on.
  mark_sent(*p);
  host.clear_records();
  events_.clear();
  return p;
}

std::vector<int32_t> PlayTest::sent_since_seat(const host::host_player& p) const {
  const auto mark = sent_marks_.find(&p);
  std::vector<int32_t> ids;
  for (std::size_t i = mark == sent_marks_.end() ? 0 : mark->second; i < p.sent().size(); ++i)
    ids.push_back(p.sent()[i].packet_id);
  return ids;
}

int32_t PlayTest::make_fish(int32_t kind, int room) {
  fish_space::fish_create_info info;
  info.kind_id = kind;
  info.route_id = kLongRoute;
  const fish_space::fish_ptr fish = table(room, 1).get_scene()->get_fish_mgr()->create_fish(info);
  EXPECT_TRUE(fish) << kind;
  // A failed creation is reported and gives id 0.
  return fish ? static_cast<int32_t>(fish->get_id()) : 0;
}

bool PlayTest::fish_alive(int32_t fish_id, int room) {
  return table(room, 1).get_scene()->get_fish_mgr()->find_fish(static_cast<uint32_t>(fish_id)) != nullptr;
}

counting_proxy& PlayTest::count_shots(int64_t id) {
  auto proxy = boost::make_shared<counting_proxy>();
  player(id)->set_proxy(proxy);
  return *proxy;
}

boost::shared_ptr<fish_protocols::packetc2l_manual_fire> PlayTest::shot(int32_t bullet_id, int32_t rate,
                                                                         int32_t room_rate, int32_t power) {
  auto msg = boost::make_shared<fish_protocols::packetc2l_manual_fire>();
  msg->set_bullet_id(bullet_id);
  msg->set_bullet_angle(45);
  msg->set_bullet_rate(rate);
  msg->set_room_rate(room_rate);
  msg->set_bullet_power(power);
  return msg;
}

// The assertions here leave only this helper, so a test that calls it runs on after a failure.
void PlayTest::give_triple_violence(fish_space::logic_player& p) {
  const boost::shared_ptr<fish_space::TurretMgr> t = p.get_turret_mgr();
  ASSERT_TRUE(t->addWing(kTripleWing, 0, 5));
  t->setCurWing(kTripleWing);
  t->get_wing_map()->findUnit(kTripleWing)->base_skills[11] = 1;
  ASSERT_NE(t->getSkillAddition(11), 0);
  ASSERT_TRUE(t->updateSkillState({17, 0, false}));
}

}  // namespace play_test

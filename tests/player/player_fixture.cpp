#include "player_fixture.h"

#include <boost/make_shared.hpp>

#include <cstdlib>
#include <ostream>

#include "game_brinemor/engine/module_startup.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_turretlevelcfg.h"
#include "game_brinemor/tables/fish_turretsetcfg.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_itemcfg.h"
#include "host/host_records.h"

namespace player_test {

namespace {

// Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite.
host::host_ehandler* g_host = nullptr;
std::vector<fired_event> g_events;

// Events the player fires, with the number of 32-bit integers before the optional byte.
struct event_shape {
  int id;
  int ints;
  bool flag_byte;
};
// Event 19 is read as one integer and then one byte, so its payload has two entries; event 1 reads
// nothing and its payload stays empty.
constexpr event_shape kRecorded[] = {{1, 0, false}, {10, 3, false}, {12, 2, false}, {19, 1, true}, {21, 1, true}};

void fill_tables() {
  auto& info = Fish_BaseInfo::instance()->getMapData();
  const std::pair<const char*, int> values[] = {{"FreeAutomatic", 600},       {"InitialContribution", 250},
                                                {"AdvanceContribution", 100}, {"BulletPowerLv1NeedVip", 1},
                                                {"BulletPowerLv2NeedVip", 3}};
  for (const auto& [key, value] : values) {
    Fish_BaseInfoData row;
    row.mKey = key;
    row.mValue = value;
    info[key] = row;
  }
  auto& items = M_ItemCFG::instance()->getMapData();
  const std::pair<int, int> rows[] = {{1300, 5}, {1499, 6}, {1301, 5}, {50, 1}};
  for (const auto& [id, category] : rows) {
    M_ItemCFGData row;
    row.mItemId = id;
    row.mItemCategory = category;
    row.mItemGame = 1;
    items[id] = row;
  }
  auto& rooms = Fish_RoomCFG::instance()->getMapData();
  for (int id : {1, 2, 3, 6, 11}) {
    Fish_RoomCFGData row;
    row.mRoomID = id;
    // Room 6 gets type 6 and the others type 1.
    row.mRoomType = id == 6 ? 6 : 1;
    rooms[id] = row;
  }
  Fish_TurretSetCFGData base_turret;
  base_turret.mID = 1;
  Fish_TurretSetCFG::instance()->getMapData()[1] = base_turret;
  auto& levels = Fish_TurretLevelCFG::instance()->getMapData();
  for (int level = 1; level <= 3; ++level) {
    Fish_TurretLevelCFGData row;
    row.mID = level;
    // Levels 1, 2 and 3 open at rates 10, 20 and 30.
    row.mOpenRate = level * 10;
    levels[level] = row;
  }
}

}  // namespace

testsupport::MongoStandin* PlayerTest::standin_ = nullptr;

std::ostream& operator<<(std::ostream& out, const fired_event& e) {
  out << "{" << e.id << ":";
  for (int v : e.payload) out << " " << v;
  return out << "}";
}

void PlayerTest::SetUpTestSuite() {
  // With the zone fixed, local(2026, 3, 10, 11, 0) is 03:00 UTC on every machine.
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  standin_ = new testsupport::MongoStandin();
  db_game::get_instance()->init(standin_->host_port(), "brinemor_player_test");
  g_host = new host::host_ehandler();
  set_event_manager(g_host->get_event_manager());
  regedit_event_types();
  for (const event_shape& shape : kRecorded) {
    // The shape is captured by value, so each recorder keeps its own id and layout. A null buffer
    // still records the event, with an empty payload.
    subscribeEvent(shape.id, [shape](CMemoryBuffer* buffer, CEvent*, void*, void*, void*) {
      fired_event e{shape.id, {}};
      for (int i = 0; buffer && i < shape.ints; ++i) e.payload.push_back(buffer->readInt());
      if (buffer && shape.flag_byte) e.payload.push_back(buffer->readByte());
      g_events.push_back(e);
    });
  }
  fill_tables();
}

void PlayerTest::TearDownTestSuite() {
  // The global pointer is cleared before the host that owns the manager is deleted, so it never
  // dangles.
  set_event_manager(nullptr);
  delete g_host;
  g_host = nullptr;
  delete standin_;
  standin_ = nullptr;
}

void PlayerTest::SetUp() {
  standin_->set_refuse(false);
  standin_->clear_failures();
  ASSERT_TRUE(db_game::get_instance()->removeAll(tbl_brinemor_player).empty());
  ToolHelper::get_instance()->holdTime(true);  // a step lasts what the test sets
  set_clock(local(2026, 3, 10, 11, 0));
  g_events.clear();
}

void PlayerTest::TearDown() {
  ToolHelper::get_instance()->holdTime(false);
  ToolHelper::get_instance()->setTime(0);
}

time_t PlayerTest::local(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0: 2026 becomes 126 and March becomes 2.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

void PlayerTest::set_clock(time_t when) { ToolHelper::get_instance()->setTime(when); }

entered PlayerTest::make(int64_t id) {
  entered e;
  e.host = boost::make_shared<host::host_player>(id, "p" + std::to_string(id));
  e.host->set_attribute(host::attr_gold, 5000);
  e.host->set_attribute(host::attr_diamond, 77);
  e.player = fish_space::logic_player::create();
  e.player->set_player(e.host);
  e.host->set_phandler(e.player);
  return e;
}

entered PlayerTest::enter(int64_t id) {
  entered e = make(id);
  // The result is kept in ok, not asserted, so a test can also examine a refused entry.
  e.ok = e.player->on_enter(nullptr);
  return e;
}

bson_doc PlayerTest::stored(int32_t id) {
  return db_game::get_instance()->findone(tbl_brinemor_player, bson_doc().add(fld_player_id, static_cast<int>(id)));
}

void PlayerTest::change_stored(int32_t id, const bson_doc& set, const std::vector<std::string>& drop) {
  bson_doc update;
  // Each operator is added only when it has fields to act on.
  if (!set.empty()) update.add("$set", set);
  if (!drop.empty()) {
    bson_doc unset;
    for (const std::string& name : drop) unset.add(name, 1);
    update.add("$unset", unset);
  }
  ASSERT_TRUE(db_game::get_instance()
                  ->update(tbl_brinemor_player, bson_doc().add(fld_player_id, static_cast<int>(id)), update)
                  .empty());
}

std::vector<fired_event>& PlayerTest::events() { return g_events; }

}  // namespace player_test

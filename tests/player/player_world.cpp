/*
 * Prepares the shared world for player tests and hands out entered players. The suite step writes
 * the table rows and hooks a recorder to event 8; the step before a test empties the player
 * collection, the money log, the log lines and the recorded events, and holds the clock. A test
 * then calls enter for a linked host player and logic_player, acts on them, and compares what the
 * readers at the end return.
 */
#include "player_world.h"

#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_turretlevelcfg.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/m_levelcfg.h"
#include "host/host_records.h"

namespace player_world {

namespace {

// Outlives the single test because the event 8 callback stays subscribed; SetUp and enter empty
// it, so a test sees only what was fired after its last enter.
std::vector<currency_event> g_currency_events;

// Rows are written by key, so a further suite running this replaces them with equal ones instead
// of adding duplicates.
void fill_tables() {
  auto& info = Fish_BaseInfo::instance()->getMapData();
  const std::pair<const char*, int> values[] = {{"FreeAutomatic", 600}, {"InitialContribution", 250},
                                                {"AdvanceContribution", 100}};
  for (const auto& [key, value] : values) {
    Fish_BaseInfoData row;
    row.mKey = key;
    row.mValue = value;
    info[key] = row;
  }
  struct item_row {
    int id, category, game, gold_value;
  };
  // item_bag and item_not_game share category 25 and differ in the game flag and gold value;
  // item_unknown gets no row here.
  const item_row items[] = {
      {item_gold, 1, 1, 1},          {item_diamond, 2, 1, 100},     {item_ticket, 3, 1, 10},
      {item_chip, 20, 1, 5},         {item_vip_exp, 60, 1, 0},      {item_player_exp, 61, 1, 0},
      {item_activity, 55, 1, 0},     {item_goldingot, 62, 1, 0},    {item_tombola, 63, 1, 0},
      {item_red_packet, 106, 1, 0},  {item_jd_chip, 107, 1, 0},     {item_dragonball, 108, 1, 0},
      {item_glorycrystal, 109, 1, 0}, {item_bag, 25, 1, 3},         {item_not_game, 25, 0, 0},
      {1300, 5, 1, 0},               {1499, 6, 1, 0},
  };
  auto& item_map = M_ItemCFG::instance()->getMapData();
  for (const item_row& r : items) {
    M_ItemCFGData row;
    row.mItemId = r.id;
    row.mItemCategory = r.category;
    row.mItemGame = r.game;
    row.mGoldValue = r.gold_value;
    item_map[r.id] = row;
  }
  auto& rooms = Fish_RoomCFG::instance()->getMapData();
  for (int id : {kRoomPlain, kRoomChip, 3, kRoomNoExp}) {
    Fish_RoomCFGData row;
    row.mRoomID = id;
    row.mRoomType = id;
    row.mRateList = {1, 10, 20, 30};
    rooms[id] = row;
  }
  auto& levels = Fish_TurretLevelCFG::instance()->getMapData();
  for (int level = 1; level <= 3; ++level) {
    Fish_TurretLevelCFGData row;
    row.mID = level;
    row.mOpenRate = level * 10;
    levels[level] = row;
  }
  auto& player_levels = M_LevelCFG::instance()->getMapData();
  const std::pair<int, const char*> needs[] = {{1, "100"}, {2, "0"}};
  for (const auto& [level, need] : needs) {
    M_LevelCFGData row;
    row.mLevel = level;
    row.mNeedExp = need;
    player_levels[level] = row;
  }
}

}  // namespace

void PlayerWorldTest::SetUpTestSuite() {
  module_test::ModuleWorld::get();
  fill_tables();
  // gtest calls SetUpTestSuite once per suite, but the static's initializer runs once per process;
  // a second subscription would record an event twice.
  static const bool subscribed = [] {
    (void)subscribeEvent(8, [](CMemoryBuffer* buffer, CEvent*, void*, void*, void*) {
      currency_event e{buffer->readInt(), 0};
      e.delta = buffer->readInt();
      g_currency_events.push_back(e);
    });
    return true;
  }();
  (void)subscribed;
}

void PlayerWorldTest::SetUp() {
  world.clear_game(tbl_brinemor_player);
  world.clear_log("pumpPlayerMoney");
  world.log().clear();
  ToolHelper::get_instance()->holdTime(true);  // a step lasts what the test sets
  ToolHelper::get_instance()->setTime(module_test::local_time(2026, 3, 10, 11));
  g_currency_events.clear();
}

void PlayerWorldTest::TearDown() {
  ToolHelper::get_instance()->holdTime(false);
  ToolHelper::get_instance()->setTime(0);
}

// Attributes and both links are set before on_enter, so it works on a complete player. The clears
// come last, so that what entering itself changed or fired is not taken for the test's doing.
// EXPECT is used because ASSERT cannot leave a function that returns a value.
entered PlayerWorldTest::enter(int64_t id) {
  entered e;
  e.host = boost::make_shared<host::host_player>(id, "p" + std::to_string(id));
  e.host->set_attribute(host::attr_gold, 1000);
  e.host->set_attribute(host::attr_player_level, 1);
  e.host->set_attribute(host::attr_turret_level, 1);
  e.player = fish_space::logic_player::create();
  e.player->set_player(e.host);
  e.host->set_phandler(e.player);
  EXPECT_TRUE(e.player->on_enter(nullptr));
  e.host->clear_changes();
  g_currency_events.clear();
  return e;
}

std::vector<bson_doc> PlayerWorldTest::money_records(int32_t player_id) {
  return world.log_docs("pumpPlayerMoney", bson_doc().add("playerId", static_cast<int>(player_id)));
}

std::vector<fish_protocols::packetl2c_bc_change_attr> PlayerWorldTest::sent_attrs(const host::host_player& host) {
  std::vector<fish_protocols::packetl2c_bc_change_attr> out;
  for (const host::sent_packet& p : host.sent()) {
    if (p.packet_id != fish_protocols::e_mst_l2c_bc_change_attr) continue;
    // Parsed in place: a body that does not parse fails the expectation but still leaves its entry
    // in the result.
    out.emplace_back();
    EXPECT_TRUE(out.back().ParseFromString(p.body));
  }
  return out;
}

std::vector<currency_event>& PlayerWorldTest::currency_events() { return g_currency_events; }

}  // namespace player_world

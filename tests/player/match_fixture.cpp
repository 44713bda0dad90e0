/*
 * Prepares the module world for tests of player bags and match records, and reads back what was
 * stored. The suite plugs in the log systems, starts the server-wide systems and then fills the
 * shared configuration tables; each test begins with emptied collections and a held clock. enter()
 * creates a linked host and module player and drops the commands its entry caused. Tests then look
 * at the stored documents, the item logs or the text of the update commands.
 */
#include "match_fixture.h"

#include <boost/make_shared.hpp>

#include <cmath>

#include "game_brinemor/systems/arena_match/arena_match_records.h"
#include "game_brinemor/systems/chip_palace/chip_palace_records.h"
#include "game_brinemor/systems/freedom_match/freedom_match_records.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/module_log_systems.h"
#include "game_brinemor/tables/fish_arenaturretcfg.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_turretsetcfg.h"
#include "game_brinemor/tables/fish_turretwingcfg.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/m_vipprofitcfg.h"
#include "host/host_records.h"

namespace match_test {

namespace {

// One line of kItems; the braces there are positional, so a new column or a changed order has to
// be made in both places and in the copy in fill_tables().
struct item_row {
  int id;
  int category;
  int reset;
  int record;
  int turret;
  int wing;
  int gold_value;
};
// Items of the suites: currencies by their category, plain (100, a lottery ticket: a held
// item needs a kind), counted-timed and timed items, turrets and wings, a torpedo, item 244
// and the entry's head and frame.
constexpr item_row kItems[] = {
    {1, 1, 0, 1, 0, 0, 0},        {2, 2, 0, 1, 0, 0, 0},      {3, 3, 0, 1, 0, 0, 0},
    {20, 20, 0, 1, 0, 0, 0},      {62, 62, 0, 1, 0, 0, 0},    {63, 63, 0, 1, 0, 0, 0},
    {106, 106, 0, 1, 0, 0, 0},    {107, 107, 0, 1, 0, 0, 0},  {108, 108, 0, 1, 0, 0, 0},
    {109, 109, 0, 1, 0, 0, 0},    {7, 10, 0, 1, 0, 0, 0},     {100, 25, 0, 1, 0, 0, 0},
    {101, 4, 3, 1, 0, 0, 0},      {102, 5, 4, 1, 0, 0, 0},    {121, 6, 1, 1, 0, 0, 0},
    {122, 6, 2, 1, 0, 0, 0},      {125, 22, 5, 1, 0, 0, 0},   {110, 16, 0, 1, 5, 0, 0},
    {111, 64, 0, 1, 0, 3, 0},     {130, 17, 0, 1, 0, 0, 500}, {244, 5, 3, 1, 0, 0, 0},
    {1300, 5, 0, 0, 0, 0, 0},     {1499, 6, 0, 0, 0, 0, 0},
};

// Writes into the table singletons, so the rows outlast the suite. Items, VIP levels and arena
// rates are emptied first; the other tables just gain or replace the listed rows and keep whatever
// else they hold.
void fill_tables() {
  auto& items = M_ItemCFG::instance()->getMapData();
  items.clear();
  for (const item_row& r : kItems) {
    M_ItemCFGData row;
    row.mItemId = r.id;
    row.mItemCategory = r.category;
    row.mResetSettings = r.reset;
    row.mRecord = r.record;
    row.mTurretParam = r.turret;
    row.mWingParam = r.wing;
    row.mGoldValue = r.gold_value;
    items[r.id] = row;
  }
  auto& info = Fish_BaseInfo::instance()->getMapData();
  for (const char* key : {"FreeAutomatic", "InitialContribution", "AdvanceContribution", "BulletPowerLv1NeedVip",
                          "BulletPowerLv2NeedVip"}) {
    Fish_BaseInfoData row;
    row.mKey = key;
    row.mValue = 1;
    info[key] = row;
  }
  auto& rooms = Fish_RoomCFG::instance()->getMapData();
  for (int id : {1, 11, 12, 13}) {
    Fish_RoomCFGData row;
    row.mRoomID = id;
    // Room 11 gets type 5, room 1 type 1, and rooms 12 and 13 type 6. The proxy tests seat arena
    // players in 11 and freedom players in 12.
    row.mRoomType = id == 11 ? 5 : id == 1 ? 1 : 6;
    rooms[id] = row;
  }
  auto& vips = M_VIPProfitCFG::instance()->getMapData();
  vips.clear();
  // Level 2 gives 10 and level 3 gives 15. Levels from 4 up have no row, which the settlement test
  // relies on with its level 9.
  for (int lv = 0; lv <= 3; ++lv) {
    M_VIPProfitCFGData row;
    row.mVipLv = lv;
    row.mArenaUp = lv * 5;
    vips[lv] = row;
  }
  for (int id : {1, 5}) {
    Fish_TurretSetCFGData turret;
    turret.mID = id;
    Fish_TurretSetCFG::instance()->getMapData()[id] = turret;
  }
  Fish_TurretWingCFGData wing;
  wing.mID = 3;
  Fish_TurretWingCFG::instance()->getMapData()[3] = wing;
  auto& rates = Fish_ArenaTurretCFG::instance()->getMapData();
  rates.clear();
  // Each entry is {id, open rate, integral}. An average shot rate of 100 selects row 2 and so a
  // buff of 20; an average of 10 selects row 1 and 5.
  const int kRates[][3] = {{1, 10, 5}, {2, 100, 20}, {3, 500, 30}};
  for (const auto& r : kRates) {
    Fish_ArenaTurretCFGData row;
    row.mID = r[0];
    row.mOpenRate = r[1];
    row.mArenaIntegral = r[2];
    rates[r[0]] = row;
  }
}

}  // namespace

void MatchTest::SetUpTestSuite() {
  module_test::ModuleWorld::get();
  plug_log_systems();
  GlobalSysMgr::get_instance()->init();
  // The rows go in last, so none of the steps above can replace them.
  fill_tables();
}

void MatchTest::SetUp() {
  // Faults left switched on by an earlier test are dropped first, since the clears below go to the
  // same database.
  world.mongo().clear_failures();
  for (const std::string* name : {&tbl_brinemor_player, &tbl_arenaMatchPlayer, &tbl_freedomMatchPlayer,
                                  &tbl_brinemorChipPalacePlayer}) {
    world.clear_game(*name);
  }
  world.clear_log("pumpPlayerItem");
  world.log().clear();
  ToolHelper::get_instance()->holdTime(true);  // a step lasts what the test sets
  set_clock(module_test::local_time(2026, 12, 15, 10, 0, 0));
  // Done last so that the clears above do not appear among the commands a test inspects.
  world.mongo().clear_commands();
}

void MatchTest::TearDown() {
  ToolHelper::get_instance()->holdTime(false);
  ToolHelper::get_instance()->setTime(0);
}

void MatchTest::set_clock(time_t when) { ToolHelper::get_instance()->setTime(when); }

entered MatchTest::enter(int64_t id) {
  entered e;
  e.host = boost::make_shared<host::host_player>(id, "p" + std::to_string(id));
  e.host->set_attribute(host::attr_gold, 5000);
  e.host->set_attribute(host::attr_chip, 1200);
  e.player = fish_space::logic_player::create();
  e.player->set_player(e.host);
  // Host and module player are tied in both directions before on_enter() runs.
  e.host->set_phandler(e.player);
  // The player enters without a lobby and without a seat; a test that needs a table calls
  // enter_table() itself.
  EXPECT_TRUE(e.player->on_enter(nullptr));
  // Entry may read and write the database; updates_with() should report what the test does
  // afterwards.
  world.mongo().clear_commands();
  return e;
}

bson_doc MatchTest::stored(const std::string& collection, const bson_doc& query) {
  const std::vector<bson_doc> docs = world.game_docs(collection, query);
  // Several matches also give an empty document, so a duplicate record fails a test instead of
  // passing as its first copy.
  return docs.size() == 1 ? docs[0] : bson_doc();
}

std::map<int, std::pair<long long, long long>> MatchTest::stored_items(int32_t player_id) {
  std::map<int, std::pair<long long, long long>> out;
  const bson_doc doc = stored(tbl_brinemor_player, bson_doc().add(fld_player_id, static_cast<int>(player_id)));
  const auto items = doc.get("items");
  // A player without a document or without an item list gives an empty map.
  if (!items) return out;
  const bson_doc array = items->sub_doc();
  for (const bson_elem& e : array.elements()) {
    const bson_doc item = e.sub_doc();
    const double end = module_test::number_of(item, "end_time");
    // An item without a numeric end time is reported as -1. Otherwise milliseconds are cut to
    // whole seconds: 1999 becomes 1. Should an item id occur twice, the later entry wins.
    out[static_cast<int>(module_test::number_of(item, "item_id"))] = {
        static_cast<long long>(module_test::number_of(item, "item_count")),
        std::isnan(end) ? -1 : static_cast<long long>(end) / 1000};
  }
  return out;
}

std::vector<std::string> MatchTest::updates_with(const std::string& part) {
  std::vector<std::string> out;
  for (const std::string& c : world.mongo().commands("update")) {
    // A plain substring search over the command text, so `part` can be a collection name, a field
    // or a value.
    if (c.find(part) != std::string::npos) out.push_back(c);
  }
  return out;
}

std::vector<bson_doc> MatchTest::item_logs(int item_id) {
  return world.log_docs("pumpPlayerItem", bson_doc().add("itemId", item_id));
}

}  // namespace match_test

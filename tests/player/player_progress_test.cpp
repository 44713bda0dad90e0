// The player's looks and growth: head and frame, turret and wing, the player- and
// turret-level rewards with their statistics and guide steps, the VIP items, the entry
// clean-up, the daily counters and dimensity record, and the host forwarders, through the
// in-process host, the MongoDB stand-in and a real Redis (task counters) on the tables of
// tests/fixtures/progress.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/module_log_systems.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/player/check_map.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/looks_mgr.h"
#include "game_brinemor/player/player_lottery.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"
#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_sys.h"
#include "game_brinemor/systems/operation_activity/operation_activity_records.h"
#include "game_brinemor/systems/operation_activity/operation_activity_sys.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_turretlevelcfg.h"
#include "game_brinemor/tables/fish_turretsetcfg.h"
#include "game_brinemor/tables/fish_turretwingcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "host/host_support.h"
#include "module_world.h"
#include "seat_doubles.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/m_levelcfg.h"
#include "sshare/tables/m_vipprofitcfg.h"
#include "task_counters.h"
#include "host/host_records.h"

namespace player_progress_test {

using fish_space::logic_player;
using fish_space::TurretMgr;

// Items of the fixture's M_ItemCFG.
constexpr int32_t kGold = 1;
// Items 50, 51 and 52 are what the level rows of the fixture pay. They are counted in the bag
// after a rise, so a wrong row shows up as a wrong count of one of the three.
constexpr int32_t kItemA = 50;
constexpr int32_t kItemB = 51;
constexpr int32_t kItemC = 52;
constexpr int32_t kStartHead = 1300;
constexpr int32_t kOtherHead = 1301;
constexpr int32_t kStartFrame = 1499;
constexpr int32_t kFrameNotHeld = 1498;
constexpr int32_t kPlainRoom = 1;
// The open rate of every turret level of the fixture.
constexpr int kOpenRate = 100;

// Keeps both ends of the link alive for the length of a case. A test that enters the same id again
// calls release() on the player first, so that the next enter() works on a stored document.
struct entered {
  boost::shared_ptr<host::host_player> host;
  boost::shared_ptr<logic_player> player;
};

// One fired event with its payload read as 32-bit integers.
struct fired {
  int id;
  std::vector<int> payload;
  // Compares id and payload, so a whole list of events can be matched in one EXPECT_EQ, order
  // included.
  bool operator==(const fired& o) const { return id == o.id && payload == o.payload; }
};
// Lets googletest print the events of a failed comparison in readable form, for example {12: 1301
// 1499}.
std::ostream& operator<<(std::ostream& out, const fired& e) {
  out << "{" << e.id << ":";
  for (int v : e.payload) out << " " << v;
  return out << "}";
}

class ProgressTest : public ::testing::Test {
 protected:
  // Runs once before the first fixture object is built. The fixture directory is passed to
  // ModuleWorld here, and the `world` member later calls get() without a path, so this call has to
  // come first. The tables are reloaded before the global systems start, and init() is guarded
  // because GlobalSysMgr is a singleton shared by the suites of one process.
  static void SetUpTestSuite() {
    module_test::ModuleWorld::get(testsupport::source_dir() + "/tests/fixtures/progress/");
    ASSERT_TRUE(M_ItemCFG::instance()->reload());
    ASSERT_TRUE(M_LevelCFG::instance()->reload());
    ASSERT_TRUE(M_VIPProfitCFG::instance()->reload());
    ASSERT_TRUE(Fish_BaseInfo::instance()->reload());
    ASSERT_TRUE(Fish_RoomCFG::instance()->reload());
    ASSERT_TRUE(Fish_TurretLevelCFG::instance()->reload());
    ASSERT_TRUE(Fish_TurretSetCFG::instance()->reload());
    ASSERT_TRUE(Fish_TurretWingCFG::instance()->reload());
    plug_log_systems();
    if (!GlobalSysMgr::get_instance()->is_initialised()) GlobalSysMgr::get_instance()->init();
  }

  void SetUp() override {
    world.clear_game(tbl_brinemor_player);
    world.log().clear();
    // The clock stands at 11:00 local time on 10 March 2026. Registration days, the day's zero
    // time and the activity windows in the tests are all worked out from this value, so the
    // results do not depend on when the tests run.
    ToolHelper::get_instance()->setTime(module_test::local_time(2026, 3, 10, 11));
    // Event 10 {kind, step}, 12 {head, frame}, 14 {level, 1}, 17 (no payload).
    for (const auto& [id, ints] : {std::pair<int, int>{10, 2}, {12, 2}, {14, 2}, {17, 0}}) {
      // A lambda cannot portably capture structured bindings before C++20, so the handler captures
      // these plain copies.
      const int event_id = id;
      const int count = ints;
      // The handler captures `this` and writes to events_, so the subscription must end before the
      // fixture is destroyed. The id is kept beside the handle because unsubscribeEvent needs
      // both.
      handles_.emplace_back(event_id, subscribeEvent(event_id, [this, event_id, count](CMemoryBuffer* buffer, CEvent*,
                                                                                        void*, void*, void*) {
        fired e{event_id, {}};
        // readInt() moves through the buffer, so the integers are taken in the order in which they
        // were written. A null buffer or a count of 0, as with event 17, gives an empty payload,
        // and the tests can then only count such events.
        for (int i = 0; buffer && i < count; ++i) e.payload.push_back(buffer->readInt());
        events_.push_back(e);
      }));
    }
  }

  void TearDown() override {
    for (const auto& [id, handle] : handles_) (void)unsubscribeEvent(id, handle);
    ToolHelper::get_instance()->setTime(0);
  }

  // A host player (gold 5000, player level 1, turret level 1, VIP `vip`) and its entered
  // logic_player; the host's records and the events so far cleared.
  entered enter(int64_t id, int vip = 0) {
    // The attributes are set before on_enter() because the entry already acts on them: VIP items,
    // for one, are handed out during the entry by the VIP level. A test that sets an attribute on
    // the returned host changes only what happens after the entry.
    entered e;
    e.host = boost::make_shared<host::host_player>(id, "p" + std::to_string(id));
    e.host->set_attribute(host::attr_gold, 5000);
    e.host->set_attribute(host::attr_player_level, 1);
    e.host->set_attribute(host::attr_turret_level, 1);
    e.host->set_attribute(host::attr_vip, vip);
    e.player = logic_player::create();
    // The two objects are linked in both directions before the entry: the player gets its host,
    // and the host gets the player as its handler.
    e.player->set_player(e.host);
    e.host->set_phandler(e.player);
    EXPECT_TRUE(e.player->on_enter(nullptr));
    // Drops the host changes and events that the entry itself caused, so that what a test finds
    // later comes from the call it makes.
    e.host->clear_changes();
    events_.clear();
    return e;
  }

  // Keeps the order of firing, which matters where a test expects one event before another, as
  // with guide steps 4 and 5.
  std::vector<fired> events_of(int id) const {
    std::vector<fired> out;
    for (const fired& e : events_) {
      if (e.id == id) out.push_back(e);
    }
    return out;
  }

  // The host's changes of one operation with one reason.
  static std::vector<int64_t> changes(const entered& e, const std::string& operation, int32_t reason) {
    // Returns the amounts in the order in which the host received them. Filtering by reason keeps
    // apart payments that use the same operation for different causes, such as 15 for player
    // levels and 95 for turret levels.
    std::vector<int64_t> out;
    for (const host::host_change& c : e.host->changes()) {
      if (c.operation == operation && c.reason == reason) out.push_back(c.amount);
    }
    return out;
  }

  static int count_sent(const host::host_player& host, int32_t packet_id) {
    int n = 0;
    for (const host::sent_packet& p : host.sent()) n += p.packet_id == packet_id ? 1 : 0;
    return n;
  }

  static std::map<int32_t, int64_t> bag_counts(const entered& e, std::initializer_list<int32_t> items) {
    // An item that is not held still gets an entry, with count 0. Comparing the whole map
    // therefore also proves that nothing was given where nothing is expected.
    std::map<int32_t, int64_t> out;
    for (int32_t item : items) out[item] = e.player->get_item_count(item);
    return out;
  }

  bson_doc stored(int32_t id) {
    // Reads the database and not the player in memory, so a change is visible here only after the
    // player was stored. An id without a document gives an empty document.
    const std::vector<bson_doc> docs =
        world.game_docs(tbl_brinemor_player, bson_doc().add(fld_player_id, static_cast<int>(id)));
    return docs.empty() ? bson_doc() : docs.front();
  }

  module_test::ModuleWorld& world = module_test::ModuleWorld::get();
  std::vector<fired> events_;

 private:
  std::vector<std::pair<int, int>> handles_;
};

// Result 1 is success, 2 refuses an id that is not a head or frame in its place, and 86 refuses
// one that is not held. The stored pair also answers 1, although nothing is passed on, so the
// result alone does not tell whether anything changed.
TEST_F(ProgressTest, HeadChangeNeedsAHeadAndAFrameHeldAndReportsOnlyAChange) {
  struct head_case {
    const char* name;
    int32_t head, frame;
    int result;
    int32_t stored_head, stored_frame;
    bool reported;  // the host got the pair and event 12 fired
  };
  const head_case cases[] = {
      {"frame 0", kOtherHead, 0, 2, kStartHead, kStartFrame, false},
      {"a frame named as head", kStartFrame, kStartFrame, 2, kStartHead, kStartFrame, false},
      {"a head named as frame", kOtherHead, kOtherHead, 2, kStartHead, kStartFrame, false},
      {"a frame not held", kOtherHead, kFrameNotHeld, 86, kStartHead, kStartFrame, false},
      {"a head not held", 1302, kStartFrame, 86, kStartHead, kStartFrame, false},
      {"the stored pair", kStartHead, kStartFrame, 1, kStartHead, kStartFrame, false},
      {"a new head", kOtherHead, kStartFrame, 1, kOtherHead, kStartFrame, true},
  };
  // SetUp clears the player collection once per test and not per case, so each case takes a new id
  // and starts from a player without a document.
  int64_t id = 4100;
  for (const head_case& c : cases) {
    SCOPED_TRACE(c.name);
    entered e = enter(++id);
    ASSERT_EQ(e.player->headid().get(), kStartHead) << "entry gives the starting head and frame";
    ASSERT_TRUE(e.player->add_item(kOtherHead, 1, 0, std::string()));
    // Overwrites the host's copy with zeros. If the host still shows 0 afterwards, change_head()
    // did not pass the pair on; this is how the stored pair is told apart from a real change,
    // since both return 1.
    e.host->sync_head_frame(0, 0);

    EXPECT_EQ(e.player->get_looks().change_head(c.head, c.frame), c.result);
    EXPECT_EQ(e.player->headid().get(), c.stored_head);
    EXPECT_EQ(e.player->frameid().get(), c.stored_frame);
    EXPECT_EQ(e.host->head(), c.reported ? c.stored_head : 0);
    EXPECT_EQ(e.host->frame(), c.reported ? c.stored_frame : 0);
    const std::vector<fired> reported{{12, {c.stored_head, c.stored_frame}}};
    EXPECT_EQ(events_of(12), c.reported ? reported : std::vector<fired>());
    // Looks at the other head if the case asked for it, and at the starting head otherwise. A
    // count of 1 shows that wearing an item does not use it up.
    EXPECT_EQ(e.player->get_item_count(c.head == kOtherHead ? kOtherHead : kStartHead), 1) << "items stay in the bag";
  }
}

// The document and the turret manager hold the current units separately. With turret 0 the call
// returns 0 and changes the wing in the document alone; with an owned turret both are updated, the
// result is sent and event 17 fires. A wing that is not held refuses the whole change, even if the
// turret is owned.
TEST_F(ProgressTest, TurretChangeOfOwnedUnitsOnlyAndAWingAloneIsNotSynchronised) {
  constexpr int32_t kTurret = 2, kTurretNotHeld = 3, kWing = 1, kWingNotHeld = 2;
  struct turret_case {
    const char* name;
    int32_t start_wing;  // worn before the change
    int32_t turret, wing;
    int result;
    int32_t turret_id, wing_id;         // the document after
    int32_t mgr_turret, mgr_wing;       // the manager's current units after
    int results_sent;                   // packetl2c_change_turret_result
    int turret_events;                  // event 17
  };
  const turret_case cases[] = {
      {"turret 0 and an owned wing", 0, 0, kWing, 1, 1, kWing, 1, 0, 0, 0},
      {"turret 0 and wing 0 takes the wing off", kWing, 0, 0, 1, 1, 0, 1, kWing, 0, 0},
      {"a turret not held", 0, kTurretNotHeld, 0, 86, 1, 0, 1, 0, 0, 0},
      {"an owned turret with a wing not held", 0, kTurret, kWingNotHeld, 86, 1, 0, 1, 0, 0, 0},
      {"an owned turret and wing", 0, kTurret, kWing, 1, kTurret, kWing, kTurret, kWing, 1, 1},
  };
  int64_t id = 4200;
  for (const turret_case& c : cases) {
    SCOPED_TRACE(c.name);
    entered e = enter(++id);
    const boost::shared_ptr<TurretMgr> turrets = e.player->get_turret_mgr();
    ASSERT_TRUE(turrets);
    ASSERT_TRUE(turrets->addTurret(kTurret, 0, 0));
    ASSERT_TRUE(turrets->addWing(kWing, 0, 0));
    e.player->WingID().set(static_cast<short>(c.start_wing));
    // Brings the worn wing from the document into the manager before the change. In the second
    // case the manager thus starts with wing 1, and finding 1 there afterwards while the document
    // says 0 shows that taking off a wing alone does not reach the manager.
    e.player->sync_turret_to_mgr();
    // Forgets whatever the preparation above fired, so event 17 is counted for change_turret()
    // alone.
    events_.clear();

    EXPECT_EQ(e.player->get_looks().change_turret(c.turret, c.wing), c.result);
    EXPECT_EQ(e.player->TurretID().get(), c.turret_id);
    EXPECT_EQ(e.player->WingID().get(), c.wing_id);
    EXPECT_EQ(turrets->getCurTurretId(), c.mgr_turret);
    EXPECT_EQ(turrets->getCurWingId(), c.mgr_wing);
    // The player has no seat here, so the result goes to its host; at a table it goes to the table
    // instead, as the next test shows.
    EXPECT_EQ(count_sent(*e.host, fish_protocols::e_mst_l2c_change_turret_result), c.results_sent);
    EXPECT_EQ(events_of(17).size(), static_cast<std::size_t>(c.turret_events));
  }
}

// The rate is only ever lowered to the open rate, never raised to it. Started at 1000, the scene
// is asked once to set 100 and the table hears it; started at 100 or at 10, the rate stays as it
// was and nothing is broadcast.
TEST_F(ProgressTest, TurretChangeAtATableHoldsTheRateToTheTurretLevel) {
  struct rate_case {
    int rate;
    std::vector<int32_t> changes;  // rates the scene was asked to set
  };
  // Room 1 rates 10, 100, 1000; turret level 1 opens 100.
  const rate_case cases[] = {{1000, {kOpenRate}}, {kOpenRate, {}}, {10, {}}};
  int64_t id = 4300;
  for (const rate_case& c : cases) {
    SCOPED_TRACE(c.rate);
    entered e = enter(++id);
    const boost::shared_ptr<TurretMgr> turrets = e.player->get_turret_mgr();
    ASSERT_TRUE(turrets->addTurret(2, 0, 0));
    module_test::PlayerTable table(kPlainRoom);
    ASSERT_TRUE(e.player->enter_table(&table));
    // Set after taking the seat and directly before the change, so this is the rate that
    // change_turret() finds.
    turrets->setTurretRate(c.rate);

    EXPECT_EQ(e.player->get_looks().change_turret(2, 0), 1);
    std::vector<int32_t> asked;
    for (const auto& r : table.rate_changes) asked.push_back(r.rate);
    EXPECT_EQ(asked, c.changes);
    const auto rates = table.sent_as<fish_protocols::packetl2c_bc_change_rate>();
    ASSERT_EQ(rates.size(), c.changes.size()) << "a lowered rate is broadcast, a kept one is not";
    if (!rates.empty()) { EXPECT_EQ(rates[0]->turret_rate(), kOpenRate); }
    EXPECT_EQ(turrets->getTurretRate(), c.changes.empty() ? c.rate : kOpenRate);
    const auto results = table.sent_as<fish_protocols::packetl2c_change_turret_result>();
    ASSERT_EQ(results.size(), 1u) << "seated, the result goes to the table";
    EXPECT_EQ(results[0]->turret_id(), 2);
    EXPECT_EQ(count_sent(*e.host, fish_protocols::e_mst_l2c_change_turret_result), 0);
    // The player was given a pointer to `table`, which is destroyed before `e` at the end of the
    // pass, so the seat has to be left first.
    e.player->leave_table(false);
  }
}

// The call comes after the host's level has risen, and the rows paid run from level minus levels
// up to level minus 1. Reaching 10 with 3 levels pays rows 7, 8 and 9, while row 10 waits for the
// next rise. A bad row ends the walk but not the result: the call still returns 1 and keeps what
// was already paid.
TEST_F(ProgressTest, PlayerLevelsPayTheAwardOfEachLevelPassedUntilARowIsMissingOrOdd) {
  struct level_case {
    const char* name;
    int level;   // the host's level after the rise
    int levels;  // levels gained
    std::vector<int64_t> gold;                // reason 15
    std::map<int32_t, int64_t> items;         // bag counts after
    int level_events;                         // event 14, each {level, 1}
    const char* error;                        // the error line, or null
  };
  // Row 10 pays one of item 52 and row 12 pays four. Reaching 13 with 3 levels walks rows 10, 11
  // and 12 and ends with one, so it stopped at row 11. Reaching 15 walks 12, 13 and 14 and ends
  // with the four of row 12, so it stopped at row 13.
  const level_case cases[] = {
      {"3 levels reaching 10 pay levels 7, 8 and 9", 10, 3, {100, 10}, {{kItemA, 2}, {kItemB, 1}, {kItemC, 0}}, 3,
       nullptr},
      {"one level pays the level left", 11, 1, {}, {{kItemA, 0}, {kItemB, 0}, {kItemC, 1}}, 1, nullptr},
      {"an odd Award stops there", 13, 3, {}, {{kItemA, 0}, {kItemB, 0}, {kItemC, 1}}, 1,
       "等级奖励配表错误 size[3]"},
      {"a missing row stops there", 15, 3, {}, {{kItemA, 0}, {kItemB, 0}, {kItemC, 4}}, 1, "读取等级[13]奖励错误"},
      {"no level gained pays nothing", 10, 0, {}, {{kItemA, 0}, {kItemB, 0}, {kItemC, 0}}, 0, nullptr},
  };
  int64_t id = 4400;
  for (const level_case& c : cases) {
    SCOPED_TRACE(c.name);
    entered e = enter(++id);
    e.host->set_attribute(host::attr_player_level, c.level);
    world.log().clear();

    EXPECT_EQ(e.player->on_player_levels_gained(c.levels, true, std::string(), 0), 1);
    EXPECT_EQ(changes(e, "change_gold", 15), c.gold);
    EXPECT_EQ(bag_counts(e, {kItemA, kItemB, kItemC}), c.items);
    // One event is expected for each row paid, and all of them carry the final level: three levels
    // reaching 10 give {10, 1} three times, not 8, 9 and 10. A walk that stops early fires only
    // for the rows before the stop.
    EXPECT_EQ(events_of(14), std::vector<fired>(static_cast<std::size_t>(c.level_events), fired{14, {c.level, 1}}));
    if (c.error) {
      EXPECT_TRUE(world.log().has_error(c.error));
    } else {
      EXPECT_TRUE(world.log().error_lines().empty());
    }
    EXPECT_EQ(count_sent(*e.host, fish_protocols::e_mst_l2c_player_auto_levelup), 0) << "not seated";
  }
}

TEST_F(ProgressTest, SeatedPlayerToldOfItsNewLevel) {
  entered e = enter(4500);
  e.host->set_attribute(host::attr_player_level, 10);
  module_test::PlayerTable table(kPlainRoom);
  ASSERT_TRUE(e.player->enter_table(&table));
  // The two calls differ only in the notify flag, so the single packet counted below belongs to
  // the first. It carries the host's current level, 10, and not the number of levels gained.
  EXPECT_EQ(e.player->on_player_levels_gained(1, true, std::string(), 0), 1);
  EXPECT_EQ(e.player->on_player_levels_gained(1, false, std::string(), 0), 1);
  ASSERT_EQ(count_sent(*e.host, fish_protocols::e_mst_l2c_player_auto_levelup), 1) << "only with notify";
  fish_protocols::packetl2c_player_auto_levelup sent;
  for (const host::sent_packet& p : e.host->sent()) {
    if (p.packet_id == fish_protocols::e_mst_l2c_player_auto_levelup) { ASSERT_TRUE(sent.ParseFromString(p.body)); }
  }
  EXPECT_EQ(sent.uplevel(), 10);
  e.player->leave_table(false);
}

// A turret level pays the row one below it: reaching 18 pays row 17, and reaching 19 pays row 18.
// The gold goes through the host with reason 95, while items land in the bag. Where no such row
// exists, as for level 1, nothing is paid and the call still returns true.
TEST_F(ProgressTest, TurretLevelsPayTheRowBelowEachLevelReached) {
  struct turret_level_case {
    const char* name;
    int level, levels, reason;
    std::vector<int64_t> gold;              // reason 95
    std::map<int32_t, int64_t> items;       // bag counts after (reason 109)
    bool pools_cleared;
  };
  // Reason 18 at level 25 drops the reward of the whole rise, not just of the last level: row 23
  // with its 400 gold is paid when reason 18 ends at 24, but not when a rise of two levels ends at
  // 25. The two gold pools are cleared in the case that reaches 19 and stay untouched at 18, 24
  // and 25.
  const turret_level_case cases[] = {
      {"2 levels at 19 pay rows 17 and 18", 19, 2, 0, {1000, 2000}, {{kItemA, 3}, {kItemB, 1}}, true},
      {"2 levels at 18 pay rows 16 and 17", 18, 2, 0, {500, 1000}, {{kItemA, 3}, {kItemB, 1}}, false},
      {"reason 18 at 25 pays nothing", 25, 2, 18, {}, {{kItemA, 0}, {kItemB, 0}}, false},
      {"reason 18 at 24 pays", 24, 1, 18, {400}, {{kItemA, 0}, {kItemB, 0}}, false},
      {"another reason at 25 pays", 25, 2, 0, {400, 800}, {{kItemA, 0}, {kItemB, 0}}, false},
      {"a level without a row below pays nothing", 1, 1, 0, {}, {{kItemA, 0}, {kItemB, 0}}, false},
  };
  int64_t id = 4600;
  for (const turret_level_case& c : cases) {
    SCOPED_TRACE(c.name);
    entered e = enter(++id);
    e.host->set_attribute(host::attr_turret_level, c.level);
    // The pools and the counter get values other than 0, so that clearing them can be told from
    // leaving them alone.
    e.player->NewPlayerDominantGoldPool().set(500);
    e.player->NewPlayerRecessiveGoldPool().set(700);
    e.player->DayDropMat().set(9);

    EXPECT_TRUE(e.player->on_turret_levels_gained(c.levels, true, std::string(), c.reason));
    EXPECT_EQ(changes(e, "change_gold", 95), c.gold);
    EXPECT_EQ(bag_counts(e, {kItemA, kItemB}), c.items);
    EXPECT_EQ(e.player->NewPlayerDominantGoldPool().get(), c.pools_cleared ? 0 : 500);
    EXPECT_EQ(e.player->NewPlayerRecessiveGoldPool().get(), c.pools_cleared ? 0 : 700);
    EXPECT_EQ(e.player->DayDropMat().get(), 0) << "cleared in every case";
  }
}

TEST_F(ProgressTest, DailyResetSetsTheDaysCountersAndTheyAreStored) {
  entered e = enter(4700);
  logic_player& p = *e.player;
  // The reset reads the turret rate: PlayerRecRecessiveGoldPool grows by ten times this value, so
  // 5 becomes 5 + 10 * 30 = 305. It is the one pool here that is added to and not set to a fixed
  // value.
  p.get_turret_mgr()->setTurretRate(30);
  p.PlayerRecRecessiveGoldPool().set(5);
  p.DayDropProp().set(3);
  p.DayDropMat().set(4);
  p.DayBroken().set(true);
  p.StoneDropDecayRate().set(6);
  p.DailyAdTimes().set(2);
  p.DailyAutoFireTimeLeft().set(1.5);
  p.DailyTriggerBrokenSwitchPool().set(true);
  p.DailyTriggerGoldUnderSwitchPool().set(true);
  p.DailyTriggerBrokenGift().set(true);
  p.DailyTriggerGoldUnderSwitchTotalPool().set(true);
  p.loginGoldFlush().set(true);
  // The other way round from the counters around it: this field starts at 0 because the reset sets
  // it to 10.
  p.DayDropGoldCoint().set(0);
  // Expected to become 5000 afterwards, which is the gold that enter() gave the host.
  p.DailyLoginGold().set(1);
  p.MediumExchangeDailyTimes().set(1);
  p.SharkNormalBombDailyTimes().set(2);
  p.SharkSuperBombDailyTimes().set(3);
  p.MythicalZQDailyTimes().set(4);
  p.MythicalBHDailyTimes().set(5);
  p.MythicalCSDailyTimes().set(6);
  // Three days left and the gift not receivable: the reset makes it receivable again and leaves
  // the number of days at 3.
  p.ReceveTomorrowGiftCount().set(3);
  p.CanReceiveTomorrowGift().set(false);
  (void)p.get_check_map(fish_space::player_field::VipexpDecayRateCheck).set_check(2, 1);
  const auto lottery = p.get_sys<PlayerLottery>();
  ASSERT_TRUE(lottery);
  lottery->add_golden_fish_kill(10);
  // Stores the used-up values first, so the document holds them before the reset. The zeros read
  // later are then the work of the reset and the second store, not values that were there from the
  // start.
  ASSERT_TRUE(p.store_game_object(false));

  p.reset_daily_counters();
  ASSERT_TRUE(p.store_game_object(false));

  const bson_doc doc = stored(4700);
  struct stored_value {
    const char* field;
    double value;
  };
  const stored_value values[] = {
      {"DayDropProp", 0},
      {"DayDropMat", 0},
      {"DayBroken", 0},
      {"StoneDropDecayRate", 0},
      {"DailyAdTimes", 0},
      {"DailyAutoFireTimeLeft", 600},
      {"DailyTriggerBrokenSwitchPool", 0},
      {"DailyTriggerGoldUnderSwitchPool", 0},
      {"DailyTriggerBrokenGift", 0},
      {"loginGoldFlush", 0},
      {"DayDropGoldCoint", 10},
      {"DailyLoginGold", 5000},
      {"DailyTriggerGoldUnderSwitchTotalPool", 0},
      {"PlayerRecRecessiveGoldPool", 5 + 10 * 30},
      {"MediumExchangeDailyTimes", 0},
      {"SharkNormalBombDailyTimes", 0},
      {"SharkSuperBombDailyTimes", 0},
      {"MythicalZQDailyTimes", 0},
      {"MythicalBHDailyTimes", 0},
      {"MythicalCSDailyTimes", 0},
      {"goldfishkillcount", 0},
      {"CanReceiveTomorrowGift", 1},
      {"ReceveTomorrowGiftCount", 3},
  };
  for (const stored_value& v : values) {
    const std::optional<bson_elem> element = doc.get(v.field);
    ASSERT_TRUE(element) << v.field;
    // Flags are stored as booleans and counters as numbers; both are turned into a number so that
    // one table of expected values covers them.
    const double value =
        element->type() == BSON_TYPE_BOOL ? (element->boolean() ? 1 : 0) : module_test::number_of(doc, v.field);
    EXPECT_EQ(value, v.value) << v.field;
  }
  // The check map is looked at in memory: the entry set above has to be gone altogether, not just
  // set to 0.
  EXPECT_EQ(p.get_check_map(fish_space::player_field::VipexpDecayRateCheck).size(), 0u);
}

// The reset can switch the gift on but does not switch it off: with 3 days left false becomes
// true, with 2 left true stays true, and with 0 left false stays false.
TEST_F(ProgressTest, TomorrowGiftReceivableAgainOnlyWhileDaysAreLeft) {
  struct gift_case {
    int8_t days;
    bool receivable_before, receivable_after;
  };
  const gift_case cases[] = {{3, false, true}, {0, false, false}, {2, true, true}};
  int64_t id = 4750;
  for (const gift_case& c : cases) {
    // int8_t is a character type and would be printed as a character in the trace, hence the cast.
    SCOPED_TRACE(static_cast<int>(c.days));
    entered e = enter(++id);
    e.player->ReceveTomorrowGiftCount().set(c.days);
    e.player->CanReceiveTomorrowGift().set(c.receivable_before);
    e.player->reset_daily_counters();
    EXPECT_EQ(e.player->CanReceiveTomorrowGift().get(), c.receivable_after);
  }
}

TEST_F(ProgressTest, VipPlayerGetsEachMissingVipItemOnce) {
  constexpr int64_t kId = 4800;
  // Entered with VIP 0, so this first visit leaves the bag without VIP items, and the five of item
  // 1003 are the only ones held before the VIP visits.
  entered first = enter(kId, 0);
  ASSERT_EQ(first.player->get_item_bag()->add_item(1003, 5, 0, std::string()), fish_space::logic_item_bag::kAddDone);
  first.player->release();
  first.player.reset();

  // VIP 1: 1001 ×1 and item 50 (not above 1000); VIP 2: 1002 ×2 and 1001 again; VIP 3:
  // 1003, already held; VIP 4: 1004, above the player's level.
  const std::map<int32_t, int64_t> expected = {{1001, 1}, {1002, 2}, {1003, 5}, {1004, 0}, {kItemA, 0}};
  // The second visit expects the same counts as the first. Item 1002 stays at 2 and does not
  // become 4, and item 1001 stays at 1 although two VIP levels name it, because an item already
  // held is not given again. For the same reason 1003 keeps its 5.
  for (int visit = 1; visit <= 2; ++visit) {
    SCOPED_TRACE(visit);
    entered e = enter(kId, 3);
    EXPECT_EQ(bag_counts(e, {1001, 1002, 1003, 1004, kItemA}), expected);
    e.player->release();
  }
  const bson_doc doc = stored(static_cast<int32_t>(kId));
  const std::optional<bson_elem> items = doc.get("items");
  ASSERT_TRUE(items) << "the bag is stored";
}

TEST_F(ProgressTest, EntryTurnsItem72IntoTheNextDayGiftAndClearsEndTimes) {
  constexpr int64_t kId = 4850;
  entered first = enter(kId);
  // A receipt of item 72 arms the gift without holding it; an item 72 stored in the bag
  // (from an older build) is what the entry turns into the gift.
  ASSERT_EQ(first.player->get_item_bag()->add_item(72, 1, 0, std::string()), fish_space::logic_item_bag::kAddDone);
  // These two go through the player's add_item(), which gives them an end time; the checks below
  // make sure of that, since clearing a time that was never set would prove nothing.
  for (int32_t item : {74, 88}) ASSERT_TRUE(first.player->add_item(item, 1, 0, std::string())) << item;
  ASSERT_NE(first.player->get_item_end_time(74), 0) << "a timed item runs out";
  ASSERT_NE(first.player->get_item_end_time(88), 0);
  first.player->release();
  first.player.reset();

  // The second entry does the conversion. Item 72 becomes a receivable gift with 7 days, and items
  // 74 and 88 lose their end time but stay in the bag.
  entered e = enter(kId);
  EXPECT_TRUE(e.player->CanReceiveTomorrowGift().get());
  EXPECT_EQ(e.player->ReceveTomorrowGiftCount().get(), 7);
  EXPECT_EQ(e.player->get_item_end_time(74), 0);
  EXPECT_EQ(e.player->get_item_end_time(88), 0);
  EXPECT_EQ(e.player->get_item_count(74), 1) << "the items stay";
  // Releasing comes before the read because the loop below checks the stored bag and not the one
  // in memory.
  e.player->release();

  const bson_doc doc = stored(static_cast<int32_t>(kId));
  const std::optional<bson_elem> items = doc.get("items");
  ASSERT_TRUE(items);
  const bson_doc array = items->sub_doc();
  // Counts items found with end time 0 instead of looking for wrong ones. An item missing from the
  // stored bag lowers the count as well, so 2 means that both are there and both are untimed.
  int untimed = 0;
  for (const bson_elem& element : array.elements()) {
    const bson_doc item = element.sub_doc();
    const double id = module_test::number_of(item, "item_id");
    if (id == 74 || id == 88) untimed += module_test::number_of(item, "end_time") == 0 ? 1 : 0;
  }
  EXPECT_EQ(untimed, 2) << "the cleared end times are stored";
}

// The bag makes no turret or wing items: each is held as an activity item first, then
// its row becomes a turret or wing row, as a table reload would make it.
TEST_F(ProgressTest, TurretAndWingItemsLeaveTheBagWithTheirItemRecord) {
  constexpr int32_t kTurretItem = 9016;
  constexpr int32_t kWingItem = 9064;
  constexpr int32_t kUnit = 2;
  // A reference to the live map of the singleton table, so the rows added here are seen by the bag
  // at once. They would also be seen by later tests, which is why the end of this test erases
  // them.
  auto& items = M_ItemCFG::instance()->getMapData();
  for (int32_t id : {kTurretItem, kWingItem}) {
    M_ItemCFGData row;
    row.mItemId = id;
    row.mItemCategory = 25;
    row.mItemGame = 1;
    row.mRecord = 1;
    // The unit that the item stands for. Both items name unit 2, one as a turret and the other as
    // a wing, so the two lookups after the conversion show that the categories are kept apart.
    row.mTurretParam = kUnit;
    items[id] = row;
  }
  entered e = enter(5300);
  for (int32_t id : {kTurretItem, kWingItem}) {
    ASSERT_EQ(e.player->get_item_bag()->add_item(id, 1, 0, std::string()), fish_space::logic_item_bag::kAddDone) << id;
  }
  // From here on the items held count as a turret item (16) and a wing item (64). The change has
  // to follow add_item(), which would not put such items into the bag.
  items[kTurretItem].mItemCategory = 16;
  items[kWingItem].mItemCategory = 64;
  // Drops the records written while the items were added, so that the one record per item found
  // below belongs to the conversion.
  world.clear_log("pumpPlayerItem");

  e.player->convert_turret_items();

  EXPECT_TRUE(e.player->get_turret_mgr()->findTurret(kUnit));
  EXPECT_TRUE(e.player->get_turret_mgr()->findWing(kUnit));
  for (int32_t id : {kTurretItem, kWingItem}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(e.player->get_item_count(id), 0);
    // The record has to balance: the old count 1 plus the added -1 gives the new count 0. Reason
    // 108 marks the removal by conversion.
    const std::vector<bson_doc> records = world.log_docs("pumpPlayerItem", bson_doc().add("itemId", id));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(module_test::number_of(records[0], "reason"), 108);
    EXPECT_EQ(module_test::number_of(records[0], "oldCount"), 1);
    EXPECT_EQ(module_test::number_of(records[0], "addCount"), -1);
    EXPECT_EQ(module_test::number_of(records[0], "newCount"), 0);
  }
  e.player->release();
  for (int32_t id : {kTurretItem, kWingItem}) items.erase(id);
}

TEST_F(ProgressTest, HostForwardersPassTheirArgumentsOn) {
  entered e = enter(4900);
  e.player->answer_consume_request(1, 93, 4, "t");
  ASSERT_EQ(e.host->item_consume_answers().size(), 1u);
  const auto& answer = e.host->item_consume_answers()[0];
  EXPECT_EQ(answer.result, 1);
  EXPECT_EQ(answer.item_id, 93);
  EXPECT_EQ(answer.count, 4);
  EXPECT_EQ(answer.text, "t");
  // The size is taken before the call, so cards that the host was told of earlier, for example
  // during the entry, do not disturb the check.
  const std::size_t cards = e.host->month_cards().size();
  e.player->refresh_month_card(2);
  ASSERT_EQ(e.host->month_cards().size(), cards + 1);
  EXPECT_EQ(e.host->month_cards().back(), 2);
}

// A schedule of today's operation activities for the crab activity.
class scripted_schedule final : public activity_schedule {
 public:
  explicit scripted_schedule(std::vector<int32_t> today) : today_(std::move(today)) {}
  // An activity counts as open if its id is in the list given at construction. The list does not
  // change afterwards, so a test switches days by plugging another schedule.
  bool isActivityOpen(int32_t id) const override {
    for (int32_t held : today_) {
      if (held == id) return true;
    }
    return false;
  }

 private:
  std::vector<int32_t> today_;
};

TEST_F(ProgressTest, ANewPlayersTurretLevelIsCountedForItsChannelOnce) {
  world.clear_log("pumpNewPlayerTurretLevel");
  // The entry is written out here and not done by enter(), because turret level 3 and the channel
  // in attribute 40 must be in place before on_enter() creates the player. The second pass enters
  // the same id with a new host and must not raise the count.
  for (int entry = 0; entry < 2; ++entry) {
    entered e;
    e.host = boost::make_shared<host::host_player>(5201, "p5201");
    e.host->set_attribute(host::attr_gold, 5000);
    e.host->set_attribute(host::attr_turret_level, 3);
    e.host->set_attribute(40, 100012);
    e.player = logic_player::create();
    e.player->set_player(e.host);
    e.host->set_phandler(e.player);
    ASSERT_TRUE(e.player->on_enter(nullptr));
  }
  const std::vector<bson_doc> docs = world.log_docs("pumpNewPlayerTurretLevel");
  ASSERT_EQ(docs.size(), 1u);
  ASSERT_TRUE(docs[0].get("channel"));
  EXPECT_EQ(docs[0].get("channel")->utf8(), "100012");
  // genTime is the start of the day in milliseconds, so the zero time in seconds is multiplied by
  // 1000. Together with the channel it tells which day's document this is.
  EXPECT_EQ(module_test::number_of(docs[0], "genTime"),
            static_cast<double>(ToolHelper::get_instance()->getTodayZeroTime()) * 1000);
  // The turret level itself, as text, is the name of the counter field.
  EXPECT_EQ(module_test::number_of(docs[0], "3"), 1) << "the second entry finds the document";
}

// The new-player and turret-level records key their day on the channel as six-digit text,
// one document per channel.
TEST_F(ProgressTest, TheTurretLevelRecordsKeyTheChannelAsSixDigitText) {
  world.clear_log("pumpNewPlayerTurretLevel");
  world.clear_log("pumpTurretLevel");
  struct channel_case {
    int channel;
    const char* text;
  };
  // Shorter channels are filled with zeros on the left: 7 becomes 000007 and 971 becomes 000971,
  // while 100012 already has six digits.
  const channel_case cases[] = {{7, "000007"}, {971, "000971"}, {100012, "100012"}};
  int64_t id = 5300;
  for (const channel_case& c : cases) {
    SCOPED_TRACE(c.text);
    entered e;
    ++id;
    e.host = boost::make_shared<host::host_player>(id, "p" + std::to_string(id));
    e.host->set_attribute(host::attr_gold, 5000);
    e.host->set_attribute(host::attr_turret_level, 3);
    // Attribute 37 is the registration time. Setting it to now makes this the registration day,
    // without which the rise below would not be counted in the new-player record.
    e.host->set_attribute(37, ToolHelper::get_instance()->getTime());
    e.host->set_attribute(40, c.channel);
    e.player = logic_player::create();
    e.player->set_player(e.host);
    e.host->set_phandler(e.player);
    ASSERT_TRUE(e.player->on_enter(nullptr));
    // The host goes from level 3 to 19 but the call reports one level gained, so only "19" is
    // counted. The new-player document then holds both "3" from the creation and "19" from the
    // rise, while the other record knows the rise alone.
    e.host->set_attribute(host::attr_turret_level, 19);
    EXPECT_TRUE(e.player->on_turret_levels_gained(1, true, std::string(), 0));

    const bson_doc by_channel = bson_doc().add("channel", std::string(c.text));
    const std::vector<bson_doc> new_players = world.log_docs("pumpNewPlayerTurretLevel", by_channel);
    ASSERT_EQ(new_players.size(), 1u);
    EXPECT_EQ(module_test::number_of(new_players[0], "3"), 1) << "the creation";
    EXPECT_EQ(module_test::number_of(new_players[0], "19"), 1) << "the rise";
    const std::vector<bson_doc> levels = world.log_docs("pumpTurretLevel", by_channel);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(module_test::number_of(levels[0], "19"), 1);
  }
  // The totals equal the number of channels, so no second document was written under another
  // spelling of the same channel.
  EXPECT_EQ(world.log_docs("pumpNewPlayerTurretLevel").size(), std::size(cases));
  EXPECT_EQ(world.log_docs("pumpTurretLevel").size(), std::size(cases));
}

// Two records are kept apart. The new-player one depends on the registration day and also counts a
// rise that pays no reward; the other depends on the reward and not on the registration day.
// Reason 18 at 25 shows the difference, as it fills the first with "24" and "25" and leaves the
// second without a document.
TEST_F(ProgressTest, TurretRisesAreCountedForTheDayAndTheFirstTwoOfTheRegistrationDayRecorded) {
  constexpr int kChannel = 100012;
  struct rise_case {
    const char* name;
    int level, levels, reason;
    int64_t registered_days_ago;
    std::map<std::string, int64_t> new_player_levels;  // "pumpNewPlayerTurretLevel" by level
    std::map<std::string, int64_t> reward_levels;      // "pumpTurretLevel" by level
    int64_t outlay;
  };
  // Row 17 (reaching 18) pays 3 of item 50 (GoldValue 30) and 1 of item 51 (200); row 18
  // (reaching 19) an item without a row, which counts 0.
  const rise_case cases[] = {
      {"2 levels at 19, registered today", 19, 2, 0, 0, {{"18", 1}, {"19", 1}}, {{"18", 1}, {"19", 1}}, 290},
      {"2 levels at 19, registered yesterday", 19, 2, 0, 1, {}, {{"18", 1}, {"19", 1}}, 290},
      {"reason 18 at 25, registered today: counted, not rewarded", 25, 2, 18, 0, {{"24", 1}, {"25", 1}}, {}, 0},
      {"a level without a row below: nothing to count", 1, 1, 0, 1, {}, {}, 0},
  };
  int64_t id = 5000;
  for (const rise_case& c : cases) {
    SCOPED_TRACE(c.name);
    entered e = enter(++id);
    world.clear_log("pumpNewPlayerTurretLevel");  // what the player's creation counted
    world.clear_log("pumpTurretLevel");
    e.host->set_attribute(40, kChannel);
    // A day is 86400 seconds, so 1 gives yesterday at the same hour, and 0 gives the current
    // moment.
    e.host->set_attribute(37, ToolHelper::get_instance()->getTime() - c.registered_days_ago * 86400);
    e.host->set_attribute(host::attr_turret_level, c.level);

    EXPECT_TRUE(e.player->on_turret_levels_gained(c.levels, true, std::string(), c.reason));

    const std::vector<bson_doc> new_players = world.log_docs("pumpNewPlayerTurretLevel");
    // Where no level is expected there must be no document at all, not one with empty counters.
    ASSERT_EQ(new_players.size(), c.new_player_levels.empty() ? 0u : 1u);
    if (!new_players.empty()) {
      ASSERT_TRUE(new_players[0].get("channel"));
      EXPECT_EQ(new_players[0].get("channel")->utf8(), "100012");
      EXPECT_EQ(module_test::number_of(new_players[0], "genTime"),
                static_cast<double>(ToolHelper::get_instance()->getTodayZeroTime()) * 1000);
      for (const auto& [level, count] : c.new_player_levels) {
        EXPECT_EQ(module_test::number_of(new_players[0], level), count) << level;
      }
    }
    const std::vector<bson_doc> rewards = world.log_docs("pumpTurretLevel");
    ASSERT_EQ(rewards.size(), c.reward_levels.empty() ? 0u : 1u);
    if (!rewards.empty()) {
      ASSERT_TRUE(rewards[0].get("channel")) << "the record is the channel's";
      EXPECT_EQ(rewards[0].get("channel")->utf8(), "100012");
      EXPECT_EQ(module_test::number_of(rewards[0], "outlay"), c.outlay);
      for (const auto& [level, count] : c.reward_levels) {
        EXPECT_EQ(module_test::number_of(rewards[0], level), count) << level;
      }
    }
  }
}

// The steps follow the number of rises and not the level reached. Three rises to 2, 3 and 4 give
// step 4, then step 5, then nothing, and the mask 0x18 (8 + 16) covers the two bits that remember
// them. A player registered a day earlier gets neither the events nor the bits.
TEST_F(ProgressTest, TheRegistrationDaysFirstTwoTurretRisesAreGuideSteps4And5) {
  struct step_case {
    const char* name;
    int64_t registered_days_ago;
    std::vector<fired> steps;  // event 10 over three rises
    long long bits;            // "NewPlayerCheckMap" & 0x18 after
  };
  const step_case cases[] = {
      {"registered today", 0, {{10, {49, 4}}, {10, {49, 5}}}, 0x18},
      {"registered yesterday", 1, {}, 0},
  };
  int64_t id = 5100;
  for (const step_case& c : cases) {
    SCOPED_TRACE(c.name);
    entered e = enter(++id);
    e.host->set_attribute(37, ToolHelper::get_instance()->getTime() - c.registered_days_ago * 86400);
    for (int level = 2; level <= 4; ++level) {
      e.host->set_attribute(host::attr_turret_level, level);
      EXPECT_TRUE(e.player->on_turret_levels_gained(1, true, std::string(), 0));
    }
    EXPECT_EQ(events_of(10), c.steps);
    EXPECT_EQ(e.player->NewPlayerCheckMap().get() & 0x18, c.bits);
  }
  // The bits are stored: entering again on the registration day records nothing.
  entered first = enter(5150);
  first.host->set_attribute(37, ToolHelper::get_instance()->getTime());
  first.host->set_attribute(host::attr_turret_level, 2);
  // Two calls at the same host level stand for two rises, which is enough to use up both steps.
  // release() then stores the bits for the next entry.
  EXPECT_TRUE(first.player->on_turret_levels_gained(1, true, std::string(), 0));
  EXPECT_TRUE(first.player->on_turret_levels_gained(1, true, std::string(), 0));
  first.player->release();
  first.player.reset();
  entered again = enter(5150);
  // The new host object does not carry over the registration time, so it has to be set again.
  // Otherwise the missing events could come from the wrong day and not from the stored bits.
  again.host->set_attribute(37, ToolHelper::get_instance()->getTime());
  EXPECT_TRUE(again.player->on_turret_levels_gained(1, true, std::string(), 0));
  EXPECT_TRUE(events_of(10).empty());
}

// The task is counted with the level reached, 10, and not with the 3 levels gained. It comes after
// the walk over the award rows, so a walk cut short by an odd row returns 1 but counts nothing.
TEST_F(ProgressTest, PlayerLevelsReachingTheEndCountTheLevelTask) {
  module_test::TaskCounters tasks;
  struct task_case {
    const char* name;
    int level, levels;
    std::map<module_test::task_key, int64_t> counted;
  };
  const task_case cases[] = {
      {"3 levels reaching 10", 10, 3, {{{17, 0, 0}, 10}}},
      {"an odd Award stops before the task", 13, 3, {}},
  };
  int64_t id = 5200;
  for (const task_case& c : cases) {
    SCOPED_TRACE(c.name);
    tasks.clear();
    entered e = enter(++id);
    e.host->set_attribute(host::attr_player_level, c.level);
    EXPECT_EQ(e.player->on_player_levels_gained(c.levels, false, std::string(), 0), 1);
    std::map<module_test::task_key, int64_t> level_tasks;
    for (const auto& [key, value] : tasks.counters(static_cast<uint32_t>(id))) {
      // The first part of the key is the task type. Counters of other types, whatever raised them,
      // are left out of the comparison.
      if (std::get<0>(key) == 17) level_tasks[key] = value;
    }
    EXPECT_EQ(level_tasks, c.counted);
  }
}

TEST_F(ProgressTest, TheDailyResetRecordsTheEndOfTheDaysDimensity) {
  const auto dragons = GlobalSysMgr::get_instance()->get_sys<fish_dragon_grade::DragonGradeSys>();
  ASSERT_TRUE(dragons);
  struct dimensity_case {
    const char* name;
    std::optional<int32_t> dimensity;  // the palace's record; none: no record
    bool recorded;
  };
  const dimensity_case cases[] = {
      {"a record of 40", 40, true},
      {"a record of 0", 0, false},
      {"no record", std::nullopt, false},
  };
  int64_t id = 5300;
  for (const dimensity_case& c : cases) {
    SCOPED_TRACE(c.name);
    world.clear_log("pumpPlayerItem");
    entered e = enter(++id);
    // Only a case with a value creates the player's record in the dragon system; the last case
    // runs the reset without one, which must pass without writing anything.
    if (c.dimensity) dragons->newPlayer(static_cast<int32_t>(id))->dimensity->set(*c.dimensity);
    e.player->daily_reset(true);
    const std::vector<bson_doc> records = world.log_docs("pumpPlayerItem", bson_doc().add("itemId", 28));
    ASSERT_EQ(records.size(), c.recorded ? 1u : 0u);
    if (c.recorded) {
      EXPECT_EQ(module_test::number_of(records[0], "playerId"), id);
      // The day ends by taking the whole balance away: 40 before, -40 added, 0 after. A balance of
      // 0 has nothing to take away and leaves no record.
      EXPECT_EQ(module_test::number_of(records[0], "oldCount"), 40);
      EXPECT_EQ(module_test::number_of(records[0], "addCount"), -40);
      EXPECT_EQ(module_test::number_of(records[0], "newCount"), 0);
      EXPECT_EQ(module_test::number_of(records[0], "reason"), 94);
    }
  }
}

TEST_F(ProgressTest, EntryRemovesTheCrabItemOnlyWhenTheScheduleSaysTheActivityEnded) {
  const auto crab = GlobalSysMgr::get_instance()->get_sys<KillCrabActivitySys>();
  ASSERT_TRUE(crab);
  // The system is given bare pointers to these local schedules, so they must stay alive until the
  // last line of the test plugs the regular one in again.
  const scripted_schedule running({200032, KillCrabActivitySys::kActivityId});
  const scripted_schedule ended({200032});
  struct crab_case {
    const char* name;
    const activity_schedule* schedule;
    int64_t held_after;
  };
  const crab_case cases[] = {
      {"the activity runs today", &running, 4},
      {"the activity does not run today", &ended, 0},
      {"no schedule known: kept", nullptr, 4},
  };
  int64_t id = 5400;
  for (const crab_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a schedule the entry keeps the item, so the preparation runs the same way in all
    // cases. The case's own schedule is set after the release and acts on the second entry alone.
    crab->setSchedule(nullptr);
    entered first = enter(++id);
    ASSERT_TRUE(first.player->add_item(77, 4, 0, std::string()));
    first.player->release();
    first.player.reset();
    crab->setSchedule(c.schedule);

    entered e = enter(id);
    EXPECT_EQ(e.player->get_item_count(77), c.held_after);
    // Without a schedule the activity is reported as not open, yet the item is kept. The entry
    // must therefore tell "unknown" from "ended" and cannot go by isActivityOpen() alone.
    EXPECT_EQ(crab->isActivityOpen(), c.schedule == &running);
    e.player->release();
  }
  // Puts the regular schedule back before the two local ones are destroyed, so later tests do not
  // reach them through the system.
  crab->setSchedule(activity_schedule::plugged());
}

TEST_F(ProgressTest, EntryKeepsTheCrabItemOnlyOnADayTheLoadedScheduleNamesItsActivity) {
  const auto crab = GlobalSysMgr::get_instance()->get_sys<KillCrabActivitySys>();
  const auto schedule = GlobalSysMgr::get_instance()->get_sys<OperationActivitySys>();
  ASSERT_TRUE(crab && schedule);
  ASSERT_TRUE(crab->isScheduleKnown()) << "the schedule plugs itself in at its init";
  // The schedule reads its activities through db_conf, while `conf` below is a second access to
  // the same database, used to write them.
  db_conf::get_instance()->init(world.mongo().host_port(), "progress_conf");
  db_base conf;
  conf.init(world.mongo().host_port(), "progress_conf");
  const time_t now = ToolHelper::get_instance()->getTime();
  // Builds an activity whose window runs from one day before now to one day after, so it is
  // running at the fixed time. Dates are in milliseconds, hence the factor 1000.
  const auto doc = [&](int32_t id) {
    return bson_doc()
        .add("activityIds", id)
        .add("startTime", bson_date{(now - 86400) * 1000})
        .add("endTime", bson_date{(now + 86400) * 1000});
  };
  struct crab_case {
    const char* name;
    int32_t scheduled;  // the one activity of today's documents
    int64_t held_after;
  };
  // Each day names some activity: a query that finds nothing would keep the day before's ids.
  const crab_case cases[] = {
      {"the crab activity is scheduled today", KillCrabActivitySys::kActivityId, 4},
      {"another activity is scheduled today", 200011, 0},
  };
  int64_t id = 5500;
  for (const crab_case& c : cases) {
    SCOPED_TRACE(c.name);
    entered first = enter(++id);
    // Added after the first entry, so the schedule left over from the case before cannot remove it
    // at that point. The removal, if any, happens at the second entry below.
    ASSERT_TRUE(first.player->add_item(77, 4, 0, std::string()));
    first.player->release();
    first.player.reset();
    (void)conf.clearTable(tbl_global_activity_cfg);
    // insert() answers with an empty text on success; a different answer is an error and ends the
    // test here.
    ASSERT_EQ(conf.insert(tbl_global_activity_cfg, doc(c.scheduled)), "");
    // The schedule works on what it last loaded, so the new document counts only after this call,
    // which must come before the second entry.
    ASSERT_TRUE(schedule->load());

    entered e = enter(id);
    EXPECT_EQ(e.player->get_item_count(77), c.held_after);
    e.player->release();
  }
}

}  // namespace player_progress_test

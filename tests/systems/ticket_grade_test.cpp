// The ticket room's system over room 10 of the grade rooms' fixture set, its reads and
// writes through the game database's worker: the recharge days, the play time from item
// 244 or the VIP row with the room's entry check and countdown, the golden turtles'
// multiple, tombola and gold ingots through the scene's kill, the day quests, and the
// records' store and load. The clock is set, the draws are fixed, and the golden-turtle,
// VIP, item and base rows are filled in memory.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../proc/proc_requests.h"
#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/systems/ticket_grade/ticket_grade_records.h"
#include "game_brinemor/systems/ticket_grade/ticket_grade_sys.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_goldenturtlefishcfg.h"
#include "game_brinemor/tables/fish_goldenturtlehitcfg.h"
#include "game_brinemor/tables/fish_goldenturtletaskcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "grade_rooms_fixture.h"
#include "host/host_records.h"
#include "module_world.h"
#include "msg_type_def.pb.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/m_vipprofitcfg.h"

namespace ticket_grade_test {
namespace {

using fish_ticket_grade::PointsRankPlayer;
using fish_ticket_grade::TicketGradeSys;
using grade_rooms_test::kTicketRoom;
using draw_kind = TicketGradeSys::draw_kind;

// Steps between midnights are written as multiples of this, so the expected dates hold only while
// the days around 10 March 2026 last 24 hours in the zone that local_time uses.
constexpr time_t kDay = 86400;
const time_t kToday = module_test::local_time(2026, 3, 10);
// Tests start at noon, so that item end times a few seconds before or after now still fall on the
// same day.
const time_t kNoon = module_test::local_time(2026, 3, 10, 12);
constexpr int32_t kTurtle = 712;
constexpr int32_t kIngotTurtle = 713;
constexpr int32_t kRoute = 3;
constexpr int32_t kAwardItem = 203;  // a host currency: its changes carry their reason
constexpr int kRechargeEvent = 23;

// BSON dates count milliseconds. The seconds are widened to 64 bits before the multiplication,
// because the product of a present-day time and 1000 does not fit in 32 bits.
bson_date date_of(time_t seconds) { return bson_date{static_cast<int64_t>(seconds) * 1000}; }

// Keeps the document's own order, so that a comparison with a fixed list tests the order of the
// keys as well as their presence. The _id is left out because it is no field of the record.
std::vector<std::string> keys_of(const bson_doc& doc) {
  std::vector<std::string> keys;
  for (const bson_elem& e : doc.elements()) {
    if (e.key() != "_id") keys.emplace_back(e.key());
  }
  return keys;
}

// Matches a whole line, not a part of one, so a log text must be given with its exact spacing and
// numbers.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Room 10 with a new system over fixed draws: the row draw picks `row_pick` of the summed
// weights, the multiple its row's lowest, the tombola `r`, the ingot roll `roll`. Golden
// turtle rows: 712 weighs 10 (multiples 30 to 40, TelephoneScore 50) and 0 (row 2);
// 713 two rows of weight 5 (20 and 25, TelephoneScore 100). Bands: recharge 0 gives 200,
// 1 and more 100; rates 1 to 99 give 20, 100 to 1000 give 50. Quests of 10, 20 and 50
// tombola pay item 203 × 1, 2 and 3. VIP 0 plays 60 s, VIP 2 600 s, VIP 1 has no row.
class TicketRoom : public grade_rooms_test::GradeRoomsTest {
 protected:
  // The system's draw function reads these values at each draw, so a test may change them between
  // two kills without making a new system.
  struct draws {
    int row_pick = 0;
    int multiple = -1;  // -1: the row's lowest
    int r = 10;
    int roll = 0;
  };

  void SetUp() override {
    GradeRoomsTest::SetUp();
    // The clock is fixed before the system is made, so that the system and its records see noon of
    // the test day from the start.
    clock_ = std::make_unique<module_test::ScopedClock>(kNoon);
    // The tables are process-wide singletons that other tests share, so whole copies are kept here
    // and put back in TearDown.
    saved_base_ = Fish_BaseInfo::instance()->getMapData();
    saved_items_ = M_ItemCFG::instance()->getMapData();
    saved_vip_ = M_VIPProfitCFG::instance()->getMapData();
    fill_tables();
    // Emptied for each test, because the tests count the documents and take the first one as their
    // own.
    world.clear_game(tbl_brinemorTicketPlayer);
    world.clear_log(tbl_pumpTicketRoom);
    world.clear_log(tbl_pumpTicketRoomQuest);
    db_ = db_game::get_instance();
    worker_ = std::make_unique<db_worker>(*db_);
    // The worker runs before the database is given it, and the system is made only after that, so
    // anything its init asks of the database already has a worker to go to.
    worker_->start();
    db_->set_worker(worker_.get());
    sys = restart();
  }
  // Undoes SetUp from the system outwards. The system leaves the registry while its database still
  // works, and the database lets go of the worker before the worker stops, so nothing can be
  // posted to a stopped one. The golden-turtle tables are emptied rather than restored, since
  // SetUp keeps no copy of them.
  void TearDown() override {
    GlobalSysMgr::get_instance()->remove_sys(sys);
    sys.reset();
    db_->set_worker(nullptr);
    worker_->stop();
    Fish_BaseInfo::instance()->getMapData() = saved_base_;
    M_ItemCFG::instance()->getMapData() = saved_items_;
    M_VIPProfitCFG::instance()->getMapData() = saved_vip_;
    Fish_GoldenTurtleFishCFG::instance()->getMapData().clear();
    Fish_GoldenTurtleHitCFG::instance()->getMapData().clear();
    Fish_GoldenTurtleTaskCFG::instance()->getMapData().clear();
    clock_.reset();
    GradeRoomsTest::TearDown();
  }

  static void fill_tables() {
    auto& vip = M_VIPProfitCFG::instance()->getMapData();
    vip.clear();
    M_VIPProfitCFGData row{};
    row.mGoldenTurtleTime = 60;
    vip[0] = row;
    row.mGoldenTurtleTime = 600;
    vip[2] = row;
    auto& fish = Fish_GoldenTurtleFishCFG::instance()->getMapData();
    fish.clear();
    // The columns after the row id are the fish kind, the lowest and highest multiple, the
    // TelephoneScore and the weight. Row 2 has weight 0, so it can never be drawn, and it is all
    // that kind 712 has left once a test erases row 1.
    fish[1] = Fish_GoldenTurtleFishCFGData{1, kTurtle, 30, 40, 50, 10};
    fish[2] = Fish_GoldenTurtleFishCFGData{2, kTurtle, 50, 60, 80, 0};
    fish[3] = Fish_GoldenTurtleFishCFGData{3, kIngotTurtle, 20, 20, 100, 5};
    fish[4] = Fish_GoldenTurtleFishCFGData{4, kIngotTurtle, 25, 25, 100, 5};
    auto& bands = Fish_GoldenTurtleHitCFG::instance()->getMapData();
    bands.clear();
    // The second column tells the two sorts of band apart: 1 is looked up by the recharge sum, 2
    // by the bullet's rate. Next come the lowest and highest value, both included, and the band's
    // factor. A player who paid nothing falls in row 1, and a rate of 100 in row 4.
    bands[1] = Fish_GoldenTurtleHitCFGData{1, 1, 0, 0, 200};
    bands[2] = Fish_GoldenTurtleHitCFGData{2, 1, 1, 1000000, 100};
    bands[3] = Fish_GoldenTurtleHitCFGData{3, 2, 1, 99, 20};
    bands[4] = Fish_GoldenTurtleHitCFGData{4, 2, 100, 1000, 50};
    auto& tasks = Fish_GoldenTurtleTaskCFG::instance()->getMapData();
    tasks.clear();
    // The last three columns are the tombola needed in a day, the item paid and its count.
    tasks[1] = Fish_GoldenTurtleTaskCFGData{1, "", 1, 0, 10, kAwardItem, 1};
    tasks[2] = Fish_GoldenTurtleTaskCFGData{2, "", 1, 0, 20, kAwardItem, 2};
    tasks[3] = Fish_GoldenTurtleTaskCFGData{3, "", 1, 0, 50, kAwardItem, 3};
    auto& items = M_ItemCFG::instance()->getMapData();
    // Item 202 is the tombola a turtle pays and 203 the gold ingot. The tests find their payments
    // in the host's changes under change_tombola and change_goldingot.
    for (const auto& [id, category] : {std::pair{202, 63}, std::pair{203, 62}}) {
      M_ItemCFGData& item = items[id];
      item = M_ItemCFGData{};
      item.mItemId = id;
      item.mItemCategory = category;
      item.mItemGame = 1;
    }
    // Item 244 carries play time: a test adds it to the bag and then sets the end time on the held
    // item itself.
    M_ItemCFGData& time_item = items[244];
    time_item = M_ItemCFGData{};
    time_item.mItemId = 244;
    time_item.mItemCategory = 22;
    time_item.mItemGame = 1;
    time_item.mTimeLimit = 1;
    // First factor of the ingot chance, to be multiplied by the rate band and the recharge band.
    set_base("GoldenProbability", 100);
  }
  static void set_base(const std::string& key, int32_t value) {
    Fish_BaseInfoData row;
    row.mKey = key;
    row.mValue = value;
    Fish_BaseInfo::instance()->getMapData()[key] = row;
  }

  // A new system, as after a start: registered and its init run, over the fixed draws.
  boost::shared_ptr<TicketGradeSys> restart() {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    // The old system leaves the registry before the new one enters, so two of the same type are
    // never registered together. The fixture's sys still points to the old one until the caller
    // assigns the result.
    if (auto old = systems.find_sys(TicketGradeSys::sys_type())) systems.remove_sys(old);
    auto made = boost::make_shared<TicketGradeSys>();
    systems.regedit_sys(made);
    made->init();
    // The function holds a pointer to the fixture, so the system must be gone before the fixture
    // is; TearDown sees to that. The upper end of the range is ignored, and only the multiple uses
    // the lower end, when no fixed value is set.
    made->set_draw([this](draw_kind kind, int low, int) {
      switch (kind) {
        case draw_kind::row: return draws_.row_pick;
        case draw_kind::multiple: return draws_.multiple < 0 ? low : draws_.multiple;
        case draw_kind::tombola: return draws_.r;
        case draw_kind::ingot: return draws_.roll;
      }
      return low;
    });
    return made;
  }

  // Until the worker has answered every read and written every write posted so far.
  void pump() {
    // Three rounds, because handling an answer may post further work, such as storing a record
    // just taken in. A failed ASSERT here leaves only this helper; the calling test runs on with
    // the failure noted.
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(worker_->settle_all(std::chrono::seconds(20)));
      // Bounded to 200 sleeps of 2 ms, about 0.4 s a round, so that a count that never falls to
      // zero cannot hang the test.
      for (int i = 0; i < 200 && worker_->waiting() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      worker_->pump();
    }
  }

  // A player seated at a table of room 10, its stored record taken in.
  boost::shared_ptr<host::host_player> seated(int64_t id, int32_t vip = 0, uint16_t table_id = 1) {
    auto p = add(id, {.vip = vip});
    // join_room returns 1 when the player is seated and 2 when the room refuses him for want of
    // play time.
    EXPECT_EQ(lobby->join_room(id, kTicketRoom, table_id), 1) << id;
    pump();
    return p;
  }
  // Null unless the system has the record cached, so tests use it both to reach a record and to
  // see whether one exists.
  boost::shared_ptr<PointsRankPlayer> record(int64_t id) const { return sys->findPlayer(static_cast<int32_t>(id)); }
  // Pumps first, so writes still queued are visible in the result. As a side effect, reads that
  // are out get answered too, which matters in tests that depend on a read being late.
  std::vector<bson_doc> stored(int64_t id) {
    pump();
    return world.game_docs(tbl_brinemorTicketPlayer, bson_doc().add("playerId", static_cast<int32_t>(id)));
  }
  // A player who is no longer in the lobby counts as not seated.
  bool at_table(int64_t id) const { return player(id) && player(id)->get_table() != nullptr; }

  // The room list's leftSecond of room 10 for the host player; -1 when not shown.
  int room_list_seconds(const boost::shared_ptr<host::host_player>& host_player) {
    EXPECT_TRUE(proc_test::request(host_player, boost::make_shared<fish_protocols::packetc2l_get_room_info>()));
    const auto got = proc_test::replies<fish_protocols::packetl2c_get_room_info_result>(*host_player);
    if (got.empty()) return -1;
    // Replies pile up on the host player over the test, so only the last one belongs to this
    // request.
    for (const auto& room : got.back().rooms()) {
      if (room.roomid() == kTicketRoom && room.has_leftsecond()) return room.leftsecond();
    }
    return -1;
  }

  // The player must be seated; the table pointer is used without a test for null.
  logic_scene& scene_of(int64_t id) { return *static_cast<logic_table*>(player(id)->get_table())->get_scene(); }
  // A new fish of the kind killed through the player's scene by a bullet of the rate; the
  // table's fish-die messages it queued.
  std::vector<fish_protocols::packetl2c_bc_fish_die> kill(int64_t id, int32_t kind, int32_t rate) {
    fish_space::logic_player& p = *player(id);
    logic_table& at = *static_cast<logic_table*>(p.get_table());
    // The table keeps its earlier messages, so the size before the kill marks where this kill's
    // messages begin.
    const size_t before = at.queued().size();
    fish_space::fish_create_info info;
    info.kind_id = kind;
    info.route_id = kRoute;
    const fish_space::fish_ptr fish = scene_of(id).get_fish_mgr()->create_fish(info);
    // Each bullet gets a fresh id from the fixture's counter, so no two kills in a test share one.
    auto bullet = p.get_turret_mgr()->createBullet(next_bullet_++, fish_space::logic_bullet::kOrdinary, rate);
    EXPECT_TRUE(fish && bullet);
    std::vector<fish_protocols::packetl2c_bc_fish_die> dies;
    if (!fish || !bullet) return dies;
    fish_space::HitRewardEventData reward;
    // The scene's kill is called directly, so no shot has to hit first. The tests read the outcome
    // from the queued messages and not from the reward filled in here.
    EXPECT_TRUE(scene_of(id).on_fish_die(fish, bullet, p, reward));
    for (size_t i = before; i < at.queued().size(); ++i) {
      const msg_packet_one& q = at.queued()[i];
      // The id is compared before the copy, because a protobuf CopyFrom needs a message of the
      // same type.
      if (q.packet_id != fish_protocols::e_mst_l2c_bc_fish_die) continue;
      dies.emplace_back();
      dies.back().CopyFrom(*q.msg);
    }
    return dies;
  }
  // Counts from the start of the test, not from the last call, so a later comparison must allow
  // for the earlier payments.
  std::vector<host::host_change> changes(int64_t id, const std::string& operation) {
    std::vector<host::host_change> out;
    for (const host::host_change& c : host.find_player(id)->changes()) {
      if (c.operation == operation) out.push_back(c);
    }
    return out;
  }

  std::unique_ptr<module_test::ScopedClock> clock_;
  db_game* db_ = nullptr;
  std::unique_ptr<db_worker> worker_;
  // Replaced when a test restarts the system; TearDown removes whichever one is held here last.
  boost::shared_ptr<TicketGradeSys> sys;
  draws draws_;
  int32_t next_bullet_ = 1;
  Fish_BaseInfo::MapData saved_base_;
  M_ItemCFG::MapData saved_items_;
  M_VIPProfitCFG::MapData saved_vip_;
};

// ---- recharge days ---------------------------------------------------------------------

TEST_F(TicketRoom, TheRechargeDaysRollToTodayOnceAndAPaymentAddsInThirtyTwoBits) {
  // The counts move by whole days. Rolled yesterday with 7, 300 and 500: the 500 becomes
  // yesterday's, the 300 the day before's, and the 7 is dropped. Rolled two days ago, the 500 goes
  // straight to the day before yesterday and yesterday gets 0. After three days nothing is recent
  // enough to keep.
  struct Case {
    const char* name;
    time_t last_time, cur_time;
    int lastlast, last, cur;
    int want_lastlast, want_last;
  } cases[] = {
      {"rolled three days ago", kToday - 4 * kDay, kToday - 3 * kDay, 1, 2, 3, 0, 0},
      {"rolled yesterday", kToday - 2 * kDay, kToday - kDay, 7, 300, 500, 300, 500},
      {"rolled the day before yesterday", kToday - 3 * kDay, kToday - 2 * kDay, 7, 300, 500, 500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = PointsRankPlayer::create();
    r->lastRechargeRecordTime->set(c.last_time);
    r->curRechargeTime->set(c.cur_time);
    r->lastlastRechargeRecordCount->set(c.lastlast);
    r->lastRechargeRecordCount->set(c.last);
    r->curRechargeCount->set(c.cur);
    r->rollRechargeDays(kToday);
    EXPECT_EQ(r->lastlastRechargeRecordCount->get(), c.want_lastlast);
    EXPECT_EQ(r->lastRechargeRecordCount->get(), c.want_last);
    // Today starts from zero in each case, whatever the old current day held.
    EXPECT_EQ(r->curRechargeCount->get(), 0);
    EXPECT_EQ(r->lastlastRechargeRecordTime->get(), kToday - 2 * kDay);
    EXPECT_EQ(r->lastRechargeRecordTime->get(), kToday - kDay);
    EXPECT_EQ(r->curRechargeTime->get(), kToday);
    // A second rollover, and a daily reset, of the same day change nothing.
    r->curRechargeCount->set(40);
    // A genTime of today marks the daily reset as done. The tombola of 9 is there to show it,
    // since a reset that ran again would clear it.
    r->genTime->set(kToday);
    r->dailyTicket->set(9);
    r->rollRechargeDays(kToday);
    r->dailyReset(kToday);
    EXPECT_EQ(r->lastlastRechargeRecordCount->get(), c.want_lastlast);
    EXPECT_EQ(r->lastRechargeRecordCount->get(), c.want_last);
    EXPECT_EQ(r->curRechargeCount->get(), 40);
    EXPECT_EQ(r->dailyTicket->get(), 9);
  }

  // Payments come through the lobby's player event; only positive amounts count.
  auto me = add(9001);
  // Zero and negative amounts must not even create a record, neither in the cache nor in the
  // store.
  for (int amount : {0, -5}) lobby->player_event(9001, kRechargeEvent, amount, 0);
  EXPECT_FALSE(record(9001)) << "nothing paid: no record";
  EXPECT_TRUE(stored(9001).empty());
  // 40000 is beyond a signed 16-bit count, and twice that, 80000, beyond an unsigned one, so a
  // narrower count would show up in either step.
  lobby->player_event(9001, kRechargeEvent, 40000, 0);
  ASSERT_TRUE(record(9001));
  EXPECT_EQ(record(9001)->curRechargeCount->get(), 40000);
  lobby->player_event(9001, kRechargeEvent, 40000, 0);
  EXPECT_EQ(record(9001)->curRechargeCount->get(), 80000);
  const auto docs = stored(9001);
  ASSERT_EQ(docs.size(), 1u) << "stored at once";
  EXPECT_EQ(docs[0].get("curRechargeCount")->type(), BSON_TYPE_INT32);
  EXPECT_EQ(module_test::number_of(docs[0], "curRechargeCount"), 80000.0);
  // The sum takes yesterday and the day before only. With 300 and 40000 set below it gives 40300,
  // while today's 80000 stays out.
  EXPECT_EQ(sys->getRechargeSum(player(9001).get()), 0) << "today's payments are not counted";
  record(9001)->lastRechargeRecordCount->set(300);
  record(9001)->lastlastRechargeRecordCount->set(40000);
  EXPECT_EQ(sys->getRechargeSum(player(9001).get()), 40300);
}

// A stored record of today whose recharge days are a day behind has them rolled forward
// whichever read takes it in: the login's read answered before the entry, or the entry's
// new record that adopts it, so that yesterday's payment is the ingot draws' band.
TEST_F(TicketRoom, YesterdaysPaymentCountsWhetherTheStoredRecordIsReadBeforeOrAfterTheEntry) {
  for (const bool read_first : {true, false}) {
    SCOPED_TRACE(read_first ? "read before the entry" : "entry before the read");
    // Each order has its own player, so the second run does not find the record cached by the
    // first.
    const int64_t id = read_first ? 9011 : 9012;
    // The 10 paid yesterday is still the current count, and the 3 of the day before is still
    // yesterday's. Rolling forward makes them yesterday's 10 and the day before's 3, a sum of 13.
    // Since genTime is today, the daily reset has nothing to do and the stored 30 s are not
    // refilled to the 60 s of VIP 0.
    world.put_game_doc(tbl_brinemorTicketPlayer, bson_doc()
                                                     .add("playerId", static_cast<int32_t>(id))
                                                     .add("leftPlayTime", 30.0)
                                                     .add("lastRechargeRecordTime", date_of(kToday - 2 * kDay))
                                                     .add("lastRechargeRecordCount", 3)
                                                     .add("curRechargeTime", date_of(kToday - kDay))
                                                     .add("curRechargeCount", 10)
                                                     .add("genTime", date_of(kToday))
                                                     .add("nickName", "p" + std::to_string(id)));
    add(id);
    if (read_first) pump();
    ASSERT_EQ(lobby->join_room(id, kTicketRoom, 1), 1);
    pump();
    ASSERT_TRUE(record(id));
    EXPECT_EQ(sys->getRechargeSum(player(id).get()), 13);
    EXPECT_EQ(record(id)->curRechargeCount->get(), 0);
    EXPECT_EQ(record(id)->getRemainTime(), 30.0);
  }
}

// ---- play time -------------------------------------------------------------------------

TEST_F(TicketRoom, PlayTimeComesFromItem244OrTheVipRowAndNoTimeKeepsThePlayerOut) {
  // A running item 244 decides the time whatever the VIP level, even where the VIP row would give
  // more (90 s against 600 s). Once it has ended the VIP row counts, and a level without a row
  // gives 0, which the room refuses with 2.
  struct Case {
    const char* name;
    int64_t id;
    int32_t vip;
    time_t item_end;  // 0: no item 244
    int shown;
  } cases[] = {
      {"item 244 ends in 90 s, VIP 2", 9101, 2, kNoon + 90, 90},
      {"item 244 ends in 90 s, VIP 0", 9102, 0, kNoon + 90, 90},
      {"item 244 ended, VIP 2", 9103, 2, kNoon - 5, 600},
      {"no item, VIP 0", 9104, 0, 0, 60},
      {"no item, no VIP row", 9105, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto host_player = add(c.id, {.vip = c.vip});
    if (c.item_end != 0) {
      ASSERT_EQ(player(c.id)->get_item_bag()->add_item(244, 1, 0, ""), 1);
      // The end time is set after the item is in the bag, directly on the held item, so it can lie
      // in the past.
      player(c.id)->get_item_bag()->find_item(244)->set_int(fish_space::logic_item::end_time, c.item_end);
    }
    EXPECT_FALSE(record(c.id)) << "not cached before the room list";
    EXPECT_EQ(room_list_seconds(host_player), c.shown);
    EXPECT_EQ(lobby->join_room(c.id, kTicketRoom, 1), c.shown > 0 ? 1 : 2);
    // Those who were let in get up again, so the steps after the loop start with nobody seated.
    if (at_table(c.id)) player(c.id)->leave_table(false);
  }

  // A new VIP level refreshes the time, and the player may enter.
  host.find_player(9105)->set_attribute(host::attr_vip, 2);
  play::fire(play::vip_changed{host.find_player(9105).get(), 0, 2});
  EXPECT_EQ(record(9105)->getRemainTime(), 600.0);
  EXPECT_EQ(lobby->join_room(9105, kTicketRoom, 1), 1);

  // A player logging in again while his record is cached takes item 244's end time.
  // (A held item is written with its end time when added again.)
  ASSERT_EQ(player(9104)->get_item_bag()->add_item(244, 1, 0, ""), 1);
  player(9104)->get_item_bag()->find_item(244)->set_int(fish_space::logic_item::end_time, kNoon + 90);
  ASSERT_EQ(player(9104)->get_item_bag()->add_item(244, 1, 0, ""), 1);
  pump();
  // Leaving the lobby this way keeps the record cached, which the next line relies on. It is the
  // player_left event that drops it.
  lobby->player_leave(9104);
  // 10 is neither the item's 90 s nor the VIP row's 60 s, so the 90 seen after the login can only
  // have been taken from the item then.
  record(9104)->setRemainTime(10.0);
  add(9104);
  EXPECT_EQ(record(9104)->getRemainTime(), 90.0);
}

// A stored record of today whose play time is used up is read at the lobby entry: the
// room list shows no time and the room refuses the player, at every login.
TEST_F(TicketRoom, AStoredRecordWithoutPlayTimeLeftKeepsThePlayerOutFromTheLogin) {
  constexpr int64_t kId = 9151;
  // The player is VIP 0, so a new record would give him 60 s. The zeros seen below therefore prove
  // that the stored record was used.
  world.put_game_doc(tbl_brinemorTicketPlayer, bson_doc()
                                                   .add("playerId", static_cast<int32_t>(kId))
                                                   .add("leftPlayTime", 0.0)
                                                   .add("dailyTicket", 4)
                                                   .add("genTime", date_of(kToday))
                                                   .add("nickName", "p9151"));
  // The second login shows that going out and coming back on the same day does not refill the
  // time.
  for (int login = 0; login < 2; ++login) {
    SCOPED_TRACE(login);
    auto host_player = add(kId);
    pump();
    ASSERT_TRUE(record(kId)) << "read at the lobby entry";
    EXPECT_EQ(record(kId)->dailyTicket->get(), 4);
    EXPECT_EQ(room_list_seconds(host_player), 0);
    EXPECT_EQ(lobby->join_room(kId, kTicketRoom, 1), 2);
    EXPECT_FALSE(at_table(kId));
    // Drops the cached record, so the next login has to read the stored one again. The pump at the
    // end of the loop lets the pending writes finish before that read is asked.
    play::fire(play::player_left{static_cast<int32_t>(kId)});
    EXPECT_FALSE(record(kId));
    lobby->player_leave(kId);
    pump();
  }
  // A player without a stored record is not given one at the login.
  add(9152);
  pump();
  EXPECT_FALSE(record(9152));
  EXPECT_TRUE(stored(9152).empty());
}

// An entry asked while the login's read of the stored record is out is answered once the
// read has answered: the player plays on his stored time, tombola and yesterday's
// recharge (the ingot draws' band), not on a new record. With the record read, the next
// entry is answered at once.
TEST_F(TicketRoom, AnEntryBeforeTheLoginsReadAnsweredSeatsThePlayerOnHisStoredRecord) {
  constexpr int64_t kId = 9161;
  world.put_game_doc(tbl_brinemorTicketPlayer, bson_doc()
                                                   .add("playerId", static_cast<int32_t>(kId))
                                                   .add("leftPlayTime", 20.0)
                                                   .add("dailyTicket", 4)
                                                   .add("curRechargeTime", date_of(kToday - kDay))
                                                   .add("curRechargeCount", 10)
                                                   .add("genTime", date_of(kToday))
                                                   .add("nickName", "p9161"));
  auto host_player = add(kId);
  auto enter = boost::make_shared<fish_protocols::packetc2l_enter_table>();
  enter->set_roomid(kTicketRoom);
  using entered = fish_protocols::packetl2c_enter_table_result;
  ASSERT_TRUE(proc_test::request(host_player, enter));
  // Nothing has pumped the worker since the login, so the read cannot have been answered yet and
  // the entry has to wait without a reply.
  EXPECT_TRUE(proc_test::replies<entered>(*host_player).empty()) << "answered before the read";
  EXPECT_FALSE(at_table(kId));
  EXPECT_FALSE(record(kId)) << "no new record made meanwhile";

  pump();
  // A tick of zero length gives the system its turn after the read was answered without using up
  // play time, so the 20.0 expected below is exact.
  sys->heartbeat(0.0);
  const auto answered = proc_test::replies<entered>(*host_player);
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0].result(), msg_type_def::e_rmt_success);
  EXPECT_EQ(answered[0].roomid(), kTicketRoom);
  ASSERT_TRUE(at_table(kId));
  ASSERT_TRUE(record(kId));
  EXPECT_EQ(record(kId)->getRemainTime(), 20.0);
  EXPECT_EQ(record(kId)->dailyTicket->get(), 4);
  // The 10 stored as yesterday's current count has been rolled into yesterday's place, where the
  // sum counts it.
  EXPECT_EQ(sys->getRechargeSum(player(kId).get()), 10);
  EXPECT_TRUE(record(kId)->inRoom);

  player(kId)->leave_table(false);
  ASSERT_TRUE(proc_test::request(host_player, enter));
  // Two replies in all, the earlier one included. No pump or tick lies between the request and
  // this line, so the second answer came within the request.
  EXPECT_EQ(proc_test::replies<entered>(*host_player).size(), 2u) << "answered at once";
  EXPECT_TRUE(at_table(kId));
}

// The remaining time runs on below zero during the grace, and the player is put out once it
// reaches -5. It is then set to 0, so the overrun is neither kept nor stored.
TEST_F(TicketRoom, ASeatedPlayersTimeRunsThroughTheGraceAtAnyTickRateAndOnlyInTheRoom) {
  // 0.5 s in ticks of 0.1 s: at the table through 5 s of grace, then out with 0 stored.
  seated(9201);
  record(9201)->setRemainTime(0.5);
  // Fifty ticks of 0.1 s take 0.5 down to about -4.5, half a second short of the end of the grace.
  for (int i = 0; i < 50; ++i) sys->heartbeat(0.1);
  EXPECT_TRUE(at_table(9201)) << "4.5 s into the grace";
  EXPECT_LT(record(9201)->getRemainTime(), 0.0);
  // The limit of -5 is due around the 55th tick. Because 0.1 has no exact binary form, the sum may
  // cross it a tick later, so the loop allows ten ticks and stops when the player is out.
  for (int i = 0; i < 10 && at_table(9201); ++i) sys->heartbeat(0.1);
  EXPECT_FALSE(at_table(9201));
  EXPECT_EQ(record(9201)->getRemainTime(), 0.0);
  auto docs = stored(9201);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(module_test::number_of(docs[0], "leftPlayTime"), 0.0);
  EXPECT_EQ(lobby->join_room(9201, kTicketRoom, 1), 2) << "no time left";

  // One tick of 6 s from 0.5.
  seated(9202);
  record(9202)->setRemainTime(0.5);
  // Goes from 0.5 to -5.5 in one step, past both zero and the end of the grace. The player must be
  // out after this single tick, with 0 left.
  sys->heartbeat(6.0);
  EXPECT_FALSE(at_table(9202));
  EXPECT_EQ(record(9202)->getRemainTime(), 0.0);

  // Leaving the table stops the countdown; a table change does not.
  auto changer = seated(9203);
  sys->heartbeat(1.0);
  EXPECT_EQ(record(9203)->getRemainTime(), 59.0);
  // The change takes the player off table 1 and seats him at table 2, and the countdown has to
  // survive that leave, unlike the plain leave further down.
  ASSERT_TRUE(proc_test::request(changer, boost::make_shared<fish_protocols::packetc2l_change_table>()));
  ASSERT_TRUE(at_table(9203));
  EXPECT_EQ(static_cast<logic_table*>(player(9203)->get_table())->get_table_id(), 2) << "the other table";
  sys->heartbeat(1.0);
  EXPECT_EQ(record(9203)->getRemainTime(), 58.0) << "counted after the change";
  player(9203)->leave_table(false);
  sys->heartbeat(1.0);
  EXPECT_EQ(record(9203)->getRemainTime(), 58.0) << "not counted off the table";
}

// ---- golden turtles --------------------------------------------------------------------

TEST_F(TicketRoom, AGoldenTurtlePaysItsDrawnMultipleAndTombolaAndTheTickWritesTheDaysOutlay) {
  seated(9301);
  logic_room& room = *lobby->get_room(kTicketRoom);
  // The room's counter is not known to start at zero, so the test compares the difference.
  const int64_t outlay_before = room.get_counter(room_counter::DailyOutlay);
  // The weights of 712 sum to 10 and all belong to row 1, so a pick of 3 lands there. 35 lies
  // inside that row's 30 to 40 and differs from the lowest, so the multiple must have come from
  // the draw.
  draws_ = {.row_pick = 3, .multiple = 35, .r = 10};
  world.log().clear();
  const auto dies = kill(9301, kTurtle, 100);
  ASSERT_EQ(dies.size(), 1u);
  EXPECT_EQ(dies[0].fishscore(), 35) << "the drawn multiple";
  EXPECT_EQ(dies[0].score(), 3500) << "rate x multiple";
  ASSERT_EQ(dies[0].items_size(), 1);
  EXPECT_EQ(dies[0].items(0).item_id(), 202);
  EXPECT_EQ(dies[0].items(0).item_count(), 5) << "50 x 0.0001 x 10 x 100";
  EXPECT_EQ(changes(9301, "change_tombola"), (std::vector<host::host_change>{{"change_tombola", 5, 30}}));
  EXPECT_TRUE(has_line(world.log().info_lines(), "掉落彩券:5 随机值:10"));
  EXPECT_EQ(room.get_counter(room_counter::DailyOutlay) - outlay_before, 3500);
  EXPECT_EQ(record(9301)->dailyTicket->get(), 5);
  auto docs = stored(9301);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(module_test::number_of(docs[0], "dailyTicket"), 5.0) << "stored at once";
  EXPECT_FALSE(has_line(world.log().info_lines(), "必掉元宝 当前次数:1")) << "712 drops no ingot";

  // A kind without a row of positive weight keeps its own score and payout.
  Fish_GoldenTurtleFishCFG::instance()->getMapData().erase(1);
  // Only row 2 is left, and with a summed weight of 0 no row is drawn. The fish then pays its own
  // 30 x 100 = 3000 and no tombola. The fixed multiple is still 35, so a 30 here cannot have come
  // from the draw.
  const auto plain = kill(9301, kTurtle, 100);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].fishscore(), 30) << "its Score";
  EXPECT_EQ(plain[0].score(), 3000);
  EXPECT_EQ(record(9301)->dailyTicket->get(), 5) << "TelephoneScore 0";

  EXPECT_TRUE(world.log_docs(tbl_pumpTicketRoom).empty());
  sys->addIncome(7);
  // The counters are written only when more than 120 s have gathered, so exactly 120 writes
  // nothing and the next half second does. The player's 60 s and his grace run out as well, but
  // the counters belong to the system and do not need him.
  sys->heartbeat(120.0);
  EXPECT_TRUE(world.log_docs(tbl_pumpTicketRoom).empty()) << "not at 120 s";
  sys->heartbeat(0.5);
  const auto counters = world.log_docs(tbl_pumpTicketRoom);
  ASSERT_EQ(counters.size(), 1u);
  EXPECT_EQ(counters[0].get("genTime")->date_ms(), static_cast<int64_t>(kToday) * 1000);
  EXPECT_EQ(module_test::number_of(counters[0], "tombolaOutlay"), 5.0);
  EXPECT_EQ(module_test::number_of(counters[0], "goldIncome"), 7.0);
  EXPECT_FALSE(counters[0].has_field("goldingotOutlay")) << "zero counters stay out";
  EXPECT_EQ(sys->getTombolaOutlay(), 0);
  sys->heartbeat(120.5);
  // The first write emptied the counters, so a second period leaves the day's document at 5 and
  // does not count the same tombola twice.
  EXPECT_EQ(module_test::number_of(world.log_docs(tbl_pumpTicketRoom)[0], "tombolaOutlay"), 5.0) << "zeroed";
}

// The first three ingots are sure; after that a roll is compared with a chance made of the three
// factors. DayDropGoldCoint is what is left for the day and falls by one with each ingot, sure or
// drawn. At zero the whole step is skipped.
TEST_F(TicketRoom, GoldIngotsAreSureThriceThenDrawnByTheBandsAndCappedByTheDay) {
  seated(9401);
  fish_space::logic_player& me = *player(9401);
  // With two sure drops behind him and one drop left for the day, this kill is both the third sure
  // ingot and the day's last.
  me.DropGoldingotTimes().set(2);
  me.DayDropGoldCoint().set(1);
  // A roll of 1000 would lose against the chance of 100 worked out further down, so the ingot that
  // drops here owes nothing to the roll. Assigning the whole struct also puts the multiple back to
  // the row's lowest.
  draws_ = {.row_pick = 0, .r = 10, .roll = 1000};
  world.log().clear();
  auto dies = kill(9401, kIngotTurtle, 100);
  ASSERT_EQ(dies.size(), 1u);
  // The first item is the tombola, 100 x 0.0001 x 10 x 100 = 10 of item 202; the ingot comes
  // second.
  ASSERT_EQ(dies[0].items_size(), 2);
  EXPECT_EQ(dies[0].items(1).item_id(), 203);
  EXPECT_EQ(dies[0].items(1).item_count(), 1);
  EXPECT_EQ(dies[0].fishscore(), 20) << "row 3";
  EXPECT_EQ(changes(9401, "change_goldingot"), (std::vector<host::host_change>{{"change_goldingot", 1, 30}}));
  EXPECT_EQ(me.DropGoldingotTimes().get(), 3);
  EXPECT_EQ(me.DayDropGoldCoint().get(), 0);
  EXPECT_EQ(sys->getGoldingotOutlay(), 1);
  EXPECT_TRUE(has_line(world.log().info_lines(), "必掉元宝 当前次数:3"));
  EXPECT_TRUE(has_line(world.log().info_lines(), "随机值 :1000 掉落元宝:1"));
  world.log().clear();
  dies = kill(9401, kIngotTurtle, 100);
  ASSERT_EQ(dies.size(), 1u);
  EXPECT_EQ(dies[0].items_size(), 1) << "no ingot step: the day's drops are used";
  // Both the sure drop and the roll log a line with this word, so its absence shows that neither
  // was tried.
  for (const std::string& line : world.log().info_lines()) EXPECT_EQ(line.find("元宝"), std::string::npos) << line;

  // GoldenProbability 100 x rate band 50 x recharge band 200 x 0.0001 = 100.
  me.DayDropGoldCoint().set(5);
  // The two rows weigh 5 each: picks 0 to 4 give row 3 and 5 to 9 row 4, so 5 is the first pick of
  // the second row.
  draws_.row_pick = 5;  // row 4
  // The two rolls stand on either side of the chance of 100: a roll equal to it still drops the
  // ingot, and one above does not.
  for (const auto& [roll, drops] : {std::pair{100, true}, std::pair{101, false}}) {
    SCOPED_TRACE(roll);
    world.log().clear();
    draws_.roll = roll;
    dies = kill(9401, kIngotTurtle, 100);
    ASSERT_EQ(dies.size(), 1u);
    EXPECT_EQ(dies[0].fishscore(), 25);
    EXPECT_EQ(dies[0].items_size(), drops ? 2 : 1);
    EXPECT_TRUE(has_line(world.log().info_lines(), "元宝掉率:100 = 100 * 50 * 200 * 0.01 * 0.01"));
    EXPECT_EQ(has_line(world.log().info_lines(), "随机值 :101 不掉落元宝"), !drops);
  }
  // Only the winning roll used up one of the day's five. A drawn ingot does not raise the count of
  // sure drops, which stays at 3.
  EXPECT_EQ(me.DayDropGoldCoint().get(), 4);
  EXPECT_EQ(me.DropGoldingotTimes().get(), 3);
}

// ---- quests ----------------------------------------------------------------------------

TEST_F(TicketRoom, TheDaysTombolaPaysEveryReachedQuestOnceUntilTheNextDay) {
  auto me = seated(9501);
  // 30 reaches the quests of 10 and 20 but not the one of 50, so a single call has to pay two
  // quests and leave the third.
  record(9501)->dailyTicket->set(30);
  std::vector<int> paid;
  EXPECT_EQ(sys->receiveReward(me.get(), &paid), 1);
  std::sort(paid.begin(), paid.end());  // in the table's own order
  EXPECT_EQ(paid, (std::vector<int>{1, 2}));
  auto paid_items = changes(9501, "change_goldingot");
  std::sort(paid_items.begin(), paid_items.end(),
            [](const host::host_change& a, const host::host_change& b) { return a.amount < b.amount; });
  // The last number is the reason that goes with the change: quests pay with 152, the turtles'
  // kills with 30.
  EXPECT_EQ(paid_items, (std::vector<host::host_change>{{"change_goldingot", 1, 152}, {"change_goldingot", 2, 152}}));
  EXPECT_TRUE(record(9501)->getQuest(1)->Received->get());
  EXPECT_FALSE(record(9501)->getQuest(3)->Received->get());
  // One document for the day holds a count for each quest paid. A quest nobody was paid for leaves
  // no field at all.
  const auto quests = world.log_docs(tbl_pumpTicketRoomQuest);
  ASSERT_EQ(quests.size(), 1u);
  EXPECT_EQ(quests[0].get("genTime")->date_ms(), static_cast<int64_t>(kToday) * 1000);
  EXPECT_EQ(module_test::number_of(quests[0], "task_1"), 1.0);
  EXPECT_EQ(module_test::number_of(quests[0], "task_2"), 1.0);
  EXPECT_FALSE(quests[0].has_field("task_3"));
  auto docs = stored(9501);
  ASSERT_EQ(docs.size(), 1u);
  ASSERT_TRUE(docs[0].get("questCheck").has_value());

  // Emptied so that the ids of the first call cannot be taken for a second payment.
  paid.clear();
  EXPECT_EQ(sys->receiveReward(me.get(), &paid), 1) << "nothing more to pay";
  EXPECT_TRUE(paid.empty());
  EXPECT_EQ(changes(9501, "change_goldingot").size(), 2u);
  auto stranger = add(9502);
  // The result is 1 whenever a record is cached, even if nothing is due, and 2 without one. Asking
  // does not create a record.
  EXPECT_EQ(sys->receiveReward(stranger.get(), &paid), 2) << "no cached record";
  EXPECT_FALSE(record(9502));

  // The next day.
  clock_->set(kNoon + kDay);
  // The clock has been moved first, because the reset stamps the record with the current day. It
  // clears the tombola and the quests and takes the play time anew from the VIP row.
  player(9501)->daily_reset(true);
  EXPECT_EQ(record(9501)->dailyTicket->get(), 0);
  EXPECT_EQ(record(9501)->quests().size(), 0u);
  EXPECT_EQ(record(9501)->genTime->get(), kToday + kDay);
  EXPECT_EQ(record(9501)->getRemainTime(), 60.0) << "refreshed";
  // Exactly the 10 that quest 1 asks for: the threshold itself is enough, and yesterday's payment
  // no longer bars it.
  record(9501)->dailyTicket->set(10);
  EXPECT_EQ(sys->receiveReward(me.get(), &paid), 1);
  EXPECT_EQ(paid, (std::vector<int>{1}));
}

// ---- store and load --------------------------------------------------------------------

TEST_F(TicketRoom, RecordsAreStoredWholeInTheirKeysOrderAndDroppedWhenThePlayerLeaves) {
  auto me = seated(9601);
  record(9601)->dailyTicket->set(12);
  (void)record(9601)->getQuest(2);
  world.mongo().clear_commands();
  // The record leaves the cache at once, while its write is still with the worker. stored() pumps
  // before it looks, so the document found is the one written on leaving.
  play::fire(play::player_left{9601});
  EXPECT_FALSE(record(9601));
  const auto docs = stored(9601);
  ASSERT_EQ(docs.size(), 1u);
  const std::vector<std::string> keys = {"playerId",
                                         "leftPlayTime",
                                         "dailyTicket",
                                         "lastlastRechargeRecordTime",
                                         "lastlastRechargeRecordCount",
                                         "lastRechargeRecordTime",
                                         "lastRechargeRecordCount",
                                         "curRechargeTime",
                                         "curRechargeCount",
                                         "genTime",
                                         "questCheck",
                                         "nickName"};
  EXPECT_EQ(keys_of(docs[0]), keys);
  const bson_doc& d = docs[0];
  EXPECT_EQ(d.get("leftPlayTime")->type(), BSON_TYPE_DOUBLE);
  for (const char* key : {"playerId", "dailyTicket", "lastlastRechargeRecordCount", "lastRechargeRecordCount",
                          "curRechargeCount"}) {
    EXPECT_EQ(d.get(key)->type(), BSON_TYPE_INT32) << key;
  }
  for (const char* key : {"lastlastRechargeRecordTime", "lastRechargeRecordTime", "curRechargeTime", "genTime"}) {
    EXPECT_EQ(d.get(key)->type(), BSON_TYPE_DATE_TIME) << key;
  }
  EXPECT_EQ(d.get("genTime")->date_ms(), static_cast<int64_t>(kToday) * 1000);
  EXPECT_EQ(d.get("questCheck")->type(), BSON_TYPE_ARRAY);
  EXPECT_EQ(d.get("nickName")->utf8(), "p9601");
  std::vector<std::string> updates;
  // Other collections may be updated in the same time, so only commands naming this one are
  // counted. The commands were cleared just before the player left, so leaving must cause exactly
  // one.
  for (const std::string& u : world.mongo().commands("update")) {
    if (u.find(tbl_brinemorTicketPlayer) != std::string::npos) updates.push_back(u);
  }
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_NE(updates[0].find("\"upsert\": true"), std::string::npos) << updates[0];

  // Nothing changed: nothing written.
  seated(9602);
  // Writes out whatever the seating changed, and the pump lets it finish before the commands are
  // cleared. What is recorded after that comes only from the second storeAll and the exit.
  sys->storeAll();
  pump();
  world.mongo().clear_commands();
  sys->storeAll();
  // Called directly to see what it would write. The system stays registered and is used again
  // below.
  sys->exit();
  pump();
  for (const std::string& u : world.mongo().commands("update")) {
    EXPECT_EQ(u.find(tbl_brinemorTicketPlayer), std::string::npos) << u;
  }

  // A refused write is written by the next store.
  world.mongo().fail_next("update");
  // A payment is stored at once, so it is this write that meets the refusal. The cached record has
  // 25 while the document still has 0.
  lobby->player_event(9602, kRechargeEvent, 25, 0);
  const auto refused = stored(9602);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(module_test::number_of(refused[0], "curRechargeCount"), 0.0) << "refused";
  // Passing 120 s brings the periodic store, which must still regard the refused record as
  // unwritten.
  sys->heartbeat(120.5);
  const auto again = stored(9602);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(module_test::number_of(again[0], "curRechargeCount"), 25.0);

  // After a restart the room list shows the stored time, once its read was answered.
  record(9602)->setRemainTime(33.5);
  play::fire(play::player_left{9602});
  pump();
  // The new system has an empty cache, so the time can only come back from the store. The pump
  // before it made sure that the 33.5 s had been written.
  sys = restart();
  auto back = host.find_player(9602);
  (void)room_list_seconds(back);  // asks for the stored record
  pump();
  // The list carries whole seconds, and 33.5 is cut down to 33.
  EXPECT_EQ(room_list_seconds(back), 33);
  (void)me;
}

// The read is answered after the player has already begun on a new record, and the two are merged.
// For the same day the tombola adds up, the quests are kept and the smaller time wins. A document
// of an earlier day brings only its recharge days, rolled forward.
TEST_F(TicketRoom, AStoredRecordReadLateTakesTheNewRecordsGainsAndTheSmallerTime) {
  auto stored_doc = [](int32_t id, time_t gen_time, double left, int ticket, int recharge, time_t recharge_day) {
    bson_doc quest;
    quest.add("QuestId", 1).add("Count", 0).add("Received", true);
    bson_doc quests;
    // A BSON array is stored as a document whose keys are the indexes, so the first quest has the
    // key "0".
    quests.add("0", quest);
    return bson_doc()
        .add("playerId", id)
        .add("leftPlayTime", left)
        .add("dailyTicket", ticket)
        .add("lastlastRechargeRecordTime", date_of(recharge_day - 2 * kDay))
        .add("lastlastRechargeRecordCount", 0)
        .add("lastRechargeRecordTime", date_of(recharge_day - kDay))
        .add("lastRechargeRecordCount", 0)
        .add("curRechargeTime", date_of(recharge_day))
        .add("curRechargeCount", recharge)
        .add("genTime", gen_time == 0 ? date_of(0) : date_of(gen_time))
        .add_array("questCheck", quests)
        .add("nickName", "old");
  };
  // All cases gain 5 tombola before the read is answered. Stored today: 7 + 5 = 12, and 20 s is
  // less than 60. Stored yesterday: the old 7, 3 s and quest are void, and its current recharge of
  // 50 becomes yesterday's. A genTime of 0 is merged like today's: 12 tombola and 45 s.
  struct Case {
    const char* name;
    int32_t id;
    time_t gen_time;
    double left;
    int ticket;
    int want_ticket, want_left, want_last_recharge;
    bool quest_kept;
  } cases[] = {
      {"stored today", 9701, kToday, 20.0, 7, 12, 20, 0, true},
      {"stored yesterday", 9702, kToday - kDay, 3.0, 7, 5, 60, 50, false},
      {"never reset", 9703, 0, 45.0, 7, 12, 45, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.put_game_doc(tbl_brinemorTicketPlayer,
                       stored_doc(c.id, c.gen_time, c.left, c.ticket, 50, c.gen_time == kToday - kDay ? c.gen_time : kToday));
    add(c.id);
    // The lobby's join is called directly and seats the player at once, where the enter request in
    // the earlier test waits for the read. Nothing pumps between the login and the kill, so the
    // read stays out.
    ASSERT_EQ(lobby->join_room(c.id, kTicketRoom, 1), 1);
    ASSERT_TRUE(record(c.id));
    EXPECT_EQ(record(c.id)->getRemainTime(), 60.0) << "the new record, while the read is out";
    draws_ = {.row_pick = 0, .r = 10};
    (void)kill(c.id, kTurtle, 100);  // 5 tombola on the new record
    pump();
    const auto r = record(c.id);
    EXPECT_EQ(r->dailyTicket->get(), c.want_ticket);
    EXPECT_EQ(r->getRemainTime(), c.want_left);
    EXPECT_EQ(r->lastRechargeRecordCount->get(), c.want_last_recharge);
    EXPECT_EQ(r->genTime->get(), kToday);
    EXPECT_EQ(r->quests().has_obj(1), c.quest_kept);
    // The player's present name stays; the stored "old" does not replace it.
    EXPECT_EQ(r->nickName->get(), "p" + std::to_string(c.id));
    // The merge must leave the player marked as in the room, or his time would stop running
    // although he is seated.
    EXPECT_TRUE(r->inRoom);
    sys->heartbeat(1.0);
    EXPECT_EQ(r->getRemainTime(), c.want_left - 1) << "still counted down";
    player(c.id)->leave_table(false);
  }

  // A seated player whose stored time is used up is put out after the grace.
  world.put_game_doc(tbl_brinemorTicketPlayer, stored_doc(9704, kToday, 0.0, 0, 0, kToday));
  add(9704);
  // He gets in on the new record's 60 s, and the late read then brings the smaller 0. He is not
  // put out at that moment but gets the same grace as one whose time ran out while playing.
  ASSERT_EQ(lobby->join_room(9704, kTicketRoom, 1), 1);
  pump();
  EXPECT_EQ(record(9704)->getRemainTime(), 0.0);
  // Four seconds leave him at -4, inside the grace, and the fifth brings him to exactly -5, where
  // he is out. Whole seconds add up without rounding, so the limit can be hit exactly here.
  sys->heartbeat(4.0);
  EXPECT_TRUE(at_table(9704));
  sys->heartbeat(1.0);
  EXPECT_FALSE(at_table(9704));
  EXPECT_EQ(record(9704)->getRemainTime(), 0.0);
}

}  // namespace
}  // namespace ticket_grade_test

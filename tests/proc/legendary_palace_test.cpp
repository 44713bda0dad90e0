// The legendary-kun palace's packet family through the registry, over rooms 2, 8 and 9 of
// the grade rooms' fixture set with fresh legendary-kun and mythical-beasts systems and the
// game database's worker: the eleven lines; the palace information with its shop list,
// flush time and room values; the boss information of rooms 8 and 9; the legendary fish's
// call; the shop's purchase and refresh; a requester without a bound player; and the
// requests without the legendary-kun system. The clock
// is set; "JuKunFuHua6" is 100 diamonds, "JuKunFuHua7" 60 kun coins and "JuKunShop" an hour.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fish_legendaryfish_palace.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/feature_list.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/systems/legendaryfish_grade/legendary_shop_mgr.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_packets.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_records.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_sys.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_records.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_sys.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_jukunshopcfg.h"
#include "grade_rooms_fixture.h"
#include "grades_fixture.h"
#include "host/host_records.h"
#include "module_world.h"
#include "packet_table_check.h"
#include "proc_requests.h"
#include "proc_test_logs.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_itemcfg.h"
#include "task_counters.h"

namespace legendary_palace_test {
namespace {

using fish_legendaryfish_grade::LegendaryFishGradeSys;
using fish_mythical_grade::MythicalGradeSys;
using fish_protocols::packetc2l_buy_shop_item;
using fish_protocols::packetc2l_call_legendaryfish;
using fish_protocols::packetc2l_flush_shop;
using fish_protocols::packetc2l_get_boss_info;
using fish_protocols::packetc2l_get_legendaryfish_palace_info;
using grade_rooms_test::kLegendaryRoom;
using grade_rooms_test::kMediumRoom;
using grade_rooms_test::kMythicalRoom;
using grades_test::flagged_player;

using info_reply = fish_protocols::packetl2c_get_legendaryfish_palace_info_result;
using flush_reply = fish_protocols::packetl2c_flush_shop_result;
using buy_reply = fish_protocols::packetl2c_buy_shop_item_result;
using call_reply = fish_protocols::packetl2c_call_legendaryfish_result;
using boss_reply = fish_protocols::packetl2c_get_boss_info_result;

const int64_t kNoon = module_test::local_time(2026, 3, 10, 12);
constexpr int32_t kKunCoin = 93;
constexpr int32_t kToken = 191;
constexpr int32_t kKunEgg = 707;
constexpr int32_t kPotBoss = 710;
constexpr int32_t kBossGroup = 8;
constexpr int32_t kRoute = 3;
constexpr int64_t kCallCost = 100;  // "JuKunFuHua6"
constexpr int64_t kCallGift = 60;   // "JuKunFuHua7"
constexpr int64_t kShopPeriod = 3600;  // "JuKunShop"
constexpr int32_t kCallTask = 61;

// The order matters: the registration test compares this table index by index with
// legendaryfish_grade_packet_lines. The last field is true for the five requests, which must be
// filed for any host player, and false for packets filed as never handled.
const expected_packet kPackets[] = {
    {"packetc2l_get_legendaryfish_palace_info", 10192, true},
    {"packetl2c_get_legendaryfish_palace_info_result", 16185, false},
    {"packetc2l_flush_shop", 10193, true},
    {"packetl2c_flush_shop_result", 16186, false},
    {"packetc2l_buy_shop_item", 10195, true},
    {"packetl2c_buy_shop_item_result", 16189, false},
    {"packetc2l_call_legendaryfish", 10194, true},
    {"packetl2c_call_legendaryfish_result", 16188, false},
    {"packetc2l_get_boss_info", 10198, true},
    {"packetl2c_get_boss_info_result", 16192, false},
    {"packetl2c_notice_boss_countdown", 16191, false},
};

// A shop slot as the replies list it.
struct slot_shown {
  int32_t slot;
  int32_t row;
  bool received;
  // Lets EXPECT_EQ compare whole shop lists, slot order included.
  bool operator==(const slot_shown&) const = default;
};
// In a reply's shop entry itemid is the slot number and shopid the row on offer, with 0 for an
// empty slot. A new player's list therefore reads {1, 0, false}, {2, 0, false}.
template <class List>
std::vector<slot_shown> slots_of(const List& list) {
  std::vector<slot_shown> out;
  for (const auto& entry : list) out.push_back({entry.itemid(), entry.shopid(), entry.isreceived()});
  return out;
}
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of slot_shown;
// otherwise a failed comparison prints raw bytes.
void PrintTo(const slot_shown& s, std::ostream* os) {
  *os << "{" << s.slot << ", " << s.row << ", " << (s.received ? "true" : "false") << "}";
}

boost::shared_ptr<packetc2l_flush_shop> flush_request(int32_t type) {
  auto msg = boost::make_shared<packetc2l_flush_shop>();
  msg->set_type(type);
  return msg;
}
boost::shared_ptr<packetc2l_buy_shop_item> buy_request(int32_t slot) {
  auto msg = boost::make_shared<packetc2l_buy_shop_item>();
  msg->set_itemid(slot);
  return msg;
}
template <class M>
boost::shared_ptr<M> ask() {
  return boost::make_shared<M>();
}

// Each test gets its own pair of systems, its own database worker and a set clock, while the task
// counters live for the whole suite. Requests go through answer, state is then read from the
// systems and the lobby's players, and anything that touches the database needs pump before its
// outcome can be checked.
class LegendaryPalace : public grade_rooms_test::GradeRoomsTest {
 protected:
  static void SetUpTestSuite() {
    GradeRoomsTest::SetUpTestSuite();
    tasks_ = std::make_unique<module_test::TaskCounters>();
  }
  static void TearDownTestSuite() { tasks_.reset(); }

  void SetUp() override {
    GradeRoomsTest::SetUp();
    // The clock is fixed before the systems are created, so times they take from it count from
    // kNoon.
    clock_ = std::make_unique<module_test::ScopedClock>(kNoon);
    // Full copies of both tables, because the rows written below go into process-wide singletons.
    // TearDown copies them back, so the suite's prices do not reach other suites.
    saved_base_ = Fish_BaseInfo::instance()->getMapData();
    saved_items_ = M_ItemCFG::instance()->getMapData();
    for (const auto& [key, value] : {std::pair<const char*, int64_t>{"JuKunFuHua6", kCallCost},
                                     {"JuKunFuHua7", kCallGift},
                                     {"JuKunShop", kShopPeriod}}) {
      Fish_BaseInfoData row;
      row.mKey = key;
      row.mValue = static_cast<int32_t>(value);
      Fish_BaseInfo::instance()->getMapData()[key] = row;
    }
    for (const auto& [id, category] : {std::pair{2, 2}, std::pair{kToken, 4}}) {
      M_ItemCFGData& row = M_ItemCFG::instance()->getMapData()[id];
      // The row is reset first so that no field loaded from the table files survives beside the
      // three set here. Item 2 is the one the call test adds to raise a player's diamonds.
      row = M_ItemCFGData{};
      row.mItemId = id;
      row.mItemCategory = category;
      row.mItemGame = 1;
    }
    // Both player tables are emptied before the systems are initialised, so no record saved by an
    // earlier test can come back. Tests that expect findPlayer to fail before a request rely on
    // this.
    world.clear_game(tbl_brinemorLegendaryFishPlayer);
    world.clear_game(tbl_brinemorMythicalPlayer);
    tasks_->clear();
    db_ = db_game::get_instance();
    worker_ = std::make_unique<db_worker>(*db_);
    worker_->start();
    // The worker is already running when the database is pointed at it, and both steps come before
    // the systems' init, so whatever init posts has a worker to take it.
    db_->set_worker(worker_.get());
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    for (int type : {LegendaryFishGradeSys::sys_type(), MythicalGradeSys::sys_type()}) {
      // Systems left registered under these types would clash with the new ones, so they go first.
      if (auto old = systems.find_sys(type)) systems.remove_sys(old);
    }
    sys = boost::make_shared<LegendaryFishGradeSys>();
    beasts = boost::make_shared<MythicalGradeSys>();
    systems.regedit_sys(sys);
    systems.regedit_sys(beasts);
    sys->init();
    beasts->init();
    lobby->bind_rooms();
    // Settles what the set-up has posted so far, so that a test starts with no database work
    // outstanding.
    pump();
  }
  // Undoes SetUp from the top down: the systems leave the registry and are released first, then
  // the database lets go of the worker, and only then is the worker stopped. Detaching it before
  // the stop means that db_ never points at a stopped worker. The base fixture is torn down last,
  // since the steps before it still use the world it set up.
  void TearDown() override {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    systems.remove_sys(sys);
    systems.remove_sys(beasts);
    sys.reset();
    beasts.reset();
    db_->set_worker(nullptr);
    worker_->stop();
    Fish_BaseInfo::instance()->getMapData() = saved_base_;
    M_ItemCFG::instance()->getMapData() = saved_items_;
    clock_.reset();
    GradeRoomsTest::TearDown();
  }

  // Until the worker has answered every read and written every write posted so far.
  void pump() {
    // One round is not enough when handling an answer posts new work, so up to four such steps in
    // a row are carried through. In each round settle_all may take 20 seconds before the check
    // fails, whereas the wait after it simply gives up after 200 sleeps of 2 ms, at least 0.4
    // seconds. A failed ASSERT returns from pump only; the test that called it carries on.
    for (int round = 0; round < 4; ++round) {
      ASSERT_TRUE(worker_->settle_all(std::chrono::seconds(20)));
      for (int i = 0; i < 200 && worker_->waiting() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      worker_->pump();
    }
  }
  // A host player entered into the lobby, seated at table 1 of the room unless it is 0.
  boost::shared_ptr<flagged_player> enter(int64_t id, int room, int64_t diamonds = 10) {
    auto p = unbound(id, diamonds);
    host.add_player(p);
    EXPECT_TRUE(lobby->player_enter(p)) << id;
    if (room != 0) {
      EXPECT_EQ(lobby->join_room(static_cast<int32_t>(id), room, 1), 1) << id;
    }
    // Database answers to the entry are handled before the mark, so packets they cause are not
    // taken for replies to the test's first request.
    pump();
    p->mark();
    return p;
  }
  // A host player the lobby never bound.
  static boost::shared_ptr<flagged_player> unbound(int64_t id, int64_t diamonds = 10) {
    auto p = boost::make_shared<flagged_player>(id, "p" + std::to_string(id));
    p->set_attribute(host::attr_gold, 100000);
    // The balance is set before the player enters the lobby. Tests choose it to sit exactly on a
    // price or one below it.
    p->set_attribute(host::attr_diamond, diamonds);
    p->set_attribute(host::attr_turret_level, 3);
    return p;
  }
  // The only reply of type R to the request, which the handler answers true.
  template <class R, class M>
  R answer(const boost::shared_ptr<flagged_player>& p, const boost::shared_ptr<M>& msg) {
    // Marks anew for each request, so earlier replies never count. Two replies of type R fail the
    // check as surely as none does. With none, a default R is returned so that the caller's checks
    // still run instead of reading the back of an empty vector.
    p->mark();
    EXPECT_TRUE(proc_test::request<M>(boost::shared_ptr<host::host_player>(p), msg));
    const std::vector<R> all = p->replies_since_mark<R>();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? R() : all.back();
  }
  fish_space::logic_player& logic(int64_t id) { return *lobby->find_player(id); }
  LegendaryShopMgr& shop(int64_t id) { return *logic(id).get_sys<LegendaryShopMgr>(); }
  logic_room& room(int room_id) { return *as_logic_room(table(room_id, 1).get_room()); }
  fish_space::fish_mgr& fishes(int room_id) { return *table(room_id, 1).get_scene()->get_fish_mgr(); }
  int64_t task(int64_t id, int32_t kind) {
    const module_test::task_map counters = tasks_->counters(static_cast<uint32_t>(id));
    // A counter that was never raised is missing from the map and reads as 0, which lets refusal
    // checks compare with 0 directly.
    const auto found = counters.find({kind, 0, 0});
    return found == counters.end() ? 0 : found->second;
  }
  static int64_t now() { return static_cast<int64_t>(ToolHelper::get_instance()->getTime()); }

  static std::unique_ptr<module_test::TaskCounters> tasks_;
  std::unique_ptr<module_test::ScopedClock> clock_;
  Fish_BaseInfo::MapData saved_base_;
  M_ItemCFG::MapData saved_items_;
  db_game* db_ = nullptr;
  std::unique_ptr<db_worker> worker_;
  boost::shared_ptr<LegendaryFishGradeSys> sys;
  boost::shared_ptr<MythicalGradeSys> beasts;
};

std::unique_ptr<module_test::TaskCounters> LegendaryPalace::tasks_;

// ---- registration ----------------------------------------------------------------------

TEST_F(LegendaryPalace, TheFeatureFilesItsElevenLinesInOrderEachRequestForAnyHostPlayer) {
  int handled = 0;
  // check_filed returns the mismatches as strings, so an empty list means that all went well, and
  // a failure prints what differs. It also counts the handled lines into its last argument.
  EXPECT_EQ(check_filed(kPackets, "a reply", handled), std::vector<std::string>{});
  EXPECT_EQ(handled, 5);
  const packet_lines lines = legendaryfish_grade_packet_lines();
  ASSERT_EQ(lines.size(), std::size(kPackets));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].packet_id, kPackets[i].id) << i;
    EXPECT_EQ(std::string(lines[i].message), kPackets[i].message) << i;
    EXPECT_EQ(lines[i].when, kPackets[i].handled ? packet_when::any_host : packet_when::never) << i;
  }
  std::vector<std::string> declaring;
  for (const feature* f : module_features()) {
    // Compares function addresses, so a second feature that filed the same packet lines under
    // another name would show up in the list.
    if (f->packets == &legendaryfish_grade_packet_lines) declaring.push_back(f->name);
  }
  EXPECT_EQ(declaring, std::vector<std::string>{"legendaryfish_grade"});
}

// ---- palace information ----------------------------------------------------------------

TEST_F(LegendaryPalace, TheInformationOfANewPlayerAtNoTableMakesHisRecordAndListsTwoEmptySlots) {
  const auto p = enter(8101, 0);
  // Entering the lobby must not create the record. Without this check, the last line could not
  // show that the request did.
  ASSERT_FALSE(sys->findPlayer(8101));
  const info_reply info = answer<info_reply>(p, ask<packetc2l_get_legendaryfish_palace_info>());
  EXPECT_EQ(info.result(), 1);
  EXPECT_EQ(slots_of(info.shopinfo()), (std::vector<slot_shown>{{1, 0, false}, {2, 0, false}}));
  EXPECT_TRUE(info.has_shopflushtime());
  EXPECT_EQ(info.shopflushtime(), static_cast<int32_t>(shop(8101).get_flush_time()));
  // At no table both the countdown and the score are sent as -1, while the rate is left out
  // altogether. Hence the has_ check below, since an unset field would read as its default.
  EXPECT_EQ(info.bosscountdown(), -1);
  EXPECT_EQ(info.curbossscore(), -1);
  EXPECT_FALSE(info.has_bossscoretransrate()) << "no table, no room rate";
  EXPECT_TRUE(sys->findPlayer(8101)) << "the request made the record";
}

TEST_F(LegendaryPalace, TheInformationShowsTheTablesRoomRateTimesAThousandCutOff) {
  struct rate_case {
    const char* name;
    int room;
    double rate;
    int32_t shown;
    int32_t countdown;
  };
  // The shown rate is the room's rate times 1000 without rounding: 0.05 gives 50, and 0.0375 gives
  // 37.5, shown as 37 and not 38.
  const rate_case cases[] = {
      {"room 2", kMediumRoom, 0.05, 50, -1},
      {"room 8, the fraction cut off", kLegendaryRoom, 0.0375, 37, 0},
  };
  int64_t id = 8110;
  for (const rate_case& c : cases) {
    SCOPED_TRACE(c.name);
    room(c.room).fs<double>(room_field::LegendaryFishRate).set(c.rate);
    const auto p = enter(++id, c.room);
    const info_reply info = answer<info_reply>(p, ask<packetc2l_get_legendaryfish_palace_info>());
    EXPECT_EQ(info.result(), 1);
    EXPECT_EQ(info.bossscoretransrate(), c.shown);
    EXPECT_EQ(info.curbossscore(), 0) << "no boss alive";
    EXPECT_EQ(slots_of(info.shopinfo()), (std::vector<slot_shown>{{1, 0, false}, {2, 0, false}}));
    if (c.room == kLegendaryRoom) {
      // Room 8 has a boss group with a running countdown, so the expected value is asked of the
      // table at this moment. Room 2 has none to show and sends -1.
      EXPECT_EQ(info.bosscountdown(), table(kLegendaryRoom, 1).boss_group_remaining(kBossGroup));
    } else {
      EXPECT_EQ(info.bosscountdown(), c.countdown);
    }
  }
}

TEST_F(LegendaryPalace, TheFlushTimeArrivesAsItsLow32Bits) {
  const auto p = enter(8120, 0);
  // The 64-bit time is cut to 32 bits and read as signed. The first value is below 2147483647 and
  // passes unchanged, 2^31 turns into INT32_MIN, and 2^32 + 5 loses its high part and arrives as
  // 5.
  const std::pair<int64_t, int32_t> cases[] = {
      {1773115200, 1773115200},
      {int64_t{1} << 31, INT32_MIN},
      {(int64_t{1} << 31) + 7, INT32_MIN + 7},
      {(int64_t{1} << 32) + 5, 5},
  };
  for (const auto& [when, shown] : cases) {
    shop(8120).set_flush_time(when);
    EXPECT_EQ(answer<info_reply>(p, ask<packetc2l_get_legendaryfish_palace_info>()).shopflushtime(), shown) << when;
  }
}

// ---- boss information ------------------------------------------------------------------

TEST_F(LegendaryPalace, TheBossInformationOfRoomEightIsItsBossGroupsValueAtTheScaledRate) {
  room(kLegendaryRoom).fs<double>(room_field::LegendaryFishRate).set(0.0375);
  // Enters with exactly the price of one call, which the test spends below to bring the boss in.
  const auto p = enter(8130, kLegendaryRoom, kCallCost);
  const boss_reply none = answer<boss_reply>(p, ask<packetc2l_get_boss_info>());
  EXPECT_EQ(none.curbossscore(), 0);
  EXPECT_EQ(none.bossscoretransrate(), 37);
  EXPECT_TRUE(sys->findPlayer(8130)) << "the request made the record";

  ASSERT_EQ(answer<call_reply>(p, ask<packetc2l_call_legendaryfish>()).result(), 1);
  // The paid call is what puts group 8 into the room's scene. The 450 added to it must come back
  // as the score, which shows that the reply reads the group's value at the time of the request.
  const auto boss = fishes(kLegendaryRoom).get_tag_group(kBossGroup);
  ASSERT_TRUE(boss);
  boss->add_boss_value(450);
  const boss_reply live = answer<boss_reply>(p, ask<packetc2l_get_boss_info>());
  EXPECT_EQ(live.curbossscore(), 450);
  EXPECT_EQ(live.bossscoretransrate(), 37);
}

TEST_F(LegendaryPalace, TheBossInformationOfRoomNineIsThePotBossAtTheUnscaledRate) {
  // The rest of the test expects 100, so it stops here if the table set gives room 9 another rate.
  // This field is an int and is sent as it is; with room 8's scaling it would read 100000.
  ASSERT_EQ(room(kMythicalRoom).fs<int>(room_field::MythicalFishRate).get(), 100);
  const auto p = enter(8140, kMythicalRoom);
  const boss_reply none = answer<boss_reply>(p, ask<packetc2l_get_boss_info>());
  EXPECT_EQ(none.curbossscore(), 0);
  EXPECT_EQ(none.bossscoretransrate(), 100) << "not scaled";
  EXPECT_TRUE(beasts->findPlayer(8140)) << "the request made the mythical record";
  // Room 9 belongs to the other system: only the mythical record may appear, and the legendary-kun
  // one must stay absent.
  EXPECT_FALSE(sys->findPlayer(8140));

  // The pot boss is placed straight into the scene with its value, so the test needs no player
  // action to get a score of 720.
  fish_space::fish_create_info info;
  info.kind_id = kPotBoss;
  info.route_id = kRoute;
  info.boss_value = 720;
  ASSERT_TRUE(fishes(kMythicalRoom).create_fish(info));
  const boss_reply live = answer<boss_reply>(p, ask<packetc2l_get_boss_info>());
  EXPECT_EQ(live.curbossscore(), 720);
  EXPECT_EQ(live.bossscoretransrate(), 100);
}

TEST_F(LegendaryPalace, TheBossInformationOfAnyOtherRoomOrNoTableIsTheBareReply) {
  // A rate that would show as 500 if the handler read it for room 2. The missing field below then
  // proves that the room was left out, not that its rate was 0.
  room(kMediumRoom).fs<double>(room_field::LegendaryFishRate).set(0.5);
  const std::pair<int64_t, int> cases[] = {{8150, 0}, {8151, kMediumRoom}};
  for (const auto& [id, at] : cases) {
    SCOPED_TRACE(at);
    const auto p = enter(id, at);
    const boss_reply reply = answer<boss_reply>(p, ask<packetc2l_get_boss_info>());
    EXPECT_FALSE(reply.has_curbossscore());
    EXPECT_FALSE(reply.has_bossscoretransrate());
    // An equal size to a default reply also catches fields that have no check of their own here.
    EXPECT_EQ(reply.ByteSizeLong(), boss_reply().ByteSizeLong()) << "only its packet id";
    EXPECT_FALSE(sys->findPlayer(static_cast<int32_t>(id)));
    EXPECT_FALSE(beasts->findPlayer(static_cast<int32_t>(id)));
  }
}

// ---- the legendary fish's call ---------------------------------------------------------

TEST_F(LegendaryPalace, TheCallTakesExactlyItsDiamondsAndIsRefusedUnpaidElsewhereOrWithTooFew) {
  // Each refused player fails on one point only: the outsider has the full 100 diamonds but sits
  // in room 2, and the poor one sits in room 8 with 99. The two result codes can therefore be told
  // apart by cause.
  const auto outsider = enter(8160, kMediumRoom, kCallCost);
  const auto poor = enter(8161, kLegendaryRoom, kCallCost - 1);
  const auto caller = enter(8162, kLegendaryRoom, kCallCost);
  struct refusal {
    const char* name;
    boost::shared_ptr<flagged_player> who;
    int32_t result;
  };
  for (const refusal& r : {refusal{"from room 2", outsider, 2}, refusal{"one diamond short", poor, 118}}) {
    SCOPED_TRACE(r.name);
    const int64_t id = r.who->get_player_id();
    const int64_t diamonds = logic(id).get_diamond();
    EXPECT_EQ(answer<call_reply>(r.who, ask<packetc2l_call_legendaryfish>()).result(), r.result);
    EXPECT_EQ(logic(id).get_diamond(), diamonds);
    EXPECT_EQ(logic(id).get_item_count(kKunCoin), 0);
    EXPECT_EQ(task(id, kCallTask), 0);
  }
  // Checked before the paid call, so that the single egg counted after it must come from that
  // call.
  EXPECT_EQ(fishes(kLegendaryRoom).count_by_kind(kKunEgg), 0);

  EXPECT_EQ(answer<call_reply>(caller, ask<packetc2l_call_legendaryfish>()).result(), 1);
  EXPECT_EQ(logic(8162).get_diamond(), 0);
  EXPECT_EQ(logic(8162).get_item_count(kKunCoin), kCallGift);
  EXPECT_EQ(task(8162, kCallTask), 1);
  EXPECT_EQ(fishes(kLegendaryRoom).count_by_kind(kKunEgg), 1);

  // The kun egg swims: refused and free.
  ASSERT_TRUE(logic(8162).add_item(2, kCallCost, 0, ""));
  // The balance is back at 100, so lack of diamonds (118) cannot be the reason. Result 2 comes
  // from the egg already in the room, and diamonds, kun coins and the task counter all stay as
  // they were.
  EXPECT_EQ(answer<call_reply>(caller, ask<packetc2l_call_legendaryfish>()).result(), 2);
  EXPECT_EQ(logic(8162).get_diamond(), kCallCost);
  EXPECT_EQ(logic(8162).get_item_count(kKunCoin), kCallGift);
  EXPECT_EQ(task(8162, kCallTask), 1);
}

// ---- the kun shop ----------------------------------------------------------------------

TEST_F(LegendaryPalace, ABuyOfNoSlotOrAnEmptyOneIsRefusedAndExactlyItsKunCoinsBuyTheOffer) {
  const auto p = enter(8170, kLegendaryRoom);
  // Slot 1 exists but holds row 0. The refusal still echoes the slot and lists the shop, so a
  // client can redraw from any reply.
  const buy_reply empty = answer<buy_reply>(p, buy_request(1));
  EXPECT_EQ(empty.result(), 2) << "an empty slot";
  EXPECT_EQ(empty.itemid(), 1);
  EXPECT_EQ(slots_of(empty.shopinfo()), (std::vector<slot_shown>{{1, 0, false}, {2, 0, false}}));

  const flush_reply filled = answer<flush_reply>(p, flush_request(0));
  ASSERT_EQ(filled.result(), 1);
  const std::vector<slot_shown> offers = slots_of(filled.shopinfo());
  ASSERT_EQ(offers.size(), 2u);
  // Later steps look up slot 2's row in the shop table, which needs a real row number here.
  for (const slot_shown& s : offers) EXPECT_NE(s.row, 0) << s.slot;

  // The shop has two slots, so 3 is the first number past the end. The list must come back as it
  // was filled, with nothing bought.
  const buy_reply third = answer<buy_reply>(p, buy_request(3));
  EXPECT_EQ(third.result(), 2) << "no slot 3";
  EXPECT_EQ(third.itemid(), 3);
  EXPECT_EQ(slots_of(third.shopinfo()), offers);

  // The price is taken from the row actually on offer, since the test does not fix which rows are
  // drawn. The player owned no kun coins, so adding exactly that price and ending at 0 shows that
  // the full amount was charged, no more and no less.
  const Fish_JuKunShopCFGData* row = Fish_JuKunShopCFG::instance()->getData(offers[1].row);
  ASSERT_TRUE(row);
  ASSERT_TRUE(logic(8170).add_item(kKunCoin, row->mNeedKunCoin, 0, ""));
  const buy_reply bought = answer<buy_reply>(p, buy_request(2));
  EXPECT_EQ(bought.result(), 1);
  EXPECT_EQ(bought.itemid(), 2);
  // A purchase only sets the received mark of its own slot: the row stays listed in slot 2, and
  // slot 1 is untouched.
  EXPECT_EQ(slots_of(bought.shopinfo()), (std::vector<slot_shown>{offers[0], {2, offers[1].row, true}}));
  EXPECT_EQ(logic(8170).get_item_count(kKunCoin), 0);
}

TEST_F(LegendaryPalace, EachRefreshTypeChecksAndChargesAndEveryReplyEchoesTheType) {
  // 20 diamonds pay for exactly one refresh of type 2, and the steps below depend on no other type
  // spending them.
  const auto p = enter(8180, kLegendaryRoom, 20);
  // All refreshes in this test go through here, so the echoed type and the two listed slots are
  // checked for refusals as well as for successes.
  auto refresh = [&](int32_t type) {
    const flush_reply reply = answer<flush_reply>(p, flush_request(type));
    EXPECT_EQ(reply.type(), type);
    EXPECT_EQ(reply.shopinfo_size(), 2);
    return reply;
  };
  const flush_reply first = refresh(0);
  EXPECT_EQ(first.result(), 1) << "an empty shop is filled for free";
  EXPECT_NE(first.shopinfo(0).shopid(), 0);
  EXPECT_NE(first.shopinfo(1).shopid(), 0);
  EXPECT_EQ(logic(8180).get_diamond(), 20);

  struct refusal {
    const char* name;
    int32_t type;
    int32_t result;
  };
  // This free refresh moves the flush time an hour ahead. The refusal of type 1 in the table below
  // depends on it, because the clock still stands at kNoon.
  EXPECT_EQ(refresh(1).result(), 1) << "slot 1 filled, its time has come";
  EXPECT_EQ(shop(8180).get_flush_time(), now() + kShopPeriod);
  const refusal refusals[] = {
      {"a first filling of a filled shop", 0, 2},
      {"a free refresh before its time", 1, 20},
      {"a token refresh without item 191", 3, 86},
      {"type 4", 4, 2},
      {"type -1", -1, 2},
  };
  for (const refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    // The shop is read right before each request, so the comparison shows that this very refusal
    // drew nothing.
    const std::vector<slot_shown> shown = {{1, shop(8180).getShopCheck(1), shop(8180).isReceived(1)},
                                           {2, shop(8180).getShopCheck(2), shop(8180).isReceived(2)}};
    const flush_reply reply = refresh(r.type);
    EXPECT_EQ(reply.result(), r.result);
    EXPECT_EQ(slots_of(reply.shopinfo()), shown) << "nothing drawn";
    EXPECT_EQ(logic(8180).get_diamond(), 20) << "nothing charged";
  }

  // Tests both sides of the limit: at 12:59:59 the refresh is refused with 20, at 13:00:00 it is
  // granted, so the flush time itself already counts as due.
  clock_->set(static_cast<time_t>(kNoon + kShopPeriod - 1));
  EXPECT_EQ(refresh(1).result(), 20) << "a second before its time";
  clock_->set(static_cast<time_t>(kNoon + kShopPeriod));
  EXPECT_EQ(refresh(1).result(), 1) << "at its time";

  // The first paid refresh takes the balance from 20 to 0, so the second can only fail for want of
  // diamonds, with 118.
  EXPECT_EQ(refresh(2).result(), 1) << "exactly 20 diamonds";
  EXPECT_EQ(logic(8180).get_diamond(), 0);
  EXPECT_EQ(refresh(2).result(), 118);

  // One token is exactly one refresh: it was refused with 86 while the player had none, and the
  // item is used up by the success.
  ASSERT_TRUE(logic(8180).add_item(kToken, 1, 0, ""));
  EXPECT_EQ(refresh(3).result(), 1);
  EXPECT_EQ(logic(8180).get_item_count(kToken), 0);
}

// ---- without a bound player ------------------------------------------------------------

TEST_F(LegendaryPalace, AHostPlayerWithoutABoundPlayerGetsFailuresAndTouchesNoSystem) {
  const auto p = unbound(8190);
  // The host knows this player, but player_enter is never called, so the lobby has no player to
  // find for the request.
  host.add_player(p);
  const info_reply info = answer<info_reply>(p, ask<packetc2l_get_legendaryfish_palace_info>());
  EXPECT_EQ(info.result(), 2);
  // The has_ checks show that the failure carries its result alone; comparing values would not
  // tell an unset field from one sent as 0.
  EXPECT_EQ(info.shopinfo_size(), 0);
  EXPECT_FALSE(info.has_shopflushtime());
  EXPECT_FALSE(info.has_bosscountdown());
  EXPECT_FALSE(info.has_curbossscore());
  EXPECT_FALSE(info.has_bossscoretransrate());

  const boss_reply boss = answer<boss_reply>(p, ask<packetc2l_get_boss_info>());
  EXPECT_EQ(boss.ByteSizeLong(), boss_reply().ByteSizeLong()) << "only its packet id";

  EXPECT_EQ(answer<call_reply>(p, ask<packetc2l_call_legendaryfish>()).result(), 2);

  const buy_reply buy = answer<buy_reply>(p, buy_request(1));
  EXPECT_EQ(buy.result(), 2);
  EXPECT_EQ(buy.itemid(), 1);
  EXPECT_EQ(buy.shopinfo_size(), 0);

  const flush_reply flush = answer<flush_reply>(p, flush_request(2));
  // Even without a bound player the reply repeats what was asked, here type 2 and slot 1 in the
  // buy above, though it has no shop to list.
  EXPECT_EQ(flush.result(), 2);
  EXPECT_EQ(flush.type(), 2);
  EXPECT_EQ(flush.shopinfo_size(), 0);

  EXPECT_FALSE(sys->findPlayer(8190));
  EXPECT_FALSE(beasts->findPlayer(8190));
}

// Without the legendary-kun system each request that asks it is one error record inside
// its handler's scope in the family's file, no reply and false.
TEST_F(LegendaryPalace, WithoutTheSystemEachRequestIsOneScopedRecordNoReplyAndFalse) {
  // The player has to enter while the system is still registered; it is taken out only for the
  // requests themselves. The fixture's own pointer keeps it alive meanwhile.
  const auto p = enter(8195, kLegendaryRoom);
  GlobalSysMgr::get_instance()->remove_sys(sys);
  const std::pair<const char*, boost::shared_ptr<google::protobuf::Message>> cases[] = {
      {"packetc2l_get_legendaryfish_palace_info_factory", ask<packetc2l_get_legendaryfish_palace_info>()},
      {"packetc2l_flush_shop_factory", flush_request(0)},
      {"packetc2l_buy_shop_item_factory", buy_request(1)},
      {"packetc2l_call_legendaryfish_factory", ask<packetc2l_call_legendaryfish>()},
  };
  for (const auto& [factory_name, msg] : cases) {
    SCOPED_TRACE(factory_name);
    // Created anew for each case, so the count of one below covers this dispatch alone.
    ServerRecords records;
    const std::size_t sent_before = p->sent().size();
    // The cases hold their messages through the common protobuf base class, which has no typed
    // packet_id getter, so the id is read by reflection. It then selects the factory, just as an
    // incoming packet's id would.
    const int id = msg->GetReflection()->GetEnumValue(*msg, msg->GetDescriptor()->FindFieldByName("packet_id"));
    boost::shared_ptr<factory_base> factory = packet_manager::get_instance()->find_factory(id);
    ASSERT_TRUE(factory);
    EXPECT_FALSE(factory->dispatch(boost::shared_ptr<void>(), boost::shared_ptr<host::host_player>(p), msg));
    EXPECT_EQ(p->sent().size(), sent_before) << "no reply";
    ASSERT_EQ(records.records().size(), 1u);
    EXPECT_EQ(records.records()[0].severity, 3);
    // The text is built from sys_type, so the check still holds if that number changes.
    EXPECT_EQ(records.records()[0].text, "system " + std::to_string(LegendaryFishGradeSys::sys_type()) + " is absent");
    ASSERT_EQ(records.records()[0].scopes.size(), 1u);
    const std::string& scope = records.records()[0].scopes[0];
    // Only the part up to the colon is searched for, so moving the handler within its file does
    // not break the test.
    EXPECT_NE(scope.find("systems/legendaryfish_grade/legendaryfish_grade_packets.cpp:"), std::string::npos) << scope;
    EXPECT_NE(scope.find(std::string(factory_name) + "::packet_process("), std::string::npos) << scope;
  }
  // Puts the same system back, so that TearDown finds the registry as SetUp left it.
  GlobalSysMgr::get_instance()->regedit_sys(sys);
}

}  // namespace
}  // namespace legendary_palace_test

// The packet families of the senior room (3), the mythical-beasts room (9) and the ticket
// room (10) through the registry, over the grade rooms' fixture set with a fresh system of
// the room and the game database's worker: their lines and factories; the boss call, the
// room information, the kill history, the ranks and the exchange; the mythical panel and
// points award; the ticket panel and the quests' reward. The clock is set; the rows the
// handlers' systems read are filled in memory.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fish_monkey_palace.pb.h"
#include "fish_mythical_palace.pb.h"
#include "fish_ticket_palace.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/feature_list.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/systems/high_grade/high_grade_packets.h"
#include "game_brinemor/systems/high_grade/high_grade_records.h"
#include "game_brinemor/systems/high_grade/high_grade_sys.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_packets.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_records.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_sys.h"
#include "game_brinemor/systems/ticket_grade/ticket_grade_packets.h"
#include "game_brinemor/systems/ticket_grade/ticket_grade_records.h"
#include "game_brinemor/systems/ticket_grade/ticket_grade_sys.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_goldenturtletaskcfg.h"
#include "game_brinemor/tables/fish_senioritemexchangecfg.h"
#include "game_brinemor/tables/fish_seniorrankingcfg.h"
#include "game_brinemor/tables/fish_therionrankingcfg.h"
#include "sshare/tables/m_giftrewardcfg.h"
#include "grade_rooms_fixture.h"
#include "grades_fixture.h"
#include "host/host_records.h"
#include "module_world.h"
#include "packet_table_check.h"
#include "proc_requests.h"
#include "proc_test_logs.h"
#include "seat_doubles.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_itemcfg.h"

namespace grade_palaces_test {
namespace {

using grade_rooms_test::kHighRoom;
using grade_rooms_test::kMythicalRoom;
using grade_rooms_test::kOrdinaryRoom;
using grade_rooms_test::kTicketRoom;
using grades_test::flagged_player;

// The set day's local midnight and noon. Daily documents are stamped with kToday and the fixture's
// clock stands at kNoon, so they belong to the day the systems see, twelve hours away from either
// day change.
const int64_t kToday = module_test::local_time(2026, 3, 10);
const int64_t kNoon = module_test::local_time(2026, 3, 10, 12);

// Whole seconds go in and the date holds milliseconds, so 5 seconds become 5000.
bson_date date_of(int64_t seconds) { return bson_date{seconds * 1000}; }

// Writes straight into the live item table. The row is blanked first, so nothing of an earlier row
// with the same id survives. PalaceTest puts the whole table back in TearDown, so call this only
// after PalaceTest::SetUp has taken its copy.
void bag_item(int32_t id, int32_t category = 4) {
  M_ItemCFGData& row = M_ItemCFG::instance()->getMapData()[id];
  row = M_ItemCFGData{};
  row.mItemId = id;
  row.mItemCategory = category;
  row.mItemGame = 1;
}
// Adds or replaces one row of the live base table under its own key. The copy PalaceTest takes in
// SetUp undoes it, so it too must be called after that.
void set_base(const std::string& key, int32_t value) {
  Fish_BaseInfoData row;
  row.mKey = key;
  row.mValue = value;
  Fish_BaseInfo::instance()->getMapData()[key] = row;
}

// The grade rooms' world with the worker, the clock at noon and a fresh system S of the
// room, made after the suite's rows and documents are in place.
template <class S>
class PalaceTest : public grade_rooms_test::GradeRoomsTest {
 protected:
  // A derived suite calls this before it edits a table: the copies taken here are what TearDown
  // restores, and a row written earlier would be kept as if it had been there from the start. No
  // system is made here; that is left to restart(), once the suite's rows and documents are ready.
  void SetUp() override {
    GradeRoomsTest::SetUp();
    clock_ = std::make_unique<module_test::ScopedClock>(kNoon);
    saved_base_ = Fish_BaseInfo::instance()->getMapData();
    saved_items_ = M_ItemCFG::instance()->getMapData();
    db_ = db_game::get_instance();
    worker_ = std::make_unique<db_worker>(*db_);
    worker_->start();
    // The database object is a singleton that outlives the fixture, while the worker belongs to
    // the fixture. The bare pointer set here must therefore be cleared in TearDown before the
    // worker is destroyed.
    db_->set_worker(worker_.get());
  }
  void TearDown() override {
    // The system goes first, while the worker and the changed tables still exist. sys is null when
    // a test never called restart(), hence the check.
    if (sys) GlobalSysMgr::get_instance()->remove_sys(sys);
    sys.reset();
    // Detached before it is stopped, so that nothing is posted through the database object to a
    // worker that no longer runs.
    db_->set_worker(nullptr);
    worker_->stop();
    Fish_BaseInfo::instance()->getMapData() = saved_base_;
    M_ItemCFG::instance()->getMapData() = saved_items_;
    clock_.reset();
    GradeRoomsTest::TearDown();
  }

  // A new system, as after a start: registered, its init run, the rooms bound to it.
  void restart() {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    // The registry finds systems by type, so one already registered, from the base fixture or an
    // earlier restart(), has to leave before the new one is filed under the same type.
    if (auto old = systems.find_sys(S::sys_type())) systems.remove_sys(old);
    sys = boost::make_shared<S>();
    systems.regedit_sys(sys);
    sys->init();
    // Done after the new system is registered and initialised, because the rooms are to bind to
    // this one and not to the one just removed. The pump that follows completes the reads the
    // start has posted.
    lobby->bind_rooms();
    pump();
  }
  // Until the worker has answered every read and written every write posted so far.
  void pump() {
    // An answer delivered by worker_->pump() may post a further read or write, so one pass is not
    // enough: four rounds carry a chain of up to four such steps. A failed ASSERT leaves this
    // function only, and the calling test goes on.
    for (int round = 0; round < 4; ++round) {
      ASSERT_TRUE(worker_->settle_all(std::chrono::seconds(20)));
      // Sleeps at most 200 times 2 ms, about 0.4 seconds a round, while the worker still reports
      // something waiting, so a stuck worker slows a test but cannot hang it here.
      for (int i = 0; i < 200 && worker_->waiting() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      worker_->pump();
    }
  }

  // A host player entered into the lobby, seated at table 1 of the room unless it is 0.
  boost::shared_ptr<flagged_player> enter(int64_t id, int room, int64_t diamonds = 10) {
    // The player is added to the host before entering the lobby. EXPECT is used instead of ASSERT
    // because the function returns a value, and ASSERT can only be used where the function returns
    // void.
    auto p = unbound(id, diamonds);
    host.add_player(p);
    EXPECT_TRUE(lobby->player_enter(p)) << id;
    if (room != 0) {
      EXPECT_EQ(lobby->join_room(static_cast<int32_t>(id), room, 1), 1) << id;
    }
    pump();
    // Whatever was sent during entry, seating and the first reads lies before this mark, so it is
    // not counted among the replies to the test's own request.
    p->mark();
    return p;
  }
  // A host player the lobby never bound.
  static boost::shared_ptr<flagged_player> unbound(int64_t id, int64_t diamonds = 10) {
    // Named "p" and the id, while the stored documents use "n" and the id, so a check on a
    // nickname tells whether it came from the live player or from the database.
    auto p = boost::make_shared<flagged_player>(id, "p" + std::to_string(id));
    p->set_attribute(host::attr_gold, 100000);
    p->set_attribute(host::attr_diamond, diamonds);
    p->set_attribute(host::attr_turret_level, 3);
    return p;
  }
  // The replies of type R to the request, which the handler answers true.
  template <class R, class M>
  std::vector<R> sent_for(const boost::shared_ptr<flagged_player>& p, const boost::shared_ptr<M>& msg) {
    // The mark is moved before the request, so replies to earlier requests are not returned. It
    // stays there afterwards: a test may call replies_since_mark again later and still see the
    // answers to this request, which the delayed mythical panel relies on.
    p->mark();
    EXPECT_TRUE(proc_test::request<M>(boost::shared_ptr<host::host_player>(p), msg));
    return p->replies_since_mark<R>();
  }
  // The only reply of type R to the request.
  template <class R, class M>
  R answer(const boost::shared_ptr<flagged_player>& p, const boost::shared_ptr<M>& msg) {
    // With no reply the count check fails and a default message is returned, so the caller's
    // checks on fields fail as well instead of reading from an empty list.
    const std::vector<R> all = sent_for<R>(p, msg);
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? R() : all.back();
  }
  // Makes an empty request; the type is named by the caller, as the requests used this way have no
  // fields to fill.
  template <class M>
  static boost::shared_ptr<M> ask() {
    return boost::make_shared<M>();
  }
  // Picks the recorded host changes with this reason, in the order they were made. The tests use
  // it to tell a payment of the system under test from changes made while the player was being set
  // up.
  std::vector<host::host_change> changes_with(const flagged_player& p, int32_t reason) const {
    std::vector<host::host_change> out;
    for (const host::host_change& c : p.changes()) {
      if (c.reason == reason) out.push_back(c);
    }
    return out;
  }

  std::unique_ptr<module_test::ScopedClock> clock_;
  Fish_BaseInfo::MapData saved_base_;
  M_ItemCFG::MapData saved_items_;
  // Not owned: it is the process-wide instance. The worker below is owned and attached to it
  // between SetUp and TearDown.
  db_game* db_ = nullptr;
  std::unique_ptr<db_worker> worker_;
  // Shared with the registry and null until restart() has run. After a second restart() it points
  // to the newer system.
  boost::shared_ptr<S> sys;
};

// ---- registration ----------------------------------------------------------------------

const expected_packet kSeniorPackets[] = {
    {"packetc2l_get_monkey_info", 10221, true},
    {"packetl2c_get_monkey_info_result", 16227, false},
    {"packetl2c_bc_table_kill_monkey", 16154, false},
    {"packetl2c_bc_table_kill_monkey_fish", 16225, false},
    {"packetc2l_get_monkey_rank", 10162, true},
    {"packetl2c_get_monkey_rank_result", 16153, false},
    {"packetc2l_get_kill_monkey_history", 10219, true},
    {"packetl2c_get_kill_monkey_history_result", 16224, false},
    {"packetc2l_call_monkey", 10220, true},
    {"packetl2c_call_monkey_result", 16226, false},
    {"packetc2l_monkey_exchange", 10222, true},
    {"packetl2c_monkey_exchange_result", 16228, false},
};
// Each row holds the message name, the packet id and whether a handler is expected. The order
// matters, because check_family compares row i with line i of the family's own list.
const expected_packet kMythicalPackets[] = {
    {"packetc2l_get_mythical_palace_info", 10200, true},
    {"packetl2c_get_mythical_palace_info_result", 16194, false},
    {"packetl2c_bc_trigger_mythical_palace_event", 16195, false},
    {"packetc2l_receive_mythical_points_award", 10201, true},
    {"packetl2c_receive_mythical_points_award_result", 16196, false},
};
const expected_packet kTicketPackets[] = {
    {"packetc2l_get_ticket_palace_info", 10153, true},
    {"packetl2c_get_ticket_palace_info_result", 16142, false},
    {"packetc2l_recv_ticket_palace_reward", 10154, true},
    {"packetl2c_recv_ticket_palace_reward_result", 16143, false},
};

// Needs neither the worker nor a fresh system, as only the registered lines and factories are
// looked at, so it derives from the base fixture directly.
class Registration : public grade_rooms_test::GradeRoomsTest {};

// Compares one family with its expected table in three places: the filed factories, the lines
// returned by lines_of, and the feature that declares them. in_lobby names the request ids that
// need a player bound in the lobby; N comes from the table, so a line too many or too few fails.
template <std::size_t N>
void check_family(const expected_packet (&expected)[N], packet_lines (*lines_of)(), const char* feature_name,
                  const std::vector<int>& in_lobby) {
  SCOPED_TRACE(feature_name);
  int handled = 0;
  // Reports its findings as a list of strings, so a failure prints what is wrong, and counts the
  // handled packets into handled, which is compared with the table's own count further down.
  EXPECT_EQ(check_filed(expected, "a reply", handled), std::vector<std::string>{});
  const packet_lines lines = lines_of();
  // Has to be an ASSERT: the loop below indexes lines up to N, and a shorter list would be read
  // past its end.
  ASSERT_EQ(lines.size(), N);
  int requests = 0;
  for (std::size_t i = 0; i < N; ++i) {
    EXPECT_EQ(lines[i].packet_id, expected[i].id) << i;
    EXPECT_EQ(std::string(lines[i].message), expected[i].message) << i;
    requests += expected[i].handled ? 1 : 0;
    const bool lobby_line = std::find(in_lobby.begin(), in_lobby.end(), expected[i].id) != in_lobby.end();
    // Replies are never accepted as requests; a request is either for lobby players or for any
    // host player. In the senior table 16227 gives never, 10162 gives in_lobby and 10221 gives
    // any_host.
    const packet_when when =
        !expected[i].handled ? packet_when::never : lobby_line ? packet_when::in_lobby : packet_when::any_host;
    EXPECT_EQ(lines[i].when, when) << expected[i].message;
  }
  EXPECT_EQ(handled, requests);
  std::vector<std::string> declaring;
  // Features are matched by the address of their line function. Exactly one name must come out: a
  // family no feature declares gives an empty list, and one declared twice gives two names.
  for (const feature* f : module_features()) {
    if (f->packets == lines_of) declaring.push_back(f->name);
  }
  EXPECT_EQ(declaring, std::vector<std::string>{feature_name});
}

TEST_F(Registration, EachRoomsFamilyIsFiledInItsOrderEachIdOnceRequestsWithTheirHandlers) {
  // The rank request 10162 and the exchange 10222 are lobby lines, which is why a player without a
  // logic_player gets no reply to them in the tests below. The boss call 10220 is not, so such a
  // player is still answered with a refusal.
  check_family(kSeniorPackets, &high_grade_packet_lines, "high_grade", {10162, 10222});
  check_family(kMythicalPackets, &mythical_grade_packet_lines, "mythical_grade", {10200});
  check_family(kTicketPackets, &ticket_grade_packet_lines, "ticket_grade", {});
}

// ---- the senior room -------------------------------------------------------------------

using fish_high_grade::HighGradeSys;
using fish_high_grade::KillMonkeyHistoryItem;
using fish_protocols::packetc2l_call_monkey;
using fish_protocols::packetc2l_get_kill_monkey_history;
using fish_protocols::packetc2l_get_monkey_info;
using fish_protocols::packetc2l_get_monkey_rank;
using fish_protocols::packetc2l_monkey_exchange;
using call_reply = fish_protocols::packetl2c_call_monkey_result;
using info_reply = fish_protocols::packetl2c_get_monkey_info_result;
using history_reply = fish_protocols::packetl2c_get_kill_monkey_history_result;
using rank_reply = fish_protocols::packetl2c_get_monkey_rank_result;
using exchange_reply = fish_protocols::packetl2c_monkey_exchange_result;

// Fish kind and route, used to place a living monkey at a table of room 3 so that the boss call is
// refused.
constexpr int32_t kMonkey = 703;
constexpr int32_t kRoute = 3;
// The item a successful boss call gives; how many is read from "JuKunFuHua7", set to 3 in SetUp.
constexpr int32_t kCallGift = 93;
constexpr int32_t kCallCost = 50;  // "Senior7"
// Item ids of the exchange rows: 18, 19 and 23 are paid and 24 is gained by row 3. The mythical
// gift row below also gives item 24.
constexpr int32_t kEgg = 18;
constexpr int32_t kSilver = 19;
constexpr int32_t kTorpedo = 23;
constexpr int32_t kGained = 24;

// The caller passes a document that already holds the day or week it belongs to, and the fields
// common to both collections are added. rankScore is the sum of the two scores, so fish 100 and
// monkey 5 give 105. Head 11 and frame 12 differ from the looks the rank test gives its live
// players.
bson_doc senior_doc(bson_doc doc, int32_t id, int32_t fish, int32_t monkey) {
  return doc.add("modifyTime", date_of(kNoon - 3600))
      .add("playerId", id)
      .add("fishScore", fish)
      .add("monkeyScore", monkey)
      .add("rankScore", fish + monkey)
      .add("headid", 11)
      .add("frameid", 12)
      .add("viplv", 2)
      .add("isRobot", false)
      .add("nickName", "n" + std::to_string(id));
}

// The senior room's rows: daily and weekly places 1 to 10 from 1 point, "Senior7" 50
// diamonds and "JuKunFuHua7" 3 of item 93; exchange rows 1 (an egg for 500 gold), 2 (five
// of item 19 for 100 gold) and 3 (two torpedoes 23 for one torpedo 24).
class SeniorPalace : public PalaceTest<HighGradeSys> {
 protected:
  void SetUp() override {
    PalaceTest::SetUp();
    auto& ranking = Fish_SeniorRankingCFG::instance()->getMapData();
    ranking.clear();
    ranking[1] = Fish_SeniorRankingCFGData{1, 1, 1, 10, {1, 100}, 1};
    ranking[5] = Fish_SeniorRankingCFGData{5, 2, 1, 10, {1, 500}, 1};
    auto& rows = Fish_SeniorItemExchangeCFG::instance()->getMapData();
    rows.clear();
    // The lists read as items paid, their counts, items gained, their counts. Row 1 takes one of
    // item 18 and gives 500 of item 1, which is gold; row 3 takes two of item 23 and gives one of
    // item 24.
    rows[1] = Fish_SeniorItemExchangeCFGData{1, 1, {kEgg}, {1}, {1}, {500}, {1}};
    rows[2] = Fish_SeniorItemExchangeCFGData{2, 1, {kSilver}, {5}, {1}, {100}, {1}};
    rows[3] = Fish_SeniorItemExchangeCFGData{3, 1, {kTorpedo}, {2}, {kGained}, {1}, {5}};
    set_base("Senior7", kCallCost);
    set_base("JuKunFuHua7", 3);
    for (int32_t id : {kEgg, kSilver, kTorpedo, kGained, kCallGift}) bag_item(id);
    bag_item(2, 2);
    // Documents left by another test would take places in the ranks, so both collections start
    // empty and a test adds its own before restart().
    for (const std::string* c : {&tbl_brinemorAdvancedDailyPlayer, &tbl_brinemorAdvancedWeeklyPlayer}) {
      world.clear_game(*c);
    }
  }
  // The two tables filled by this suite are emptied here; the base and item tables are put back by
  // the PalaceTest part, which therefore has to be called as well.
  void TearDown() override {
    Fish_SeniorRankingCFG::instance()->getMapData().clear();
    Fish_SeniorItemExchangeCFG::instance()->getMapData().clear();
    PalaceTest::TearDown();
  }
  static boost::shared_ptr<packetc2l_monkey_exchange> exchange(bool all, int32_t row) {
    auto msg = boost::make_shared<packetc2l_monkey_exchange>();
    msg->set_exchangeall(all);
    msg->set_exchangeindex(row);
    return msg;
  }
  // Copies the repeated field into a vector so that it can be compared with an expected list,
  // order and duplicates included.
  static std::vector<int32_t> ints(const google::protobuf::RepeatedField<int32_t>& list) {
    return {list.begin(), list.end()};
  }
};

// A table of room 3 whose scene answers the boss call as scripted.
class boss_call_table final : public module_test::PlayerTable {
 public:
  using PlayerTable::PlayerTable;
  // Accepts whatever group is asked for, so the call succeeds without the scene having to bring a
  // real boss group.
  int call_boss_group(int32_t) override { return 1; }
  // The answer depends on the group, so the 43 the test expects proves that group 3 was asked: 40
  // + 3.
  int boss_group_remaining(int32_t group_id) const override { return 40 + group_id; }
};

// The refusals come first, each with a new player and a check that nothing was charged; then a
// player without a logic_player; then one call that succeeds at a scripted table, where the cost,
// the gift and the countdown are checked.
TEST_F(SeniorPalace, TheBossCallIsRefusedUnchargedOrTakesSenior7DiamondsAndGivesItsGift) {
  restart();
  struct refusal {
    const char* name;
    int room;
    int64_t diamonds;
    bool monkey_alive;
    int32_t result;
  };
  const refusal cases[] = {
      {"a monkey alive in room 3", kHighRoom, 100, true, 2},
      {"fewer diamonds than Senior7", kHighRoom, kCallCost - 1, false, 118},
      {"a table of another room", kOrdinaryRoom, 100, false, 2},
      {"in the lobby", 0, 100, false, 2},
  };
  // Raised before each use, so the four cases run as players 8101 to 8104 and no case inherits
  // diamonds or a seat from the one before.
  int64_t id = 8100;
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = enter(++id, c.room, c.diamonds);
    fish_space::fish_ptr monkey;
    if (c.monkey_alive) {
      fish_space::fish_create_info info;
      info.kind_id = kMonkey;
      info.route_id = kRoute;
      // Placed at table 1 of room 3, the table enter() seats the player at, so the system finds it
      // there when the call arrives.
      monkey = table(kHighRoom, 1).get_scene()->get_fish_mgr()->create_fish(info);
      ASSERT_TRUE(monkey);
    }
    EXPECT_EQ(answer<call_reply>(p, ask<packetc2l_call_monkey>()).result(), c.result);
    EXPECT_EQ(player(id)->get_diamond(), c.diamonds) << "nothing charged";
    // An unchanged balance alone would also fit a charge that was given back, so the record of
    // changes must show none with the call's reason either.
    EXPECT_TRUE(changes_with(*p, 166).empty());
    // The next case uses the same table and must get as far as the diamond check: a monkey still
    // alive would give 2 instead of the expected 118.
    if (monkey) table(kHighRoom, 1).get_scene()->get_fish_mgr()->clear();
    if (c.room != 0) player(id)->leave_table(false);
  }
  // A host player without a logic_player: refused by the system, still answered.
  const auto stranger = unbound(8199);
  EXPECT_EQ(answer<call_reply>(stranger, ask<packetc2l_call_monkey>()).result(), 2);

  // Lives on the test's stack, so the player seated at it has to leave before the test ends; the
  // lobby would otherwise hold a player pointing at a destroyed table.
  boss_call_table stand_in(kHighRoom);
  const auto caller = enter(8200, 0, 100);
  ASSERT_TRUE(player(8200)->enter_table(&stand_in));
  // Taken before the call, so the check is on the difference of 3 and not on what the player held
  // at the start. The diamonds go from 100 to 50.
  const int64_t gifts = player(8200)->get_item_count(kCallGift);
  EXPECT_EQ(answer<call_reply>(caller, ask<packetc2l_call_monkey>()).result(), 1);
  EXPECT_EQ(player(8200)->get_diamond(), 100 - kCallCost);
  EXPECT_EQ(player(8200)->get_item_count(kCallGift), gifts + 3);
  // Its room information counts down group 3.
  EXPECT_EQ(answer<info_reply>(caller, ask<packetc2l_get_monkey_info>()).bosscountdown(), 43);
  // Ends the use of the local table while it still exists.
  player(8200)->leave_table(false);
}

TEST_F(SeniorPalace, InformationAndHistoryShowTheSystemsJackpotAndTheEntriesOldestFirst) {
  restart();
  // Larger than 32 bits can hold, so a jackpot cut down anywhere between the system and either
  // reply would show a different number.
  sys->jackpotField()->set(123456789012LL);
  const auto p = enter(8301, kOrdinaryRoom);
  const info_reply info = answer<info_reply>(p, ask<packetc2l_get_monkey_info>());
  EXPECT_EQ(info.result(), 1);
  EXPECT_EQ(info.bosscountdown(), -1) << "outside room 3";
  EXPECT_EQ(info.jackpot(), 123456789012LL);

  const history_reply empty = answer<history_reply>(p, ask<packetc2l_get_kill_monkey_history>());
  EXPECT_TRUE(empty.has_jackpot());
  EXPECT_EQ(empty.jackpot(), 123456789012LL);
  EXPECT_EQ(empty.historylist_size(), 0);

  sys->addKillHistory(KillMonkeyHistoryItem{"first", "monkey", 71, 30, 9000000000LL, {}});
  // The items are written with 261 before 93 and are expected back with 93 first. The count of
  // item 93 is 2^32 + 2, of which the reply's 32-bit field keeps 2.
  sys->addKillHistory(KillMonkeyHistoryItem{"second", "boar", 72, 5, 700, {{261, 5}, {93, (1LL << 32) + 2}}});
  // The same entries are asked for twice by one player whose flag is switched in between, which
  // shows that the name is chosen when the reply is built: "first" becomes "71", the id in
  // decimal.
  for (bool show_ids : {false, true}) {
    SCOPED_TRACE(show_ids);
    p->show_ids = show_ids;
    const history_reply two = answer<history_reply>(p, ask<packetc2l_get_kill_monkey_history>());
    ASSERT_EQ(two.historylist_size(), 2);
    EXPECT_EQ(two.historylist(0).nickname(), show_ids ? "71" : "first");
    EXPECT_EQ(two.historylist(0).fishname(), "monkey");
    EXPECT_EQ(two.historylist(0).mult(), 30);
    EXPECT_EQ(two.historylist(0).gold(), 9000000000LL);
    EXPECT_EQ(two.historylist(0).items_size(), 0) << "an entry without items";
    EXPECT_EQ(two.historylist(1).nickname(), show_ids ? "72" : "second");
    ASSERT_EQ(two.historylist(1).items_size(), 2);
    EXPECT_EQ(two.historylist(1).items(0).itemid(), 93) << "ascending item id";
    EXPECT_EQ(two.historylist(1).items(0).count(), 2) << "the count's low 32 bits";
    EXPECT_EQ(two.historylist(1).items(1).itemid(), 261);
    EXPECT_EQ(two.historylist(1).items(1).count(), 5);
  }
}

TEST_F(SeniorPalace, TheRanksListTheDayWithLooksTheWeekWithoutAndTheRequestersOwnEntries) {
  // Read while the fixture's clock is set and used as the key of the weekly documents, so no week
  // number has to be worked out by hand.
  const int week = static_cast<int>(ToolHelper::get_instance()->getWeekIndex());
  // Stored before restart(), so the new system finds them. Players 8401 to 8403 get 100, 90 and 80
  // fish points for the day and 300, 290 and 280 for the week, so their places follow their ids in
  // both lists.
  for (int i = 0; i < 3; ++i) {
    const int32_t id = 8401 + i;
    world.put_game_doc(tbl_brinemorAdvancedDailyPlayer,
                       senior_doc(bson_doc().add("genTime", date_of(kToday)), id, 100 - 10 * i, 5));
    world.put_game_doc(tbl_brinemorAdvancedWeeklyPlayer, senior_doc(bson_doc().add("week", week), id, 300 - 10 * i, 7));
  }
  restart();
  // The lists have to exist before the requests are made; a missing one ends the test here instead
  // of failing dozens of row checks.
  ASSERT_TRUE(sys->getDailyRank(0));
  ASSERT_TRUE(sys->getWeeklyRank(0));

  // place comes from the list and the two scores from the requester's cached records. Player 8402
  // in the lobby is therefore second with scores of 0, while the same player seated in room 3,
  // whose records are cached, shows 90 and 290.
  struct rank_case {
    const char* name;
    int64_t requester;
    int room;  // 3 caches the requester's records
    bool show_ids;
    int32_t place;
    int32_t daily_fish, weekly_fish;
  };
  const rank_case cases[] = {
      {"listed second, in the lobby, nicknames", 8402, 0, false, 2, 0, 0},
      {"listed second, cached, decimal ids", 8402, kHighRoom, true, 2, 90, 290},
      {"unlisted, uncached", 8499, 0, false, 0, 0, 0},
  };
  for (const rank_case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = enter(c.requester, c.room);
    // Different from the 11 and 12 in the documents, so the requester's own entry is seen to take
    // its looks from the live player and the listed rows from the stored record.
    player(c.requester)->headid().set(21);
    player(c.requester)->frameid().set(22);
    p->show_ids = c.show_ids;
    const rank_reply reply = answer<rank_reply>(p, ask<packetc2l_get_monkey_rank>());
    ASSERT_EQ(reply.dayranklist_size(), 3);
    ASSERT_EQ(reply.weekranklist_size(), 3);
    for (int i = 0; i < 3; ++i) {
      const int32_t id = 8401 + i;
      const std::string name = c.show_ids ? std::to_string(id) : "n" + std::to_string(id);
      const fish_protocols::MonkeyRankInfo& day = reply.dayranklist(i);
      EXPECT_EQ(day.playerid(), id);
      EXPECT_EQ(day.nickname(), name);
      EXPECT_EQ(day.rank(), i + 1);
      EXPECT_EQ(day.fishscore(), 100 - 10 * i);
      EXPECT_EQ(day.monkeyscore(), 5);
      EXPECT_EQ(day.headid(), 11);
      EXPECT_EQ(day.frameid(), 12);
      const fish_protocols::MonkeyRankInfo& week_row = reply.weekranklist(i);
      EXPECT_EQ(week_row.nickname(), name);
      EXPECT_EQ(week_row.fishscore(), 300 - 10 * i);
      // The field must be absent, not merely zero: weekly rows carry no looks at all.
      EXPECT_FALSE(week_row.has_headid());
      EXPECT_FALSE(week_row.has_frameid());
    }
    const std::string own = "p" + std::to_string(c.requester);
    EXPECT_EQ(reply.mydailyrank().playerid(), c.requester);
    EXPECT_EQ(reply.mydailyrank().nickname(), own) << "the requester's nickname whatever the flag";
    EXPECT_EQ(reply.mydailyrank().headid(), 21);
    EXPECT_EQ(reply.mydailyrank().frameid(), 22);
    EXPECT_EQ(reply.mydailyrank().rank(), c.place);
    EXPECT_EQ(reply.mydailyrank().fishscore(), c.daily_fish);
    // The monkey score appears together with the fish score or not at all, as both come from the
    // cached record; 5 is what each daily document holds.
    EXPECT_EQ(reply.mydailyrank().monkeyscore(), c.daily_fish == 0 ? 0 : 5);
    EXPECT_EQ(reply.myweeklyrank().nickname(), own);
    EXPECT_EQ(reply.myweeklyrank().rank(), c.place);
    EXPECT_EQ(reply.myweeklyrank().fishscore(), c.weekly_fish);
    EXPECT_FALSE(reply.myweeklyrank().has_headid());
    EXPECT_FALSE(reply.myweeklyrank().has_frameid());
    if (c.room != 0) player(c.requester)->leave_table(false);
    // Player 8402 is used by two cases, so it leaves the lobby and its pending writes are finished
    // before the same id enters again.
    lobby->player_leave(static_cast<int32_t>(c.requester));
    pump();
  }

  // Without a bound logic_player the ranks and the exchange answer nothing.
  const auto stranger = unbound(8498);
  // sent_for also expects the request to be answered true, so this is a request that is accepted
  // and gets no reply, not a failed one.
  EXPECT_TRUE(sent_for<rank_reply>(stranger, ask<packetc2l_get_monkey_rank>()).empty());
  EXPECT_TRUE(sent_for<exchange_reply>(stranger, exchange(true, 0)).empty());
}

// Each case gives a new player a stock of items, sends one exchange and compares the reply, the
// gold, the gained item and the recorded changes with the same list of expected gains. An unknown
// row gives 2 and a single row the player cannot pay gives 86, while exchanging all with nothing
// affordable still counts as a success.
TEST_F(SeniorPalace, TheExchangeAnswersEveryCaseAndGivesTheSummedGainsInAscendingItemId) {
  restart();
  // exchanged lists a row once for each time it is carried out. With 5 of item 23 and one of item
  // 18, row 3 costs 2 and goes twice, leaving 1, then row 1 goes once: 3, 3, 1. gains is the sum
  // over them: 500 gold and two of item 24.
  struct exchange_case {
    const char* name;
    bool all;
    int32_t row;
    int64_t eggs, torpedoes;
    int32_t result;
    std::vector<int32_t> exchanged;
    std::vector<std::pair<int32_t, int32_t>> gains;
  };
  const exchange_case cases[] = {
      {"an unknown row", false, 9, 5, 5, 2, {}, {}},
      {"all, nothing affordable", true, 0, 0, 1, 1, {}, {}},
      {"one row, not affordable", false, 3, 0, 1, 86, {}, {}},
      {"one row", false, 1, 1, 0, 1, {1}, {{1, 500}}},
      {"all: row 3 twice, row 1 once", true, 0, 1, 5, 1, {3, 3, 1}, {{1, 500}, {kGained, 2}}},
  };
  int64_t id = 8500;
  for (const exchange_case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = enter(++id, 0);
    fish_space::logic_player& me = *player(id);
    // A stock of 0 is skipped, so adding nothing is never asked of add_item, whose success is
    // asserted.
    if (c.eggs) {
      ASSERT_TRUE(me.add_item(kEgg, c.eggs, 0, ""));
    }
    if (c.torpedoes) {
      ASSERT_TRUE(me.add_item(kTorpedo, c.torpedoes, 0, ""));
    }
    // Taken after the items are added and before the exchange, so the later difference is the
    // exchange's alone.
    const int64_t gold = me.get_gold();
    const exchange_reply reply = answer<exchange_reply>(p, exchange(c.all, c.row));
    EXPECT_EQ(reply.result(), c.result);
    EXPECT_EQ(reply.exchangeall(), c.all);
    EXPECT_EQ(ints(reply.exchangeindex()), c.exchanged);
    std::vector<std::pair<int32_t, int32_t>> shown;
    for (const fish_protocols::ItemInfo& item : reply.items()) shown.emplace_back(item.itemid(), item.count());
    EXPECT_EQ(shown, c.gains);
    int64_t gold_gained = 0, torpedoes_gained = 0;
    // The expected gains hold just two kinds of item, gold as item 1 and item 24, so whatever is
    // not item 1 is added to the second sum.
    for (const auto& [item, count] : c.gains) (item == 1 ? gold_gained : torpedoes_gained) += count;
    EXPECT_EQ(me.get_gold(), gold + gold_gained);
    EXPECT_EQ(me.get_item_count(kGained), torpedoes_gained);
    const auto given = changes_with(*p, 165);
    // Looks for one change carrying the whole sum, so gold paid in several parts would not match.
    // When no gold is due the result must be false, which also rules out a gold change of amount
    // 0.
    const bool gold_given = std::any_of(given.begin(), given.end(), [&](const host::host_change& h) {
      return h.operation == "change_gold" && h.amount == gold_gained;
    });
    EXPECT_EQ(gold_given, gold_gained != 0) << "the gold given with reason 165";
  }

  // A row that costs nothing goes once per request: answered, never a hang.
  Fish_SeniorItemExchangeCFG::instance()->getMapData()[2] =
      Fish_SeniorItemExchangeCFGData{2, 1, {}, {}, {kGained}, {1}, {1}};
  // Holds nothing, so rows 1 and 3 cannot be paid and the row without a cost is the one left.
  // Repeating for as long as a row is affordable would never end with it, so it is expected
  // exactly once.
  const auto p = enter(8599, 0);
  const exchange_reply free = answer<exchange_reply>(p, exchange(true, 0));
  EXPECT_EQ(free.result(), 1);
  EXPECT_EQ(ints(free.exchangeindex()), std::vector<int32_t>{2});
}

// ---- the mythical-beasts room ----------------------------------------------------------

using fish_mythical_grade::MythicalGradeSys;
using fish_protocols::packetc2l_get_mythical_palace_info;
using fish_protocols::packetc2l_receive_mythical_points_award;
using mythical_info_reply = fish_protocols::packetl2c_get_mythical_palace_info_result;
using award_reply = fish_protocols::packetl2c_receive_mythical_points_award_result;

constexpr int32_t kAwardThreshold = 100;  // "TherionIntegral"

// Splits the total into three parts that add up again: 1000 becomes 997, 1 and 2. The total should
// be at least 3 to keep the first part from going negative. claimed is the number of award units
// already taken.
bson_doc mythical_doc(int32_t id, int32_t total, int claimed = 0) {
  return bson_doc()
      .add("genTime", date_of(kToday))
      .add("pointModifyTime", date_of(kToday + 60))
      .add("playerId", id)
      .add("zhuQuePoints", total - 3)
      .add("caiShenPoints", 1)
      .add("baiHuPoints", 2)
      .add("totalPoints", total)
      .add("receivedPointsAwardCount", claimed)
      .add("viplv", 2)
      .add("isRobot", false)
      .add("headid", 11)
      .add("frameid", 12)
      .add("nickName", "n" + std::to_string(id));
}

// Room 9's rows: places 1 to 30 from 1 point; the award from 100 points, gift row 11 of
// 1000 gold and 5 of item 24; items 115, 116 and 223 in the bag.
class MythicalPalace : public PalaceTest<MythicalGradeSys> {
 protected:
  void SetUp() override {
    PalaceTest::SetUp();
    auto& ranking = Fish_TherionRankingCFG::instance()->getMapData();
    ranking.clear();
    ranking[1] = Fish_TherionRankingCFGData{1, 1, 30, {1, 10}, 1};
    set_base("TherionIntegral", kAwardThreshold);
    M_GiftRewardCFGData gift{};
    gift.mRewardType = 11;
    // The two lists run in parallel: 1000 of item 1, which is gold, and 5 of item 24.
    gift.mItemId = {1, kGained};
    gift.mItemCount = {1000, 5};
    // Copied before row 11 is written, so TearDown brings back the gift table as it was, including
    // any earlier row 11.
    saved_gifts_ = M_GiftRewardCFG::instance()->getMapData();
    M_GiftRewardCFG::instance()->getMapData()[11] = gift;
    for (int32_t id : {115, 116, 223, kGained}) bag_item(id);
    world.clear_game(tbl_brinemorMythicalPlayer);
  }
  void TearDown() override {
    Fish_TherionRankingCFG::instance()->getMapData().clear();
    M_GiftRewardCFG::instance()->getMapData() = saved_gifts_;
    PalaceTest::TearDown();
  }
  // The panel's one answer: asked, then the reads answered and heartbeats run until it
  // comes (at once when nothing is read).
  mythical_info_reply panel(const boost::shared_ptr<flagged_player>& p) {
    // The mark set by sent_for is not moved in the loop, so the count at the end covers the whole
    // wait and a second answer would be noticed.
    std::vector<mythical_info_reply> replies =
        sent_for<mythical_info_reply>(p, ask<packetc2l_get_mythical_palace_info>());
    // The pump delivers the read record and the heartbeat after it sends the waiting panel. Ten
    // ticks of 0.05 add up to 0.5 seconds, less than the 1.0 second after which the bound test
    // still sees no answer, so the reply here comes from the finished read and not from the time
    // limit.
    for (int round = 0; round < 10 && replies.empty(); ++round) {
      pump();
      sys->heartbeat(0.05);
      replies = p->replies_since_mark<mythical_info_reply>();
    }
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? mythical_info_reply() : replies.back();
  }
  M_GiftRewardCFG::MapData saved_gifts_;
};

// Ten stored players, 9001 to 9010, have 1000 down to 910 points in steps of 10. Each case asks
// for the panel and checks the requester's own points, the three rows shown and the four
// thresholds; at the end the daily reset empties the list.
TEST_F(MythicalPalace, ThePanelShowsTheRecordTheFirstThreeFourBandsAndTheRequestersPlace) {
  for (int i = 0; i < 10; ++i) world.put_game_doc(tbl_brinemorMythicalPlayer, mythical_doc(9001 + i, 1000 - 10 * i));
  restart();
  (void)sys->getDailyRank(0);
  // Completes whatever the rank call above has posted, so that the list is in place before the
  // first panel is asked for.
  pump();

  // place is 0 for a requester outside the list. Player 9005 is the fifth, with 1000 - 40 = 960
  // points; 9099 has no document, so its points are zeros.
  struct panel_case {
    const char* name;
    int64_t requester;
    bool show_ids;
    int32_t place;
    int32_t total;
  };
  const panel_case cases[] = {
      {"listed fifth, nicknames", 9005, false, 5, 960},
      {"listed fifth, decimal ids", 9005, true, 5, 960},
      {"outside the list", 9099, false, 0, 0},
  };
  for (const panel_case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = enter(c.requester, 0);
    p->show_ids = c.show_ids;
    const mythical_info_reply reply = panel(p);  // the first, once the record is read
    EXPECT_EQ(reply.result(), 1);
    EXPECT_EQ(reply.totalpoints(), c.total);
    EXPECT_EQ(reply.zhuquepoints(), c.total == 0 ? 0 : c.total - 3);
    EXPECT_EQ(reply.baihupoints(), c.total == 0 ? 0 : 2);
    EXPECT_EQ(reply.caishenpoints(), c.total == 0 ? 0 : 1);
    EXPECT_EQ(reply.receivedpointsawardcount(), 0);
    ASSERT_EQ(reply.curranklist_size(), 3) << "of ten listed";
    for (int i = 0; i < 3; ++i) {
      const fish_protocols::MythicalRankInfo& row = reply.curranklist(i);
      const int32_t id = 9001 + i;
      EXPECT_EQ(row.playerid(), id);
      EXPECT_EQ(row.rank(), i + 1);
      EXPECT_EQ(row.nickname(), c.show_ids ? std::to_string(id) : "n" + std::to_string(id));
      EXPECT_EQ(row.totalpoints(), 1000 - 10 * i);
      // The first part of the stored total, which is the total less 3: 997, 987 and 977.
      EXPECT_EQ(row.zhuquepoints(), 997 - 10 * i);
      EXPECT_EQ(row.baihupoints(), 2);
      EXPECT_EQ(row.caishenpoints(), 1);
      EXPECT_EQ(row.headid(), 11);
      EXPECT_EQ(row.frameid(), 12);
    }
    // Places 4-6 end at the sixth (950), 7-10 at the tenth (910); 11-20 and 21-30 empty.
    EXPECT_EQ(std::vector<int32_t>(reply.thresholdvalue().begin(), reply.thresholdvalue().end()),
              (std::vector<int32_t>{950, 910, 0, 0}));
    EXPECT_EQ(reply.myrank(), c.place);
    // Player 9005 is asked for twice, so it has to leave before the second case enters it again.
    lobby->player_leave(static_cast<int32_t>(c.requester));
    pump();
  }

  // After the daily settlement's reset, until the rebuild: four zeros.
  sys->resetDaily();
  const auto p = enter(9098, 0);
  const mythical_info_reply reset = panel(p);
  EXPECT_EQ(std::vector<int32_t>(reset.thresholdvalue().begin(), reset.thresholdvalue().end()),
            (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(reset.curranklist_size(), 0);
  EXPECT_EQ(reset.myrank(), 0);

  // Without a bound logic_player the panel answers nothing.
  EXPECT_TRUE(sent_for<mythical_info_reply>(unbound(9097), ask<packetc2l_get_mythical_palace_info>()).empty());
}

// A player's first panel waits for its stored record: it shows the stored points, not a
// new record's zeros; a database out of reach answers with what is known after the bound.
TEST_F(MythicalPalace, TheFirstPanelWaitsForTheStoredRecordWithinTheBound) {
  // Two players, one for each way the wait can end: 9301 gets its record from a working database,
  // 9302 asks while the database is paused and is answered when the time limit has passed.
  world.put_game_doc(tbl_brinemorMythicalPlayer, mythical_doc(9301, 700));
  world.put_game_doc(tbl_brinemorMythicalPlayer, mythical_doc(9302, 600));
  restart();
  (void)sys->getDailyRank(0);
  pump();
  const auto stored = enter(9301, 0);
  // The request itself is answered true and the panel is held back. Entering the lobby has not
  // loaded the record, otherwise the reply would be here already.
  EXPECT_TRUE(sent_for<mythical_info_reply>(stored, ask<packetc2l_get_mythical_palace_info>()).empty())
      << "the record is read";
  pump();
  EXPECT_TRUE(stored->replies_since_mark<mythical_info_reply>().empty()) << "sent by the system's tick";
  sys->heartbeat(0.05);
  const std::vector<mythical_info_reply> first = stored->replies_since_mark<mythical_info_reply>();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].totalpoints(), 700);
  // First with 700 points, ahead of the 600 of player 9302.
  EXPECT_EQ(first[0].myrank(), 1);
  EXPECT_EQ(answer<mythical_info_reply>(stored, ask<packetc2l_get_mythical_palace_info>()).totalpoints(), 700)
      << "known now: answered at once";

  const auto late = enter(9302, 0);
  // Paused after the player has entered, as enter() pumps the worker and would otherwise wait on a
  // database that does not answer.
  world.mongo().pause();
  EXPECT_TRUE(sent_for<mythical_info_reply>(late, ask<packetc2l_get_mythical_palace_info>()).empty());
  sys->heartbeat(1.0);
  EXPECT_TRUE(late->replies_since_mark<mythical_info_reply>().empty());
  // Together with the 1.0 second before it this passes the limit, whatever its value, so the panel
  // has to come without the record.
  sys->heartbeat(grade::read_waits::kWaitLimit);
  const std::vector<mythical_info_reply> bounded = late->replies_since_mark<mythical_info_reply>();
  // Resumed before the first ASSERT below, so a failing check cannot leave the database paused for
  // the tests that follow.
  world.mongo().resume();
  ASSERT_EQ(bounded.size(), 1u);
  EXPECT_EQ(bounded[0].totalpoints(), 0) << "the record made while it is read";
  // The list was read before the pause, so both players are in it although the requester's own
  // record is still missing.
  EXPECT_EQ(bounded[0].curranklist_size(), 2);
  // Now the late read is answered and a tick runs, the very steps that send a waiting panel. The
  // count since the request's mark must stay at 1.
  pump();
  sys->heartbeat(0.05);
  EXPECT_EQ(late->replies_since_mark<mythical_info_reply>().size(), 1u) << "answered once";
}

// The drop-gold history: none while empty; of sixteen entries the last fifteen, the oldest
// first, every field set and the name by the requester's name rule.
TEST_F(MythicalPalace, ThePanelListsTheDropGoldHistoryOldestFirst) {
  restart();
  pump();
  const auto p = enter(9050, 0);
  // Also gets this player's record read, so the panels asked for later in the test have no read to
  // wait for.
  EXPECT_EQ(panel(p).changelist_size(), 0);
  // Each field is derived from i, so a row out of order or a mixed-up field shows. The history
  // keeps 15 entries and the sixteenth pushes out entry 0; the first row listed is entry 1, with
  // player 9101 and bullet rate 200.
  for (int i = 0; i < 16; ++i) {
    fish_mythical_grade::MythicalRankItem item;
    item.nickName = "h" + std::to_string(i);
    item.playerId = 9100 + i;
    item.fishId = 709 + i % 3;
    item.eventId = i % 5 + 1;
    item.bulletRate = 100 * (i + 1);
    item.goldRate = i + 2;
    item.gold = 1000 + i;
    sys->addDropGoldHistory(item);
  }
  for (const bool show_ids : {false, true}) {
    SCOPED_TRACE(show_ids ? "decimal ids" : "nicknames");
    p->show_ids = show_ids;
    const mythical_info_reply reply = panel(p);
    ASSERT_EQ(reply.changelist_size(), 15);
    for (int k = 0; k < 15; ++k) {
      const int i = k + 1;  // the first entry went out
      const fish_protocols::DropGoldHistory& row = reply.changelist(k);
      EXPECT_EQ(row.nickname(), show_ids ? std::to_string(9100 + i) : "h" + std::to_string(i));
      EXPECT_EQ(row.fishid(), 709 + i % 3);
      EXPECT_EQ(row.eventid(), i % 5 + 1);
      EXPECT_EQ(row.bulletrate(), 100 * (i + 1));
      EXPECT_EQ(row.goldrate(), i + 2);
      EXPECT_EQ(row.gold(), 1000 + i);
    }
  }
}

// units is how many times the gift row is paid and after is the claimed count the next panel
// shows. Item 223 with nothing taken opens two units, so 2000 gold and 10 of item 24; with one
// already taken and item 116 held, one more is open. Too few points give 86, and no open unit
// gives 48.
TEST_F(MythicalPalace, TheAwardPaysTheOpenUnitsOfTheGiftRowAndListsThem) {
  struct award_case {
    const char* name;
    int32_t total;
    int claimed;
    std::vector<int32_t> held;
    int32_t result;
    int32_t units;
    int after;  // receivedPointsAwardCount of the next panel
  };
  const award_case cases[] = {
      {"TherionIntegral exactly, item 115", kAwardThreshold, 0, {115}, 1, 1, 1},
      {"one point less", kAwardThreshold - 1, 0, {223}, 86, 0, 0},
      {"item 223, nothing taken", 500, 0, {223}, 1, 2, 2},
      {"one taken, item 116 since", 500, 1, {116, 115}, 1, 1, 2},
      {"none of the three", 500, 0, {}, 48, 0, 0},
  };
  int32_t id = 9200;
  // The records are stored before restart(), under the ids 9201 to 9205, by raising id once per
  // case. It is then set back to 9200 so that the second loop meets each case with the same
  // player.
  for (const award_case& c : cases) world.put_game_doc(tbl_brinemorMythicalPlayer, mythical_doc(++id, c.total, c.claimed));
  restart();
  id = 9200;
  for (const award_case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = enter(++id, 0);
    for (int32_t item : c.held) ASSERT_TRUE(player(id)->add_item(item, 1, 0, ""));
    (void)panel(p);  // the record read
    // Read after the items are given, so the later difference is the award alone. A refused case
    // has 0 units, so the same two checks show that nothing was paid.
    const int64_t gold = player(id)->get_gold();
    const award_reply reply = answer<award_reply>(p, ask<packetc2l_receive_mythical_points_award>());
    EXPECT_EQ(reply.result(), c.result);
    if (c.units == 0) {
      EXPECT_EQ(reply.items_size(), 0);
    } else {
      ASSERT_EQ(reply.items_size(), 2);
      EXPECT_EQ(reply.items(0).itemid(), 1);
      EXPECT_EQ(reply.items(0).count(), 1000 * c.units);
      EXPECT_EQ(reply.items(1).itemid(), kGained);
      EXPECT_EQ(reply.items(1).count(), 5 * c.units);
    }
    EXPECT_EQ(player(id)->get_gold(), gold + 1000 * c.units);
    EXPECT_EQ(player(id)->get_item_count(kGained), 5 * c.units);
    // Asked again through the panel, so the count comes from the system's record. A refusal must
    // leave it as stored.
    EXPECT_EQ(panel(p).receivedpointsawardcount(), c.result == 1 ? c.after : c.claimed);
    if (c.result == 1) {
      // The open units were paid together, so asking again finds none and gives 48 without paying.
      EXPECT_EQ(answer<award_reply>(p, ask<packetc2l_receive_mythical_points_award>()).result(), 48) << "the next";
    }
  }
  // A host player without a logic_player: refused by the system, still answered.
  EXPECT_EQ(answer<award_reply>(unbound(9299), ask<packetc2l_receive_mythical_points_award>()).result(), 2);
}

// ---- the ticket room -------------------------------------------------------------------

using fish_protocols::packetc2l_get_ticket_palace_info;
using fish_protocols::packetc2l_recv_ticket_palace_reward;
using fish_ticket_grade::TicketGradeSys;
using ticket_info_reply = fish_protocols::packetl2c_get_ticket_palace_info_result;
using ticket_reward_reply = fish_protocols::packetl2c_recv_ticket_palace_reward_result;

constexpr int32_t kQuestItem = 203;  // a host currency: its changes carry their reason

// Room 10 with six quests of 10, 20, 50, 60, 70 and 80 tombola, each paying k of item 203.
class TicketPalace : public PalaceTest<TicketGradeSys> {
 protected:
  // restart() is called here and not in the test, since no player documents are needed beforehand.
  // It comes last, when the quest rows are in place and the collections empty.
  void SetUp() override {
    PalaceTest::SetUp();
    auto& tasks = Fish_GoldenTurtleTaskCFG::instance()->getMapData();
    tasks.clear();
    const int32_t reach[] = {10, 20, 50, 60, 70, 80};
    // The array counts from 0 and the quests from 1: quest 2 needs 20 and pays two of item 203.
    // Paying k for quest k lets the test tell from a sum which quests were paid.
    for (int32_t k = 1; k <= 6; ++k) tasks[k] = Fish_GoldenTurtleTaskCFGData{k, "", 1, 0, reach[k - 1], kQuestItem, k};
    bag_item(kQuestItem, 62);
    world.clear_game(tbl_brinemorTicketPlayer);
    world.clear_log(tbl_pumpTicketRoomQuest);
    restart();
  }
  void TearDown() override {
    Fish_GoldenTurtleTaskCFG::instance()->getMapData().clear();
    PalaceTest::TearDown();
  }
};

// Follows one player from no record at all, through joining room 10, which loads it, to two
// reached quests, their payment and a repeated request that pays nothing.
TEST_F(TicketPalace, ThePanelAndTheRewardOfAnUnloadedPlayerAreEmptyThenShowAndPayTheQuests) {
  const auto p = enter(9501, 0);
  // Without a loaded record the fields are left unset, which the has_ checks tell apart from a
  // value of 0. The reward request is answered as well, with an empty list.
  const ticket_info_reply none = answer<ticket_info_reply>(p, ask<packetc2l_get_ticket_palace_info>());
  EXPECT_FALSE(none.has_dailyticket());
  EXPECT_FALSE(none.has_leftsecond());
  EXPECT_EQ(none.received_size(), 0);
  EXPECT_EQ(answer<ticket_reward_reply>(p, ask<packetc2l_recv_ticket_palace_reward>()).index_size(), 0);

  ASSERT_EQ(lobby->join_room(9501, kTicketRoom, 1), 1);
  pump();
  const auto record = sys->findPlayer(9501);
  ASSERT_TRUE(record);
  // The time left is shown in whole seconds with the fraction dropped and never below 0: 59.9
  // shows 59, and -0.5 shows 0 where rounding down would give -1.
  for (const auto& [seconds, shown] : {std::pair{59.9, 59}, std::pair{-0.5, 0}}) {
    record->leftPlayTime->set(seconds);
    const ticket_info_reply panel = answer<ticket_info_reply>(p, ask<packetc2l_get_ticket_palace_info>());
    EXPECT_EQ(panel.leftsecond(), shown) << seconds;
    EXPECT_EQ(std::vector<bool>(panel.received().begin(), panel.received().end()), std::vector<bool>(6, false));
  }
  EXPECT_EQ(record->quests().size(), 6u);
  for (int32_t quest = 1; quest <= 6; ++quest) EXPECT_TRUE(record->quests().find_obj(quest)) << quest;

  // Exactly on the second quest's limit, so a comparison that asked for more than the limit would
  // pay only the first; quest 3 needs 50 and stays open.
  record->dailyTicket->set(20);  // rows 1 and 2 reached exactly
  // Leaves the list of changes empty, so those found with reason 152 come from this one reward
  // request.
  p->clear_changes();
  const ticket_reward_reply paid = answer<ticket_reward_reply>(p, ask<packetc2l_recv_ticket_palace_reward>());
  std::vector<int32_t> index(paid.index().begin(), paid.index().end());
  // The order of the paid quests in the reply is not part of what is tested, so they are sorted
  // before the comparison. The amounts are likewise checked by their sum.
  std::sort(index.begin(), index.end());
  EXPECT_EQ(index, (std::vector<int32_t>{1, 2}));
  const auto given = changes_with(*p, 152);
  ASSERT_EQ(given.size(), 2u);
  EXPECT_EQ(given[0].amount + given[1].amount, 3) << "one of row 1, two of row 2";
  pump();
  // Both quests are counted in a single log document, one field for each, and a quest that was not
  // paid has no field in it. The pump above is needed first, as the write goes through the worker.
  const auto counted = world.log_docs(tbl_pumpTicketRoomQuest);
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(module_test::number_of(counted[0], "task_1"), 1.0);
  EXPECT_EQ(module_test::number_of(counted[0], "task_2"), 1.0);
  EXPECT_FALSE(counted[0].has_field("task_3"));
  // Shows that the ticket count set in memory has been written to the player's document while the
  // player is still at the table.
  const auto stored = world.game_docs(tbl_brinemorTicketPlayer, bson_doc().add("playerId", 9501));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(module_test::number_of(stored[0], "dailyTicket"), 20.0);

  const ticket_info_reply after = answer<ticket_info_reply>(p, ask<packetc2l_get_ticket_palace_info>());
  EXPECT_EQ(after.dailyticket(), 20);
  EXPECT_EQ(std::vector<bool>(after.received().begin(), after.received().end()),
            (std::vector<bool>{true, true, false, false, false, false}));
  EXPECT_EQ(answer<ticket_reward_reply>(p, ask<packetc2l_recv_ticket_palace_reward>()).index_size(), 0) << "a repeat";
  player(9501)->leave_table(false);
}

// ---- without the systems ---------------------------------------------------------------

// Without its room's system each request is one error record inside its handler's scope
// in its family's file, no reply and false.
class WithoutTheSystems : public grade_rooms_test::GradeRoomsTest {};

TEST_F(WithoutTheSystems, EveryRequestIsOneScopedRecordNoReplyAndFalse) {
  GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
  // Keeps the removed systems alive, so the very same objects can be registered again at the end
  // for the tests that follow.
  std::vector<boost::shared_ptr<game_sys_base>> held;
  for (int type : {HighGradeSys::sys_type(), MythicalGradeSys::sys_type(), TicketGradeSys::sys_type()}) {
    if (auto sys = systems.find_sys(type)) {
      held.push_back(sys);
      systems.remove_sys(sys);
    }
  }
  auto p = boost::make_shared<flagged_player>(8801, "p8801");
  host.add_player(p);
  // The player must be bound in the lobby: the lobby-only requests would otherwise end before they
  // look for their system.
  ASSERT_TRUE(lobby->player_enter(p));
  // system is the type number expected in the record's text, and msg is held by its base type so
  // that nine different requests fit in one table.
  struct fail_case {
    const char* factory;
    const char* file;
    int system;
    boost::shared_ptr<google::protobuf::Message> msg;
  };
  const char* const senior = "systems/high_grade/high_grade_packets.cpp:";
  const char* const beasts = "systems/mythical_grade/mythical_grade_packets.cpp:";
  const char* const tickets = "systems/ticket_grade/ticket_grade_packets.cpp:";
  const fail_case cases[] = {
      {"packetc2l_get_monkey_info_factory", senior, 31, boost::make_shared<packetc2l_get_monkey_info>()},
      {"packetc2l_get_monkey_rank_factory", senior, 31, boost::make_shared<packetc2l_get_monkey_rank>()},
      {"packetc2l_get_kill_monkey_history_factory", senior, 31, boost::make_shared<packetc2l_get_kill_monkey_history>()},
      {"packetc2l_call_monkey_factory", senior, 31, boost::make_shared<packetc2l_call_monkey>()},
      {"packetc2l_monkey_exchange_factory", senior, 31, boost::make_shared<packetc2l_monkey_exchange>()},
      {"packetc2l_get_mythical_palace_info_factory", beasts, 34,
       boost::make_shared<packetc2l_get_mythical_palace_info>()},
      {"packetc2l_receive_mythical_points_award_factory", beasts, 34,
       boost::make_shared<packetc2l_receive_mythical_points_award>()},
      {"packetc2l_get_ticket_palace_info_factory", tickets, 30, boost::make_shared<packetc2l_get_ticket_palace_info>()},
      {"packetc2l_recv_ticket_palace_reward_factory", tickets, 30,
       boost::make_shared<packetc2l_recv_ticket_palace_reward>()},
  };
  for (const fail_case& c : cases) {
    SCOPED_TRACE(c.factory);
    // Made anew for each request, so the single record expected below belongs to this one and not
    // to an earlier case.
    ServerRecords records;
    const std::size_t sent_before = p->sent().size();
    // The static type is only the protobuf base class, so the id is read by reflection from the
    // packet_id field. The messages are freshly made, and an unset field gives its declared
    // default.
    const int id = c.msg->GetReflection()->GetEnumValue(*c.msg, c.msg->GetDescriptor()->FindFieldByName("packet_id"));
    boost::shared_ptr<factory_base> factory = packet_manager::get_instance()->find_factory(id);
    ASSERT_TRUE(factory);
    // Dispatched through the registered factory, as the result itself is checked here and must be
    // false, where the helpers above expect true.
    EXPECT_FALSE(factory->dispatch(boost::shared_ptr<void>(), boost::shared_ptr<host::host_player>(p), c.msg));
    EXPECT_EQ(p->sent().size(), sent_before) << "no reply";
    ASSERT_EQ(records.records().size(), 1u);
    EXPECT_EQ(records.records()[0].severity, 3);
    EXPECT_EQ(records.records()[0].text, "system " + std::to_string(c.system) + " is absent");
    ASSERT_EQ(records.records()[0].scopes.size(), 1u);
    // The scope has to name both the family's source file and, in the next check, the handling
    // function of this very factory, so a record written under another handler's scope fails.
    EXPECT_NE(records.records()[0].scopes[0].find(c.file), std::string::npos) << records.records()[0].scopes[0];
    EXPECT_NE(records.records()[0].scopes[0].find(std::string(c.factory) + "::packet_process("), std::string::npos)
        << records.records()[0].scopes[0];
  }
  // Puts back whichever systems were found at the start, leaving the registry as it was.
  for (const auto& sys : held) systems.regedit_sys(sys);
}

}  // namespace
}  // namespace grade_palaces_test

// The giant-shark palace's packet family through the registry, over room 6 of the grade
// rooms' fixture set with its real tables and scenes: the ten lines and their factories,
// the palace information from the player's record and today's list, the card and lottery
// histories, the bomb call's routing, echo and outcome, the execute's empty answer and the
// key lottery's codes and jackpot. Today is set; today's list is built from stored
// records; the set's bomber and key rows pay fixed amounts (bomb type 0: 300000 gold and
// 200 points for 100 energy; key 151: 1000 gold).
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fish_armedshark_palace.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/feature_list.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_packets.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_records.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_sys.h"
#include "game_brinemor/tables/fish_giantsharkranking.h"
#include "grade_rooms_fixture.h"
#include "grades_fixture.h"
#include "host/host_records.h"
#include "module_world.h"
#include "packet_table_check.h"
#include "proc_requests.h"
#include "proc_test_logs.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"

namespace armedshark_palace_test {
namespace {

using fish_armedshark_grade::ArmedSharkGradeSys;
using fish_armedshark_grade::SharkCardHistoryItem;
using fish_armedshark_grade::SharkLotteryHistoryItem;
using fish_protocols::packetc2l_armedshark_palace_call_bomb_aircraft;
using fish_protocols::packetc2l_armedshark_palace_execute;
using fish_protocols::packetc2l_armedshark_palace_lottery;
using fish_protocols::packetc2l_get_armedshark_getHistoryList;
using fish_protocols::packetc2l_get_armedshark_palace_info;
using fish_protocols::packetl2c_armedshark_palace_call_bomb_aircraft_result;
using fish_protocols::packetl2c_armedshark_palace_execute_result;
using fish_protocols::packetl2c_armedshark_palace_lottery_result;
using fish_protocols::packetl2c_get_armedshark_getHistoryList_result;
using fish_protocols::packetl2c_get_armedshark_palace_info_result;
using grade_rooms_test::kOrdinaryRoom;
using grade_rooms_test::kSharkRoom;
using grades_test::flagged_player;

using bomb_reply = packetl2c_armedshark_palace_call_bomb_aircraft_result;
using info_reply = packetl2c_get_armedshark_palace_info_result;
using history_reply = packetl2c_get_armedshark_getHistoryList_result;
using lottery_reply = packetl2c_armedshark_palace_lottery_result;
using execute_reply = packetl2c_armedshark_palace_execute_result;

// Both are in seconds: shark_doc multiplies by 1000 for the millisecond bson dates. The clock is
// held at kNoon, twelve hours into the day that starts at kToday, so a record stamped kToday
// counts as today's.
const int64_t kToday = module_test::local_time(2026, 3, 10);
const int64_t kNoon = module_test::local_time(2026, 3, 10, 12);
constexpr int32_t kRankLimit = 100;
// The same id as the bomb reply's row in kPackets. It is compared with the packet waiting in a
// table's queue, where the message has not yet been received by a player.
constexpr int kBombId = 16178;
constexpr int32_t kCopperKey = 151;
constexpr int32_t kEnergy = 73;
constexpr int32_t kNormalEnergy = 100;  // bomb type 0's energy
constexpr int32_t kEnergyCall = 0;
constexpr int32_t kNormalBomb = 0;  // pays 300000 gold and 200 points without a gift item
constexpr int32_t kPlainFish = 31;
constexpr int32_t kLongRoute = 3;

// The order is part of the check, because the feature's own lines are compared with these index by
// index. The last value tells a request that has a working handler (filed for any_host) from a
// reply the server merely sends (filed as never).
const expected_packet kPackets[] = {
    {"packetc2l_get_armedshark_palace_info", 10183, true},
    {"packetl2c_get_armedshark_palace_info_result", 16177, false},
    {"packetc2l_get_armedshark_getHistoryList", 10186, true},
    {"packetl2c_get_armedshark_getHistoryList_result", 16180, false},
    {"packetc2l_armedshark_palace_call_bomb_aircraft", 10184, true},
    {"packetl2c_armedshark_palace_call_bomb_aircraft_result", 16178, false},
    {"packetc2l_armedshark_palace_lottery", 10185, true},
    {"packetl2c_armedshark_palace_lottery_result", 16179, false},
    {"packetc2l_armedshark_palace_execute", 10187, true},
    {"packetl2c_armedshark_palace_execute_result", 16181, false},
};

// A stored record of today: base = total - 40, extra 30, top bomb 10.
bson_doc shark_doc(int32_t id, int32_t total) {
  // With total 1000 the parts are base 960, extra 30 and bomb 10, which add up to 1000 again. The
  // palace shows base plus extra as the card score, so such a row must read 990 there and not
  // 1000.
  return bson_doc()
      .add("genTime", bson_date{kToday * 1000})
      .add("playerId", id)
      .add("dailyTopCards", 7)
      .add("dailyTopBomb", 10)
      .add("dailyBasePoints", total - 40)
      .add("dailyExPoints", 30)
      .add("dailyTotalPoints", total)
      .add("pointModifyTime", bson_date{(kToday + 3600) * 1000})
      .add("isRobot", false)
      .add("vip", 2)
      .add("headid", 11)
      .add("frameid", 12)
      .add("nickName", "n" + std::to_string(id));
}

boost::shared_ptr<packetc2l_get_armedshark_palace_info> info_request() {
  return boost::make_shared<packetc2l_get_armedshark_palace_info>();
}
// A null pointer leaves the type unset, which is a different message from one that carries type 0.
// The history tests need both.
boost::shared_ptr<packetc2l_get_armedshark_getHistoryList> history_request(const int32_t* type) {
  auto msg = boost::make_shared<packetc2l_get_armedshark_getHistoryList>();
  if (type) msg->set_type(*type);
  return msg;
}
// Ids are added as given, with repeats and order kept, so a caller can send a list such as 7, 7, 9
// and see how the server treats the second 7.
boost::shared_ptr<packetc2l_armedshark_palace_call_bomb_aircraft> bomb_request(int32_t call_type, int32_t bomb_type,
                                                                              const std::vector<int32_t>& fish) {
  auto msg = boost::make_shared<packetc2l_armedshark_palace_call_bomb_aircraft>();
  msg->set_calltype(call_type);
  msg->set_bombtype(bomb_type);
  for (int32_t id : fish) msg->add_fishid(id);
  return msg;
}
boost::shared_ptr<packetc2l_armedshark_palace_lottery> lottery_request(int32_t key) {
  auto msg = boost::make_shared<packetc2l_armedshark_palace_lottery>();
  msg->set_keyid(key);
  return msg;
}

// The system under test is held twice, by the global registry that the packet handlers look in and
// by the member sys. A test that replaces it has to change both, or it would set values on one
// system and get answers from another.
class SharkPalace : public grade_rooms_test::GradeRoomsTest {
 protected:
  // The order matters. The clock is set and the stored players are cleared before the system is
  // made, so it cannot start from another day or from another test's records.
  void SetUp() override {
    SeatingTest::SetUp();
    clock_ = std::make_unique<module_test::ScopedClock>(kNoon);
    grade_rooms_test::set_shark_ranking(kRankLimit);
    world.clear_game(tbl_brinemorArmedSharkPlayer);
    // A fresh system, bound by the rooms' binding step as at start-up.
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    // Systems are found by their type, so one left over from elsewhere is taken out before the new
    // one is registered under the same type.
    if (auto old = systems.find_sys(ArmedSharkGradeSys::sys_type())) systems.remove_sys(old);
    sys = boost::make_shared<ArmedSharkGradeSys>();
    systems.regedit_sys(sys);
    sys->init();
    // Binding comes last because it ties the jackpot to the system registered at that moment. A
    // system registered afterwards reports jackpot_bound() as false, and its jackpot is sent as
    // zero.
    lobby->bind_rooms();
  }
  // The registry is asked by type instead of being handed sys, since a test may have removed the
  // system already. In that case nothing is found and the removal is skipped. The system goes
  // before the clock and the rooms beneath it.
  void TearDown() override {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    if (auto held = systems.find_sys(ArmedSharkGradeSys::sys_type())) systems.remove_sys(held);
    sys.reset();
    clock_.reset();
    GradeRoomsTest::TearDown();
  }

  // A host player bound to the lobby (room 0: left in the lobby), else seated at table 1
  // of the room; his sent packets marked.
  boost::shared_ptr<flagged_player> enter(int64_t id, int room) {
    // Built on unbound(), so bound and unbound players start with the same gold and turret level
    // and differ by the lobby's binding and the seat.
    auto p = unbound(id);
    host.add_player(p);
    EXPECT_TRUE(lobby->player_enter(p)) << id;
    // Joining can leave messages in the table's queue. They are flushed here because later checks
    // expect that queue to be empty or to hold exactly one packet. The mark that follows keeps the
    // flushed messages out of the replies counted later.
    if (room != 0) {
      EXPECT_EQ(lobby->join_room(static_cast<int32_t>(id), room, 1), 1) << id;
      table(room, 1).flush_msgs();
    }
    p->mark();
    return p;
  }
  // A host player the lobby never bound.
  static boost::shared_ptr<flagged_player> unbound(int64_t id) {
    auto p = boost::make_shared<flagged_player>(id, "p" + std::to_string(id));
    p->set_attribute(host::attr_gold, 100000);
    p->set_attribute(host::attr_turret_level, 3);
    return p;
  }
  // Dispatches the request and expects true; the replies of type R received since.
  template <class R, class M>
  std::vector<R> sent_for(const boost::shared_ptr<flagged_player>& p, const boost::shared_ptr<M>& msg) {
    // Marking first limits the result to what was sent during the dispatch itself. A reply queued
    // on a table is absent from the result until flush_msgs() runs. The mark stays in force
    // afterwards, so a later replies_since_mark() still counts from this request.
    p->mark();
    EXPECT_TRUE(proc_test::request<M>(boost::shared_ptr<host::host_player>(p), msg));
    return p->replies_since_mark<R>();
  }
  // The only reply of type R to the request.
  template <class R, class M>
  R answer(const boost::shared_ptr<flagged_player>& p, const boost::shared_ptr<M>& msg) {
    // Use it only where the reply is sent directly. A seated player's bomb call is queued on his
    // table, so here it would count as zero replies.
    const std::vector<R> all = sent_for<R>(p, msg);
    EXPECT_EQ(all.size(), 1u);
    // A function that returns a value cannot use ASSERT, so a wrong count is recorded and the run
    // goes on. The default reply avoids calling back() on an empty vector and lets the caller's
    // own checks fail plainly.
    return all.empty() ? R() : all.back();
  }
  // Ten stored records of today, 1000, 990, ... 910 points, for ids from `first`.
  void store_ten(int32_t first) {
    // Place n holds 1000 - 10 * (n - 1) points and has id first + n - 1. From 5001 on, the fourth
    // place is 5004 with 970 points, the sixth has 950 and the tenth 910.
    for (int i = 0; i < 10; ++i) world.put_game_doc(tbl_brinemorArmedSharkPlayer, shark_doc(first + i, 1000 - 10 * i));
  }

  std::unique_ptr<module_test::ScopedClock> clock_;
  // Shared with the registry, so it remains usable after a test removes the system from there.
  boost::shared_ptr<ArmedSharkGradeSys> sys;
};

// ---- registration ----------------------------------------------------------------------

TEST_F(SharkPalace, TheFeatureFilesItsTenLinesInOrderEachRequestBeforeItsReply) {
  // check_filed counts the rows that have a handler into handled. Five of the ten are requests, so
  // the count catches a request filed without its handler even when the ids agree.
  int handled = 0;
  EXPECT_TRUE(check_filed(kPackets, "a reply", handled).empty());
  EXPECT_EQ(handled, 5);

  const packet_lines lines = armedshark_grade_packet_lines();
  ASSERT_EQ(lines.size(), std::size(kPackets));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].packet_id, kPackets[i].id) << i;
    EXPECT_EQ(std::string(lines[i].message), kPackets[i].message) << i;
    EXPECT_EQ(lines[i].when, kPackets[i].handled ? packet_when::any_host : packet_when::never) << i;
  }
  // Features are matched by the address of their packet function. The result must be one name: a
  // second feature declaring the same function would file the same ids twice.
  std::vector<std::string> declaring;
  for (const feature* f : module_features()) {
    if (f->packets == &armedshark_grade_packet_lines) declaring.push_back(f->name);
  }
  EXPECT_EQ(declaring, std::vector<std::string>{"armedshark_grade"});

  // A second filing keeps every factory and logs each id.
  packet_manager& registry = *packet_manager::get_instance();
  // The factories are kept by pointer, so the comparison below shows that the first objects stayed
  // in place and were not swapped for equal new ones.
  std::vector<boost::shared_ptr<factory_base>> before;
  for (const expected_packet& line : kPackets) before.push_back(registry.find_factory(line.id));
  ErrorLines log;
  set_logger(&log);
  regedit_packet_lines(lines, registry);
  // The logger is taken away before any assertion. A failed ASSERT leaves the test at once, and
  // the global logger would then point at a destroyed local.
  set_logger(nullptr);
  ASSERT_EQ(log.lines.size(), std::size(kPackets));
  for (std::size_t i = 0; i < std::size(kPackets); ++i) {
    EXPECT_EQ(log.lines[i], "enable_object_factory.regedit_object, " + std::to_string(kPackets[i].id) + " 已经存在");
    EXPECT_EQ(registry.find_factory(kPackets[i].id), before[i]);
  }
}

TEST_F(SharkPalace, WithoutTheSystemEveryRequestIsOneScopedRecordNoReplyAndFalse) {
  const auto p = enter(7001, kSharkRoom);
  // The player is seated while the system still exists, and the system is removed afterwards. The
  // requests therefore fail for want of the system and not for want of a seat.
  GlobalSysMgr::get_instance()->remove_sys(sys);
  const int32_t card = 1;
  struct fail_case {
    const char* factory;
    boost::shared_ptr<google::protobuf::Message> msg;
  };
  const fail_case cases[] = {
      {"packetc2l_get_armedshark_palace_info_factory", info_request()},
      {"packetc2l_get_armedshark_getHistoryList_factory", history_request(&card)},
      {"packetc2l_armedshark_palace_call_bomb_aircraft_factory", bomb_request(1, 0, {1})},
      {"packetc2l_armedshark_palace_lottery_factory", lottery_request(151)},
      {"packetc2l_armedshark_palace_execute_factory", boost::make_shared<packetc2l_armedshark_palace_execute>()},
  };
  for (const fail_case& c : cases) {
    SCOPED_TRACE(c.factory);
    // Made anew in each pass, so the exact count of one record belongs to this request alone.
    ServerRecords records;
    const std::size_t sent_before = p->sent().size();
    // The cases hold different message types behind the common base class, so the id is read by
    // reflection from the packet_id field that each of them has.
    const int id = c.msg->GetReflection()->GetEnumValue(*c.msg, c.msg->GetDescriptor()->FindFieldByName("packet_id"));
    boost::shared_ptr<factory_base> factory = packet_manager::get_instance()->find_factory(id);
    ASSERT_TRUE(factory);
    // Dispatched directly, because sent_for() expects true and would report the very result wanted
    // here as a failure.
    EXPECT_FALSE(factory->dispatch(boost::shared_ptr<void>(), boost::shared_ptr<host::host_player>(p), c.msg));
    EXPECT_EQ(p->sent().size(), sent_before) << "no reply";
    EXPECT_TRUE(table(kSharkRoom, 1).queued().empty());
    ASSERT_EQ(records.records().size(), 1u);
    EXPECT_EQ(records.records()[0].severity, 3);
    EXPECT_EQ(records.records()[0].text, "system 32 is absent");
    ASSERT_EQ(records.records()[0].scopes.size(), 1u);
    // The scope is compared in two parts, the source path up to its colon and the function name.
    // What stands between them is left open, so moving the handler within its file does not break
    // the check.
    EXPECT_NE(records.records()[0].scopes[0].find("systems/armedshark_grade/armedshark_grade_packets.cpp:"),
              std::string::npos);
    EXPECT_NE(records.records()[0].scopes[0].find(std::string(c.factory) + "::packet_process("), std::string::npos)
        << records.records()[0].scopes[0];
  }
}

// ---- palace information ----------------------------------------------------------------

TEST_F(SharkPalace, TheInformationShowsTheTopThreeTheBandsAndTheRequestersPlace) {
  store_ten(5001);
  struct info_case {
    const char* name;
    int64_t requester;  // 5004: fourth on the list
    bool show_ids;
    int32_t place;
  };
  // 5004 is chosen because fourth place lies just outside the three rows shown. His place must
  // therefore come from the whole list and not from the rows in the reply. The place 0 stands for
  // a requester who is not listed.
  const info_case cases[] = {
      {"a listed requester, nicknames", 5004, false, 4},
      {"a listed requester, decimal ids", 5004, true, 4},
      {"an unlisted requester", 7001, false, 0},
  };
  for (const info_case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = enter(c.requester, kSharkRoom);
    p->show_ids = c.show_ids;
    const info_reply reply = answer<info_reply>(p, info_request());
    ASSERT_EQ(reply.curranklist_size(), 3);
    for (int i = 0; i < 3; ++i) {
      const fish_protocols::ArmedSharkRankInfo& row = reply.curranklist(i);
      const int32_t id = 5001 + i;
      const int32_t total = 1000 - 10 * i;
      EXPECT_EQ(row.playerid(), id);
      // The id option is the requester's, yet it changes the names of the other players' rows too.
      EXPECT_EQ(row.nickname(), c.show_ids ? std::to_string(id) : "n" + std::to_string(id));
      EXPECT_EQ(row.rank(), i + 1);
      EXPECT_EQ(row.headid(), 11);
      EXPECT_EQ(row.frameid(), 12);
      // For first place this is 1000 - 40 + 30 = 990. The 10 bomb points are left out because they
      // have their own field.
      EXPECT_EQ(row.topscorebycard(), total - 40 + 30) << "base + extra points";
      EXPECT_EQ(row.topscorebybomb(), 10);
    }
    // Places 4 to 6 hold 970, 960 and 950, so the first band is 950. Places 7 to 10 run from 940
    // down to 910, so the second is 910. With ten players listed the third band has nobody and is
    // sent as 0 instead of being dropped.
    EXPECT_EQ(std::vector<int32_t>(reply.thresholdvalue().begin(), reply.thresholdvalue().end()),
              (std::vector<int32_t>{950, 910, 0}))
        << "the lowest of places 4-6 and 7-10; none at 11-20";
    // Presence is checked apart from the value, so an unlisted requester's 0 is known to have been
    // sent and is not just the default of an absent field.
    EXPECT_TRUE(reply.has_myrank());
    EXPECT_EQ(reply.myrank(), c.place);
    EXPECT_FALSE(reply.dailytopcardinfo().has_giftpoints());
    // Two cases use the same id. Without leaving, the second player_enter() would meet a player
    // who is still in the lobby.
    lobby->player_leave(c.requester);
  }
}

// The game database's worker installed as the engine runs it: the reads are answered at a
// later tick, and the information waits for them instead of showing an empty day. A read
// that does not come back is waited for kReadWaitLimit seconds, then what is known is sent.
TEST_F(SharkPalace, TheInformationWaitsForTodaysReadsThroughTheWorker) {
  // An upper limit on the real time spent waiting for the worker's thread, unrelated to the game
  // clock, which is held still.
  constexpr std::chrono::seconds kSettle{20};
  store_ten(5001);
  // Both stay in the lobby because a seat in room 6 would already make their records, and the
  // request would then have less to wait for. They enter before the worker is installed.
  const auto listed = enter(5003, 0);
  const auto unlisted = enter(7003, 0);
  // The destructor runs even when an ASSERT ends the test early. It detaches the worker from the
  // database before stopping it, so no new read can be handed to a worker that has stopped.
  struct installed_worker {
    db_worker worker{*db_game::get_instance()};
    installed_worker() {
      worker.start();
      db_game::get_instance()->set_worker(&worker);
    }
    ~installed_worker() {
      db_game::get_instance()->set_worker(nullptr);
      worker.stop();
    }
  } game;
  // A start: today's list is asked for before anyone asks the palace.
  EXPECT_TRUE(sys->load());
  EXPECT_TRUE(sent_for<info_reply>(listed, info_request()).empty()) << "the reads are under way";
  // Three separate steps lead to the reply. settle_all() waits for the worker to finish, pump()
  // hands the results over on this thread, and heartbeat() sends what was waiting. The checks
  // between them show that pump() alone sends nothing.
  ASSERT_TRUE(game.worker.settle_all(kSettle));
  game.worker.pump();
  EXPECT_TRUE(listed->replies_since_mark<info_reply>().empty()) << "sent by the system's tick";
  sys->heartbeat(0.05);
  const std::vector<info_reply> first = listed->replies_since_mark<info_reply>();
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(first[0].curranklist_size(), 3);
  EXPECT_EQ(first[0].curranklist(0).playerid(), 5001);
  EXPECT_EQ(first[0].myrank(), 3);
  EXPECT_EQ(std::vector<int32_t>(first[0].thresholdvalue().begin(), first[0].thresholdvalue().end()),
            (std::vector<int32_t>{950, 910, 0}));
  // 5003 is third with 980 points, so the stored base is 940. A record freshly made for him would
  // show 0.
  EXPECT_EQ(first[0].dailytopcardinfo().basepoints(), 980 - 40) << "the stored record, not a new one";
  EXPECT_EQ(first[0].dailytopcardinfo().topbombpoints(), 10);
  EXPECT_EQ(answer<info_reply>(listed, info_request()).myrank(), 3) << "known now: answered at once";

  // With the store paused, the read of this player's record cannot come back. One second is too
  // short to give up, while the next heartbeat adds the whole limit and passes it.
  world.mongo().pause();
  EXPECT_TRUE(sent_for<info_reply>(unlisted, info_request()).empty());
  sys->heartbeat(1.0);
  EXPECT_TRUE(unlisted->replies_since_mark<info_reply>().empty());
  sys->heartbeat(fish_armedshark_grade::kReadWaitLimit);
  const std::vector<info_reply> late = unlisted->replies_since_mark<info_reply>();
  // Resumed before the assertion, since an early exit would otherwise leave the store paused while
  // the worker is being stopped.
  world.mongo().resume();
  ASSERT_EQ(late.size(), 1u);
  // Today's list was already read for the first player, so it is complete even in this late
  // answer. What is missing is the requester's own record.
  EXPECT_EQ(late[0].curranklist_size(), 3);
  EXPECT_EQ(late[0].myrank(), 0);
  (void)game.worker.settle_all(kSettle);
  // The delayed read now arrives. Counting from the request's mark, there must still be one reply:
  // the late result may be taken in, but it must not answer the same request again.
  game.worker.pump();
  sys->heartbeat(0.05);
  EXPECT_EQ(unlisted->replies_since_mark<info_reply>().size(), 1u) << "answered once";
}

TEST_F(SharkPalace, ADayListOfTwoShowsTwoAndAnEmptyDayNoneWithThreeBandsAllTheSame) {
  struct list_case {
    const char* name;
    int stored;
    int shown;
  };
  for (const list_case& c : {list_case{"two listed", 2, 2}, list_case{"nobody listed", 0, 0}}) {
    SCOPED_TRACE(c.name);
    world.clear_game(tbl_brinemorArmedSharkPlayer);
    // A system keeps the day list it has read, so each case needs a new one to read the changed
    // collection. Once sys points to the new system the old one is reachable through the registry
    // alone, which is why it is looked up by type.
    sys = boost::make_shared<ArmedSharkGradeSys>();
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    systems.remove_sys(systems.find_sys(ArmedSharkGradeSys::sys_type()));
    systems.regedit_sys(sys);
    sys->init();
    // Stored after init() and still expected in the reply: without a worker installed, the list is
    // read when the palace is asked for.
    for (int i = 0; i < c.stored; ++i) world.put_game_doc(tbl_brinemorArmedSharkPlayer, shark_doc(6001 + i, 500 - i));
    const auto p = unbound(7002);
    const info_reply reply = answer<info_reply>(p, info_request());
    ASSERT_EQ(reply.curranklist_size(), c.shown);
    for (int i = 0; i < c.shown; ++i) EXPECT_EQ(reply.curranklist(i).rank(), i + 1);
    // The number of bands does not depend on how many players are listed. A client can rely on
    // three values even on an empty day.
    EXPECT_EQ(reply.thresholdvalue_size(), 3);
    EXPECT_TRUE(reply.has_myrank() && reply.has_dailytopcardinfo());
  }
}

TEST_F(SharkPalace, TheInformationCopiesTheRecordsBestHandAndTheSignedExecuteCount) {
  const auto p = enter(7001, kSharkRoom);
  const auto record = sys->findPlayer(7001);
  ASSERT_TRUE(record) << "seating in room 6 made it";
  // The fields are set on the cached record, with a different value in each, so two fields
  // exchanged in the reply would show. No stored document has these values, so they can only come
  // from the cache.
  record->dailyTopCards->set(0x0a0b0c);
  record->dailyTopCardType->set(4);
  record->dailyBasePoints->set(300);
  record->dailyExPoints->set(45);
  record->dailyTopBomb->set(77);
  record->dailyTopCardCount->set(20);
  // The count is held in a signed 8-bit value. Sent as unsigned, -3 would arrive as 253.
  player(7001)->sharkKillCount().set(static_cast<signed char>(-3));

  const info_reply reply = answer<info_reply>(p, info_request());
  const fish_protocols::ArmedSharkCardTypeInfo& best = reply.dailytopcardinfo();
  EXPECT_EQ(best.cards(), 0x0a0b0c);
  EXPECT_EQ(best.cardtype(), 4);
  EXPECT_EQ(best.basepoints(), 300);
  EXPECT_EQ(best.expoints(), 45);
  EXPECT_EQ(best.topbombpoints(), 77);
  EXPECT_EQ(best.count(), 20);
  EXPECT_FALSE(best.has_giftpoints());
  EXPECT_EQ(reply.myexcutecount(), -3) << "the signed 8-bit count keeps its sign";
}

TEST_F(SharkPalace, ANewPlayersRecordIsMadeWithZerosAndAnUnboundHostIsAnsweredWithoutTheExecuteCount) {
  store_ten(5001);
  struct new_case {
    const char* name;
    int64_t id;
    bool bound;
  };
  // 7003 and 7004 have no stored record and get zeros, one with a lobby player and one without.
  // 5002 shows that a record and a place are found by id alone, with no binding needed.
  for (const new_case& c : {new_case{"in the lobby", 7003, true}, new_case{"a host player the lobby never bound", 7004, false},
                            new_case{"unbound and listed", 5002, false}}) {
    SCOPED_TRACE(c.name);
    const auto p = c.bound ? enter(c.id, 0) : unbound(c.id);
    p->show_ids = true;
    const bool listed = c.id == 5002;
    ASSERT_FALSE(sys->findPlayer(static_cast<int32_t>(c.id)));
    const info_reply reply = answer<info_reply>(p, info_request());
    EXPECT_TRUE(sys->findPlayer(static_cast<int32_t>(c.id))) << "cached from now on";
    const fish_protocols::ArmedSharkCardTypeInfo& best = reply.dailytopcardinfo();
    // Zero is also what an absent field returns, so presence is checked before the values are. A
    // new player's zeros must really be sent.
    const bool all_set = best.has_cards() && best.has_cardtype() && best.has_basepoints() && best.has_expoints() &&
                         best.has_topbombpoints() && best.has_count();
    EXPECT_TRUE(all_set);
    if (listed) {
      EXPECT_EQ(best.basepoints(), 990 - 40) << "the stored record, taken when read";
    } else {
      EXPECT_EQ(best.cards() + best.cardtype() + best.basepoints() + best.expoints() + best.topbombpoints() + best.count(), 0);
    }
    EXPECT_FALSE(best.has_giftpoints());
    // The count lives on the lobby's player object and not on the palace record. A host player
    // without such an object has no count, and the field is left out instead of being sent as 0.
    EXPECT_EQ(reply.has_myexcutecount(), c.bound);
    if (c.bound) {
      EXPECT_EQ(reply.myexcutecount(), 0);
    }
    ASSERT_EQ(reply.curranklist_size(), 3);
    EXPECT_EQ(reply.curranklist(1).nickname(), "5002") << "his own entry by id as well";
    EXPECT_EQ(reply.thresholdvalue_size(), 3);
    EXPECT_EQ(reply.myrank(), listed ? 2 : 0);
  }
}

// ---- histories -------------------------------------------------------------------------

TEST_F(SharkPalace, TypeOneShowsTheTwentyLatestHandsOldestFirstAndEveryOtherTypeTheLotteries) {
  // Five more than the twenty that are shown, so the oldest five must drop out. The values follow
  // from i, which lets each row be traced to the hand it came from.
  for (int i = 0; i < 25; ++i) {
    SharkCardHistoryItem item;
    item.nickName = "c" + std::to_string(i);
    item.playerId = 8000 + i;
    item.fishId = static_cast<uint16_t>(23 + i % 2);
    item.hand.packedCards = 0x010203 + i;
    item.hand.cardType = 1 + i % 5;
    item.hand.basePoints = static_cast<uint32_t>(1000 * i);
    item.hand.exPoints = static_cast<uint32_t>(i);
    item.hand.count = 10 + i;
    sys->addCardHistory(item);
  }
  for (int i = 0; i < 3; ++i) sys->addLotteryHistory({"l" + std::to_string(i), 9000 + i, 151 + i, 100 * (i + 1)});

  const auto p = enter(7001, kSharkRoom);
  // history_request() takes an address, so the values need to be named variables. The null entry
  // below stands for a request without a type.
  const int32_t zero = 0, one = 1, two = 2, nine = 9;
  struct history_case {
    const char* name;
    const int32_t* type;
    bool cards;
    bool show_ids;
  };
  const history_case cases[] = {
      {"type 1", &one, true, false},      {"type 1, decimal ids", &one, true, true}, {"type 0", &zero, false, false},
      {"no type", nullptr, false, false}, {"type 2", &two, false, false},            {"type 9, ids", &nine, false, true},
  };
  for (const history_case& c : cases) {
    SCOPED_TRACE(c.name);
    p->show_ids = c.show_ids;
    const history_reply reply = answer<history_reply>(p, history_request(c.type));
    EXPECT_TRUE(reply.has_type());
    // A request without a type is answered as type 0, with the field present in the reply.
    EXPECT_EQ(reply.type(), c.type ? *c.type : 0);
    if (c.cards) {
      EXPECT_EQ(reply.lotteryhistory_size(), 0);
      ASSERT_EQ(reply.getcardhistorylist_size(), 20);
      for (int k = 0; k < 20; ++k) {
        // Of hands 0 to 24 the last twenty are 5 to 24, so row 0 is hand 5 and row 19 is hand 24.
        // Row 0 must therefore show 5 * 1000 + 5 = 5005 points.
        const int i = k + 5;
        const fish_protocols::ArmedSharkCardHistory& row = reply.getcardhistorylist(k);
        EXPECT_EQ(row.nickname(), c.show_ids ? std::to_string(8000 + i) : "c" + std::to_string(i));
        EXPECT_EQ(row.fishid(), 23 + i % 2);
        EXPECT_EQ(row.cards(), 0x010203 + i);
        EXPECT_EQ(row.cardtype(), 1 + i % 5);
        EXPECT_EQ(row.points(), 1000 * i + i) << "base + extra points";
        EXPECT_EQ(row.count(), 10 + i);
      }
    } else {
      EXPECT_EQ(reply.getcardhistorylist_size(), 0);
      ASSERT_EQ(reply.lotteryhistory_size(), 3);
      for (int i = 0; i < 3; ++i) {
        const fish_protocols::ArmedSharkLotteryHistory& row = reply.lotteryhistory(i);
        EXPECT_EQ(row.nickname(), c.show_ids ? std::to_string(9000 + i) : "l" + std::to_string(i));
        EXPECT_EQ(row.keyid(), 151 + i);
        EXPECT_EQ(row.gold(), 100 * (i + 1));
      }
    }
  }
}

TEST_F(SharkPalace, AnEmptyHistoryCarriesItsTypeAloneAndTheHostPlayerNeedsNoBinding) {
  const int32_t one = 1, three = 3;
  // One type for each kind of history. The ids differ, 7006 and 7008, so each request has to cache
  // a record of its own and the second cannot profit from the first.
  for (const int32_t* type : {&one, &three}) {
    SCOPED_TRACE(*type);
    const auto p = unbound(7005 + *type);
    const history_reply reply = answer<history_reply>(p, history_request(type));
    EXPECT_EQ(reply.type(), *type);
    EXPECT_EQ(reply.getcardhistorylist_size() + reply.lotteryhistory_size(), 0);
    EXPECT_TRUE(sys->findPlayer(7005 + *type)) << "the record is cached by the request";
  }
}

// ---- bomb aircraft ---------------------------------------------------------------------

TEST_F(SharkPalace, ASeatedCallIsQueuedOnHisTableForEverySeatAndAnUnseatedCallAnswersHimAlone) {
  const auto caller = enter(7001, kSharkRoom);
  const auto neighbour = enter(7002, kSharkRoom);
  const auto other = enter(7003, kOrdinaryRoom);
  const auto lobby_only = enter(7004, 0);
  const auto stranger = unbound(7005);

  struct bomb_case {
    const char* name;
    boost::shared_ptr<flagged_player> caller;
    int room;  // the caller's table's room; 0 for none
    std::vector<boost::shared_ptr<flagged_player>> seated;
  };
  const bomb_case cases[] = {
      {"room 6", caller, kSharkRoom, {caller, neighbour}},
      {"another room's table", other, kOrdinaryRoom, {other}},
      {"in the lobby", lobby_only, 0, {}},
      {"never bound", stranger, 0, {}},
  };
  for (const bomb_case& c : cases) {
    SCOPED_TRACE(c.name);
    // sent_for() marks the caller alone. The others are marked here, or a reply from an earlier
    // case would be counted again.
    for (const auto& p : {caller, neighbour, other, lobby_only, stranger}) p->mark();
    const std::vector<bomb_reply> direct = sent_for<bomb_reply>(c.caller, bomb_request(1, 2, {7, 9}));
    // Without a table there is no queue to put the reply in, so it goes straight to the caller.
    // Both tables are checked to show that nobody seated hears of it.
    if (c.room == 0) {
      ASSERT_EQ(direct.size(), 1u) << "to him alone, at once";
      EXPECT_EQ(direct[0].result(), 2);
      for (int room : {kSharkRoom, kOrdinaryRoom}) EXPECT_TRUE(table(room, 1).queued().empty());
      continue;
    }
    EXPECT_TRUE(direct.empty()) << "queued, not sent";
    ASSERT_EQ(table(c.room, 1).queued().size(), 1u);
    EXPECT_EQ(table(c.room, 1).queued()[0].packet_id, kBombId);
    table(c.room, 1).flush_msgs();
    // Everyone is checked, not just those seated, so a reply that reaches another room, the lobby
    // or an unbound player is caught. The neighbour's copy carries the caller's id, not his own.
    for (const auto& p : {caller, neighbour, other, lobby_only, stranger}) {
      const bool seated = std::find(c.seated.begin(), c.seated.end(), p) != c.seated.end();
      const std::vector<bomb_reply> got = p->replies_since_mark<bomb_reply>();
      ASSERT_EQ(got.size(), seated ? 1u : 0u) << p->get_player_id();
      if (!seated) continue;
      EXPECT_EQ(got[0].playerid(), c.caller->get_player_id());
      EXPECT_EQ(got[0].result(), 2) << "refused: no bomb order, or not in room 6";
    }
  }
}

TEST_F(SharkPalace, ARefusedCallEchoesItsTypesAndCarriesNoOutcomeAnEmptyListIsAnsweredAlike) {
  // In the lobby the refusal is sent directly, which is what answer() needs.
  const auto p = enter(7001, 0);
  struct refusal_case {
    const char* name;
    int32_t call_type;
    int32_t bomb_type;
    std::vector<int32_t> fish;
  };
  // The types come back exactly as sent, even negative ones: the echo is neither clamped nor
  // checked for range.
  const refusal_case cases[] = {
      {"gold call", 1, 0, {3, 4}},
      {"energy call", 2, 5, {3}},
      {"empty list", 1, 1, {}},
      {"negative types", -1, -7, {1}},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    const bomb_reply reply = answer<bomb_reply>(p, bomb_request(c.call_type, c.bomb_type, c.fish));
    EXPECT_EQ(reply.result(), 2);
    EXPECT_EQ(reply.playerid(), 7001);
    EXPECT_TRUE(reply.has_calltype() && reply.has_bombtype());
    EXPECT_EQ(reply.calltype(), c.call_type);
    EXPECT_EQ(reply.bombtype(), c.bomb_type);
    EXPECT_EQ(reply.fishids_size(), 0);
    // A client can tell a refusal by the absence of these fields as well as by the code. A
    // successful bomb sends all three, even when the gift points are 0.
    EXPECT_FALSE(reply.has_points() || reply.has_score() || reply.has_giftpoints());
  }
}

// ---- execute ---------------------------------------------------------------------------

TEST_F(SharkPalace, AnExecuteIsAnsweredWithItsPacketIdAloneAndChangesNothing) {
  const auto seated = enter(7001, kSharkRoom);
  const auto stranger = unbound(7002);
  // Values other than zero are set first, so a handler that cleared the count or the jackpot would
  // be noticed.
  player(7001)->sharkKillCount().set(static_cast<signed char>(4));
  sys->jackpot_field()->set(5000);
  for (const auto& p : {seated, stranger}) {
    SCOPED_TRACE(p->get_player_id());
    // The stranger has no lobby player whose gold could be read, so his side is a plain 0 and is
    // not compared later.
    const int64_t gold = p == seated ? player(7001)->get_gold() : 0;
    const execute_reply reply = answer<execute_reply>(p, boost::make_shared<packetc2l_armedshark_palace_execute>());
    EXPECT_EQ(reply.packet_id(), 16181);
    execute_reply bare;
    // Comparing the bytes with a default reply also catches a field that the checks below do not
    // name.
    EXPECT_EQ(reply.SerializeAsString(), bare.SerializeAsString()) << "no field besides packet_id";
    EXPECT_FALSE(reply.has_result() || reply.has_playerid() || reply.has_score());
    EXPECT_EQ(reply.fishids_size(), 0);
    EXPECT_TRUE(table(kSharkRoom, 1).queued().empty());
    if (p == seated) {
      EXPECT_EQ(player(7001)->get_gold(), gold);
    }
  }
  EXPECT_EQ(player(7001)->sharkKillCount().get(), 4);
  EXPECT_EQ(sys->get_jackpot(), 5000);
  // The palace information and history requests cache a record for whoever asks. An execute must
  // leave no such trace.
  EXPECT_FALSE(sys->findPlayer(7002)) << "no record is made";
}

// ---- key lottery -----------------------------------------------------------------------

TEST_F(SharkPalace, TheLotteryEchoesTheKeyAndSendsTheBoundJackpotsLow32Bits) {
  const auto p = enter(7001, kSharkRoom);
  struct jackpot_case {
    const char* name;
    int64_t jackpot;
    int32_t shown;
  };
  // The reply's field has 32 bits, the jackpot 64. For 2^32 + 5 the upper part is lost and 5
  // remains. For 2^31 the one bit left is the sign bit, which reads as -2147483648.
  const jackpot_case cases[] = {
      {"a small jackpot", 12345, 12345},
      {"2^32 + 5", (int64_t{1} << 32) + 5, 5},
      {"2^31", int64_t{1} << 31, std::numeric_limits<int32_t>::min()},
  };
  ASSERT_TRUE(sys->jackpot_bound());
  for (const jackpot_case& c : cases) {
    SCOPED_TRACE(c.name);
    sys->jackpot_field()->set(c.jackpot);
    const lottery_reply reply = answer<lottery_reply>(p, lottery_request(151));
    EXPECT_EQ(reply.keyid(), 151);
    EXPECT_TRUE(reply.has_result());
    // The player was given no key, so the draw cannot win. That keeps the jackpot as set, and the
    // full 64-bit value can be compared afterwards.
    EXPECT_NE(reply.result(), 1);
    EXPECT_FALSE(reply.has_gold());
    EXPECT_TRUE(reply.has_curjackpot());
    EXPECT_EQ(reply.curjackpot(), c.shown);
    EXPECT_EQ(sys->get_jackpot(), c.jackpot);
  }
}

TEST_F(SharkPalace, AJackpotNoRoomBoundIsSentAsZero) {
  const auto p = enter(7001, kSharkRoom);
  // A system made after the rooms bound: its own jackpot is not room 6's.
  GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
  systems.remove_sys(sys);
  sys = boost::make_shared<ArmedSharkGradeSys>();
  systems.regedit_sys(sys);
  sys->init();
  // Set to a value other than zero, so the 0 in the reply comes from the missing binding and not
  // from an empty jackpot.
  sys->jackpot_field()->set(777000);
  ASSERT_FALSE(sys->jackpot_bound());
  const lottery_reply reply = answer<lottery_reply>(p, lottery_request(152));
  EXPECT_EQ(reply.keyid(), 152);
  EXPECT_EQ(reply.result(), 86) << "the key is not held";
  EXPECT_TRUE(reply.has_curjackpot());
  EXPECT_EQ(reply.curjackpot(), 0);
}


// ---- with the room's operations --------------------------------------------------------

TEST_F(SharkPalace, AnEnergyBombCountsEachListedFishOnceAndTheWholeTableSeesItsOutcome) {
  const auto caller = enter(7001, kSharkRoom);
  const auto neighbour = enter(7002, kSharkRoom);
  fish_space::fish_mgr& fishes = *table(kSharkRoom, 1).get_scene()->get_fish_mgr();
  // Fish ids are given out by the manager, so fish are made until id 9 exists, with a limit of
  // twenty so that a failure cannot loop forever. Ids 7 and 8 are then checked to be there as
  // well.
  for (int made = 0; fishes.get_fishes().count(9) == 0; ++made) {
    ASSERT_LT(made, 20);
    fish_space::fish_create_info info;
    info.kind_id = kPlainFish;
    info.route_id = kLongRoute;
    ASSERT_TRUE(fishes.create_fish(info));
  }
  ASSERT_EQ(fishes.get_fishes().count(7), 1u);
  ASSERT_EQ(fishes.get_fishes().count(8), 1u);
  struct bomb_case {
    const char* name;
    std::vector<int32_t> asked;
    std::vector<int32_t> killed;
  };
  const bomb_case cases[] = {
      {"[7, 7, 9]", {7, 7, 9}, {7, 9}},
      {"an empty list", {}, {}},
  };
  for (const bomb_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets exactly the price of one bomb. The 0 left afterwards therefore shows that it
    // was paid once, and the empty list is charged like any other.
    ASSERT_TRUE(player(7001)->add_item(kEnergy, kNormalEnergy, 0, std::string()));
    neighbour->mark();
    EXPECT_TRUE(sent_for<bomb_reply>(caller, bomb_request(kEnergyCall, kNormalBomb, c.asked)).empty());
    table(kSharkRoom, 1).flush_msgs();
    for (const auto& p : {caller, neighbour}) {
      const std::vector<bomb_reply> got = p->replies_since_mark<bomb_reply>();
      ASSERT_EQ(got.size(), 1u) << p->get_player_id();
      const bomb_reply& reply = got[0];
      EXPECT_EQ(reply.result(), 1);
      EXPECT_EQ(reply.playerid(), 7001);
      EXPECT_EQ(reply.calltype(), kEnergyCall);
      EXPECT_EQ(reply.bombtype(), kNormalBomb);
      // The second 7 is dropped and the order asked for is kept, so 7, 7, 9 gives 7, 9.
      EXPECT_EQ(std::vector<int32_t>(reply.fishids().begin(), reply.fishids().end()), c.killed);
      EXPECT_TRUE(reply.has_points() && reply.has_score() && reply.has_giftpoints());
      // The same payment for two fish and for none: it comes from the bomb's row and not from the
      // fish that were hit.
      EXPECT_EQ(reply.points(), 200);
      EXPECT_EQ(reply.score(), 300000);
      EXPECT_EQ(reply.giftpoints(), 0);
    }
    EXPECT_EQ(player(7001)->get_item_count(kEnergy), 0) << "the bomb was paid";
  }
  // Fish 8 was on the same table but not in the request, so it has to survive both bombs.
  EXPECT_EQ(fishes.get_fishes().count(8), 1u);
}

TEST_F(SharkPalace, TheLotteryAnswersTheRoomsCodeWithTheJackpotAfterTheDraw) {
  const auto in_room = enter(7001, kSharkRoom);
  const auto elsewhere = enter(7002, kOrdinaryRoom);
  const auto lobby_only = enter(7003, 0);
  for (int32_t key : {150, 151, 154}) ASSERT_TRUE(player(7001)->add_item(key, 5, 0, std::string())) << key;
  // These two hold the right key, so their code 2 must come from where they are and not from a
  // missing key, which would give 86.
  for (int64_t id : {7002, 7003}) ASSERT_TRUE(player(id)->add_item(kCopperKey, 1, 0, std::string())) << id;
  const int64_t big = (int64_t{1} << 32) + 5;
  struct lottery_case {
    const char* name;
    boost::shared_ptr<flagged_player> p;
    int32_t key;
    int64_t jackpot;
    int32_t code;
    int32_t gold;  // 0: no gold in the reply
    int32_t shown;
    int64_t after;
  };
  // Each case isolates one outcome. Key 151 pays 1000, so a jackpot of 999 is one short and the
  // draw is refused. From 5000 a win leaves 4000. From 2^32 + 5 it leaves 2^32 - 995, whose low 32
  // bits read as -995, the same as 5 - 1000.
  const lottery_case cases[] = {
      {"key 150 in room 6", in_room, 150, 5000, 28, 0, 5000, 5000},
      {"key 154 in room 6", in_room, 154, big, 28, 0, 5, big},
      {"key 151 at another room's table", elsewhere, kCopperKey, 5000, 2, 0, 5000, 5000},
      {"key 151 in the lobby", lobby_only, kCopperKey, 5000, 2, 0, 5000, 5000},
      {"a prize above the jackpot", in_room, kCopperKey, 999, 124, 0, 999, 999},
      {"key 152 not held", in_room, 152, 5000, 86, 0, 5000, 5000},
      {"a win lowers the jackpot first", in_room, kCopperKey, 5000, 1, 1000, 4000, 4000},
      {"a win from 2^32 + 5", in_room, kCopperKey, big, 1, 1000, 5 - 1000, big - 1000},
  };
  for (const lottery_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again before each draw, so an earlier win cannot lower the jackpot that a later case
    // starts from.
    sys->jackpot_field()->set(c.jackpot);
    const lottery_reply reply = answer<lottery_reply>(c.p, lottery_request(c.key));
    EXPECT_EQ(reply.result(), c.code);
    EXPECT_EQ(reply.keyid(), c.key);
    EXPECT_EQ(reply.has_gold(), c.code == 1);
    EXPECT_EQ(reply.gold(), c.gold);
    EXPECT_TRUE(reply.has_curjackpot());
    EXPECT_EQ(reply.curjackpot(), c.shown);
    EXPECT_EQ(sys->get_jackpot(), c.after);
  }
  // Five were given. The draw refused for the small jackpot also used key 151, so a count of 3
  // shows that a refusal costs no key.
  EXPECT_EQ(player(7001)->get_item_count(kCopperKey), 3) << "two wins took a key each";
}

}  // namespace
}  // namespace armedshark_palace_test

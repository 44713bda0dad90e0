// The medium-grade room's system over room 2 of the grade rooms' fixture set, its reads
// and writes through the game database's worker: the records of the day and their
// documents, the points that arrive as score items, the corrections, the profile events,
// today's points and lucky lists with their bands and the rise notice, the rank robots,
// the 60 s and 1800 s timers, the daily settlement with its mails and clean-up, and the
// points exchange. The clock is set; ranking, exchange and item rows are filled in memory.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../proc/proc_requests.h"
#include "fish_protocol.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/base/rank_robot_names.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/player/check_map.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/grade_room.h"
#include "game_brinemor/systems/medium_grade/medium_grade_records.h"
#include "game_brinemor/systems/medium_grade/medium_grade_sys.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_intermediateexchange.h"
#include "game_brinemor/tables/fish_intermediateranking.h"
#include "game_brinemor/tables/fish_intermediatevipexchange.h"
#include "game_brinemor/tables/fish_rankpointparam.h"
#include "grade_rooms_fixture.h"
#include "host/host_records.h"
#include "module_world.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/event_manager.h"
#include "sshare/tables/m_itemcfg.h"

namespace medium_grade_test {
namespace {

using fish_medium_grade::MediumGradeSys;
using fish_medium_grade::PointsRankPlayer;
using grade_rooms_test::kOrdinaryRoom;

using grade_rooms_test::kMediumRoom;
constexpr int kPointsList = 1;
constexpr int kLuckyList = 2;
// Local midnight in seconds. A record's genTime is the midnight of its day, so tests compare it
// with this value times 1000.
const int64_t kToday = module_test::local_time(2026, 3, 10);
const int64_t kYesterday = module_test::local_time(2026, 3, 9);
const int64_t kNoon = module_test::local_time(2026, 3, 10, 12);
// Each limit stands in the ranking row of its list's first place and is the lowest score that gets
// onto the list: 100 points are listed, 99 are not. The lucky limit applies to the largest single
// award.
constexpr int32_t kPointsLimit = 100;
constexpr int32_t kLuckyLimit = 10;
// The last place in the ranking rows of both lists, and the number of entries a rebuild leaves.
// Between rebuilds the live list may grow to twice this length.
constexpr int kListLength = 20;
constexpr int32_t kPointsItem = 5201;  // an item of category 52
constexpr const char* kNoticeKey = "BCMiddleGradeRank2";
// The placeholders are the VIP tag, the name, the points total and the new place. VIP 3 with 150
// points at place 2 gives "[Vip3]p7001以150分升至第2名"; at VIP 0 the tag is empty.
constexpr const char* kNotice = "%1%%2%以%3%分升至第%4%名";

// The tests count time in seconds, while a BSON date holds milliseconds.
bson_date date_of(int64_t seconds) { return bson_date{seconds * 1000}; }

// A stored record of the day; without "playerId" for id 0.
bson_doc player_doc(int64_t day, int32_t id, int32_t points, int32_t single_max) {
  bson_doc doc;
  // The largest award is dated one hour into the record's day and pointModifyTime stays at zero.
  doc.add("genTime", date_of(day)).add("pointModifyTime", date_of(0)).add("singleModifyTime", date_of(day + 3600));
  if (id != 0) doc.add("playerId", id);
  return doc.add("points", points)
      .add("singleMax", single_max)
      .add("viplv", 2)
      .add("isRobot", false)
      .add("headid", 11)
      .add("frameid", 12)
      .add("nickName", "p" + std::to_string(id));
}

// Gives the keys in stored order, because the tests compare field order as well as presence. "_id"
// is left out, as it is not among the fields the tests list.
std::vector<std::string> keys_of(const bson_doc& doc) {
  std::vector<std::string> keys;
  for (const bson_elem& e : doc.elements()) {
    if (e.key() != "_id") keys.emplace_back(e.key());
  }
  return keys;
}

// The statistics records of kind 47 fired, as their ints, with whether the record of the
// player had no unwritten change then.
struct stat_seen {
  std::vector<int> ints;
  // Read at the moment the statistic fires, so it shows whether the store came before the
  // statistic. A check after the event could not tell the two orders apart.
  bool stored;
};
// Global because the subscription takes a plain function, which has no access to the fixture.
// SetUp empties it, so entries do not carry over between tests.
std::vector<stat_seen> g_stats;
// Follows the system made last by restart(), and is set to null in TearDown before that system is
// removed, so a late statistic finds no stale pointer.
MediumGradeSys* g_sys = nullptr;
void take_statistics(play::statistics& record) {
  // The position is saved here and restored after the reading, so that whoever uses the same
  // buffer next finds it where it was.
  const int at = record.buffer.getPosition();
  record.buffer.rewind();
  std::vector<int> ints;
  while (record.buffer.getPosition() + 4 <= record.buffer.getSize()) ints.push_back(record.buffer.readInt());
  record.buffer.seek(at, 0);
  // The first int is the kind and the third the player id. Shorter records and other kinds are
  // ignored, which also makes the index 2 below valid.
  if (ints.size() < 3 || ints[0] != 47) return;
  const auto found = g_sys ? g_sys->findPlayer(ints[2]) : nullptr;
  // An empty peek_bson(false) means the record holds no unwritten change. A player without a
  // cached record counts as not stored.
  g_stats.push_back({ints, found && found->peek_bson(false).empty()});
}

// The rank robots' identities, scripted by the test.
class scripted_names final : public rank_robot_names {
 public:
  // Hands out the ids in order, one a call, and returns false once they are used up. The remaining
  // output values are left as the caller set them. An id may be repeated in the script to draw the
  // same robot twice.
  bool getRobotInfo(std::string& name, int& player_id, int&, int&, int&) override {
    if (next_ >= ids.size()) return false;
    player_id = ids[next_];
    name = "robot" + std::to_string(ids[next_]);
    ++next_;
    return true;
  }
  std::vector<int> ids;

 private:
  size_t next_ = 0;
};

class MediumRoom : public grade_rooms_test::GradeRoomsTest {
 protected:
  // The order matters. The clock and tables are set before the system's init runs, and the worker
  // is started and plugged into the database before restart(), whose pump() needs it.
  void SetUp() override {
    GradeRoomsTest::SetUp();
    clock_ = std::make_unique<module_test::ScopedClock>(kNoon);
    fill_tables();
    world.clear_game(tbl_brinemorMiddlePlayer);
    host.set_text(kNoticeKey, kNotice);
    db_ = db_game::get_instance();
    worker_ = std::make_unique<db_worker>(*db_);
    worker_->start();
    db_->set_worker(worker_.get());
    sys = restart();
    g_stats.clear();
  }
  // Undone roughly in reverse: the system goes first, while the worker still runs, then the worker
  // is unplugged from the database before it is stopped. The names are unplugged at the start
  // because they are a local object of the test that has already gone.
  void TearDown() override {
    rank_robot_names::plug(nullptr);
    g_sys = nullptr;
    GlobalSysMgr::get_instance()->remove_sys(sys);
    sys.reset();
    db_->set_worker(nullptr);
    worker_->stop();
    clock_.reset();
    GradeRoomsTest::TearDown();
  }

  // Both lists: places 1 to 20; the points list from kPointsLimit, the lucky one from kLuckyLimit.
  static void fill_tables() {
    auto& ranking = Fish_IntermediateRanking::instance()->getMapData();
    ranking.clear();
    // A row holds its id, the list, the first and last place it covers, the reward pairs and the
    // limit. Rows 1 and 2 make up the points list, rows 7 and 8 the lucky list, and only the row
    // of place 1 carries a limit.
    ranking[1] = Fish_IntermediateRankingData{1, 1, 1, 1, {1, 100}, kPointsLimit};
    ranking[2] = Fish_IntermediateRankingData{2, 1, 2, kListLength, {1, 50}, 0};
    ranking[7] = Fish_IntermediateRankingData{7, 2, 1, 1, {1, 100}, kLuckyLimit};
    ranking[8] = Fish_IntermediateRankingData{8, 2, 2, kListLength, {1, 50}, 0};
    M_ItemCFGData item{};
    item.mItemId = kPointsItem;
    item.mItemCategory = 52;
    M_ItemCFG::instance()->getMapData()[kPointsItem] = item;
    // Leaves no exchange rows from another test. The exchange tests put in their own through
    // use_rows().
    Fish_IntermediateExchange::instance()->getMapData().clear();
  }

  // A new system, as after a start: registered and its init run.
  boost::shared_ptr<MediumGradeSys> restart() {
    // Any registered system is removed first, so only the new one answers events and requests. The
    // cached records and lists go with the old system; what the new one knows must come from the
    // database. Callers assign the result to sys, or the fixture keeps pointing at the old one.
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    if (auto old = systems.find_sys(MediumGradeSys::sys_type())) systems.remove_sys(old);
    auto made = boost::make_shared<MediumGradeSys>();
    systems.regedit_sys(made);
    made->init();
    g_sys = made.get();
    pump();
    return made;
  }

  // Until the worker has answered every read and written every write posted so far,
  // the answers' own requests included.
  void pump() {
    // An answer may post further requests, such as a write after a read, so one round is not
    // enough; four cover a chain of that depth. Longer chains need more calls, as in the
    // settlement tests.
    for (int round = 0; round < 4; ++round) {
      // This lets the database finish its work but does not hand the answers to the system; that
      // happens only in worker_->pump() below. Tests that must look between the two call
      // settle_all() alone.
      ASSERT_TRUE(worker_->settle_all(std::chrono::seconds(20)));
      // Waits for the worker to drain, at most 200 times 2 ms, so that a stuck queue slows a test
      // down but cannot hang it.
      for (int i = 0; i < 200 && worker_->waiting() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      worker_->pump();
    }
  }

  // A player of the lobby seated in `room` (its record made by the seat, its stored
  // document taken).
  boost::shared_ptr<host::host_player> seated(int64_t id, int32_t vip = 0, int room = kMediumRoom) {
    auto p = add(id, {.vip = vip});
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function returning
    // void.
    EXPECT_EQ(lobby->join_room(id, room, 1), 1) << id;
    pump();
    return p;
  }
  // Goes the whole way of a real award: the item becomes a score item, the system adds it to the
  // record, stores it and updates the lists. Tests that need a score without these steps set the
  // record's fields directly.
  void award(int64_t id, int64_t count) {
    ASSERT_TRUE(player(id)->add_item(kPointsItem, count, 0, ""));
    pump();
  }
  std::shared_ptr<PointsRankPlayer> record(int64_t id) const { return sys->findPlayer(static_cast<int32_t>(id)); }
  // Pumps first, so writes already posted are in the result. The query has no day in it, so
  // documents of several days all come back. A test that must look before the answers arrive has
  // to query the world itself.
  std::vector<bson_doc> stored(int32_t id) {
    pump();
    return world.game_docs(tbl_brinemorMiddlePlayer, bson_doc().add("playerId", id));
  }
  // On a list that has not been read yet this returns nothing and, as a side effect, asks for the
  // read, so the first call after a restart needs a pump() and a second call.
  std::vector<int32_t> listed(int type) {
    std::vector<int32_t> ids;
    for (const auto& e : sys->getDailyRank(type, 0)) ids.push_back(e->playerId);
    return ids;
  }
  // Returns a plain pointer that does not keep the entry alive. Use it at once and fetch it again
  // after a pump or heartbeat, as a rebuild may replace the entries. Null means the player is not
  // listed.
  const fish_medium_grade::PointsRank* entry(int type, int32_t id) {
    for (const auto& e : sys->getDailyRank(type, 0)) {
      if (e->playerId == id) return e.get();
    }
    return nullptr;
  }

  // Held by pointer so that SetUp and TearDown decide how long the set time lasts; it must cover
  // the removal of the system.
  std::unique_ptr<module_test::ScopedClock> clock_;
  db_game* db_ = nullptr;
  std::unique_ptr<db_worker> worker_;
  boost::shared_ptr<MediumGradeSys> sys;
};

// ---- points ----------------------------------------------------------------------------

TEST_F(MediumRoom, PointsArriveAsItemsAreStoredRankedOnBothListsAndAnnounced) {
  // A robot of 1000 points and no single award ahead on the points list.
  (void)sys->addRankRobot(2, 9001, 1, 1, 1, "r", 1000);
  auto me = seated(7001, 3);
  ASSERT_TRUE(record(7001));
  EXPECT_TRUE(stored(7001).empty()) << "a seat makes a record but no document";
  play::subscription stats = play::subscribe(&take_statistics);

  // The robot's 1000 points keep the player at place 2 of the points list. The robot has no single
  // award, so the player is first on the lucky list. One award therefore yields two notices with
  // different places.
  award(7001, 150);
  const auto doc = stored(7001);
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(keys_of(doc[0]), (std::vector<std::string>{"genTime", "playerId", "pointModifyTime", "singleModifyTime",
                                                       "points", "singleMax", "viplv", "isRobot", "headid", "frameid",
                                                       "nickName"}))
      << "the query's keys first (the upsert's), then the fields in their order";
  EXPECT_EQ(doc[0].get("genTime")->type(), BSON_TYPE_DATE_TIME);
  EXPECT_EQ(doc[0].get("genTime")->date_ms(), kToday * 1000);
  EXPECT_EQ(doc[0].get("singleModifyTime")->date_ms(), kNoon * 1000);
  EXPECT_EQ(doc[0].get("pointModifyTime")->date_ms(), 0);
  for (const char* key : {"playerId", "points", "singleMax", "viplv", "headid", "frameid"}) {
    EXPECT_EQ(doc[0].get(key)->type(), BSON_TYPE_INT32) << key;
  }
  EXPECT_EQ(module_test::number_of(doc[0], "points"), 150.0);
  EXPECT_EQ(module_test::number_of(doc[0], "singleMax"), 150.0);
  EXPECT_EQ(module_test::number_of(doc[0], "viplv"), 3.0);
  EXPECT_EQ(listed(kPointsList), (std::vector<int32_t>{9001, 7001}));
  EXPECT_EQ(listed(kLuckyList), (std::vector<int32_t>{7001}));
  EXPECT_EQ(me->notices(), (std::vector<std::pair<std::string, int32_t>>{{"[Vip3]p7001以150分升至第2名", 198},
                                                                         {"[Vip3]p7001以150分升至第1名", 198}}))
      << "the points list first, then the lucky list";
  ASSERT_EQ(g_stats.size(), 1u);
  // The last value is the day's total after the award, not the award itself: the three awards of
  // this test report 150, 350 and 400.
  EXPECT_EQ(g_stats[0].ints, (std::vector<int>{47, 8, 7001, 150}));
  EXPECT_TRUE(g_stats[0].stored) << "fired after the store";

  // A larger award: both lists and the award's time.
  clock_->set(kNoon + 60);
  // 150 + 200 makes 350 points, and 200 beats the largest award of 150, so singleMax and its time
  // change too.
  award(7001, 200);
  EXPECT_EQ(me->notices().size(), 2u) << "no rise";
  EXPECT_EQ(record(7001)->singleMax->get(), 200);
  EXPECT_EQ(record(7001)->singleModifyTime->get(), kNoon + 60);
  EXPECT_EQ(entry(kPointsList, 7001)->points, 350);
  EXPECT_EQ(entry(kLuckyList, 7001)->points, 350);
  EXPECT_EQ(entry(kLuckyList, 7001)->singleMax, 200);

  // A smaller award: the points list only.
  clock_->set(kNoon + 120);
  // 50 is below the largest award of 200, so only the total moves, from 350 to 400. The lucky
  // entry is refreshed only with a new largest award and therefore still shows 350.
  award(7001, 50);
  EXPECT_EQ(record(7001)->points->get(), 400);
  EXPECT_EQ(record(7001)->singleMax->get(), 200);
  EXPECT_EQ(record(7001)->singleModifyTime->get(), kNoon + 60);
  EXPECT_EQ(entry(kPointsList, 7001)->points, 400);
  EXPECT_EQ(entry(kLuckyList, 7001)->points, 350) << "the lucky list was not updated";
  EXPECT_EQ(module_test::number_of(stored(7001)[0], "points"), 400.0);
  ASSERT_EQ(g_stats.size(), 3u);
  EXPECT_EQ(g_stats[2].ints, (std::vector<int>{47, 8, 7001, 400}));
}

TEST_F(MediumRoom, ARecordWithoutScoresIsNeverWrittenAndAFailedWriteIsWrittenAgain) {
  auto idle = seated(7101, 3);
  // The level changes in the cached record, which leaves it with an unwritten change. The minute
  // store, the player's leaving and the exit are then each given the chance to write it, and none
  // may do so while both scores are zero.
  play::fire(play::vip_changed{idle.get(), 0, 6});
  pump();
  EXPECT_EQ(record(7101)->viplv->get(), 6);
  sys->heartbeat(60.5);
  play::fire(play::player_left{7101});
  sys->exit();
  EXPECT_FALSE(record(7101));
  EXPECT_TRUE(stored(7101).empty()) << "a changed VIP level alone";

  auto scorer = seated(7102);
  // Makes the next update fail, which is the award's own write. The change must stay marked as
  // unwritten, or the minute store would have nothing to repeat and the 30 points would be lost at
  // the next start.
  world.mongo().fail_next("update");
  award(7102, 30);
  EXPECT_TRUE(stored(7102).empty()) << "the write was refused";
  sys->heartbeat(60.5);
  const auto again = stored(7102);
  ASSERT_EQ(again.size(), 1u) << "the 60 s store writes it again";
  EXPECT_EQ(module_test::number_of(again[0], "points"), 30.0);
}

TEST_F(MediumRoom, TodaysStoredRecordIsTakenUnderThePointsMadeMeanwhileAndADayOldRecordGoesOn) {
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday, 7201, 500, 300));
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kYesterday, 7202, 900, 900));
  auto me = add(7201, {.vip = 4});
  ASSERT_EQ(lobby->join_room(7201, kOrdinaryRoom, 1), 1) << "any room makes the record";
  // There is no pump between the seat and this award, so the 40 points go to a record whose stored
  // document is still being read. At the answer the points are added, 500 + 40, while the largest
  // award is the greater of 300 and 40.
  ASSERT_TRUE(player(7201)->add_item(kPointsItem, 40, 0, ""));
  pump();
  EXPECT_EQ(record(7201)->points->get(), 540) << "the stored points and the award";
  EXPECT_EQ(record(7201)->singleMax->get(), 300) << "the stored largest award stays";
  EXPECT_EQ(record(7201)->viplv->get(), 4) << "the player's own VIP level";
  EXPECT_EQ(module_test::number_of(stored(7201)[0], "points"), 540.0);
  EXPECT_EQ(entry(kPointsList, 7201)->points, 540);

  // A record made at 23:59 keeps its day after midnight.
  clock_->set(kToday + 86400 - 60);
  auto late = seated(7203);
  award(7203, 120);
  clock_->set(kToday + 86400 + 60);
  // The cached record is used again although the date has changed, so 120 + 130 go to the old
  // day's document. The day of a record is fixed when it is made.
  award(7203, 130);
  EXPECT_EQ(record(7203)->genTime->get(), kToday);
  const auto docs = stored(7203);
  ASSERT_EQ(docs.size(), 1u) << "no record of the new day";
  EXPECT_EQ(docs[0].get("genTime")->date_ms(), kToday * 1000);
  EXPECT_EQ(module_test::number_of(docs[0], "points"), 250.0);
  clock_->set(kNoon);

  // Yesterday's document is not today's.
  auto other = seated(7202);
  // The stored 900 points carry yesterday's genTime. The read asks for today's document, finds
  // none, and the new record starts from zero.
  EXPECT_EQ(record(7202)->points->get(), 0);
}

// While today's stored document is read, the record made meanwhile is not stored: the
// stored points are not overwritten by the award made meanwhile, which goes on top at the
// answer.
TEST_F(MediumRoom, ARecordMadeWhileItsDocumentIsReadIsNotStoredBeforeTheAnswer) {
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday, 7211, 500, 300));
  add(7211);
  ASSERT_EQ(lobby->join_room(7211, kMediumRoom, 1), 1);
  ASSERT_TRUE(player(7211)->add_item(kPointsItem, 40, 0, ""));
  // More than the store period, so the minute store is due while the read is still open. Without
  // the rule it would write 40 over the stored 500.
  sys->heartbeat(fish_medium_grade::kStorePeriod + 1.0);  // the minute store comes too
  // The database has finished, but the answer is not delivered, because worker_->pump() is not
  // called. This is the state the test needs.
  ASSERT_TRUE(worker_->settle_all(std::chrono::seconds(20)));
  // Asks the world directly, since stored() would pump and so deliver the answer too early.
  const auto before = world.game_docs(tbl_brinemorMiddlePlayer, bson_doc().add("playerId", 7211));
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(module_test::number_of(before[0], "points"), 500.0) << "nothing written before the answer";
  pump();
  EXPECT_EQ(record(7211)->points->get(), 540);
  EXPECT_EQ(module_test::number_of(stored(7211)[0], "points"), 540.0);
}

// The first rank request after a start, before today's lists are read, is answered with
// the stored lists once their reads answer, not with empty ones.
TEST_F(MediumRoom, TheFirstRankRequestAfterAStartIsAnsweredWithTheStoredLists) {
  for (int i = 0; i < 3; ++i) {
    // Points 500, 400 and 300 and single awards 50, 40 and 30, so player 7222, who asks, is second
    // on both lists.
    world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday, 7221 + i, 500 - 100 * i, 50 - 10 * i));
  }
  // The restart itself does not read the lists; they are read when first asked for. That is why
  // the request below still finds them missing although restart() has pumped.
  sys = restart();
  auto me = add(7222);
  const auto request = boost::make_shared<fish_protocols::packetc2l_get_points_rank>();
  ASSERT_TRUE(proc_test::request(me, request));
  EXPECT_TRUE(proc_test::replies<fish_protocols::packetl2c_get_points_rank_result>(*me).empty())
      << "not before the lists are read";
  pump();
  sys->heartbeat(0.1);
  const auto got = proc_test::replies<fish_protocols::packetl2c_get_points_rank_result>(*me);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].pointranklist_size(), 3);
  EXPECT_EQ(got[0].pointranklist(0).playerid(), 7221);
  EXPECT_EQ(got[0].luckyranklist_size(), 3);
  EXPECT_EQ(got[0].mypointrank(), 2);
  EXPECT_EQ(got[0].myluckyrank(), 2);

  // Once read, a request is answered at once.
  ASSERT_TRUE(proc_test::request(me, request));
  // No pump in between: the count rises from one to two within the request itself.
  EXPECT_EQ(proc_test::replies<fish_protocols::packetl2c_get_points_rank_result>(*me).size(), 2u);
}

// ---- the lists -------------------------------------------------------------------------

TEST_F(MediumRoom, TheListsAreBuiltFromTodaysDocumentsWithTheirBands) {
  // Points 500, a document without playerId, 300, 200, 150, 120; one below the limit;
  // yesterday's. Single awards 50 to 5.
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday, 7301, 500, 50));
  // This document has no player to list, yet it takes part in the count of places. The points list
  // therefore has places 1, 3, 4 and 5, which the rank checks below rely on.
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday, 0, 400, 40));
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday, 7303, 300, 30));
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday, 7304, 200, 20));
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday, 7305, 150, 15));
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday, 7306, kPointsLimit - 1, 5));
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kYesterday, 7307, 900, 90));
  // The first request for a list only starts its read and returns what is there, which is nothing.
  // Callers must accept an empty list as "not known yet".
  EXPECT_TRUE(sys->getDailyRank(kPointsList, 0).empty()) << "asked for, read later";
  EXPECT_TRUE(sys->getDailyRank(kLuckyList, 0).empty());
  pump();
  EXPECT_EQ(listed(kPointsList), (std::vector<int32_t>{7301, 7303, 7304, 7305}));
  EXPECT_EQ(listed(kLuckyList), (std::vector<int32_t>{7301, 7303, 7304, 7305})) << "5 is below the lucky limit";
  EXPECT_EQ(entry(kPointsList, 7303)->rank, 3) << "the nameless document used up place 2";
  EXPECT_EQ(entry(kPointsList, 7305)->rank, 5);
  EXPECT_EQ(entry(kPointsList, 7303)->vip, 2);
  EXPECT_EQ(entry(kPointsList, 7303)->nickName, "p7303");
  EXPECT_EQ(entry(kPointsList, 7303)->headid, 11);
  // Place 4 has 200 points, place 5 has 150 and place 6 is empty, so the band's threshold is the
  // score of the lowest place held in it. The lucky list gives 15 in the same way, from 20 and 15.
  EXPECT_EQ(sys->getThreshold(kPointsList, 0), 150) << "band 4-6 holds place 5's points";
  EXPECT_EQ(sys->getThreshold(kLuckyList, 0), 15);
  EXPECT_EQ(sys->getPlayerDailyRank(kPointsList, 7305), 5);
  EXPECT_EQ(sys->getPlayerDailyRank(kLuckyList, 7307), 0);
}

TEST_F(MediumRoom, TheRiseNoticeOfThePointsList) {
  // Robots at 1000, 990, ... 810 fill places 1 to 20, entered without a notice.
  for (int i = 0; i < kListLength; ++i) (void)sys->addRankRobot(2, 9101 + i, 1, 1, 1, "r", 1000 - 10 * i);
  pump();
  auto me = seated(7401, 3);
  // Sets the total directly and calls the ranking step itself. Awards could only raise the score,
  // but some steps need it to fall.
  auto score = [&](int points) {
    record(7401)->points->set(points);
    sys->broadcastGradeRank(kPointsList, *record(7401), me.get());
    pump();
  };
  struct Step {
    const char* name;
    int points;
    int place;
    bool notice;
  };
  // The robots' scores are 10 apart, so the place follows by counting those above: for 845 they
  // are 1000 down to 850, sixteen robots, which gives place 17. For 865 there are fourteen, giving
  // 15. A notice needs both a better place than before and a new place of 15 or higher up.
  const Step steps[] = {
      {"99 below the limit: not listed", kPointsLimit - 1, 0, false},
      {"a newcomer at 21: no notice", kPointsLimit, 21, false},
      {"21 to 17", 845, 17, false},
      {"17 to 15", 865, 15, true},
      {"15 to 15", 866, 15, false},
      {"15 to 3", 985, 3, true},
      {"3 to 4", 975, 4, false},
      {"4 to 16", 855, 16, false},
  };
  for (const Step& s : steps) {
    const size_t notices = me->notices().size();
    score(s.points);
    EXPECT_EQ(sys->getPlayerDailyRank(kPointsList, 7401), s.place) << s.name;
    ASSERT_EQ(me->notices().size(), notices + (s.notice ? 1 : 0)) << s.name;
    if (s.notice) {
      EXPECT_EQ(me->notices().back(),
                (std::pair<std::string, int32_t>{
                    "[Vip3]p7401以" + std::to_string(s.points) + "分升至第" + std::to_string(s.place) + "名", 198}))
          << s.name;
    }
  }

  // Newcomers: at 15 announced, at 16 not; a VIP level of 0 has no tag.
  auto at15 = seated(7402);
  auto at16 = seated(7403);
  // The order matters. 867 has fourteen robots above it and takes place 15; 863 then also has
  // player 7402 above it and lands at 16. The other way round, 863 would reach 15 first and be
  // announced.
  for (const auto& [id, points] : {std::pair{7402, 867}, std::pair{7403, 863}}) {
    record(id)->points->set(points);
    sys->broadcastGradeRank(kPointsList, *record(id), host.find_player(id).get());
  }
  pump();
  EXPECT_EQ(at15->notices(), (std::vector<std::pair<std::string, int32_t>>{{"p7402以867分升至第15名", 198}}));
  EXPECT_TRUE(at16->notices().empty());
  EXPECT_EQ(sys->getPlayerDailyRank(kPointsList, 7403), 16);
  // Player 7401 stands at 855 with fifteen robots above. The two newcomers make it seventeen, so
  // the place falls from 16 to 18.
  EXPECT_EQ(sys->getPlayerDailyRank(kPointsList, 7401), 18) << "pushed down, unannounced";
}

TEST_F(MediumRoom, TheLuckyListAnnouncesThePointsTotalAndAFullListTakesNoNewcomer) {
  auto me = seated(7501);
  record(7501)->points->set(777);
  record(7501)->singleMax->set(40);
  // The lucky list is ordered by the largest award, here 40, but the notice shows the points total
  // of 777.
  sys->broadcastGradeRank(kLuckyList, *record(7501), me.get());
  pump();
  EXPECT_EQ(me->notices(), (std::vector<std::pair<std::string, int32_t>>{{"p7501以777分升至第1名", 198}}));

  // 2 x 20 robots fill the points list: no newcomer until the rebuild.
  for (int i = 0; i < 2 * kListLength; ++i) (void)sys->addRankRobot(2, 9201 + i, 1, 1, 1, "r", 200 + i);
  pump();
  // Checks that the live list really stands at its upper bound of 40 entries; otherwise the
  // refusal below would prove nothing.
  ASSERT_EQ(sys->getDailyRank(kPointsList, 0).size(), static_cast<size_t>(2 * kListLength));
  // The stored total becomes 777 + 5000, far above the robots' 200 to 239. The score is kept in
  // the record and the database even though the full live list ignores it, which is what lets the
  // rebuild put the player first.
  award(7501, 5000);
  EXPECT_EQ(sys->getPlayerDailyRank(kPointsList, 7501), 0) << "a full list takes no newcomer";
  EXPECT_EQ(me->notices().size(), 1u) << "no rise: still first on the lucky list";
  // The rebuild is due only when more than 1800 s have passed, so exactly 1800 does nothing and
  // the next half second sets it off. It then reads the top 20 from the database, which brings the
  // list down from 40 entries.
  sys->heartbeat(1800.0);
  pump();
  EXPECT_EQ(sys->getPlayerDailyRank(kPointsList, 7501), 0) << "not at 1800 s";
  sys->heartbeat(0.5);
  pump();
  EXPECT_EQ(sys->getPlayerDailyRank(kPointsList, 7501), 1) << "the rebuild reads the stored records";
  EXPECT_EQ(sys->getDailyRank(kPointsList, 0).size(), static_cast<size_t>(kListLength));
}

// ---- corrections, robots and events ----------------------------------------------------

TEST_F(MediumRoom, CorrectionsReachACachedAStoredOrAStandByRecordThroughTheRoom) {
  auto me = seated(7601);
  award(7601, 300);
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday, 7602, 400, 80));
  const size_t notices = me->notices().size();
  bson_array_builder checks;
  // Type 1 sets the points and type 2 the largest single award. The value replaces the old one and
  // is not added: 300 becomes 1200. The three ids stand for a cached record, one that is only
  // stored, and one that does not exist yet.
  checks.push(bson_doc().add("check_id", 7601).add("check_type", 1).add("check_value", 1200));
  checks.push(bson_doc().add("check_id", 7602).add("check_type", 2).add("check_value", 90));
  checks.push(bson_doc().add("check_id", 7603).add("check_type", 1).add("check_value", 600));
  // Only the room document with these corrections may be there when recompute() reads it.
  world.clear_game(tbl_brinemor_room);
  world.put_game_doc(tbl_brinemor_room, bson_doc().add("room_id", kMediumRoom).add_array("CheatCheck", checks.doc()));
  logic_room* room = lobby->find_room(kMediumRoom);
  ASSERT_NE(room, nullptr);
  room->recompute();
  pump();

  EXPECT_EQ(record(7601)->points->get(), 1200);
  EXPECT_EQ(me->notices().size(), notices) << "corrections announce nothing";
  const auto known = stored(7602);
  ASSERT_EQ(known.size(), 1u);
  EXPECT_EQ(module_test::number_of(known[0], "singleMax"), 90.0);
  EXPECT_EQ(module_test::number_of(known[0], "points"), 400.0) << "the stored record's";
  const auto fresh = stored(7603);
  ASSERT_EQ(fresh.size(), 1u);
  // A player without any record gets a stand-by one: the id as its name, fixed head and frame
  // numbers and VIP 0. The corrected score is then put into it.
  EXPECT_EQ(fresh[0].get("nickName")->utf8(), "7603");
  EXPECT_EQ(module_test::number_of(fresh[0], "headid"), 1300.0);
  EXPECT_EQ(module_test::number_of(fresh[0], "frameid"), 1499.0);
  EXPECT_EQ(module_test::number_of(fresh[0], "viplv"), 0.0);
  EXPECT_EQ(module_test::number_of(fresh[0], "points"), 600.0);
  EXPECT_EQ(listed(kPointsList), (std::vector<int32_t>{7601, 7603})) << "a single award moves the lucky list only";
  EXPECT_EQ(sys->getPlayerDailyRank(kLuckyList, 7602), 2);
}

TEST_F(MediumRoom, RankRobotsOfTypeOneTakeTheLuckyListAndOfTypeTwoThePointsList) {
  scripted_names names;
  // The ids are drawn one a robot. Type 3 draws none, so 9301 and 9302 go to type 1, and 9303,
  // 9301 again and 0 go to type 2.
  names.ids = {9301, 9302, 9303, 9301, 0};
  rank_robot_names::plug(&names);
  const int want[][3] = {{3, 1, 300}, {1, 1, 60}, {1, 1, 50}, {2, 1, 700}, {2, 1, 800}, {2, 1, 900}};
  for (const auto& [type, count, value] : want) {
    play::fire(play::rank_robots_wanted{*sys, type, count, value, value, 0, 0});
    if (type == 3) {
      // Checked inside the loop, because the very next request creates 9301.
      EXPECT_FALSE(record(9301)) << "type 3 adds nothing";
    }
  }
  pump();
  ASSERT_TRUE(record(9301) && record(9302) && record(9303));
  EXPECT_EQ(record(9302)->singleMax->get(), 50);
  EXPECT_EQ(record(9302)->points->get(), 0);
  EXPECT_EQ(record(9303)->points->get(), 700);
  EXPECT_EQ(record(9303)->singleMax->get(), 0);
  // The second draw of 9301 finds the cached record: its points become 800 while its single award
  // of 60 stays. The same draw writes the failure line looked for below.
  EXPECT_EQ(record(9301)->points->get(), 800);
  EXPECT_EQ(record(9301)->singleMax->get(), 60) << "the cached robot keeps its other score";
  EXPECT_TRUE(record(9301)->isRobot->get());
  EXPECT_FALSE(sys->findPlayer(0)) << "robot id 0 adds nothing";
  EXPECT_EQ(listed(kLuckyList), (std::vector<int32_t>{9301, 9302}));
  EXPECT_EQ(listed(kPointsList), (std::vector<int32_t>{9301, 9303}));
  const auto lines = world.log().info_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "中级场 添加排行机器人失败 pid:9301"), lines.end());
  EXPECT_EQ(stored(9303).size(), 1u);
}

TEST_F(MediumRoom, HeadFramesReachOnlyARecordOfTodayAndItsEntries) {
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday, 7701, 500, 50));
  (void)sys->getDailyRank(kPointsList, 0);
  (void)sys->getDailyRank(kLuckyList, 0);
  pump();
  ASSERT_EQ(listed(kPointsList), (std::vector<int32_t>{7701}));
  auto p = add(7701);
  // The lists have been read and keep their entry, but the stored document is gone. The event must
  // find its record in the cache or the database, not in the lists.
  world.clear_game(tbl_brinemorMiddlePlayer);
  // The player has joined no room, so no record is cached and the event has to look for today's
  // document first.
  play::fire(play::head_frame_changed{*player(7701), 21, 22});
  pump();
  EXPECT_FALSE(record(7701)) << "no record of today: nothing";
  EXPECT_EQ(entry(kPointsList, 7701)->headid, 11) << "not even the rank entries";

  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday, 7701, 500, 50));
  play::fire(play::head_frame_changed{*player(7701), 21, 22});
  pump();
  ASSERT_TRUE(record(7701)) << "today's document is loaded";
  EXPECT_EQ(record(7701)->headid->get(), 21);
  EXPECT_EQ(entry(kPointsList, 7701)->headid, 21);
  EXPECT_EQ(entry(kLuckyList, 7701)->frameid, 22);
  // The event changes the record and both lists in memory but does not write. The new frame
  // reaches the database with the next minute store, due once more than 60 s have passed.
  EXPECT_EQ(module_test::number_of(stored(7701)[0], "frameid"), 12.0) << "stored at the next store";
  sys->heartbeat(60.0);
  EXPECT_EQ(module_test::number_of(stored(7701)[0], "frameid"), 12.0) << "not at 60 s";
  sys->heartbeat(0.5);
  EXPECT_EQ(module_test::number_of(stored(7701)[0], "frameid"), 22.0);
}

TEST_F(MediumRoom, RobotsAndTableChangesMakeNoRecordAndExitStoresEveryOne) {
  auto robot = add(7801, {.robot = true});
  auto changing = add(7803);
  play::fire(play::seat_asked{table(kMediumRoom, 1), robot.get(), kMediumRoom, 0});
  // The last value marks a change of tables, where the player is already in the room and no new
  // record is wanted.
  play::fire(play::seat_asked{table(kMediumRoom, 1), changing.get(), kMediumRoom, 1});
  pump();
  EXPECT_FALSE(record(7801)) << "a robot";
  EXPECT_FALSE(record(7803)) << "a change of tables";
  auto me = seated(7802);
  auto other = seated(7804, 0, kOrdinaryRoom);
  // Set directly, without a store, so exit() is the only step that can write them. Player 7804
  // sits in an ordinary room, which shows that exit covers records from other rooms too.
  record(7802)->points->set(70);
  record(7804)->singleMax->set(20);
  sys->exit();
  ASSERT_EQ(stored(7802).size(), 1u);
  EXPECT_EQ(module_test::number_of(stored(7802)[0], "points"), 70.0);
  ASSERT_EQ(stored(7804).size(), 1u);
  EXPECT_EQ(module_test::number_of(stored(7804)[0], "singleMax"), 20.0);
}

// ---- settlement ------------------------------------------------------------------------

class MediumSettlement : public MediumRoom {
 protected:
  void SetUp() override {
    MediumRoom::SetUp();
    clock_->set(kToday + 10 * 3600);
    world.clear_game(tbl_brinemorMiddleRoomRank);
    set_default_server(true);
    host.set_text("SendGiftPacksTitle1", "牛人榜奖励");
    host.set_text("SendGiftPacksContent1", "牛人榜%1%分第%2%名");
    host.set_text("SendGiftPacksTitle4", "幸运榜奖励");
    host.set_text("SendGiftPacksContent4", "幸运榜%1%分第%2%名");
    host.set_text("Mail_From", "系统");
    // Place 1 of the points list pays 500 tickets and two of item 7.
    auto& ranking = Fish_IntermediateRanking::instance()->getMapData();
    // The list is made of pairs of item and count: 500 of item 3 and two of item 7.
    ranking[1].mRewardList = {3, 500, 7, 2};
    // The first system was made in the base SetUp at noon, before the server role, the texts and
    // the reward were set. The tests start with one that begins after them.
    sys = restart();
  }
  void TearDown() override {
    // Set back here, before the base fixture is taken down, so that the tests that follow do not
    // run as the default server.
    set_default_server(false);
    MediumRoom::TearDown();
  }
  // Three players of yesterday on both lists: points 500, 400, 300, single awards 50, 40, 30.
  void three_of_yesterday() {
    // Both scores fall together, so a player's place is the same on both lists and equals the id
    // less 7900. The checks below depend on it.
    for (int i = 0; i < 3; ++i) {
      world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kYesterday, 7901 + i, 500 - 100 * i, 50 - 10 * i));
    }
  }
  std::vector<bson_doc> ranks(int type) {
    pump();
    return world.game_docs(tbl_brinemorMiddleRoomRank, bson_doc().add("rankType", type));
  }
  bool logged(const std::string& line) const {
    const auto lines = world.log().info_lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

TEST_F(MediumSettlement, TheDefaultServerSettlesYesterdaysListsOnceAndMailsEveryPlace) {
  three_of_yesterday();
  // A contribution above the 500 tickets of the first reward, so that the deduction leaves a
  // number to check: 800 - 500 = 300.
  world.put_game_doc(tbl_brinemor_player, bson_doc().add("player_id", 7901).add("ContributionValue", 800.0));
  const size_t mails_before = host.mails().size();
  world.log().clear();
  EXPECT_TRUE(sys->load());
  // load() only posts the first read. Each call of ranks() pumps, which drives the chain of
  // settled check, list read, mails and writes to its end.
  EXPECT_TRUE(ranks(kPointsList).size() == 3u && ranks(kLuckyList).size() == 3u);
  for (int type : {kPointsList, kLuckyList}) {
    const auto docs = ranks(type);
    ASSERT_EQ(docs.size(), 3u) << type;
    for (const bson_doc& doc : docs) {
      EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"genTime", "rankType", "playerId", "nickName", "rank", "score",
                                                        "vipLevel"}));
      EXPECT_EQ(doc.get("genTime")->date_ms(), kYesterday * 1000);
      const double rank = module_test::number_of(doc, "rank");
      EXPECT_EQ(module_test::number_of(doc, "playerId"), 7900 + rank);
      // The expected score follows from the place: place 1 gives 500 points or a single award of
      // 50, place 3 gives 300 or 30.
      EXPECT_EQ(module_test::number_of(doc, "score"), (type == kPointsList ? 600 - 100 * rank : 60 - 10 * rank));
      EXPECT_EQ(module_test::number_of(doc, "vipLevel"), 2.0);
    }
  }
  std::vector<std::string> keys;
  for (size_t i = mails_before; i < host.mails().size(); ++i) {
    const host::recorded_mail& mail = host.mails()[i];
    keys.push_back(mail.key);
    EXPECT_EQ(mail.kind, 134);
    EXPECT_EQ(mail.sender, "系统");
    // The key has the same form for both lists, so the place is taken from its end. Only the title
    // and the order of the mails tell the lists apart.
    const int place = std::stoi(mail.key.substr(std::string("room_2_rank_").size()));
    EXPECT_EQ(mail.player_id, 7900 + place);
    EXPECT_EQ(mail.title, i < mails_before + 3 ? "牛人榜奖励" : "幸运榜奖励");
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"room_2_rank_1", "room_2_rank_2", "room_2_rank_3", "room_2_rank_1",
                                            "room_2_rank_2", "room_2_rank_3"}));
  ASSERT_EQ(host.mails().size(), mails_before + 6);
  const host::recorded_mail& first = host.mails()[mails_before];
  EXPECT_EQ(first.content, "牛人榜500分第1名");
  ASSERT_EQ(first.items.size(), 2u) << "tickets and item 7";
  EXPECT_EQ(first.items[0].item_id, 3);
  EXPECT_EQ(first.items[0].count, 500);
  EXPECT_EQ(first.items[1].item_id, 7);
  EXPECT_EQ(host.mails()[mails_before + 3].content, "幸运榜50分第1名") << "the lucky list's score is the award";
  pump();
  const auto payer = world.game_docs(tbl_brinemor_player, bson_doc().add("player_id", 7901));
  ASSERT_EQ(payer.size(), 1u);
  EXPECT_EQ(module_test::number_of(payer[0], "ContributionValue"), 300.0) << "500 tickets lower the contribution";
  for (const char* line : {"中级场开始结算牛人榜", "中级场开始发放牛人榜奖励", "中级场发放牛人榜奖励完成", "中级场牛人榜结算完成",
                           "中级场开始结算幸运榜奖励", "中级场开始发放幸运榜奖励", "中级场幸运榜奖励结算完成"}) {
    EXPECT_TRUE(logged(line)) << line;
  }

  // A restart the same day finds both lists settled.
  sys = restart();
  world.log().clear();
  EXPECT_TRUE(sys->load());
  pump();
  EXPECT_EQ(host.mails().size(), mails_before + 6);
  EXPECT_EQ(ranks(kPointsList).size(), 3u);
  EXPECT_FALSE(logged("中级场开始结算牛人榜"));
  EXPECT_FALSE(logged("中级场开始结算幸运榜奖励"));
}

// A list's settled places are written after its mails: a stop between the two finds the
// day unsettled and mails it again.
TEST_F(MediumSettlement, EachListsMailsReachTheHostBeforeItsSettledPlacesAreWritten) {
  three_of_yesterday();
  // Must exist before load(), as it notes at each mail how many settled places are stored.
  const grade_rooms_test::places_at_mails probe(tbl_brinemorMiddleRoomRank);
  EXPECT_TRUE(sys->load());
  pump();
  // The points list's three mails find no stored place. The lucky list's three find three, those
  // of the points list, and none of their own. Writing a list before its mails would raise these
  // numbers.
  EXPECT_EQ(probe.places(), (std::vector<size_t>{0, 0, 0, 3, 3, 3})) << "the lucky list's after the points list's";
  EXPECT_EQ(ranks(kPointsList).size(), 3u);
  EXPECT_EQ(ranks(kLuckyList).size(), 3u);
}

TEST_F(MediumSettlement, TheCleanUpKeepsThreeDaysAndTodaysRecordsAndEmptiesTheLists) {
  three_of_yesterday();
  // These two documents stand on either side of the clean-up's boundary: four days old is removed,
  // three days old is kept.
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday - 4 * 86400, 7911, 900, 90));
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday - 3 * 86400, 7912, 900, 90));
  // A record made yesterday and one of today, both cached; today's live list holds an
  // entry no stored record backs.
  clock_->set(kYesterday + 23 * 3600);
  // Seated with the clock at 23:00 of yesterday, so the cached record gets yesterday's day. The
  // clock then goes on to today for the second player, whose record must outlive the clean-up.
  auto late = seated(7913);
  clock_->set(kToday + 10 * 3600);
  auto early = seated(7914);
  // Set directly and never stored, so the entry exists only in the live list. Reading today's
  // documents again cannot bring it back, which makes its absence proof that the lists were
  // emptied.
  record(7914)->points->set(800);
  sys->broadcastGradeRank(kPointsList, *record(7914), nullptr);
  pump();
  // Without this, the place of 0 expected after the clean-up could also mean that the entry was
  // never there.
  ASSERT_EQ(sys->getPlayerDailyRank(kPointsList, 7914), 1);

  EXPECT_TRUE(sys->load());
  pump();
  EXPECT_FALSE(record(7913)) << "yesterday's cached record is dropped";
  EXPECT_TRUE(record(7914));
  EXPECT_TRUE(stored(7911).empty()) << "four days ago";
  EXPECT_EQ(stored(7912).size(), 1u) << "three days ago";
  EXPECT_EQ(stored(7901).size(), 1u) << "yesterday's";
  EXPECT_EQ(sys->getPlayerDailyRank(kPointsList, 7914), 0) << "the lists are emptied and today's read again";
  for (int band = 0; band < 3; ++band) EXPECT_EQ(sys->getThreshold(kPointsList, band), 0);
}

TEST_F(MediumSettlement, AnEmptyLuckyListOrAnotherServerCleansNothing) {
  struct Case {
    const char* name;
    bool default_server;
    bool lucky_scores;
    bool points_settled;
  } cases[] = {
      {"an empty lucky list", true, false, true},
      {"not the default server", false, true, false},
  };
  for (const Case& c : cases) {
    world.clear_game(tbl_brinemorMiddlePlayer);
    world.clear_game(tbl_brinemorMiddleRoomRank);
    // The cache and lists of the case before would otherwise still be there after the collections
    // are cleared.
    sys = restart();
    set_default_server(c.default_server);
    // A single award of 0 is below the lucky limit of 10, so the player is on the points list
    // only. The second case keeps a proper lucky score, so that nothing but the server's role can
    // stop its settlement.
    world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kYesterday, 7921, 500, c.lucky_scores ? 50 : 0));
    world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday - 4 * 86400, 7922, 900, 90));
    clock_->set(kYesterday + 23 * 3600);
    // The second case uses ids 10 higher, since the players of the first are still seated in the
    // lobby.
    auto late = seated(7923 + (c.default_server ? 0 : 10));
    const int32_t late_id = 7923 + (c.default_server ? 0 : 10);
    clock_->set(kToday + 10 * 3600);
    auto early = seated(7925 + (c.default_server ? 0 : 10));
    const int32_t early_id = 7925 + (c.default_server ? 0 : 10);
    record(early_id)->points->set(800);
    sys->broadcastGradeRank(kPointsList, *record(early_id), nullptr);
    pump();
    const size_t mails_before = host.mails().size();
    world.log().clear();
    EXPECT_TRUE(sys->load()) << c.name;
    pump();
    EXPECT_EQ(ranks(kPointsList).size(), c.points_settled ? 1u : 0u) << c.name;
    EXPECT_TRUE(ranks(kLuckyList).empty()) << c.name;
    EXPECT_EQ(host.mails().size(), mails_before + (c.points_settled ? 1 : 0)) << c.name;
    EXPECT_EQ(logged("中级场幸运榜无数据结算"), c.default_server) << c.name;
    EXPECT_TRUE(record(late_id)) << c.name << ": yesterday's record stays";
    EXPECT_EQ(stored(7922).size(), 1u) << c.name << ": nothing removed";
    // Stored scores do not back this entry, so its place shows whether the lists were read again.
    // The default server does so even when an empty lucky list stops the removal of old records;
    // another server keeps the entry at place 1.
    EXPECT_EQ(sys->getPlayerDailyRank(kPointsList, early_id) == 1, !c.default_server)
        << c.name << ": only the default server reads today's lists again";
  }
}

// A failed "already settled?" read is asked again at a later tick, and both lists of the
// day are settled once.
TEST_F(MediumSettlement, AFailedSettledReadIsAskedAgainAtALaterTickAndTheDaySettlesOnce) {
  three_of_yesterday();
  const size_t mails_before = host.mails().size();
  // The next find to fail is the one that asks whether the day is already settled. An error must
  // not be taken for "not settled", or a day could be mailed twice, nor for "settled", or it would
  // be skipped.
  world.mongo().fail_next("find");
  EXPECT_TRUE(sys->load());
  EXPECT_TRUE(ranks(kPointsList).empty());
  EXPECT_TRUE(ranks(kLuckyList).empty());
  sys->heartbeat(grade::period_settlement::kRetryWait);
  // Each answer posts the next step of the chain, so the full settlement takes more rounds than
  // one pump() gives.
  for (int answer = 0; answer < 4; ++answer) pump();
  EXPECT_EQ(ranks(kPointsList).size(), 3u);
  EXPECT_EQ(ranks(kLuckyList).size(), 3u);
  const size_t mailed = host.mails().size() - mails_before;
  EXPECT_GE(mailed, 1u);
  // Further retry periods and another load() must not send anything. The number of mails is
  // compared with that after the first settlement.
  for (int tick = 0; tick < 3; ++tick) {
    sys->heartbeat(grade::period_settlement::kRetryWait);
    pump();
  }
  EXPECT_TRUE(sys->load());
  pump();
  EXPECT_EQ(host.mails().size() - mails_before, mailed) << "settled once";
}

TEST_F(MediumSettlement, TheLobbysNewDaySettlesTheDayThatEnded) {
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday, 7931, 500, 50));
  // Ten seconds past midnight the day to settle is the one before the clock's date, so the places
  // carry kToday as their day.
  clock_->set(kToday + 86400 + 10);
  lobby->new_day();
  pump();
  const auto docs = ranks(kPointsList);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0].get("genTime")->date_ms(), kToday * 1000);
  EXPECT_EQ(ranks(kLuckyList).size(), 1u);
  clock_->set(kNoon);
}

// ---- exchange --------------------------------------------------------------------------

constexpr int32_t kCostItem = 607;
constexpr int32_t kOtherCost = 608;
// Has an item row but is never given to a player, so a row costing it fails for lack of the item
// and not for a missing table row.
constexpr int32_t kUnheldCost = 609;
constexpr int32_t kAttrCreateTime = 37;  // the host attribute of the account creation time
constexpr int32_t kVipExp = 85;
constexpr int32_t kBooster = 219;

class MediumExchange : public MediumRoom {
 protected:
  void SetUp() override {
    MediumRoom::SetUp();
    auto& items = M_ItemCFG::instance()->getMapData();
    for (int32_t id : {kCostItem, kOtherCost, kUnheldCost, kVipExp, kBooster}) {
      M_ItemCFGData row{};
      row.mItemId = id;
      row.mItemCategory = 25;
      row.mItemGame = 1;
      row.mGoldValue = 10;
      // The boost in percent: 1600 points bring 160 more.
      if (id == kBooster) row.mParameter = {10};
      items[id] = row;
    }
    items[1] = M_ItemCFGData{};
    items[1].mItemId = 1;
    items[1].mItemCategory = 1;
    items[1].mGoldValue = 1;
    // Items without a row. The refusal test names 799 in a fixed reward and relies on its absence.
    for (int32_t absent : {32, 33, 50, 51, 220, 799}) items.erase(absent);
    // The K of the points bonus. The bonus counts only for points above it, so a base of 900 gets
    // none.
    Fish_BaseInfo::instance()->getMapData()["IntermeK"] = Fish_BaseInfoData{"IntermeK", 1000};
    auto& vip = Fish_IntermediateVipExchange::instance()->getMapData();
    vip.clear();
    // For VIP 0: at most 100 experience from chance rewards, a chance of 2000 out of 10000, and a
    // decay of 150 to store after a win.
    vip[1] = Fish_IntermediateVipExchangeData{1, 0, 100, 2000, 150};
    auto& bonus = Fish_RankPointParam::instance()->getMapData();
    bonus.clear();
    bonus[1] = Fish_RankPointParamData{1, 2, 0, 2, 0, 2000, 1600};  // contribution from 0: +20 %, at most 1600
    bonus[2] = Fish_RankPointParamData{2, 2, 0, 1, 1, 500, 1};      // from the first exchange: +5 %, no cap
    bonus[3] = Fish_RankPointParamData{3, 6, 0, 1, 1, 9000, 1};     // another room's
  }
  // An exchange row of `id` costing `cost` × `count`, paying 1 gold, with `points` as every
  // points list.
  static Fish_IntermediateExchangeData row(int32_t id, int32_t cost, int32_t count, std::vector<int> points = {}) {
    Fish_IntermediateExchangeData r{};
    r.mID = id;
    r.mitemId = {cost};
    r.mitemcount = {count};
    r.mfixedReward = {1, 1};
    // Which of the six lists applies depends on the player's gear. Giving them all the same
    // content makes the result independent of it; the gear test fills them differently.
    for (std::vector<int>* list : {&r.mNewGiftIntegral, &r.mNewIntegral, &r.mGiftIntegral, &r.mComIntegral,
                                   &r.mNorIntegral, &r.mOnListWeight}) {
      *list = points;
    }
    return r;
  }
  void use_rows(const std::vector<Fish_IntermediateExchangeData>& rows) {
    auto& table = Fish_IntermediateExchange::instance()->getMapData();
    table.clear();
    for (const auto& r : rows) table[r.mID] = r;
    sys = restart();
  }
  // A player registered today seated in room 2 (the one before it left) holding `items`.
  fish_space::logic_player& holder(int64_t id, const std::vector<std::pair<int32_t, int64_t>>& items) {
    // Sends the earlier holder away so that one holder at a time sits in the room. A test that
    // needs two players there must seat the second itself.
    if (last_holder_ != 0) lobby->player_leave(last_holder_);
    last_holder_ = id;
    auto p = add(id);
    // One hour before noon of the set day, so the account counts as registered today.
    p->set_attribute(kAttrCreateTime, kNoon - 3600);
    EXPECT_EQ(lobby->join_room(id, kMediumRoom, 1), 1) << id;
    pump();
    for (const auto& [item, count] : items) EXPECT_TRUE(player(id)->add_item(item, count, 0, ""));
    return *player(id);
  }
  int64_t last_holder_ = 0;
};

// The points given through the item path, as the score items it hands on.
std::vector<std::vector<int64_t>> g_points_given;
void take_points(play::score_item_received& item) {
  g_points_given.push_back({item.item_id, item.count, item.reason});
}

TEST_F(MediumExchange, PointsAboveKRiseByBothBonusesAreCappedAndBoosted) {
  struct Case {
    const char* name;
    int base;
    bool booster;
    std::pair<int, int> parts;
    // With a base of 1500, the 500 points above K rise by 20 % + 5 %, that is by 125, to 1625. The
    // cap of 1600 cuts this, and the boost of 10 % is then taken from the capped value: 160, in
    // total 1760. The boost is therefore allowed to pass the cap.
    int64_t given;
  } cases[] = {
      {"1625 capped to 1600, boosted by 10 %", 1500, true, {1600, 160}, 1760},
      {"no boost item", 1500, false, {1600, 0}, 1600},
      {"below K no bonus", 900, false, {900, 0}, 900},
  };
  play::subscription listen = play::subscribe(&take_points);
  int64_t id = 8000;
  for (const Case& c : cases) {
    // After the item id comes a triple whose first two numbers are equal, so the points drawn are
    // exactly the base.
    use_rows({row(1, kCostItem, 1, {kPointsItem, c.base, c.base, 1})});
    g_points_given.clear();
    // A new player for each case, so that every exchange is a first one and the daily count starts
    // at zero.
    fish_space::logic_player& p = holder(++id, {{kCostItem, 1}});
    if (c.booster) {
      EXPECT_TRUE(p.add_item(kBooster, 1, 0, ""));
    }
    fish_medium_grade::MediumExchangeRecords records;
    ASSERT_EQ(sys->exchange(&p, 1, 0, records), 1) << c.name;
    ASSERT_EQ(records.points.size(), 1u) << c.name;
    EXPECT_EQ(records.points[0], c.parts) << c.name;
    EXPECT_EQ(g_points_given, (std::vector<std::vector<int64_t>>{{kPointsItem, c.given, 89}})) << c.name;
    pump();
    // The exchange hands its points over as an item, so they pass through the same steps as an
    // award and end up in the day's record, boost included.
    EXPECT_EQ(sys->getPlayerPoints(static_cast<int32_t>(id)), c.given) << c.name << ": the points reach the record";
    EXPECT_EQ(p.MediumExchangeDailyTimes().get(), 1) << c.name;
    const auto lines = world.log().info_lines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find("兑换次数:1 ") != std::string::npos; }),
              lines.end())
        << c.name << ": the first exchange of the day counts 1";
    EXPECT_EQ(records.item_deltas, (std::map<int32_t, int64_t>{{1, 1}, {kCostItem, -1}})) << c.name;
  }
}

TEST_F(MediumExchange, TheWalkGoesFromTheNumberOfRowsDownAndRepeatsEachWhilePaid) {
  use_rows({row(1, kCostItem, 10), row(2, kCostItem, 100), row(3, kOtherCost, 1), row(4, kUnheldCost, 1),
            row(7, kCostItem, 1)});
  // Five rows mean the walk tries ids 5 to 1 and never sees 7. There is no row 5, row 4 costs an
  // item not held, row 3 is paid once, row 2 needs 100 of the 25 held, and row 1 takes 10 twice
  // and leaves 5.
  fish_space::logic_player& p = holder(8101, {{kCostItem, 25}, {kOtherCost, 1}});
  fish_medium_grade::MediumExchangeRecords records;
  EXPECT_EQ(sys->checkExchange(&p, records), 1);
  EXPECT_EQ(records.exchange_ids, (std::vector<int>{3, 1, 1})) << "ids 5 to 1: row 7 never, row 1 twice";
  EXPECT_EQ(records.item_deltas.at(kCostItem), -20);
  // The records passed in already book 20 of the cost item, and a further exchange has to count
  // them: 5 are left and row 1 needs 10. Passing fresh records here would lose that.
  EXPECT_EQ(sys->exchange(&p, 1, 0, records), 86) << "25 - 20 held";
  EXPECT_TRUE(records.points.empty()) << "rows without points lists give no points";
  // The daily count stays at 0 because these rows give no points, while the total count takes in
  // all three exchanges.
  EXPECT_EQ(p.MediumExchangeDailyTimes().get(), 0);
  EXPECT_EQ(p.MediumExchangeTimes().get(), 3);

  auto elsewhere = add(8102);
  ASSERT_EQ(lobby->join_room(8102, kOrdinaryRoom, 1), 1);
  // Enough for row 1, so the refusal can only come from the room.
  ASSERT_TRUE(player(8102)->add_item(kCostItem, 25, 0, ""));
  fish_medium_grade::MediumExchangeRecords none;
  EXPECT_EQ(sys->checkExchange(player(8102).get(), none), 0) << "outside room 2";
  EXPECT_TRUE(none.exchange_ids.empty());
  EXPECT_EQ(sys->checkExchange(nullptr, none), 0);
}

TEST_F(MediumExchange, TheChanceRewardUsesTheVipRowTheStoredDecayAndTheExperienceCap) {
  struct Case {
    const char* name;
    std::vector<int> chance_row;
    int16_t decay_before;
    int32_t vip_exp_before;
    bool won;
    int16_t decay_after;
  } cases[] = {
      {"the VIP row's 2000 less a stored 2000: never", {kVipExp, 5, 0, 300}, 2000, 0, false, 2000},
      {"2000 less -9000: always, the VIP row's decay stored", {kVipExp, 5, 0, 300}, -9000, 0, true, 150},
      {"capped by the VIP row's Experience", {kVipExp, 5, 0, 300}, -9000, 96, false, -9000},
      {"a chance of 0 never wins", {kCostItem, 5, 1, 300}, 1, 0, false, 1},
      {"above 10000 always", {kCostItem, 5, 10001, 300}, 0, 0, true, 300},
      {"three values give none", {kCostItem, 5, 10001}, 0, 0, false, 0},
  };
  int64_t id = 8200;
  for (const Case& c : cases) {
    Fish_IntermediateExchangeData r = row(1, kOtherCost, 1);
    r.mprobabilityReward = c.chance_row;
    use_rows({r});
    fish_space::logic_player& p = holder(++id, {{kOtherCost, 1}});
    fish_space::check_map& decays = p.get_check_map(fish_space::player_field::VipexpDecayRateCheck);
    (void)decays.set_check(1, c.decay_before);
    p.VipexpRewardCount().set(c.vip_exp_before);
    fish_medium_grade::MediumExchangeRecords records;
    // The exchange succeeds whether or not the chance reward is won. The flag records the outcome
    // either way, the reward only a win.
    ASSERT_EQ(sys->exchange(&p, 1, 0, records), 1) << c.name;
    EXPECT_EQ(records.special_flags, (std::vector<int>{c.won ? 1 : 0})) << c.name;
    EXPECT_EQ(records.special_rewards.size(), c.won ? 1u : 0u) << c.name;
    EXPECT_EQ(decays.get_check(1), c.decay_after) << c.name;
    if (c.won && c.chance_row[0] == kVipExp) {
      EXPECT_EQ(records.item_deltas.at(kVipExp), 5) << c.name;
      EXPECT_EQ(p.VipexpRewardCount().get(), 5) << c.name;
    }
  }
}

TEST_F(MediumExchange, TheGearPicksThePointsList) {
  Fish_IntermediateExchangeData r = row(1, kOtherCost, 1);
  r.mNorIntegral = {kPointsItem, 11, 11, 1};
  r.mOnListWeight = {kPointsItem, 66, 66, 1};
  // Five values are not an item id followed by whole triples, so this list is malformed on
  // purpose. Neither player's gear selects it.
  r.mNewIntegral = {kPointsItem, 22, 22, 1, 23};  // not a triple more
  use_rows({r});
  fish_space::logic_player& off_list = holder(8301, {{kOtherCost, 1}});  // no recharge: gear 6
  // Seated by hand, since holder() would make the first player leave the lobby, and both have to
  // exchange from room 2. The recharge is set before the seat.
  auto listed = add(8302);
  listed->set_recharge(1, 500);  // gear 5
  ASSERT_EQ(lobby->join_room(8302, kMediumRoom, 1), 1);
  ASSERT_TRUE(player(8302)->add_item(kOtherCost, 1, 0, ""));
  for (const auto& [p, points] : {std::pair{&off_list, 66}, std::pair{player(8302).get(), 11}}) {
    fish_medium_grade::MediumExchangeRecords records;
    ASSERT_EQ(sys->exchange(p, 1, 0, records), 1);
    ASSERT_EQ(records.points.size(), 1u);
    EXPECT_EQ(records.points[0].first, points);
  }
}

TEST_F(MediumExchange, RefusalsLeaveTheRecordsAndCountersAndAnExchangeCountsForTheRoomAndThePlayer) {
  Fish_IntermediateExchangeData broken = row(2, kOtherCost, 1);
  // The first pair is valid and the second names an item without a row. The refusal must come
  // before anything is booked, or the cost would be taken for a reward that cannot be given.
  broken.mfixedReward = {1, 1, 799, 1};
  Fish_IntermediateExchangeData first = row(1, kOtherCost, 1);
  first.mprobabilityReward = {kVipExp, 5, 10001, 0};
  use_rows({first, broken});
  fish_space::logic_player& p = holder(8401, {{kOtherCost, 2}});
  fish_medium_grade::MediumExchangeRecords records;
  // An earlier booking in the same records, which a refused exchange must leave as it is.
  records.item_deltas[kCostItem] = -3;
  const std::map<int32_t, int64_t> before = records.item_deltas;
  EXPECT_EQ(sys->exchange(&p, 2, 0, records), 2) << "a fixed reward without an item row";
  EXPECT_EQ(records.item_deltas, before) << "the cost is not booked";
  EXPECT_EQ(sys->exchange(&p, 9, 0, records), 0) << "no row";
  EXPECT_TRUE(records.exchange_ids.empty());
  EXPECT_EQ(p.MediumExchangeTimes().get(), 0);
  logic_room* room = lobby->find_room(kMediumRoom);
  ASSERT_NE(room, nullptr);
  // Taken after the refusals and compared as a difference, so the test does not depend on where
  // the room's counter started.
  const int64_t counted = room->get_counter(room_counter::DailyExchangeCount);

  world.clear_log("pumpRoomExchange");
  ASSERT_EQ(sys->exchange(&p, 1, 0, records), 1);
  EXPECT_EQ(p.MediumExchangeTimes().get(), 1);
  // A second counter of the player beside MediumExchangeTimes; a successful exchange has to raise
  // both.
  EXPECT_EQ(p.MediumExexchangeTimes().get(), 1);
  EXPECT_EQ(room->get_counter(room_counter::DailyExchangeCount), counted + 1);
  const auto first_stat = world.log_docs("pumpRoomExchange", bson_doc().add("playerId", 8401));
  ASSERT_EQ(first_stat.size(), 1u) << "the first exchange of a player registered today";
  EXPECT_EQ(module_test::number_of(first_stat[0], "firstExchange"), 1.0);
  EXPECT_EQ(module_test::number_of(first_stat[0], "roomId"), 2.0);
  // The daily step writes the room's counters to the log, and the last document of the room is the
  // one it has just written.
  room->daily();
  const auto day = world.log_docs("brinemorEveryDay", bson_doc().add("ROOMID", kMediumRoom));
  ASSERT_FALSE(day.empty());
  EXPECT_EQ(module_test::number_of(day.back(), "DailyExchangeCount"), static_cast<double>(counted + 1));
}

}  // namespace
}  // namespace medium_grade_test

// The mythical-beasts room's system over room 9 of the grade rooms' fixture set, its reads
// and writes through the game database's worker: the players' records of the day and
// their documents, the profile events, the rank robots and the room's corrections, today's
// list with its bands and rise notice, the points award, the default server's settlement
// with its mails, the 60 s and 1800 s timers and the exit. The clock is set; ranking, gift
// and item rows are filled in memory.
#include <gtest/gtest.h>

#include "fish_logic.pb.h"
#include "fish_mythical_palace.pb.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/base/rank_robot_names.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/spawn/normal_out_fish.h"
#include "game_brinemor/spawn/out_fish_mgr.h"
#include "game_brinemor/systems/grade_room.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_records.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_sys.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_rankpointparam.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_therioneventweightcfg.h"
#include "game_brinemor/tables/fish_therionintegralcfg.h"
#include "game_brinemor/tables/fish_therionlevelcfg.h"
#include "game_brinemor/tables/fish_therionrankingcfg.h"
#include "game_brinemor/tables/fish_theriontreasurecfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "grade_rooms_fixture.h"
#include "module_world.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_baseinfocfg.h"
#include "sshare/tables/m_giftrewardcfg.h"
#include "sshare/tables/m_itemcfg.h"
#include "task_counters.h"

namespace mythical_grade_test {
namespace {

using fish_mythical_grade::MythicalGradeSys;
using fish_mythical_grade::PointsRankPlayer;
using grade_rooms_test::kMythicalRoom;

// Local midnights in seconds. The fixture's clock stands at kNoon, so a document whose genTime is
// kToday belongs to the running day, and kYesterday is the day that a start-up settlement pays
// out.
const int64_t kToday = module_test::local_time(2026, 3, 10);
const int64_t kYesterday = module_test::local_time(2026, 3, 9);
const int64_t kNoon = module_test::local_time(2026, 3, 10, 12);
// Goes into ranking row 1 through fill_tables() as the least total that enters the day's list: 50
// is listed and 49 is not. It has nothing to do with kThreshold, which only the points award asks
// for.
constexpr int32_t kLimit = 50;
constexpr int32_t kThreshold = 100;  // "TherionIntegral"
// The places are filled in order with the VIP tag, the nickname, the total and the new place, so a
// VIP 2 player who rises to place 15 with 310 points gives "[Vip2]" and the name, followed by
// 以310分升至第15名.
constexpr const char* kNotice = "%1%%2%以%3%分升至第%4%名";

// BSON dates count milliseconds while the test's times are in seconds. That is why the date_ms()
// checks further down compare with a day multiplied by 1000.
bson_date date_of(int64_t seconds) { return bson_date{seconds * 1000}; }

// A stored record of the day, without "playerId" for id 0.
bson_doc record_doc(int64_t day, int32_t id, int32_t zhuQue, int32_t baiHu = 0, int64_t modified = 0,
                    int8_t claimed = 0, bool robot = false) {
  bson_doc doc;
  // A modified time of 0 stands for the day's own midnight. Pass a real time when two equal totals
  // must be ordered, because the list sorts those by pointModifyTime.
  doc.add("genTime", date_of(day)).add("pointModifyTime", date_of(modified == 0 ? day : modified));
  if (id != 0) doc.add("playerId", id);
  // The total is worked out from the two given scores so that a stored record never contradicts
  // itself. The fixed viplv 2, headid 11, frameid 12 and the "p" name let a test tell a value
  // taken from the document from one taken from the live player.
  return doc.add("zhuQuePoints", zhuQue)
      .add("caiShenPoints", 0)
      .add("baiHuPoints", baiHu)
      .add("totalPoints", zhuQue + baiHu)
      .add("receivedPointsAwardCount", static_cast<int>(claimed))
      .add("viplv", 2)
      .add("isRobot", robot)
      .add("headid", 11)
      .add("frameid", 12)
      .add("nickName", "p" + std::to_string(id));
}

// Keeps the order of the fields, so a comparison with a literal list checks the written layout as
// well as the names. "_id" is left out because it is not one of the record's own fields.
std::vector<std::string> keys_of(const bson_doc& doc) {
  std::vector<std::string> keys;
  for (const bson_elem& e : doc.elements()) {
    if (e.key() != "_id") keys.emplace_back(e.key());
  }
  return keys;
}

// Gives the player ids from place 1 downwards. A null list, which the system returns while it has
// none for the day, comes out as an empty vector, so a caller who must tell the two apart has to
// check the pointer itself.
std::vector<int32_t> listed_ids(const fish_mythical_grade::DailyRank* list) {
  std::vector<int32_t> ids;
  if (list) {
    for (const auto& e : *list) ids.push_back(e->playerId);
  }
  return ids;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The statistics records of kind 47 fired, as their ints.
std::vector<std::vector<int>> g_stats;
// A subscriber that reads the record's buffer as a row of 4-byte ints and keeps it in g_stats when
// the first int is 47. Bytes left over at the end, fewer than 4, are ignored.
void take_statistics(play::statistics& record) {
  // The buffer belongs to the fired record and is shared with whoever else reads it, so the
  // position is remembered here and put back by the seek below. Without that, a later reader would
  // start at the end.
  const int at = record.buffer.getPosition();
  record.buffer.rewind();
  std::vector<int> ints;
  while (record.buffer.getPosition() + 4 <= record.buffer.getSize()) ints.push_back(record.buffer.readInt());
  record.buffer.seek(at, 0);
  if (!ints.empty() && ints[0] == 47) g_stats.push_back(ints);
}

// The rank robots' identities, scripted by the test.
class scripted_names final : public rank_robot_names {
 public:
  // Hands out the scripted ids one at a time in their order and returns false once they are used
  // up. The three remaining outputs are left as the caller set them. Since next_ never goes back,
  // an id is given only once per object.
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

// Fixture for the room's system with a real database worker behind it. Reads and writes are only
// posted by the calls under test, and their answers reach the system when pump() runs, so a test
// chooses whether it looks at the state before or after an answer. Each test starts with emptied
// collections, a clock fixed at noon and a newly made system.
class MythicalRoom : public grade_rooms_test::GradeRoomsTest {
 protected:
  // The start-up's order: the lobby, the system's init, then the rooms' binding step.
  void SetUp() override {
    // Names SeatingTest directly, so a SetUp of GradeRoomsTest itself would be bypassed, while
    // TearDown below does go through GradeRoomsTest. The steps that this room needs are spelled
    // out here instead.
    SeatingTest::SetUp();
    clock_ = std::make_unique<module_test::ScopedClock>(kNoon);
    fill_tables(30);
    // The database outlives a single test, so records and settled places from an earlier one must
    // go first. A leftover settled place for yesterday would make the settlement believe that the
    // day is already done.
    for (const std::string* c : {&tbl_brinemorMythicalPlayer, &tbl_brinemorMythicalRoomRank}) world.clear_game(*c);
    world.clear_log(tbl_pumpMythicalRoomEventTrigger);
    host.set_text("BCTherionRanK", kNotice);
    host.set_text("TherionPacksTitle7", "神兽场排名奖励");
    host.set_text("Mail_From", "系统");
    // %1% takes the total and %2% the place, so 500 points at place 1 read 您以500分获得第1名.
    host.set_text("TherionPacksContent7", "您以%1%分获得第%2%名");
    db_ = db_game::get_instance();
    worker_ = std::make_unique<db_worker>(*db_);
    worker_->start();
    // The worker has to be attached before restart(), because the system's init and the requests
    // that follow go through the database object to whichever worker is set there.
    db_->set_worker(worker_.get());
    sys = restart();
    lobby->bind_rooms();
    g_stats.clear();
  }
  void TearDown() override {
    // The plugged source is a local object of the test body and is already destroyed by now, so
    // the global pointer to it has to be cleared before anything can ask for another robot.
    rank_robot_names::plug(nullptr);
    set_default_server(false);
    GlobalSysMgr::get_instance()->remove_sys(sys);
    sys.reset();
    // Detached before it is stopped, so that the database object, a singleton which stays, keeps
    // no pointer to a worker that has ended.
    db_->set_worker(nullptr);
    worker_->stop();
    clock_.reset();
    GradeRoomsTest::TearDown();
  }

  // Ranking rows up to place `last`: place 1 gives 50 and 100 tickets (item 3), the others
  // gold; the award's threshold and gift (gold and diamonds); the award's items.
  static void fill_tables(int last) {
    // Rewrites the shared tables in memory. Rewards are flat lists of item and count, so {3, 50,
    // 3, 100} is item 3 twice, 50 and then 100. The parameter `last` is the last ranked place and
    // so also decides how long a day's list may grow. A system made before the call needs a
    // restart to be tested against the new rows.
    auto& ranking = Fish_TherionRankingCFG::instance()->getMapData();
    ranking.clear();
    ranking[1] = Fish_TherionRankingCFGData{1, 1, 1, {3, 50, 3, 100}, kLimit};
    ranking[2] = Fish_TherionRankingCFGData{2, 2, last, {1, 1000, 7}, 0};  // an odd last value
    Fish_BaseInfo::instance()->getMapData()["TherionIntegral"] = Fish_BaseInfoData{"TherionIntegral", kThreshold};
    M_GiftRewardCFGData gift{};
    // One unit of the award: the two lists run in parallel, so item 1 comes 1000 times and item 2
    // comes 5 times. Claiming two units gives 2000 gold and 10 diamonds.
    gift.mRewardType = 11;
    gift.mItemId = {1, 2};
    gift.mItemCount = {1000, 5};
    M_GiftRewardCFG::instance()->getMapData()[11] = gift;
    M_ItemCFGData diamond{};
    diamond.mItemId = 2;
    diamond.mItemCategory = 2;
    diamond.mItemGame = 1;
    M_ItemCFG::instance()->getMapData()[2] = diamond;
    for (int id : {115, 116, 223}) {
      M_ItemCFGData row{};
      row.mItemId = id;
      row.mItemCategory = 4;
      row.mItemGame = 1;  // a bag item
      M_ItemCFG::instance()->getMapData()[id] = row;
    }
  }

  // A new system, as after a start: registered and its init run.
  boost::shared_ptr<MythicalGradeSys> restart() {
    // Stands for a process restart within a test: the cached records, the list, the counters and
    // the timers go with the old object, while the database keeps its documents. The caller must
    // store the result in `sys`, since TearDown unregisters that pointer.
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    // The manager finds a system by its type, so the old one is taken out first and a lookup
    // cannot return it any more.
    if (auto old = systems.find_sys(MythicalGradeSys::sys_type())) systems.remove_sys(old);
    auto made = boost::make_shared<MythicalGradeSys>();
    systems.regedit_sys(made);
    made->init();
    pump();
    return made;
  }

  // Until the worker has answered every read and written every write posted so far,
  // the answers' own requests included.
  void pump() {
    // An answer may post a request of its own, so one pass is not enough. Each round lets the
    // worker finish, waits at most 200 × 2 ms for the waiting count to reach 0 and then delivers
    // the answers on this thread. Four rounds cover a chain of four steps; a longer one needs a
    // second call. The ASSERT leaves only pump(), not the test that called it.
    for (int round = 0; round < 4; ++round) {
      ASSERT_TRUE(worker_->settle_all(std::chrono::seconds(20)));
      for (int i = 0; i < 200 && worker_->waiting() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      worker_->pump();
    }
  }

  // A player of the lobby seated in room 9 (its record made by the seat), its stored
  // document taken.
  boost::shared_ptr<host::host_player> seated(int64_t id, int32_t vip = 0) {
    // Joining the room makes the record, and pump() then delivers the answer for its stored
    // document. A test that wants to act between these two steps calls add() and join_room()
    // itself and leaves the pump for later.
    auto p = add(id, {.vip = vip});
    EXPECT_EQ(lobby->join_room(id, kMythicalRoom, 1), 1) << id;
    pump();
    return p;
  }
  // Looks in the system's cache only, so the result is null for a player who has left the room or
  // was never in it, even when the database holds a document.
  std::shared_ptr<PointsRankPlayer> record(int64_t id) const { return sys->findPlayer(static_cast<int32_t>(id)); }
  std::vector<bson_doc> stored(int32_t id) {
    // Writes still on their way are finished first, so the result shows what the calls so far have
    // stored. Don't use this helper where the point is that an answer has not been delivered yet;
    // read the collection directly there.
    pump();
    return world.game_docs(tbl_brinemorMythicalPlayer, bson_doc().add("playerId", id));
  }
  size_t record_writes() const {
    // Counts the update commands sent since the last clear_commands(). The name is searched with
    // its quotation marks so that a collection whose name merely contains this one is not counted.
    size_t n = 0;
    for (const std::string& c : world.mongo().commands("update")) {
      if (c.find("\"" + tbl_brinemorMythicalPlayer + "\"") != std::string::npos) ++n;
    }
    return n;
  }

  std::unique_ptr<module_test::ScopedClock> clock_;
  db_game* db_ = nullptr;
  std::unique_ptr<db_worker> worker_;
  boost::shared_ptr<MythicalGradeSys> sys;
};

// ---- records ---------------------------------------------------------------------------

TEST_F(MythicalRoom, ARecordKeepsEachBeastsBestOfTheDayAndNeverWritesATotalOfZero) {
  // The three scores are passed as zhuQue, baiHu and caiShen, and each keeps its own best. 30 is
  // followed by a lower 20, which changes nothing, and then 40 and 5 are added to the kept 30,
  // giving a total of 75.
  auto me = seated(9001, 3);
  ASSERT_TRUE(record(9001));
  EXPECT_EQ(record(9001)->nickName->get(), me->get_nickname());
  EXPECT_EQ(record(9001)->viplv->get(), 3);
  EXPECT_TRUE(stored(9001).empty()) << "a total of 0 is never written";
  play::subscription stats = play::subscribe(&take_statistics);

  sys->addPoints(me.get(), 30, 0, 0);
  ASSERT_EQ(stored(9001).size(), 1u);
  // Forgets the write of the first 30 points, so that the count below belongs to the offer of 20
  // alone.
  world.mongo().clear_commands();
  sys->addPoints(me.get(), 20, 0, 0);
  pump();
  EXPECT_EQ(record_writes(), 0u) << "a smaller offer stores nothing";
  sys->addPoints(me.get(), 0, 40, 5);
  // The statistics record is fired for each call, also for the one that stored nothing, and
  // carries the total after the call: 30, again 30, then 75.
  EXPECT_EQ(g_stats, (std::vector<std::vector<int>>{{47, 8, 9001, 30}, {47, 8, 9001, 30}, {47, 8, 9001, 75}}));
  EXPECT_EQ(sys->getPlayerDailyRank(9001), 0) << "30 was below the limit; today's list is being read";
  pump();
  EXPECT_EQ(sys->getPlayerDailyRank(9001), 1);
  ASSERT_NE(sys->getDailyRank(0), nullptr);
  EXPECT_EQ(sys->getDailyRank(0)->front()->totalPoints, 75);

  const auto doc = stored(9001);
  ASSERT_EQ(doc.size(), 1u);
  // The exact order of the fields is part of the check, because keys_of() keeps it. A field added
  // to the stored record has to be added here at the same position.
  EXPECT_EQ(keys_of(doc[0]),
            (std::vector<std::string>{"playerId", "genTime", "pointModifyTime", "zhuQuePoints", "caiShenPoints",
                                      "baiHuPoints", "totalPoints", "receivedPointsAwardCount", "viplv", "isRobot",
                                      "headid", "frameid", "nickName"}));
  EXPECT_EQ(doc[0].get("genTime")->date_ms(), kToday * 1000);
  EXPECT_EQ(module_test::number_of(doc[0], "zhuQuePoints"), 30.0);
  EXPECT_EQ(module_test::number_of(doc[0], "baiHuPoints"), 40.0);
  EXPECT_EQ(module_test::number_of(doc[0], "totalPoints"), 75.0);
}

// A profile event changes a record that is already cached and, if the player is listed, the copy
// in today's list as well. It must not create a record, or any player of the lobby would get one
// without ever entering the room.
TEST_F(MythicalRoom, ProfileEventsTouchCachedRecordsOnlyAndRobotsComeForKindThreeOnly) {
  auto me = seated(9011, 1);
  auto elsewhere = add(9012, {.vip = 1});
  play::fire(play::vip_changed{elsewhere.get(), 0, 7});
  play::fire(play::head_frame_changed{*player(9012), 21, 22});
  EXPECT_FALSE(record(9012)) << "events make no record";

  record(9011)->viplv->set(1, false);
  play::fire(play::seat_asked{table(kMythicalRoom, 1), me.get(), kMythicalRoom, 1});
  EXPECT_EQ(record(9011)->viplv->get(), 1) << "a table change touches nothing";
  // Exactly the limit is enough to be listed, which gives the head event below an entry of today's
  // list to update.
  sys->addPoints(me.get(), kLimit, 0, 0);
  pump();
  play::fire(play::vip_changed{me.get(), 0, 7});
  play::fire(play::head_frame_changed{*player(9011), 21, 22});
  EXPECT_EQ(record(9011)->viplv->get(), 7);
  EXPECT_EQ(record(9011)->headid->get(), 21);
  EXPECT_EQ(record(9011)->frameid->get(), 22);
  EXPECT_EQ(sys->getDailyRank(0)->front()->headid, 21) << "and today's entry";

  ASSERT_EQ(me->notices().size(), 1u) << "the day's first entry";
  scripted_names names;
  names.ids = {9801, 9802};
  rank_robot_names::plug(&names);
  // Kind 4 must not even draw a name. Had it taken one, 9801 would be used up and the request of
  // kind 3 below would not find both ids.
  play::fire(play::rank_robots_wanted{*sys, 4, 1, 60, 60, 0, 0});
  EXPECT_FALSE(record(9801)) << "another room's kind";
  play::fire(play::rank_robots_wanted{*sys, 3, 2, 60, 60, 0, 0});
  ASSERT_TRUE(record(9801) && record(9802));
  EXPECT_TRUE(record(9801)->isRobot->get());
  EXPECT_EQ(record(9801)->zhuQuePoints->get(), 60);
  EXPECT_EQ(record(9801)->totalPoints->get(), 60);
  EXPECT_EQ(stored(9801).size(), 1u);
  const std::vector<int32_t> listed = listed_ids(sys->getDailyRank(0));
  // Two robots with 60 points each and the player with 50, so the player is pushed from place 1 to
  // place 3.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed.back(), 9011) << "below the robots' 60";
  EXPECT_EQ(me->notices().size(), 1u) << "robots announce nothing";

  // Leaving stores the record and takes it out of the cache.
  play::fire(play::player_left{9011});
  EXPECT_FALSE(record(9011));
  EXPECT_EQ(module_test::number_of(stored(9011)[0], "headid"), 21.0);
}

// The answer is merged score by score with whatever was earned while the read was running: a
// stored zhuQue 60 and a new baiHu 10 give 70. The claimed awards come from the document, the VIP
// level from the live player. A document of an earlier day gives nothing to the new record.
TEST_F(MythicalRoom, TodaysDocumentIsTakenAndAnOlderOneGivesAFreshRecordOfToday) {
  // Today's document under a result made before it came; yesterday's of another player.
  world.put_game_doc(tbl_brinemorMythicalPlayer, record_doc(kToday, 9021, 60, 0, 0, 1));
  world.put_game_doc(tbl_brinemorMythicalPlayer, record_doc(kYesterday, 9022, 80, 0, 0, 2));
  auto first = add(9021, {.vip = 4});
  // Joined by hand rather than through seated(), which would pump and deliver the document before
  // the 10 points are added.
  ASSERT_EQ(lobby->join_room(9021, kMythicalRoom, 1), 1);
  sys->addPoints(first.get(), 0, 10, 0);
  pump();
  EXPECT_EQ(record(9021)->zhuQuePoints->get(), 60) << "the stored best";
  EXPECT_EQ(record(9021)->baiHuPoints->get(), 10) << "the new one on top";
  EXPECT_EQ(record(9021)->totalPoints->get(), 70);
  EXPECT_EQ(record(9021)->receivedPointsAwardCount->get(), 1);
  EXPECT_EQ(record(9021)->viplv->get(), 4) << "the player's own VIP level";
  EXPECT_EQ(module_test::number_of(stored(9021)[0], "totalPoints"), 70.0);

  auto second = seated(9022);
  EXPECT_EQ(record(9022)->totalPoints->get(), 0) << "yesterday's points are not today's floor";
  EXPECT_EQ(record(9022)->receivedPointsAwardCount->get(), 0);
  // A total of 0 is never written, so it takes some points before the fresh record can replace
  // yesterday's document.
  sys->addPoints(second.get(), 5, 0, 0);
  const auto doc = stored(9022);
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc[0].get("genTime")->date_ms(), kToday * 1000) << "the fresh record replaces the document";
  EXPECT_EQ(module_test::number_of(doc[0], "totalPoints"), 5.0);
  EXPECT_EQ(module_test::number_of(doc[0], "receivedPointsAwardCount"), 0.0);
}

// While today's document is read, the record made meanwhile is not written: the stored
// claimed points awards are not overwritten with 0 before the answer.
TEST_F(MythicalRoom, ARecordMadeWhileItsDocumentIsReadIsNotWrittenBeforeTheAnswer) {
  world.put_game_doc(tbl_brinemorMythicalPlayer, record_doc(kToday, 9031, 60, 0, 0, 2));
  auto me = add(9031);
  ASSERT_EQ(lobby->join_room(9031, kMythicalRoom, 1), 1);
  sys->addPoints(me.get(), 0, 10, 0);
  // One second past the storing period, so the periodic store runs while the read is still
  // unanswered. It has to pass over this record; otherwise the 2 claimed awards would be replaced
  // by 0 and could be claimed again.
  sys->heartbeat(fish_mythical_grade::kStorePeriod + 1.0);
  // Only the worker's side is finished here. Its answer is not delivered to the system, because
  // worker_->pump() is not called, which keeps the record in its unanswered state for the checks
  // below.
  ASSERT_TRUE(worker_->settle_all(std::chrono::seconds(20)));
  const auto before = world.game_docs(tbl_brinemorMythicalPlayer, bson_doc().add("playerId", 9031));
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(module_test::number_of(before[0], "receivedPointsAwardCount"), 2.0) << "nothing written before the answer";
  EXPECT_EQ(module_test::number_of(before[0], "totalPoints"), 60.0);
  pump();
  EXPECT_EQ(record(9031)->receivedPointsAwardCount->get(), 2);
  const auto after = stored(9031);
  EXPECT_EQ(module_test::number_of(after[0], "receivedPointsAwardCount"), 2.0);
  EXPECT_EQ(module_test::number_of(after[0], "totalPoints"), 70.0);
}

// A correction sets the score instead of adding to it, so a stored 60 corrected with 300 becomes
// 300 and not 360. When the player has a document of the day, its looks and claimed awards stay;
// when there is none, a stand-by record is made whose name is the id as text.
TEST_F(MythicalRoom, ACorrectionOfTheRoomsDocumentReachesTheStoredOrAStandByRecordAndIsRanked) {
  world.put_game_doc(tbl_brinemorMythicalPlayer, record_doc(kToday, 9031, 60, 0, 0, 1));
  bson_array_builder checks;
  checks.push(bson_doc().add("check_id", 9031).add("check_type", 1).add("check_value", 300));
  checks.push(bson_doc().add("check_id", 9032).add("check_type", 1).add("check_value", 200));
  // The room's document is replaced by one that holds only the number and the corrections, so
  // recompute() finds nothing but the two entries of this test.
  world.clear_game(tbl_brinemor_room);
  world.put_game_doc(tbl_brinemor_room, bson_doc().add("room_id", kMythicalRoom).add_array("CheatCheck", checks.doc()));
  logic_room* room = lobby->find_room(kMythicalRoom);
  ASSERT_NE(room, nullptr);
  room->recompute();
  pump();

  ASSERT_TRUE(record(9031) && record(9032));
  EXPECT_EQ(record(9031)->zhuQuePoints->get(), 300);
  EXPECT_EQ(record(9031)->totalPoints->get(), 300);
  EXPECT_EQ(record(9031)->nickName->get(), "p9031") << "the stored record's looks stay";
  EXPECT_EQ(record(9031)->headid->get(), 11);
  EXPECT_EQ(record(9031)->receivedPointsAwardCount->get(), 1) << "and its claimed award";
  EXPECT_EQ(record(9032)->nickName->get(), "9032");
  EXPECT_EQ(record(9032)->headid->get(), 1300);
  EXPECT_EQ(record(9032)->frameid->get(), 1499);
  const auto doc = stored(9032);
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc[0].get("pointModifyTime")->date_ms(), kNoon * 1000);
  EXPECT_EQ(listed_ids(sys->getDailyRank(0)), (std::vector<int32_t>{9031, 9032}));
  EXPECT_EQ(module_test::number_of(stored(9031)[0], "totalPoints"), 300.0);
}

// ---- today's list ----------------------------------------------------------------------

TEST_F(MythicalRoom, TheStoredListOrdersEqualTotalsByTheirChangeAndFillsTheBands) {
  EXPECT_EQ(sys->getDailyRank(0), nullptr) << "nothing stored: no list";
  // 8 players of 200, 190, ... 130, two equal at 120 (the later change last), one below.
  for (int i = 0; i < 8; ++i) world.put_game_doc(tbl_brinemorMythicalPlayer, record_doc(kToday, 9101 + i, 200 - 10 * i));
  world.put_game_doc(tbl_brinemorMythicalPlayer, record_doc(kToday, 9110, 120, 0, kNoon - 60));
  world.put_game_doc(tbl_brinemorMythicalPlayer, record_doc(kToday, 9111, 120, 0, kNoon - 600));
  world.put_game_doc(tbl_brinemorMythicalPlayer, record_doc(kToday, 9112, kLimit - 1));
  world.put_game_doc(tbl_brinemorMythicalPlayer, record_doc(kYesterday, 9113, 500));
  sys->buildDailyRank(kToday, false);
  pump();
  const std::vector<int32_t> ids = listed_ids(sys->getDailyRank(0));
  ASSERT_EQ(ids.size(), 10u);
  EXPECT_EQ(ids[8], 9111) << "the earlier change first";
  EXPECT_EQ(ids[9], 9110);
  // Each band's threshold is the total at its last place. Place 6 holds 200 - 5 × 10 = 150 and
  // place 10 holds 120; a band with nobody in it answers 0, and so does the index 4.
  EXPECT_EQ(sys->getThreshold(0), 150) << "place 6's total";
  EXPECT_EQ(sys->getThreshold(1), 120) << "place 10's";
  EXPECT_EQ(sys->getThreshold(2), 0);
  EXPECT_EQ(sys->getThreshold(4), 0);

  // A build of 8 ranked players: band 1 ends at place 8.
  world.clear_game(tbl_brinemorMythicalPlayer);
  for (int i = 0; i < 8; ++i) world.put_game_doc(tbl_brinemorMythicalPlayer, record_doc(kToday, 9101 + i, 200 - 10 * i));
  sys = restart();
  sys->buildDailyRank(kToday, false);
  pump();
  EXPECT_EQ(sys->getThreshold(0), 150);
  EXPECT_EQ(sys->getThreshold(1), 130) << "place 8's total";

  // A settling build reads yesterday's whatever day is passed.
  world.put_game_doc(tbl_brinemorMythicalPlayer, record_doc(kYesterday, 9113, 500));
  // The day passed is a week ahead on purpose. Only player 9113 has a record of yesterday, so the
  // single settled place below shows that the settling flag decides the day and the argument does
  // not.
  sys->buildDailyRank(kToday + 7 * 86400, true);
  pump();
  sys->storeSettledPlaces(kYesterday);
  pump();
  const auto settled = world.game_docs(tbl_brinemorMythicalRoomRank);
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_EQ(module_test::number_of(settled[0], "playerId"), 9113.0);
  EXPECT_EQ(settled[0].get("genTime")->date_ms(), kYesterday * 1000);
}

// With robots at 1000, 950 and so on, place n is held by 1050 - 50n. A total of 310 has 14 robots
// above it and takes place 15, 560 has 9 above it and takes 10, 460 has 11 above it and takes 12.
// Only a move to a better place that ends at 15 or higher is announced.
TEST_F(MythicalRoom, ARiseIntoTheFirstFifteenIsAnnouncedButNoFallAndNoRobot) {
  // 20 robots of 1000, 950, ... 50 make today's list (no notice).
  for (int i = 0; i < 20; ++i) (void)sys->addRankRobot(9201 + i, 1, 1, 1, "r", 1000 - 50 * i);
  pump();
  auto me = seated(9231, 2);
  auto rec = record(9231);
  struct Step {
    const char* name;
    int total;
    int place;
    bool notice;
  };
  const Step steps[] = {
      {"below the limit: not listed", kLimit - 1, 0, false},
      {"a newcomer at 20", 60, 20, false},
      {"20 to 15", 310, 15, true},
      {"15 to 10", 560, 10, true},
      {"10 to 12", 460, 12, false},
      {"12 to 12", 470, 12, false},
  };
  for (const Step& s : steps) {
    const size_t notices = me->notices().size();
    // The scores are set on the record directly because addPoints() keeps the day's best and could
    // never go down from 560 to 460. The total has to be set as well, since the ranking compares
    // totals.
    rec->zhuQuePoints->set(s.total);
    rec->totalPoints->set(s.total);
    sys->broadcastGradeRank(*rec, me.get());
    EXPECT_EQ(sys->getPlayerDailyRank(9231), s.place) << s.name;
    ASSERT_EQ(me->notices().size(), notices + (s.notice ? 1 : 0)) << s.name;
    if (s.notice) {
      EXPECT_EQ(me->notices().back(),
                (std::pair<std::string, int32_t>{"[Vip2]" + me->get_nickname() + "以" + std::to_string(s.total) +
                                                     "分升至第" + std::to_string(s.place) + "名",
                                                 198}))
          << s.name;
    }
  }
  // A newcomer landing on 15 or better is announced; rises of robots never are.
  auto newcomer = seated(9232);
  // The robots from 1000 down to 800 are five, so 760 lands on place 6 at once. A newcomer has no
  // earlier place to rise from and is announced all the same.
  sys->addPoints(newcomer.get(), 760, 0, 0);
  ASSERT_EQ(newcomer->notices().size(), 1u);
  EXPECT_EQ(sys->getPlayerDailyRank(9232), 6);
}

// The very first entry of a day meets no existing list and is still announced. A list that is
// already full, however, turns a newcomer away even with the highest total of all: 900 against
// robots of 100 to 119 gets place 0 and no notice.
TEST_F(MythicalRoom, TheDaysFirstEntryIsAnnouncedAndAFullListOfTwentyTakesNoNewcomer) {
  auto first = seated(9241);
  sys->addPoints(first.get(), kLimit, 0, 0);
  pump();
  ASSERT_EQ(first->notices().size(), 1u) << "the day's first entry";
  EXPECT_EQ(sys->getPlayerDailyRank(9241), 1);

  // With places 1 to 10 a list holds 20.
  fill_tables(10);
  // The new system starts without the list of 9241's entry and works with the shorter ranking
  // table set just above.
  sys = restart();
  for (int i = 0; i < 20; ++i) (void)sys->addRankRobot(9251 + i, 1, 1, 1, "r", 100 + i);
  pump();
  ASSERT_EQ(sys->getDailyRank(0)->size(), 20u);
  auto late = seated(9242);
  sys->addPoints(late.get(), 900, 0, 0);
  EXPECT_EQ(sys->getPlayerDailyRank(9242), 0) << "a full list takes no newcomer";
  EXPECT_TRUE(late->notices().empty());
}

// ---- points award ----------------------------------------------------------------------

TEST_F(MythicalRoom, TheAwardGivesTheUnitsOfTheHeldCardsOncePerDay) {
  auto rich = seated(9301);
  auto poor = seated(9302);
  auto low = seated(9303);
  // One point above and one point below the threshold, so that the refusal of `low` can only come
  // from the score.
  sys->addPoints(rich.get(), kThreshold + 1, 0, 0);
  sys->addPoints(poor.get(), kThreshold + 1, 0, 0);
  sys->addPoints(low.get(), kThreshold - 1, 0, 0);
  auto unknown = add(9304);
  ASSERT_TRUE(player(9301)->add_item(115, 1, 0, ""));
  // Taken before the first claim; the checks in the loop compare with these values plus the units
  // claimed so far, not with the previous row.
  const int64_t gold = player(9301)->get_gold();
  const int64_t diamonds = player(9301)->get_diamond();

  // The rows build on one another and must stay in this order. Result 1 is a paid claim, 48 means
  // no unit is open, 86 a score below the threshold and 2 no record. The row for `low` gains item
  // 115 first, so it is the threshold that refuses it and not a missing card. `who` only borrows a
  // pointer held by the variables above.
  struct Claim {
    const char* name;
    host::host_player* who;
    int32_t gain;  // an item gained before the claim, or 0
    int result;
    int units;
  } claims[] = {
      {"item 115: one unit", rich.get(), 0, 1, 1},
      {"item 223 gained: the second unit", rich.get(), 223, 1, 1},
      {"both units claimed", rich.get(), 116, 48, 0},
      {"none of the three items", poor.get(), 0, 48, 0},
      {"below the threshold", low.get(), 115, 86, 0},
      {"no record", unknown.get(), 0, 2, 0},
  };
  int32_t units = 0;
  for (const Claim& c : claims) {
    if (c.gain != 0) {
      ASSERT_TRUE(player(static_cast<int64_t>(c.who->get_player_id()))->add_item(c.gain, 1, 0, ""));
    }
    std::vector<mail_item> items;
    EXPECT_EQ(sys->receivePointsAward(c.who, items), c.result) << c.name;
    if (c.result != 1) {
      EXPECT_TRUE(items.empty()) << c.name;
      continue;
    }
    // Sums the units over the rows: after the second claim the gold must be 2000 and the diamonds
    // 10 above the start, while the returned items still describe that one claim.
    units += c.units;
    ASSERT_EQ(items.size(), 2u) << c.name;
    EXPECT_EQ(items[0].item_id, 1);
    EXPECT_EQ(items[0].count, 1000 * c.units) << c.name;
    EXPECT_EQ(items[1].item_id, 2);
    EXPECT_EQ(items[1].count, 5 * c.units) << c.name;
    EXPECT_EQ(player(9301)->get_gold(), gold + 1000 * units) << c.name;
    EXPECT_EQ(player(9301)->get_diamond(), diamonds + 5 * units) << c.name;
  }
  EXPECT_EQ(record(9301)->receivedPointsAwardCount->get(), 2);
}

// ---- settlement ------------------------------------------------------------------------

class MythicalSettlement : public MythicalRoom {
 protected:
  // Adds what a settlement needs to the room's fixture: this server becomes the default one, which
  // alone settles, and yesterday gets two records, a player with 500 points and a robot with 400.
  // TearDown of the base takes the default role away again.
  void SetUp() override {
    MythicalRoom::SetUp();
    set_default_server(true);
    world.put_game_doc(tbl_brinemorMythicalPlayer, record_doc(kYesterday, 9401, 500));
    world.put_game_doc(tbl_brinemorMythicalPlayer, record_doc(kYesterday, 9402, 400, 0, 0, 0, true));
    // The player is not logged in, so the tickets of place 1 have to be taken from this stored
    // value: 1000 - 50 - 100 leaves 850.
    world.put_game_doc(tbl_brinemor_player, bson_doc().add("player_id", 9401).add("ContributionValue", 1000.0));
  }
};

// The whole path of a settlement: load() asks whether yesterday is settled, yesterday's records
// are ranked, each place is mailed, the places are stored and at last the day's state is emptied.
// The stored places double as the mark that the day is done, which the restart at the end relies
// on.
TEST_F(MythicalSettlement, AStartSettlesYesterdayMailsEveryPlaceAndResetsTheDay) {
  // Today's state the reset empties: a cached record and a list with bands.
  for (int i = 0; i < 8; ++i) (void)sys->addRankRobot(9411 + i, 1, 1, 1, "r", 300 - 10 * i);
  pump();
  ASSERT_GT(sys->getThreshold(0), 0);
  const size_t mails_before = host.mails().size();
  world.log().clear();

  EXPECT_TRUE(sys->load());
  // The second call comes while the first settlement is still waiting for its answers. It must not
  // start another one, or each place would be mailed twice; the count of 2 mails below proves it.
  EXPECT_TRUE(sys->load()) << "one settlement in flight";
  pump();

  const auto ranked = world.game_docs(tbl_brinemorMythicalRoomRank);
  ASSERT_EQ(ranked.size(), 2u);
  for (size_t i = 0; i < ranked.size(); ++i) {
    EXPECT_EQ(keys_of(ranked[i]),
              (std::vector<std::string>{"genTime", "playerId", "nickName", "rank", "vip", "totalPoints"}));
    EXPECT_EQ(ranked[i].get("genTime")->date_ms(), kYesterday * 1000);
    EXPECT_EQ(module_test::number_of(ranked[i], "rank"), static_cast<double>(i + 1));
    EXPECT_EQ(ranked[i].get("vip")->type(), BSON_TYPE_INT32);
  }
  const std::vector<host::recorded_mail> mails(host.mails().begin() + static_cast<std::ptrdiff_t>(mails_before),
                                               host.mails().end());
  ASSERT_EQ(mails.size(), 2u) << "robots are mailed too";
  EXPECT_EQ(mails[0].player_id, 9401);
  EXPECT_EQ(mails[0].kind, 136);
  EXPECT_EQ(mails[0].key, "room_9_rank_1");
  EXPECT_EQ(mails[0].title, "神兽场排名奖励");
  EXPECT_EQ(mails[0].sender, "系统");
  EXPECT_EQ(mails[0].content, "您以500分获得第1名");
  EXPECT_EQ(mails[1].key, "room_9_rank_2");
  ASSERT_EQ(mails[1].items.size(), 1u) << "the odd last value is ignored";
  // Pumped once more before the player's document is read, so that a ticket payment posted by the
  // last answers has been written too.
  pump();
  const auto payer = world.game_docs(tbl_brinemor_player, bson_doc().add("player_id", 9401));
  ASSERT_EQ(payer.size(), 1u);
  EXPECT_EQ(module_test::number_of(payer[0], "ContributionValue"), 850.0) << "tickets 50 and 100";

  std::vector<std::string> steps;
  // Only the system's own lines are compared, and their order matters: the start, the beginning
  // and end of the mails, then the end of the settlement.
  for (const std::string& line : world.log().info_lines()) {
    if (line.rfind("神兽场", 0) == 0) steps.push_back(line);
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"神兽场开始结算", "神兽场开始发放奖励", "神兽场发放奖励完成",
                                             "神兽场结算完成"}));
  // The reset empties the whole collection, today's robot records of this test included, and not
  // just the records that were settled.
  EXPECT_TRUE(world.game_docs(tbl_brinemorMythicalPlayer).empty());
  EXPECT_FALSE(record(9411));
  EXPECT_EQ(sys->getPlayerDailyRank(9411), 0);
  for (int band = 0; band < 4; ++band) EXPECT_EQ(sys->getThreshold(band), 0) << band;

  // A restart the same day mails nothing.
  world.put_game_doc(tbl_brinemorMythicalPlayer, record_doc(kYesterday, 9401, 500));
  sys = restart();
  const size_t mails_after = host.mails().size();
  EXPECT_TRUE(sys->load());
  pump();
  EXPECT_EQ(host.mails().size(), mails_after);
  EXPECT_EQ(world.game_docs(tbl_brinemorMythicalRoomRank).size(), 2u);
  EXPECT_EQ(world.game_docs(tbl_brinemorMythicalPlayer).size(), 1u);
}

// The settled places are written after the mails: a stop between the two finds the day
// unsettled and mails it again.
TEST_F(MythicalSettlement, TheMailsReachTheHostBeforeTheSettledPlacesAreWritten) {
  // Must exist before load(), since it notes at each mail how many settled places the collection
  // holds. Two mails that both saw 0 mean that the places were written only afterwards. The order
  // accepts a repeated mail after a stop in between rather than a lost one.
  const grade_rooms_test::places_at_mails probe(tbl_brinemorMythicalRoomRank);
  EXPECT_TRUE(sys->load());
  pump();
  EXPECT_EQ(probe.places(), (std::vector<size_t>{0, 0}));
  EXPECT_EQ(world.game_docs(tbl_brinemorMythicalRoomRank).size(), 2u);
}

// A failed "already settled?" read is asked again at a later tick, and the day is settled once.
TEST_F(MythicalSettlement, AFailedSettledReadIsAskedAgainAtALaterTickAndTheDaySettlesOnce) {
  const size_t mails_before = host.mails().size();
  // The next find command is the question whether yesterday is settled. A failed answer must count
  // neither as yes, which would lose the day's rewards, nor as no, which could pay them twice.
  world.mongo().fail_next("find");
  EXPECT_TRUE(sys->load());
  pump();
  EXPECT_TRUE(world.game_docs(tbl_brinemorMythicalRoomRank).empty());
  sys->heartbeat(grade::period_settlement::kRetryWait);
  // The retry starts the whole chain anew, from the repeated question to the stored places, which
  // may need more rounds than a single pump() offers.
  for (int answer = 0; answer < 3; ++answer) pump();
  EXPECT_EQ(world.game_docs(tbl_brinemorMythicalRoomRank).size(), 2u);
  const size_t mailed = host.mails().size() - mails_before;
  EXPECT_GE(mailed, 1u);
  // More waiting periods and one more load() follow to show that the retry is dropped once it has
  // succeeded and the settled day is not paid again.
  for (int tick = 0; tick < 3; ++tick) {
    sys->heartbeat(grade::period_settlement::kRetryWait);
    pump();
  }
  EXPECT_TRUE(sys->load());
  pump();
  EXPECT_EQ(host.mails().size() - mails_before, mailed) << "settled once";
}

// Two ways in which a settlement does nothing, followed by the regular one at midnight. The robot
// record of today serves as the marker: if it is still cached, listed and stored, no reset has
// taken place.
TEST_F(MythicalSettlement, NothingSettlesWithoutRecordsOrOnAnotherServerAndMidnightComesThroughTheLobby) {
  struct Case {
    const char* name;
    bool default_server;
    bool records;
    const char* line;
  } cases[] = {
      {"an empty yesterday", true, false, "神兽场无数据结算"},
      {"not the default server", false, true, nullptr},
  };
  for (const Case& c : cases) {
    world.clear_game(tbl_brinemorMythicalPlayer);
    if (c.records) world.put_game_doc(tbl_brinemorMythicalPlayer, record_doc(kYesterday, 9401, 500));
    set_default_server(c.default_server);
    sys = restart();
    (void)sys->addRankRobot(9421, 1, 1, 1, "r", 300);
    pump();
    const size_t mails_before = host.mails().size();
    world.log().clear();
    EXPECT_TRUE(sys->load()) << c.name;
    pump();
    EXPECT_EQ(host.mails().size(), mails_before) << c.name;
    EXPECT_TRUE(world.game_docs(tbl_brinemorMythicalRoomRank).empty()) << c.name;
    EXPECT_TRUE(record(9421)) << c.name << ": nothing reset";
    EXPECT_EQ(sys->getPlayerDailyRank(9421), 1) << c.name;
    EXPECT_EQ(world.game_docs(tbl_brinemorMythicalPlayer).size(), c.records ? 2u : 1u) << c.name;
    const auto lines = world.log().info_lines();
    // The default server logs the start even when yesterday turns out to be empty, and then the
    // line about missing data. Another server stops before the first line.
    EXPECT_EQ(has_line(lines, "神兽场开始结算"), c.line != nullptr) << c.name;
    if (c.line) {
      EXPECT_TRUE(has_line(lines, c.line)) << c.name;
    }
  }

  // Midnight: the lobby's new day settles the day just ended.
  set_default_server(true);
  world.clear_game(tbl_brinemorMythicalPlayer);
  sys = restart();
  auto me = seated(9431);
  sys->addPoints(me.get(), 80, 0, 0);
  pump();
  const size_t mails_before = host.mails().size();
  // Five seconds into the next day. The records made under the 10th are now yesterday's, so the
  // settled places carry kToday, the day that has just ended.
  clock_->set(module_test::local_time(2026, 3, 11, 0, 0, 5));
  lobby->new_day();
  pump();
  const auto ranked = world.game_docs(tbl_brinemorMythicalRoomRank);
  ASSERT_EQ(ranked.size(), 1u);
  EXPECT_EQ(ranked[0].get("genTime")->date_ms(), kToday * 1000);
  ASSERT_EQ(host.mails().size(), mails_before + 1);
  EXPECT_EQ(host.mails().back().player_id, 9431);
  EXPECT_FALSE(record(9431));
}

// ---- timers and exit -------------------------------------------------------------------

TEST_F(MythicalRoom, TheTimersFireStrictlyAboveTheirPeriodsAndTheExitStoresEveryRecord) {
  // The periods are sums of the passed seconds since the system was made, and a timer fires only
  // when its sum is greater than the period. The test therefore goes to exactly 60 and 1800 first
  // and then half a second further.
  auto me = seated(9501);
  sys->addPoints(me.get(), kLimit, 0, 0);
  pump();
  // A change the kill path does not store: the 60 s tick does.
  const double head_before = module_test::number_of(stored(9501)[0], "headid");
  // Guards the test itself: if the stored head were already 31, the checks below would pass
  // without any write by the tick.
  ASSERT_NE(head_before, 31.0);
  play::fire(play::head_frame_changed{*player(9501), 31, 32});
  // The counters are filled directly instead of through kills. events[3] is entered with 0 on
  // purpose, to show that an existing entry of 0 is left out of the log document as well.
  auto& counters = sys->eventCounters();
  counters.events[1] = 2;
  counters.events[3] = 0;
  counters.escapeGold = 700;
  sys->heartbeat(60.0);
  EXPECT_EQ(module_test::number_of(stored(9501)[0], "headid"), head_before) << "60 s is not above 60";
  EXPECT_TRUE(world.log_docs(tbl_pumpMythicalRoomEventTrigger).empty());
  sys->heartbeat(0.5);
  EXPECT_EQ(module_test::number_of(stored(9501)[0], "headid"), 31.0);
  const auto written = world.log_docs(tbl_pumpMythicalRoomEventTrigger);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(module_test::number_of(written[0], "event_1"), 2.0);
  EXPECT_EQ(module_test::number_of(written[0], "escape_gold"), 700.0);
  EXPECT_FALSE(written[0].has_field("event_3")) << "zero counters stay out";
  EXPECT_FALSE(written[0].has_field("event_4_gold"));
  EXPECT_TRUE(sys->eventCounters().events.empty());
  EXPECT_EQ(sys->eventCounters().escapeGold, 0);
  sys->heartbeat(60.5);
  EXPECT_EQ(world.log_docs(tbl_pumpMythicalRoomEventTrigger).size(), 1u) << "all zero: nothing written";

  // The 1800 s rebuild takes a document stored meanwhile.
  world.put_game_doc(tbl_brinemorMythicalPlayer, record_doc(kToday, 9502, 900));
  // 60 + 0.5 + 60.5 make 121 seconds so far, so this step brings the rebuild's sum to exactly
  // 1800. Any heartbeat added above changes the 121 and has to be reckoned in here.
  sys->heartbeat(1800.0 - 121.0);
  pump();
  EXPECT_EQ(sys->getPlayerDailyRank(9502), 0) << "1800 s is not above 1800";
  sys->heartbeat(0.5);
  pump();
  // 900 points beat the 50 of player 9501. The document was put into the database behind the
  // system's back, so only the rebuild can have found it.
  EXPECT_EQ(sys->getPlayerDailyRank(9502), 1);

  play::fire(play::head_frame_changed{*player(9501), 41, 42});
  sys->exit();
  EXPECT_EQ(module_test::number_of(stored(9501)[0], "headid"), 41.0);
}


// ---- the beasts' kills -----------------------------------------------------------------

using fish_space::HitRewardEventData;
using fish_protocols::packetl2c_bc_trigger_mythical_palace_event;

// The fish kinds the kill tests tell apart. Three of them score points of their own; the pot boss
// pays the value it carries, and the plain fish stands for a kind without any rule in this room.
constexpr int32_t kZhuQue = 708;
constexpr int32_t kBaiHu = 709;
constexpr int32_t kPotBoss = 710;
constexpr int32_t kCaiShen = 711;
constexpr int32_t kPlainFish = 31;
constexpr int32_t kRoute = 3;
constexpr int32_t kTigerNeed = 300;      // "TherionTiger"
constexpr int32_t kTreasureCost = 2000;  // "RosefinchTreasure"
constexpr int32_t kZhuQueMultiple = 10;  // DrawType 1's only row
constexpr int32_t kCaiShenMultiple = 7;  // DrawType 2's only row
constexpr int32_t kEventPacket = 16195;
constexpr int32_t kFishDie = fish_protocols::e_mst_l2c_bc_fish_die;

// Room 9 with its kill tables filled in memory: every IntegralType draws 100 points for
// gear 6 (a player without recharge; 7 for the other gears), DrawType 1 multiplies by 10
// and 2 by 7, rate 100 adds 5 points, the caiShen's contribution rows take 100, 300 and
// 500 (+10 %, +20 %, +50 % capped at 130) and its count row 2 (+50 % capped at 400); the
// items' Parameters: 222 10, 116 20, 115 50, 223 30; each case sets the event weights.
class MythicalKills : public MythicalRoom {
 protected:
  // The task counters are shared by the whole suite and therefore cleared in each SetUp, so a test
  // sees only the tasks of its own kills.
  static void SetUpTestSuite() {
    MythicalRoom::SetUpTestSuite();
    tasks_ = std::make_unique<module_test::TaskCounters>();
  }
  static void TearDownTestSuite() { tasks_.reset(); }
  void SetUp() override {
    MythicalRoom::SetUp();
    // An ASSERT that fails inside the base SetUp ends only that function. The question here keeps
    // this one from going on to change the shared tables after such a failure.
    if (HasFatalFailure()) return;
    // The config tables are singletons that outlive the test, so whole copies are kept here and
    // assigned back in TearDown.
    saved_integral_ = Fish_TherionIntegralCFG::instance()->getMapData();
    saved_treasure_ = Fish_TherionTreasureCFG::instance()->getMapData();
    saved_levels_ = Fish_TherionLevelCFG::instance()->getMapData();
    saved_bonus_ = Fish_RankPointParam::instance()->getMapData();
    saved_events_ = Fish_TherionEventWeightCFG::instance()->getMapData();
    fill_kill_tables();
    // The system was made in the base SetUp, before these rows existed, and has to load them
    // again. The same goes for a test that changes the integral or treasure rows later. The event
    // weights are different: the tests switch them with only_event() and do not reload.
    sys->loadConfig();
    for (const std::string* c : {&tbl_pumpMythicalBoss, &tbl_pumpMythicalRoomFishRate}) world.clear_log(*c);
    tasks_->clear();
  }
  void TearDown() override {
    Fish_TherionIntegralCFG::instance()->getMapData() = saved_integral_;
    Fish_TherionTreasureCFG::instance()->getMapData() = saved_treasure_;
    Fish_TherionLevelCFG::instance()->getMapData() = saved_levels_;
    Fish_RankPointParam::instance()->getMapData() = saved_bonus_;
    Fish_TherionEventWeightCFG::instance()->getMapData() = saved_events_;
    MythicalRoom::TearDown();
  }

  static void fill_kill_tables() {
    auto& integral = Fish_TherionIntegralCFG::instance()->getMapData();
    integral.clear();
    for (int type = 1; type <= 3; ++type) {
      // The lowest and highest points are equal, so the draw is fixed. Only the last weight, the
      // one of gear 6, is set in this row; the next row has it the other way round, so a wrong
      // gear column shows up as 7 points instead of 100.
      integral[type * 10 + 1] = Fish_TherionIntegralCFGData{type * 10 + 1, type, 100, 100, 0, 0, 0, 0, 0, 1};
      integral[type * 10 + 2] = Fish_TherionIntegralCFGData{type * 10 + 2, type, 7, 7, 1, 1, 1, 1, 1, 0};
    }
    auto& treasure = Fish_TherionTreasureCFG::instance()->getMapData();
    treasure.clear();
    treasure[1] = Fish_TherionTreasureCFGData{1, 1, {kZhuQueMultiple, kZhuQueMultiple}, 1};
    treasure[2] = Fish_TherionTreasureCFGData{2, 2, {kCaiShenMultiple, kCaiShenMultiple}, 1};
    auto& levels = Fish_TherionLevelCFG::instance()->getMapData();
    levels.clear();
    levels[1] = Fish_TherionLevelCFGData{1, 100, 5};
    auto& bonus = Fish_RankPointParam::instance()->getMapData();
    bonus.clear();
    // The last three numbers are the value to reach, the bonus in ten-thousandths and the cap:
    // from 100 on, 1000 adds 10 %. The 2 before them marks a row measured by contribution, the 1
    // in row 4 a row measured by the daily count.
    bonus[1] = Fish_RankPointParamData{1, kMythicalRoom, 3, 2, 100, 1000, 5000};
    bonus[2] = Fish_RankPointParamData{2, kMythicalRoom, 3, 2, 300, 2000, 5000};
    bonus[3] = Fish_RankPointParamData{3, kMythicalRoom, 3, 2, 500, 5000, 130};
    bonus[4] = Fish_RankPointParamData{4, kMythicalRoom, 3, 1, 2, 5000, 400};
    // Its threshold of 0 is reached by anybody, so a system that forgot to compare the room would
    // add its 90 % and fail the points test at once.
    bonus[5] = Fish_RankPointParamData{5, 6, 3, 2, 0, 9000, 9000};  // another room's
    set_events({0, 0, 0, 0, 0}, {0, 0, 0, 0, 0});
    auto& base = M_BaseInfoCFG::instance()->getMapData();
    base["TherionTiger"] = M_BaseInfoCFGData{"TherionTiger", kTigerNeed, ""};
    base["RosefinchTreasure"] = M_BaseInfoCFGData{"RosefinchTreasure", kTreasureCost, ""};
    Fish_BaseInfo::instance()->getMapData()["TherionDoubleEvent"] = Fish_BaseInfoData{"TherionDoubleEvent", 500};
    struct item_line {
      int32_t id;
      int32_t parameter;
      int32_t gold_value;
    };
    // Replaces the simpler rows for 115, 116 and 223 that the base fixture made. The parameter is
    // a percentage used on the kill's points or gold, and the gold value is what a dropped torpedo
    // counts as outlay.
    for (const item_line& i : {item_line{24, 0, 1000}, item_line{25, 0, 3000}, item_line{114, 0, 0},
                               item_line{115, 50, 0}, item_line{116, 20, 0}, item_line{222, 10, 0},
                               item_line{223, 30, 0}}) {
      M_ItemCFGData row{};
      row.mItemId = i.id;
      row.mItemCategory = 4;
      row.mItemGame = 1;
      row.mParameter = {i.parameter};
      row.mGoldValue = i.gold_value;
      M_ItemCFG::instance()->getMapData()[i.id] = row;
    }
  }
  // The five events' rows: EventWeight and TreasureWeight by ID 1 to 5.
  static void set_events(const std::vector<int>& event_weight, const std::vector<int>& treasure_weight) {
    // Both lists must hold five numbers, because they are read at id - 1 for the ids 1 to 5. With
    // weights of 0 throughout no event can be drawn.
    auto& rows = Fish_TherionEventWeightCFG::instance()->getMapData();
    rows.clear();
    for (int id = 1; id <= 5; ++id) {
      rows[id] = Fish_TherionEventWeightCFGData{id, "event", event_weight[id - 1], treasure_weight[id - 1]};
    }
  }
  static void only_event(int event) {
    // Gives the whole weight to one event from 1 to 5, which turns the draw into a certainty. The
    // treasure weights stay 0, so this is of no use for kills made with item 114.
    std::vector<int> weights(5, 0);
    weights[event - 1] = 1;
    set_events(weights, {0, 0, 0, 0, 0});
  }

  boost::shared_ptr<fish_space::logic_player> seat(int64_t id, std::vector<int32_t> held = {}) {
    add(id, {.gold = 10000000});
    EXPECT_EQ(lobby->join_room(static_cast<int32_t>(id), kMythicalRoom, 1), 1) << id;
    pump();
    auto p = player(id);
    for (int32_t item : held) EXPECT_TRUE(p->add_item(item, 1, 0, std::string())) << item;
    // Joining queues messages for the table. They are dropped so that events_sent() and last_die()
    // see only what the following kills send.
    table(kMythicalRoom, 1).flush_msgs();
    return p;
  }
  logic_scene& scene() { return *table(kMythicalRoom, 1).get_scene(); }
  fish_space::fish_ptr make_fish(int32_t kind, int32_t boss_value = 0) {
    fish_space::fish_create_info info;
    info.kind_id = kind;
    info.route_id = kRoute;
    info.boss_value = boss_value;
    fish_space::fish_ptr fish = scene().get_fish_mgr()->create_fish(info);
    EXPECT_TRUE(fish) << kind;
    return fish;
  }
  // Kills the fish with a bullet of the rate (fired for the item) through the scene's
  // settlement; the fish's score afterwards in last_score_.
  HitRewardEventData kill(fish_space::logic_player& p, const fish_space::fish_ptr& fish, int32_t rate,
                          int32_t ref_item = 0) {
    // Takes the road of a real hit through the scene, not a direct call of the system, so gold,
    // packets, tasks and logs come from the same settlement. Bullet numbers keep counting up
    // within a test and are not reused.
    HitRewardEventData reward;
    auto bullet = p.get_turret_mgr()->createBullet(next_bullet_++, fish_space::logic_bullet::kOrdinary, rate);
    EXPECT_TRUE(bullet);
    // The failed expectation above is already reported; returning an empty reward lets the test go
    // on to its own checks instead of following a null pointer.
    if (!fish || !bullet) return reward;
    bullet->set_ref_item_id(ref_item);
    EXPECT_TRUE(scene().on_fish_die(fish, bullet, p, reward));
    // Read after the settlement and not before, because the kill of a caiShen replaces the fish's
    // score by the drawn multiple.
    last_score_ = fish->get_score();
    return reward;
  }
  HitRewardEventData kill(fish_space::logic_player& p, int32_t kind, int32_t rate, int32_t ref_item = 0) {
    return kill(p, make_fish(kind), rate, ref_item);
  }
  std::vector<packetl2c_bc_trigger_mythical_palace_event> events_sent() {
    std::vector<packetl2c_bc_trigger_mythical_palace_event> out;
    // Reads the queue without emptying it, so a second call returns the same packets. A test that
    // counts the events of a single kill has to flush the table before it. The messages are copied
    // since the queue keeps its own.
    for (const msg_packet_one& q : table(kMythicalRoom, 1).queued()) {
      if (q.packet_id != kEventPacket) continue;
      out.emplace_back();
      out.back().CopyFrom(*q.msg);
    }
    return out;
  }
  fish_protocols::packetl2c_bc_fish_die last_die() {
    fish_protocols::packetl2c_bc_fish_die out;
    // Each matching packet overwrites the one before, so the last kill's remains. If there was
    // none, the result is an empty message with zeros.
    for (const msg_packet_one& q : table(kMythicalRoom, 1).queued()) {
      if (q.packet_id == kFishDie) out.CopyFrom(*q.msg);
    }
    return out;
  }
  std::vector<std::pair<int32_t, int32_t>> triggers() {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& t : scene().get_out_fish_mgr()->get_normal_out_fish()->get_trigger_queue()) {
      out.emplace_back(t.group_id, t.boss_value);
    }
    return out;
  }
  logic_room& room9() { return *lobby->get_room(kMythicalRoom); }
  // Writes the room's own saved field and not a member of the system; goldPool() answers from that
  // field as long as the system is bound to the room.
  void set_pool(int64_t value) { room9().fs<long long>(room_field::MythicalGoldPool).set(value); }
  module_test::task_map tasks_of(int64_t id) const { return tasks_->counters(static_cast<uint32_t>(id)); }

  static std::unique_ptr<module_test::TaskCounters> tasks_;
  int32_t next_bullet_ = 1;
  int32_t last_score_ = 0;
  Fish_TherionIntegralCFG::MapData saved_integral_;
  Fish_TherionTreasureCFG::MapData saved_treasure_;
  Fish_TherionLevelCFG::MapData saved_levels_;
  Fish_RankPointParam::MapData saved_bonus_;
  Fish_TherionEventWeightCFG::MapData saved_events_;
};

std::unique_ptr<module_test::TaskCounters> MythicalKills::tasks_;

// The order of the steps decides the number: base points, then the bonuses reached, then the cap,
// then the points for the bullet's rate, and last the share for a held item. Only the points
// before that share are shown with the kill, while the record takes both.
TEST_F(MythicalKills, ThePointsFormulaTakesTheGearsColumnTheReachedBonusesTheCapThenRateAndItemPoints) {
  using column = int Fish_TherionIntegralCFGData::*;
  // Gears 5 and 7 share the same column, so the seven entries name only six different ones.
  const std::pair<int, column> gears[] = {
      {1, &Fish_TherionIntegralCFGData::mNewGiftWeight}, {2, &Fish_TherionIntegralCFGData::mNewWeight},
      {3, &Fish_TherionIntegralCFGData::mComWeight},     {4, &Fish_TherionIntegralCFGData::mGiftWeight},
      {5, &Fish_TherionIntegralCFGData::mNorWeight},     {6, &Fish_TherionIntegralCFGData::mOnListWeight},
      {7, &Fish_TherionIntegralCFGData::mNorWeight}};
  for (const auto& [gear, expected] : gears) {
    EXPECT_TRUE(fish_mythical_grade::integral_weight_column(gear) == expected) << "gear " << gear;
  }

  // Only the highest contribution row reached counts: 450 gives 20 %, not 10 and 20 together. 600
  // gives 150, capped at 130, plus 5 for rate 100 makes 135, and 10 % of that is 13.5, cut to 13.
  // A daily count of 1 becomes 2 with this kill, which adds 50 % to the 20 % and gives 170. Of two
  // held items 116 is taken before 115, hence 20 and not 50.
  struct Case {
    const char* name;
    double contribution;
    int32_t daily_count;
    int32_t rate;
    std::vector<int32_t> held;
    int32_t points;
    int32_t extra;
  } cases[] = {
      {"450 takes the row of 300", 450, 0, 10, {}, 120, 0},
      {"the cap of the 500 row before rate points and items", 600, 0, 100, {222}, 135, 13},
      {"a count of 2 adds and its row caps", 450, 1, 10, {}, 170, 0},
      {"below every threshold; 116 before 115", 50, 0, 10, {116, 115}, 100, 20},
      {"115 alone", 0, 0, 10, {115}, 100, 50},
  };
  // A new player for each row, since the best of the day, the contribution and the daily count
  // would otherwise carry over. The player leaves at the end of the round, which gives the seat
  // back.
  int64_t id = 9600;
  for (const Case& c : cases) {
    auto p = seat(++id, c.held);
    p->ContributionValue().set(c.contribution);
    p->MythicalCSDailyTimes().set(c.daily_count);
    const HitRewardEventData r = kill(*p, kCaiShen, c.rate);
    EXPECT_EQ(r.point, c.points) << c.name;
    EXPECT_EQ(r.addpoint, c.extra) << c.name;
    EXPECT_EQ(last_die().point(), c.points) << c.name << ": shown with the kill";
    ASSERT_TRUE(record(id)) << c.name;
    EXPECT_EQ(record(id)->caiShenPoints->get(), c.points + c.extra) << c.name;
    EXPECT_EQ(p->MythicalCSDailyTimes().get(), c.daily_count + 1) << c.name;
    table(kMythicalRoom, 1).flush_msgs();
    lobby->player_leave(id);
  }
}

TEST_F(MythicalKills, ABaiHuDropsATorpedoByRateAndScoreAndScoresItsPoints) {
  // The tested values follow rate × score / 1000, and a roll below the result drops: 10 × 100 /
  // 1000 is 1, so 0 drops and 1 does not; 1000 × 100 / 1000 is 100, so 99 is the last roll that
  // drops.
  struct Drop {
    int32_t rate;
    int32_t score;
    int32_t roll;
    bool drops;
  } drops[] = {{10, 100, 0, true}, {10, 100, 1, false}, {1000, 100, 99, true}, {1000, 100, 100, false},
               {20000, 0, 0, false}};
  for (const Drop& d : drops) {
    EXPECT_EQ(fish_mythical_grade::tiger_drops(fish_mythical_grade::tiger_drop_rate(d.rate, d.score), d.roll), d.drops)
        << d.rate << " on " << d.score << ", roll " << d.roll;
  }
  EXPECT_EQ(fish_mythical_grade::tiger_drop_rate(10, 100), 1);

  // Rate 20000 on the fixture's score 100: a drop rate of 2000 drops at every roll.
  struct Case {
    // A contribution of exactly 300 is enough for item 25 and is spent down to 0. With 299 the
    // kill gives item 24 instead and leaves the contribution as it was.
    double contribution;
    int32_t item;
    double left;
  } cases[] = {{kTigerNeed, 25, 0.0}, {kTigerNeed - 1, 24, kTigerNeed - 1}};
  int64_t id = 9650;
  for (const Case& c : cases) {
    auto p = seat(++id);
    p->ContributionValue().set(c.contribution);
    const int64_t outlay = room9().fs<long long>(room_field::TotalOutlay).get();
    const HitRewardEventData r = kill(*p, kBaiHu, 20000);
    ASSERT_EQ(r.items.size(), 1u) << c.item;
    EXPECT_EQ(r.items[0].item_id, c.item);
    EXPECT_EQ(p->get_item_count(c.item), 1);
    EXPECT_DOUBLE_EQ(p->ContributionValue().get(), c.left);
    // The rate rows are matched exactly and not as a lower bound. The only row is for 100, so a
    // rate of 20000 adds no points although it is far above.
    EXPECT_EQ(r.point, 100) << "no rate row for 20000";
    EXPECT_EQ(record(id)->baiHuPoints->get(), 100);
    EXPECT_EQ(p->MythicalBHDailyTimes().get(), 1);
    EXPECT_EQ(tasks_of(id).at({66, kBaiHu, 0}), 100);
    // Only a lower bound is asked for, so whatever else the kill books as outlay does not disturb
    // the check.
    EXPECT_GE(room9().fs<long long>(room_field::TotalOutlay).get() - outlay, c.item == 25 ? 3000 : 1000)
        << "the torpedo's GoldValue";
    const auto logged = world.log_docs(tbl_pumpMythicalBoss, bson_doc().add("playerId", static_cast<int32_t>(id)));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(module_test::number_of(logged[0], "bossId"), kBaiHu);
    EXPECT_EQ(module_test::number_of(logged[0], "turretRate"), 20000.0);
    EXPECT_EQ(module_test::number_of(logged[0], "bossRate"), 100.0) << "the fish's score";
    EXPECT_EQ(module_test::number_of(logged[0], "points"), 100.0);
    ASSERT_FALSE(sys->getDropGoldHistory().empty());
    EXPECT_EQ(sys->getDropGoldHistory().back().fishId, kBaiHu);
    EXPECT_EQ(sys->getDropGoldHistory().back().gold, r.gold);
  }
  EXPECT_EQ(sys->eventCounters().silverTorpedoOutlay, 1);
  EXPECT_EQ(sys->eventCounters().normalTorpedoOutlay, 1);
  pump();
  // Both players of the loop have 100 points; the one who reached them first stays in front.
  EXPECT_EQ(sys->getPlayerDailyRank(9651), 1) << "the points reach today's list";

  // A baiHu of score 0 drops nothing, at any rate.
  auto p = seat(9659);
  const fish_space::fish_ptr fish = make_fish(kBaiHu);
  fish->set_score(0);
  EXPECT_TRUE(kill(*p, fish, 20000).items.empty());
  EXPECT_EQ(record(9659)->baiHuPoints->get(), 100) << "the points still count";

  // Integral rows that draw nothing score nothing, rate points and item points included.
  for (auto& [id, row] : Fish_TherionIntegralCFG::instance()->getMapData()) row.mOnListWeight = 0;
  // The weights set to 0 just above count only after this reload. The player holds item 222 and
  // shoots at rate 100, so both extras would show if they were added to a draw that gave nothing.
  sys->loadConfig();
  auto held = seat(9658, {222});
  const HitRewardEventData none = kill(*held, kBaiHu, 100);
  EXPECT_EQ(none.point, 0);
  EXPECT_EQ(none.addpoint, 0);
  EXPECT_EQ(held->MythicalBHDailyTimes().get(), 1) << "still a baiHu kill";
}

// For this beast the drawn multiple takes the place of the fish's score wherever the kill is told:
// gold of 100 × 7 = 700, the kill packet, the task count, the rate log and the drop history all
// follow it.
TEST_F(MythicalKills, ACaiShenPaysItsDrawnMultipleAsItsScore) {
  auto p = seat(9670);
  const HitRewardEventData r = kill(*p, kCaiShen, 100);
  EXPECT_EQ(last_score_, kCaiShenMultiple);
  EXPECT_EQ(r.gold, 100 * kCaiShenMultiple);
  const auto die = last_die();
  EXPECT_EQ(die.fishscore(), kCaiShenMultiple);
  EXPECT_EQ(die.score(), 100 * kCaiShenMultiple);
  EXPECT_EQ(tasks_of(9670).at({68, kCaiShen, 0}), kCaiShenMultiple);
  const auto rate_docs = world.log_docs(tbl_pumpMythicalRoomFishRate, bson_doc().add("fishId", kCaiShen));
  ASSERT_EQ(rate_docs.size(), 1u);
  EXPECT_EQ(module_test::number_of(rate_docs[0], "rate"), kCaiShenMultiple);
  ASSERT_EQ(sys->getDropGoldHistory().size(), 1u);
  EXPECT_EQ(sys->getDropGoldHistory().back().goldRate, kCaiShenMultiple);

  // No multiple to draw: the kill pays what it computed, and scores nothing.
  Fish_TherionTreasureCFG::instance()->getMapData().erase(2);
  // Without a row of DrawType 2 there is no multiple. The kill still goes through, but it gives no
  // points and leaves the drop history at its single entry.
  sys->loadConfig();
  const HitRewardEventData plain = kill(*p, kCaiShen, 100);
  EXPECT_EQ(plain.point, 0);
  EXPECT_EQ(sys->getDropGoldHistory().size(), 1u);
}

// The doubling is paid out of the pool, so event 4 may only be drawn when the pool covers the
// payout, and being equal is enough. The first kill leaves 500 against 1000 and gets no event; the
// second starts from 500, reaches 1000, is doubled to 2000 and empties the pool.
TEST_F(MythicalKills, TheRosefinchsPoolGrowsBeforeItsCheckAndDoublesOnlyWhatItHolds) {
  auto p = seat(9680);
  only_event(4);
  // Rate 100 × 10: a payout of 1000 adds 1000 × 0.001 × 500 = 500 first.
  set_pool(0);
  HitRewardEventData r = kill(*p, kZhuQue, 100);
  EXPECT_EQ(sys->goldPool(), 500);
  EXPECT_EQ(r.gold, 1000) << "500 < 1000: the double is never drawn";
  ASSERT_EQ(events_sent().size(), 1u);
  EXPECT_EQ(events_sent()[0].eventid(), 0) << "nothing else weighs";
  EXPECT_EQ(events_sent()[0].gold(), 1000);
  EXPECT_TRUE(sys->eventCounters().events.empty());
  table(kMythicalRoom, 1).flush_msgs();

  set_pool(500);  // 500 + 500 equals the payout
  r = kill(*p, kZhuQue, 100);
  EXPECT_EQ(r.gold, 2000);
  EXPECT_EQ(sys->goldPool(), 0);
  EXPECT_EQ(sys->eventCounters().event4Gold, 1000);
  EXPECT_EQ(sys->eventCounters().events.at(4), 1);
  const auto sent = events_sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].playerid(), 9680);
  EXPECT_EQ(sent[0].eventid(), 4);
  EXPECT_EQ(sent[0].bossrate(), kZhuQueMultiple);
  EXPECT_EQ(sent[0].gold(), 2000);
  EXPECT_EQ(last_die().score(), 2000) << "the settlement pays the doubled gold";
  ASSERT_EQ(sys->getDropGoldHistory().size(), 2u);
  EXPECT_EQ(sys->getDropGoldHistory().back().eventId, 4);
  EXPECT_EQ(sys->getDropGoldHistory().back().gold, 2000);

  // The pool is saved with the room's document and read back by a new start.
  ASSERT_TRUE(room9().store_game_object(true));
  set_pool(777);
  ASSERT_TRUE(room9().store_game_object(false));
  pump();
  const auto stored_room = world.game_docs(tbl_brinemor_room, bson_doc().add("room_id", kMythicalRoom));
  ASSERT_EQ(stored_room.size(), 1u);
  EXPECT_EQ(module_test::number_of(stored_room[0], "MythicalGoldPool"), 777.0);
  sys = restart();
  // The new system is not yet tied to a room, so it has no field to read and answers 0. The 777 is
  // still in the stored document.
  EXPECT_EQ(sys->goldPool(), 0) << "unbound";
  // A second room object built from the same config reads the stored document, and bind_rules()
  // ties its pool field to the new system. The lobby's own room still has the old binding and
  // would not prove the reading back.
  logic_room reopened(*Fish_RoomCFG::instance()->getData(kMythicalRoom), nullptr);
  reopened.bind_rules();
  EXPECT_EQ(sys->goldPool(), 777);
}

// Event 5 moves the part of the gold that the player does not keep into a pot for the next boss.
// With item 223, 30 % of 1000 is kept, and the other 700 at a turn rate of 50 % become 350;
// without it nothing is paid and the pot is 500. Events 1 and 3 leave the payout alone and only
// queue their group.
TEST_F(MythicalKills, TheEventsTriggerTheirBeastsAndTheXuanWuTurnsGoldIntoAPot) {
  struct Case {
    int event;
    std::vector<int32_t> held;
    int32_t paid;
    std::pair<int32_t, int32_t> trigger;
  } cases[] = {
      {1, {}, 1000, {41, 0}},
      {3, {}, 1000, {43, 0}},
      {5, {223}, 300, {42, 350}},  // 700 moved, at a turn rate of 50
      {5, {}, 0, {42, 500}},
  };
  room9().fs<int>(room_field::MythicalScoreTurnRate).set(50);
  int64_t id = 9690;
  for (const Case& c : cases) {
    auto p = seat(++id, c.held);
    only_event(c.event);
    const size_t history = sys->getDropGoldHistory().size();
    const size_t queued = triggers().size();
    const HitRewardEventData r = kill(*p, kZhuQue, 100);
    EXPECT_EQ(r.gold, c.paid) << c.event;
    ASSERT_EQ(triggers().size(), queued + 1) << c.event;
    EXPECT_EQ(triggers().back(), c.trigger) << c.event;
    const auto sent = events_sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].eventid(), c.event);
    EXPECT_EQ(sent[0].gold(), c.paid);
    // A kill that ends in event 5 is not entered in the drop history, unlike those of events 1 and
    // 3.
    EXPECT_EQ(sys->getDropGoldHistory().size(), history + (c.event == 5 ? 0 : 1)) << c.event;
    table(kMythicalRoom, 1).flush_msgs();
    lobby->player_leave(id);
  }
  EXPECT_EQ(sys->eventCounters().events.at(5), 2);
}

TEST_F(MythicalKills, AnItem114KillOfAnotherFishCostsItsTreasureAndPaysByTreasureWeight) {
  auto p = seat(9700, {114});
  // The two weight lists point to different events, so an event 2 below proves that the treasure
  // list was used. Had the ordinary one been taken, event 1 would come out.
  set_events({1, 0, 0, 0, 0}, {0, 1, 0, 0, 0});  // TreasureWeight: the points event
  const int64_t gold = p->get_gold();
  const HitRewardEventData r = kill(*p, kPlainFish, 100, 114);
  // The multiple of 10 is paid on 500 and not on the bullet's rate, which would give only 1000.
  // With the cost of 2000 taken off, the player ends 3000 above the start.
  EXPECT_EQ(r.gold, kZhuQueMultiple * 500);
  EXPECT_EQ(p->get_item_count(114), 0);
  EXPECT_EQ(p->get_gold(), gold - kTreasureCost + kZhuQueMultiple * 500);
  EXPECT_EQ(r.point, 105) << "the points event, rate 100's 5 included";
  EXPECT_EQ(record(9700)->zhuQuePoints->get(), 105);
  EXPECT_EQ(p->MythicalZQDailyTimes().get(), 1);
  EXPECT_EQ(sys->eventCounters().giftLotteryCount, 1);
  EXPECT_EQ(sys->eventCounters().events.at(2), 1);
  EXPECT_TRUE(sys->getDropGoldHistory().empty()) << "not a zhuQue itself";
  const auto sent = events_sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].eventid(), 2);
  EXPECT_EQ(sent[0].droppoints(), 105);
}

// The pot is paid as it is, whatever the bullet's rate: rate 10 does not multiply it. The history
// keeps the last 15 kills, so the 16th drops the first, and the task count sums 100 to 1600, which
// is 13600.
TEST_F(MythicalKills, ThePotBossPaysItsPotAndAnEscapedPotIsCountedAndWritten) {
  auto p = seat(9710);
  for (int32_t pot = 1; pot <= 16; ++pot) {
    const HitRewardEventData r = kill(*p, make_fish(kPotBoss, pot * 100), 10);
    ASSERT_EQ(r.gold, pot * 100);
  }
  const auto& history = sys->getDropGoldHistory();
  ASSERT_EQ(history.size(), 15u);
  EXPECT_EQ(history.front().gold, 200) << "the 16th pushed the first out";
  EXPECT_EQ(history.back().gold, 1600);
  EXPECT_EQ(history.back().fishId, kPotBoss);
  EXPECT_EQ(tasks_of(9710).at({67, kPotBoss, 0}), 13600);

  const fish_space::fish_ptr boss = make_fish(kPotBoss, 450);
  EXPECT_EQ(sys->getBossInfo(&table(kMythicalRoom, 1)), 450);
  EXPECT_EQ(sys->getBossInfo(nullptr), -1);
  // Clearing the fish removes the boss without a kill, and that is what counts as an escape. The
  // 450 is the only amount in the counter, so the sixteen killed bosses added nothing to it.
  // Afterwards the table reports 0 for no boss, which differs from the -1 for a missing table.
  scene().get_fish_mgr()->clear();
  EXPECT_EQ(sys->getBossInfo(&table(kMythicalRoom, 1)), 0);
  EXPECT_EQ(sys->eventCounters().escapeGold, 450);
  sys->heartbeat(60.5);
  const auto written = world.log_docs(tbl_pumpMythicalRoomEventTrigger);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(module_test::number_of(written[0], "escape_gold"), 450.0);
  EXPECT_EQ(sys->eventCounters().escapeGold, 0);
}

}  // namespace
}  // namespace mythical_grade_test

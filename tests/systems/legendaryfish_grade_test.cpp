// The legendary-fish room's system over room 8 of the grade rooms' fixture set: the
// players' records of the day as they are read, made and stored (through the game
// database's worker too), the event handlers, the room's corrections through its
// recompute, the rank robots, the minute store with the counter report, and the queries.
// The clock is set.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/module_log_systems.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/play/legendary_record.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_records.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_sys.h"
#include "grade_rooms_fixture.h"
#include "module_world.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_log.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"

namespace legendaryfish_grade_test {
namespace {

using fish_legendaryfish_grade::LegendaryFishGradeSys;
using fish_legendaryfish_grade::PointsPlayer;
using fish_legendaryfish_grade::PointsRank;
using grade_rooms_test::kLegendaryRoom;
using grade_rooms_test::kOrdinaryRoom;

// Midnight of the set day, in seconds. New records carry this value in genTime whatever the hour
// of their making, so a record met at kNoon is still expected with genTime equal to kToday.
const int64_t kToday = module_test::local_time(2026, 3, 10);
const int64_t kYesterday = module_test::local_time(2026, 3, 9);
const int64_t kNoon = module_test::local_time(2026, 3, 10, 12);
const std::string kPumpCollection = "pumpLegendaryFishRoom";

// The clock constants count seconds and a BSON date counts milliseconds, hence the factor of 1000;
// the checks on date_ms() multiply in the same way.
bson_date date_of(int64_t seconds) { return bson_date{seconds * 1000}; }

// A stored record of the day.
bson_doc points_doc(int64_t day, int32_t id, int32_t hatch, int32_t top) {
  // The looks differ on purpose from those met() gives a live player: VIP 1, head 11, frame 12 and
  // an "old" nickname against head 21, frame 22 and a "p" nickname. A check can then tell a field
  // read from the database from one refreshed from the player. modifyTime lies an hour after
  // genTime so that the two cannot be mistaken for each other.
  return bson_doc()
      .add("genTime", date_of(day))
      .add("modifyTime", date_of(day + 3600))
      .add("playerId", id)
      .add("viplv", 1)
      .add("bonus", 5)
      .add("hatchPoints", hatch)
      .add("isRobot", false)
      .add("topHatchPoints", top)
      .add("headid", 11)
      .add("frameid", 12)
      .add("nickName", "old" + std::to_string(id));
}

// Keeps the order of the document, so comparing the result with a list checks the order of the
// fields as well as their names. The _id is left out because it differs from document to document.
std::vector<std::string> keys_of(const bson_doc& doc) {
  std::vector<std::string> keys;
  for (const bson_elem& e : doc.elements()) {
    if (e.key() != "_id") keys.emplace_back(e.key());
  }
  return keys;
}

// Compares whole lines, not parts of them, so an expected text must match to its last character;
// the failure line of a rank robot ends in a blank for this reason.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Gives each test a clock at noon, empty record and rank collections and a newly registered
// system. The worker is not part of it: without a worker_scope the reads and writes of a record
// are finished when the call returns.
class LegendaryRoom : public grade_rooms_test::GradeRoomsTest {
 protected:
  void SetUp() override {
    GradeRoomsTest::SetUp();
    // A static initialised by a lambda runs once in the process, however many tests follow. The
    // manager is a singleton, so its other systems stay from test to test and only the
    // legendary-fish system is replaced.
    static const bool systems = [] {
      GlobalSysMgr::get_instance()->init();  // the statistics pump among them
      plug_log_systems();
      return true;
    }();
    (void)systems;
    // The clock has to stand at noon and the collections have to be empty before restart() below,
    // because the system's init works from the current day and its stored records.
    clock_ = std::make_unique<module_test::ScopedClock>(kNoon);
    for (const std::string* c : {&tbl_brinemorLegendaryFishPlayer, &tbl_brinemorLegendaryFishRoomRank}) {
      world.clear_game(*c);
    }
    world.clear_log(kPumpCollection);
    sys = restart();
  }
  void TearDown() override {
    // Undoes SetUp from the end: the system goes while the clock is still set and the base
    // fixture's world still stands.
    GlobalSysMgr::get_instance()->remove_sys(sys);
    sys.reset();
    clock_.reset();
    GradeRoomsTest::TearDown();
  }

  // A new system, as after a start: registered and its init run.
  boost::shared_ptr<LegendaryFishGradeSys> restart() {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    // The manager finds a system by its type, so the former one is taken out first and lookups
    // reach the new one. The new one is registered before its init runs.
    if (auto old = systems.find_sys(LegendaryFishGradeSys::sys_type())) systems.remove_sys(old);
    auto made = boost::make_shared<LegendaryFishGradeSys>();
    systems.regedit_sys(made);
    made->init();
    return made;
  }

  // A lobby player with the given VIP level, head and frame.
  boost::shared_ptr<host::host_player> met(int64_t id, int32_t vip = 2, short head = 21, short frame = 22) {
    // The player is added but joins no room, so no join event makes a record; the test decides
    // itself when getPlayer is first called.
    auto host_player = add(id, {.vip = vip});
    player(id)->headid().set(head, false);
    player(id)->frameid().set(frame, false);
    return host_player;
  }
  // Asks by player alone, without the day, so yesterday's and today's documents of one player are
  // counted together.
  std::vector<bson_doc> stored(int32_t id) {
    return world.game_docs(tbl_brinemorLegendaryFishPlayer, bson_doc().add("playerId", id));
  }
  // Counts the update commands that name the record collection since the commands were last
  // cleared. A test therefore calls clear_commands() after its own preparation.
  size_t record_writes() {
    size_t n = 0;
    for (const std::string& c : world.mongo().commands("update")) {
      if (c.find(tbl_brinemorLegendaryFishPlayer) != std::string::npos) ++n;
    }
    return n;
  }

  std::unique_ptr<module_test::ScopedClock> clock_;
  boost::shared_ptr<LegendaryFishGradeSys> sys;
};

// A worker of the game database for one test; the reads answer at pump().
class worker_scope {
 public:
  // The worker is started before the database is told of it, so work can be carried out from the
  // first post. The destructor goes the other way round and detaches the worker before stopping
  // it, so nothing is posted to a stopped one.
  worker_scope() : db_(*db_game::get_instance()), worker_(std::make_unique<db_worker>(db_)) {
    worker_->start();
    db_.set_worker(worker_.get());
  }
  ~worker_scope() {
    db_.set_worker(nullptr);
    worker_->stop();
  }
  // Carries out what was posted; the answers wait for pump().
  void settle() { ASSERT_TRUE(worker_->settle_all(std::chrono::seconds(20))); }
  // Settling first makes sure the posted reads have been carried out, so that their answers are
  // there to be delivered by this call.
  void pump() {
    settle();
    worker_->pump();
  }

 private:
  db_game& db_;
  std::unique_ptr<db_worker> worker_;
};

// ---- records and cache -----------------------------------------------------------------

TEST_F(LegendaryRoom, ThroughTheWorkerTodaysStoredRecordIsTakenOrANewOneWrittenWhenTheReadAnswers) {
  // Four situations are laid out: 5101 and 5105 have a document of today, 5102 only one of
  // yesterday, and 5103 none. 5104 has one of today but is not met, to show later that the cache
  // does not look it up.
  world.put_game_doc(tbl_brinemorLegendaryFishPlayer, points_doc(kToday, 5101, 40, 30));
  world.put_game_doc(tbl_brinemorLegendaryFishPlayer, points_doc(kYesterday, 5102, 60, 60));
  world.put_game_doc(tbl_brinemorLegendaryFishPlayer, points_doc(kToday, 5104, 70, 70));
  world.put_game_doc(tbl_brinemorLegendaryFishPlayer, points_doc(kToday, 5105, 90, 90));
  for (int64_t id : {5101, 5102, 5103, 5105}) met(id, 4);
  worker_scope worker;
  world.mongo().clear_commands();

  // With a worker attached getPlayer does not wait. It returns a record at once, still at zero,
  // and isLoading stays true until the stored document has been merged into that same object.
  auto taken = sys->getPlayer(host.find_player(5101).get());
  auto yesterdays = sys->getPlayer(host.find_player(5102).get());
  auto fresh = sys->getPlayer(host.find_player(5103).get());
  auto leaving = sys->getPlayer(host.find_player(5105).get());
  ASSERT_TRUE(taken && yesterdays && fresh && leaving);
  EXPECT_TRUE(sys->isLoading(5101));
  EXPECT_EQ(taken->hatchPoints->get(), 0) << "a new record until the stored one comes";
  // Gains meanwhile; a leave before the answer; a store: nothing is written yet.
  taken->hatchPoints->set(7);
  // The two values merge differently when the answer comes. Points add up: 40 stored and 7 gained
  // give 47. The best gain takes the larger: 30 stored against 50 gives 50.
  taken->topHatchPoints->set(50);
  // Leaving hides the record from findPlayer, but its pending read keeps it, so a return before
  // the answer gets the same object back and not a second record for the same player and day.
  play::fire(play::player_left{5105});
  EXPECT_FALSE(sys->findPlayer(5105));
  // Back before the answer: the same record. A correction waits for the answer.
  EXPECT_EQ(sys->getPlayer(host.find_player(5105).get()), leaving);
  // The correction is held back while the read is pending: the best gain is still 0 here and
  // becomes 65 only after the answer. Set now, it would be mixed up with the merge of the stored
  // values.
  sys->applyCheckPoints(5103, 65);
  EXPECT_EQ(fresh->topHatchPoints->get(), 0);
  (void)sys->storeAll();
  worker.settle();
  EXPECT_EQ(record_writes(), 0u) << "nothing is written before the reads answer";

  // Two rounds are needed. The first delivers the answers of the reads, which lead to the records'
  // writes; the second settles what the first one posted.
  worker.pump();
  worker.pump();
  EXPECT_FALSE(sys->isLoading(5101));
  EXPECT_EQ(taken->hatchPoints->get(), 47) << "the stored points with the gain made meanwhile";
  EXPECT_EQ(taken->topHatchPoints->get(), 50) << "the best gain kept";
  EXPECT_EQ(taken->bonus->get(), 5);
  // Taking over a stored record keeps the time of its last change, here one hour into the day, and
  // does not replace it with the clock's noon.
  EXPECT_EQ(taken->modifyTime->get(), kToday + 3600);
  EXPECT_EQ(taken->nickName->get(), "p5101") << "the live nickname, VIP, head and frame";
  EXPECT_EQ(taken->viplv->get(), 4);
  EXPECT_EQ(taken->headid->get(), 21);
  EXPECT_EQ(taken->frameid->get(), 22);

  struct Case {
    int32_t id;
    int32_t hatch;
    int32_t top;
    size_t documents;
  } cases[] = {
      {5101, 47, 50, 1},  // today's document, updated
      {5102, 0, 0, 2},    // yesterday's document is not loaded: a new one of today
      {5103, 0, 65, 1},   // none stored: the new record, with the correction
      {5105, 90, 90, 1},  // left and back before the answer: the stored record as read
  };
  // Asking with today's genTime must find exactly one document, which shows that a taken record
  // updates its document and does not add another. The count over both days is checked apart: 5102
  // has two, yesterday's untouched and today's new one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::vector<bson_doc> docs =
        world.game_docs(tbl_brinemorLegendaryFishPlayer, bson_doc().add("genTime", date_of(kToday)).add("playerId", c.id));
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(stored(c.id).size(), c.documents);
    EXPECT_EQ(module_test::number_of(docs[0], "hatchPoints"), c.hatch);
    EXPECT_EQ(module_test::number_of(docs[0], "topHatchPoints"), c.top);
    EXPECT_EQ(docs[0].get("nickName")->utf8(), "p" + std::to_string(c.id));
    EXPECT_EQ(module_test::number_of(docs[0], "viplv"), 4.0);
    EXPECT_EQ(module_test::number_of(docs[0], "headid"), 21.0);
    EXPECT_EQ(module_test::number_of(docs[0], "frameid"), 22.0);
  }
  // Despite the variable's name this is a record of today: yesterday's document did not count as
  // the player's record, so a new one was begun.
  EXPECT_EQ(yesterdays->genTime->get(), kToday);
  EXPECT_EQ(fresh->genTime->get(), kToday);
  EXPECT_EQ(sys->findPlayer(5105), leaving);
  EXPECT_EQ(leaving->hatchPoints->get(), 90);

  // The cache only: a stored player who was not met has no record and no points.
  EXPECT_FALSE(sys->findPlayer(5104));
  // getHatchPoints answers from the cache and gives 0 for a player who is not in it, although 70
  // points are stored for this one.
  EXPECT_EQ(sys->getHatchPoints(5104), 0);
  EXPECT_EQ(sys->getHatchPoints(5101), 47);
  EXPECT_FALSE(sys->findPlayer(5104)) << "asking does not cache";
}

TEST_F(LegendaryRoom, ACachedRecordIsReturnedAsItIsAndARefusedDatabaseGivesANewRecordOfToday) {
  // Met yesterday: still yesterday's record today.
  met(5201, 3);
  // One o'clock on the day before, so the record made next is dated yesterday.
  clock_->set(kYesterday + 3600);
  auto old = sys->getPlayer(host.find_player(5201).get());
  ASSERT_TRUE(old);
  clock_->set(kNoon);
  // The cache is asked by player and does not compare days, so passing midnight alone neither
  // replaces the record nor changes its genTime.
  EXPECT_EQ(sys->getPlayer(host.find_player(5201).get()), old);
  EXPECT_EQ(old->genTime->get(), kYesterday);
  EXPECT_EQ(sys->getPlayer(nullptr), nullptr);

  // Met while the database refuses: a new record of today; its failed write is kept for
  // the next store.
  met(5202, 3);
  // Prepared while the database still answers, for the newPlayer check at the end: the stored best
  // gain of 1 must not turn up in the record made there.
  world.put_game_doc(tbl_brinemorLegendaryFishPlayer, points_doc(kToday, 5203, 1, 1));
  world.mongo().set_refuse(true);
  // Open connections are dropped in addition to refusing new ones, so getPlayer has none to work
  // with. No worker is attached, so its read and its write both fail inside the call, and the
  // refusal can be lifted right after it.
  world.mongo().drop_connections();
  auto made = sys->getPlayer(host.find_player(5202).get());
  world.mongo().set_refuse(false);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->genTime->get(), kToday);
  EXPECT_EQ(made->topHatchPoints->get(), 0);
  EXPECT_EQ(made->viplv->get(), 3);
  EXPECT_FALSE(world.log().error_lines().empty()) << "the failed write is logged";
  EXPECT_TRUE(stored(5202).empty());
  (void)sys->storeAll();
  ASSERT_EQ(stored(5202).size(), 1u) << "written again by the next store";
  EXPECT_EQ(stored(5202)[0].get("genTime")->date_ms(), kToday * 1000);

  // newPlayer names the record by its id, caches it and writes nothing.
  auto named = sys->newPlayer(5203);
  // Unlike getPlayer this asks neither the lobby nor the database. The id as text stands in for
  // the nickname, and head 1300 and frame 1499 are the looks of a record without a live player.
  ASSERT_TRUE(named);
  EXPECT_EQ(sys->findPlayer(5203), named);
  EXPECT_EQ(named->nickName->get(), "5203");
  EXPECT_EQ(named->headid->get(), 1300);
  EXPECT_EQ(named->frameid->get(), 1499);
  EXPECT_EQ(named->genTime->get(), kToday);
  EXPECT_EQ(named->topHatchPoints->get(), 0);
  EXPECT_EQ(module_test::number_of(stored(5203)[0], "topHatchPoints"), 1.0) << "not stored";
}

// ---- events ----------------------------------------------------------------------------

TEST_F(LegendaryRoom, AJoinInRoomEightMakesOrRefreshesTheRecordOfARealPlayerOnly) {
  struct Case {
    const char* name;
    int64_t id;
    int room;
    bool robot;
    bool cached;
  } cases[] = {
      {"room 8", 5301, kLegendaryRoom, false, true},
      {"another room", 5302, kOrdinaryRoom, false, false},
      {"a robot", 5303, kLegendaryRoom, true, false},
  };
  // Each player is added and then sent through the real join, so the event handler is what
  // decides. Only a real player in room 8 ends up in the cache.
  for (const Case& c : cases) {
    add(c.id, {.vip = 4, .robot = c.robot});
    ASSERT_EQ(lobby->join_room(c.id, c.room, 1), 1) << c.name;
    EXPECT_EQ(static_cast<bool>(sys->findPlayer(static_cast<int32_t>(c.id))), c.cached) << c.name;
  }
  auto record = sys->findPlayer(5301);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->nickName->get(), "p5301");
  EXPECT_EQ(record->viplv->get(), 4);
  ASSERT_EQ(stored(5301).size(), 1u) << "the new record written when its read answered";

  // Joining again refreshes the nickname and VIP level; a table change does not.
  record->nickName->set("stale");
  // Wrong values are planted so that a refresh can be seen: the VIP level must stay 1 after the
  // table change and return to 4 after the join.
  record->viplv->set(1);
  // The last value of the event tells the two apart: 1 for a change of table within the room,
  // which leaves the record alone, and 0 below for an entry, which refreshes it.
  play::fire(play::seat_asked{table(kLegendaryRoom, 2), host.find_player(5301).get(), kLegendaryRoom, 1});
  EXPECT_EQ(record->viplv->get(), 1) << "a table change";
  play::fire(play::seat_asked{table(kLegendaryRoom, 2), host.find_player(5301).get(), kLegendaryRoom, 0});
  EXPECT_EQ(record->nickName->get(), "p5301");
  EXPECT_EQ(record->viplv->get(), 4);

  // VIP changes and the rank robots' call change nothing; head and frame follow.
  play::fire(play::vip_changed{host.find_player(5301).get(), 0, 7});
  play::fire(play::rank_robots_wanted{*sys, 5, 3, 100, 200, 0, 0});
  EXPECT_EQ(record->viplv->get(), 4);
  EXPECT_FALSE(sys->findPlayer(5302));
  play::fire(play::head_frame_changed{*player(5301), 31, 32});
  // This player has no record, and the handler only looks for one: a change of looks must not
  // create a record outside room 8.
  play::fire(play::head_frame_changed{*player(5302), 31, 32});
  EXPECT_EQ(record->headid->get(), 31);
  EXPECT_EQ(record->frameid->get(), 32);
  EXPECT_FALSE(sys->findPlayer(5302)) << "no record made for another room's player";

  // Leaving stores and drops the record.
  record->topHatchPoints->set(120);
  // The best gain of 120 was set in memory only. The handler writes the record before dropping it,
  // so the single document carries 120 along with the changed head, while the VIP level is still 4
  // and not the 7 of the earlier event.
  play::fire(play::player_left{5301});
  EXPECT_FALSE(sys->findPlayer(5301));
  const auto saved = stored(5301);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(module_test::number_of(saved[0], "headid"), 31.0);
  EXPECT_EQ(module_test::number_of(saved[0], "topHatchPoints"), 120.0);
  EXPECT_EQ(module_test::number_of(saved[0], "viplv"), 4.0);
}

// ---- corrections and robots ------------------------------------------------------------

TEST_F(LegendaryRoom, RoomEightsCorrectionsSetTheBestGainOfTheReadOrNewRecordForTheNextStore) {
  world.put_game_doc(tbl_brinemorLegendaryFishPlayer, points_doc(kToday, 6001, 40, 10));
  world.put_game_doc(tbl_brinemorLegendaryFishPlayer, points_doc(kYesterday, 6002, 40, 10));
  bson_array_builder checks;
  checks.push(bson_doc().add("check_id", 6001).add("check_type", 1).add("check_value", 300));
  checks.push(bson_doc().add("check_id", 6002).add("check_type", 1).add("check_value", 77));
  // The room's own document is replaced by one that holds just the two corrections, which
  // recompute() picks up. Neither player is in the lobby, so the records have to come from the
  // database or be made new.
  world.clear_game(tbl_brinemor_room);
  world.put_game_doc(tbl_brinemor_room, bson_doc().add("room_id", kLegendaryRoom).add_array("CheatCheck", checks.doc()));
  logic_room* room = lobby->find_room(kLegendaryRoom);
  ASSERT_NE(room, nullptr);
  // Cleared after the preparation, so the later count of record writes covers the recompute alone.
  world.mongo().clear_commands();
  room->recompute();

  auto read = sys->findPlayer(6001);
  auto unknown = sys->findPlayer(6002);
  ASSERT_TRUE(read && unknown);
  EXPECT_EQ(read->topHatchPoints->get(), 300);
  EXPECT_EQ(read->hatchPoints->get(), 40) << "the stored record of today";
  // With no live player to refresh from, the stored nickname stays. The other player has no
  // document of today and gets the looks of a new record, the id as nickname.
  EXPECT_EQ(read->nickName->get(), "old6001");
  EXPECT_EQ(unknown->topHatchPoints->get(), 77);
  EXPECT_EQ(unknown->hatchPoints->get(), 0) << "yesterday's record is not read";
  EXPECT_EQ(unknown->nickName->get(), "6002");
  EXPECT_EQ(unknown->headid->get(), 1300);
  EXPECT_EQ(record_writes(), 0u) << "not stored by the correction";

  (void)sys->storeAll();
  // Yesterday's document of 6002 is still there, so the day is part of the query: two documents of
  // today are expected, one updated and one new.
  const auto docs = world.game_docs(tbl_brinemorLegendaryFishPlayer, bson_doc().add("genTime", date_of(kToday)));
  ASSERT_EQ(docs.size(), 2u);
  for (const bson_doc& doc : docs) {
    const double id = module_test::number_of(doc, "playerId");
    EXPECT_EQ(module_test::number_of(doc, "topHatchPoints"), id == 6001 ? 300.0 : 77.0) << id;
  }

  // A cached record is corrected in place.
  sys->applyCheckPoints(6001, 5);
  // A correction assigns the value and does not take the larger one: 300 goes down to 5. This
  // differs from the merge of a stored record, which keeps the higher best gain.
  EXPECT_EQ(read->topHatchPoints->get(), 5);
}

TEST_F(LegendaryRoom, ARankRobotIsStoredWithItsLooksAndACollidingIdChangesNothing) {
  // Returns the record on success and null on a refusal. A robot is written at once, without
  // waiting for a store, so its document is checked straight after the call.
  auto robot = sys->addRankRobot(7001, "kun", 500);
  ASSERT_TRUE(robot);
  EXPECT_EQ(robot->viplv->get(), 3);
  EXPECT_EQ(robot->headid->get(), 1300);
  EXPECT_EQ(robot->frameid->get(), 1499);
  EXPECT_TRUE(robot->isRobot->get());
  EXPECT_EQ(robot->topHatchPoints->get(), 500);
  ASSERT_EQ(stored(7001).size(), 1u);
  EXPECT_TRUE(stored(7001)[0].get("isRobot")->boolean());
  EXPECT_EQ(module_test::number_of(stored(7001)[0], "topHatchPoints"), 500.0);
  EXPECT_TRUE(has_line(world.log().info_lines(), "巨鲲场 添加排行机器人 pid:7001 points:500"));

  // A cached real player's id, or a robot's again: nothing changes.
  met(7002);
  auto real = sys->getPlayer(host.find_player(7002).get());
  ASSERT_TRUE(real);
  for (int32_t id : {7001, 7002}) {
    // The lines of the earlier calls are dropped, so the failure line found next belongs to this
    // id.
    world.log().clear();
    EXPECT_FALSE(sys->addRankRobot(id, "other", 900)) << id;
    EXPECT_TRUE(has_line(world.log().info_lines(), "巨鲲场 添加排行机器人失败 pid:" + std::to_string(id) + " ")) << id;
  }
  // The same object with its old points and name: the refused 900 and "other" have left no trace
  // in it.
  EXPECT_EQ(sys->findPlayer(7001), robot);
  EXPECT_EQ(robot->topHatchPoints->get(), 500);
  EXPECT_EQ(robot->nickName->get(), "kun");
  EXPECT_FALSE(real->isRobot->get());
  EXPECT_EQ(real->topHatchPoints->get(), 0);
  EXPECT_EQ(real->headid->get(), 21);
  EXPECT_FALSE(sys->addRankRobot(0, "none", 1));
}

// ---- timer and counters ----------------------------------------------------------------

TEST_F(LegendaryRoom, AfterMoreThanAMinuteTheRecordsAreStoredThenTheNonZeroCountersReportedAndCleared) {
  met(8001);
  ASSERT_EQ(lobby->join_room(8001, kLegendaryRoom, 1), 1);
  auto record = sys->findPlayer(8001);
  ASSERT_TRUE(record);
  // The join has already written a document with 0 points. This value exists in memory only until
  // a store, so the document shows whether the timer has run.
  record->hatchPoints->set(33);
  // Item 94 as a compose task's gift; another reason is not counted.
  ASSERT_TRUE(player(8001)->add_item(94, 3, 21, ""));
  // Only the 3 pieces given under reason 21 count as a gift. These 4 under reason 0 reach the
  // player but not the counter, so the report has 3 and not 7.
  ASSERT_TRUE(player(8001)->add_item(94, 4, 0, ""));
  play::fire(play::item_composed{*player(8001), 96, 2});
  // Composing item 95 is not counted, so the report shows the 2 of item 96 and not 11.
  play::fire(play::item_composed{*player(8001), 95, 9});
  sys->counters().coinOutlay = 1200;
  // The array starts at 0 and the reported names start at 1, so index 2 comes out as
  // hatchRewardCount3.
  sys->counters().hatchRewardCount[2] = 4;
  EXPECT_EQ(play::legendary_counters(), &sys->counters());

  // Two beats add up to exactly 60 seconds, which is not yet enough; the limit has to be passed.
  // The half second that follows makes 60.5 and sets off the store and the report together.
  sys->heartbeat(30.0);
  sys->heartbeat(30.0);
  EXPECT_EQ(module_test::number_of(stored(8001)[0], "hatchPoints"), 0.0) << "not at 60 s";
  EXPECT_TRUE(world.log_docs(kPumpCollection).empty());
  sys->heartbeat(0.5);
  EXPECT_EQ(module_test::number_of(stored(8001)[0], "hatchPoints"), 33.0);
  const auto reported = world.log_docs(kPumpCollection);
  ASSERT_EQ(reported.size(), 1u);
  std::vector<std::string> keys = keys_of(reported[0]);
  // The date is not a counter and is taken out before the comparison. Sorting goes by character
  // code, which puts the name with a capital H first.
  keys.erase(std::remove(keys.begin(), keys.end(), "genTime"), keys.end());
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"HoopTorpedoChipFromGift", "coinOutlay", "composeHoopTorpedoCount",
                                            "hatchRewardCount3"}));
  EXPECT_EQ(module_test::number_of(reported[0], "HoopTorpedoChipFromGift"), 3.0);
  EXPECT_EQ(module_test::number_of(reported[0], "composeHoopTorpedoCount"), 2.0);
  EXPECT_EQ(module_test::number_of(reported[0], "coinOutlay"), 1200.0);
  // Reporting resets the counters, so each report covers only what came after the one before.
  EXPECT_EQ(sys->counters().coinOutlay, 0);
  EXPECT_EQ(sys->counters().HoopTorpedoChipFromGift, 0);
  EXPECT_EQ(sys->counters().composeHoopTorpedoCount, 0);
  EXPECT_EQ(sys->counters().hatchRewardCount[2], 0);

  // A failed store keeps the whole record for the next; exit stores.
  record->hatchPoints->set(34);
  // The next update fails, so storePlayer returns false and the document stays at 33. The record
  // must still count as unsaved, because exit() has to bring the 34 into the database.
  world.mongo().fail_next("update");
  EXPECT_FALSE(sys->storePlayer(*record));
  EXPECT_EQ(module_test::number_of(stored(8001)[0], "hatchPoints"), 33.0);
  sys->exit();
  EXPECT_EQ(module_test::number_of(stored(8001)[0], "hatchPoints"), 34.0);
}

// ---- queries ---------------------------------------------------------------------------

TEST_F(LegendaryRoom, RankRewardsAndTheLastRewardedPlaceComeFromTheFirstKindOfRowsOnly) {
  EXPECT_EQ(sys->get_max_rank(), 20) << "the Type 2 row reaching 50 is not counted";
  struct Case {
    int place;
    int row;  // 0: none
  } cases[] = {{0, 0}, {1, 1}, {2, 3}, {10, 3}, {11, 4}, {20, 4}, {21, 0}, {50, 0}};
  // The cases sit on both edges of each row, and both ends belong to it: row 3 covers places 2 to
  // 10 and row 4 places 11 to 20. Place 0, place 21 and place 50 find no row and give null.
  for (const Case& c : cases) {
    const auto* row = sys->findRankReward(c.place);
    EXPECT_EQ(row ? row->mID : 0, c.row) << "place " << c.place;
  }
}

TEST_F(LegendaryRoom, ASettledEntryIsWrittenWithYesterdaysDateAndTheLogAsksTheCache) {
  PointsRank entry;
  // Set to today on purpose. The stored date is yesterday's by the clock, so insertRoomRank does
  // not take it from the entry.
  entry.genTime = kToday;
  entry.playerId = 9001;
  entry.nickName = "top";
  entry.rank = 2;
  entry.viplv = 6;
  entry.hatchPoints = 800;
  entry.topHatchPoints = 450;
  entry.isRobot = true;
  sys->insertRoomRank(entry);
  const auto docs = world.game_docs(tbl_brinemorLegendaryFishRoomRank);
  ASSERT_EQ(docs.size(), 1u);
  // The order of the fields is checked too. The VIP level is stored under the name vip, and the
  // robot mark is not stored at all.
  EXPECT_EQ(keys_of(docs[0]), (std::vector<std::string>{"genTime", "playerId", "nickName", "rank", "vip",
                                                        "hatchPoints", "topHatchPoints"}));
  EXPECT_EQ(docs[0].get("genTime")->date_ms(), kYesterday * 1000);
  EXPECT_EQ(module_test::number_of(docs[0], "vip"), 6.0);
  EXPECT_EQ(module_test::number_of(docs[0], "rank"), 2.0);
  EXPECT_EQ(module_test::number_of(docs[0], "topHatchPoints"), 450.0);

  PointsRank lower;
  lower.topHatchPoints = 449;
  EXPECT_TRUE(LegendaryFishGradeSys::compareTopHatchPoints(entry, lower));
  EXPECT_FALSE(LegendaryFishGradeSys::compareTopHatchPoints(lower, entry));
  // Equal entries compare false in both directions, as the standard sort requires of its ordering;
  // the higher best gain comes first.
  EXPECT_FALSE(LegendaryFishGradeSys::compareTopHatchPoints(entry, entry));

  (void)sys->newPlayer(9002);
  fish_space::log_systems& systems = fish_space::get_log_systems();
  EXPECT_TRUE(systems.has_legendary_player(9002));
  EXPECT_FALSE(systems.has_legendary_player(9003));
  // The test's own pointer keeps the system alive. Only its registration ends, which shows that
  // the log query and legendary_counters() go through the manager and cope with finding no system.
  GlobalSysMgr::get_instance()->remove_sys(sys);
  EXPECT_FALSE(systems.has_legendary_player(9002)) << "without the system";
  EXPECT_EQ(play::legendary_counters(), nullptr);
  // Registered again so that TearDown finds the system in place when it removes it.
  GlobalSysMgr::get_instance()->regedit_sys(sys);
}

}  // namespace
}  // namespace legendaryfish_grade_test

// The medium-grade room's system over room 2 of the grade rooms' fixture set, its reads
// and writes through the game database's worker: the records of the day and their
// documents, the points that arrive as score items, the corrections, the profile events,
// today's points and lucky lists with their bands and the rise notice, the rank robots and
// the 60 s and 1800 s timers. The clock is set; ranking and item rows are filled in memory.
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

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/base/rank_robot_names.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/medium_grade/medium_grade_records.h"
#include "game_brinemor/systems/medium_grade/medium_grade_sys.h"
#include "game_brinemor/tables/fish_intermediateranking.h"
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
const int64_t kToday = module_test::local_time(2026, 3, 10);
const int64_t kYesterday = module_test::local_time(2026, 3, 9);
const int64_t kNoon = module_test::local_time(2026, 3, 10, 12);
constexpr int32_t kPointsLimit = 100;
constexpr int32_t kLuckyLimit = 10;
constexpr int kListLength = 20;
constexpr int32_t kPointsItem = 5201;  // an item of category 52
constexpr const char* kNoticeKey = "BCMiddleGradeRank2";
constexpr const char* kNotice = "%1%%2%以%3%分升至第%4%名";

bson_date date_of(int64_t seconds) { return bson_date{seconds * 1000}; }

// A stored record of the day; without "playerId" for id 0.
bson_doc player_doc(int64_t day, int32_t id, int32_t points, int32_t single_max) {
  bson_doc doc;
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
  bool stored;
};
std::vector<stat_seen> g_stats;
MediumGradeSys* g_sys = nullptr;
void take_statistics(play::statistics& record) {
  const int at = record.buffer.getPosition();
  record.buffer.rewind();
  std::vector<int> ints;
  while (record.buffer.getPosition() + 4 <= record.buffer.getSize()) ints.push_back(record.buffer.readInt());
  record.buffer.seek(at, 0);
  if (ints.size() < 3 || ints[0] != 47) return;
  const auto found = g_sys ? g_sys->findPlayer(ints[2]) : nullptr;
  g_stats.push_back({ints, found && found->peek_bson(false).empty()});
}

// The rank robots' identities, scripted by the test.
class scripted_names final : public rank_robot_names {
 public:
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
    ranking[1] = Fish_IntermediateRankingData{1, 1, 1, 1, {1, 100}, kPointsLimit};
    ranking[2] = Fish_IntermediateRankingData{2, 1, 2, kListLength, {1, 50}, 0};
    ranking[7] = Fish_IntermediateRankingData{7, 2, 1, 1, {1, 100}, kLuckyLimit};
    ranking[8] = Fish_IntermediateRankingData{8, 2, 2, kListLength, {1, 50}, 0};
    M_ItemCFGData item{};
    item.mItemId = kPointsItem;
    item.mItemCategory = 52;
    M_ItemCFG::instance()->getMapData()[kPointsItem] = item;
  }

  // A new system, as after a start: registered and its init run.
  boost::shared_ptr<MediumGradeSys> restart() {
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
    for (int round = 0; round < 4; ++round) {
      ASSERT_TRUE(worker_->settle_all(std::chrono::seconds(20)));
      for (int i = 0; i < 200 && worker_->waiting() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      worker_->pump();
    }
  }

  // A player of the lobby seated in `room` (its record made by the seat, its stored
  // document taken).
  boost::shared_ptr<host::host_player> seated(int64_t id, int32_t vip = 0, int room = kMediumRoom) {
    auto p = add(id, {.vip = vip});
    EXPECT_EQ(lobby->join_room(id, room, 1), 1) << id;
    pump();
    return p;
  }
  void award(int64_t id, int64_t count) {
    ASSERT_TRUE(player(id)->add_item(kPointsItem, count, 0, ""));
    pump();
  }
  std::shared_ptr<PointsRankPlayer> record(int64_t id) const { return sys->findPlayer(static_cast<int32_t>(id)); }
  std::vector<bson_doc> stored(int32_t id) {
    pump();
    return world.game_docs(tbl_brinemorMiddlePlayer, bson_doc().add("playerId", id));
  }
  std::vector<int32_t> listed(int type) {
    std::vector<int32_t> ids;
    for (const auto& e : sys->getDailyRank(type, 0)) ids.push_back(e->playerId);
    return ids;
  }
  const fish_medium_grade::PointsRank* entry(int type, int32_t id) {
    for (const auto& e : sys->getDailyRank(type, 0)) {
      if (e->playerId == id) return e.get();
    }
    return nullptr;
  }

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
  EXPECT_EQ(g_stats[0].ints, (std::vector<int>{47, 8, 7001, 150}));
  EXPECT_TRUE(g_stats[0].stored) << "fired after the store";

  // A larger award: both lists and the award's time.
  clock_->set(kNoon + 60);
  award(7001, 200);
  EXPECT_EQ(me->notices().size(), 2u) << "no rise";
  EXPECT_EQ(record(7001)->singleMax->get(), 200);
  EXPECT_EQ(record(7001)->singleModifyTime->get(), kNoon + 60);
  EXPECT_EQ(entry(kPointsList, 7001)->points, 350);
  EXPECT_EQ(entry(kLuckyList, 7001)->points, 350);
  EXPECT_EQ(entry(kLuckyList, 7001)->singleMax, 200);

  // A smaller award: the points list only.
  clock_->set(kNoon + 120);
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
  play::fire(play::vip_changed{idle.get(), 0, 6});
  pump();
  EXPECT_EQ(record(7101)->viplv->get(), 6);
  sys->heartbeat(60.5);
  play::fire(play::player_left{7101});
  sys->exit();
  EXPECT_FALSE(record(7101));
  EXPECT_TRUE(stored(7101).empty()) << "a changed VIP level alone";

  auto scorer = seated(7102);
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
  award(7203, 130);
  EXPECT_EQ(record(7203)->genTime->get(), kToday);
  const auto docs = stored(7203);
  ASSERT_EQ(docs.size(), 1u) << "no record of the new day";
  EXPECT_EQ(docs[0].get("genTime")->date_ms(), kToday * 1000);
  EXPECT_EQ(module_test::number_of(docs[0], "points"), 250.0);
  clock_->set(kNoon);

  // Yesterday's document is not today's.
  auto other = seated(7202);
  EXPECT_EQ(record(7202)->points->get(), 0);
}

// ---- the lists -------------------------------------------------------------------------

TEST_F(MediumRoom, TheListsAreBuiltFromTodaysDocumentsWithTheirBands) {
  // Points 500, a document without playerId, 300, 200, 150, 120; one below the limit;
  // yesterday's. Single awards 50 to 5.
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday, 7301, 500, 50));
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday, 0, 400, 40));
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday, 7303, 300, 30));
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday, 7304, 200, 20));
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday, 7305, 150, 15));
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kToday, 7306, kPointsLimit - 1, 5));
  world.put_game_doc(tbl_brinemorMiddlePlayer, player_doc(kYesterday, 7307, 900, 90));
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
  for (const auto& [id, points] : {std::pair{7402, 867}, std::pair{7403, 863}}) {
    record(id)->points->set(points);
    sys->broadcastGradeRank(kPointsList, *record(id), host.find_player(id).get());
  }
  pump();
  EXPECT_EQ(at15->notices(), (std::vector<std::pair<std::string, int32_t>>{{"p7402以867分升至第15名", 198}}));
  EXPECT_TRUE(at16->notices().empty());
  EXPECT_EQ(sys->getPlayerDailyRank(kPointsList, 7403), 16);
  EXPECT_EQ(sys->getPlayerDailyRank(kPointsList, 7401), 18) << "pushed down, unannounced";
}

TEST_F(MediumRoom, TheLuckyListAnnouncesThePointsTotalAndAFullListTakesNoNewcomer) {
  auto me = seated(7501);
  record(7501)->points->set(777);
  record(7501)->singleMax->set(40);
  sys->broadcastGradeRank(kLuckyList, *record(7501), me.get());
  pump();
  EXPECT_EQ(me->notices(), (std::vector<std::pair<std::string, int32_t>>{{"p7501以777分升至第1名", 198}}));

  // 2 x 20 robots fill the points list: no newcomer until the rebuild.
  for (int i = 0; i < 2 * kListLength; ++i) (void)sys->addRankRobot(2, 9201 + i, 1, 1, 1, "r", 200 + i);
  pump();
  ASSERT_EQ(sys->getDailyRank(kPointsList, 0).size(), static_cast<size_t>(2 * kListLength));
  award(7501, 5000);
  EXPECT_EQ(sys->getPlayerDailyRank(kPointsList, 7501), 0) << "a full list takes no newcomer";
  EXPECT_EQ(me->notices().size(), 1u) << "no rise: still first on the lucky list";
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
  checks.push(bson_doc().add("check_id", 7601).add("check_type", 1).add("check_value", 1200));
  checks.push(bson_doc().add("check_id", 7602).add("check_type", 2).add("check_value", 90));
  checks.push(bson_doc().add("check_id", 7603).add("check_type", 1).add("check_value", 600));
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
  names.ids = {9301, 9302, 9303, 9301, 0};
  rank_robot_names::plug(&names);
  const int want[][3] = {{3, 1, 300}, {1, 1, 60}, {1, 1, 50}, {2, 1, 700}, {2, 1, 800}, {2, 1, 900}};
  for (const auto& [type, count, value] : want) {
    play::fire(play::rank_robots_wanted{*sys, type, count, value, value, 0, 0});
    if (type == 3) EXPECT_FALSE(record(9301)) << "type 3 adds nothing";
  }
  pump();
  ASSERT_TRUE(record(9301) && record(9302) && record(9303));
  EXPECT_EQ(record(9302)->singleMax->get(), 50);
  EXPECT_EQ(record(9302)->points->get(), 0);
  EXPECT_EQ(record(9303)->points->get(), 700);
  EXPECT_EQ(record(9303)->singleMax->get(), 0);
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
  world.clear_game(tbl_brinemorMiddlePlayer);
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
  play::fire(play::seat_asked{table(kMediumRoom, 1), changing.get(), kMediumRoom, 1});
  pump();
  EXPECT_FALSE(record(7801)) << "a robot";
  EXPECT_FALSE(record(7803)) << "a change of tables";
  auto me = seated(7802);
  auto other = seated(7804, 0, kOrdinaryRoom);
  record(7802)->points->set(70);
  record(7804)->singleMax->set(20);
  sys->exit();
  ASSERT_EQ(stored(7802).size(), 1u);
  EXPECT_EQ(module_test::number_of(stored(7802)[0], "points"), 70.0);
  ASSERT_EQ(stored(7804).size(), 1u);
  EXPECT_EQ(module_test::number_of(stored(7804)[0], "singleMax"), 20.0);
}

}  // namespace
}  // namespace medium_grade_test

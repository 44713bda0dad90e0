// The mythical-beasts room's system over room 9 of the grade rooms' fixture set, its reads
// and writes through the game database's worker: the players' records of the day and
// their documents, the profile events, the rank robots and the room's corrections, today's
// list with its bands and rise notice, the points award, the default server's settlement
// with its mails, the 60 s and 1800 s timers and the exit. The clock is set; ranking, gift
// and item rows are filled in memory.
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

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/base/rank_robot_names.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_records.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_sys.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_therionrankingcfg.h"
#include "grade_rooms_fixture.h"
#include "module_world.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_giftrewardcfg.h"
#include "sshare/tables/m_itemcfg.h"

namespace mythical_grade_test {
namespace {

using fish_mythical_grade::MythicalGradeSys;
using fish_mythical_grade::PointsRankPlayer;
using grade_rooms_test::kMythicalRoom;

const int64_t kToday = module_test::local_time(2026, 3, 10);
const int64_t kYesterday = module_test::local_time(2026, 3, 9);
const int64_t kNoon = module_test::local_time(2026, 3, 10, 12);
constexpr int32_t kLimit = 50;
constexpr int32_t kThreshold = 100;  // "TherionIntegral"
constexpr const char* kNotice = "%1%%2%以%3%分升至第%4%名";

bson_date date_of(int64_t seconds) { return bson_date{seconds * 1000}; }

// A stored record of the day, without "playerId" for id 0.
bson_doc record_doc(int64_t day, int32_t id, int32_t zhuQue, int32_t baiHu = 0, int64_t modified = 0,
                    int8_t claimed = 0, bool robot = false) {
  bson_doc doc;
  doc.add("genTime", date_of(day)).add("pointModifyTime", date_of(modified == 0 ? day : modified));
  if (id != 0) doc.add("playerId", id);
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

std::vector<std::string> keys_of(const bson_doc& doc) {
  std::vector<std::string> keys;
  for (const bson_elem& e : doc.elements()) {
    if (e.key() != "_id") keys.emplace_back(e.key());
  }
  return keys;
}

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
void take_statistics(play::statistics& record) {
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

class MythicalRoom : public grade_rooms_test::GradeRoomsTest {
 protected:
  void SetUp() override {
    GradeRoomsTest::SetUp();
    clock_ = std::make_unique<module_test::ScopedClock>(kNoon);
    fill_tables(30);
    for (const std::string* c : {&tbl_brinemorMythicalPlayer, &tbl_brinemorMythicalRoomRank}) world.clear_game(*c);
    world.clear_log(tbl_pumpMythicalRoomEventTrigger);
    host.set_text("BCTherionRanK", kNotice);
    host.set_text("TherionPacksTitle7", "神兽场排名奖励");
    host.set_text("Mail_From", "系统");
    host.set_text("TherionPacksContent7", "您以%1%分获得第%2%名");
    db_ = db_game::get_instance();
    worker_ = std::make_unique<db_worker>(*db_);
    worker_->start();
    db_->set_worker(worker_.get());
    sys = restart();
    g_stats.clear();
  }
  void TearDown() override {
    rank_robot_names::plug(nullptr);
    set_default_server(false);
    GlobalSysMgr::get_instance()->remove_sys(sys);
    sys.reset();
    db_->set_worker(nullptr);
    worker_->stop();
    clock_.reset();
    GradeRoomsTest::TearDown();
  }

  // Ranking rows up to place `last`: place 1 gives 50 and 100 tickets (item 3), the others
  // gold; the award's threshold and gift (gold and diamonds); the award's items.
  static void fill_tables(int last) {
    auto& ranking = Fish_TherionRankingCFG::instance()->getMapData();
    ranking.clear();
    ranking[1] = Fish_TherionRankingCFGData{1, 1, 1, {3, 50, 3, 100}, kLimit};
    ranking[2] = Fish_TherionRankingCFGData{2, 2, last, {1, 1000, 7}, 0};  // an odd last value
    Fish_BaseInfo::instance()->getMapData()["TherionIntegral"] = Fish_BaseInfoData{"TherionIntegral", kThreshold};
    M_GiftRewardCFGData gift{};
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
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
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
    for (int round = 0; round < 4; ++round) {
      ASSERT_TRUE(worker_->settle_all(std::chrono::seconds(20)));
      for (int i = 0; i < 200 && worker_->waiting() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      worker_->pump();
    }
  }

  // A player of the lobby seated in room 9 (its record made by the seat), its stored
  // document taken.
  boost::shared_ptr<host::host_player> seated(int64_t id, int32_t vip = 0) {
    auto p = add(id, {.vip = vip});
    EXPECT_EQ(lobby->join_room(id, kMythicalRoom, 1), 1) << id;
    pump();
    return p;
  }
  std::shared_ptr<PointsRankPlayer> record(int64_t id) const { return sys->findPlayer(static_cast<int32_t>(id)); }
  std::vector<bson_doc> stored(int32_t id) {
    pump();
    return world.game_docs(tbl_brinemorMythicalPlayer, bson_doc().add("playerId", id));
  }
  size_t record_writes() const {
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
  auto me = seated(9001, 3);
  ASSERT_TRUE(record(9001));
  EXPECT_EQ(record(9001)->nickName->get(), me->get_nickname());
  EXPECT_EQ(record(9001)->viplv->get(), 3);
  EXPECT_TRUE(stored(9001).empty()) << "a total of 0 is never written";
  play::subscription stats = play::subscribe(&take_statistics);

  sys->addPoints(me.get(), 30, 0, 0);
  ASSERT_EQ(stored(9001).size(), 1u);
  world.mongo().clear_commands();
  sys->addPoints(me.get(), 20, 0, 0);
  pump();
  EXPECT_EQ(record_writes(), 0u) << "a smaller offer stores nothing";
  sys->addPoints(me.get(), 0, 40, 5);
  EXPECT_EQ(g_stats, (std::vector<std::vector<int>>{{47, 8, 9001, 30}, {47, 8, 9001, 30}, {47, 8, 9001, 75}}));
  EXPECT_EQ(sys->getPlayerDailyRank(9001), 0) << "30 was below the limit; today's list is being read";
  pump();
  EXPECT_EQ(sys->getPlayerDailyRank(9001), 1);
  ASSERT_NE(sys->getDailyRank(0), nullptr);
  EXPECT_EQ(sys->getDailyRank(0)->front()->totalPoints, 75);

  const auto doc = stored(9001);
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(keys_of(doc[0]),
            (std::vector<std::string>{"playerId", "genTime", "pointModifyTime", "zhuQuePoints", "caiShenPoints",
                                      "baiHuPoints", "totalPoints", "receivedPointsAwardCount", "viplv", "isRobot",
                                      "headid", "frameid", "nickName"}));
  EXPECT_EQ(doc[0].get("genTime")->date_ms(), kToday * 1000);
  EXPECT_EQ(module_test::number_of(doc[0], "zhuQuePoints"), 30.0);
  EXPECT_EQ(module_test::number_of(doc[0], "baiHuPoints"), 40.0);
  EXPECT_EQ(module_test::number_of(doc[0], "totalPoints"), 75.0);
}

TEST_F(MythicalRoom, ProfileEventsTouchCachedRecordsOnlyAndRobotsComeForKindThreeOnly) {
  auto me = seated(9011, 1);
  auto elsewhere = add(9012, {.vip = 1});
  play::fire(play::vip_changed{elsewhere.get(), 0, 7});
  play::fire(play::head_frame_changed{*player(9012), 21, 22});
  EXPECT_FALSE(record(9012)) << "events make no record";

  record(9011)->viplv->set(1, false);
  play::fire(play::seat_asked{table(kMythicalRoom, 1), me.get(), kMythicalRoom, 1});
  EXPECT_EQ(record(9011)->viplv->get(), 1) << "a table change touches nothing";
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
  play::fire(play::rank_robots_wanted{*sys, 4, 1, 60, 60, 0, 0});
  EXPECT_FALSE(record(9801)) << "another room's kind";
  play::fire(play::rank_robots_wanted{*sys, 3, 2, 60, 60, 0, 0});
  ASSERT_TRUE(record(9801) && record(9802));
  EXPECT_TRUE(record(9801)->isRobot->get());
  EXPECT_EQ(record(9801)->zhuQuePoints->get(), 60);
  EXPECT_EQ(record(9801)->totalPoints->get(), 60);
  EXPECT_EQ(stored(9801).size(), 1u);
  const std::vector<int32_t> listed = listed_ids(sys->getDailyRank(0));
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed.back(), 9011) << "below the robots' 60";
  EXPECT_EQ(me->notices().size(), 1u) << "robots announce nothing";

  // Leaving stores the record and takes it out of the cache.
  play::fire(play::player_left{9011});
  EXPECT_FALSE(record(9011));
  EXPECT_EQ(module_test::number_of(stored(9011)[0], "headid"), 21.0);
}

TEST_F(MythicalRoom, TodaysDocumentIsTakenAndAnOlderOneGivesAFreshRecordOfToday) {
  // Today's document under a result made before it came; yesterday's of another player.
  world.put_game_doc(tbl_brinemorMythicalPlayer, record_doc(kToday, 9021, 60, 0, 0, 1));
  world.put_game_doc(tbl_brinemorMythicalPlayer, record_doc(kYesterday, 9022, 80, 0, 0, 2));
  auto first = add(9021, {.vip = 4});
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
  sys->addPoints(second.get(), 5, 0, 0);
  const auto doc = stored(9022);
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc[0].get("genTime")->date_ms(), kToday * 1000) << "the fresh record replaces the document";
  EXPECT_EQ(module_test::number_of(doc[0], "totalPoints"), 5.0);
  EXPECT_EQ(module_test::number_of(doc[0], "receivedPointsAwardCount"), 0.0);
}

TEST_F(MythicalRoom, ACorrectionOfTheRoomsDocumentReachesTheStoredOrAStandByRecordAndIsRanked) {
  world.put_game_doc(tbl_brinemorMythicalPlayer, record_doc(kToday, 9031, 60, 0, 0, 1));
  bson_array_builder checks;
  checks.push(bson_doc().add("check_id", 9031).add("check_type", 1).add("check_value", 300));
  checks.push(bson_doc().add("check_id", 9032).add("check_type", 1).add("check_value", 200));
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
  sys->buildDailyRank(kToday + 7 * 86400, true);
  pump();
  const auto settled = world.game_docs(tbl_brinemorMythicalRoomRank);
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_EQ(module_test::number_of(settled[0], "playerId"), 9113.0);
  EXPECT_EQ(settled[0].get("genTime")->date_ms(), kYesterday * 1000);
}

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
  sys->addPoints(newcomer.get(), 760, 0, 0);
  ASSERT_EQ(newcomer->notices().size(), 1u);
  EXPECT_EQ(sys->getPlayerDailyRank(9232), 6);
}

TEST_F(MythicalRoom, TheDaysFirstEntryIsAnnouncedAndAFullListOfTwentyTakesNoNewcomer) {
  auto first = seated(9241);
  sys->addPoints(first.get(), kLimit, 0, 0);
  pump();
  ASSERT_EQ(first->notices().size(), 1u) << "the day's first entry";
  EXPECT_EQ(sys->getPlayerDailyRank(9241), 1);

  // With places 1 to 10 a list holds 20.
  fill_tables(10);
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
  sys->addPoints(rich.get(), kThreshold + 1, 0, 0);
  sys->addPoints(poor.get(), kThreshold + 1, 0, 0);
  sys->addPoints(low.get(), kThreshold - 1, 0, 0);
  auto unknown = add(9304);
  ASSERT_TRUE(player(9301)->add_item(115, 1, 0, ""));
  const int64_t gold = player(9301)->get_gold();
  const int64_t diamonds = player(9301)->get_diamond();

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
    if (c.gain != 0) ASSERT_TRUE(player(static_cast<int64_t>(c.who->get_player_id()))->add_item(c.gain, 1, 0, ""));
    std::vector<mail_item> items;
    EXPECT_EQ(sys->receivePointsAward(c.who, items), c.result) << c.name;
    if (c.result != 1) {
      EXPECT_TRUE(items.empty()) << c.name;
      continue;
    }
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
  void SetUp() override {
    MythicalRoom::SetUp();
    set_default_server(true);
    world.put_game_doc(tbl_brinemorMythicalPlayer, record_doc(kYesterday, 9401, 500));
    world.put_game_doc(tbl_brinemorMythicalPlayer, record_doc(kYesterday, 9402, 400, 0, 0, 0, true));
    world.put_game_doc(tbl_brinemor_player, bson_doc().add("player_id", 9401).add("ContributionValue", 1000.0));
  }
};

TEST_F(MythicalSettlement, AStartSettlesYesterdayMailsEveryPlaceAndResetsTheDay) {
  // Today's state the reset empties: a cached record and a list with bands.
  for (int i = 0; i < 8; ++i) (void)sys->addRankRobot(9411 + i, 1, 1, 1, "r", 300 - 10 * i);
  pump();
  ASSERT_GT(sys->getThreshold(0), 0);
  const size_t mails_before = host.mails().size();
  world.log().clear();

  EXPECT_TRUE(sys->load());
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
  pump();
  const auto payer = world.game_docs(tbl_brinemor_player, bson_doc().add("player_id", 9401));
  ASSERT_EQ(payer.size(), 1u);
  EXPECT_EQ(module_test::number_of(payer[0], "ContributionValue"), 850.0) << "tickets 50 and 100";

  std::vector<std::string> steps;
  for (const std::string& line : world.log().info_lines()) {
    if (line.rfind("神兽场", 0) == 0) steps.push_back(line);
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"神兽场开始结算", "神兽场开始发放奖励", "神兽场发放奖励完成",
                                             "神兽场结算完成"}));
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
    EXPECT_EQ(has_line(lines, "神兽场开始结算"), c.line != nullptr) << c.name;
    if (c.line) EXPECT_TRUE(has_line(lines, c.line)) << c.name;
  }

  // Midnight: the lobby's new day settles the day just ended.
  set_default_server(true);
  world.clear_game(tbl_brinemorMythicalPlayer);
  sys = restart();
  auto me = seated(9431);
  sys->addPoints(me.get(), 80, 0, 0);
  pump();
  const size_t mails_before = host.mails().size();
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
  auto me = seated(9501);
  sys->addPoints(me.get(), kLimit, 0, 0);
  pump();
  // A change the kill path does not store: the 60 s tick does.
  const double head_before = module_test::number_of(stored(9501)[0], "headid");
  ASSERT_NE(head_before, 31.0);
  play::fire(play::head_frame_changed{*player(9501), 31, 32});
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
  sys->heartbeat(1800.0 - 121.0);
  pump();
  EXPECT_EQ(sys->getPlayerDailyRank(9502), 0) << "1800 s is not above 1800";
  sys->heartbeat(0.5);
  pump();
  EXPECT_EQ(sys->getPlayerDailyRank(9502), 1);

  play::fire(play::head_frame_changed{*player(9501), 41, 42});
  sys->exit();
  EXPECT_EQ(module_test::number_of(stored(9501)[0], "headid"), 41.0);
}

}  // namespace
}  // namespace mythical_grade_test

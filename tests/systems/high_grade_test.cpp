// The senior room's system over room 3 of the grade rooms' fixture set, its reads and
// writes through the game database's worker: the daily and weekly records and their
// documents, the score items of the item path, the profile events, today's and this
// week's lists with the rise notice, the rank robots with their delayed kill entries, and
// the 120 s and 1800 s timers. The clock is set; ranking and item rows are filled in memory.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/base/rank_robot_names.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/high_grade/high_grade_records.h"
#include "game_brinemor/systems/high_grade/high_grade_sys.h"
#include "game_brinemor/tables/fish_seniorrankingcfg.h"
#include "grade_rooms_fixture.h"
#include "module_world.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_itemcfg.h"

namespace high_grade_test {
namespace {

using fish_high_grade::HighGradeDailyPlayer;
using fish_high_grade::HighGradeSys;
using fish_high_grade::HighGradeWeeklyPlayer;
using grade_rooms_test::kHighRoom;
using grade_rooms_test::kOrdinaryRoom;

const int64_t kToday = module_test::local_time(2026, 3, 10);
const int64_t kYesterday = module_test::local_time(2026, 3, 9);
const int64_t kNoon = module_test::local_time(2026, 3, 10, 12);
constexpr int32_t kDailyLimit = 5;
constexpr int32_t kWeeklyLimit = 10;
constexpr int kDailyMaxRank = 20;
constexpr int kWeeklyMaxRank = 10;
constexpr int32_t kScoreItem = 5601;  // an item of category 56
constexpr const char* kNoticeKey = "BCAdvancedGradeRank";
constexpr const char* kNotice = "%1%%2%以%3%分升至第%4%名";

bson_date date_of(int64_t seconds) { return bson_date{seconds * 1000}; }
int this_week() { return static_cast<int>(ToolHelper::get_instance()->getWeekIndex()); }

// A stored record under its key (the day's "genTime" or the "week"), without "playerId"
// for id 0.
bson_doc record_doc(bson_doc doc, int32_t id, int32_t fish, int32_t monkey) {
  doc.add("modifyTime", date_of(kNoon - 3600));
  if (id != 0) doc.add("playerId", id);
  return doc.add("fishScore", fish)
      .add("monkeyScore", monkey)
      .add("rankScore", fish + monkey)
      .add("headid", 11)
      .add("frameid", 12)
      .add("viplv", 2)
      .add("isRobot", false)
      .add("nickName", "p" + std::to_string(id));
}
bson_doc daily_doc(int64_t day, int32_t id, int32_t fish, int32_t monkey) {
  return record_doc(bson_doc().add("genTime", date_of(day)), id, fish, monkey);
}
bson_doc weekly_doc(int week, int32_t id, int32_t fish, int32_t monkey) {
  return record_doc(bson_doc().add("week", week), id, fish, monkey);
}

std::vector<std::string> keys_of(const bson_doc& doc) {
  std::vector<std::string> keys;
  for (const bson_elem& e : doc.elements()) {
    if (e.key() != "_id") keys.emplace_back(e.key());
  }
  return keys;
}

std::vector<int32_t> listed_ids(const fish_high_grade::RankList* list) {
  std::vector<int32_t> ids;
  if (list) {
    for (const auto& e : *list) ids.push_back(e->playerId);
  }
  return ids;
}

// The statistics records fired, as their ints.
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

class HighRoom : public grade_rooms_test::GradeRoomsTest {
 protected:
  void SetUp() override {
    GradeRoomsTest::SetUp();
    clock_ = std::make_unique<module_test::ScopedClock>(kNoon);
    fill_tables();
    for (const std::string* c : {&tbl_brinemorAdvancedDailyPlayer, &tbl_brinemorAdvancedWeeklyPlayer}) {
      world.clear_game(*c);
    }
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
    GlobalSysMgr::get_instance()->remove_sys(sys);
    sys.reset();
    db_->set_worker(nullptr);
    worker_->stop();
    clock_.reset();
    GradeRoomsTest::TearDown();
  }

  // Daily places 1 to 20, weekly 1 to 10, each from its limit.
  static void fill_tables() {
    auto& ranking = Fish_SeniorRankingCFG::instance()->getMapData();
    ranking.clear();
    ranking[1] = Fish_SeniorRankingCFGData{1, 1, 1, 1, {1, 100}, kDailyLimit};
    ranking[2] = Fish_SeniorRankingCFGData{2, 1, 2, kDailyMaxRank, {1, 50}, 0};
    ranking[5] = Fish_SeniorRankingCFGData{5, 2, 1, kWeeklyMaxRank, {1, 500}, kWeeklyLimit};
    M_ItemCFGData item{};
    item.mItemId = kScoreItem;
    item.mItemCategory = 56;
    M_ItemCFG::instance()->getMapData()[kScoreItem] = item;
  }

  // A new system, as after a start: registered and its init run.
  boost::shared_ptr<HighGradeSys> restart() {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    if (auto old = systems.find_sys(HighGradeSys::sys_type())) systems.remove_sys(old);
    auto made = boost::make_shared<HighGradeSys>();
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

  // A player of the lobby seated in room 3 (its records made by the seat), its stored
  // documents taken.
  boost::shared_ptr<host::host_player> seated(int64_t id, int32_t vip = 0, int16_t head = 0, int16_t frame = 0) {
    auto p = add(id, {.vip = vip});
    if (head != 0) player(id)->headid().set(head);
    if (frame != 0) player(id)->frameid().set(frame);
    EXPECT_EQ(lobby->join_room(id, kHighRoom, 1), 1) << id;
    pump();
    return p;
  }
  std::shared_ptr<HighGradeDailyPlayer> daily(int64_t id) const { return sys->findDailyPlayer(static_cast<int32_t>(id)); }
  std::shared_ptr<HighGradeWeeklyPlayer> weekly(int64_t id) const {
    return sys->findWeeklyPlayer(static_cast<int32_t>(id));
  }
  std::vector<bson_doc> stored(const std::string& collection, int32_t id) {
    pump();
    return world.game_docs(collection, bson_doc().add("playerId", id));
  }

  std::unique_ptr<module_test::ScopedClock> clock_;
  db_game* db_ = nullptr;
  std::unique_ptr<db_worker> worker_;
  boost::shared_ptr<HighGradeSys> sys;
};

// ---- records ---------------------------------------------------------------------------

TEST_F(HighRoom, TheDayKeepsBestScoresTheWeekSumsThemAndAScoreItemSetsBoth) {
  auto me = seated(8001);
  ASSERT_TRUE(daily(8001) && weekly(8001));
  world.mongo().clear_commands();
  const std::pair<int, int> results[] = {{5, 0}, {3, 7}};
  for (const auto& [f, m] : results) {
    (void)daily(8001)->updateBestScores(f, m, me.get());
    (void)weekly(8001)->addScores(f, m, me.get());
  }
  struct Want {
    const char* name;
    int fish, monkey, rank;
  };
  auto check = [&](const char* step, const Want& day, const Want& week) {
    EXPECT_EQ(daily(8001)->fishScore->get(), day.fish) << step << day.name;
    EXPECT_EQ(daily(8001)->monkeyScore->get(), day.monkey) << step << day.name;
    EXPECT_EQ(daily(8001)->rankScore->get(), day.rank) << step << day.name;
    EXPECT_EQ(weekly(8001)->fishScore->get(), week.fish) << step << week.name;
    EXPECT_EQ(weekly(8001)->monkeyScore->get(), week.monkey) << step << week.name;
    EXPECT_EQ(weekly(8001)->rankScore->get(), week.rank) << step << week.name;
    const auto d = stored(tbl_brinemorAdvancedDailyPlayer, 8001);
    const auto w = stored(tbl_brinemorAdvancedWeeklyPlayer, 8001);
    ASSERT_EQ(d.size(), 1u) << step;
    ASSERT_EQ(w.size(), 1u) << step;
    EXPECT_EQ(module_test::number_of(d[0], "rankScore"), day.rank) << step << " stored";
    EXPECT_EQ(module_test::number_of(w[0], "rankScore"), week.rank) << step << " stored";
  };
  check("two results: ", {" daily", 5, 7, 12}, {" weekly", 8, 7, 15});
  // A new record's first write sets every field, in their order.
  auto first_set = [&](const std::string& collection) {
    for (const std::string& c : world.mongo().commands("update")) {
      if (c.find("\"" + collection + "\"") != std::string::npos) return c;
    }
    return std::string();
  };

  play::subscription stats = play::subscribe(&take_statistics);
  ASSERT_TRUE(player(8001)->add_item(kScoreItem, 40, 0, ""));
  check("a score item of 40: ", {" daily", 40, 0, 40}, {" weekly", 40, 0, 40});
  EXPECT_EQ(g_stats, (std::vector<std::vector<int>>{{47, 8, 8001, 40}}));

  // The documents' keys, in order, and their types.
  const auto d = stored(tbl_brinemorAdvancedDailyPlayer, 8001);
  const auto w = stored(tbl_brinemorAdvancedWeeklyPlayer, 8001);
  const std::vector<std::string> shared = {"modifyTime", "playerId", "fishScore", "monkeyScore", "rankScore",
                                           "headid",     "frameid",  "viplv",     "isRobot",     "nickName"};
  std::vector<std::string> daily_keys{"genTime"};
  daily_keys.insert(daily_keys.end(), shared.begin(), shared.end());
  std::vector<std::string> weekly_keys{"week"};
  weekly_keys.insert(weekly_keys.end(), shared.begin(), shared.end());
  for (const auto& [collection, keys] : {std::pair{tbl_brinemorAdvancedDailyPlayer, daily_keys},
                                         std::pair{tbl_brinemorAdvancedWeeklyPlayer, weekly_keys}}) {
    const std::string update = first_set(collection);
    const size_t set = update.find("\"$set\"");
    ASSERT_NE(set, std::string::npos) << collection;
    size_t at = set;
    for (const std::string& key : keys) {
      const size_t found = update.find("\"" + key + "\"", at);
      EXPECT_NE(found, std::string::npos) << collection << ": " << key << " in order in " << update;
      if (found != std::string::npos) at = found;
    }
  }
  // The stored documents: the query's "playerId" first (the upsert's), then the fields.
  std::vector<std::string> stored_daily = daily_keys;
  stored_daily.erase(std::find(stored_daily.begin(), stored_daily.end(), "playerId"));
  stored_daily.insert(stored_daily.begin(), "playerId");
  EXPECT_EQ(keys_of(d[0]), stored_daily);
  EXPECT_EQ(d[0].get("genTime")->type(), BSON_TYPE_DATE_TIME);
  EXPECT_EQ(d[0].get("genTime")->date_ms(), kToday * 1000);
  EXPECT_EQ(d[0].get("modifyTime")->date_ms(), kNoon * 1000);
  EXPECT_EQ(w[0].get("week")->type(), BSON_TYPE_INT32);
  EXPECT_EQ(module_test::number_of(w[0], "week"), this_week());
  for (const bson_doc* doc : {&d[0], &w[0]}) {
    for (const char* key : {"playerId", "fishScore", "monkeyScore", "rankScore", "headid", "frameid", "viplv"}) {
      EXPECT_EQ(doc->get(key)->type(), BSON_TYPE_INT32) << key;
    }
    EXPECT_EQ(doc->get("isRobot")->type(), BSON_TYPE_BOOL);
    EXPECT_EQ(doc->get("nickName")->type(), BSON_TYPE_UTF8);
  }
}

TEST_F(HighRoom, ARankScoreOfZeroIsNeverWrittenAndAFailedWriteIsWrittenAgain) {
  auto idle = seated(8101, 3);
  play::fire(play::vip_changed{idle.get(), 0, 6});
  sys->heartbeat(120.5);
  play::fire(play::player_left{8101});
  sys->exit();
  EXPECT_TRUE(stored(tbl_brinemorAdvancedDailyPlayer, 8101).empty()) << "a changed VIP level alone";
  EXPECT_TRUE(stored(tbl_brinemorAdvancedWeeklyPlayer, 8101).empty());

  auto scorer = seated(8102);
  world.mongo().fail_next("update");
  (void)daily(8102)->updateBestScores(9, 0, scorer.get());
  EXPECT_TRUE(stored(tbl_brinemorAdvancedDailyPlayer, 8102).empty()) << "the write was refused";
  sys->heartbeat(120.5);
  const auto again = stored(tbl_brinemorAdvancedDailyPlayer, 8102);
  ASSERT_EQ(again.size(), 1u) << "the 120 s store writes it again";
  EXPECT_EQ(keys_of(again[0]).size(), 11u) << "every field of the new record";
  EXPECT_EQ(module_test::number_of(again[0], "rankScore"), 9.0);
}

TEST_F(HighRoom, StoredDocumentsOfTodayAreTakenAndYesterdaysDoNotLeakIn) {
  // Today's documents, taken under the scores made before they come.
  world.put_game_doc(tbl_brinemorAdvancedDailyPlayer, daily_doc(kToday, 8201, 30, 10));
  world.put_game_doc(tbl_brinemorAdvancedWeeklyPlayer, weekly_doc(this_week(), 8201, 100, 50));
  auto me = add(8201, {.vip = 4});
  ASSERT_EQ(lobby->join_room(8201, kHighRoom, 1), 1);
  (void)daily(8201)->updateBestScores(20, 15, me.get());
  (void)weekly(8201)->addScores(5, 0, me.get());
  pump();
  EXPECT_EQ(daily(8201)->fishScore->get(), 30) << "the stored best stays";
  EXPECT_EQ(daily(8201)->monkeyScore->get(), 15) << "the new best is kept";
  EXPECT_EQ(daily(8201)->rankScore->get(), 45);
  EXPECT_EQ(daily(8201)->headid->get(), 11) << "the stored head";
  EXPECT_EQ(daily(8201)->viplv->get(), 4) << "the player's own VIP level";
  EXPECT_EQ(weekly(8201)->fishScore->get(), 105) << "the week adds up";
  EXPECT_EQ(weekly(8201)->rankScore->get(), 155);
  EXPECT_EQ(module_test::number_of(stored(tbl_brinemorAdvancedDailyPlayer, 8201)[0], "rankScore"), 45.0);
  EXPECT_EQ(module_test::number_of(stored(tbl_brinemorAdvancedWeeklyPlayer, 8201)[0], "rankScore"), 155.0);

  // Yesterday's document is not today's: the new record's first write replaces it whole.
  world.put_game_doc(tbl_brinemorAdvancedDailyPlayer, daily_doc(kYesterday, 8202, 50, 20));
  auto other = seated(8202);
  EXPECT_EQ(daily(8202)->rankScore->get(), 0) << "a new record";
  (void)daily(8202)->updateBestScores(3, 0, other.get());
  const auto doc = stored(tbl_brinemorAdvancedDailyPlayer, 8202);
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc[0].get("genTime")->date_ms(), kToday * 1000);
  EXPECT_EQ(module_test::number_of(doc[0], "fishScore"), 3.0);
  EXPECT_EQ(module_test::number_of(doc[0], "monkeyScore"), 0.0) << "yesterday's score is gone";
  EXPECT_EQ(module_test::number_of(doc[0], "headid"), 0.0);
  // A start reads it back as today's.
  sys = restart();
  EXPECT_EQ(listed_ids(sys->getDailyRank(0)), (std::vector<int32_t>{8201}))
      << "3 is below the daily limit; the day's list holds today's 45";
}

// The score items the item path hands on, for the rooms that take them.
std::vector<std::vector<int64_t>> g_score_items;
void take_score_item(play::score_item_received& item) {
  g_score_items.push_back({item.category, item.item_id, item.count, item.reason});
}

TEST_F(HighRoom, TheItemPathHandsBothGradeScoresOnAndTheRoomTakesOnlyItsOwn) {
  M_ItemCFGData other{};
  other.mItemId = 5201;
  other.mItemCategory = 52;
  M_ItemCFG::instance()->getMapData()[other.mItemId] = other;
  auto me = seated(8051);
  play::subscription listen = play::subscribe(&take_score_item);
  g_score_items.clear();
  struct Case {
    int32_t item;
    int64_t count;
    int32_t reason;
    int fish;  // the daily fish score after it
  } cases[] = {{5201, 30, 7, 0}, {kScoreItem, 12, 9, 12}};
  for (const Case& c : cases) {
    EXPECT_TRUE(player(8051)->add_item(c.item, c.count, c.reason, "")) << c.item;
    ASSERT_FALSE(g_score_items.empty()) << c.item;
    EXPECT_EQ(g_score_items.back(),
              (std::vector<int64_t>{c.item == kScoreItem ? 56 : 52, c.item, c.count, c.reason}));
    EXPECT_EQ(daily(8051)->fishScore->get(), c.fish) << c.item;
  }
  EXPECT_EQ(g_score_items.size(), 2u) << "one event an item";
  EXPECT_EQ(player(8051)->get_item_count(5201), 0) << "no score item goes to the bag";
}

// ---- events ----------------------------------------------------------------------------

TEST_F(HighRoom, SeatsAndProfileEventsReachTheCachedRecordsOnly) {
  auto me = seated(8301, 2, 1305, 1502);
  ASSERT_TRUE(daily(8301) && weekly(8301));
  EXPECT_EQ(daily(8301)->headid->get(), 0) << "a new daily record has no head until event 12";
  EXPECT_EQ(daily(8301)->frameid->get(), 0);
  EXPECT_EQ(weekly(8301)->headid->get(), 1305) << "a new weekly record has the player's own";
  EXPECT_EQ(weekly(8301)->frameid->get(), 1502);
  EXPECT_EQ(daily(8301)->viplv->get(), 2);
  EXPECT_EQ(daily(8301)->nickName->get(), me->get_nickname());

  // Another room, a table change and events for a player without records create nothing.
  auto elsewhere = add(8302, {.vip = 1});
  ASSERT_EQ(lobby->join_room(8302, kOrdinaryRoom, 1), 1);
  play::fire(play::seat_asked{table(kHighRoom, 1), elsewhere.get(), kHighRoom, 1});
  play::fire(play::vip_changed{elsewhere.get(), 0, 7});
  play::fire(play::head_frame_changed{*player(8302), 21, 22});
  pump();
  EXPECT_FALSE(daily(8302));
  EXPECT_FALSE(weekly(8302));

  // A table change touches nothing; VIP and head changes reach both records and the lists.
  daily(8301)->viplv->set(1, false);
  play::fire(play::seat_asked{table(kHighRoom, 1), me.get(), kHighRoom, 1});
  EXPECT_EQ(daily(8301)->viplv->get(), 1);
  (void)daily(8301)->updateBestScores(kDailyLimit, 0, me.get());
  (void)weekly(8301)->addScores(kWeeklyLimit, 0, me.get());
  pump();
  play::fire(play::vip_changed{me.get(), 0, 7});
  play::fire(play::head_frame_changed{*player(8301), 21, 22});
  EXPECT_EQ(daily(8301)->viplv->get(), 7);
  EXPECT_EQ(weekly(8301)->viplv->get(), 7);
  EXPECT_EQ(daily(8301)->headid->get(), 21);
  EXPECT_EQ(weekly(8301)->frameid->get(), 22);
  ASSERT_EQ(listed_ids(sys->getDailyRank(0)), (std::vector<int32_t>{8301}));
  ASSERT_EQ(listed_ids(sys->getWeeklyRank(0)), (std::vector<int32_t>{8301}));
  EXPECT_EQ(sys->getDailyRank(0)->front()->headid, 21);
  EXPECT_EQ(sys->getWeeklyRank(0)->front()->frameid, 22);

  // Leaving stores both records and takes them out of the caches.
  play::fire(play::player_left{8301});
  EXPECT_FALSE(daily(8301));
  EXPECT_FALSE(weekly(8301));
  const auto d = stored(tbl_brinemorAdvancedDailyPlayer, 8301);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(module_test::number_of(d[0], "viplv"), 7.0);
  EXPECT_EQ(module_test::number_of(d[0], "headid"), 21.0);
  EXPECT_EQ(stored(tbl_brinemorAdvancedWeeklyPlayer, 8301).size(), 1u);
}

// ---- lists -----------------------------------------------------------------------------

TEST_F(HighRoom, TheListsAreBuiltFromTheStoredRecordsOfTheDayAndTheWeek) {
  EXPECT_EQ(sys->getDailyRank(0), nullptr) << "nothing stored: no list";
  // Today: 40, a document without playerId at 35, 30, the limit, one below it; yesterday's.
  world.put_game_doc(tbl_brinemorAdvancedDailyPlayer, daily_doc(kToday, 8401, 40, 0));
  world.put_game_doc(tbl_brinemorAdvancedDailyPlayer, daily_doc(kToday, 0, 35, 0));
  world.put_game_doc(tbl_brinemorAdvancedDailyPlayer, daily_doc(kToday, 8403, 20, 10));
  world.put_game_doc(tbl_brinemorAdvancedDailyPlayer, daily_doc(kToday, 8404, 0, kDailyLimit));
  world.put_game_doc(tbl_brinemorAdvancedDailyPlayer, daily_doc(kToday, 8405, kDailyLimit - 1, 0));
  world.put_game_doc(tbl_brinemorAdvancedDailyPlayer, daily_doc(kYesterday, 8406, 90, 0));
  world.put_game_doc(tbl_brinemorAdvancedWeeklyPlayer, weekly_doc(this_week(), 8407, kWeeklyLimit, 0));
  world.put_game_doc(tbl_brinemorAdvancedWeeklyPlayer, weekly_doc(this_week() - 1, 8408, kWeeklyLimit + 5, 0));

  sys->heartbeat(1800.0);
  pump();
  EXPECT_EQ(sys->getDailyRank(0), nullptr) << "not at 1800 s";
  sys->heartbeat(0.5);
  pump();
  const auto* day = sys->getDailyRank(0);
  ASSERT_EQ(listed_ids(day), (std::vector<int32_t>{8401, 8403, 8404}));
  EXPECT_EQ((*day)[0]->rank, 1);
  EXPECT_EQ((*day)[1]->rank, 3) << "the nameless document used up place 2";
  EXPECT_EQ((*day)[2]->rank, 4);
  EXPECT_EQ((*day)[1]->fishScore, 20);
  EXPECT_EQ((*day)[1]->monkeyScore, 10);
  EXPECT_EQ((*day)[1]->vip, 2);
  EXPECT_EQ((*day)[1]->nickName, "p8403");
  EXPECT_EQ(sys->getDailyRank(kToday), day);
  EXPECT_EQ(listed_ids(sys->getWeeklyRank(0)), (std::vector<int32_t>{8407})) << "last week's is not this week's";
}

TEST(HighRoomPolicy, TheListsReadDocumentsAndTakeLiveScoresAsTheRoomDoes) {
  using policy = fish_high_grade::points_rank_policy;
  struct Case {
    const char* name;
    bson_doc doc;
    bool listed;
    int32_t rank_score;
    int32_t player;
    bool robot;
    int vip;
  } cases[] = {
      {"a stored record", daily_doc(kToday, 7001, 30, 12), true, 42, 7001, false, 2},
      {"no playerId", daily_doc(kToday, 0, 30, 12), false, 42, 0, false, 0},
      {"numbers of other types",
       bson_doc().add("rankScore", 9.0).add("playerId", 7003LL).add("isRobot", true).add("viplv", 4LL), true, 9,
       7003, true, 4},
      {"a robot flag that is no bool", bson_doc().add("rankScore", 8).add("playerId", 7004).add("isRobot", 1), true,
       8, 7004, false, 0},
  };
  for (const Case& c : cases) {
    fish_high_grade::PointsRank e;
    policy::read_points(c.doc, e);
    EXPECT_EQ(policy::points(e), c.rank_score) << c.name;
    EXPECT_EQ(policy::read_rest(c.doc, e), c.listed) << c.name;
    if (!c.listed) continue;
    EXPECT_EQ(e.playerId, c.player) << c.name;
    EXPECT_EQ(e.isRobot, c.robot) << c.name;
    EXPECT_EQ(e.vip, c.vip) << c.name;
  }
  // A live update takes the record's scores and looks; the listed name, VIP and robot flag stay.
  fish_high_grade::PointsRank listed{kToday, "listed", 7001, 3, 1, 2, 3, 4, 21, 22, false};
  const fish_high_grade::PointsRank fresh{kToday, "fresh", 7001, 0, 10, 20, 30, 9, 31, 32, true};
  policy::refresh(listed, fresh);
  EXPECT_EQ(std::make_tuple(listed.fishScore, listed.monkeyScore, listed.rankScore, listed.headid, listed.frameid),
            std::make_tuple(10, 20, 30, int16_t{31}, int16_t{32}));
  EXPECT_EQ(std::make_tuple(listed.nickName, listed.vip, listed.isRobot, listed.rank),
            std::make_tuple(std::string("listed"), 4, false, 3));
}

TEST_F(HighRoom, ARiseIntoTheFirstTenOfTheDayIsAnnouncedWithTheRoomsText) {
  auto me = seated(8501, 5);
  auto record = daily(8501);
  const auto score = [&](int points) {
    (void)record->setScores(points, 0, me.get());
    pump();
  };
  auto place = [&] {
    if (const auto* list = sys->getDailyRank(0)) {
      for (const auto& e : *list) {
        if (e->playerId == 8501) return e->rank;
      }
    }
    return 0;
  };
  struct Step {
    const char* name;
    int points;
    int place;
    bool notice;
  };
  auto play_steps = [&](const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      const size_t notices = me->notices().size();
      score(s.points);
      EXPECT_EQ(place(), s.place) << s.name;
      ASSERT_EQ(me->notices().size(), notices + (s.notice ? 1 : 0)) << s.name;
      if (s.notice) {
        EXPECT_EQ(me->notices().back(),
                  (std::pair<std::string, int32_t>{"[Vip5]p8501以" + std::to_string(s.points) + "分升至第" +
                                                       std::to_string(s.place) + "名",
                                                   198}))
            << s.name;
      }
    }
  };
  play_steps({{"below the limit: not listed", kDailyLimit - 1, 0, false}, {"the day's first entry", 48, 1, true}});

  // Robots at 100, 95, ... 45 around the player, entered without a notice.
  for (int i = 0; i < 12; ++i) (void)sys->addDailyRankRobots(9001 + i, 1, 1, 1, "r", 100 - 5 * i);
  pump();
  EXPECT_EQ(place(), 12) << "pushed down by the robots";
  EXPECT_EQ(me->notices().size(), 1u);
  play_steps({
      {"12 to 10", 57, 10, true},
      {"10 to 3", 92, 3, true},
      {"3 to 4", 88, 4, false},
      {"4 to 5", 84, 5, false},
      {"5 to 5", 83, 5, false},
      {"down to 12", 48, 12, false},
  });

  // A newcomer landing on place 10 or better is announced; without the text nobody is.
  auto newcomer = seated(8502);
  (void)daily(8502)->setScores(72, 0, newcomer.get());
  ASSERT_EQ(newcomer->notices().size(), 1u);
  EXPECT_EQ(newcomer->notices().back(), (std::pair<std::string, int32_t>{"p8502以72分升至第7名", 198}));
  const size_t before = me->notices().size();
  host.clear_text(kNoticeKey);
  score(200);
  EXPECT_EQ(place(), 1);
  EXPECT_EQ(me->notices().size(), before) << "no text, no notice";
  host.set_text(kNoticeKey, "%1%%2%");
  score(48);
  score(300);
  EXPECT_EQ(place(), 1);
  EXPECT_EQ(me->notices().size(), before) << "a text that does not fit its values is dropped";
}

TEST_F(HighRoom, AFullListTakesNoNewcomerAndTheWeekAnnouncesNothing) {
  // 2 x 20 robots fill the day's list.
  for (int i = 0; i < 2 * kDailyMaxRank; ++i) (void)sys->addDailyRankRobots(9101 + i, 1, 1, 1, "r", 10 + i);
  pump();
  ASSERT_TRUE(sys->getDailyRank(0));
  ASSERT_EQ(sys->getDailyRank(0)->size(), static_cast<size_t>(2 * kDailyMaxRank));
  auto me = seated(8601);
  (void)daily(8601)->setScores(500, 0, me.get());
  const std::vector<int32_t> ids = listed_ids(sys->getDailyRank(0));
  EXPECT_EQ(ids.size(), static_cast<size_t>(2 * kDailyMaxRank));
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 8601), 0) << "a full list takes no newcomer";
  EXPECT_TRUE(me->notices().empty());

  (void)weekly(8601)->addScores(kWeeklyLimit - 1, 0, me.get());
  EXPECT_EQ(sys->getWeeklyRank(0), nullptr) << "below the weekly limit";
  (void)weekly(8601)->addScores(1, 0, me.get());
  pump();
  EXPECT_EQ(listed_ids(sys->getWeeklyRank(0)), (std::vector<int32_t>{8601}));
  EXPECT_EQ(sys->getWeeklyRank(0)->front()->genTime, this_week());
  EXPECT_TRUE(me->notices().empty()) << "the weekly list sends no notice";
}

// ---- rank robots -----------------------------------------------------------------------

TEST_F(HighRoom, RankRobotsOfKindFiveJoinTheDayAndTrickleIntoTheKillHistory) {
  scripted_names names;
  names.ids = {9201, 9202, 9203, 9201};
  rank_robot_names::plug(&names);
  play::fire(play::rank_robots_wanted{*sys, 4, 2, 20, 30, 0, 0});
  EXPECT_TRUE(sys->getDelayedRobotHistory().empty()) << "another ranking's robots";
  play::fire(play::rank_robots_wanted{*sys, 5, 3, 20, 30, 0, 0});
  pump();
  size_t delayed = sys->getDelayedRobotHistory().size();
  EXPECT_GE(delayed, 3u);
  EXPECT_LE(delayed, 15u);
  for (int32_t id : {9201, 9202, 9203}) {
    auto robot = daily(id);
    ASSERT_TRUE(robot) << id;
    EXPECT_TRUE(robot->isRobot->get());
    EXPECT_GE(robot->monkeyScore->get(), 20);
    EXPECT_LE(robot->monkeyScore->get(), 30);
    EXPECT_EQ(robot->rankScore->get(), robot->monkeyScore->get());
    EXPECT_EQ(robot->genTime->get(), kToday);
    EXPECT_FALSE(weekly(id)) << "robots rank by the day only";
  }
  EXPECT_EQ(listed_ids(sys->getDailyRank(0)).size(), 3u);
  for (const auto& item : sys->getDelayedRobotHistory()) {
    EXPECT_EQ(item.fishName, "monkey");
    EXPECT_EQ(item.nickName, "robot" + std::to_string(item.playerId));
    EXPECT_GE(item.mult, 900);
    EXPECT_LE(item.mult, 1200);
    EXPECT_EQ(item.gold, static_cast<int64_t>(item.mult) * 10000);
    EXPECT_TRUE(item.items.empty());
  }
  const auto stored_robot = stored(tbl_brinemorAdvancedDailyPlayer, 9202);
  ASSERT_EQ(stored_robot.size(), 1u);
  EXPECT_TRUE(stored_robot[0].get("isRobot")->boolean());

  // The same id again is updated in place and brings its own entries.
  play::fire(play::rank_robots_wanted{*sys, 5, 1, 77, 77, 0, 0});
  EXPECT_EQ(daily(9201)->rankScore->get(), 77);
  EXPECT_EQ(listed_ids(sys->getDailyRank(0)).front(), 9201);
  EXPECT_EQ(listed_ids(sys->getDailyRank(0)).size(), 3u);
  EXPECT_GT(sys->getDelayedRobotHistory().size(), delayed);
  delayed = sys->getDelayedRobotHistory().size();

  // One entry a tick of more than 120 s, oldest first, into a history of at most 19.
  const auto oldest = sys->getDelayedRobotHistory().front();
  sys->heartbeat(120.0);
  EXPECT_TRUE(sys->getKillHistory()->empty()) << "not at 120 s";
  sys->heartbeat(0.5);
  ASSERT_EQ(sys->getKillHistory()->size(), 1u);
  EXPECT_EQ(sys->getKillHistory()->front().mult, oldest.mult);
  EXPECT_EQ(sys->getDelayedRobotHistory().size(), delayed - 1);
  for (int i = 0; i < 30; ++i) sys->heartbeat(120.5);
  EXPECT_TRUE(sys->getDelayedRobotHistory().empty());
  EXPECT_EQ(sys->getKillHistory()->size(), std::min<size_t>(delayed, 19));
  for (int i = 0; i < 25; ++i) {
    sys->addKillHistory(fish_high_grade::KillMonkeyHistoryItem{"p", "monkey", 1, i, 0, {}});
  }
  EXPECT_EQ(sys->getKillHistory()->size(), 19u);
  EXPECT_EQ(sys->getKillHistory()->back().mult, 24);
}

}  // namespace
}  // namespace high_grade_test

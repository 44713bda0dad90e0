// The senior room's system over room 3 of the grade rooms' fixture set, its reads and
// writes through the game database's worker: the daily and weekly records and their
// documents, the score items of the item path, the profile events, today's and this
// week's lists with the rise notice, the rank robots with their delayed kill entries, the
// 120 s and 1800 s timers; the jackpot saved with room 3, the monkey's and companions'
// kills through the scene with their table messages, the monkey call, and the room's
// counters written on the tick. The clock is set; ranking and item rows are filled in memory.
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

#include "fish_logic.pb.h"
#include "fish_monkey_palace.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/play/fire_info.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_seniordividejackpotcfg.h"
#include "game_brinemor/tables/fish_seniordrawcfg.h"
#include "game_brinemor/tables/fish_senioritemdropcfg.h"
#include "game_brinemor/tables/fish_seniormonkeyfishcfg.h"
#include "game_brinemor/tables/fish_seniorprizeweight.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "host/host_records.h"
#include "seat_doubles.h"
#include "sshare/db/db_names.h"
#include "task_counters.h"
#include "game_brinemor/base/rank_robot_names.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/high_grade/high_grade_records.h"
#include "game_brinemor/systems/grade_room.h"
#include "game_brinemor/systems/high_grade/high_grade_sys.h"
#include "game_brinemor/tables/fish_seniorrankingcfg.h"
#include "game_brinemor/tables/fish_senioritemexchangecfg.h"
#include "game_brinemor/base/engine_services.h"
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
using fish_high_grade::KillMonkeyHistoryItem;
using fish_high_grade::HighGradeSys;
using fish_high_grade::HighGradeWeeklyPlayer;
using grade_rooms_test::kHighRoom;
using grade_rooms_test::kOrdinaryRoom;

// The daily documents carry the start of their day as "genTime", so the two day constants are
// local midnights and tests compare stored dates with kToday * 1000. kNoon is the moment the
// fixture sets the clock to, which lies inside kToday and makes kYesterday the day just ended.
const int64_t kToday = module_test::local_time(2026, 3, 10);
const int64_t kYesterday = module_test::local_time(2026, 3, 9);
const int64_t kNoon = module_test::local_time(2026, 3, 10, 12);
// The limits are inclusive: a rank score equal to the limit gets a place, one below gets none. The
// list tests store both 5 and 4 for the day to hold that edge.
constexpr int32_t kDailyLimit = 5;
constexpr int32_t kWeeklyLimit = 10;
constexpr int kDailyMaxRank = 20;
constexpr int kWeeklyMaxRank = 10;
constexpr int32_t kScoreItem = 5601;  // an item of category 56
constexpr const char* kNoticeKey = "BCAdvancedGradeRank";
// The four places take the VIP mark, the nickname, the score and the new place. A player without a
// VIP level leaves the first one empty, so the text then begins with the name, as in
// "p8502以72分升至第7名" beside "[Vip5]p8501以...".
constexpr const char* kNotice = "%1%%2%以%3%分升至第%4%名";

// BSON dates count milliseconds since the epoch while the clock and the day constants count
// seconds. The multiplication runs in 64 bits, as a present-day time in milliseconds does not fit
// 32.
bson_date date_of(int64_t seconds) { return bson_date{seconds * 1000}; }
// Asked anew at each call and not kept as a constant, because the index has to come from the clock
// the fixture has set, which is not yet in place when the constants of this namespace are
// initialised.
int this_week() { return static_cast<int>(ToolHelper::get_instance()->getWeekIndex()); }

// A stored record under its key (the day's "genTime" or the "week"), without "playerId"
// for id 0.
bson_doc record_doc(bson_doc doc, int32_t id, int32_t fish, int32_t monkey) {
  // An hour before the set clock, so a document put in by a test can be told from one the system
  // wrote, whose "modifyTime" is noon.
  doc.add("modifyTime", date_of(kNoon - 3600));
  if (id != 0) doc.add("playerId", id);
  // The rank score is derived here as the sum of the two others, the rule the live records follow
  // too. Head 11, frame 12 and VIP 2 differ from what a fresh player has, so a test can see
  // whether a value came from the store or from the player.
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

// Returns the field names in document order, so a comparison with a list checks names, order and
// the absence of extra fields at once. The database's own "_id" is left out, as it is no field of
// the record.
std::vector<std::string> keys_of(const bson_doc& doc) {
  std::vector<std::string> keys;
  for (const bson_elem& e : doc.elements()) {
    if (e.key() != "_id") keys.emplace_back(e.key());
  }
  return keys;
}

// No list and an empty list both give an empty vector. Where the difference matters, the tests
// compare getDailyRank or getWeeklyRank with nullptr directly.
std::vector<int32_t> listed_ids(const fish_high_grade::RankList* list) {
  std::vector<int32_t> ids;
  if (list) {
    for (const auto& e : *list) ids.push_back(e->playerId);
  }
  return ids;
}

// The statistics records fired, as their ints.
std::vector<std::vector<int>> g_stats;
// Reads the record's buffer from its start as whole ints; one to three bytes left at the end would
// be ignored. Only records whose first int is 47 are kept, so other statistics fired during a test
// do not disturb the comparison. SetUp empties the collected rows.
void take_statistics(play::statistics& record) {
  const int at = record.buffer.getPosition();
  record.buffer.rewind();
  std::vector<int> ints;
  while (record.buffer.getPosition() + 4 <= record.buffer.getSize()) ints.push_back(record.buffer.readInt());
  // Puts the read position back where the sender left it. The record is passed by reference, so
  // without this whoever handles the buffer next would find it read to the end.
  record.buffer.seek(at, 0);
  if (!ints.empty() && ints[0] == 47) g_stats.push_back(ints);
}

// The rank robots' identities, scripted by the test.
class scripted_names final : public rank_robot_names {
 public:
  // Hands the ids out in the order of the vector and goes on where the last call stopped, also
  // across separate requests for robots. When they run out it answers false and leaves the outputs
  // untouched; the three unnamed ones are not written in either case.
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

// Puts a system with a running database worker on top of the grade rooms' fixture. Reads and
// writes are only posted by the system; their answers reach it when pump() hands them over, so a
// test acts, pumps and then checks. SetUp ends by making the system, because its init already
// reads the stored records of the day and week the clock shows.
class HighRoom : public grade_rooms_test::GradeRoomsTest {
 protected:
  void SetUp() override {
    GradeRoomsTest::SetUp();
    clock_ = std::make_unique<module_test::ScopedClock>(kNoon);
    fill_tables();
    // Emptied before the system is made: its init builds the lists from these collections, and
    // records left by an earlier test would show up in them.
    for (const std::string* c : {&tbl_brinemorAdvancedDailyPlayer, &tbl_brinemorAdvancedWeeklyPlayer}) {
      world.clear_game(*c);
    }
    host.set_text(kNoticeKey, kNotice);
    db_ = db_game::get_instance();
    worker_ = std::make_unique<db_worker>(*db_);
    worker_->start();
    // The database object is a singleton that outlives this fixture, while the worker belongs to
    // the fixture. TearDown therefore detaches the worker from it before stopping the worker, and
    // the next SetUp attaches a new one.
    db_->set_worker(worker_.get());
    sys = restart();
    g_stats.clear();
  }
  void TearDown() override {
    // Robot names are a local of the test that plugs them, so the pointer is dropped first, before
    // anything else could ask it for a name. The system then leaves the registry while the worker
    // is still attached, and the clock is given back last, ahead of the base fixture's own end.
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
    // In each row the second number picks the list, 1 for the day and 2 for the week; then come
    // the first and last place, the reward as pairs of item and count, and the limit. The day's
    // limit stands in the row of place 1 and holds for the whole list: with 0 in row 2 a score of
    // 4 still gets no place.
    auto& ranking = Fish_SeniorRankingCFG::instance()->getMapData();
    ranking.clear();
    ranking[1] = Fish_SeniorRankingCFGData{1, 1, 1, 1, {1, 100}, kDailyLimit};
    ranking[2] = Fish_SeniorRankingCFGData{2, 1, 2, kDailyMaxRank, {1, 50}, 0};
    ranking[5] = Fish_SeniorRankingCFGData{5, 2, 1, kWeeklyMaxRank, {1, 500}, kWeeklyLimit};
    M_ItemCFGData item{};
    item.mItemId = kScoreItem;
    // The category is what makes the item a score item: adding it reaches the room as points and
    // puts nothing in the bag.
    item.mItemCategory = 56;
    M_ItemCFG::instance()->getMapData()[kScoreItem] = item;
  }

  // A new system, as after a start: registered and its init run.
  boost::shared_ptr<HighGradeSys> restart() {
    // The caller has to store the result in `sys`, otherwise the test goes on looking at the
    // system just removed. The new one starts with empty caches, so whatever it shows after this
    // came from the database or the configuration, which is how the tests prove that something was
    // really saved.
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    if (auto old = systems.find_sys(HighGradeSys::sys_type())) systems.remove_sys(old);
    auto made = boost::make_shared<HighGradeSys>();
    systems.regedit_sys(made);
    made->init();
    // Lets the reads posted by init come back, so the lists are already built when the caller
    // looks at them.
    pump();
    return made;
  }

  // Until the worker has answered every read and written every write posted so far,
  // the answers' own requests included.
  void pump() {
    // One round is not enough, because handling an answer may post further requests, such as the
    // writes that follow a read. Four rounds cover the chains these tests start; where a chain is
    // longer, the test pumps again.
    for (int round = 0; round < 4; ++round) {
      // A failed assertion leaves only this function. The test that called it runs on and reports
      // its own failures after this one.
      ASSERT_TRUE(worker_->settle_all(std::chrono::seconds(20)));
      // Waits at most 200 × 2 ms, so 0.4 s a round, and then goes on whether or not anything is
      // still waiting.
      for (int i = 0; i < 200 && worker_->waiting() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      worker_->pump();
    }
  }

  // A player of the lobby seated in room 3 (its records made by the seat), its stored
  // documents taken.
  boost::shared_ptr<host::host_player> seated(int64_t id, int32_t vip = 0, int16_t head = 0, int16_t frame = 0) {
    auto p = add(id, {.vip = vip});
    // Head and frame are set before the player joins, because the seat makes the records and a new
    // weekly record copies them at that moment. Zero means the player keeps what it was created
    // with.
    if (head != 0) player(id)->headid().set(head);
    if (frame != 0) player(id)->frameid().set(frame);
    EXPECT_EQ(lobby->join_room(id, kHighRoom, 1), 1) << id;
    // After this the stored documents, if there are any, have been merged into the records. A test
    // that wants scores made while those reads are still under way joins the room itself instead
    // of calling this helper.
    pump();
    return p;
  }
  // Looks only in the system's cache and gives null for a player without a record there, for
  // example after leaving. What the database holds is asked through stored(), and the two may
  // differ until the next pump.
  std::shared_ptr<HighGradeDailyPlayer> daily(int64_t id) const { return sys->findDailyPlayer(static_cast<int32_t>(id)); }
  std::shared_ptr<HighGradeWeeklyPlayer> weekly(int64_t id) const {
    return sys->findWeeklyPlayer(static_cast<int32_t>(id));
  }
  std::vector<bson_doc> stored(const std::string& collection, int32_t id) {
    // Pumping first makes an empty result meaningful: every write posted so far has had its chance
    // to arrive.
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
  // Forgets the commands of the start and the seat, so that the first update found later for a
  // collection is the new record's first write.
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
  // Compares the cached records first and the stored documents after, and stored() pumps in
  // between. The assertions on the sizes leave only this lambda, so the test goes on after a
  // failure here.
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
  // The results are 5 + 0 and 3 + 7. The day keeps the better value of each part, 5 and 7, and its
  // rank score is their sum 12, although no single result was worth more than 10. The week adds
  // up: 5 + 3 = 8, 0 + 7 = 7, together 15.
  check("two results: ", {" daily", 5, 7, 12}, {" weekly", 8, 7, 15});
  // A new record's first write sets every field, in their order.
  auto first_set = [&](const std::string& collection) {
    // Picks the oldest update that names the collection in quotes. If there is none, the empty
    // string makes the search for "$set" below fail with the collection's name in the report.
    for (const std::string& c : world.mongo().commands("update")) {
      if (c.find("\"" + collection + "\"") != std::string::npos) return c;
    }
    return std::string();
  };

  play::subscription stats = play::subscribe(&take_statistics);
  // A score item sets and does not add: the week's 8 becomes 40, not 48, and both monkey scores
  // fall back to 0. One statistics record goes out for it, ending in the player and the count.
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
    // The search starts at "$set", so a "playerId" in the query before it is not mistaken for the
    // field. Each hit moves `at` forward, so a key counts only when it stands behind the previous
    // one; a key that is missing leaves `at` alone and the later keys are still checked.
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
  // number_of accepts any numeric type, so the types are checked apart from the values. The
  // player's weekly record holds the week in 32 bits, while the settled places written later hold
  // it in 64.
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
  // A VIP change, a tick past 120 s, the player's leaving and the system's exit follow each other,
  // four occasions on which a record might be stored. With a rank score of 0 none of them may
  // leave a document, so players who only sit down do not fill the collections.
  play::fire(play::vip_changed{idle.get(), 0, 6});
  sys->heartbeat(120.5);
  play::fire(play::player_left{8101});
  sys->exit();
  EXPECT_TRUE(stored(tbl_brinemorAdvancedDailyPlayer, 8101).empty()) << "a changed VIP level alone";
  EXPECT_TRUE(stored(tbl_brinemorAdvancedWeeklyPlayer, 8101).empty());

  auto scorer = seated(8102);
  // The next update is refused once. stored() below pumps, so the system has already learned of
  // the refusal when the tick comes; the record must still count as unsaved then.
  world.mongo().fail_next("update");
  (void)daily(8102)->updateBestScores(9, 0, scorer.get());
  EXPECT_TRUE(stored(tbl_brinemorAdvancedDailyPlayer, 8102).empty()) << "the write was refused";
  sys->heartbeat(120.5);
  const auto again = stored(tbl_brinemorAdvancedDailyPlayer, 8102);
  ASSERT_EQ(again.size(), 1u) << "the 120 s store writes it again";
  // The eleven are "genTime" and the ten fields both records share. The retry has to send them
  // all, because the refused write was the one that should have created the document; sending only
  // the changed score would store an incomplete record.
  EXPECT_EQ(keys_of(again[0]).size(), 11u) << "every field of the new record";
  EXPECT_EQ(module_test::number_of(again[0], "rankScore"), 9.0);
}

TEST_F(HighRoom, StoredDocumentsOfTodayAreTakenAndYesterdaysDoNotLeakIn) {
  // Today's documents, taken under the scores made before they come.
  world.put_game_doc(tbl_brinemorAdvancedDailyPlayer, daily_doc(kToday, 8201, 30, 10));
  world.put_game_doc(tbl_brinemorAdvancedWeeklyPlayer, weekly_doc(this_week(), 8201, 100, 50));
  auto me = add(8201, {.vip = 4});
  // Joined without pumping, so the stored documents are still on their way when the scores below
  // are made. The merge must keep both sides: the day takes the better of each part, 30 against 20
  // and 15 against 10, which gives 45; the week adds 100 + 5 and 50 + 0, which gives 155.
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
  // The collection keeps one document a player, found by "playerId", so yesterday's is still there
  // when today's record is first saved. That write has to carry every field: a partial one would
  // leave yesterday's monkey score of 20 under today's date.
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
// Plain functions are subscribed, so what they collect lives at namespace level. The test has to
// empty it itself, as SetUp does that only for the statistics.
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
  // The foreign item comes first and the fish score is expected to stay 0 after it. Had the order
  // been reversed, the 12 of the room's own item could hide that the other one was wrongly taken.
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
    // Both items are announced by the item path with category, item, count and reason, and
    // choosing is left to the listeners. Category 52 belongs to another room, so its 30 points
    // must not touch this record.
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
  // The event names the senior room's table although the player sits elsewhere. Records are made
  // only by really taking a seat in room 3, so neither this nor the two profile events may create
  // one.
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
  // Both scores sit exactly on their limits, so after this each list holds the player and the next
  // two events can be followed into the list entries as well.
  pump();
  play::fire(play::vip_changed{me.get(), 0, 7});
  play::fire(play::head_frame_changed{*player(8301), 21, 22});
  EXPECT_EQ(daily(8301)->viplv->get(), 7);
  EXPECT_EQ(weekly(8301)->viplv->get(), 7);
  EXPECT_EQ(daily(8301)->headid->get(), 21);
  EXPECT_EQ(weekly(8301)->frameid->get(), 22);
  ASSERT_EQ(listed_ids(sys->getDailyRank(0)), (std::vector<int32_t>{8301}));
  ASSERT_EQ(listed_ids(sys->getWeeklyRank(0)), (std::vector<int32_t>{8301}));
  // A list entry keeps its own copies of head, frame and VIP apart from the record, so an event
  // that updated only the record would leave the list showing the old looks.
  EXPECT_EQ(sys->getDailyRank(0)->front()->headid, 21);
  EXPECT_EQ(sys->getWeeklyRank(0)->front()->frameid, 22);

  // Leaving stores both records and takes them out of the caches.
  play::fire(play::player_left{8301});
  EXPECT_FALSE(daily(8301));
  EXPECT_FALSE(weekly(8301));
  const auto d = stored(tbl_brinemorAdvancedDailyPlayer, 8301);
  // No 120 s tick has run since the VIP and head changes, so the 7 and 21 in the document show
  // that leaving saves what is still pending before the record is dropped.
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
  // Scored higher than this week's only record, so a list chosen by score without looking at the
  // week would put it first.
  world.put_game_doc(tbl_brinemorAdvancedWeeklyPlayer, weekly_doc(this_week() - 1, 8408, kWeeklyLimit + 5, 0));

  // The timer fires only once more than 1800 s have passed, and it adds up the ticks: 1800.0 alone
  // is not enough, 0.5 more makes 1800.5 and rebuilds the lists.
  sys->heartbeat(1800.0);
  pump();
  EXPECT_EQ(sys->getDailyRank(0), nullptr) << "not at 1800 s";
  sys->heartbeat(0.5);
  pump();
  const auto* day = sys->getDailyRank(0);
  ASSERT_EQ(listed_ids(day), (std::vector<int32_t>{8401, 8403, 8404}));
  EXPECT_EQ((*day)[0]->rank, 1);
  // Places are counted over the documents in score order before the unusable ones are dropped: 40
  // takes 1, the one without a player uses up 2, 30 takes 3 and the 5 on the limit takes 4.
  EXPECT_EQ((*day)[1]->rank, 3) << "the nameless document used up place 2";
  EXPECT_EQ((*day)[2]->rank, 4);
  EXPECT_EQ((*day)[1]->fishScore, 20);
  EXPECT_EQ((*day)[1]->monkeyScore, 10);
  EXPECT_EQ((*day)[1]->vip, 2);
  EXPECT_EQ((*day)[1]->nickName, "p8403");
  // Zero stands for the current day, so both calls must lead to the very same list object.
  EXPECT_EQ(sys->getDailyRank(kToday), day);
  EXPECT_EQ(listed_ids(sys->getWeeklyRank(0)), (std::vector<int32_t>{8407})) << "last week's is not this week's";
}

TEST(HighRoomPolicy, TheListsReadDocumentsAndTakeLiveScoresAsTheRoomDoes) {
  using policy = fish_high_grade::points_rank_policy;
  // The rows pair a document with what the list should make of it. Numbers are taken from 32 bit,
  // 64 bit and floating fields alike, whereas the robot flag counts only as a real bool: a 1 reads
  // as false. A missing VIP level reads as 0, a missing "playerId" refuses the entry.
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
    // The score is read in a step of its own and is valid even for an entry that read_rest refuses
    // afterwards: the document without a player still yields 42. Only read_rest says whether the
    // entry may be listed.
    policy::read_points(c.doc, e);
    EXPECT_EQ(policy::points(e), c.rank_score) << c.name;
    EXPECT_EQ(policy::read_rest(c.doc, e), c.listed) << c.name;
    // What the remaining fields of a refused entry hold is not specified, so they are not
    // compared.
    if (!c.listed) continue;
    EXPECT_EQ(e.playerId, c.player) << c.name;
    EXPECT_EQ(e.isRobot, c.robot) << c.name;
    EXPECT_EQ(e.vip, c.vip) << c.name;
  }
  // A live update takes the record's scores and looks; the listed name, VIP and robot flag stay.
  fish_high_grade::PointsRank listed{kToday, "listed", 7001, 3, 1, 2, 3, 4, 21, 22, false};
  // The two entries agree only in day and player; every other field differs, so a value copied or
  // kept by mistake shows. The place is expected to stay 3 as well, since refreshing an entry does
  // not decide where it ranks.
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
  // Uses setScores, which replaces the score, because updateBestScores would never let it fall and
  // the steps below need the player to drop down the list as well as climb.
  const auto score = [&](int points) {
    (void)record->setScores(points, 0, me.get());
    pump();
  };
  // Gives 0 when there is no list or the player is not in it; real places start at 1, so the two
  // cannot be confused.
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
      // Taken anew before each step, so a step is judged by what it adds and not by the notices of
      // earlier steps.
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
  // Of the twelve robots the eleven from 100 down to 50 lie above the player's 48 and only 45 lies
  // below, so the place is 12. The steps that follow are counted the same way: 57 has nine robots
  // above it and lands on 10, 92 has two and lands on 3, 84 has four and lands on 5.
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
  // Six robots, 100 down to 75, stand above 72, so the newcomer enters at place 7. Coming from
  // outside the list counts as a rise. This player has no VIP level, hence the text without the
  // mark.
  ASSERT_EQ(newcomer->notices().size(), 1u);
  EXPECT_EQ(newcomer->notices().back(), (std::pair<std::string, int32_t>{"p8502以72分升至第7名", 198}));
  const size_t before = me->notices().size();
  host.clear_text(kNoticeKey);
  // A climb from place 12 to 1, which would be announced if the text were there. The score and the
  // list must still change; only the notice is left out.
  score(200);
  EXPECT_EQ(place(), 1);
  EXPECT_EQ(me->notices().size(), before) << "no text, no notice";
  host.set_text(kNoticeKey, "%1%%2%");
  // Drops the player down again first. From place 1 the following 300 would be no rise, and the
  // missing notice would prove nothing about the text with two places for four values.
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
  // The list holds up to twice the highest rewarded place, here 2 × 20 = 40 entries. The robots'
  // scores run from 10 to 49.
  ASSERT_EQ(sys->getDailyRank(0)->size(), static_cast<size_t>(2 * kDailyMaxRank));
  auto me = seated(8601);
  (void)daily(8601)->setScores(500, 0, me.get());
  // The newcomer's 500 beats every robot, yet a full list is not reordered to make room: neither
  // is anyone pushed out nor is a notice sent.
  const std::vector<int32_t> ids = listed_ids(sys->getDailyRank(0));
  EXPECT_EQ(ids.size(), static_cast<size_t>(2 * kDailyMaxRank));
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 8601), 0) << "a full list takes no newcomer";
  EXPECT_TRUE(me->notices().empty());

  (void)weekly(8601)->addScores(kWeeklyLimit - 1, 0, me.get());
  // The week stands at 9 of the 10 needed. The next single point reaches the limit exactly, and
  // only then does the list come into being.
  EXPECT_EQ(sys->getWeeklyRank(0), nullptr) << "below the weekly limit";
  (void)weekly(8601)->addScores(1, 0, me.get());
  pump();
  EXPECT_EQ(listed_ids(sys->getWeeklyRank(0)), (std::vector<int32_t>{8601}));
  // In a weekly entry this field holds the week's index, where a daily one has the start of its
  // day in seconds.
  EXPECT_EQ(sys->getWeeklyRank(0)->front()->genTime, this_week());
  EXPECT_TRUE(me->notices().empty()) << "the weekly list sends no notice";
}

// ---- rank robots -----------------------------------------------------------------------

TEST_F(HighRoom, RankRobotsOfKindFiveJoinTheDayAndTrickleIntoTheKillHistory) {
  scripted_names names;
  // The fourth id repeats the first on purpose: the later request for a single robot receives 9201
  // again and so meets a record that already exists.
  names.ids = {9201, 9202, 9203, 9201};
  rank_robot_names::plug(&names);
  // Kind 4 must not draw any names either. If it took two, the three robots of the next request
  // would begin at 9203 and the checks for 9201 to 9203 would fail.
  play::fire(play::rank_robots_wanted{*sys, 4, 2, 20, 30, 0, 0});
  EXPECT_TRUE(sys->getDelayedRobotHistory().empty()) << "another ranking's robots";
  play::fire(play::rank_robots_wanted{*sys, 5, 3, 20, 30, 0, 0});
  pump();
  size_t delayed = sys->getDelayedRobotHistory().size();
  // How many entries the robots bring is drawn at random, so only the bounds for three robots can
  // be checked, here as for the scores and multiples below.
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
    // The gold follows from the drawn multiple: 900 gives 9000000 and 1200 gives 12000000. The
    // product is formed in 64 bits like the field it is compared with.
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
  // A range from 77 to 77 leaves the draw one outcome. It lies above the 20 to 30 of the other
  // robots, so the repeated robot moves to the front while the list keeps its three entries.
  EXPECT_EQ(daily(9201)->rankScore->get(), 77);
  EXPECT_EQ(listed_ids(sys->getDailyRank(0)).front(), 9201);
  EXPECT_EQ(listed_ids(sys->getDailyRank(0)).size(), 3u);
  EXPECT_GT(sys->getDelayedRobotHistory().size(), delayed);
  delayed = sys->getDelayedRobotHistory().size();

  // One entry a tick of more than 120 s, oldest first, into a history of at most 19.
  const auto oldest = sys->getDelayedRobotHistory().front();
  // The timer wants more than 120 s, and the ticks add up: nothing at 120.0, one entry at 120.5.
  // The copy taken before shows that the entry that had waited longest is moved, and the waiting
  // list must shrink by just that one.
  sys->heartbeat(120.0);
  EXPECT_TRUE(sys->getKillHistory()->empty()) << "not at 120 s";
  sys->heartbeat(0.5);
  ASSERT_EQ(sys->getKillHistory()->size(), 1u);
  EXPECT_EQ(sys->getKillHistory()->front().mult, oldest.mult);
  EXPECT_EQ(sys->getDelayedRobotHistory().size(), delayed - 1);
  // Each of these ticks is past the limit by itself and so moves one entry, until none is waiting.
  // The history may then hold fewer than the entries moved, since it is capped at 19.
  for (int i = 0; i < 30; ++i) sys->heartbeat(120.5);
  EXPECT_TRUE(sys->getDelayedRobotHistory().empty());
  EXPECT_EQ(sys->getKillHistory()->size(), std::min<size_t>(delayed, 19));
  // More entries than the cap. The oldest fall off the front and the newest stays at the back, so
  // the last multiple is 24.
  for (int i = 0; i < 25; ++i) {
    sys->addKillHistory(fish_high_grade::KillMonkeyHistoryItem{"p", "monkey", 1, i, 0, {}});
  }
  EXPECT_EQ(sys->getKillHistory()->size(), 19u);
  EXPECT_EQ(sys->getKillHistory()->back().mult, 24);
}


// ---- jackpot, kills, the monkey call and the room's counters ---------------------------

constexpr int32_t kMonkey = 703;
constexpr int32_t kSand = 27;
constexpr int32_t kBoar = 28;
constexpr int32_t kRoute = 3;
constexpr int32_t kBonusItem = 258;
constexpr int32_t kDropItem = 262;
constexpr int32_t kPictureItem = 600;
constexpr int32_t kCallGift = 93;
constexpr int32_t kKillMonkey = fish_protocols::e_mst_l2c_bc_table_kill_monkey;
constexpr int32_t kKillCompanion = fish_protocols::e_mst_l2c_bc_table_kill_monkey_fish;
// The ceiling of the jackpot. A gain is measured against it before the percentage is taken, as the
// cases of the jackpot test work out.
constexpr int64_t kCap = 999999999999;

// Room 3 bound to a new system whose draw tables hold one outcome each: the monkey scores
// 300, the drop table's row 2 (item 262, two at rate 1000) weighs alone, the grand prize
// is Type-1 row 1 at 10 %, the picture row (Type 2) pays item 600, the companions' share
// rows give 5000 per 10000 of rate and their draw rows are 27 [3, 3, 3] × 20 and
// 28 [1, 2, 3] × 10. Item 258 adds 20 % points. The task counters are on a real Redis.
class SeniorKills : public HighRoom {
 protected:
  // The task counters are opened once for all tests of this fixture and shared by them; each SetUp
  // clears what the previous test counted.
  static void SetUpTestSuite() {
    HighRoom::SetUpTestSuite();
    tasks_ = std::make_unique<module_test::TaskCounters>();
  }
  static void TearDownTestSuite() { tasks_.reset(); }

  void SetUp() override {
    HighRoom::SetUp();
    // A failed assertion in the base SetUp only leaves that function, so without this check the
    // rest would run on a half-built fixture.
    if (HasFatalFailure()) return;
    // These two tables are read by other suites as well, so they are copied here and put back in
    // TearDown. The senior room's own tables are simply emptied there.
    saved_base_ = Fish_BaseInfo::instance()->mMapData;
    saved_items_ = M_ItemCFG::instance()->mMapData;
    set_base("Senior1", 5);
    // The floor a jackpot has to reach before a monkey kill can pay from it. Tests set the jackpot
    // to 999 to get the item drop and to 100000 to get a prize.
    set_base("Senior2", 1000);
    set_base("Senior3", 1000);
    set_base("Senior4", 1001);  // a draw of 0 to 1000 is always below
    set_base("Senior5", 1001);
    set_base("Senior7", 50);
    set_base("JuKunFuHua7", 3);
    auto& items = M_ItemCFG::instance()->getMapData();
    // Replaces the whole row, so nothing of an earlier definition of the item survives, and
    // returns it so that the caller can set the one field that matters to the test.
    auto bag_item = [&items](int32_t id, int32_t category) -> M_ItemCFGData& {
      M_ItemCFGData& row = items[id];
      row = M_ItemCFGData{};
      row.mItemId = id;
      row.mItemCategory = category;
      row.mItemGame = 1;
      return row;
    };
    bag_item(kBonusItem, 4).mParameter = {20};
    bag_item(kDropItem, 4).mGoldValue = 500;
    bag_item(kCallGift, 4);
    bag_item(2, 2);  // diamonds
    auto& scores = Fish_SeniorMonkeyFishCFG::instance()->getMapData();
    scores.clear();
    // The lowest and highest score are both 300, which leaves the score draw one outcome: a kill
    // at bullet rate r is worth 300 × r gold.
    scores[1] = Fish_SeniorMonkeyFishCFGData{1, kMonkey, 300, 300, 1};
    auto& drops = Fish_SeniorItemDropCFG::instance()->getMapData();
    drops.clear();
    drops[1] = Fish_SeniorItemDropCFGData{1, 261, 0, {1000}, {5}};
    // Rates and counts belong together by position: rate 100 gives one piece, rate 1000 gives two.
    // Row 1 has weight 0 and is never drawn, so the drop is known beforehand.
    drops[2] = Fish_SeniorItemDropCFGData{2, kDropItem, 1, {100, 1000}, {1, 2}};
    auto& prizes = Fish_SeniorPrizeWeight::instance()->getMapData();
    prizes.clear();
    prizes[1] = Fish_SeniorPrizeWeightData{1, 1, 0, 1, 10, 0, 0, 0};
    prizes[2] = Fish_SeniorPrizeWeightData{2, 1, 0, 0, 10, 0, 0, 0};
    prizes[3] = Fish_SeniorPrizeWeightData{3, 1, 0, 0, 10, 0, 0, 0};
    // The item reward reckons per ten-thousandth: 10000 × 0.0001 × the bullet rate pieces for each
    // of the three pictures, each piece costing the jackpot 100. At rate 1000 that makes 1000
    // pieces and 100000 a picture.
    prizes[4] = Fish_SeniorPrizeWeightData{4, 2, 7, 1, 0, kPictureItem, 10000, 100};
    auto& shares = Fish_SeniorDivideJackpotCFG::instance()->getMapData();
    shares.clear();
    shares[1] = Fish_SeniorDivideJackpotCFGData{1, 1, 1, 5000, 5000};
    shares[2] = Fish_SeniorDivideJackpotCFGData{2, 2, 1, 5000, 5000};
    auto& draws = Fish_SeniorDrawCFG::instance()->getMapData();
    draws.clear();
    draws[1] = Fish_SeniorDrawCFGData{1, kSand, {3, 3, 3}, 20, 1};
    draws[2] = Fish_SeniorDrawCFGData{2, kBoar, {1, 2, 3}, 10, 1};
    // The system was made by the base SetUp, before these rows existed, so it has to read its
    // configuration again now. Only then are the lobby and its rooms built around it.
    sys->loadConfig();
    relaunch();
    world.clear_log("pumpAdvancedRoom");
    tasks_->clear();
  }
  void TearDown() override {
    Fish_BaseInfo::instance()->getMapData() = saved_base_;
    M_ItemCFG::instance()->getMapData() = saved_items_;
    for (auto* rows : {&Fish_SeniorMonkeyFishCFG::instance()->getMapData()}) rows->clear();
    Fish_SeniorItemDropCFG::instance()->getMapData().clear();
    Fish_SeniorPrizeWeight::instance()->getMapData().clear();
    Fish_SeniorDivideJackpotCFG::instance()->getMapData().clear();
    Fish_SeniorDrawCFG::instance()->getMapData().clear();
    HighRoom::TearDown();
  }

  static void set_base(const std::string& key, int32_t value) {
    Fish_BaseInfoData row;
    row.mKey = key;
    row.mValue = value;
    Fish_BaseInfo::instance()->getMapData()[key] = row;
  }
  // A new lobby over the stored rooms, bound to the current system as a start binds it.
  void relaunch() {
    // The driver refers to the lobby and so has to go before the lobby is replaced. Tables and
    // scenes of the old lobby end here, too; references to them must not be kept across this call.
    driver.reset();
    lobby = std::make_unique<logic_lobby>();
    lobby->set_table_factory(logic_table::factory());
    lobby->init(100, world.engine());
    driver = std::make_unique<seating_test::lobby_driver>(*lobby);
    lobby->bind_rooms();
    // Binding a room reads what is stored with it, such as the jackpot, so the values are there
    // only after the answers have been handed over.
    pump();
  }
  logic_scene& scene() { return *table(kHighRoom, 1).get_scene(); }
  fish_space::fish_ptr make_fish(int32_t kind) {
    fish_space::fish_create_info info;
    info.kind_id = kind;
    info.route_id = kRoute;
    fish_space::fish_ptr fish = scene().get_fish_mgr()->create_fish(info);
    EXPECT_TRUE(fish) << kind;
    return fish;
  }
  // A new fish of the kind killed by the player's bullet of the rate through the scene.
  void kill(int64_t id, int32_t kind, int32_t rate) {
    // Goes straight to the scene's handling of a dead fish, so the kill is certain and does not
    // depend on a hit being drawn. The fish and the bullet are real ones from the scene and the
    // player's turret.
    fish_space::logic_player& p = *player(id);
    const fish_space::fish_ptr fish = make_fish(kind);
    auto bullet = p.get_turret_mgr()->createBullet(next_bullet_++, fish_space::logic_bullet::kOrdinary, rate);
    ASSERT_TRUE(fish && bullet);
    fish_space::HitRewardEventData reward;
    EXPECT_TRUE(scene().on_fish_die(fish, bullet, p, reward));
  }
  // The messages of the id the player's client has received, as T.
  template <class T>
  std::vector<T> received(int64_t id, int32_t packet_id) {
    // Gathers everything sent to the player since it was created, in order. Tests that kill more
    // than once therefore compare the count with an earlier one or look only at the last message.
    std::vector<T> out;
    for (const host::sent_packet& sent : host.find_player(id)->sent()) {
      if (sent.packet_id != packet_id) continue;
      out.emplace_back();
      EXPECT_TRUE(out.back().ParseFromString(sent.body));
    }
    return out;
  }
  std::vector<host::host_change> gold_changes(int64_t id, int32_t reason) {
    std::vector<host::host_change> out;
    for (const host::host_change& c : host.find_player(id)->changes()) {
      if (c.operation == "change_gold" && c.reason == reason) out.push_back(c);
    }
    return out;
  }
  static std::vector<int32_t> ints(const google::protobuf::RepeatedField<int32_t>& list) {
    return {list.begin(), list.end()};
  }

  static std::unique_ptr<module_test::TaskCounters> tasks_;
  Fish_BaseInfo::MapData saved_base_;
  M_ItemCFG::MapData saved_items_;
  // Shared by kill() and by shots fired in a test, so bullet ids stay unique within one test.
  int32_t next_bullet_ = 1;
};

std::unique_ptr<module_test::TaskCounters> SeniorKills::tasks_;

TEST_F(SeniorKills, TheJackpotGainsItsPumpPercentIsSavedWithRoom3AndShownInTheSceneInformation) {
  struct Case {
    const char* name;
    int32_t kind;
    int32_t amount;
    int64_t before;
    int64_t after;
    int64_t monkey_income;  // monkeyJackpotIncome added
    int32_t fish_income;    // monkeyFishJackpotIncome added
  } cases[] = {
      {"kind 703, 100", kMonkey, 100, 0, 5, 5, 0},
      {"kind 27, 100", kSand, 100, 0, 5, 0, 5},
      {"kind 28, 30 truncates 1.5", kBoar, 30, 10, 11, 0, 1},
      {"50 below the cap", kMonkey, 100, kCap - 50, kCap, 5, 0},
      {"the raw amount decides: 101 below it", kSand, 100, kCap - 101, kCap - 96, 0, 5},
  };
  // At 5 percent an amount of 100 adds 5, and 30 gives 1.5, cut to 1. Near the cap the full amount
  // is tested first: cap - 50 plus 100 goes beyond it, so the jackpot jumps to the cap though 5
  // would have fitted; cap - 101 plus 100 does not, so the normal 5 are added. The income counter
  // takes 5 in both cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sys->jackpotField()->set(c.before);
    const fish_space::AdvancedRoomStat before = sys->roomStat();
    sys->addJackpot(c.kind, c.amount);
    EXPECT_EQ(sys->getJackpot(), c.after);
    EXPECT_EQ(sys->roomStat().monkeyJackpotIncome - before.monkeyJackpotIncome, c.monkey_income);
    EXPECT_EQ(sys->roomStat().monkeyFishJackpotIncome - before.monkeyFishJackpotIncome, c.fish_income);
    // The flag is raised by payouts and asks for the counters to be written at the next tick. A
    // gain is counted but does not raise it.
    EXPECT_FALSE(sys->roomStat().changed) << "a jackpot gain is no payout";
  }

  sys->jackpotField()->set(0);
  sys->addJackpot(kMonkey, 2000);  // + 100
  EXPECT_EQ(lobby->get_room(kHighRoom)->get_jackpot(), 100);
  seated(8201);
  EXPECT_EQ(table(kHighRoom, 1).get_scene_info()->scene_info().high_grade_jackpot(), 100);
  ASSERT_TRUE(lobby->get_room(kHighRoom)->store_game_object(false));
  pump();
  const auto docs = world.game_docs(tbl_brinemor_room, bson_doc().add("room_id", kHighRoom));
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(module_test::number_of(docs[0], "jackpot"), 100.0);

  // A restart: a new system starts at 0 and room 3's binding reads the stored value.
  sys = restart();
  // The stored jackpot travels with the room's document, not with the system, so a restarted
  // system knows nothing until a room is bound to it by relaunch().
  EXPECT_EQ(sys->getJackpot(), 0);
  relaunch();
  EXPECT_EQ(sys->getJackpot(), 100);
  EXPECT_EQ(lobby->get_room(kHighRoom)->get_jackpot(), 100);
}

TEST_F(SeniorKills, AMonkeyBelowTheSplitFloorDropsTheDrawnItemAndTellsEverySeatAtOnce) {
  auto me = seated(8301);
  auto other = seated(8302);
  ASSERT_TRUE(player(8301)->add_item(kBonusItem, 1, 0, ""));
  sys->jackpotField()->set(999);  // below "Senior2"
  const auto history = sys->getKillHistory()->size();
  const int64_t boss_outlay_before = lobby->get_room(kHighRoom)->stats().boss(kMonkey).release_gold;
  const int64_t items_before = player(8301)->get_item_count(kDropItem);
  me->clear_changes();

  // The score of 300 at rate 1000 gives 300000 gold, and each 10000 gold is one point, so 30. Item
  // 258 in the bag adds 20 percent, 6 points, and both records take 36 as the monkey score. With
  // the jackpot below its floor, the extra reward is the drawn item and the jackpot stays as it
  // is.
  kill(8301, kMonkey, 1000);

  for (int64_t id : {8301, 8302}) {
    const auto got = received<fish_protocols::packetl2c_bc_table_kill_monkey>(id, kKillMonkey);
    ASSERT_EQ(got.size(), 1u) << id << " without a flush";
    const auto& m = got[0];
    EXPECT_EQ(m.playerid(), 8301);
    EXPECT_EQ(m.fishrate(), 300);
    EXPECT_EQ(m.bulletrate(), 1000);
    EXPECT_EQ(m.dropgold(), 300000);
    EXPECT_EQ(m.rewardindex(), 2) << "the drawn drop row";
    EXPECT_EQ(m.gainjackpot(), 0);
    EXPECT_EQ(m.gainitems_size(), 0);
    EXPECT_EQ(m.grapharr_size(), 0) << "no pictures with a drop";
    EXPECT_EQ(m.point(), 30) << "300000 gold";
    EXPECT_EQ(m.addpoint(), 6) << "item 258's 20 %";
    EXPECT_EQ(m.jackpot(), 999);
  }
  EXPECT_EQ(gold_changes(8301, 90), (std::vector<host::host_change>{{"change_gold", 300000, 90}}));
  EXPECT_EQ(player(8301)->get_item_count(kDropItem), items_before + 2) << "rate 1000's count";
  EXPECT_EQ(daily(8301)->monkeyScore->get(), 36);
  EXPECT_EQ(weekly(8301)->monkeyScore->get(), 36);
  EXPECT_EQ(daily(8301)->fishScore->get(), 0);
  ASSERT_EQ(sys->getKillHistory()->size(), history + 1);
  const KillMonkeyHistoryItem& entry = sys->getKillHistory()->back();
  EXPECT_EQ(entry.playerId, 8301);
  EXPECT_EQ(entry.nickName, "p8301");
  EXPECT_EQ(entry.fishName, "monkey");
  EXPECT_EQ(entry.mult, 300);
  EXPECT_EQ(entry.gold, 300000);
  EXPECT_TRUE(entry.items.empty());
  const fish_space::AdvancedRoomStat& stat = sys->roomStat();
  EXPECT_EQ(stat.monkeyOutlay, 300000);
  EXPECT_EQ(stat.yuDropTimes, 2);
  EXPECT_TRUE(stat.changed);
  // The room books what the kill cost it: 300000 gold and two pieces of item 262 at 500 each,
  // together 301000.
  EXPECT_EQ(lobby->get_room(kHighRoom)->stats().boss(kMonkey).release_gold - boss_outlay_before, 301000)
      << "gold + the drop's gold value";
  // The ordinary message of the dead fish still waits in the table's queue, unlike the kill's own
  // message, which every seat already has by now.
  std::vector<int32_t> die_scores;
  for (const msg_packet_one& q : table(kHighRoom, 1).queued()) {
    if (q.packet_id != fish_protocols::e_mst_l2c_bc_fish_die) continue;
    fish_protocols::packetl2c_bc_fish_die die;
    die.CopyFrom(*q.msg);
    die_scores.push_back(die.fishscore());
  }
  EXPECT_EQ(die_scores, std::vector<int32_t>{300}) << "the kill message shows the drawn score";
  (void)other;
}

// A kill's message goes to the seats at once, after what the table queued before it: the
// client reads the fire replies of earlier shots first, and every fire reply after the
// kill's message shows its gold.
TEST_F(SeniorKills, AFireReplyAfterAnAnnouncedKillShowsItsGold) {
  (void)seated(8351);
  fish_space::logic_player& p = *player(8351);
  // Clears what joining has queued and then remembers how many packets were sent, so the loop
  // below sees only what the two shots and the kill bring.
  table(kHighRoom, 1).flush_msgs();
  const std::size_t earlier = host.find_player(8351)->sent().size();
  sys->jackpotField()->set(999);
  auto shoot = [&p, this] {
    fish_space::fire_info shot;
    shot.bullet_id = next_bullet_++;
    shot.bullet_type = fish_space::logic_bullet::kOrdinary;
    // A shot at rate 1 costs one gold. That is the 1 allowed for below: the reply to the second
    // shot may show the gold after the kill less its own cost.
    shot.bullet_rate = 1;
    p.fire(shot);
  };
  shoot();  // queued, not yet flushed
  const int64_t before_kill = p.get_gold();
  // The first shot's reply is still in the queue here. The kill has to send the queue before its
  // own message; otherwise that older reply, with the gold before the kill, would arrive after it
  // and make the client's gold jump back.
  kill(8351, kMonkey, 1000);
  shoot();
  table(kHighRoom, 1).flush_msgs();

  std::vector<int64_t> golds;  // the gold of each fire reply, in the order received
  int64_t announced = -1;      // the client's gold once the kill was announced
  int64_t checked = 0;
  const std::vector<host::sent_packet>& all = host.find_player(8351)->sent();
  for (std::size_t i = earlier; i < all.size(); ++i) {
    const host::sent_packet& sent = all[i];
    if (sent.packet_id == kKillMonkey) {
      fish_protocols::packetl2c_bc_table_kill_monkey m;
      ASSERT_TRUE(m.ParseFromString(sent.body));
      announced = before_kill + m.dropgold();
    } else if (sent.packet_id == fish_protocols::e_mst_l2c_bc_manual_fire) {
      fish_protocols::packetl2c_bc_manual_fire reply;
      ASSERT_TRUE(reply.ParseFromString(sent.body));
      golds.push_back(reply.gold());
      // Replies received before the announcement are collected but not judged; they rightly show
      // the lower gold.
      if (announced < 0) continue;
      EXPECT_GE(reply.gold(), announced - 1) << "a fire reply after the kill's message lacks its gold";
      ++checked;
    }
  }
  ASSERT_GT(announced, 0) << "the kill was announced";
  ASSERT_EQ(golds.size(), 2u);
  EXPECT_EQ(checked, 1) << "the earlier shot's reply came before the kill's message";
  EXPECT_LT(golds[0], announced);
}

TEST_F(SeniorKills, AGrandPrizeShowsItsRowsPicturesAndPaysItsShare) {
  seated(8401);
  struct Case {
    int row;
    int ones;  // how many pictures are 1; the others are 2 to 5
  } cases[] = {{1, 3}, {2, 2}, {3, 1}};
  auto& prizes = Fish_SeniorPrizeWeight::instance()->getMapData();
  for (const Case& c : cases) {
    // Leaves one of the three grand prize rows with a weight, so the draw is decided. The system
    // looks at these rows again at each kill, so no new loadConfig is needed. The row decides how
    // many of the pictures are 1: three, two or one.
    for (int row = 1; row <= 3; ++row) prizes[row].mWeight = row == c.row ? 1 : 0;
    // The pictures that are not 1 are drawn, and so is their place, so each row is tried twelve
    // times. The jackpot is set back to 100000 every round, as each win takes a tenth of it.
    for (int round = 0; round < 12; ++round) {
      SCOPED_TRACE("row " + std::to_string(c.row) + " round " + std::to_string(round));
      sys->jackpotField()->set(100000);
      const fish_space::AdvancedRoomStat before = sys->roomStat();
      host.find_player(8401)->clear_changes();
      const std::size_t seen = received<fish_protocols::packetl2c_bc_table_kill_monkey>(8401, kKillMonkey).size();
      kill(8401, kMonkey, 100);
      const auto got = received<fish_protocols::packetl2c_bc_table_kill_monkey>(8401, kKillMonkey);
      ASSERT_EQ(got.size(), seen + 1);
      const auto& m = got.back();
      EXPECT_EQ(m.rewardindex(), 0);
      EXPECT_EQ(m.gainjackpot(), 10000) << "10 % of 100000";
      EXPECT_EQ(m.dropgold(), 30000);
      EXPECT_EQ(m.jackpot(), 90000);
      const std::vector<int32_t> pictures = ints(m.grapharr());
      ASSERT_EQ(pictures.size(), 3u);
      EXPECT_EQ(std::count(pictures.begin(), pictures.end(), 1), c.ones);
      for (int32_t p : pictures) EXPECT_TRUE(p == 1 || (p >= 2 && p <= 5)) << p;
      EXPECT_EQ(sys->getJackpot(), 90000);
      // The kill's 300 × 100 = 30000 and the share of 10000 are paid as a single change of 40000,
      // while the message shows the two apart.
      EXPECT_EQ(gold_changes(8401, 90), (std::vector<host::host_change>{{"change_gold", 40000, 90}}));
      EXPECT_EQ(sys->roomStat().monkeyJackpotTimes - before.monkeyJackpotTimes, 1);
      EXPECT_EQ(sys->roomStat().monkeyJackpotOutlay - before.monkeyJackpotOutlay, 10000);
      const auto& history = *sys->getKillHistory();
      // A prize adds two entries, first the one with the won share, where item 1 stands for gold,
      // and then the kill's own. They are found from the end, since the capped history soon stops
      // growing.
      ASSERT_GE(history.size(), 2u);
      const KillMonkeyHistoryItem& share = history[history.size() - 2];
      EXPECT_EQ(share.mult, 0);
      EXPECT_EQ(share.gold, 0);
      EXPECT_EQ(share.items, (std::map<int, int64_t>{{1, 10000}}));
      EXPECT_EQ(history.back().gold, 30000) << "then the kill's own gold";
    }
  }
}

TEST_F(SeniorKills, APictureRewardPaysItsItemsAndLeavesAnOverdrawnJackpotAtZero) {
  seated(8501);
  // Without a share to give, row 1 no longer yields a grand prize, and the kill falls through to
  // the picture reward.
  Fish_SeniorPrizeWeight::instance()->getMapData()[1].mDivideJackpotRate = 0;  // no grand prize
  sys->jackpotField()->set(150000);
  const int64_t held = player(8501)->get_item_count(kPictureItem);
  kill(8501, kMonkey, 1000);
  // Each place: 10000 × 0.0001 × 1000 = 1000 of item 600, worth 100 000 of the jackpot.
  const auto got = received<fish_protocols::packetl2c_bc_table_kill_monkey>(8501, kKillMonkey);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(ints(got[0].grapharr()), (std::vector<int32_t>{7, 7, 7}));
  ASSERT_EQ(got[0].gainitems_size(), 3);
  for (const auto& item : got[0].gainitems()) {
    EXPECT_EQ(item.item_id(), kPictureItem);
    EXPECT_EQ(item.item_count(), 1000);
  }
  EXPECT_EQ(got[0].gainjackpot(), 0);
  EXPECT_EQ(got[0].jackpot(), 0) << "150000 - 300000 stops at 0";
  EXPECT_EQ(sys->getJackpot(), 0);
  // The items are paid in full, 3 × 1000, although they are worth 300000 and the jackpot held only
  // 150000. The jackpot stops at 0, and the outlay counter books the whole 300000.
  EXPECT_EQ(player(8501)->get_item_count(kPictureItem), held + 3000);
  EXPECT_EQ(sys->roomStat().monkeyJackpotOutlay, 300000);
  const auto& history = *sys->getKillHistory();
  ASSERT_GE(history.size(), 2u);
  EXPECT_EQ(history[history.size() - 2].items, (std::map<int, int64_t>{{kPictureItem, 3000}}));
  EXPECT_EQ(history.back().gold, 300000);
}

TEST_F(SeniorKills, CompanionsShareTheJackpotOrDrawAMultipleAndTheHistoryKeeps19) {
  seated(8601);
  seated(8602);
  // A share: 1000 / 10000 × 5000.
  sys->jackpotField()->set(100000);
  const std::size_t history = sys->getKillHistory()->size();
  host.find_player(8601)->clear_changes();
  kill(8601, kSand, 1000);
  // Read from the player who did not kill the fish: the message goes to the whole table. Three
  // pictures of 6 mark a share of the jackpot, 1000 / 10000 × 5000 = 500, which leaves 99500.
  auto got = received<fish_protocols::packetl2c_bc_table_kill_monkey_fish>(8602, kKillCompanion);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].playerid(), 8601);
  EXPECT_EQ(got[0].fishid(), kSand);
  EXPECT_EQ(ints(got[0].slotarr()), (std::vector<int32_t>{6, 6, 6}));
  EXPECT_EQ(got[0].gainjackpot(), 500);
  EXPECT_EQ(got[0].dropgold(), 0);
  EXPECT_EQ(got[0].jackpot(), 99500);
  EXPECT_EQ(gold_changes(8601, 90), (std::vector<host::host_change>{{"change_gold", 500, 90}}));
  EXPECT_EQ(sys->roomStat().monkeyFishJackpotTimes, 1);
  EXPECT_EQ(sys->roomStat().monkeyFishJackpotOutlay, 500);
  ASSERT_EQ(sys->getKillHistory()->size(), history + 1);
  EXPECT_EQ(sys->getKillHistory()->back().items, (std::map<int, int64_t>{{1, 500}}));

  // Draws below the floor: three equal pictures enter the history, others do not; a list
  // shorter than three is sent as it stands.
  sys->jackpotField()->set(999);
  auto& draws = Fish_SeniorDrawCFG::instance()->getMapData();
  draws[3] = Fish_SeniorDrawCFGData{3, kBoar, {4, 4}, 5, 0};
  struct Case {
    const char* name;
    int32_t kind;
    int boar_row;  // the kind-28 row that weighs
    std::vector<int32_t> slots;
    int64_t gold;
    bool entry;
  } cases[] = {
      {"27 [3 3 3]", kSand, 2, {3, 3, 3}, 20000, true},
      {"28 [1 2 3]", kBoar, 2, {1, 2, 3}, 10000, false},
      {"28 [4 4]", kBoar, 3, {4, 4}, 5000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only one of the two boar rows may weigh, so the draw is decided; for the other kind the
    // setting makes no difference. Gold is the row's multiple times the rate of 1000, so 20000,
    // 10000 and 5000.
    draws[2].mLotteryProbability = c.boar_row == 2 ? 1 : 0;
    draws[3].mLotteryProbability = c.boar_row == 3 ? 1 : 0;
    const std::size_t before = sys->getKillHistory()->size();
    host.find_player(8601)->clear_changes();
    kill(8601, c.kind, 1000);
    got = received<fish_protocols::packetl2c_bc_table_kill_monkey_fish>(8601, kKillCompanion);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(ints(got.back().slotarr()), c.slots);
    EXPECT_EQ(got.back().dropgold(), c.gold);
    EXPECT_EQ(got.back().gainjackpot(), 0);
    // Points come from a whole-number division by 10000: 20000 gives 2, 10000 gives 1 and 5000
    // gives none. The day therefore keeps 2 as its best and the week sums up 3, the share won
    // before having been too small for a point.
    EXPECT_EQ(got.back().point(), c.gold / 10000);
    EXPECT_EQ(gold_changes(8601, 90), (std::vector<host::host_change>{{"change_gold", c.gold, 90}}));
    EXPECT_EQ(sys->getKillHistory()->size(), before + (c.entry ? 1 : 0));
  }
  EXPECT_EQ(daily(8601)->fishScore->get(), 2) << "the best of 2, 1 and 0 points";
  EXPECT_EQ(weekly(8601)->fishScore->get(), 3) << "their sum";

  // No draw row of the kind: no message, no gold, no counters.
  draws[2].mLotteryProbability = 0;
  draws[3].mLotteryProbability = 0;
  // With no row left to draw for this kind, the kill passes without any reward. Counts are taken
  // before it so that earlier kills do not matter.
  const fish_space::AdvancedRoomStat stat = sys->roomStat();
  const std::size_t sent = received<fish_protocols::packetl2c_bc_table_kill_monkey_fish>(8601, kKillCompanion).size();
  host.find_player(8601)->clear_changes();
  kill(8601, kBoar, 1000);
  EXPECT_EQ(received<fish_protocols::packetl2c_bc_table_kill_monkey_fish>(8601, kKillCompanion).size(), sent);
  EXPECT_TRUE(gold_changes(8601, 90).empty());
  EXPECT_EQ(sys->roomStat().monkeyFishOutlay, stat.monkeyFishOutlay);

  // Twenty entries in a row: the history holds the last 19.
  for (int i = 0; i < 20; ++i) kill(8601, kSand, 1 + i);
  const auto& full = *sys->getKillHistory();
  ASSERT_EQ(full.size(), 19u);
  EXPECT_EQ(full.front().gold, 2 * 20) << "rate 2's kill is the oldest kept";
  EXPECT_EQ(full.back().gold, 20 * 20);
}

// A room-3 table whose scene answers a boss call as scripted.
class boss_call_table final : public module_test::PlayerTable {
 public:
  using PlayerTable::PlayerTable;
  // Notes which group was asked for and gives the answer the test has set, so a refusal by the
  // scene can be played without building the situation that causes it.
  int call_boss_group(int32_t group_id) override {
    calls.push_back(group_id);
    return answer;
  }
  // Contains the group's number, so that the expected 43 also proves that group 3 was asked.
  int boss_group_remaining(int32_t group_id) const override { return 40 + group_id; }
  int answer = 1;
  std::vector<int32_t> calls;
};

TEST_F(SeniorKills, AMonkeyCallIsRefusedUnchargedOrTakesItsDiamondsAndGivesItsGift) {
  // Refusals of the real tables.
  add(8701, {.diamonds = 100});
  EXPECT_EQ(sys->callMonkey(host.find_player(8701).get()), 2) << "no table";
  EXPECT_EQ(sys->getBossRemaining(host.find_player(8701).get()), -1);
  ASSERT_EQ(lobby->join_room(8701, kOrdinaryRoom, 1), 1);
  EXPECT_EQ(sys->callMonkey(host.find_player(8701).get()), 2) << "outside room 3";
  EXPECT_EQ(sys->getBossRemaining(host.find_player(8701).get()), -1) << "outside room 3";
  // One diamond short of the 50 that "Senior7" asks, so the lower edge of the price is tested.
  auto poor = add(8702, {.diamonds = 49});
  ASSERT_EQ(lobby->join_room(8702, kHighRoom, 1), 1);
  EXPECT_EQ(sys->callMonkey(poor.get()), 118) << "below Senior7";
  const fish_space::fish_ptr live = make_fish(kMonkey);
  // The same player was told 118 a moment ago and is now told 2: a living monkey is checked before
  // the diamonds are.
  EXPECT_EQ(sys->callMonkey(poor.get()), 2) << "a monkey lives";
  for (int64_t id : {8701, 8702}) {
    // Reason 166 is the one the call is charged under. Other changes, such as those made while
    // joining, are allowed.
    for (const host::host_change& c : host.find_player(id)->changes()) EXPECT_NE(c.reason, 166) << id;
  }

  // The scene's answers, through a table that scripts them.
  boss_call_table stand_in(kHighRoom);
  auto caller = add(8703, {.diamonds = 100});
  ASSERT_TRUE(player(8703)->enter_table(&stand_in));
  EXPECT_EQ(sys->getBossRemaining(caller.get()), 43) << "group 3's countdown";
  stand_in.answer = 5;
  caller->clear_changes();
  // The scene is asked before anything is taken, so its refusal costs nothing. Were the diamonds
  // taken first, a refused call would have to give them back.
  EXPECT_EQ(sys->callMonkey(caller.get()), 5) << "the refusal passes through";
  EXPECT_TRUE(caller->changes().empty());
  EXPECT_EQ(player(8703)->get_diamond(), 100);
  stand_in.answer = 1;
  const int64_t gifts = player(8703)->get_item_count(kCallGift);
  EXPECT_EQ(sys->callMonkey(caller.get()), 1);
  // Two entries, one for the refused call and one for the accepted one. Only the second is
  // charged, 100 - 50 = 50, brings the gift of 3 and counts for the task.
  EXPECT_EQ(stand_in.calls, (std::vector<int32_t>{3, 3}));
  EXPECT_EQ(player(8703)->get_diamond(), 50);
  EXPECT_EQ(player(8703)->get_item_count(kCallGift), gifts + 3);
  EXPECT_EQ(tasks_->counters(8703).at({61, 0, 0}), 1);
  // The scripted table is a local of this test and ends before the player does, so the player must
  // leave it here.
  player(8703)->leave_table(false);
}

TEST_F(SeniorKills, TheTickWritesTheChangedCountersOfTheDayOnceAndZeroesThem) {
  seated(8801);
  sys->jackpotField()->set(0);
  sys->addJackpot(kMonkey, 200);  // + 10
  sys->addJackpot(kSand, 100);    // + 5
  // Released fish book their income as they go.
  for (const auto& [kind, income] : {std::pair{kMonkey, 40}, std::pair{kSand, 25}, std::pair{kBoar, 5}}) {
    fish_space::fish_ptr fish = make_fish(kind);
    ASSERT_TRUE(fish);
    fish->add_income(income);
    const uint32_t id = fish->get_id();
    // The id is read first, then the test gives up its own reference. Otherwise the fish would
    // outlive its removal by the manager, and its income would not be booked yet.
    fish.reset();
    scene().get_fish_mgr()->remove_fish(id);
  }
  // The jackpot is only 15 here, far below the floor, so the kill draws a multiple: 20 × 100 =
  // 2000 gold. This payout is what marks the counters as changed.
  kill(8801, kSand, 100);  // draw: 2000 gold
  EXPECT_TRUE(sys->roomStat().changed);
  sys->heartbeat(120.5);
  const auto docs = world.log_docs("pumpAdvancedRoom");
  ASSERT_EQ(docs.size(), 1u);
  const bson_doc& d = docs[0];
  EXPECT_TRUE(d.has_field("genTime"));
  EXPECT_EQ(module_test::number_of(d, "monkeyIncome"), 40.0);
  // Both companion kinds go into one counter, 25 + 5 = 30, while the monkey's 40 stands alone.
  EXPECT_EQ(module_test::number_of(d, "monkeyFishIncome"), 30.0);
  EXPECT_EQ(module_test::number_of(d, "monkeyJackpotIncome"), 10.0);
  EXPECT_EQ(module_test::number_of(d, "monkeyFishJackpotIncome"), 5.0);
  EXPECT_EQ(module_test::number_of(d, "monkeyFishOutlay"), 2000.0);
  EXPECT_FALSE(d.has_field("monkeyOutlay")) << "zero counters stay out";
  EXPECT_FALSE(sys->roomStat().changed);
  EXPECT_EQ(sys->roomStat().monkeyIncome, 0);
  EXPECT_EQ(sys->roomStat().monkeyFishOutlay, 0);
  // Nothing changed: the next tick writes nothing more.
  sys->heartbeat(120.5);
  const auto again = world.log_docs("pumpAdvancedRoom");
  // A second write of the old counters would show as another document or as a doubled value; one
  // document still at 40 shows neither happened.
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(module_test::number_of(again[0], "monkeyIncome"), 40.0);
}

// ---- settlement ------------------------------------------------------------------------

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Room 3's settlement on the default server: places 1 to 3 of the day (3 × 500 tickets
// and 2 of item 7), places 1 to 10 of the week (item 1 × 500), the mail texts set.
class SeniorSettlement : public HighRoom {
 protected:
  void SetUp() override {
    HighRoom::SetUp();
    auto& ranking = Fish_SeniorRankingCFG::instance()->getMapData();
    ranking.clear();
    // The reward is a flat list of item and count pairs, here 3 × 500 and 7 × 2, and place 1 to 3
    // share it. Ranking rows and texts are replaced after the base SetUp, so the system is made a
    // second time at the end.
    ranking[1] = Fish_SeniorRankingCFGData{1, 1, 1, 3, {3, 500, 7, 2}, kDailyLimit};
    ranking[5] = Fish_SeniorRankingCFGData{5, 2, 1, kWeeklyMaxRank, {1, 500}, kWeeklyLimit};
    // A place left here by another test would count as proof that the day or week is already
    // settled, and nothing would be settled.
    for (const std::string* c : {&tbl_brinemorAdvancedDailyRoomRank, &tbl_brinemorAdvancedWeeklyRoomRank}) {
      world.clear_game(*c);
    }
    host.set_text("SeniorDailyListTitle", "大圣场日榜奖励");
    host.set_text("SeniorWeeklyListTitle", "大圣场周榜奖励");
    host.set_text("Mail_From", "系统");
    host.set_text("SeniorDailyListContent", "您以%1%分获得日榜第%2%名");
    host.set_text("SeniorWeeklyListContent", "您以%1%分获得周榜第%2%名");
    // Settling is done on the default server only. The mark is taken back in TearDown, since the
    // other fixtures expect to run without it.
    set_default_server(true);
    sys = restart();
  }
  void TearDown() override {
    set_default_server(false);
    HighRoom::TearDown();
  }

  static bson_doc robot_doc(int64_t day, int32_t id, int32_t monkey) {
    // Leaves out head, frame, VIP level and "modifyTime", which the settlement has to read as 0:
    // the place written for the robot still carries whole numbers for head and frame.
    return bson_doc()
        .add("genTime", date_of(day))
        .add("playerId", id)
        .add("fishScore", 0)
        .add("monkeyScore", monkey)
        .add("rankScore", monkey)
        .add("isRobot", true)
        .add("nickName", "robot" + std::to_string(id));
  }
  // The mails sent since `from`.
  std::vector<host::recorded_mail> mails_since(size_t from) const {
    return {host.mails().begin() + static_cast<std::ptrdiff_t>(from), host.mails().end()};
  }
  // The daily settlement's lines, in order.
  std::vector<std::string> daily_lines() const {
    std::vector<std::string> steps;
    for (const std::string& line : world.log().info_lines()) {
      // Keeps lines that begin with the room's name and contain the character for day, so lines of
      // a weekly settlement running at the same time do not mix in.
      if (line.rfind("大圣场", 0) == 0 && line.find("日") != std::string::npos) steps.push_back(line);
    }
    return steps;
  }
};

TEST_F(SeniorSettlement, AStartSettlesYesterdayOnceMailingPlayersButNotRobotsAndWipesTheDay) {
  // The robot's 90 beats the player's 80. It keeps place 1 although it gets no mail, so the player
  // is second and is mailed the reward of that place; the ranks are not closed up around robots.
  world.put_game_doc(tbl_brinemorAdvancedDailyPlayer, robot_doc(kYesterday, 2001, 90));
  world.put_game_doc(tbl_brinemorAdvancedDailyPlayer, daily_doc(kYesterday, 1002, 60, 20));
  world.put_game_doc(tbl_brinemorAdvancedDailyPlayer, daily_doc(kYesterday, 1003, 1, 1));  // below the limit
  world.put_game_doc(tbl_brinemor_player, bson_doc().add("player_id", 1002).add("ContributionValue", 800.0));
  // Today's state the wipe empties: a cached record and today's list.
  auto me = seated(8501);
  (void)daily(8501)->updateBestScores(kDailyLimit + 1, 0, me.get());
  pump();
  ASSERT_EQ(listed_ids(sys->getDailyRank(0)), (std::vector<int32_t>{8501}));
  const size_t mails_before = host.mails().size();
  world.log().clear();

  // Only posts the question whether yesterday is settled. Ranking, mails and the wipe follow from
  // the answers.
  EXPECT_TRUE(sys->load());
  EXPECT_TRUE(world.game_docs(tbl_brinemorAdvancedDailyRoomRank).empty()) << "the answers come at a later tick";
  pump();

  const auto ranked = world.game_docs(tbl_brinemorAdvancedDailyRoomRank);
  ASSERT_EQ(ranked.size(), 2u);
  const std::vector<std::string> keys = {"genTime", "playerId",    "nickName",    "rank",     "headid",
                                         "frameid", "fishScore",   "monkeyScore", "rankScore"};
  const int32_t want_ids[] = {2001, 1002};
  for (size_t i = 0; i < ranked.size(); ++i) {
    EXPECT_EQ(keys_of(ranked[i]), keys) << ranked[i].to_json();
    EXPECT_EQ(ranked[i].get("genTime")->date_ms(), kYesterday * 1000);
    for (size_t k = 1; k < keys.size(); ++k) {
      if (keys[k] != "nickName") {
        EXPECT_EQ(ranked[i].get(keys[k])->type(), BSON_TYPE_INT32) << keys[k];
      }
    }
    EXPECT_EQ(module_test::number_of(ranked[i], "rank"), static_cast<double>(i + 1));
    EXPECT_EQ(module_test::number_of(ranked[i], "playerId"), want_ids[i]);
  }
  EXPECT_EQ(module_test::number_of(ranked[1], "rankScore"), 80.0);

  const auto mails = mails_since(mails_before);
  ASSERT_EQ(mails.size(), 1u) << "the robot gets none";
  EXPECT_EQ(mails[0].player_id, 1002);
  EXPECT_EQ(mails[0].kind, 135);
  EXPECT_EQ(mails[0].key, "room_3_rank_2");
  EXPECT_EQ(mails[0].title, "大圣场日榜奖励");
  EXPECT_EQ(mails[0].sender, "系统");
  EXPECT_EQ(mails[0].content, "您以80分获得日榜第2名");
  ASSERT_EQ(mails[0].items.size(), 2u);
  EXPECT_EQ(mails[0].items[0].item_id, 3);
  EXPECT_EQ(mails[0].items[0].count, 500);
  EXPECT_EQ(mails[0].items[1].item_id, 7);
  EXPECT_EQ(mails[0].items[1].count, 2);
  pump();
  const auto payer = world.game_docs(tbl_brinemor_player, bson_doc().add("player_id", 1002));
  ASSERT_EQ(payer.size(), 1u);
  // 800 - 500. The 500 tickets are item 3 of the reward; the two pieces of item 7 change nothing
  // here.
  EXPECT_EQ(module_test::number_of(payer[0], "ContributionValue"), 300.0) << "500 tickets lower the contribution";

  EXPECT_EQ(daily_lines(), (std::vector<std::string>{"大圣场开始日结算", "大圣场开始发放日奖励", "大圣场发放日奖励完成",
                                                     "大圣场日结算完成"}));
  EXPECT_TRUE(world.game_docs(tbl_brinemorAdvancedDailyPlayer).empty()) << "the daily collection is wiped";
  EXPECT_FALSE(daily(8501)) << "and the cache";
  EXPECT_EQ(sys->getDailyRank(0), nullptr) << "and the lists";
  EXPECT_EQ(sys->getDailyRank(kYesterday), nullptr);

  // A second start the same day finds the day settled.
  world.put_game_doc(tbl_brinemorAdvancedDailyPlayer, daily_doc(kYesterday, 1002, 60, 20));
  // A new system has no memory of the settlement, so what stops a second one must be the places
  // stored in the database. The record put back beforehand must survive, which shows that the wipe
  // is not repeated either.
  sys = restart();
  const size_t mails_after = host.mails().size();
  world.log().clear();
  EXPECT_TRUE(sys->load());
  EXPECT_TRUE(sys->load()) << "a second load while the first is in flight asks nothing more";
  pump();
  EXPECT_EQ(host.mails().size(), mails_after);
  EXPECT_EQ(world.game_docs(tbl_brinemorAdvancedDailyRoomRank).size(), 2u);
  EXPECT_EQ(world.game_docs(tbl_brinemorAdvancedDailyPlayer).size(), 1u);
  EXPECT_FALSE(has_line(world.log().info_lines(), "大圣场开始日结算"));
}

// The settled places are written after the mails: a stop between the two finds the day
// unsettled and mails it again.
TEST_F(SeniorSettlement, TheMailsReachTheHostBeforeTheSettledPlacesAreWritten) {
  world.put_game_doc(tbl_brinemorAdvancedDailyPlayer, daily_doc(kYesterday, 1002, 60, 20));
  world.put_game_doc(tbl_brinemorAdvancedDailyPlayer, daily_doc(kYesterday, 1004, 50, 20));
  const grade_rooms_test::places_at_mails probe(tbl_brinemorAdvancedDailyRoomRank);
  EXPECT_TRUE(sys->load());
  pump();
  // Notes how many places were stored at the moment of each mail. Two zeros mean that both mails
  // were out before the first place was written.
  EXPECT_EQ(probe.places(), (std::vector<size_t>{0, 0}));
  EXPECT_EQ(world.game_docs(tbl_brinemorAdvancedDailyRoomRank).size(), 2u);
}

// A failed "already settled?" read of yesterday is asked again at a later tick, not only
// at the next start or midnight, and the day is settled once.
TEST_F(SeniorSettlement, AFailedSettledReadIsAskedAgainAtALaterTickAndTheDaySettlesOnce) {
  world.put_game_doc(tbl_brinemorAdvancedDailyPlayer, daily_doc(kYesterday, 1002, 60, 20));
  const size_t mails_before = host.mails().size();
  // The next find is the question whether the day is settled. Its failure must not be read as "not
  // settled", for that could mail the rewards twice.
  world.mongo().fail_next("find");
  EXPECT_TRUE(sys->load());
  pump();
  EXPECT_TRUE(world.game_docs(tbl_brinemorAdvancedDailyRoomRank).empty());
  EXPECT_TRUE(sys->load()) << "the process asks once a day at its loads";
  pump();
  EXPECT_TRUE(world.game_docs(tbl_brinemorAdvancedDailyRoomRank).empty());
  sys->heartbeat(grade::period_settlement::kRetryWait);
  // Each answer leads to the next request, from the settled read to the records and on to the
  // writes, so more than one pump is given for the chain to run through.
  for (int answer = 0; answer < 3; ++answer) pump();
  EXPECT_EQ(world.game_docs(tbl_brinemorAdvancedDailyRoomRank).size(), 1u);
  ASSERT_EQ(mails_since(mails_before).size(), 1u);
  EXPECT_EQ(mails_since(mails_before)[0].key, "room_3_rank_1");
  // Further waits of the same length pass to show that the retry ends once the day is settled.
  for (int tick = 0; tick < 3; ++tick) {
    sys->heartbeat(grade::period_settlement::kRetryWait);
    pump();
  }
  EXPECT_EQ(mails_since(mails_before).size(), 1u) << "settled once";
}

TEST_F(SeniorSettlement, TheFirstStartOfAWeekSettlesLastWeekOnceWithTheSameKeys) {
  const int week = this_week();
  world.put_game_doc(tbl_brinemorAdvancedWeeklyPlayer, weekly_doc(week - 1, 1102, 300, 40));
  world.put_game_doc(tbl_brinemorAdvancedWeeklyPlayer, weekly_doc(week - 1, 1103, 100, 0));
  // The highest score of all, yet it may not take a place, as only the week just ended is ranked.
  // The wipe that follows removes it with the others.
  world.put_game_doc(tbl_brinemorAdvancedWeeklyPlayer, weekly_doc(week - 2, 1104, 900, 0));  // long settled
  const size_t mails_before = host.mails().size();
  EXPECT_TRUE(sys->load());
  pump();

  const auto ranked = world.game_docs(tbl_brinemorAdvancedWeeklyRoomRank);
  ASSERT_EQ(ranked.size(), 2u);
  const std::vector<std::string> keys = {"week",    "playerId",  "nickName",    "rank",     "headid",
                                         "frameid", "fishScore", "monkeyScore", "rankScore"};
  for (size_t i = 0; i < ranked.size(); ++i) {
    EXPECT_EQ(keys_of(ranked[i]), keys);
    EXPECT_EQ(ranked[i].get("week")->type(), BSON_TYPE_INT64);
    EXPECT_EQ(module_test::number_of(ranked[i], "week"), week - 1);
    EXPECT_EQ(module_test::number_of(ranked[i], "rank"), static_cast<double>(i + 1));
  }
  const auto mails = mails_since(mails_before);
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].player_id, 1102);
  EXPECT_EQ(mails[0].key, "room_3_rank_1");
  EXPECT_EQ(mails[1].key, "room_3_rank_2");
  EXPECT_EQ(mails[0].kind, 135);
  EXPECT_EQ(mails[0].title, "大圣场周榜奖励");
  EXPECT_EQ(mails[0].content, "您以340分获得周榜第1名");
  // Unlike the ranking, the wipe does not look at the week, so the record from two weeks ago is
  // gone too.
  EXPECT_TRUE(world.game_docs(tbl_brinemorAdvancedWeeklyPlayer).empty()) << "every weekly record goes";

  // A settled week is not touched again.
  world.put_game_doc(tbl_brinemorAdvancedWeeklyPlayer, weekly_doc(week - 1, 1102, 300, 40));
  sys = restart();
  const size_t mails_after = host.mails().size();
  EXPECT_TRUE(sys->load());
  pump();
  EXPECT_EQ(host.mails().size(), mails_after);
  EXPECT_EQ(world.game_docs(tbl_brinemorAdvancedWeeklyRoomRank).size(), 2u);
  EXPECT_EQ(world.game_docs(tbl_brinemorAdvancedWeeklyPlayer).size(), 1u);
}

TEST_F(SeniorSettlement, PastMidnightTheLobbysNewDaySettlesTheDayJustEnded) {
  auto me = seated(1202);
  (void)daily(1202)->updateBestScores(50, 0, me.get());
  pump();
  // Marks last week as settled, so that only the daily settlement runs at this new day and the
  // mails counted below are its own.
  world.put_game_doc(tbl_brinemorAdvancedWeeklyRoomRank, bson_doc().add("week", this_week() - 1));
  const size_t mails_before = host.mails().size();
  // Must come before new_day(): with the clock five seconds into the 11th, the day the tests call
  // kToday has become the one to settle.
  clock_->set(module_test::local_time(2026, 3, 11, 0, 0, 5));
  lobby->new_day();
  pump();
  const auto ranked = world.game_docs(tbl_brinemorAdvancedDailyRoomRank);
  ASSERT_EQ(ranked.size(), 1u);
  EXPECT_EQ(ranked[0].get("genTime")->date_ms(), kToday * 1000) << "the day just ended";
  const auto mails = mails_since(mails_before);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].player_id, 1202);
  EXPECT_EQ(mails[0].key, "room_3_rank_1");
  EXPECT_FALSE(daily(1202));
}

TEST_F(SeniorSettlement, NothingSettlesWithoutRankedRecordsOnAnotherServerOrOnceSettled) {
  struct Case {
    const char* name;
    bool default_server;
    int32_t fish;          // yesterday's record of 1301
    bool settled_already;  // a settled rank of yesterday stored
    const char* line;      // logged, or none
  } cases[] = {
      {"nobody at the limit", true, kDailyLimit - 1, false, "大圣场无日结算数据"},
      {"not the default server", false, 50, false, nullptr},
      {"settled already", true, 50, true, nullptr},
  };
  const int week = this_week();
  int32_t seat_id = 1310;
  for (const Case& c : cases) {
    // A new player for every case, so no cached record of the case before can play a part. The
    // first one is 1311.
    const int32_t me_id = ++seat_id;
    for (const std::string* coll : {&tbl_brinemorAdvancedDailyPlayer, &tbl_brinemorAdvancedDailyRoomRank}) {
      world.clear_game(*coll);
    }
    world.put_game_doc(tbl_brinemorAdvancedWeeklyRoomRank, bson_doc().add("week", week - 1));
    world.put_game_doc(tbl_brinemorAdvancedDailyPlayer, daily_doc(kYesterday, 1301, c.fish, 0));
    if (c.settled_already) {
      world.put_game_doc(tbl_brinemorAdvancedDailyRoomRank, bson_doc().add("genTime", date_of(kYesterday)));
    }
    set_default_server(c.default_server);
    sys = restart();
    auto me = seated(me_id);
    ASSERT_TRUE(daily(me_id)) << c.name;
    (void)daily(me_id)->updateBestScores(kDailyLimit, 0, me.get());
    // Held lists of yesterday and last week, which only the new day drops.
    sys->buildDailyRank(kYesterday);
    world.put_game_doc(tbl_brinemorAdvancedWeeklyPlayer, weekly_doc(week - 1, 1303, kWeeklyLimit, 0));
    sys->buildWeeklyRank(week - 1);
    pump();
    const size_t mails_before = host.mails().size();
    world.log().clear();
    EXPECT_TRUE(sys->load()) << c.name;
    pump();
    EXPECT_EQ(host.mails().size(), mails_before) << c.name;
    EXPECT_EQ(world.game_docs(tbl_brinemorAdvancedDailyRoomRank).size(), c.settled_already ? 1u : 0u) << c.name;
    // The two are yesterday's record of 1301 and today's of the seated player. A day that was not
    // settled must keep both.
    EXPECT_EQ(world.game_docs(tbl_brinemorAdvancedDailyPlayer).size(), 2u) << c.name << ": nothing is wiped";
    EXPECT_TRUE(daily(me_id)) << c.name;
    EXPECT_EQ(listed_ids(sys->getDailyRank(0)), (std::vector<int32_t>{me_id})) << c.name;
    const auto lines = world.log().info_lines();
    // Only the first case begins a settlement at all, and it ends at once for want of ranked
    // records. In the other two nothing is logged, because the server or the stored place stops it
    // earlier.
    EXPECT_EQ(has_line(lines, "大圣场开始日结算"), c.line != nullptr) << c.name;
    if (c.line) {
      EXPECT_TRUE(has_line(lines, c.line)) << c.name;
    }
    EXPECT_FALSE(has_line(lines, "大圣场日结算完成")) << c.name;

    // The new day drops the other days' and weeks' lists on every server.
    EXPECT_NE(sys->getWeeklyRank(week - 1), nullptr) << c.name;
    // In the case where the record lies below the limit, no list for yesterday was ever built, so
    // there is none to look for.
    if (c.fish >= kDailyLimit) {
      EXPECT_NE(sys->getDailyRank(kYesterday), nullptr) << c.name;
    }
    // Called with the clock still on the same day. Lists are dropped by comparing their day and
    // week with the current ones, not all together, so today's must remain.
    sys->on_new_day();
    pump();
    EXPECT_EQ(sys->getDailyRank(kYesterday), nullptr) << c.name;
    EXPECT_EQ(sys->getWeeklyRank(week - 1), nullptr) << c.name;
    EXPECT_EQ(listed_ids(sys->getDailyRank(0)), (std::vector<int32_t>{me_id})) << c.name << ": today's stays";
    world.clear_game(tbl_brinemorAdvancedWeeklyPlayer);
    play::fire(play::player_left{me_id});
  }
  // The day without a ranked record is tried again at the next load.
  world.clear_game(tbl_brinemorAdvancedDailyRoomRank);
  world.clear_game(tbl_brinemorAdvancedDailyPlayer);
  set_default_server(true);
  world.put_game_doc(tbl_brinemorAdvancedDailyPlayer, daily_doc(kYesterday, 1301, kDailyLimit - 1, 0));
  sys = restart();
  EXPECT_TRUE(sys->load());
  pump();
  EXPECT_TRUE(world.game_docs(tbl_brinemorAdvancedDailyRoomRank).empty());
  world.put_game_doc(tbl_brinemorAdvancedDailyPlayer, daily_doc(kYesterday, 1304, 40, 0));
  // The same system is asked again, without a restart. A day found empty stays open for the next
  // load, whereas after a failed read it is the tick that asks again.
  EXPECT_TRUE(sys->load());
  pump();
  EXPECT_EQ(world.game_docs(tbl_brinemorAdvancedDailyRoomRank).size(), 1u) << "settled at the next load";
}

// ---- exchange --------------------------------------------------------------------------

TEST_F(SeniorSettlement, TheExchangeTakesItsCostsAndCollectsOneRewardDrawnByWeight) {
  constexpr int kEgg = 18, kSilver = 19, kTorpedo = 23;
  auto& items = M_ItemCFG::instance()->getMapData();
  for (int id : {kEgg, kSilver, kTorpedo}) {
    M_ItemCFGData row{};
    row.mItemId = id;
    row.mItemCategory = 53;
    row.mItemGame = 1;  // a bag item
    items[id] = row;
  }
  auto& rows = Fish_SeniorItemExchangeCFG::instance()->getMapData();
  rows.clear();
  // After the row's id and type come the cost items with their counts, then the rewards, their
  // counts and their weights. Here the first reward weighs 0 and the second 7, so one egg always
  // turns into 20 of item 2, never into 20000 of item 1.
  rows[1] = Fish_SeniorItemExchangeCFGData{1, 1, {kEgg}, {1}, {1, 2}, {20000, 20}, {0, 7}};
  rows[2] = Fish_SeniorItemExchangeCFGData{2, 1, {kSilver}, {5}, {1}, {100}, {1}};
  // The second cost has a count of 0, so the row needs the egg neither in the bag nor as payment.
  // That leaves the single egg for row 1.
  rows[3] = Fish_SeniorItemExchangeCFGData{3, 1, {kTorpedo, kEgg}, {2, 0}, {24}, {1}, {5}};
  auto me = seated(1401);
  fish_space::logic_player& p = *player(1401);
  ASSERT_TRUE(p.add_item(kEgg, 1, 0, ""));
  ASSERT_TRUE(p.add_item(kSilver, 4, 0, ""));
  ASSERT_TRUE(p.add_item(kTorpedo, 5, 0, ""));

  std::map<int, int> rewards;
  std::vector<int> exchanged;
  EXPECT_EQ(sys->exchangeItem(me.get(), 2, rewards, exchanged), 86) << "4 of the 5 needed";
  EXPECT_EQ(sys->exchangeItem(me.get(), 9, rewards, exchanged), 2) << "no such row";
  EXPECT_EQ(sys->exchangeItem(nullptr, 1, rewards, exchanged), 2) << "no player";
  // Refusals leave the two outputs as they were, besides taking no items: 86 means that a cost is
  // not covered, 2 that the row or the player is missing.
  EXPECT_TRUE(rewards.empty());
  EXPECT_TRUE(exchanged.empty());
  EXPECT_EQ(p.get_item_count(kSilver), 4) << "nothing taken";

  EXPECT_EQ(sys->checkExchangeItems(me.get(), rewards, exchanged), 1);
  // Rows are tried from the highest id down. Five torpedoes pay row 3 twice, 5 to 3 to 1, and one
  // is not enough for a third time; row 2 needs 5 silver and finds 4; the egg pays row 1 once. The
  // same reward is summed up, so item 24 stands at 2.
  EXPECT_EQ(exchanged, (std::vector<int>{3, 3, 1})) << "as often as paid, the highest id first";
  EXPECT_EQ(rewards, (std::map<int, int>{{24, 2}, {2, 20}})) << "row 1 draws its only weighed reward";
  EXPECT_EQ(p.get_item_count(kTorpedo), 1);
  EXPECT_EQ(p.get_item_count(kEgg), 0);
  EXPECT_EQ(p.get_item_count(kSilver), 4);
  EXPECT_EQ(p.get_item_count(24), 0) << "the caller gives the rewards";

  // A row that costs nothing goes once per request; one without a reward weight takes nothing.
  rows[4] = Fish_SeniorItemExchangeCFGData{4, 1, {}, {}, {1}, {10}, {1}};
  rows[5] = Fish_SeniorItemExchangeCFGData{5, 1, {kTorpedo}, {1}, {1, 2}, {10, 10}, {0, 0}};
  rewards.clear();
  exchanged.clear();
  // The weights add up to 0 and no reward can be drawn. This has to be found out before the cost
  // is taken, or the torpedo would be lost for nothing.
  EXPECT_EQ(sys->exchangeItem(me.get(), 5, rewards, exchanged), 2);
  EXPECT_EQ(p.get_item_count(kTorpedo), 1) << "a zero-weight row takes nothing";
  // Row 5 is refused, row 4 goes through once, and rows 3, 2 and 1 cannot be paid from one
  // torpedo, four silver and no egg. A refused row does not stop the ones below it.
  EXPECT_EQ(sys->checkExchangeItems(me.get(), rewards, exchanged), 1);
  EXPECT_EQ(exchanged, (std::vector<int>{4}));
  EXPECT_EQ(rewards, (std::map<int, int>{{1, 10}}));
  EXPECT_EQ(p.get_item_count(kTorpedo), 1);
}

}  // namespace
}  // namespace high_grade_test

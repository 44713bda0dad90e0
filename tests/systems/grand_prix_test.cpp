// The grand prix over the seating lobby: the schedule's activity 200011 from the
// configuration database, the sorted sets on a real Redis behind a started writer, the
// records in the stand-in's game database. Points of payouts and their mirrors, the
// records' saves and days, the activity's information, the lists and own ranks, the
// daily and season settlements, and the family's requests through the registry (the rank
// lists and the activity overview's 200011). The clock is set; the reward rows are filled
// in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fish_activity.pb.h"
#include "fish_activity2.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/feature_list.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/grand_prix/grand_prix_packets.h"
#include "game_brinemor/systems/grand_prix/grand_prix_records.h"
#include "game_brinemor/systems/grand_prix/grand_prix_sys.h"
#include "game_brinemor/systems/operation_activity/operation_activity_packets.h"
#include "game_brinemor/systems/operation_activity/operation_activity_records.h"
#include "game_brinemor/systems/operation_activity/operation_activity_sys.h"
#include "game_brinemor/tables/fish_grandprixrankingcfg.h"
#include "host/host_records.h"
#include "module_world.h"
#include "packet_table_check.h"
#include "proc_requests.h"
#include "seating_fixture.h"
#include "store_faults.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/db/redis_cache.h"
#include "sshare/db/redis_worker.h"

namespace grand_prix_test {
namespace {

using namespace std::chrono_literals;
using fish_grand_prix::kDaily;
using fish_grand_prix::kSeason;

// A configuration database kept for these tests. Both db_conf and the schedule writer are pointed
// at it, so what open_schedule inserts is what the schedule loads.
constexpr const char* kConfDb = "grand_prix_conf";
constexpr time_t kDay = 24 * 3600;
const time_t kToday = module_test::local_time(2026, 3, 10);
// Record days are compared as exact midnights, so both constants are midnights and not just some
// moment of the day.
const time_t kYesterday = kToday - kDay;

bson_date date_of(time_t t) { return bson_date{static_cast<int64_t>(t) * 1000}; }

// Builds a stored record as the collection holds it. The day goes in as a date, the totals as
// 64-bit numbers, and the nickname is made from the id, such as g8001, so that a list row can be
// checked against its player.
bson_doc record_doc(int32_t id, time_t day, int64_t daily, int64_t season) {
  return bson_doc()
      .add("vip", 2)
      .add("headid", 11)
      .add("frameid", 12)
      .add("genTime", date_of(day))
      .add("playerId", id)
      .add("dailyPoints", static_cast<long long>(daily))
      .add("seasonPoints", static_cast<long long>(season))
      .add("nickName", "g" + std::to_string(id));
}

// One row of the reward table in short form: a ranking type (1 for the day, 2 for the season), the
// first and last place it covers, both included, and the rewards. This type isn't the kind the
// system's functions take: there 2 is no kind at all and getRankList(2) gives null.
struct reward_row {
  int type, start, end;
  // A flat list of pairs, item then count: {3, 500, 1001, 2} is 500 of item 3 and 2 of item 1001.
  std::vector<int> rewards;
};

// Gives each test a freshly started system with the activity open, empty collections and an empty
// Redis. Tests pay players through play events, move time with heartbeat and the set clock, and
// look at the results in Redis, in the collections and in the host's recorded mails.
class GrandPrixTest : public seating_test::SeatingTest {
 protected:
  // Starts one Redis server per suite. This static function hides the base's, so the base's is
  // called by name. GrandPrixPackets inherits it and runs it again for its own suite.
  static void SetUpTestSuite() {
    SeatingTest::SetUpTestSuite();
    redis_ = new testsupport::RedisServer();
    module_test::ModuleWorld& w = module_test::ModuleWorld::get();
    db_conf::get_instance()->init(w.mongo().host_port(), kConfDb);
    schedule_writer().init(w.mongo().host_port(), kConfDb);
  }
  static void TearDownTestSuite() {
    delete redis_;
    // Cleared because the pointer is static and the next suite built on this fixture sets it
    // again.
    redis_ = nullptr;
  }

  // The order matters: the schedule row must be in the database before it is loaded, Redis must be
  // emptied and the writer attached before the system runs, and the system starts last because its
  // first ticks already look at the schedule, the reward rows and the default-server setting.
  void SetUp() override {
    SeatingTest::SetUp();
    for (const std::string* c : {&tbl_grandprix_activity, &tbl_grandprixDailyRank, &tbl_grandprixSeasonRank})
      world.clear_game(*c);
    open_schedule(true);
    schedule.init();
    ASSERT_TRUE(schedule.load());
    // A second, direct connection to Redis, so the tests see what the server holds and not what
    // the system believes it sent.
    ASSERT_EQ(reader.connect(redis_->host(), static_cast<uint16_t>(redis_->port()), redis_->password()), 0);
    // The server is shared by the suite, so sorted sets left by the test before would otherwise
    // turn up in this one's ranks.
    ASSERT_GE(reader.expect_ok("FLUSHALL"), 0);
    writer = std::make_unique<redis_worker>(redis_->host(), static_cast<uint16_t>(redis_->port()), redis_->password());
    writer->start();
    grandprix_cache::get_instance()->set_writer(writer.get());
    set_default_server(true);
    // Daily place 1 gets two items and places 2 to 10 get 100 of item 1; season places 1 to 20 get
    // 10 of item 2. The last place of a type also limits how many are settled, which is why the
    // season tests expect 20 mails from 30 or more records.
    set_rows({{1, 1, 1, {3, 500, 1001, 2}}, {1, 2, 10, {1, 100}}, {2, 1, 20, {2, 10}}});
    // These texts are set to their own keys, so a mail's title shows which key was looked up.
    for (const char* key : {"GrandPrixTitle1", "GrandPrixTitle2", "Mail_From"}) host.set_text(key, key);
    // %1% takes the points and %2% the place, as in "day 1000 points, place 1".
    host.set_text("GrandPrixRewardContent1", "day %1% points, place %2%");
    host.set_text("GrandPrixRewardContent2", "season %1% points, place %2%");
    // The host's list may already hold mails from earlier, so the count marks where this test's
    // own begin.
    mails_before = host.mails().size();
    start_sys();
  }
  // The writer is taken out of the cache before it is stopped, because the cache is a singleton
  // with a plain pointer and would outlive it. The default-server setting is put back since some
  // tests turn it off.
  void TearDown() override {
    grandprix_cache::get_instance()->set_writer(nullptr);
    if (writer) writer->stop();
    sys.reset();
    set_default_server(true);
    SeatingTest::TearDown();
  }

  static db_base& schedule_writer() {
    static db_base conf;
    return conf;
  }
  // The schedule holds 200011 over today, or another activity in its place.
  static void open_schedule(bool open) {
    (void)schedule_writer().clearTable(tbl_global_activity_cfg);
    // The table was just cleared, so this row is the whole schedule. The span runs from 01:00
    // yesterday to five days after today's midnight. Closing puts in activity 200000 over the same
    // span, so the schedule still has an entry, just not this one.
    EXPECT_EQ(schedule_writer().insert(tbl_global_activity_cfg, bson_doc()
                                                                    .add("activityIds", open ? GrandPrixSys::kActivityId : 200000)
                                                                    .add("startTime", date_of(kYesterday + 3600))
                                                                    .add("endTime", date_of(kToday + 5 * kDay))),
              "");
  }
  // Changes the schedule only and ticks nothing: the system counts as closed at once, but its
  // state moves on with the heartbeats that the caller makes afterwards.
  void close_activity() {
    open_schedule(false);
    schedule.loadActivities();
    ASSERT_FALSE(sys->isActivityOpen());
  }
  static void set_rows(const std::vector<reward_row>& rows) {
    auto& table = Fish_GrandPrixRankingCFG::instance()->getMapData();
    // The table is one shared object in memory, so old rows are dropped before the new ones get
    // ids from 1 up.
    table.clear();
    int id = 0;
    for (const reward_row& r : rows) {
      Fish_GrandPrixRankingCFGData row{};
      row.mId = ++id;
      row.mRankingType = r.type;
      row.mStartRank = r.start;
      row.mEndRank = r.end;
      row.mRewardList = r.rewards;
      table[row.mId] = row;
    }
  }
  // A fresh system through init, ticked into its running phase.
  void start_sys() {
    // Also used in mid-test as a restart. The new system is constructed before the assignment
    // destroys the old one, and it has to find its data again in the collections and Redis.
    sys = std::make_unique<GrandPrixSys>();
    sys->init();
    // The default server's first tick asks for a season's end first; then the activity is
    // found open and the running phase entered.
    for (int tick = 0; tick < 3 && sys->currentState() != GrandPrixSys::kRunning; ++tick) sys->heartbeat(0.1);
    ASSERT_EQ(sys->currentState(), GrandPrixSys::kRunning);
  }
  // Fires the event a payout would fire, so the system hears of it only while subscribed. A
  // nonzero item marks a shot fired by an item, which earns no points.
  void pay(int64_t id, int32_t gold, int32_t item = 0) {
    fish_space::HitRewardEventData reward;
    reward.gold = gold;
    reward.refItemId = item;
    play::fire(play::reward_paid{nullptr, *player(id), reward});
  }
  // The writer's commands carried out and their answers run.
  void settle() {
    ASSERT_TRUE(writer->settle(5s));
    writer->pump();
  }
  // Waits for the writer's queue first, as the direct reader could otherwise ask before the queued
  // commands have arrived. A missing member leaves the empty string, which the tests use as "not
  // mirrored" or "deleted".
  std::string score(const char* key, int64_t id) {
    settle();
    std::string out;
    (void)reader.get_str(out, "ZSCORE %s %d", key, static_cast<int32_t>(id));
    return out;
  }
  std::optional<bson_doc> stored(int32_t id) {
    const std::vector<bson_doc> docs = world.game_docs(tbl_grandprix_activity, bson_doc().add("playerId", id));
    if (docs.empty()) return std::nullopt;
    return docs.front();
  }
  std::vector<host::recorded_mail> new_mails() const {
    return {host.mails().begin() + static_cast<std::ptrdiff_t>(mails_before), host.mails().end()};
  }
  // The own rank of the kind, once answered (pumped and ticked up to `ticks` times).
  std::optional<GrandPrixSys::rank_ptr> own_rank(int kind, int32_t id, int ticks = 1, double step = 0.0) {
    // Two levels of nothing: an empty optional means no answer yet, while an optional holding a
    // null pointer means the answer came and there is no entry.
    std::optional<GrandPrixSys::rank_ptr> got;
    int answers = 0;
    sys->getPlayerRank(kind, id, [&](GrandPrixSys::rank_ptr entry) {
      got = entry;
      ++answers;
    });
    // The default step of 0.0 lets the system work without time passing, so polling doesn't use up
    // the 2 seconds after which it stops waiting for Redis.
    for (int i = 0; i < ticks && !got; ++i) {
      settle();
      sys->heartbeat(step);
    }
    EXPECT_LE(answers, 1);
    return got;
  }

  static testsupport::RedisServer* redis_;
  // Noon, twelve hours from either midnight, so a test meets a change of day only when it sets the
  // clock itself.
  module_test::ScopedClock clock{kToday + 12 * 3600};
  OperationActivitySys schedule;
  CRedisClient reader;
  std::unique_ptr<redis_worker> writer;
  std::unique_ptr<GrandPrixSys> sys;
  size_t mails_before = 0;
};
testsupport::RedisServer* GrandPrixTest::redis_ = nullptr;

TEST(GrandPrixPoints, APayoutEarnsItsGoldTimesTheBonusInDoubleTruncated) {
  struct points_case {
    int32_t gold;
    int bonus;
    int32_t points;
  };
  // The odd rows hold the rounding in place: for 29 and 58 the double product falls just under the
  // whole number and truncation gives 28 and 57, while 57 stays 57. Integer arithmetic would give
  // 29 and 58 and fail. With a bonus, 99 gold at 20 is 118.8, truncated to 118.
  const points_case cases[] = {{1, 0, 1},      {29, 0, 28},   {58, 0, 57},       {57, 0, 57},
                               {99, 20, 118},  {2000, 20, 2400}, {150, 0, 150}, {0, 50, 0}};
  for (const points_case& c : cases) {
    EXPECT_EQ(GrandPrixSys::pointsOf(c.gold, c.bonus), c.points) << c.gold << " gold, bonus " << c.bonus;
  }
}

TEST_F(GrandPrixTest, PayoutsAreMirroredAtOnceAndSavedEveryMinuteOnlyWhileOpen) {
  add(7001);
  add(7002);
  // Each payout is truncated by itself: 29 gold earns 28 and 150 earns 150, which makes the 178
  // expected below in both sets and later in the record.
  pay(7001, 29);
  pay(7001, 150);
  pay(7001, 500, 77);  // fired by an item: nothing
  EXPECT_EQ(score("rankDaily", 7001), "178");
  EXPECT_EQ(score("rankSeason", 7001), "178");
  EXPECT_FALSE(stored(7001)) << "saved with the minute, not at each payout";
  // One second over the minute, so the save falls due in this single tick.
  sys->heartbeat(61.0);
  const std::optional<bson_doc> doc = stored(7001);
  ASSERT_TRUE(doc);
  EXPECT_EQ(module_test::number_of(*doc, "dailyPoints"), 178);
  EXPECT_EQ(module_test::number_of(*doc, "seasonPoints"), 178);
  EXPECT_EQ(module_test::number_of(*doc, "genTime"), static_cast<double>(kToday) * 1000);
  EXPECT_FALSE(stored(7002)) << "both totals 0: never written";

  close_activity();
  // No heartbeat has run since the closing, so it is the schedule itself, not a change of the
  // system's phase, that must stop this payout.
  pay(7001, 1000);
  EXPECT_EQ(score("rankDaily", 7001), "178") << "a closed activity earns nothing";
  EXPECT_EQ(sys->findPlayer(7001)->dailyPoints->get(), 178);
}

TEST_F(GrandPrixTest, AFailedSaveKeepsItsChangesForTheNextMinute) {
  int32_t id = 7100;
  for (const module_test::store_fault& fault : module_test::store_faults()) {
    SCOPED_TRACE(fault.name);
    // A new player for each fault, so a document saved in an earlier round can't pass for this
    // one's.
    ++id;
    add(id);
    pay(id, 200);
    // The fault starts only after the player was added and paid, so it hits the save and not the
    // reading of his record.
    fault.begin(world.mongo());
    sys->heartbeat(61.0);
    fault.end(world.mongo());
    EXPECT_FALSE(stored(id));
    // No payout comes between the two saves. The points can only be written now if the failed save
    // left them marked as changed.
    sys->heartbeat(61.0);
    const std::optional<bson_doc> doc = stored(id);
    ASSERT_TRUE(doc);
    EXPECT_EQ(module_test::number_of(*doc, "dailyPoints"), 200);
    EXPECT_EQ(module_test::number_of(*doc, "seasonPoints"), 200);
    // The late write must also carry the key; without playerId the document could not be found
    // again at the next read.
    EXPECT_EQ(module_test::number_of(*doc, "playerId"), id);
  }
}

TEST_F(GrandPrixTest, AStoredRecordOfAnEarlierDayStartsTodayAndIsSavedAtOnce) {
  world.put_game_doc(tbl_grandprix_activity, record_doc(7003, kYesterday, 40, 90));
  add(7003);
  // No heartbeat has run since the player was added, so the new day must have been saved while his
  // record was taken in, not with the next minute. The daily 40 is dropped and the season's 90
  // stays.
  const std::optional<bson_doc> doc = stored(7003);
  ASSERT_TRUE(doc);
  EXPECT_EQ(module_test::number_of(*doc, "genTime"), static_cast<double>(kToday) * 1000);
  EXPECT_EQ(module_test::number_of(*doc, "dailyPoints"), 0);
  EXPECT_EQ(module_test::number_of(*doc, "seasonPoints"), 90);
  EXPECT_EQ(sys->findPlayer(7003)->seasonPoints->get(), 90);
}

// Through the database's worker: the points earned before the stored document is read add
// to its totals, and nothing is mirrored or saved before.
TEST_F(GrandPrixTest, PointsEarnedBeforeTheDocumentIsReadAddToItsTotals) {
  // The stored 50 and 70 each gain the 100 earned while waiting, hence the 150 and 170 checked
  // below. Replacing either side by the other would show as 100, 50 or 70.
  world.put_game_doc(tbl_grandprix_activity, record_doc(7004, kToday, 50, 70));
  db_worker worker(*db_game::get_instance());
  worker.start();
  // With a worker set, the read is queued instead of done inside add, which opens the gap in which
  // the payout falls.
  db_game::get_instance()->set_worker(&worker);
  add(7004);
  pay(7004, 100);
  EXPECT_EQ(score("rankDaily", 7004), "") << "not mirrored while its document is read";
  ASSERT_TRUE(worker.settle_all(5s));
  // The read's answer runs here, on the test's own thread: the stored totals and the points held
  // back are joined, and only then are the scores sent.
  worker.pump();
  EXPECT_EQ(score("rankDaily", 7004), "150");
  EXPECT_EQ(score("rankSeason", 7004), "170");
  // A second wait, for the save that the joined record has put into the same worker; without it
  // the look at the collection could come too early.
  ASSERT_TRUE(worker.settle_all(5s));
  // The worker is a local object, so the database must let go of it before it is stopped and
  // destroyed.
  db_game::get_instance()->set_worker(nullptr);
  worker.stop();
  const std::optional<bson_doc> doc = stored(7004);
  ASSERT_TRUE(doc);
  EXPECT_EQ(module_test::number_of(*doc, "dailyPoints"), 150);
  EXPECT_EQ(module_test::number_of(*doc, "seasonPoints"), 170);
}

TEST_F(GrandPrixTest, TheInformationCarriesTheActivityAndItsSpanWhileOpen) {
  auto host_player = add(7005);
  size_t before = host_player->sent().size();
  sys->sendInfo(*host_player);
  ASSERT_EQ(host_player->sent().size(), before + 1);
  EXPECT_EQ(host_player->sent().back().packet_id, 16146);
  fish_protocols::packetl2c_get_grand_prix_info_result info;
  ASSERT_TRUE(info.ParseFromString(host_player->sent().back().body));
  EXPECT_EQ(info.activitystate(), GrandPrixSys::kActivityId);
  EXPECT_EQ(info.result(), 1);
  // The schedule stores dates in milliseconds but the packet carries seconds in 32 bits.
  EXPECT_EQ(info.starttime(), static_cast<int32_t>(kYesterday + 3600));
  EXPECT_EQ(info.endtime(), static_cast<int32_t>(kToday + 5 * kDay));
  close_activity();
  before = host_player->sent().size();
  sys->sendInfo(*host_player);
  EXPECT_EQ(host_player->sent().size(), before);
}

TEST_F(GrandPrixTest, ListsFromTheCollectionRankAndCutOffTheirTiers) {
  // Totals fall by 100 a place, from 1000 down to 100, so the place n holds 1100 - 100 * n points
  // and the cutoffs below can be checked by hand: place 6 has 500, place 10 has 100.
  for (int i = 0; i < 10; ++i) world.put_game_doc(tbl_grandprix_activity, record_doc(8001 + i, kToday, 1000 - 100 * i, 0));
  world.put_game_doc(tbl_grandprix_activity, record_doc(8100, kToday, 1, 1));
  world.put_game_doc(tbl_grandprix_activity, record_doc(8101, kYesterday, 5000, 0));
  // The records were put in behind the running system's back, so a fresh start is needed for it to
  // read them.
  start_sys();
  const GrandPrixSys::RankList* list = sys->getRankList(kDaily);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 10u) << "exactly 1 point and another day are not listed";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ((*list)[static_cast<size_t>(i)]->playerId, 8001 + i);
    EXPECT_EQ((*list)[static_cast<size_t>(i)]->rank, i + 1);
    EXPECT_EQ((*list)[static_cast<size_t>(i)]->nickName, "g" + std::to_string(8001 + i));
  }
  EXPECT_EQ(sys->getRankCutoff(kDaily, 0), 500) << "rank 6";
  EXPECT_EQ(sys->getRankCutoff(kDaily, 1), 100) << "rank 10";
  // Tiers 2 to 4 end at places beyond the ten listed, and 5 and -1 are no tiers; both give 0, with
  // no index outside the list.
  for (int tier : {2, 3, 4, 5, -1}) EXPECT_EQ(sys->getRankCutoff(kDaily, tier), 0) << tier;
  EXPECT_EQ(sys->getRankList(2), nullptr);
  // Compares the pointers, not the contents: both calls must give the one list kept for the day.
  EXPECT_EQ(sys->getRankList(kDaily, 0), sys->getRankList(kDaily, kToday)) << "date 0 is today";
}

TEST_F(GrandPrixTest, ARebuildFromTheCacheSkipsMembersThatAreNoPlayerAndPairsWithoutADocument) {
  // The collection says 10 points while Redis is given 800 below, so the result shows which of the
  // two the rebuild takes its score from.
  world.put_game_doc(tbl_grandprix_activity, record_doc(8201, kToday, 10, 10));
  add(8202);
  pay(8202, 300);
  ASSERT_GE(reader.int_command("ZADD rankDaily 900 abc"), 0);
  ASSERT_GE(reader.int_command("ZADD rankDaily 800 8201"), 0);
  ASSERT_GE(reader.int_command("ZADD rankDaily 700 8299"), 0);  // no record, no document
  settle();
  // Time has to pass first, so that the next call finds the list old enough to be rebuilt.
  sys->heartbeat(6.0);
  (void)sys->getRankList(kDaily);  // asks the rebuild
  settle();
  // The rebuild answers later, so the first call only asks and this second one sees its result.
  // Redis holds abc 900, 8201 800, 8299 700 and 8202 300; the first and third fall out, leaving
  // two entries numbered 1 and 2.
  const GrandPrixSys::RankList* list = sys->getRankList(kDaily);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0]->playerId, 8201);
  EXPECT_EQ((*list)[0]->dailyPoints, 800) << "the cache's score";
  EXPECT_EQ((*list)[0]->rank, 1);
  EXPECT_EQ((*list)[1]->playerId, 8202);
  EXPECT_EQ((*list)[1]->rank, 2) << "the pair left out does not use a place";
  const std::vector<std::string> errors = world.log().error_lines();
  EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                          [](const std::string& l) { return l.find("\"abc\"") != std::string::npos; }));
}

TEST_F(GrandPrixTest, AnOwnRankIsTheCachesRankOrZeroWithoutAnAnswer) {
  add(8301);
  add(8302);
  pay(8301, 500);
  pay(8302, 300);
  auto second = own_rank(kDaily, 8302);
  ASSERT_TRUE(second && *second);
  EXPECT_EQ((*second)->rank, 2);
  EXPECT_EQ((*second)->dailyPoints, 300);
  auto first = own_rank(kSeason, 8301);
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->rank, 1);

  // Neither added as a player nor paid, so the entry comes from the stored document and Redis
  // knows no rank for him.
  world.put_game_doc(tbl_grandprix_activity, record_doc(8303, kToday, 5, 5));
  auto unranked = own_rank(kDaily, 8303);
  ASSERT_TRUE(unranked && *unranked) << "a document gives an entry";
  EXPECT_EQ((*unranked)->rank, 0) << "no member";
  auto nobody = own_rank(kDaily, 8399);
  ASSERT_TRUE(nobody);
  EXPECT_FALSE(*nobody) << "no record, no document: no entry";
  auto other_kind = own_rank(2, 8301);
  ASSERT_TRUE(other_kind);
  EXPECT_FALSE(*other_kind);

  // A paused server takes the question but doesn't answer, which is the case the time limit is
  // for. The ticks of 1.0 and 1.1 seconds cross the 2-second limit on the second one, and the
  // caller then gets the entry with rank 0.
  redis_->pause();
  std::optional<GrandPrixSys::rank_ptr> paused;
  int answers = 0;
  sys->getPlayerRank(kDaily, 8301, [&](GrandPrixSys::rank_ptr e) {
    paused = e;
    ++answers;
  });
  sys->heartbeat(1.0);
  writer->pump();
  EXPECT_FALSE(paused) << "waits for the answer";
  sys->heartbeat(1.1);
  ASSERT_TRUE(paused && *paused);
  EXPECT_EQ((*paused)->rank, 0) << "no answer in 2 s";
  redis_->resume();
  // Lets the answer arrive after all. The callback has already run for this request, and running
  // it twice could send a player two replies.
  settle();
  sys->heartbeat(0.1);
  EXPECT_EQ(answers, 1) << "the late answer is dropped";

  grandprix_cache::get_instance()->set_writer(nullptr);
  auto no_writer = own_rank(kDaily, 8301);
  ASSERT_TRUE(no_writer && *no_writer);
  EXPECT_EQ((*no_writer)->rank, 0);
  // Redis keeps 500 and not 600: a payout without a writer is neither sent nor held back for the
  // writer set again on the next line.
  pay(8301, 100);
  grandprix_cache::get_instance()->set_writer(writer.get());
  EXPECT_EQ(score("rankDaily", 8301), "500") << "nothing sent without a writer";
}

// Yesterday's stored records and an online player's points of 10 s before midnight,
// settled at the first tick of the new day.
TEST_F(GrandPrixTest, TheDailySettlementMailsStoresAndResetsOnceOnTheDefaultServer) {
  // Set before the restart, so the system begins on yesterday's date and the tick after midnight
  // is a real change of day for it.
  clock.set(kToday - 10);  // 23:59:50 yesterday
  world.put_game_doc(tbl_grandprix_activity, record_doc(9001, kYesterday, 900, 900));
  world.put_game_doc(tbl_grandprix_activity, record_doc(9002, kYesterday, 400, 400));
  start_sys();
  add(9003);
  // Adding 0 returns the current value without changing it, which makes this the reading before
  // the settlement.
  const double contribution = player(9003)->add_contribution(0);
  pay(9003, 1000);
  EXPECT_EQ(score("rankDaily", 9003), "1000");
  clock.set(kToday + 5);
  sys->heartbeat(0.1);
  settle();

  const std::vector<host::recorded_mail> mails = new_mails();
  // Mails go out in order of place: 1000 points, then 900, then 400. The two stored players were
  // never online, so a mail doesn't depend on the player being there.
  ASSERT_EQ(mails.size(), 3u);
  EXPECT_EQ(mails[0].player_id, 9003) << "the last ten seconds count";
  EXPECT_EQ(mails[0].title, "GrandPrixTitle1");
  EXPECT_EQ(mails[0].content, "day 1000 points, place 1");
  EXPECT_EQ(mails[0].kind, GrandPrixSys::kMailReason);
  EXPECT_EQ(mails[0].key, "");
  ASSERT_EQ(mails[0].items.size(), 2u);
  EXPECT_EQ(mails[0].items[0].item_id, 3);
  EXPECT_EQ(mails[0].items[0].count, 500);
  EXPECT_EQ(mails[0].items[1].item_id, 1001);
  EXPECT_EQ(mails[0].items[1].count, 2);
  // The first place's 500 of item 3 are also taken off the winner's contribution, so it falls by
  // exactly the mailed count.
  EXPECT_DOUBLE_EQ(player(9003)->add_contribution(0), contribution - 500);
  EXPECT_EQ(mails[1].player_id, 9001);
  EXPECT_EQ(mails[1].content, "day 900 points, place 2");
  EXPECT_EQ(mails[2].player_id, 9002);

  const std::vector<bson_doc> places = world.game_docs(tbl_grandprixDailyRank);
  ASSERT_EQ(places.size(), 3u);
  for (const bson_doc& place : places) {
    // The places carry the day that was played, not the day on which the settlement ran.
    EXPECT_EQ(module_test::number_of(place, "genTime"), static_cast<double>(kYesterday) * 1000);
  }
  EXPECT_EQ(score("rankDaily", 9003), "") << "deleted";
  EXPECT_EQ(score("rankSeason", 9003), "1000");
  const std::optional<bson_doc> online = stored(9003);
  ASSERT_TRUE(online);
  EXPECT_EQ(module_test::number_of(*online, "genTime"), static_cast<double>(kToday) * 1000) << "started today";
  EXPECT_EQ(module_test::number_of(*online, "dailyPoints"), 0);
  EXPECT_EQ(module_test::number_of(*online, "seasonPoints"), 1000);
  // number_of gives NaN for a field that isn't there, so this tells a removed total from one set
  // to 0.
  EXPECT_TRUE(std::isnan(module_test::number_of(*stored(9001), "dailyPoints"))) << "yesterday's daily total unset";

  // A second tick, and a fresh system the same day: nothing more.
  sys->heartbeat(1.0);
  // A restart on the same day must not pay again, although the new system did not run the
  // settlement itself.
  start_sys();
  sys->heartbeat(1.0);
  settle();
  EXPECT_EQ(new_mails().size(), 3u);
  EXPECT_EQ(world.game_docs(tbl_grandprixDailyRank).size(), 3u);
}

TEST_F(GrandPrixTest, AnotherServerSettlesNoDayButStartsItsRecordsOnTheNewDay) {
  set_default_server(false);
  clock.set(kToday - 10);
  world.put_game_doc(tbl_grandprix_activity, record_doc(9101, kYesterday, 900, 900));
  start_sys();
  add(9102);
  pay(9102, 700);
  clock.set(kToday + 5);
  sys->heartbeat(0.1);
  settle();
  // Only the default server pays and writes places, so several servers on the same stores settle a
  // day once. What each server must still do is move its own online records to the new day,
  // checked below: daily 0, season 700.
  EXPECT_TRUE(new_mails().empty());
  EXPECT_TRUE(world.game_docs(tbl_grandprixDailyRank).empty());
  EXPECT_EQ(score("rankDaily", 9102), "700") << "not deleted";
  const std::optional<bson_doc> online = stored(9102);
  ASSERT_TRUE(online);
  EXPECT_EQ(module_test::number_of(*online, "genTime"), static_cast<double>(kToday) * 1000);
  EXPECT_EQ(module_test::number_of(*online, "dailyPoints"), 0);
  EXPECT_EQ(module_test::number_of(*online, "seasonPoints"), 700);
}

TEST_F(GrandPrixTest, TheSeasonEndsTenSecondsAfterTheScheduleDropsIt) {
  struct season_case {
    const char* what;
    bool default_server;
  };
  // Both servers run in one test over the same stores, so each round first clears the collections,
  // Redis and the mail mark and opens the schedule again.
  for (const season_case c : {season_case{"default server", true}, season_case{"another server", false}}) {
    SCOPED_TRACE(c.what);
    set_default_server(c.default_server);
    world.clear_game(tbl_grandprix_activity);
    world.clear_game(tbl_grandprixSeasonRank);
    ASSERT_GE(reader.expect_ok("FLUSHALL"), 0);
    open_schedule(true);
    schedule.loadActivities();
    mails_before = host.mails().size();
    // Season totals go down from 5000 by 1 a place, so the order is fixed and the last of the
    // fifty still has far more than the online player's 10.
    for (int i = 0; i < 50; ++i) world.put_game_doc(tbl_grandprix_activity, record_doc(9201 + i, kToday, 0, 5000 - i));
    start_sys();
    add(9300 + (c.default_server ? 0 : 1));
    const int64_t online = 9300 + (c.default_server ? 0 : 1);
    pay(online, 10);
    settle();
    close_activity();
    sys->heartbeat(0.1);  // finds it closed
    sys->heartbeat(0.1);  // enters the end
    EXPECT_EQ(sys->currentState(), GrandPrixSys::kEnding);
    EXPECT_EQ(module_test::number_of(*stored(static_cast<int32_t>(online)), "seasonPoints"), 10)
        << "saved on entering the end";
    sys->heartbeat(9.0);
    EXPECT_TRUE(new_mails().empty()) << "ten seconds first";
    // 9.0 and 1.5 make 10.5 seconds since the end was entered, just past the ten. The short tick
    // after it lets the system move on to waiting.
    sys->heartbeat(1.5);
    sys->heartbeat(0.1);
    settle();
    EXPECT_EQ(sys->currentState(), GrandPrixSys::kWaiting);
    EXPECT_FALSE(sys->findPlayer(static_cast<int32_t>(online))) << "memory cleared";
    pay(online, 100);
    EXPECT_FALSE(sys->findPlayer(static_cast<int32_t>(online))) << "unsubscribed";
    const std::vector<bson_doc> places = world.game_docs(tbl_grandprixSeasonRank);
    if (c.default_server) {
      // Fifty stored records and the online one make 51, but the season's reward row ends at place
      // 20.
      ASSERT_EQ(places.size(), 20u);
      for (const bson_doc& place : places) EXPECT_EQ(module_test::number_of(place, "season"), 3);
      const std::vector<host::recorded_mail> mails = new_mails();
      ASSERT_EQ(mails.size(), 20u);
      EXPECT_EQ(mails[0].player_id, 9201);
      EXPECT_EQ(mails[0].content, "season 5000 points, place 1");
      EXPECT_EQ(mails[0].title, "GrandPrixTitle2");
      EXPECT_TRUE(world.game_docs(tbl_grandprix_activity).empty());
      EXPECT_EQ(score("rankSeason", online), "");
    } else {
      EXPECT_TRUE(places.empty());
      EXPECT_TRUE(new_mails().empty());
      // The other server clears its own memory but leaves the shared data alone, since the default
      // server still needs it for the settlement.
      EXPECT_EQ(world.game_docs(tbl_grandprix_activity).size(), 51u);
      EXPECT_EQ(score("rankSeason", online), "10");
    }
  }
}

// A stop between the season's end and its wipe: the next start finds the end's mark and
// settles the season, once.
TEST_F(GrandPrixTest, ASeasonStoppedBeforeItsSettlementIsSettledAtTheNextStart) {
  for (int i = 0; i < 30; ++i) world.put_game_doc(tbl_grandprix_activity, record_doc(9401 + i, kToday, 0, 3000 - i));
  start_sys();
  close_activity();
  sys->heartbeat(0.1);
  sys->heartbeat(0.1);
  ASSERT_EQ(sys->currentState(), GrandPrixSys::kEnding);
  // Only 3 of the ten seconds have passed, so nothing is settled when the system is replaced.
  sys->heartbeat(3.0);

  sys = std::make_unique<GrandPrixSys>();  // the next start, the activity still closed
  sys->init();
  sys->heartbeat(0.1);  // finds the mark
  sys->heartbeat(0.1);
  EXPECT_EQ(sys->currentState(), GrandPrixSys::kEnding);
  // The new system waits the full ten seconds again; the 3 seconds before the stop don't count.
  sys->heartbeat(10.5);
  sys->heartbeat(0.1);
  settle();
  EXPECT_EQ(sys->currentState(), GrandPrixSys::kWaiting);
  EXPECT_EQ(new_mails().size(), 20u);
  EXPECT_EQ(world.game_docs(tbl_grandprixSeasonRank).size(), 20u);
  EXPECT_TRUE(world.game_docs(tbl_grandprix_activity).empty()) << "the records and the mark wiped";

  sys = std::make_unique<GrandPrixSys>();
  sys->init();
  // Each tick is longer than the ten-second wait, so a season found a second time would be settled
  // within these three. With the mark gone the system stays waiting.
  for (int i = 0; i < 3; ++i) sys->heartbeat(11.0);
  EXPECT_EQ(sys->currentState(), GrandPrixSys::kWaiting);
  EXPECT_EQ(new_mails().size(), 20u) << "nothing more";
}

// ---- the family's requests -----------------------------------------------------------------

using rank_reply = fish_protocols::packetl2c_get_grand_prix_rank_result;
using info_reply = fish_protocols::packetl2c_get_grand_prix_info_result;

// Name, id and whether the module handles the packet: true for the request, false for the replies
// it only sends. The order is compared as well, so it must match the family's list.
const expected_packet kPackets[] = {
    {"packetc2l_get_grand_prix_rank", 10179, true},
    {"packetl2c_get_grand_prix_rank_result", 16147, false},
    {"packetl2c_get_grand_prix_info_result", 16146, false},
};
const expected_packet kOverviewPackets[] = {{"packetc2l_req_activity_game_info", 10191, true}};

// The fixture's system, registered where the handlers look it up.
class GrandPrixPackets : public GrandPrixTest {
 protected:
  void SetUp() override {
    GrandPrixTest::SetUp();
    enlist();
  }
  void TearDown() override {
    // The registry has to drop the system before the fixture's TearDown destroys it, because the
    // registered pointer doesn't keep it alive.
    GlobalSysMgr::get_instance()->remove_sys(listed_);
    listed_.reset();
    GrandPrixTest::TearDown();
  }
  // A fresh system, as after a start, registered in the old one's place.
  void restart() {
    // Taken out first for the same reason: start_sys destroys the old system, and a request in
    // between would reach freed memory.
    GlobalSysMgr::get_instance()->remove_sys(listed_);
    start_sys();
    enlist();
  }
  // The rank request's replies of the host player once the caches answered.
  std::vector<rank_reply> ask_ranks(const boost::shared_ptr<host::host_player>& host_player) {
    // Each round carries out the queued commands and then ticks the system, enough for both own
    // ranks to be answered. The result holds all rank replies this player has received so far, so
    // callers count them or take the last.
    EXPECT_TRUE(proc_test::request(host_player, boost::make_shared<fish_protocols::packetc2l_get_grand_prix_rank>()));
    for (int i = 0; i < 3; ++i) {
      settle();
      sys->heartbeat(0.1);
    }
    return proc_test::replies<rank_reply>(*host_player);
  }
  static boost::shared_ptr<fish_protocols::packetc2l_req_activity_game_info> overview(std::optional<int32_t> id) {
    auto msg = boost::make_shared<fish_protocols::packetc2l_req_activity_game_info>();
    // With no id the field stays unset, which is a different message from one that carries 0.
    if (id) msg->set_activityid(*id);
    return msg;
  }
  static std::vector<int32_t> ids_of(const google::protobuf::RepeatedPtrField<fish_protocols::grand_prix_rank>& rows) {
    std::vector<int32_t> ids;
    for (const auto& row : rows) ids.push_back(row.playerid());
    return ids;
  }

 private:
  void enlist() {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    // Lookup is by type, so a system already registered under this type is removed first;
    // otherwise the handlers could reach that one.
    if (auto old = systems.find_sys(GrandPrixSys::sys_type())) systems.remove_sys(old);
    listed_ = boost::shared_ptr<GrandPrixSys>(sys.get(), [](GrandPrixSys*) {});  // the fixture owns it
    systems.regedit_sys(listed_);
  }
  boost::shared_ptr<GrandPrixSys> listed_;
};

TEST_F(GrandPrixPackets, TheFamiliesAreFiledInOrderWithTheirFactories) {
  int handled = 0;
  EXPECT_EQ(check_filed(kPackets, "a reply", handled), std::vector<std::string>());
  EXPECT_EQ(handled, 1);
  // handled is expected to be 1 again and not 2, so check_filed must set the count anew on each
  // call.
  EXPECT_EQ(check_filed(kOverviewPackets, "a reply", handled), std::vector<std::string>());
  EXPECT_EQ(handled, 1);
  struct family {
    const char* name;
    packet_list lines;
    std::vector<int> ids;
  };
  const family families[] = {{"grand_prix", &grand_prix_packet_lines, {10179, 16147, 16146}},
                             {"operation_activity", &operation_activity_packet_lines, {10191}}};
  for (const family& f : families) {
    std::vector<int> listed;
    for (const packet_line& line : f.lines()) listed.push_back(line.packet_id);
    EXPECT_EQ(listed, f.ids) << f.name;
    // Looks the family up among the declared features and compares the function pointers, so a
    // family that exists but isn't declared, or is declared with another list, fails.
    const auto declared = std::find_if(module_features().begin(), module_features().end(),
                                       [&](const feature* d) { return std::string(d->name) == f.name; });
    ASSERT_NE(declared, module_features().end()) << f.name;
    EXPECT_EQ((*declared)->packets, f.lines) << f.name;
  }
}

// Ten daily entries and two of the season, in the collection and the sorted sets: the first
// three and the two, five thresholds per kind, and the requester's own places in the one
// reply sent once both answered.
TEST_F(GrandPrixPackets, TheRankListsShowThreeAndTwoWithFiveThresholdsEachAndTheOwnPlaces) {
  for (int i = 0; i < 10; ++i) {
    const int32_t id = 8401 + i;
    const int64_t season = i < 2 ? 900 - 100 * i : 0;
    world.put_game_doc(tbl_grandprix_activity, record_doc(id, kToday, 1000 - 100 * i, season));
    // Redis gets the same numbers as the collection because the reply draws on both: the lists
    // come from the documents read at the restart, the own ranks from the sorted sets.
    ASSERT_GE(reader.int_command("ZADD rankDaily %d %d", 1000 - 100 * i, id), 0);
    if (season > 0) {
      ASSERT_GE(reader.int_command("ZADD rankSeason %lld %d", static_cast<long long>(season), id), 0);
    }
  }
  restart();
  // Player 8402 is second in both: 900 points of the day behind 1000, 800 of the season behind
  // 900.
  const auto requester = add(8402);
  const std::size_t before = requester->sent().size();
  ASSERT_TRUE(proc_test::request(requester, boost::make_shared<fish_protocols::packetc2l_get_grand_prix_rank>()));
  EXPECT_EQ(requester->sent().size(), before) << "sent once the own ranks are answered";
  std::vector<rank_reply> replies = ask_ranks(requester);
  // The first request was still open when ask_ranks made another, and each gets its own reply.
  ASSERT_EQ(replies.size(), 2u) << "one reply per request";

  // The flag swaps nicknames for ids in the lists only. Replies pile up over the rounds, so the
  // latest is taken.
  for (bool flagged : {false, true}) {
    SCOPED_TRACE(flagged ? "show-id flag" : "nicknames");
    requester->set_show_id_flag(flagged);
    replies = ask_ranks(requester);
    const rank_reply& reply = replies.back();
    EXPECT_EQ(ids_of(reply.dailyranklist()), (std::vector<int32_t>{8401, 8402, 8403}));
    EXPECT_EQ(ids_of(reply.seasonranklist()), (std::vector<int32_t>{8401, 8402}));
    for (int i = 0; i < reply.dailyranklist_size(); ++i) {
      const fish_protocols::grand_prix_rank& row = reply.dailyranklist(i);
      EXPECT_EQ(row.rank(), i + 1);
      EXPECT_EQ(row.points(), 1000 - 100 * i);
      EXPECT_EQ(row.nickname(), flagged ? std::to_string(row.playerid()) : "g" + std::to_string(row.playerid()));
    }
    EXPECT_EQ(reply.seasonranklist(1).points(), 800);
    EXPECT_EQ(reply.seasonranklist(1).nickname(), flagged ? "8402" : "g8402");
    EXPECT_EQ(std::vector<int64_t>(reply.dailythresholdvalue().begin(), reply.dailythresholdvalue().end()),
              (std::vector<int64_t>{500, 100, 0, 0, 0}));
    EXPECT_EQ(reply.seasonthresholdvalue_size(), 5);
    ASSERT_TRUE(reply.has_mydailyrank() && reply.has_myseasonrank());
    EXPECT_EQ(reply.mydailyrank().playerid(), 8402);
    EXPECT_EQ(reply.mydailyrank().rank(), 2);
    EXPECT_EQ(reply.mydailyrank().points(), 900);
    EXPECT_EQ(reply.myseasonrank().rank(), 2);
    EXPECT_EQ(reply.myseasonrank().points(), 800);
    EXPECT_EQ(reply.mydailyrank().nickname(), requester->get_nickname()) << "his own entries keep his nickname";
    EXPECT_EQ(reply.myseasonrank().nickname(), requester->get_nickname());
  }
}

TEST_F(GrandPrixPackets, AnUnrankedRecordOrAnUnreachableCacheGivesRankZeroAndNoRecordNoOwnEntries) {
  const auto unranked = add(8501);
  std::vector<rank_reply> replies = ask_ranks(unranked);
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_TRUE(replies[0].has_mydailyrank() && replies[0].has_myseasonrank());
  EXPECT_EQ(replies[0].mydailyrank().rank(), 0);
  EXPECT_EQ(replies[0].myseasonrank().rank(), 0);
  EXPECT_EQ(replies[0].dailyranklist_size(), 0);
  EXPECT_EQ(replies[0].dailythresholdvalue_size(), 5);
  EXPECT_EQ(replies[0].seasonthresholdvalue_size(), 5);

  // Made directly and never added to the world, so the system has no record for him and finds no
  // document either. He still gets the lists and thresholds, only without own entries.
  const auto stranger = boost::make_shared<host::host_player>(8599, "p8599");  // no record, no document
  replies = ask_ranks(stranger);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(replies[0].has_mydailyrank() || replies[0].has_myseasonrank());
  EXPECT_EQ(replies[0].dailythresholdvalue_size(), 5);

  pay(8501, 500);
  settle();
  // The server is stopped only after the 500 points have reached it, so the rank 0 below comes
  // from the missing answer and not from a missing member. The points still come from the player's
  // record.
  redis_->stop();
  ASSERT_TRUE(proc_test::request(unranked, boost::make_shared<fish_protocols::packetc2l_get_grand_prix_rank>()));
  sys->heartbeat(1.0);
  EXPECT_EQ(proc_test::replies<rank_reply>(*unranked).size(), 1u) << "waits for the cache";
  sys->heartbeat(1.1);
  replies = proc_test::replies<rank_reply>(*unranked);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1].mydailyrank().rank(), 0);
  EXPECT_EQ(replies[1].mydailyrank().points(), 500);
  EXPECT_EQ(replies[1].myseasonrank().rank(), 0);
  sys->heartbeat(3.0);
  EXPECT_EQ(proc_test::replies<rank_reply>(*unranked).size(), 2u) << "one reply";
  // The suite shares this server, so it must be running again for the tests that follow.
  redis_->restart();
}

// The overview's ids as the grand prix hears them: 200011 while open, nothing else.
TEST_F(GrandPrixPackets, TheOverviewAnswers200011WhileOpenAndNothingElse) {
  struct overview_case {
    const char* what;
    std::optional<int32_t> id;
    bool open;
    int requests;
    int infos;
  };
  const overview_case cases[] = {
      {"open", GrandPrixSys::kActivityId, true, 1, 1},  {"closed", GrandPrixSys::kActivityId, false, 1, 0},
      {"id 0", 0, true, 1, 0},                          {"no id", std::nullopt, true, 1, 0},
      {"another activity", 200001, true, 1, 0},         {"twice", GrandPrixSys::kActivityId, true, 2, 2},
  };
  int32_t id = 8600;
  for (const overview_case& c : cases) {
    SCOPED_TRACE(c.what);
    open_schedule(c.open);
    schedule.loadActivities();
    ASSERT_EQ(sys->isActivityOpen(), c.open);
    // A new player for each case, so the replies counted are this case's alone. The count of sent
    // packets is taken after add, which leaves out what joining may have sent.
    const auto asker = add(++id);
    const std::size_t before = asker->sent().size();
    // The request counts as handled even when the grand prix has nothing to say, so a closed
    // activity or a foreign id shows only in the missing reply.
    for (int i = 0; i < c.requests; ++i) EXPECT_TRUE(proc_test::request(asker, overview(c.id)));
    const std::vector<info_reply> infos = proc_test::replies<info_reply>(*asker);
    EXPECT_EQ(static_cast<int>(infos.size()), c.infos);
    EXPECT_EQ(asker->sent().size(), before + static_cast<std::size_t>(c.infos)) << "nothing else";
    for (const info_reply& info : infos) EXPECT_EQ(info.activitystate(), GrandPrixSys::kActivityId);
  }
}

}  // namespace
}  // namespace grand_prix_test

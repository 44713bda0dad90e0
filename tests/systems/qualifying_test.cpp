// The qualifying season over tests/fixtures/qualifying/ ("FishRank" 10; divisions 1 to 3
// from 100, 500 and 5000000000 points; ranking rows 1, 2–3 and 4–10): item 245's score,
// division claims, the information reply, the rank lists from the database and the rank
// cache (a real Redis with its writer), the settlement of a finished season, and the
// family's requests through the registry, with the game database's reads and writes going
// through its worker. The clock is set.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fish_activity2.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/feature_list.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/systems/qualifying/qualifying_packets.h"
#include "game_brinemor/systems/qualifying/qualifying_records.h"
#include "game_brinemor/systems/qualifying/qualifying_sys.h"
#include "game_brinemor/tables/fish_fishrankrankingcfg.h"
#include "host/host_records.h"
#include "packet_table_check.h"
#include "proc_requests.h"
#include "seating_fixture.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/db/redis_cache.h"
#include "sshare/db/redis_worker.h"
#include "sshare/frame/tool_helper.h"

namespace qualifying_test {
namespace {

using fish_qualifying::QualifyingSys;

// No expectation looks at this value; it fills the reason argument of add_item.
constexpr int32_t kGiftReason = 5;
// The same id stands in the second row of kPackets. Replies are counted by it, so the two have to
// change together.
constexpr int kInfoPacket = 16221;
constexpr int kLastSeason = 202602;  // the month before the clock's March 2026

// Noon on 9 March lies well inside the season whose bounds the information reply gives as 1 March
// and 1 April, so no test sits near a month's edge.
time_t noon() { return module_test::local_time(2026, 3, 9, 12); }

// Database and rank cache answers are asynchronous here: a step posts work, and its effect shows
// after pump(). Tests therefore check twice, once before the pump for what must be immediate or
// still pending, and once after it for what the answers brought. The usual order is to put
// documents, run() the season, act, pump and compare.
class QualifyingTest : public seating_test::SeatingTest {
 protected:
  // QualifyingPackets inherits this pair, so each of the two suites starts and deletes a Redis
  // server of its own. Tests within a suite share one, which is why SetUp flushes it.
  static void SetUpTestSuite() {
    module_test::ModuleWorld::get(testsupport::source_dir() + "/tests/fixtures/qualifying/");
    redis_ = new testsupport::RedisServer();
  }
  static void TearDownTestSuite() {
    delete redis_;
    redis_ = nullptr;
  }

  void SetUp() override {
    SeatingTest::SetUp();
    // The clock is set before the system is made, so init already sees March 2026.
    clock_ = std::make_unique<module_test::ScopedClock>(noon());
    for (const std::string* c : {&tbl_qualifying_activity, &tbl_qualifyingRank}) world.clear_game(*c);
    world.clear_log("pumpQualifyingSys");
    // The %1% of the title takes the season and that of the content takes the rank. The settlement
    // test compares the filled strings in full, so a change here has to be made there too.
    host.set_text("FishRankTitle", "段位赛%1%赛季排名奖励");
    host.set_text("Mail_From", "系统");
    host.set_text("FishRankContent", "恭喜您获得第%1%名");
    // A fatal failure in SetUp skips the test body, so without Redis a test stops here and does
    // not go on to misleading results.
    ASSERT_EQ(reader.connect(redis_->host(), static_cast<uint16_t>(redis_->port()), redis_->password()), 0);
    // The flush comes before the rank cache connects, so no sorted set of an earlier test can
    // supply a place or a score.
    ASSERT_GE(reader.expect_ok("FLUSHALL"), 0);
    connect_rank_cache();
    worker_ = std::make_unique<db_worker>(*db_game::get_instance());
    worker_->start();
    // db_game gets a plain pointer while worker_ keeps ownership. TearDown has to take the pointer
    // back before it destroys the worker.
    db_game::get_instance()->set_worker(worker_.get());
    // Made last, so that the new system's init finds the clock, texts, database worker and rank
    // cache in place.
    sys = restart();
  }
  void TearDown() override {
    // The system goes first, while the worker and the writer it may still post to exist. Then each
    // of those is detached from its singleton, stopped and destroyed, in that order.
    GlobalSysMgr::get_instance()->remove_sys(sys);
    sys.reset();
    db_game::get_instance()->set_worker(nullptr);
    worker_->stop();
    worker_.reset();
    rank_cache::get_instance()->set_writer(nullptr);
    // The test that runs without Redis has already destroyed its writer, so the pointer can be
    // null here.
    if (writer_) writer_->stop();
    writer_.reset();
    rank_cache::get_instance()->close();
    // Several tests turn this on, and the next one expects a server that does not settle seasons.
    set_default_server(false);
    clock_.reset();
    SeatingTest::TearDown();
  }

  // The rank cache connected with its writer running, as the engine makes them.
  void connect_rank_cache() {
    ASSERT_EQ(rank_cache::get_instance()->connect(redis_->host(), static_cast<uint16_t>(redis_->port()),
                                                  redis_->password()),
              0);
    // The writer gets the address and not the cache's connection, because it opens its own on its
    // own thread.
    writer_ = std::make_unique<redis_worker>(redis_->host(), static_cast<uint16_t>(redis_->port()), redis_->password());
    writer_->start();
    rank_cache::get_instance()->set_writer(writer_.get());
  }

  // A new system, as after a start: registered and its init run (its load is the test's).
  static boost::shared_ptr<QualifyingSys> restart() {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    // The old system is unregistered first, so the manager holds one of this type. SetUp's first
    // call usually finds none. Records cached by the old object are not carried over, so what a
    // test sees afterwards comes from the database or Redis.
    if (auto old = systems.find_sys(QualifyingSys::sys_type())) systems.remove_sys(old);
    auto made = boost::make_shared<QualifyingSys>();
    systems.regedit_sys(made);
    made->init();
    return made;
  }
  // Every answer of the database and the rank cache that the steps so far asked for.
  void pump() {
    // One round is not enough, because handling an answer can post further work: a list read from
    // the database sends places to the rank cache, whose answers come back in turn. Five rounds
    // cover the longest chain in these tests.
    for (int round = 0; round < 5; ++round) {
      ASSERT_TRUE(worker_->settle_all(std::chrono::seconds(20)));
      worker_->pump();
      // With Redis down the writer may hold work that waits for a connection, and settling it
      // would use up the twenty seconds and fail the test.
      if (writer_ && redis_up_) {
        ASSERT_TRUE(writer_->settle(std::chrono::seconds(20)));
        writer_->pump();
      }
    }
  }
  // The first heartbeat: the season runs.
  void run() {
    // The first heartbeat moves the machine from idle to running and asks for the rank list.
    // Ranked documents therefore have to be in the database before run() is called.
    sys->heartbeat(1.0);
    pump();
    ASSERT_EQ(sys->current_phase(), QualifyingSys::kRunning);
  }
  // The raw pointer stays valid because the host keeps the player; later steps find him again with
  // host.find_player.
  i_game_player* online(int64_t id, int32_t vip = 1) {
    auto host_player = add(id, {.vip = vip});
    return host_player.get();
  }
  // An empty document stands for "nothing stored", so a test can check for absence with empty().
  bson_doc stored(int32_t id) {
    const auto docs = world.game_docs(tbl_qualifying_activity, bson_doc().add("playerId", id));
    return docs.empty() ? bson_doc() : docs.front();
  }
  // The fixed vip, headid and nickname are what the rank list test expects back. Season 0 marks
  // the running season, while a finished one is stored under its number, such as 202602.
  bson_doc ranked_doc(int32_t id, long long score, int season = 0) const {
    return bson_doc()
        .add("playerId", id)
        .add("vip", 2)
        .add("headid", 3)
        .add("frameid", 4)
        .add("score", score)
        .add("season", season)
        .add("nickName", "p" + std::to_string(id));
  }
  // Key 0 is the running season's sorted set. The read uses the test's own connection, so it shows
  // what reached Redis and not what the rank cache believes it sent.
  std::string zscore(int32_t id) {
    std::string out;
    (void)reader.get_str(out, "ZSCORE %d %d", 0, id);
    return out;
  }
  // A field of another BSON type also gives -1, so these checks fail if a score is stored as a
  // 32-bit number.
  static int64_t int64_field(const bson_doc& doc, const char* key) {
    const auto value = doc.get(key);
    return value && value->type() == BSON_TYPE_INT64 ? value->int64() : -1;
  }
  std::vector<int32_t> ids_of(const QualifyingSys::rank_list& list) const {
    std::vector<int32_t> ids;
    for (const auto& e : list) ids.push_back(e->playerId);
    return ids;
  }
  // The count runs over everything sent since the player was added. Later checks in a test
  // therefore expect the running total: still 1 after a refused request, not 0.
  int sent_count(i_game_player* p, int packet) const {
    const auto& sent = static_cast<host::host_player*>(p)->sent();
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [packet](const host::sent_packet& s) {
      return s.packet_id == packet;
    }));
  }
  // The mails the host was handed since `from` of them.
  std::vector<host::recorded_mail> mails_since(size_t from) const {
    return {host.mails().begin() + static_cast<std::ptrdiff_t>(from), host.mails().end()};
  }
  // The whole line has to match, and it is looked for among the info lines alone.
  bool logged(const std::string& line) const {
    const auto lines = world.log().info_lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  static testsupport::RedisServer* redis_;
  // Set to false by the test that stops Redis, so that pump() leaves the writer alone.
  bool redis_up_ = true;
  CRedisClient reader;
  std::unique_ptr<module_test::ScopedClock> clock_;
  std::unique_ptr<db_worker> worker_;
  std::unique_ptr<redis_worker> writer_;
  boost::shared_ptr<QualifyingSys> sys;
};

testsupport::RedisServer* QualifyingTest::redis_ = nullptr;

// ---- item 245 ------------------------------------------------------------------------------

TEST_F(QualifyingTest, ItemScoreMakesACachedRecordRankedAndSavedWithinAMinute) {
  run();
  i_game_player* host_player = online(7001);
  // No getPlayer call comes first: receiving the item is itself enough to create the record.
  ASSERT_TRUE(player(7001)->add_item(fish_qualifying::kScoreItem, 50, kGiftReason, ""));
  const auto record = sys->findPlayer(7001);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->season->get(), 0);
  EXPECT_EQ(record->score->get(), 50);
  EXPECT_EQ(player(7001)->get_item_count(fish_qualifying::kScoreItem), 0) << "245 never enters the bag";
  pump();
  EXPECT_EQ(zscore(7001), "50");
  EXPECT_TRUE(stored(7001).empty()) << "written by the save pass";
  // The argument is the elapsed seconds. The 1.0 of run() was too little for the save pass, and 61
  // takes it past the minute.
  sys->heartbeat(61.0);
  pump();
  EXPECT_EQ(int64_field(stored(7001), "score"), 50);

  sys = restart();
  // The record is returned before its document has been read. The same pointer is checked after
  // the pump, so the read has to fill this object and not put another in its place.
  const auto again = sys->getPlayer(host_player);
  pump();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->score->get(), 50);
}

TEST_F(QualifyingTest, ScoreReceivedWhileTheDocumentIsReadIsAddedOnce) {
  // 30 points are stored and 20 arrive during the read. The right sum is 50: 30 would mean the
  // gift was overwritten, 20 that the stored score was lost, and 70 that the gift was added twice.
  world.put_game_doc(tbl_qualifying_activity, ranked_doc(7002, 30));
  run();
  i_game_player* host_player = online(7002);
  ASSERT_TRUE(sys->getPlayer(host_player));
  // The case depends on the read still being open when the item arrives, so this stops the test if
  // it is not.
  ASSERT_TRUE(sys->reading(7002));
  ASSERT_TRUE(player(7002)->add_item(fish_qualifying::kScoreItem, 20, kGiftReason, ""));
  pump();
  EXPECT_FALSE(sys->reading(7002));
  EXPECT_EQ(sys->findPlayer(7002)->score->get(), 50);
  EXPECT_EQ(zscore(7002), "50") << "the whole score once the document is in";
  // No heartbeat has reached the save pass, so the stored 50 has to come from exit().
  sys->exit();
  pump();
  EXPECT_EQ(int64_field(stored(7002), "score"), 50);
  EXPECT_EQ(player(7002)->get_item_count(fish_qualifying::kScoreItem), 0);
}

TEST_F(QualifyingTest, ARecordLeavesTheCacheWithItsPlayerAndIsStored) {
  run();
  (void)online(7003);
  ASSERT_TRUE(player(7003)->add_item(fish_qualifying::kScoreItem, 40, kGiftReason, ""));
  pump();
  play::player_left left{7003};
  // The event both drops the record and starts its save. The season has run for one second, so the
  // periodic save cannot be what stores the 40.
  play::fire(left);
  EXPECT_FALSE(sys->findPlayer(7003)) << "the cache holds the players online";
  pump();
  EXPECT_EQ(int64_field(stored(7003), "score"), 40);
}

// ---- division claims ---------------------------------------------------------------------------

TEST_F(QualifyingTest, DivisionClaims) {
  run();
  struct claim {
    const char* name;
    int32_t id;
    int64_t score;
    int index;
    int type;
    int answer;
  };
  // The rows share state and run in order: the second is refused because the first was paid.
  // Answer 1 is a paid claim, 48 one already made, 86 a condition not met and 2 an argument out of
  // range.
  const claim claims[] = {
      {"division 1, normal", 7101, 150, 1, 1, 1},
      {"the same claim again", 7101, 150, 1, 1, 48},
      {"advanced without item 246", 7101, 150, 1, 2, 86},
      {"type 3", 7101, 150, 1, 3, 2},
      {"index 0", 7101, 150, 0, 1, 2},
      {"index -1", 7101, 150, -1, 1, 2},
      {"division 2 above the score's", 7101, 150, 2, 1, 86},
      {"a score below every Integral", 7102, 99, 1, 1, 86},
  };
  // 150 points reach division 1 at 100 but not division 2 at 500, and 99 points reach none.
  for (const int32_t id : {7101, 7102}) {
    i_game_player* host_player = online(id);
    sys->addScore(sys->getPlayer(host_player), id == 7101 ? 150 : 99);
  }
  pump();
  for (const claim& c : claims) {
    SCOPED_TRACE(c.name);
    i_game_player* host_player = host.find_player(c.id).get();
    const int64_t gold = player(c.id)->get_gold();
    EXPECT_EQ(sys->receiveReward(host_player, c.index, c.type), c.answer);
    // Gold is compared row by row, so a refusal that still paid would show at its own row.
    EXPECT_EQ(player(c.id)->get_gold() - gold, c.answer == 1 ? 500 : 0);
  }
  EXPECT_EQ(sys->division(*sys->findPlayer(7102)), 0);
  // Two pieces come from the single paid claim; a second payment would make four.
  EXPECT_EQ(player(7101)->get_item_count(163), 2);
  EXPECT_TRUE(sys->findPlayer(7101)->seasonAdvRecvIds->get_list().empty()) << "a refused claim records nothing";
  const auto counted = world.log_docs("pumpQualifyingSys");
  // One log document after eight attempts shows that refusals are not counted.
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(module_test::number_of(counted.front(), "nor_division_1"), 1.0);
  pump();
  const bson_doc doc = stored(7101);
  // No heartbeat has passed the minute since the claim, so the field cannot come from the save
  // pass.
  ASSERT_TRUE(doc.has_field("seasonNorRecvIds")) << "a claim is written at once";

  sys = restart();
  run();
  i_game_player* host_player = host.find_player(7101).get();
  (void)sys->getPlayer(host_player);
  // Before the read is done the record does not know that division 1 was claimed, and paying now
  // would pay it twice. The answer is 2 until the list is in, then 48.
  EXPECT_EQ(sys->receiveReward(host_player, 1, 1), 2) << "refused while the stored claims are read";
  pump();
  EXPECT_EQ(sys->receiveReward(host_player, 1, 1), 48) << "after a restart";
  // This is the condition that gave 86 in the table above: with item 246 in the bag the advanced
  // claim of the same division is paid.
  ASSERT_TRUE(player(7101)->add_item(fish_qualifying::kAdvancedItem, 1, kGiftReason, ""));
  EXPECT_EQ(sys->receiveReward(host_player, 1, 2), 1);
  EXPECT_EQ(player(7101)->get_item_count(fish_qualifying::kAdvancedItem), 1) << "246 is held, not taken";
}

// ---- the information reply ---------------------------------------------------------------------

TEST_F(QualifyingTest, TheInformationReplyGoesOutInTheRunningPhaseOnly) {
  i_game_player* host_player = online(7201, 3);
  sys->sendQualifyingInfo(host_player);
  EXPECT_EQ(sent_count(host_player, kInfoPacket), 0) << "idle before the first heartbeat";
  run();
  // 600 points lie between the second division's 500 and the third's 5000000000, so the claim for
  // index 2 is allowed.
  sys->addScore(sys->getPlayer(host_player), 600);
  pump();
  ASSERT_EQ(sys->receiveReward(host_player, 2, 1), 1);
  sys->sendQualifyingInfo(host_player);
  const auto& sent = static_cast<host::host_player*>(host_player)->sent();
  ASSERT_EQ(sent_count(host_player, kInfoPacket), 1);
  fish_protocols::packetl2c_get_qualifying_info_result reply;
  // sent.back() is the information packet because nothing else goes out between the call and this
  // line.
  ASSERT_TRUE(reply.ParseFromString(sent.back().body));
  EXPECT_EQ(reply.score(), 600);
  EXPECT_EQ(reply.starttime(), module_test::local_time(2026, 3, 1));
  EXPECT_EQ(reply.endtime(), module_test::local_time(2026, 4, 1));
  // Divisions count from 1 and the flags from 0, so the claim of division 2 sets the middle one of
  // three.
  EXPECT_EQ(std::vector<bool>(reply.divisionnormreceived().begin(), reply.divisionnormreceived().end()),
            (std::vector<bool>{false, true, false}));
  EXPECT_EQ(reply.divisionadvanreceived_size(), 3);
  EXPECT_EQ(reply.myrankinfo().playerid(), 7201);
  EXPECT_EQ(reply.myrankinfo().vip(), 3);
  EXPECT_EQ(reply.myrankinfo().score(), 600);

  set_default_server(true);
  // The new state takes effect at the next heartbeat. Without a pump the list read stays
  // unanswered, which holds the machine in settling long enough to test it.
  sys->machine().setNextState(QualifyingSys::kSettling);
  sys->heartbeat(0.1);
  ASSERT_EQ(sys->current_phase(), QualifyingSys::kSettling) << "until the season's list is read";
  sys->sendQualifyingInfo(host_player);
  EXPECT_EQ(sent_count(host_player, kInfoPacket), 1) << "nothing while settling";
  // Lets the settlement finish, so none of its answers is left pending at teardown.
  pump();
}

// ---- rank lists --------------------------------------------------------------------------------

TEST_F(QualifyingTest, TheDatabaseReadKeepsThreePlacesAndTheBandsThresholds) {
  // Player 7300 + i takes place i with 1000 - 10 * i points: 990 for the first, 950 for the fifth
  // and 930 for the seventh.
  for (int32_t i = 1; i <= 7; ++i) world.put_game_doc(tbl_qualifying_activity, ranked_doc(7300 + i, 1000 - i * 10));
  world.put_game_doc(tbl_qualifying_activity, ranked_doc(7399, 10));  // not above the minimum
  run();
  EXPECT_EQ(ids_of(sys->top_list()), (std::vector<int32_t>{7301, 7302, 7303}));
  EXPECT_EQ(sys->getRankScore(0), 950) << "place 5";
  EXPECT_EQ(sys->getRankScore(1), 930) << "place 7";
  EXPECT_EQ(sys->getRankScore(2), 10) << "the minimum where no place reached";
  // There are five thresholds, 0 to 4, so 5 and -1 lie just outside and give 0, not the minimum.
  EXPECT_EQ(sys->getRankScore(5), 0);
  EXPECT_EQ(sys->getRankScore(-1), 0);
  // Seven and not eight: 7399 has exactly the minimum of 10 and is left out.
  EXPECT_EQ(sys->rank_map().size(), 7u);
  EXPECT_EQ(zscore(7307), "930") << "each place goes to the rank cache";

  sys->loadRankFromDB(0, false);
  pump();
  // If the second read added to the first, the ids would appear twice.
  EXPECT_EQ(ids_of(sys->top_list()), (std::vector<int32_t>{7301, 7302, 7303})) << "a second read starts empty";
}

TEST_F(QualifyingTest, WithoutRankingRowsTheReadHasNoLimitAndTheWalkEndsAfterTwo) {
  auto& rows = Fish_FishRankRankingCFG::instance()->getMapData();
  // This is a copy, not a reference, so it survives the clear() below. The system is made again
  // afterwards so that it starts with the empty table.
  const auto kept = rows;
  rows.clear();
  sys = restart();
  for (int32_t i = 1; i <= 4; ++i) world.put_game_doc(tbl_qualifying_activity, ranked_doc(7400 + i, 1000 - i));
  run();
  // The table is shared with the tests that follow, so it is put back before the checks.
  Fish_FishRankRankingCFG::instance()->getMapData() = kept;
  EXPECT_EQ(sys->max_rank(), 0);
  // Four documents match and the read has no limit, yet two places are kept.
  EXPECT_EQ(sys->rank_map().size(), 2u);
  EXPECT_EQ(ids_of(sys->top_list()), (std::vector<int32_t>{7401, 7402}));
}

TEST_F(QualifyingTest, PlayerRanks) {
  // 7501 has exactly the minimum, so the database read does not rank him. Redis is filled by hand
  // with both scores, where 500 beats 10 and he comes second.
  world.put_game_doc(tbl_qualifying_activity, ranked_doc(7501, 10));
  world.put_game_doc(tbl_qualifying_activity, ranked_doc(7502, 500));
  ASSERT_GE(reader.zadd("zadd %d %lld %d", 0, 10LL, 7501), 0);
  ASSERT_GE(reader.zadd("zadd %d %lld %d", 0, 500LL, 7502), 0);
  run();
  world.log().clear();
  EXPECT_FALSE(sys->getPlayerRank(7501)) << "not ranked and not cached: asked for";
  pump();
  // The first call returned null and asked for his document; this one finds the entry. Its place
  // is a separate question to the rank cache, so it is right after one more pump.
  const auto entry = sys->getPlayerRank(7501);
  ASSERT_TRUE(entry);
  pump();
  EXPECT_EQ(entry->rank, 2) << "a score equal to the minimum takes the rank cache's place";

  world.log().clear();
  // Null before and after the pump: a player with neither record nor document gets no entry made
  // up for him.
  EXPECT_FALSE(sys->getPlayerRank(7599));
  pump();
  EXPECT_FALSE(sys->getPlayerRank(7599));
  EXPECT_TRUE(world.log().info_lines().empty()) << "no line for a player without record or document";
}

TEST_F(QualifyingTest, TheRunningRefreshFillsTheTopListFromTheRankCache) {
  // Twelve players are two more than maxRank, which shows the cut. Place 10 is 7610 with 1900
  // points.
  for (int32_t i = 1; i <= 12; ++i) {
    world.put_game_doc(tbl_qualifying_activity, ranked_doc(7600 + i, 2000 - i * 10));
    ASSERT_GE(reader.zadd("zadd %d %lld %d", 0, static_cast<long long>(2000 - i * 10), 7600 + i), 0);
  }
  run();
  // Six seconds are enough for the refresh to be due. It posts its question and returns, so the
  // old list stays in use until the answer is in.
  sys->heartbeat(6.0);
  ASSERT_EQ(sys->getRankList(0)->size(), 3u) << "the database's three until the refresh answers";
  pump();
  const auto* list = sys->getRankList(0);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 10u) << "every place up to maxRank";
  EXPECT_EQ(list->back()->playerId, 7610);
  EXPECT_EQ(list->back()->rank, 10);
}

TEST_F(QualifyingTest, WithoutTheRankCacheThePlacesAreZeroAndTheListComesFromTheDatabase) {
  // The writer makes its first connection on its own thread: it has made it once something
  // posted before the stop is applied, as in a module that ran before Redis went away.
  writer_->post("connected", [](CRedisClient&) { return true; });
  ASSERT_TRUE(writer_->settle(std::chrono::seconds(20)));
  redis_->stop();
  redis_up_ = false;
  // The connection is closed and the attempt to reopen it has to fail; otherwise the test would
  // run against a live cache and prove nothing.
  rank_cache::get_instance()->close();
  ASSERT_NE(rank_cache::get_instance()->connect(redis_->host(), static_cast<uint16_t>(redis_->port()),
                                                redis_->password()),
            0);
  // The system from SetUp was made with Redis up, so a new one is needed that starts without it.
  sys = restart();
  for (int32_t i = 1; i <= 3; ++i) world.put_game_doc(tbl_qualifying_activity, ranked_doc(7700 + i, 500 - i));
  run();
  i_game_player* host_player = online(7701);
  (void)sys->getPlayer(host_player);
  pump();
  const auto started = std::chrono::steady_clock::now();
  // Forty minutes pass for the system, enough for its repeated work to come due many times. If
  // these heartbeats waited for a connection, the two seconds would soon be used up.
  for (int i = 0; i < 40; ++i) sys->heartbeat(60.0);
  ASSERT_TRUE(player(7701)->add_item(fish_qualifying::kScoreItem, 5, kGiftReason, ""));
  const auto* list = sys->getRankList(0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "no heartbeat waits for Redis";
  pump();
  list = sys->getRankList(0);
  ASSERT_TRUE(list);
  // 7701 goes from 499 to 504 and stays first, so the order is that of the documents.
  EXPECT_EQ(ids_of(*list), (std::vector<int32_t>{7701, 7702, 7703}));
  const auto entry = sys->getPlayerRank(7701);
  ASSERT_TRUE(entry);
  // He heads the list, but a player's place comes from the rank cache, and without it the place is
  // 0.
  EXPECT_EQ(entry->rank, 0);
  // The system's reconnect read may still be on the writer; a change sent without a
  // connection would wait there for good.
  EXPECT_TRUE(writer_->settle(std::chrono::seconds(20))) << "nothing is sent without a connection";
  // Detached before it is stopped and destroyed, so the rank cache keeps no dangling pointer.
  // TearDown then finds writer_ null.
  rank_cache::get_instance()->set_writer(nullptr);
  writer_->stop();
  writer_.reset();
  // The suite shares this server, and the SetUp of the next test has to be able to connect to it.
  redis_->restart();
}

// ---- settlement --------------------------------------------------------------------------------

TEST_F(QualifyingTest, TheLastSeasonIsSettledOnTheDefaultServerOnly) {
  // Scores run from 999 down to 988, so 7801 is first. Places 11 and 12 lie outside the ranking
  // rows and test the limit.
  for (int32_t i = 1; i <= 12; ++i) {
    world.put_game_doc(tbl_qualifying_activity, ranked_doc(7800 + i, 1000 - i, kLastSeason));
  }
  world.put_game_doc(tbl_qualifying_activity, ranked_doc(7899, 400));  // this season's
  const size_t before = host.mails().size();
  (void)sys->load();
  pump();
  EXPECT_TRUE(mails_since(before).empty()) << "not the default server";
  // Twelve of last season and one of this: without the default server flag nothing is removed
  // either.
  EXPECT_EQ(world.game_docs(tbl_qualifying_activity).size(), 13u);

  set_default_server(true);
  (void)online(7801);
  // Read before the settlement because the first place's mail carries 40 of item 3, and the
  // contribution has to fall by that amount.
  const double contribution = player(7801)->ContributionValue().get();
  sys = restart();
  (void)sys->load();
  pump();
  EXPECT_EQ(player(7801)->ContributionValue().get(), contribution - 40) << "lowered by the mail's tickets";
  const auto mails = mails_since(before);
  ASSERT_EQ(mails.size(), 10u) << "ranks 1 to 10 are rewarded";
  EXPECT_EQ(mails[0].player_id, 7801);
  EXPECT_EQ(mails[0].kind, fish_qualifying::kRewardReason);
  EXPECT_EQ(mails[0].key, "");
  EXPECT_EQ(mails[0].title, "段位赛202602赛季排名奖励");
  EXPECT_EQ(mails[0].content, "恭喜您获得第1名");
  ASSERT_EQ(mails[0].items.size(), 2u);
  EXPECT_EQ(mails[0].items[1].item_id, 3);
  EXPECT_EQ(mails[0].items[1].count, 40);
  EXPECT_EQ(mails[9].player_id, 7810);
  EXPECT_EQ(mails[9].content, "恭喜您获得第10名");
  // The history has ten rows for twelve players, while the removal below covers all twelve
  // documents, rewarded or not.
  EXPECT_EQ(world.game_docs(tbl_qualifyingRank).size(), 10u) << "history within maxRank";
  const auto first = world.game_docs(tbl_qualifyingRank, bson_doc().add("playerId", 7801));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(module_test::number_of(first.front(), "rank"), 1.0);
  EXPECT_EQ(module_test::number_of(first.front(), "season"), kLastSeason);
  const auto left = world.game_docs(tbl_qualifying_activity);
  ASSERT_EQ(left.size(), 1u) << "the season's documents removed, this season's kept";
  EXPECT_EQ(module_test::number_of(left.front(), "playerId"), 7899.0);
  EXPECT_TRUE(logged("段位赛上赛季结算完成"));

  const size_t settled = host.mails().size();
  // A new system has no memory of the settlement, so what keeps it from paying again has to come
  // from the stored data.
  sys = restart();
  (void)sys->load();
  pump();
  EXPECT_TRUE(mails_since(settled).empty()) << "a settled season is settled once";
}

TEST_F(QualifyingTest, TheSettlingPhasePaysTheSeasonAndStartsItAgain) {
  set_default_server(true);
  // 899 and 898 points in the database, then 800 for 7903, whose score is in memory and Redis but
  // not yet saved. He can be third in the list only if the settlement saves him before it reads.
  for (int32_t i = 1; i <= 2; ++i) world.put_game_doc(tbl_qualifying_activity, ranked_doc(7900 + i, 900 - i));
  run();
  i_game_player* host_player = online(7903);
  sys->addScore(sys->getPlayer(host_player), 800);
  pump();
  const size_t before = host.mails().size();
  sys->machine().setNextState(QualifyingSys::kSettling);
  sys->heartbeat(0.1);
  pump();
  const auto mails = mails_since(before);
  ASSERT_EQ(mails.size(), 3u);
  EXPECT_EQ(mails[2].player_id, 7903) << "a cached record is saved before the list is read";
  EXPECT_TRUE(logged("排位结算完成"));
  EXPECT_TRUE(world.game_docs(tbl_qualifying_activity).empty());
  EXPECT_FALSE(sys->findPlayer(7903));
  EXPECT_TRUE(sys->top_list().empty());
  EXPECT_EQ(reader.exists("EXISTS %d", 0), 0) << "the sorted set removed";
  // With no places left, the threshold falls back to the minimum.
  EXPECT_EQ(sys->getRankScore(0), sys->min_score());
  // The settlement ends in idle and not in running. The next heartbeat starts the season again, as
  // after a start.
  EXPECT_EQ(sys->current_phase(), QualifyingSys::kIdle);
  sys->heartbeat(0.1);
  EXPECT_EQ(sys->current_phase(), QualifyingSys::kRunning) << "the next season runs";
}

// ---- the family's requests -----------------------------------------------------------------

using rank_reply = fish_protocols::packetl2c_get_qualifying_result;
using reward_reply = fish_protocols::packetl2c_receive_qualifying_info_result;

// The order matters: the filing test compares the ids one by one with the family's own lines. The
// rows marked true are the three requests, which have handlers; the replies have none.
const expected_packet kPackets[] = {
    {"packetc2l_get_qualifying_info", 10216, true},
    {"packetl2c_get_qualifying_info_result", 16221, false},
    {"packetc2l_get_qualifying_rank", 10217, true},
    {"packetl2c_get_qualifying_result", 16222, false},
    {"packetc2l_receive_qualifying_reward", 10218, true},
    {"packetl2c_receive_qualifying_info_result", 16223, false},
};

// Type comes before index here, the reverse of receiveReward.
boost::shared_ptr<fish_protocols::packetc2l_receive_qualifying_reward> reward_request(int32_t type, int32_t index) {
  auto msg = boost::make_shared<fish_protocols::packetc2l_receive_qualifying_reward>();
  msg->set_type(type);
  msg->set_index(index);
  return msg;
}

// These tests send requests through the registry and do not call the system directly, so they also
// cover the handlers and the contents of their replies.
class QualifyingPackets : public QualifyingTest {
 protected:
  // proc_test::request is given the shared pointer, while online() returns a raw one.
  boost::shared_ptr<host::host_player> host_of(int64_t id) { return host.find_player(id); }
  // The one reply of type R the request brings.
  template <class R, class M>
  R answer(const boost::shared_ptr<host::host_player>& asker, const boost::shared_ptr<M>& msg) {
    // Counted before and after, so replies from earlier steps do not matter. If the count is wrong
    // an empty R is returned, and the test goes on to report its other checks.
    const std::size_t before = proc_test::replies<R>(*asker).size();
    EXPECT_TRUE(proc_test::request(asker, msg));
    const std::vector<R> all = proc_test::replies<R>(*asker);
    EXPECT_EQ(all.size(), before + 1) << "one reply";
    return all.size() == before + 1 ? all.back() : R();
  }
  rank_reply ranks(const boost::shared_ptr<host::host_player>& asker) {
    return answer<rank_reply>(asker, boost::make_shared<fish_protocols::packetc2l_get_qualifying_rank>());
  }
};

TEST_F(QualifyingPackets, TheFamilysSixLinesAreFiledInOrderWithTheirFactories) {
  int handled = 0;
  EXPECT_EQ(check_filed(kPackets, "a reply", handled), std::vector<std::string>());
  EXPECT_EQ(handled, 3);
  std::vector<int> listed;
  for (const packet_line& line : qualifying_packet_lines()) listed.push_back(line.packet_id);
  std::vector<int> expected;
  for (const expected_packet& line : kPackets) expected.push_back(line.id);
  EXPECT_EQ(listed, expected);
  // Found by the text of the name, because comparing the char pointers would not be reliable.
  const auto declared = std::find_if(module_features().begin(), module_features().end(),
                                     [](const feature* f) { return std::string(f->name) == "qualifying"; });
  ASSERT_NE(declared, module_features().end());
  EXPECT_EQ((*declared)->packets, &qualifying_packet_lines);
}

// Seven ranked documents: the first three (names or decimal ids under the show-id flag,
// never a division), five thresholds, and the requester's own entry; one without an entry
// is shown from his own profile with no score and no place.
TEST_F(QualifyingPackets, TheRankListShowsThreeFiveThresholdsAndTheRequestersOwnEntry) {
  for (int32_t i = 1; i <= 7; ++i) world.put_game_doc(tbl_qualifying_activity, ranked_doc(7900 + i, 1000 - i * 10));
  run();
  const auto newcomer = add(7950, {.vip = 4});
  for (bool flagged : {false, true}) {
    SCOPED_TRACE(flagged ? "show-id flag" : "nicknames");
    // The flag belongs to the player who asks, yet it changes how the others are shown to him:
    // "7901" in place of "p7901".
    newcomer->set_show_id_flag(flagged);
    const rank_reply reply = ranks(newcomer);
    ASSERT_EQ(reply.ranklist_size(), 3);
    for (int i = 0; i < 3; ++i) {
      const fish_protocols::qualifyingRankInfo& row = reply.ranklist(i);
      EXPECT_EQ(row.playerid(), 7901 + i);
      EXPECT_EQ(row.nickname(), flagged ? std::to_string(7901 + i) : "p" + std::to_string(7901 + i));
      EXPECT_EQ(row.rank(), i + 1);
      EXPECT_EQ(row.score(), 1000 - (i + 1) * 10);
      EXPECT_EQ(row.vip(), 2);
      EXPECT_EQ(row.headid(), 3);
      EXPECT_FALSE(row.has_division());
    }
    // Places 5 and 7 give 950 and 930; no player reaches the last three places, so they show the
    // minimum of 10.
    EXPECT_EQ(std::vector<int64_t>(reply.thresholdvalue().begin(), reply.thresholdvalue().end()),
              (std::vector<int64_t>{950, 930, 10, 10, 10}));
    const fish_protocols::qualifyingRankInfo& mine = reply.myrankinfo();
    EXPECT_EQ(mine.playerid(), 7950);
    EXPECT_EQ(mine.nickname(), newcomer->get_nickname());
    EXPECT_EQ(mine.vip(), 4);
    EXPECT_EQ(mine.score(), 0);
    EXPECT_EQ(mine.rank(), 0);
    EXPECT_FALSE(mine.has_division());
    // Answers what the first round asked about the newcomer, so the second round runs when it is
    // known that he has no document. The reply has to be the same.
    pump();
  }

  const auto listed = add(7902);
  listed->set_show_id_flag(true);
  const rank_reply own = ranks(listed);
  EXPECT_EQ(own.myrankinfo().playerid(), 7902);
  EXPECT_EQ(own.myrankinfo().nickname(), "p7902") << "his own entry keeps the stored nickname";
  EXPECT_EQ(own.myrankinfo().score(), 980);
  EXPECT_EQ(own.myrankinfo().rank(), 2);
  EXPECT_EQ(own.ranklist(0).nickname(), "7901");
}

TEST_F(QualifyingPackets, ARewardRequestAnswersTheClaimAndEchoesItsTypeAndIndex) {
  run();
  (void)online(7960);
  sys->addScore(sys->getPlayer(host_of(7960).get()), 600);
  pump();
  struct claim {
    const char* what;
    int32_t type;
    int32_t index;
    int32_t result;
  };
  // Columns are type, then index. The refused rows come first, so the claim list is checked while
  // still empty; division 2 then enters it once, and the repeat leaves it at {2}.
  const claim claims[] = {
      {"type 3", 3, 2, 2}, {"index 0", 1, 0, 2}, {"index -1", 1, -1, 2}, {"division 2", 1, 2, 1}, {"again", 1, 2, 48},
  };
  for (const claim& c : claims) {
    SCOPED_TRACE(c.what);
    const int64_t gold = player(7960)->get_gold();
    const reward_reply reply = answer<reward_reply>(host_of(7960), reward_request(c.type, c.index));
    EXPECT_EQ(reply.result(), c.result);
    EXPECT_EQ(reply.type(), c.type);
    EXPECT_EQ(reply.index(), c.index);
    // Both sides are booleans: gold rises exactly when the result is 1.
    EXPECT_EQ(player(7960)->get_gold() > gold, c.result == 1) << "paid by the claim alone";
    EXPECT_EQ(sys->findPlayer(7960)->seasonNorRecvIds->get_list(),
              (c.result == 1 || c.result == 48 ? std::vector<int32_t>{2} : std::vector<int32_t>{}));
  }
  // Neither field is set, so both read as 0, which is refused with 2 like any index out of range.
  const reward_reply empty = answer<reward_reply>(host_of(7960), boost::make_shared<fish_protocols::packetc2l_receive_qualifying_reward>());
  EXPECT_EQ(empty.result(), 2);
  EXPECT_TRUE(empty.has_type() && empty.has_index()) << "set, 0, when the request left them out";
}

TEST_F(QualifyingPackets, TheInformationComesFromTheSystemWhileTheSeasonRuns) {
  const auto asker = add(7970);
  const auto info = boost::make_shared<fish_protocols::packetc2l_get_qualifying_info>();
  // The request is accepted even though no reply follows, so the silence comes from the phase and
  // not from a failed dispatch.
  ASSERT_TRUE(proc_test::request(asker, info));
  EXPECT_EQ(sent_count(asker.get(), kInfoPacket), 0) << "idle";
  run();
  ASSERT_TRUE(proc_test::request(asker, info));
  EXPECT_EQ(sent_count(asker.get(), kInfoPacket), 1);
  set_default_server(true);
  sys->machine().setNextState(QualifyingSys::kSettling);
  sys->heartbeat(0.1);
  ASSERT_EQ(sys->current_phase(), QualifyingSys::kSettling);
  ASSERT_TRUE(proc_test::request(asker, info));
  EXPECT_EQ(sent_count(asker.get(), kInfoPacket), 1) << "nothing while settling";
  // Completes the settlement begun above before teardown takes the workers away.
  pump();
}

}  // namespace
}  // namespace qualifying_test

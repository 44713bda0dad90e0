// The torpedo ranking's lists and its nights over tests/fixtures/torpedo_activity/
// (Monday, Thursday to Sunday rank type 0, Tuesday 1, Wednesday 2; thresholds 0 on
// rank-type-0 days and 1,000,000 on the others; list minimums 6 and 7 for lists 5 and 6;
// copper rank 1 pays 50 tickets, ranks 2 and 3 100 gold, rank 4 nothing, ranks 5 to 20 10
// gold), through the game database's worker: the lists read once a half hour, the nights
// settled from the closing at midnight by the heartbeat, the week's lists on Mondays, a
// failed read asked again, a non-default server, and a night cut off by a stop finished
// at the next start. The clock is set.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/torpedo_activity/torpedo_activity_records.h"
#include "game_brinemor/systems/torpedo_activity/torpedo_activity_sys.h"
#include "game_brinemor/tables/fish_torpedoranktype.h"
#include "module_world.h"
#include "seating_fixture.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"

namespace torpedo_ranking_test {
namespace {

using fish_torpedo_activity::TorpedoPlayer;
using fish_torpedo_activity::TorpedoRankCursor;
using fish_torpedo_activity::TorpedoRankEntry;

// Days of March 2026, handed to at(). Sunday, Monday and Tuesday follow one another, so a night is
// crossed by setting the clock to the next constant.
constexpr int kSunday = 8;  // 2026-03-08
constexpr int kMonday = 9;
constexpr int kTuesday = 10;
constexpr int32_t kCopper = 24;
// Compared with the recorded mail's kind, so the settlement's mails must carry this number.
constexpr int32_t kMailReason = 118;

// Local time, since the half hours, midnight and the 00:30 opening are judged by the local clock.
// at(kMonday, 12) is 12:00:00 on the 9th.
time_t at(int day, int hour, int minute = 0, int second = 0) {
  return module_test::local_time(2026, 3, day, hour, minute, second);
}

// The part of a ranking entry that the list checks compare as a whole. The defaulted equality lets
// whole vectors be compared, order included; name, level and picture ids are checked apart from
// it.
struct entry_view {
  int32_t player;
  int32_t gold;
  int32_t use_count;
  bool operator==(const entry_view&) const = default;
};
// Lets a failed comparison print the entries as {player, gold, uses} instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const entry_view& e) {
  return out << "{" << e.player << ", " << e.gold << ", " << e.use_count << "}";
}
// Takes the cursor by value and walks from where it stands to the end, so the caller's own cursor
// stays in place and can be read again.
std::vector<entry_view> entries_of(TorpedoRankCursor cursor) {
  std::vector<entry_view> out;
  for (; cursor.hasNext(); cursor.next()) {
    out.push_back({cursor.current().playerId, cursor.current().gold, cursor.current().useCount});
  }
  return out;
}

// The fixture gives a test emptied collections, a running worker and a set clock, but no system:
// restart() makes it. A test therefore stores its documents and sets its clock first, because the
// reads at the start see what is there at that moment.
class TorpedoRankingTest : public seating_test::SeatingTest {
 protected:
  // Picks the fixture tables before a test body runs; the rewards, minimums and weekday thresholds
  // expected below come from that directory.
  static void SetUpTestSuite() {
    module_test::ModuleWorld::get(testsupport::source_dir() + "/tests/fixtures/torpedo_activity/");
  }
  void SetUp() override {
    SeatingTest::SetUp();
    // Kept so that TearDown can put the flag back: it is global, and a test here turns it off.
    was_default_ = is_default_server();
    set_default_server(true);
    clock_ = std::make_unique<module_test::ScopedClock>(at(kMonday, 12));
    // Records, history, awards and settlement progress are emptied together. A progress document
    // left from an earlier test would make a start resume or skip a night of its own.
    for (const std::string* c : {&tbl_torpedo_activity, &tbl_TorpedoRank, &tbl_TorpedoGuarantee, &tbl_torpedo_settlement}) {
      world.clear_game(*c);
    }
    // Texts for the mails, with %1% for the ranking's name and %2% for the rank: "欢乐" and 1 turn
    // the copper content into "欢乐青铜榜第1名". The mail checks compare these strings exactly, so a
    // change here must be made there too.
    host.set_text("Mail_From", "系统");
    host.set_text("BH.HuanLe", "欢乐");
    host.set_text("CuTurretRewardTitle", "%1%青铜榜");
    host.set_text("CuTurretRewardContent", "%1%青铜榜第%2%名");
    host.set_text("SilverTurretRewardTitle", "%1%白银榜");
    host.set_text("SilverTurretRewardContent", "%1%白银榜第%2%名");
    host.set_text("shortlistedTitle", "%1%入围");
    host.set_text("shortlistedReward", "%1%入围奖励");
    host.set_text("BH.GOLDHOOP_SINGLE", "定海单次");
    host.set_text("BH.GOLDHOOP_TOTAL", "定海累计");
    host.set_text("BH.WEEK", "周榜");
    host.set_text("keyStandRewardTitle", "%1%奖励");
    host.set_text("keyStandRewardContent", "%1%第%2%名");
    host.set_text("HappyWeeklyRankingTitle", "%1%奖励");
    host.set_text("HappyWeeklyRankingContent", "%1%第%2%名");
    db_game* db = db_game::get_instance();
    worker_ = std::make_unique<db_worker>(*db);
    worker_->start();
    // Handed over once it runs; from here the database's requests go through the worker, and their
    // answers wait for pump().
    db->set_worker(worker_.get());
    // Taken last, so mails recorded earlier are left out of the counts.
    first_mail_ = host.mails().size();
  }
  // The system goes first, while the worker it uses still exists; then the database lets go of the
  // worker before it is stopped. The null check covers a test that ended before restart() or after
  // its own stop.
  void TearDown() override {
    if (sys) GlobalSysMgr::get_instance()->remove_sys(sys);
    sys.reset();
    db_game::get_instance()->set_worker(nullptr);
    worker_->stop();
    // A failure armed but not yet used would otherwise strike a read of the next test.
    world.mongo().clear_failures();
    set_default_server(was_default_);
    clock_.reset();
    SeatingTest::TearDown();
  }

  // A new system, as after a start: registered, its init run and its reads answered.
  void restart() {
    // The old system is looked up in the registry and not through sys, which may already be empty
    // after a stop. The database keeps its documents, so what the new system knows comes from
    // them.
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    if (auto old = systems.find_sys(TorpedoActivitySys::sys_type())) systems.remove_sys(old);
    sys = boost::make_shared<TorpedoActivitySys>();
    systems.regedit_sys(sys);
    sys->init();
    pump();
  }
  // One round: the worker's jobs carried out (a loaded machine may take long) and their
  // answers run.
  // The answers that came back, once nothing is under way; how many ran.
  size_t pump_once() {
    // Two bounded waits, 20 s here and at most 4000 times 5 ms, again 20 s, below. A stuck worker
    // thus gives a failed check instead of a hanging test.
    EXPECT_TRUE(worker_->settle_all(std::chrono::seconds(20)));
    for (int i = 0; i < 4000 && worker_->waiting() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(worker_->waiting(), 0u) << "the worker is still busy";
    return worker_->pump();
  }
  // Until nothing is under way and no answer waits: an answer may ask a read that is
  // answered before the worker is looked at again.
  void pump() {
    // Both conditions are needed: a round that ran an answer may have caused a new request, and a
    // round that ran none may still have one waiting. The 100 rounds bound a chain that keeps
    // asking.
    for (int round = 0; round < 100; ++round) {
      if (pump_once() == 0 && worker_->waiting() == 0) return;
    }
    ADD_FAILURE() << "the worker never went idle";
  }
  // One heartbeat with its requests answered before returning. Tests that must look at the state
  // in between call sys->heartbeat() directly and leave the answers waiting.
  void beat(double elapsed) {
    sys->heartbeat(elapsed);
    pump();
  }
  // Opens at the clock's time (after 00:30).
  void open() {
    // 3.5 s is enough to pass the 3 s check. The state is asserted after a further beat of no
    // length. A failed ASSERT leaves this helper, not the test that called it.
    beat(3.5);
    beat(0.0);
    ASSERT_EQ(sys->getState(), TorpedoActivitySys::kOpen);
  }
  // The activity closed at the clock's time (after midnight) and settled by the heartbeat.
  void close_and_settle() {
    // The wait is tested from both sides: 100 s stays below 120 s even with the earlier 3.5 s
    // added, and 100 + 21 = 121 s passes it without them.
    beat(3.5);
    beat(0.0);
    ASSERT_EQ(sys->getState(), TorpedoActivitySys::kSettling);
    beat(100.0);
    EXPECT_FALSE(has_info("欢乐炸开始结算")) << "not before 120 s";
    beat(21.0);
    finish_night();
  }
  // The chain's end: a read the loaded stand-in let time out is asked again at the next
  // 3 s check, so the heartbeats go on through checks until the night has ended.
  void finish_night() {
    // At most ten checks. If the night is still settling after them the helper returns without a
    // failure, so the caller asserts the state it expects.
    beat(0.0);
    for (int check = 0; check < 10 && sys->getState() == TorpedoActivitySys::kSettling; ++check) beat(3.5);
  }
  // The same for a night a start resumes before the activity opens.
  void finish_resumed_night() {
    // Asks settlingNight() because a resumed night does not show in the state as kSettling, which
    // finish_night() waits for.
    beat(0.0);
    for (int check = 0; check < 10 && sys->settlingNight(); ++check) beat(3.5);
  }
  // Counts the recorded find commands by their text. The closing quote belongs to the pattern, so
  // a collection whose name merely begins with this one is not counted.
  std::size_t finds_of(const std::string& collection) {
    std::size_t n = 0;
    for (const std::string& c : world.mongo().commands("find")) {
      if (c.find("\"find\": \"" + collection + "\"") != std::string::npos) ++n;
    }
    return n;
  }
  // Compares the whole line, not a part of it, since some of the settlement's lines share words.
  bool has_info(const std::string& line) const {
    const auto lines = world.log().info_lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Copies of the player's mails since first_mail_, in sending order; several tests rely on that
  // order to tell which settlement step paid first.
  std::vector<host::recorded_mail> mails_of(int32_t player_id) const {
    std::vector<host::recorded_mail> out;
    for (std::size_t i = first_mail_; i < host.mails().size(); ++i) {
      if (host.mails()[i].player_id == player_id) out.push_back(host.mails()[i]);
    }
    return out;
  }
  std::size_t mails_sent() const { return host.mails().size() - first_mail_; }
  // A player without a record gives an empty document, not a failure.
  bson_doc stored(int32_t id) {
    const auto docs = world.game_docs(tbl_torpedo_activity, TorpedoPlayer::query_of(id));
    return docs.empty() ? bson_doc() : docs.front();
  }
  void put(const bson_doc& doc) { world.put_game_doc(tbl_torpedo_activity, doc); }
  static double field(const bson_doc& doc, const std::string& name) { return module_test::number_of(doc, name); }
  // The fields common to the test records: name "p" and the id, level 1. The counters are left out
  // on purpose, so a test adds just those it needs and the others are read as missing.
  static bson_doc player_doc(int32_t id) {
    return bson_doc().add("playerId", id).add("nickName", "p" + std::to_string(id)).add("vipLevel", 1);
  }

  std::unique_ptr<module_test::ScopedClock> clock_;
  std::unique_ptr<db_worker> worker_;
  // Shared with the registry. Imitating a stop takes both remove_sys() and reset(), or one of the
  // two would keep the old system alive.
  boost::shared_ptr<TorpedoActivitySys> sys;
  // Index into host.mails() where the current test, or the current case of a test, begins.
  std::size_t first_mail_ = 0;
  bool was_default_ = false;
};

// ---- the lists -------------------------------------------------------------------------

TEST_F(TorpedoRankingTest, EachListIsReadAtTheStartAndAgainAtMostOnceAHalfHour) {
  // On a Monday the highest gold leads, so 102 with 500 stands before 101 with 300. For the gold
  // hoop's total, 101 has 900 and 102 has 6, one below the minimum.
  put(player_doc(101)
          .add("copperTorpedoMaxCoin", int64_t{300})
          .add("copperTorpedoUseCount", 2)
          .add("headid", 4)
          .add("frameid", 5)
          .add("goldHoopTorpedoMaxCoin", int64_t{900}));
  put(player_doc(102).add("copperTorpedoMaxCoin", int64_t{500}).add("goldHoopTorpedoMaxCoin", int64_t{6}));
  world.mongo().clear_commands();
  restart();
  EXPECT_EQ(finds_of(tbl_torpedo_activity), 8u) << "each of the eight lists once";

  const std::vector<entry_view> copper = {{102, 500, 0}, {101, 300, 2}};
  EXPECT_EQ(entries_of(sys->fillRankList(1, false, false)), copper) << "a document without the second field: 0";
  // The cursor is copied for the second entry, so first still stands at rank 1 for the loop over
  // both entries further down.
  const TorpedoRankCursor first = sys->fillRankList(1, false, false);
  EXPECT_EQ(first.current().nickName, "p102");
  EXPECT_EQ(first.current().vipLevel, 1);
  TorpedoRankCursor second = first;
  second.next();
  EXPECT_EQ(second.current().headid, 4);
  EXPECT_EQ(second.current().frameid, 5);
  EXPECT_EQ(second.rank(), 2);
  for (TorpedoRankCursor c = first; c.hasNext(); c.next()) EXPECT_EQ(c.current().gender, 0);
  // 9 and -1 lie outside the eight lists, 0 to 7, and are answered with list 6's content.
  for (int32_t rank_type : {6, 9, -1}) {
    SCOPED_TRACE(rank_type);
    EXPECT_EQ(entries_of(sys->fillRankList(rank_type, false, false)), (std::vector<entry_view>{{101, 900, 0}}))
        << "the gold-hoop totals, 6 below the list's minimum of 7 ending it";
  }
  EXPECT_EQ(finds_of(tbl_torpedo_activity), 8u) << "within the half hour nothing is asked";

  // Stored after the list was read, so 103 shows up only once a new read has been answered. That
  // makes the moment of the read visible.
  put(player_doc(103).add("copperTorpedoMaxCoin", int64_t{800}));
  // One second before the half hour since the 12:00 read is over; the next step of the clock
  // stands exactly on the limit, which already counts as due.
  clock_->set(at(kMonday, 12, 29, 59));
  EXPECT_EQ(entries_of(sys->fillRankList(1, false, false)), copper);
  pump();
  EXPECT_EQ(finds_of(tbl_torpedo_activity), 8u);
  clock_->set(at(kMonday, 12, 30));
  EXPECT_EQ(entries_of(sys->fillRankList(1, false, false)), copper) << "the held content answers";
  // The first call at 12:30 has asked a read that is not yet answered; this one must not add a
  // second. The count goes from 8 to 9, not to 10.
  EXPECT_EQ(entries_of(sys->fillRankList(1, false, false)), copper) << "one read under way";
  pump();
  EXPECT_EQ(finds_of(tbl_torpedo_activity), 9u) << "one read asked";
  EXPECT_EQ(entries_of(sys->fillRankList(1, false, false)),
            (std::vector<entry_view>{{103, 800, 0}, {102, 500, 0}, {101, 300, 2}}));
  // Counted from the 12:30 read: 12:30 and a half hour make 13:00.
  EXPECT_EQ(sys->getRank().nextRefreshTime(1), at(kMonday, 13));
  pump();
  EXPECT_EQ(finds_of(tbl_torpedo_activity), 9u);
}

TEST_F(TorpedoRankingTest, OnARankTypeOneDayAStoredZeroDoesNotHideThePositiveEntries) {
  clock_->set(at(kTuesday, 12));
  // With the lowest first, this 0 sorts before 200 and 400. If it were taken as the end of the
  // list, the list would come out empty; it has to be passed over.
  put(player_doc(201).add("copperTorpedoMaxCoin", int64_t{0}).add("copperTorpedoUseCount", 1));
  put(player_doc(202).add("copperTorpedoMaxCoin", int64_t{400}));
  put(player_doc(203).add("copperTorpedoMaxCoin", int64_t{200}));
  // Above Tuesday's threshold of 1,000,000, so it must be missing from the list.
  put(player_doc(204).add("copperTorpedoMaxCoin", int64_t{2000000}));
  restart();
  open();
  (void)sys->fillRankList(1, true, false);
  pump();
  EXPECT_EQ(entries_of(sys->fillRankList(1, false, false)), (std::vector<entry_view>{{203, 200, 0}, {202, 400, 0}}))
      << "lowest first, below the threshold of 1,000,000 and above 0";
}

TEST_F(TorpedoRankingTest, WithoutItsWeekdayRowAListKeepsItsContentAndTheNextCallAsksAgain) {
  put(player_doc(301).add("copperTorpedoMaxCoin", int64_t{300}));
  restart();
  const std::vector<entry_view> held = {{301, 300, 0}};
  ASSERT_EQ(entries_of(sys->fillRankList(1, false, false)), held);
  // 12:30, a half hour after the read at the start. The clock then goes to 13:00, so the list is
  // due and the missing row alone keeps it from being read.
  const int64_t next = sys->getRank().nextRefreshTime(1);
  put(player_doc(302).add("copperTorpedoMaxCoin", int64_t{600}));
  // A reference into the table the system itself reads, so erasing a row takes effect at once.
  auto& rows = Fish_TorpedoRankType::instance()->getMapData();
  clock_->set(at(kMonday, 13));
  rows.erase(1);  // Monday's row
  world.mongo().clear_commands();
  EXPECT_EQ(entries_of(sys->fillRankList(1, false, false)), held);
  pump();
  EXPECT_EQ(finds_of(tbl_torpedo_activity), 0u);
  // Were the time moved on without a read, the list would stay old for another half hour after the
  // row came back.
  EXPECT_EQ(sys->getRank().nextRefreshTime(1), next) << "its time does not move";
  // Brings Monday's row back, for the rest of this test and for later ones, since the table is
  // shared.
  ASSERT_TRUE(Fish_TorpedoRankType::instance()->reload());
  EXPECT_EQ(entries_of(sys->fillRankList(1, false, false)), held);
  pump();
  EXPECT_EQ(finds_of(tbl_torpedo_activity), 1u) << "the next call asks again";
  EXPECT_EQ(entries_of(sys->fillRankList(1, false, false)), (std::vector<entry_view>{{302, 600, 0}, {301, 300, 0}}));
}

// ---- the nights ------------------------------------------------------------------------

TEST_F(TorpedoRankingTest, ATuesdayNightPaysMondaysListsAndUnclaimedAwardsAndResetsTheDay) {
  // 7001 leads the copper list with 900 and holds two unclaimed awards, copper and golden. The
  // gold hoop and week counters are there to show that a Tuesday night leaves them alone.
  put(player_doc(7001)
          .add("copperTorpedoMaxCoin", int64_t{900})
          .add("copperTorpedoUseCount", 3)
          .add("copperTorpedoTopCoin", int64_t{900})
          .add("goldenTorpedoTopCoin", int64_t{1200})
          .add("guaranteed_1", 1)
          .add("guaranteed_3", 1)
          .add("goldHoopTorpedoMaxCoin", int64_t{50})
          .add("goldHoopTorpedoTopCoin", int64_t{50})
          .add("weekCoin", int64_t{900}));
  const int32_t ranked[] = {7002, 7003, 7004, 7005};
  int64_t value = 800;
  // Subtracted before it is stored: 700, 600, 500 and 400 for 7002 to 7005, which gives them ranks
  // 2 to 5.
  for (int32_t id : ranked) put(player_doc(id).add("copperTorpedoMaxCoin", value -= 100));
  clock_->set(at(kMonday, 23, 59, 50));
  restart();
  open();
  i_game_player* online = add(7001, {.vip = 1, .turret_level = 3}).get();
  beat(0.0);
  int32_t bonus = 0;
  // The 100 stays below the best of 900, so the copper maximum does not change, but the uses go
  // from 3 to 4 and the week's gold from 900 to 1000.
  ASSERT_EQ(sys->recordTorpedo(kCopper, 100, online, &bonus), 100);
  // Adds to the gold hoop's total, 50 + 20 = 70, and not to the week's gold.
  ASSERT_EQ(sys->recordTorpedo96(96, 20, online, &bonus), 20);
  pump();
  // Adding 0 reads the contribution without changing it. It is taken after the torpedoes were
  // recorded, so the later difference is the settlement's alone.
  const double contribution = player(7001)->add_contribution(0);

  clock_->set(at(kTuesday, 0, 0, 5));
  beat(3.5);
  beat(0.0);
  ASSERT_EQ(sys->getState(), TorpedoActivitySys::kSettling);
  beat(100.0);
  EXPECT_TRUE(mails_of(7001).empty()) << "not before 120 s";
  // Passes 120 s without running the answers. The settlement has begun but cannot have finished,
  // so the state must still be kSettling.
  sys->heartbeat(21.0);
  EXPECT_EQ(sys->getState(), TorpedoActivitySys::kSettling);
  EXPECT_FALSE(has_info("欢乐炸结算完毕"));
  finish_night();
  EXPECT_EQ(sys->getState(), TorpedoActivitySys::kClosed) << "once the chain has ended";
  for (const char* line : {"欢乐炸开始结算", "开始结算排行奖励", "开始结算入围奖励", "欢乐炸结算完毕"}) {
    EXPECT_TRUE(has_info(line)) << line;
  }
  EXPECT_FALSE(has_info("周一 开始结算定海神针排行奖励"));

  // Ranking mails come before the shortlist's awards, which is why the indexes below can be fixed.
  const auto paid = mails_of(7001);
  ASSERT_EQ(paid.size(), 3u) << "rank 1 and two awards";
  EXPECT_EQ(paid[0].title, "欢乐青铜榜");
  EXPECT_EQ(paid[0].content, "欢乐青铜榜第1名");
  EXPECT_EQ(paid[0].sender, "系统");
  EXPECT_EQ(paid[0].kind, kMailReason);
  EXPECT_EQ(paid[0].key, "");
  ASSERT_EQ(paid[0].items.size(), 1u);
  EXPECT_EQ(paid[0].items[0].item_id, 3);
  EXPECT_EQ(paid[0].items[0].count, 50);
  EXPECT_EQ(player(7001)->add_contribution(0), contribution - 50) << "the tickets lower the contribution";
  EXPECT_EQ(paid[1].title, "青铜鱼雷入围");
  EXPECT_EQ(paid[2].title, "黄金鱼雷入围");
  EXPECT_EQ(paid[2].content, "黄金鱼雷入围奖励");
  EXPECT_EQ(paid[1].items.size(), 2u) << "row 2: 1000 gold and two of item 163";
  struct ranked_case {
    int32_t player;
    std::size_t mails;
  };
  for (const ranked_case& c : {ranked_case{7002, 1}, ranked_case{7003, 1}, ranked_case{7004, 0}, ranked_case{7005, 1}}) {
    EXPECT_EQ(mails_of(c.player).size(), c.mails) << c.player;
  }
  // Three for 7001 and one each for 7002, 7003 and 7005; 7004 at rank 4 gets none.
  EXPECT_EQ(mails_sent(), 6u);

  // The history keeps a row for a ranked player whether or not a mail was sent, hence five rows
  // against four ranking mails.
  const auto history = world.game_docs(tbl_TorpedoRank, bson_doc().add("rankType", 1));
  ASSERT_EQ(history.size(), 5u) << "rank 4 without a reward row too";
  const auto first = world.game_docs(tbl_TorpedoRank, bson_doc().add("rankType", 1).add("rank", 1));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(field(first[0], "playerId"), 7001.0);
  EXPECT_EQ(field(first[0], "maxGold"), 900.0);
  EXPECT_EQ(field(first[0], "useCount"), 4.0);
  EXPECT_EQ(field(first[0], "rankType2"), 0.0) << "Monday's rank type";
  // The day being settled, not the day of settling: Monday's midnight in milliseconds, though the
  // clock already shows Tuesday.
  EXPECT_EQ(field(first[0], "genTime"), static_cast<double>(at(kMonday, 0)) * 1000);
  const auto awards = world.game_docs(tbl_TorpedoGuarantee, bson_doc().add("playerId", 7001));
  ASSERT_EQ(awards.size(), 2u);
  std::vector<double> scores = {field(awards[0], "score"), field(awards[1], "score")};
  // Sorted because the order in which the awards were stored is not part of what is tested.
  std::sort(scores.begin(), scores.end());
  EXPECT_EQ(scores, (std::vector<double>{900.0, 1200.0})) << "the kinds' best single gold";

  // The day's counters are removed from the document, not set to 0, so the check is on the fields'
  // presence.
  const bson_doc reset = stored(7001);
  for (const char* gone : {"copperTorpedoMaxCoin", "copperTorpedoUseCount", "copperTorpedoTopCoin", "guaranteed_1",
                           "guaranteed_3", "goldenTorpedoTopCoin"}) {
    EXPECT_FALSE(reset.has_field(gone)) << gone;
  }
  EXPECT_EQ(field(reset, "goldHoopTorpedoMaxCoin"), 70.0);
  EXPECT_EQ(field(reset, "weekCoin"), 1000.0);
  EXPECT_EQ(field(reset, "curRankType"), 1.0) << "Tuesday's rank type";
  // Lists 0 to 4 start the new day empty, while the gold hoop's list runs on until the week ends.
  for (int32_t list = 0; list < 5; ++list) EXPECT_TRUE(sys->getChangeList(list).empty()) << list;
  EXPECT_EQ(sys->getChangeList(5).size(), 1u) << "the gold hoop's stays";
  EXPECT_EQ(sys->heldRecords(), 0u);
}

TEST_F(TorpedoRankingTest, TheNightFromSundayToMondayAlsoPaysTheWeeksListsAndWipesTheRecords) {
  // No copper, silver or golden counters and no awards, so the three mails expected below can come
  // from the week's lists alone. The single best 900 is for list 5, the total of 2000 for list 6
  // and the week's 3000 for list 7.
  put(player_doc(7101)
          .add("goldHoopTorpedoTopCoin", int64_t{900})
          .add("goldHoopTorpedoMaxCoin", int64_t{2000})
          .add("weekCoin", int64_t{3000}));
  clock_->set(at(kSunday, 23, 59, 50));
  restart();
  open();
  (void)add(7101, {.vip = 1});
  int32_t bonus = 0;
  ASSERT_EQ(sys->recordTorpedo96(96, 20, host.find_player(7101).get(), &bonus), 20);
  pump();
  const double contribution = player(7101)->add_contribution(0);
  clock_->set(at(kMonday, 0, 0, 5));
  close_and_settle();
  EXPECT_EQ(sys->getState(), TorpedoActivitySys::kClosed);
  EXPECT_TRUE(has_info("周一 开始结算定海神针排行奖励"));
  std::vector<std::string> titles;
  for (const auto& m : mails_of(7101)) titles.push_back(m.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"定海单次奖励", "定海累计奖励", "周榜奖励"}));
  // Unlike the copper list's tickets, which lowered it by 50 in the Tuesday test.
  EXPECT_EQ(player(7101)->add_contribution(0), contribution) << "list 5's tickets leave the contribution";
  for (int32_t list : {5, 6, 7}) {
    const auto docs = world.game_docs(tbl_TorpedoRank, bson_doc().add("rankType", list));
    ASSERT_EQ(docs.size(), 1u) << list;
    // Sunday's rank type, the day that was settled.
    EXPECT_EQ(field(docs[0], "rankType2"), 0.0);
  }
  // After a Sunday the documents themselves go, where other nights remove single fields.
  EXPECT_TRUE(world.game_docs(tbl_torpedo_activity).empty()) << "every record removed";
  for (int32_t list = 0; list < 8; ++list) EXPECT_TRUE(sys->getChangeList(list).empty()) << list;
}

TEST_F(TorpedoRankingTest, ANonDefaultServerOnlyClosesAndAResetNightWithoutRecordsInsertsNone) {
  struct night_case {
    const char* name;
    bool default_server;
    bool records;
  };
  // The first case has a ranked player with an unclaimed award, so on a default server it would
  // pay both. The second is a default server with nothing to pay, which must not create a record
  // through the reset.
  for (const night_case& c : {night_case{"not the default server", false, true},
                              night_case{"no records", true, false}}) {
    SCOPED_TRACE(c.name);
    for (const std::string* coll : {&tbl_torpedo_activity, &tbl_TorpedoRank, &tbl_TorpedoGuarantee, &tbl_torpedo_settlement}) {
      world.clear_game(*coll);
    }
    set_default_server(c.default_server);
    if (c.records) put(player_doc(7301).add("copperTorpedoMaxCoin", int64_t{900}).add("guaranteed_1", 1));
    // Moved up for each case, so that mails_sent() counts the mails of this case alone.
    first_mail_ = host.mails().size();
    clock_->set(at(kMonday, 23, 59, 50));
    restart();
    open();
    clock_->set(at(kTuesday, 0, 0, 5));
    close_and_settle();
    EXPECT_EQ(sys->getState(), TorpedoActivitySys::kClosed);
    EXPECT_EQ(mails_sent(), 0u);
    EXPECT_TRUE(world.game_docs(tbl_TorpedoRank).empty());
    EXPECT_TRUE(world.game_docs(tbl_TorpedoGuarantee).empty());
    // One record stays untouched in the first case; in the second the collection stays empty after
    // the reset.
    EXPECT_EQ(world.game_docs(tbl_torpedo_activity).size(), c.records ? 1u : 0u);
    if (!c.default_server) {
      EXPECT_TRUE(world.game_docs(tbl_torpedo_settlement).empty());
      EXPECT_EQ(field(stored(7301), "copperTorpedoMaxCoin"), 900.0) << "nothing reset";
    }
  }
}

// ---- a stop ----------------------------------------------------------------------------

TEST_F(TorpedoRankingTest, ANightCutOffByAStopIsFinishedAtTheNextStartOnceAndOnlyThen) {
  // 7401 stands in both the copper and the silver list, 7402 in the silver list and among the
  // unclaimed awards. Stopping between the two lists leaves 7401 half paid, which shows both a
  // repeated and a forgotten step.
  put(player_doc(7401).add("copperTorpedoMaxCoin", int64_t{900}).add("sliverTorpedoMaxCoin", int64_t{900}));
  put(player_doc(7402).add("sliverTorpedoMaxCoin", int64_t{800}).add("guaranteed_2", 1));
  clock_->set(at(kMonday, 23, 59, 50));
  restart();
  open();
  clock_->set(at(kTuesday, 0, 0, 5));
  beat(3.5);
  beat(0.0);
  beat(100.0);
  sys->heartbeat(21.0);
  // The chain a round at a time, stopped once list 1's step is kept.
  auto kept = [&](const std::string& step) {
    for (const bson_doc& doc : world.game_docs(tbl_torpedo_settlement)) {
      if (doc.to_json().find("\"" + step + "\"") != std::string::npos) return true;
    }
    return false;
  };
  // Runs one round of answers at a time and waits for the requests they caused, so the progress
  // document is looked at after every round and the chain is caught between two steps.
  for (int round = 0; round < 50 && !kept("rank_1"); ++round) {
    pump_once();
    ASSERT_TRUE(worker_->settle_all(std::chrono::seconds(20)));
  }
  ASSERT_TRUE(kept("rank_1"));
  // If list 2 were already kept, the stop would come too late to test a resumed list.
  ASSERT_FALSE(kept("rank_2"));
  // The stop itself: the system's memory is lost, while the stored documents and the recorded
  // mails stay.
  GlobalSysMgr::get_instance()->remove_sys(sys);
  sys.reset();
  ASSERT_EQ(mails_of(7401).size(), 1u) << "list 1's mail went out before the stop";
  EXPECT_TRUE(mails_of(7402).empty());

  // Still before the 00:30 opening, so the new start finds the night unfinished and the activity
  // closed.
  clock_->set(at(kTuesday, 0, 5));
  restart();
  beat(0.0);
  finish_resumed_night();
  EXPECT_FALSE(sys->settlingNight());
  std::vector<std::string> titles;
  for (const auto& m : mails_of(7401)) titles.push_back(m.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"欢乐青铜榜", "欢乐白银榜"})) << "list 1 once, then list 2";
  titles.clear();
  for (const auto& m : mails_of(7402)) titles.push_back(m.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"欢乐白银榜", "白银鱼雷入围"}));
  // One row for list 1 and two for list 2; a repeated list 1 would make it four.
  EXPECT_EQ(world.game_docs(tbl_TorpedoRank).size(), 3u);
  EXPECT_EQ(world.game_docs(tbl_TorpedoGuarantee).size(), 1u);
  EXPECT_FALSE(stored(7401).has_field("sliverTorpedoMaxCoin")) << "the reset ran";
  EXPECT_EQ(sys->getState(), TorpedoActivitySys::kClosed);

  // A start with the night finished settles nothing; the activity opens at 00:30.
  const std::size_t sent = mails_sent();
  // A third start on the same morning, now with every step kept, to show that a finished night is
  // not taken up again.
  clock_->set(at(kTuesday, 0, 10));
  restart();
  beat(3.5);
  beat(0.0);
  EXPECT_FALSE(sys->settlingNight());
  EXPECT_EQ(mails_sent(), sent);
  EXPECT_EQ(sys->getState(), TorpedoActivitySys::kClosed);
  clock_->set(at(kTuesday, 0, 30, 5));
  open();
  EXPECT_EQ(sys->getSelfRankGold(host.find_player(7401) ? host.find_player(7401).get() : add(7401).get(), 1), 0)
      << "on emptied counters";
  // Looked up by Tuesday's own midnight in milliseconds; the settled night stands under Monday's.
  EXPECT_EQ(world.game_docs(tbl_torpedo_settlement, bson_doc().add("day", bson_date{at(kTuesday, 0) * 1000LL})).size(),
            1u)
      << "the opening keeps the new day";
}

TEST_F(TorpedoRankingTest, AShortlistReadThatFailsIsAskedAgainAtTheNextCheckAndPaysOnce) {
  put(player_doc(7501).add("guaranteed_2", 1).add("sliverTorpedoTopCoin", int64_t{700}));
  // Builds the progress of a night whose lists are done and whose shortlist is not, so the start
  // resumes directly at the shortlist. The step names come from the system itself and follow it if
  // they change.
  bson_array_builder done;
  for (const char* step : TorpedoActivitySys::kNightRankSteps) done.push(step);
  world.put_game_doc(tbl_torpedo_settlement,
                     bson_doc().add("day", bson_date{at(kMonday, 0) * 1000LL}).add_array("done", done.doc()));
  clock_->set(at(kTuesday, 0, 5));
  restart();
  // The shortlist's read of the silver torpedo's award, not any other read of the beat.
  world.mongo().fail_next_with("\"guaranteed_2\": 1");
  beat(0.0);
  EXPECT_TRUE(sys->settlingNight()) << "the read failed";
  EXPECT_TRUE(world.log().has_error("shortlist"));
  EXPECT_TRUE(mails_of(7501).empty());
  // Passes the 3 s check at which the failed read is asked again; the failure was for one read, so
  // this one is answered.
  beat(3.5);
  finish_resumed_night();
  EXPECT_FALSE(sys->settlingNight());
  // The failed attempt left no mail and the repeated one sends a single mail.
  ASSERT_EQ(mails_of(7501).size(), 1u);
  EXPECT_EQ(mails_of(7501)[0].title, "白银鱼雷入围");
  EXPECT_TRUE(world.game_docs(tbl_TorpedoRank).empty()) << "the lists' steps were done";
  const auto awards = world.game_docs(tbl_TorpedoGuarantee);
  ASSERT_EQ(awards.size(), 1u);
  // The silver torpedo's best single gold, taken from the stored record before the reset removes
  // it.
  EXPECT_EQ(field(awards[0], "score"), 700.0);
  EXPECT_FALSE(stored(7501).has_field("guaranteed_2"));
}

}  // namespace
}  // namespace torpedo_ranking_test

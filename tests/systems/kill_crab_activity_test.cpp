// The kill-crab activity over the default table set (data/Config/, life stages 1 to 3,
// lotteries 1 and 2, rank rewards to rank 50) with rows of the test's own where a case
// needs fixed harms: the attack and its refusals, the stage walk and its rewards, the
// statistics, the phases and the events heard while open, the harm ranking and its cut
// values, the settlement at the end (final records, reward mails, the records removed), a
// settlement a stop interrupted, the room statistics, and the three requests and the
// overview event through the registry. The schedule is the test's; the clock is set.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fish_activity2.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/base/feature.h"
#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_packets.h"
#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_records.h"
#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_sys.h"
#include "game_brinemor/tables/fish_activitykillcrablifevaluecfg.h"
#include "game_brinemor/tables/fish_activitykillcrablotterycfg.h"
#include "host/host_support.h"
#include "module_world.h"
#include "packet_table_check.h"
#include "proc_requests.h"
#include "seating_fixture.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/tool_helper.h"

namespace kill_crab_activity_test {
namespace {

using fish_kill_crab::AttackCrabResult;

// The event number SetUp subscribes to. Its payload is a run of 4-byte ints, and SetUp keeps the
// ones whose first int is 51.
constexpr int kEventStatistics = 10;
constexpr int32_t kCrabItem = 77;
constexpr int32_t kGold = 1;
constexpr int32_t kDiamond = 2;
// Test lottery rows: 5 costs 2 of item 77 and always deals 50; 6 deals 1450000 (stages 1,
// 2 and 3 twice... see the cases); 3 counts in no daily counter.
constexpr int32_t kSmallHarm = 5;
constexpr int32_t kHugeHarm = 6;
constexpr int32_t kOtherLottery = 3;

// Local time in March 2026. The fixture sets its clock to at(10, 12), noon of the 10th, so at(9,
// 0) is the midnight that began the day before.
time_t at(int day, int hour, int minute = 0, int second = 0) {
  return module_test::local_time(2026, 3, day, hour, minute, second);
}

// The schedule the test opens and closes.
class test_schedule final : public activity_schedule {
 public:
  // Answers for the one activity id under test. A query with another id is told closed even while
  // open is true.
  bool isActivityOpen(int32_t id) const override { return open && id == KillCrabActivitySys::kActivityId; }
  // When closed it returns false and leaves start and end as the caller had them. The times come
  // from from and to, which stay 0 unless a test sets them.
  bool span(int32_t id, int64_t& start, int64_t& end) const override {
    if (!isActivityOpen(id)) return false;
    start = from;
    end = to;
    return true;
  }
  bool open = false;
  int64_t from = 0;
  int64_t to = 0;
};

// One statistics event as the host sees it.
struct stat_event {
  // The second int tells the reports apart: the cases expect 13 for an attack, 11 for a draw and 8
  // for the room statistics.
  std::vector<int> ints;
  std::map<int32_t, int32_t> kills;  // the kill counts of an attack report
};

// Leaves nothing to chance: there is one award, so any draw gives 3 of kDiamond, and the lowest
// and highest harm are equal, so the harm is exact. Cases that need other harms edit the row in
// the table afterwards.
Fish_ActivityKillCrabLotteryCFGData lottery_row(int32_t id, int32_t cost, int32_t harm) {
  Fish_ActivityKillCrabLotteryCFGData row{};
  row.mID = id;
  row.mCostItemCount = cost;
  row.mAwardItemIDs = {kDiamond};
  row.mAwardItemCounts = {3};
  row.mAwardWeight = {1};
  row.mHarmValueMin = harm;
  row.mHarmValueMax = harm;
  return row;
}

// Each test gets a freshly registered system, empty player and rank tables, and a clock set to
// noon of the 10th. Tests drive time by passing seconds to heartbeat, while the set clock supplies
// the date.
class KillCrabTest : public seating_test::DefaultSetSeatingTest {
 protected:
  void SetUp() override {
    DefaultSetSeatingTest::SetUp();
    clock_ = std::make_unique<module_test::ScopedClock>(at(10, 12));
    // The settlement depends on this flag, as the case for a non-default server shows, so each
    // test starts with it true.
    set_default_server(true);
    world.clear_game(tbl_brinemorActivityKillCrabPlayer);
    world.clear_game(tbl_brinemorActivityKillCrabRank);
    auto& lotteries = Fish_ActivityKillCrabLotteryCFG::instance()->getMapData();
    lotteries[kSmallHarm] = lottery_row(kSmallHarm, 2, 50);
    lotteries[kHugeHarm] = lottery_row(kHugeHarm, 1, 1450000);
    lotteries[kOtherLottery] = lottery_row(kOtherLottery, 1, 50);
    // The host's mail list may already hold entries, so its length is kept here and new_mails
    // returns what was appended after it.
    mails_before_ = host.mails().size();
    stats_handle_ = host.get_event_manager()->subscribe(
        kEventStatistics, [this](CMemoryBuffer* buffer, CEvent*, void*, void* b, void*) {
          // The reading is done on a copy, so this handler neither rewinds nor reads the buffer
          // the host passed in.
          CMemoryBuffer copy(*buffer);
          copy.rewind();
          stat_event e;
          // Four bytes make one int, so a payload of 12 bytes gives three entries.
          for (int i = 0; i < copy.getSize() / 4; ++i) e.ints.push_back(copy.readInt());
          // The pointer b carries no type, so it is cast to the kill map just for the 51, 13
          // report with b set. The map is copied, because the pointer is not relied on after the
          // handler returns.
          if (e.ints.size() >= 2 && e.ints[0] == 51 && e.ints[1] == 13 && b) {
            e.kills = *static_cast<const std::map<int32_t, int32_t>*>(b);
          }
          // Events with another first int are dropped, so a test can compare the size of stats
          // directly with the number of activity reports it expects.
          if (!e.ints.empty() && e.ints[0] == 51) stats.push_back(e);
        });
    // Comes last, so that the system's init runs with the tables cleared, the test rows in place
    // and the statistics already heard.
    sys = restart();
  }
  void TearDown() override {
    (void)host.get_event_manager()->unsubscribe(kEventStatistics, stats_handle_);
    // The manager is a process-wide singleton, so dropping sys alone would leave the system
    // registered for the next test.
    GlobalSysMgr::get_instance()->remove_sys(sys);
    sys.reset();
    auto& lotteries = Fish_ActivityKillCrabLotteryCFG::instance()->getMapData();
    // The lottery table is shared by the whole process. The test rows go, and with them any edits
    // a case made to their harms; the default lotteries 1 and 2 stay.
    for (int32_t id : {kSmallHarm, kHugeHarm, kOtherLottery}) lotteries.erase(id);
    clock_.reset();
    // The non-default server case sets this flag to false, and it would otherwise carry over into
    // later tests.
    set_default_server(true);
    DefaultSetSeatingTest::TearDown();
  }

  // A new system, as after a start: registered, its init run, on the test's schedule.
  boost::shared_ptr<KillCrabActivitySys> restart() {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    // The old system is taken out before the new one is registered, so the manager does not hold
    // two of one type. On the call from SetUp there may be none to remove.
    if (auto old = systems.find_sys(KillCrabActivitySys::sys_type())) systems.remove_sys(old);
    auto made = boost::make_shared<KillCrabActivitySys>();
    systems.regedit_sys(made);
    made->init();
    // The system gets a pointer to the fixture's own schedule, so a restarted system sees the same
    // open flag and span as the one before it. It must be set before the first heartbeat, which
    // may ask for it.
    made->setSchedule(&schedule);
    return made;
  }
  // The closed state's check (more than 3 s) and the switch it asks for.
  void check() {
    // The first beat passes the 3 s limit and asks for the switch. The second adds no time and
    // lets the switch happen.
    sys->heartbeat(3.5);
    sys->heartbeat(0.0);
  }
  void open() {
    schedule.open = true;
    check();
    // A failed ASSERT in a helper returns from the helper, not from the test that called it, so
    // the test would go on after this failure.
    ASSERT_EQ(sys->getState(), KillCrabActivitySys::kOpen);
  }
  // The open state's minute check: the end when the schedule dropped the activity.
  void minute() {
    sys->heartbeat(60.5);
    sys->heartbeat(0.0);  // ended: settled, closed
    sys->heartbeat(0.0);
  }
  // A player of the lobby holding `crab_items` of item 77, his record cached.
  fish_space::logic_player* crab_player(int64_t id, int64_t crab_items) {
    // The host player is also kept in hosts, so a test can later send him requests or read his
    // replies by id.
    auto host_player = add(id);
    hosts[id] = host_player;
    fish_space::logic_player* p = player(id).get();
    EXPECT_NE(p, nullptr);
    // The failure is already recorded by the line above. Callers assert on the returned pointer,
    // which ends the test instead of using null.
    if (!p) return nullptr;
    // A count of 0 skips the grant, which gives the cases a player who holds none of the item.
    if (crab_items > 0) {
      EXPECT_TRUE(p->add_item(kCrabItem, crab_items, 1, ""));
    }
    (void)sys->getOrLoadCrabPlayer(host_player.get());
    return p;
  }
  std::vector<host::recorded_mail> new_mails() const {
    return {host.mails().begin() + static_cast<std::ptrdiff_t>(mails_before_), host.mails().end()};
  }
  // A stored record of the player with the harm (and his name, unless without_id).
  void stored_record(int32_t id, int32_t harm, bool without_id = false) {
    bson_doc doc;
    // Without playerId the document still has a harm and takes part in the sorting, but it names
    // no player to list.
    if (!without_id) doc.add("playerId", id);
    // Stage 2 with 7 life left differs from a fresh record, which starts at stage 1 with 100000,
    // so a test can tell a loaded record from a new one.
    doc.add("nickName", "n" + std::to_string(id)).add("harmValue", harm).add("curLifeId", 2).add("curLifeValue", 7);
    world.put_game_doc(tbl_brinemorActivityKillCrabPlayer, doc);
  }
  std::vector<int32_t> ranked_ids() const {
    std::vector<int32_t> ids;
    for (const auto& e : sys->getRankList()) ids.push_back(e->playerId);
    return ids;
  }
  // Reads the stored rank numbers, not the positions in the list. The two differ when a rebuild
  // leaves a gap, as in 1, 3.
  std::vector<int> ranks() const {
    std::vector<int> r;
    for (const auto& e : sys->getRankList()) r.push_back(e->rank);
    return r;
  }
  // The four cut values in index order. Index 0 follows rank 5 and index 1 rank 10, or the last
  // entry when the list ends sooner; an index not yet reached reads 0.
  std::vector<int32_t> thresholds() const {
    return {sys->getThresholdValue(0), sys->getThresholdValue(1), sys->getThresholdValue(2),
            sys->getThresholdValue(3)};
  }

  // Declared before sys, so it is destroyed after it: the system holds a pointer to this object.
  test_schedule schedule;
  boost::shared_ptr<KillCrabActivitySys> sys;
  std::map<int64_t, boost::shared_ptr<host::host_player>> hosts;  // crab_player's
  std::vector<stat_event> stats;

 private:
  std::unique_ptr<module_test::ScopedClock> clock_;
  std::size_t mails_before_ = 0;
  int stats_handle_ = 0;
};

// ---- the attack ------------------------------------------------------------------------------

TEST_F(KillCrabTest, RefusedAttacksGiveAndTakeNothing) {
  struct refusal {
    const char* name;
    bool open;
    int32_t lottery;
    int64_t held;
    int expected;
  };
  // An attack that cannot take place gives 0, and a shortage of the item gives 86. Row 5 costs 2,
  // so holding 1 is one short.
  const refusal cases[] = {
      {"closed", false, 1, 5, 0},
      {"unknown lottery", true, 9, 5, 0},
      {"too few of item 77", true, kSmallHarm, 1, 86},
      {"none at all", true, 1, 0, 86},
  };
  int64_t id = 8100;
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.name);
    schedule.open = c.open;
    // The first case stays closed and the second opens the activity. In the later ones it is
    // already open, and check merely adds 3.5 s each time, well short of the minute check.
    check();
    // A new id for each case, so that no items or harm carry over from the case before.
    fish_space::logic_player* p = crab_player(++id, c.held);
    ASSERT_TRUE(p);
    const int64_t gold = p->get_gold();
    AttackCrabResult out;
    EXPECT_EQ(sys->attackCrab(p, c.lottery, &out), c.expected);
    EXPECT_EQ(p->get_item_count(kCrabItem), c.held);
    EXPECT_EQ(p->get_gold(), gold);
    EXPECT_EQ(out.harmValue, 0);
    EXPECT_TRUE(out.kills.empty());
    // In the closed case no record is cached, so the harm is checked just where a record exists.
    if (auto record = sys->getCrabPlayer(static_cast<int32_t>(id))) {
      EXPECT_EQ(record->harmValue->get(), 0);
    }
  }
  EXPECT_EQ(sys->attackCrab(nullptr, 1, nullptr), 0) << "no player";
  // A refusal must also stay silent: no attack report and no draw report for any of the calls
  // above.
  EXPECT_TRUE(stats.empty());
}

TEST_F(KillCrabTest, AnAttackWithExactlyTheCostDealsHarmWithinTheRangeAndFiresBothStatistics) {
  open();
  // One item is exactly the price of lottery 1, so this covers the lower edge of the cost check,
  // and the count must end at 0.
  fish_space::logic_player* p = crab_player(8201, 1);
  ASSERT_TRUE(p);
  AttackCrabResult out;
  ASSERT_EQ(sys->attackCrab(p, 1, &out), 1);
  EXPECT_EQ(p->get_item_count(kCrabItem), 0);
  const auto* lottery = Fish_ActivityKillCrabLotteryCFG::instance()->getData(1);
  ASSERT_TRUE(lottery);
  // Lottery 1 is a default row with a range, so the harm cannot be named in advance. The later
  // checks work from the value the attack returned.
  EXPECT_GE(out.harmValue, lottery->mHarmValueMin);
  EXPECT_LE(out.harmValue, lottery->mHarmValueMax);
  EXPECT_FALSE(out.isDie) << "stage 1 holds 100000";
  EXPECT_EQ(out.preLifeId, 1);
  EXPECT_EQ(out.curLifeId, 1);
  EXPECT_EQ(out.curLife, 100000 - out.harmValue);
  // Finds which award row was drawn by matching both id and count. The draw report must carry this
  // index as its fifth int.
  int index = -1;
  for (std::size_t i = 0; i < lottery->mAwardItemIDs.size(); ++i) {
    if (lottery->mAwardItemIDs[i] == out.rewardId && lottery->mAwardItemCounts[i] == out.rewardCount) {
      index = static_cast<int>(i);
    }
  }
  ASSERT_GE(index, 0) << "a reward of the lottery";
  auto record = sys->getCrabPlayer(8201);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->harmValue->get(), out.harmValue);
  EXPECT_EQ(record->dailyLotterCount1->get(), 1);
  ASSERT_EQ(stats.size(), 2u);
  // The order matters: the attack report comes first, with the gold from kills as its third int,
  // and the draw report follows it.
  EXPECT_EQ(stats[0].ints, (std::vector<int>{51, 13, 0})) << "no stage died: 0";
  EXPECT_TRUE(stats[0].kills.empty());
  // The draw report has six ints, of which the first five are compared: 51, 11, the player, the
  // lottery and the award index.
  ASSERT_EQ(stats[1].ints.size(), 6u);
  EXPECT_EQ(std::vector<int>(stats[1].ints.begin(), stats[1].ints.begin() + 5),
            (std::vector<int>{51, 11, 8201, 1, index}));
}

TEST_F(KillCrabTest, AHarmAcrossSeveralStagesKillsEachAndPaysEachStagesRewardsTimesItsCount) {
  open();
  fish_space::logic_player* p = crab_player(8301, 1);
  ASSERT_TRUE(p);
  const int64_t gold = p->get_gold();
  const int64_t diamonds = p->get_item_count(kDiamond);
  const int64_t torpedoes = p->get_item_count(24);
  // 1450000 = stage 1 (100000) + stage 2 (300000) + stage 3 (1000000) + 50000 into stage 3
  // again, whose NextLife 0 restores it: 1, 2 and 3 once each.
  AttackCrabResult out;
  ASSERT_EQ(sys->attackCrab(p, kHugeHarm, &out), 1);
  EXPECT_TRUE(out.isDie);
  EXPECT_EQ(out.kills, (std::map<int32_t, int32_t>{{1, 1}, {2, 1}, {3, 1}}));
  EXPECT_EQ(out.preLifeId, 1);
  EXPECT_EQ(out.curLifeId, 3) << "the last stage repeats";
  EXPECT_EQ(out.curLife, 1000000 - 50000);
  // Stages 1, 2 and 3 pay 10000, 30000 and 100000 gold. The draw pays diamonds, so the gold comes
  // from the kills alone.
  EXPECT_EQ(p->get_gold(), gold + 10000 + 30000 + 100000);
  EXPECT_EQ(p->get_item_count(kDiamond), diamonds + 3 + 10) << "the draw's 3 and stage 2's 10";
  EXPECT_EQ(p->get_item_count(24), torpedoes + 1);

  // Stage 3 killed twice more in one attack: counted twice, paid twice, the id kept.
  EXPECT_TRUE(p->add_item(kCrabItem, 1, 1, ""));
  // The row is edited in place for the second attack. With 950000 life left, 1950000 harm ends the
  // stage once with 950000, then takes the restored 1000000 exactly.
  Fish_ActivityKillCrabLotteryCFG::instance()->getMapData()[kHugeHarm].mHarmValueMin = 1950000;
  Fish_ActivityKillCrabLotteryCFG::instance()->getMapData()[kHugeHarm].mHarmValueMax = 1950000;
  AttackCrabResult twice;
  const int64_t before = p->get_gold();
  // Drops the two reports of the first attack, so that index 0 below is the attack report of the
  // second.
  stats.clear();
  ASSERT_EQ(sys->attackCrab(p, kHugeHarm, &twice), 1);
  EXPECT_EQ(twice.kills, (std::map<int32_t, int32_t>{{3, 2}}));
  EXPECT_EQ(twice.preLifeId, 3);
  EXPECT_EQ(twice.curLifeId, 3);
  // Comes to 1000000: the harm runs out just as the stage dies for the second time, so the stage
  // stands at full life and not at 0.
  EXPECT_EQ(twice.curLife, 950000 - 1950000 + 2000000);
  EXPECT_EQ(p->get_gold(), before + 200000);
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(stats[0].kills, (std::map<int32_t, int32_t>{{3, 2}}));
  EXPECT_EQ(stats[0].ints.size(), 3u);
  EXPECT_GT(stats[0].ints[2], 0) << "the kill gold";
}

TEST_F(KillCrabTest, LotteryTwoCountsInItsCounterAndAnotherLotteryInNeither) {
  open();
  fish_space::logic_player* p = crab_player(8401, 20);
  ASSERT_TRUE(p);
  AttackCrabResult a;
  AttackCrabResult b;
  ASSERT_EQ(sys->attackCrab(p, 2, &a), 1);
  ASSERT_EQ(sys->attackCrab(p, kOtherLottery, &b), 1);
  auto record = sys->getCrabPlayer(8401);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->dailyLotterCount1->get(), 0);
  EXPECT_EQ(record->dailyLotterCount2->get(), 1);
  // Lottery 2 costs 10 and the test row 1, so 9 of the 20 are left. The counters differ between
  // lotteries, but the price is taken from both.
  EXPECT_EQ(p->get_item_count(kCrabItem), 20 - 10 - 1);
}

// ---- records and phases ------------------------------------------------------------------------

TEST_F(KillCrabTest, OpeningSubscribesTheEventsAndARecordEnteringReadsItsStoredStage) {
  stored_record(8501, 1234);
  EXPECT_FALSE(sys->getCrabPlayer(8501)) << "closed";
  auto host_player = add(8501);
  EXPECT_FALSE(sys->getCrabPlayer(8501)) << "entered while closed: no record";
  open();
  EXPECT_FALSE(sys->getCrabPlayer(8501)) << "online before the opening: not cached";
  // The ranking is built from the stored records, so a player can be ranked while his own record
  // is not in the cache.
  EXPECT_EQ(ranked_ids(), (std::vector<int32_t>{8501})) << "the ranking rebuilt";

  add(8502);
  auto entered = sys->getCrabPlayer(8502);
  ASSERT_TRUE(entered) << "an entry while open";
  EXPECT_EQ(entered->curLifeId->get(), 1) << "no stored record: the first stage";
  EXPECT_EQ(entered->curLifeValue->get(), 100000);

  // With no database worker set, the read is answered within the call, so the record can be used
  // at once. The case with a worker below shows the other path.
  auto record = sys->getOrLoadCrabPlayer(host_player.get());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->harmValue->get(), 1234);
  EXPECT_EQ(record->curLifeId->get(), 2);
  EXPECT_EQ(record->curLifeValue->get(), 7);
  // The stored document has the nickname n8501, but the cached record takes the name from the host
  // player.
  EXPECT_EQ(record->nickName->get(), host_player->get_nickname()) << "the current name";

  // A leave stores and drops the record.
  record->harmValue->set(1300);
  play::fire(play::player_left{8501});
  EXPECT_FALSE(sys->getCrabPlayer(8501));
  const auto docs = world.game_docs(tbl_brinemorActivityKillCrabPlayer, bson_doc().add("playerId", 8501));
  // One document means the stored record was updated and no second one was added beside it.
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(module_test::number_of(docs[0], "harmValue"), 1300);
}

TEST_F(KillCrabTest, ARecordStillLoadingRefusesTheAttackAndItsInformationWaitsForIt) {
  stored_record(8601, 40);
  open();
  fish_space::logic_player* p = crab_player(8601, 0);
  ASSERT_TRUE(p);
  // The schedule stays open, so the next open brings the activity back with an empty cache, and
  // the record must be read from the database again.
  sys->closeActivity();  // forgets the cached record
  open();
  EXPECT_TRUE(p->add_item(kCrabItem, 3, 1, ""));
  db_game* db = db_game::get_instance();
  auto worker = std::make_unique<db_worker>(*db);
  worker->start();
  // From here on reads go through the worker and their answers arrive later, which gives the test
  // a span in which the record is still loading.
  db->set_worker(worker.get());
  const auto host_player = hosts.at(8601);
  // Starts the read. The information cannot be sent yet, so it is held and goes out when the
  // record arrives.
  sys->sendCrabInfo(host_player.get());
  EXPECT_TRUE(proc_test::replies<fish_protocols::packetl2c_syn_crab_info>(*host_player).empty()) << "read first";
  AttackCrabResult out;
  EXPECT_EQ(sys->attackCrab(p, 1, &out), 0) << "its read under way";
  EXPECT_TRUE(sys->isLoading(8601));
  // The attack was turned away before the price was taken.
  EXPECT_EQ(p->get_item_count(kCrabItem), 3);
  ASSERT_TRUE(worker->settle_all(std::chrono::seconds(20)));
  // Waits in steps of 5 ms, at most 200 times, so about one second at worst.
  for (int i = 0; i < 200 && worker->waiting() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The pump runs on the test's own thread. After it the record counts as loaded and the held
  // information has been sent.
  worker->pump();
  EXPECT_FALSE(sys->isLoading(8601));
  const auto infos = proc_test::replies<fish_protocols::packetl2c_syn_crab_info>(*host_player);
  ASSERT_EQ(infos.size(), 1u) << "sent at the answer";
  EXPECT_EQ(infos[0].curlifeid(), 2) << "the stored stage";
  EXPECT_EQ(infos[0].curlifevalue(), 7);
  EXPECT_EQ(sys->attackCrab(p, 1, &out), 1) << "once read";
  // The database lets go of the worker before it is stopped, so no later read is handed to a
  // stopped worker.
  db->set_worker(nullptr);
  worker->stop();
}

// ---- ranking -----------------------------------------------------------------------------------

TEST_F(KillCrabTest, AFullListTakesANewcomerOnlyAboveItsLastAndRenumbersEveryRank) {
  const int32_t capacity = sys->rankCapacity();
  ASSERT_EQ(capacity, 50);
  // Harms run from 1000 for player 9000 up to 1490 for 9049, which fills the list exactly.
  for (int32_t i = 0; i < capacity; ++i) stored_record(9000 + i, 1000 + 10 * i);
  open();
  ASSERT_EQ(sys->getRankList().size(), 50u);
  EXPECT_EQ(ranked_ids().back(), 9000) << "the lowest harm last";

  fish_space::logic_player* p = crab_player(8701, 10);
  ASSERT_TRUE(p);
  auto record = sys->getCrabPlayer(8701);
  ASSERT_TRUE(record);
  // The same harm as player 9000 in last place. A tie does not displace him, and rank 0 means not
  // on the list.
  record->harmValue->set(1000);  // not above the last
  sys->updateRank(*record);
  EXPECT_EQ(sys->getPlayerRank(8701), 0);
  EXPECT_EQ(sys->getRankList().size(), 50u);

  // One more than the last entry is enough to enter, but still below the 1010 of player 9001, so
  // the newcomer takes place 50 and 9000 drops out.
  record->harmValue->set(1001);
  sys->updateRank(*record);
  EXPECT_EQ(sys->getPlayerRank(8701), 50) << "replaces the last";
  EXPECT_EQ(sys->getPlayerRank(9000), 0);

  // Lifted above every other: first, and every rank renumbered.
  record->harmValue->set(100000);
  sys->updateRank(*record);
  EXPECT_EQ(ranked_ids().front(), 8701);
  std::vector<int> expected;
  for (int r = 1; r <= 50; ++r) expected.push_back(r);
  EXPECT_EQ(ranks(), expected);
  // Player 9001 has the lowest harm left, 1010, and moves from 49 to 50 as the newcomer goes to
  // the top.
  EXPECT_EQ(sys->getPlayerRank(9001), 50);
}

TEST_F(KillCrabTest, SevenEntriesSetTheFirstTwoCutValuesAndLeaveTheOthers) {
  // Ranks 1 to 7 get harms 700 down to 100, so rank 5 holds 300 and rank 7, the last, holds 100.
  for (int32_t i = 1; i <= 7; ++i) stored_record(9100 + i, 800 - 100 * i);  // 700 .. 100
  open();
  EXPECT_EQ(thresholds(), (std::vector<int32_t>{300, 100, 0, 0})) << "rank 5's and rank 7's harm";
  // A list of 7 then of 4 leaves the earlier values standing.
  world.clear_game(tbl_brinemorActivityKillCrabPlayer);
  for (int32_t i = 1; i <= 4; ++i) stored_record(9100 + i, 900 - 100 * i);
  // The activity is already open, so the ranking is rebuilt by a direct call after the stored
  // records changed.
  sys->buildRank();
  EXPECT_EQ(sys->getRankList().size(), 4u);
  // The harms are now 800, 700, 600 and 500. Index 0 takes the last entry's 500, and index 1 keeps
  // 100 from the longer list, since four entries do not reach past rank 5.
  EXPECT_EQ(thresholds(), (std::vector<int32_t>{500, 100, 0, 0}));
}

TEST_F(KillCrabTest, ARebuildLeavesAGapForARecordWithoutPlayerAndStopsAtTheFirstWithoutHarm) {
  stored_record(9201, 900);
  stored_record(9202, 800, true);
  stored_record(9203, 700);
  // A harm of 0 sorts after the others, and the walk ends there, so this player gets no rank at
  // all.
  world.put_game_doc(tbl_brinemorActivityKillCrabPlayer, bson_doc().add("playerId", 9204).add("harmValue", 0));
  open();
  EXPECT_EQ(ranked_ids(), (std::vector<int32_t>{9201, 9203}));
  // The record without an id uses up rank 2 although it is not listed, so player 9203 is third and
  // not second.
  EXPECT_EQ(ranks(), (std::vector<int>{1, 3}));
}

// ---- the end -------------------------------------------------------------------------------------

TEST_F(KillCrabTest, TheEndSettlesWithFinalRecordsAndKeyedMailsAndRemovesTheRecords) {
  stored_record(9301, 5000);
  stored_record(9302, 3000);
  open();
  fish_space::logic_player* p = crab_player(9303, 1);
  ASSERT_TRUE(p);
  // An attack 5 s before the end counts.
  sys->heartbeat(45.0);
  AttackCrabResult out;
  // The 1450000 harm puts player 9303 ahead of the stored 5000 and 3000, so the settlement must
  // include an attack made just before the end.
  ASSERT_EQ(sys->attackCrab(p, kHugeHarm, &out), 1);
  schedule.open = false;
  // The first minute check comes 50 s after the opening. With the 45 s above this beat makes 50.5
  // s, enough to find the schedule closed; the two zero beats then settle and close.
  sys->heartbeat(5.5);  // the minute check asks for the end
  sys->heartbeat(0.0);
  sys->heartbeat(0.0);
  EXPECT_EQ(sys->getState(), KillCrabActivitySys::kClosed);

  const auto finals = world.game_docs(tbl_brinemorActivityKillCrabRank);
  ASSERT_EQ(finals.size(), 3u);
  std::map<int, double> by_rank;
  for (const bson_doc& doc : finals) {
    by_rank[static_cast<int>(module_test::number_of(doc, "rank"))] = module_test::number_of(doc, "playerId");
    // The time is the midnight that began the 9th, in milliseconds, while the clock stands at noon
    // on the 10th.
    EXPECT_EQ(module_test::number_of(doc, "genTime"), static_cast<double>(at(9, 0)) * 1000) << "yesterday";
  }
  EXPECT_EQ(by_rank, (std::map<int, double>{{1, 9303}, {2, 9301}, {3, 9302}}));

  const auto mails = new_mails();
  ASSERT_EQ(mails.size(), 3u);
  std::map<int32_t, std::string> keys;
  for (const auto& m : mails) keys[m.player_id] = m.key;
  // The key is made from the rank and not from the player. The map is ordered by player id, and
  // the count of three above rules out a second mail to one player.
  EXPECT_EQ(keys, (std::map<int32_t, std::string>{
                      {9303, "room_6_rank_1"}, {9301, "room_6_rank_2"}, {9302, "room_6_rank_3"}}));
  for (const auto& m : mails) {
    EXPECT_EQ(m.kind, KillCrabActivitySys::kReason);
    ASSERT_EQ(m.items.size(), 2u);
  }
  EXPECT_TRUE(world.game_docs(tbl_brinemorActivityKillCrabPlayer).empty()) << "removed after the read";
  EXPECT_FALSE(sys->getCrabPlayer(9303)) << "cache cleared";
  EXPECT_TRUE(sys->getRankList().empty());
  add(9304);
  EXPECT_FALSE(sys->getCrabPlayer(9304)) << "events unsubscribed";
}

TEST_F(KillCrabTest, ANonDefaultServerStoresItsRecordsAtTheEndAndSettlesNothing) {
  // Set before the opening, so the activity runs from start to end as on a server that is not the
  // default one.
  set_default_server(false);
  stored_record(9401, 5000);
  open();
  fish_space::logic_player* p = crab_player(9402, 1);
  ASSERT_TRUE(p);
  AttackCrabResult out;
  ASSERT_EQ(sys->attackCrab(p, 1, &out), 1);
  schedule.open = false;
  minute();
  EXPECT_EQ(sys->getState(), KillCrabActivitySys::kClosed);
  EXPECT_TRUE(world.game_docs(tbl_brinemorActivityKillCrabRank).empty());
  EXPECT_TRUE(new_mails().empty());
  const auto docs = world.game_docs(tbl_brinemorActivityKillCrabPlayer);
  // Player 9401 was stored by the test, and 9402 had just a cached record, which the end had to
  // write out.
  EXPECT_EQ(docs.size(), 2u) << "stored, nothing removed";
}

// A stop between the mails and the final records: the next start's first closed check
// settles again, the mails keep their keys (one document each at the host) and the
// records go.
TEST_F(KillCrabTest, ASettlementAStopInterruptedIsSettledAtTheNextStart) {
  stored_record(9501, 5000);
  stored_record(9502, 3000);
  sys = restart();  // started after the activity ended, its records unsettled
  // The schedule is closed throughout this test, so the 3.5 s reach the closed check without the
  // activity ever opening.
  check();
  EXPECT_EQ(sys->getState(), KillCrabActivitySys::kClosed);
  const auto mails = new_mails();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].key, "room_6_rank_1");
  EXPECT_EQ(world.game_docs(tbl_brinemorActivityKillCrabRank).size(), 2u);
  EXPECT_TRUE(world.game_docs(tbl_brinemorActivityKillCrabPlayer).empty());

  // Settled: a further start mails nothing.
  stored_record(9503, 100);  // a record the removal missed
  sys = restart();
  check();
  // The count is for the whole test, so 2 means the third player got no mail, although his
  // leftover record was removed.
  EXPECT_EQ(new_mails().size(), 2u);
  EXPECT_TRUE(world.game_docs(tbl_brinemorActivityKillCrabPlayer).empty());
}

// ---- room statistics -----------------------------------------------------------------------------

TEST_F(KillCrabTest, RoomStatisticsAreReportedAtTheMinuteCheckOnlyAfterAnAdditionWithTheNewAmounts) {
  open();
  stats.clear();
  // Room 1, a fish with id 1000 and an income of 700. Fish 1001 further down counts as well, while
  // fish 3 does not.
  play::fire(play::fish_destroyed{1, 1000, 0, 700});
  play::fire(play::fish_destroyed{1, 3, 0, 500});  // not a crab fish
  sys->heartbeat(30.0);
  EXPECT_TRUE(stats.empty()) << "the first check comes 50 s after the opening";
  // Makes 55 s since the opening, past the first check at 50 s, so the additions so far are
  // reported once.
  sys->heartbeat(25.0);
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0].ints, (std::vector<int>{51, 8}));
  const auto first = world.log_docs("pumpKillCrabRoomConsume", bson_doc().add("roomId", 1));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(module_test::number_of(first[0], "income"), 700);

  sys->heartbeat(61.0);
  EXPECT_EQ(stats.size(), 1u) << "nothing added";
  play::fire(play::fish_destroyed{1, 1001, 0, 300});
  sys->heartbeat(61.0);
  ASSERT_EQ(stats.size(), 2u);
  const auto second = world.log_docs("pumpKillCrabRoomConsume", bson_doc().add("roomId", 1));
  ASSERT_EQ(second.size(), 1u);
  // Still one document for the room. The second report raised its income from 700 to 1000; adding
  // the running total again would have given 1700.
  EXPECT_EQ(module_test::number_of(second[0], "income"), 1000) << "only the new 300 added";
}

// ---- the requests --------------------------------------------------------------------------------

using attack_reply = fish_protocols::packetl2c_req_attack_crab_result;
using rank_reply = fish_protocols::packetl2c_req_crab_harm_rank_result;
using info_reply = fish_protocols::packetl2c_syn_crab_info;

// Name, packet id and whether a handler is expected: true for the three requests, false for the
// replies. The rows are in filing order, which the test below compares.
const expected_packet kPackets[] = {
    {"packetc2l_req_attack_crab", 10181, true},
    {"packetl2c_req_attack_crab_result", 16173, false},
    {"packetc2l_req_crab_harm_rank", 10212, true},
    {"packetl2c_req_crab_harm_rank_result", 16212, false},
    {"packetc2l_get_crab_info", 10180, true},
    {"packetl2c_syn_crab_info", 16174, false},
};

// The attackop field carries the lottery id, so the values sent are the same ones the direct
// attackCrab calls use.
boost::shared_ptr<fish_protocols::packetc2l_req_attack_crab> attack_request(int32_t op) {
  auto msg = boost::make_shared<fish_protocols::packetc2l_req_attack_crab>();
  msg->set_attackop(op);
  return msg;
}

class KillCrabPackets : public KillCrabTest {
 protected:
  // The life table is shared by the process as well. Erasing by key is harmless in the tests that
  // never added the extra stage.
  void TearDown() override {
    Fish_ActivityKillCrabLifeValueCFG::instance()->getMapData().erase(kExtraLife);
    KillCrabTest::TearDown();
  }
  template <class R>
  std::size_t count(const host::host_player& host) const {
    return proc_test::replies<R>(host).size();
  }
  // Dispatches the request, expects true and exactly one reply of type R, and returns it.
  template <class R, class M>
  R answer(const boost::shared_ptr<host::host_player>& host, const boost::shared_ptr<M>& msg) {
    // Counted before the request, so that earlier replies of the same type to this player do not
    // matter.
    const std::size_t before = count<R>(*host);
    EXPECT_TRUE(proc_test::request<M>(host, msg));
    const std::vector<R> all = proc_test::replies<R>(*host);
    EXPECT_EQ(all.size(), before + 1) << "one reply";
    // When there is not exactly one new reply, an empty R comes back. The caller's checks then
    // fail on its fields instead of reading the end of an empty list.
    return all.size() == before + 1 ? all.back() : R();
  }
  static constexpr int32_t kExtraLife = 5;
};

TEST_F(KillCrabPackets, TheFamilysSixLinesAreFiledInOrderWithTheirFactories) {
  int handled = 0;
  EXPECT_EQ(check_filed(kPackets, "a reply", handled), std::vector<std::string>());
  // Three of the six lines have a handler, one for each request.
  EXPECT_EQ(handled, 3);
  std::vector<int> listed;
  for (const packet_line& line : kill_crab_activity_packet_lines()) listed.push_back(line.packet_id);
  std::vector<int> expected;
  for (const expected_packet& line : kPackets) expected.push_back(line.id);
  EXPECT_EQ(listed, expected);
}

TEST_F(KillCrabPackets, TheAttackReplyCarriesTheOutcomeOnlyOnSuccess) {
  open();
  auto host_player = add(9601);
  // Too few of item 77: 86, and nothing else.
  attack_reply refused = answer<attack_reply>(host_player, attack_request(1));
  EXPECT_EQ(refused.result(), 86);
  // The presence of the field is tested and not its value, because an unset field would read as 0
  // just like a field set to 0.
  EXPECT_FALSE(refused.has_attackop());
  EXPECT_FALSE(refused.has_harmvalue());
  EXPECT_EQ(refused.killlist_size(), 0);

  // Stage 5 dies once into stage 3, which dies twice: [3, 3, 5].
  Fish_ActivityKillCrabLifeValueCFGData extra{};
  extra.mID = kExtraLife;
  extra.mLifeValue = 10;
  extra.mRewardItem = {kGold};
  extra.mRewardCount = {1};
  extra.mNextLife = 3;
  Fish_ActivityKillCrabLifeValueCFG::instance()->getMapData()[kExtraLife] = extra;
  auto& huge = Fish_ActivityKillCrabLotteryCFG::instance()->getMapData()[kHugeHarm];
  // 10 ends stage 5, and 2000000 ends stage 3 twice with nothing left over, so stage 3 stands at
  // its full 1000000 afterwards.
  huge.mHarmValueMin = huge.mHarmValueMax = 10 + 2 * 1000000;
  auto record = sys->getOrLoadCrabPlayer(host_player.get());
  ASSERT_TRUE(record);
  // The cached record is put straight onto the extra stage, since no default stage leads to it.
  record->curLifeId->set(kExtraLife);
  record->curLifeValue->set(10);
  // One item pays for the large attack and the other for the small one further down.
  ASSERT_TRUE(player(9601)->add_item(kCrabItem, 2, 1, ""));
  attack_reply killed = answer<attack_reply>(host_player, attack_request(kHugeHarm));
  EXPECT_EQ(killed.result(), 1);
  EXPECT_EQ(killed.attackop(), kHugeHarm);
  // The reply lists one entry for each kill, in rising order of stage id, where the attack result
  // holds counts: two of stage 3 and one of stage 5 become 3, 3, 5.
  EXPECT_EQ(std::vector<int32_t>(killed.killlist().begin(), killed.killlist().end()),
            (std::vector<int32_t>{3, 3, 5}));
  EXPECT_TRUE(killed.isdie());
  EXPECT_EQ(killed.prelifeid(), kExtraLife);
  EXPECT_EQ(killed.curlifeid(), 3);
  EXPECT_EQ(killed.curlife(), 1000000);
  EXPECT_EQ(killed.harmvalue(), 2000010);
  EXPECT_EQ(killed.rewardid(), kDiamond);
  EXPECT_EQ(killed.rewardcount(), 3);

  // A harm that empties no stage: an empty list and false.
  attack_reply small = answer<attack_reply>(host_player, attack_request(kOtherLottery));
  EXPECT_EQ(small.result(), 1);
  EXPECT_EQ(small.killlist_size(), 0);
  // On success the flag is sent even when it is false, so an absent flag marks a refusal.
  EXPECT_TRUE(small.has_isdie());
  EXPECT_FALSE(small.isdie());
  EXPECT_EQ(small.prelifeid(), small.curlifeid());

  // A host player with no game player: 0.
  auto unbound = boost::make_shared<host::host_player>(9602, "p9602");
  attack_reply none = answer<attack_reply>(unbound, attack_request(1));
  EXPECT_EQ(none.result(), 0);
  EXPECT_FALSE(none.has_attackop());
}

TEST_F(KillCrabPackets, TheHarmRankingShowsThreePlacesAndAlwaysFourThresholds) {
  const auto rank_request = [] { return boost::make_shared<fish_protocols::packetc2l_req_crab_harm_rank>(); };
  auto requester = add(9701);
  open();
  rank_reply empty = answer<rank_reply>(requester, rank_request());
  EXPECT_EQ(empty.ranklist_size(), 0);
  // The four values are sent even when nobody is ranked, so their number does not depend on the
  // length of the list.
  EXPECT_EQ(empty.thresholdvalue_size(), 4);

  for (int32_t i = 1; i <= 10; ++i) stored_record(9710 + i, 2000 - 100 * i);  // 1900 .. 1000
  sys->buildRank();
  auto record = sys->getOrLoadCrabPlayer(requester.get());
  ASSERT_TRUE(record);
  // Sets the cached harm without calling updateRank, so the list stays as built and the reply must
  // take this value from the record.
  record->harmValue->set(5);  // his, off the list
  rank_reply listed = answer<rank_reply>(requester, rank_request());
  ASSERT_EQ(listed.ranklist_size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(listed.ranklist(i).rank(), i + 1);
    EXPECT_EQ(listed.ranklist(i).playerid(), 9711 + i);
    EXPECT_EQ(listed.ranklist(i).nickname(), "n" + std::to_string(9711 + i));
    EXPECT_EQ(listed.ranklist(i).harmvalue(), 1900 - 100 * i);
  }
  // Rank 5 has 2000 - 500 = 1500 and rank 10 has 1000. Ten entries do not reach the last two cut
  // values, which stay 0.
  EXPECT_EQ(std::vector<int32_t>(listed.thresholdvalue().begin(), listed.thresholdvalue().end()),
            (std::vector<int32_t>{1500, 1000, 0, 0}));
  // A rank of 0 is sent explicitly for a player who is not on the list.
  EXPECT_TRUE(listed.has_selfrank());
  EXPECT_EQ(listed.selfrank(), 0);
  EXPECT_EQ(listed.selfharmvalue(), 5);

  // With this flag on the requester, the names in his reply are replaced by the player ids as
  // text. The ranking itself is unchanged.
  requester->set_show_id_flag(true);
  rank_reply ids = answer<rank_reply>(requester, rank_request());
  ASSERT_EQ(ids.ranklist_size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ids.ranklist(i).nickname(), std::to_string(9711 + i));
}

TEST_F(KillCrabPackets, TheInformationAndTheOverviewAnswerOnlyWhileOpen) {
  auto host_player = add(9801);
  const auto info_request = [] { return boost::make_shared<fish_protocols::packetc2l_get_crab_info>(); };
  // The request counts as handled even while closed; what is missing is the reply.
  EXPECT_TRUE(proc_test::request(host_player, info_request()));
  play::fire(play::activity_info_asked{host_player.get(), KillCrabActivitySys::kActivityId});
  EXPECT_EQ(count<info_reply>(*host_player), 0u) << "closed: nothing";

  // The span runs from the start of the 9th to the start of the 12th, so the clock at noon of the
  // 10th lies inside it.
  schedule.from = at(9, 0);
  schedule.to = at(12, 0);
  open();
  EXPECT_TRUE(proc_test::request(host_player, info_request()));
  ASSERT_EQ(count<info_reply>(*host_player), 1u);
  const info_reply info = proc_test::replies<info_reply>(*host_player).back();
  // The packet carries the times in whole seconds as 32-bit values, hence the cast.
  EXPECT_EQ(info.starttime(), static_cast<int32_t>(at(9, 0)));
  EXPECT_EQ(info.endtime(), static_cast<int32_t>(at(12, 0)));
  EXPECT_EQ(info.curlifeid(), 1);
  EXPECT_EQ(info.curlifevalue(), 100000);

  play::fire(play::activity_info_asked{host_player.get(), KillCrabActivitySys::kActivityId});
  EXPECT_EQ(count<info_reply>(*host_player), 2u) << "the overview: one more";
  // Both ids differ from the activity's own, so the event must be ignored and the count stays at
  // 2.
  play::fire(play::activity_info_asked{host_player.get(), 200011});
  play::fire(play::activity_info_asked{host_player.get(), 0});
  EXPECT_EQ(count<info_reply>(*host_player), 2u) << "another id: not ours";
}

}  // namespace
}  // namespace kill_crab_activity_test

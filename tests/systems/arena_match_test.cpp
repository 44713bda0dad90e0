// The arena match over the default table set (data/Config/), room 11 opening at
// "12,14,20,22": the phases through a day (the opening, the end of a period seen by the
// 30 s check, rounds ended by the period, the records dropped, room 11 cleared a minute
// later, the day's settlement after its last period, a period ending at midnight), the
// records read through the game database's worker, the join's answers, the seat in the
// arena, the kill points with the special fish and tasks, the end of a round and the
// information reply; the daily and weekly lists, the day's settlement with its mails, history
// and reset, the Sunday's week settlement, the start's catch-up, the rank robots. The clock
// is set before each step; "isDefaultServer" is set unless a case says otherwise.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fish_match.pb.h"
#include "fish_type_def.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/play/fire_info.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/systems/arena_match/arena_match_proxy.h"
#include "game_brinemor/systems/arena_match/arena_match_records.h"
#include "game_brinemor/systems/arena_match/arena_match_sys.h"
#include "game_brinemor/base/rank_robot_names.h"
#include "game_brinemor/systems/grade_rewards.h"
#include "game_brinemor/systems/rank_robot/rank_robot_sys.h"
#include "game_brinemor/tables/fish_arenarankingcfg.h"
#include "game_brinemor/tables/fish_arenaturretcfg.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "module_world.h"
#include "seating_fixture.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_vipprofitcfg.h"

namespace arena_match_test {
namespace {

using fish_space::FishPlayerArenaMatchProxy;
using fish_space::FishPlayerProxyBase;
using fish_space::HitRewardEventData;
using fish_space::logic_bullet;
using fish_space::fire_info;
using fish_space::logic_player;
using Arena = FishPlayerArenaMatchProxy;

constexpr int kArenaRoom = 11;
constexpr int kNormalRoom = 1;
// Players entered by these cases get this turret level by default.
// JoinsAnswerAndChargeAsTheirTableSays enters one at level 3 and has him refused with 15, so 4 is
// the lowest level that joins.
constexpr int32_t kEntryLevel = 4;  // "ArenaListReward5"
constexpr int32_t kLongRoute = 13;
const int64_t kToday = module_test::local_time(2026, 3, 10);
const int64_t kNextDay = module_test::local_time(2026, 3, 11);

// Local time today in seconds, counted from kToday's midnight: at(14, 0, 5) is kToday + 50405,
// five seconds after the first period's end. Days other than today are written as kNextDay,
// kSunday or kMonday plus an offset.
int64_t at(int hour, int minute = 0, int second = 0) { return kToday + hour * 3600 + minute * 60 + second; }
// BSON dates count milliseconds while the clock of these tests counts seconds, hence the factor of
// 1000.
bson_date date_of(int64_t seconds) { return bson_date{seconds * 1000}; }

// The packets of one id a host player was sent, parsed.
template <class Msg>
std::vector<Msg> sent_of(const std::vector<host::sent_packet>& packets) {
  // Found messages keep the order they were sent in, so back() is the latest and [0] the first.
  std::vector<Msg> found;
  for (const host::sent_packet& p : packets) {
    Msg m;
    // The id is compared before the body is parsed: protobuf bytes do not name their message type,
    // so the body of another packet could parse as a Msg without an error.
    if (p.packet_id == Msg().packet_id() && m.ParseFromString(p.body)) found.push_back(m);
  }
  return found;
}

// A Fish_RoomCFG row's "OpenTime" for the life of the object (none: the row is taken out).
class ScopedOpenTime {
 public:
  // The row is copied with at() before it is changed, so the constructor throws if row 11 is
  // already gone. The cases restart the system after making this object, so that its periods come
  // from the changed hours.
  explicit ScopedOpenTime(std::optional<std::vector<int>> hours) {
    auto& rows = Fish_RoomCFG::instance()->getMapData();
    saved_ = rows.at(kArenaRoom);
    if (hours) {
      rows[kArenaRoom].mOpenTime = *hours;
    } else {
      rows.erase(kArenaRoom);
    }
  }
  // operator[] makes the row anew if the constructor erased it, so one assignment undoes both
  // kinds of change.
  ~ScopedOpenTime() { Fish_RoomCFG::instance()->getMapData()[kArenaRoom] = saved_; }

 private:
  Fish_RoomCFGData saved_;
};

// Fixture of the arena cases. A case moves the clock and hands the system its heartbeats itself;
// nothing runs in between. Without start_worker() a record is there as soon as a player has
// entered; with it, reads stay open until pump().
class ArenaDefaultSet : public seating_test::DefaultSetSeatingTest {
 protected:
  // The order matters: the clock stands at 11:00 and the stored records are cleared before
  // restart(), so the new system initialises an hour before the first period and meets no record
  // left by an earlier case.
  void SetUp() override {
    DefaultSetSeatingTest::SetUp();
    lobby->bind_rooms();
    set_default_server(true);
    clock_ = std::make_unique<module_test::ScopedClock>(at(11));
    world.clear_game(tbl_arenaMatchPlayer);
    sys = restart();
  }
  // The database is detached from the worker before the worker is stopped and destroyed, so
  // nothing can be posted to a dead object. The system's pointer goes before the faked clock does.
  void TearDown() override {
    if (worker_) {
      db_game::get_instance()->set_worker(nullptr);
      worker_->stop();
      worker_.reset();
    }
    sys.reset();
    clock_.reset();
    SeatingTest::TearDown();
  }

  // A new system, as after a start: registered and its init run.
  boost::shared_ptr<ArenaMatchSys> restart() {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    if (auto old = systems.find_sys(ArenaMatchSys::sys_type())) systems.remove_sys(old);
    auto made = boost::make_shared<ArenaMatchSys>();
    systems.regedit_sys(made);
    made->init();
    return made;
  }
  // The worker is running before the database is pointed at it. From then on reads are answered
  // only through pump(), so a case that calls this must pump before it expects a record.
  void start_worker() {
    worker_ = std::make_unique<db_worker>(*db_game::get_instance());
    worker_->start();
    db_game::get_instance()->set_worker(worker_.get());
  }
  // Until the worker has answered every read posted so far.
  void pump() {
    // An answer handled on this thread may post further reads or writes, as the settlement does,
    // so one pass is not enough. A pass waits up to 20 s for the worker to settle, then up to 200
    // × 2 ms = 400 ms for waiting() to reach 0, and then hands out the answers.
    for (int round = 0; round < 4; ++round) {
      ASSERT_TRUE(worker_->settle_all(std::chrono::seconds(20)));
      for (int i = 0; i < 200 && worker_->waiting() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      worker_->pump();
    }
  }
  // Heartbeats of `step` seconds at the time.
  void beat(int64_t time, double step, int count = 1) {
    clock_->set(time);
    for (int i = 0; i < count; ++i) sys->heartbeat(step);
  }
  // The first period opened at 12:05 (the check after 3 s, the phase at the next beat).
  void open() {
    // Four beats of 1 s add up to more than the 3 s the check waits for; the fifth, of 0 s, gives
    // the phase a turn without moving any counter.
    beat(at(12, 5), 1.0, 4);
    beat(at(12, 5), 0.0);
    // ASSERT leaves only this helper, not the calling case, so a case goes on after a failed
    // opening and fails at its own checks.
    ASSERT_EQ(sys->getState(), ArenaMatchSys::kOpen);
  }
  // A player entered into the lobby with its packets kept.
  boost::shared_ptr<logic_player> enter(int64_t id, int32_t turret_level = kEntryLevel, int64_t diamonds = 100) {
    // The gold is ample, while diamonds and turret level decide whether a join succeeds. The sink
    // is attached after add(), so packets sent while the player is being added are not in sent_.
    auto h = add(id, {.gold = 100000, .diamonds = diamonds, .turret_level = turret_level});
    h->set_sink([this, id](const host::shared_packet* packets, std::size_t count) {
      // Packets are copied, so sent_ does not depend on how long the host keeps its own.
      for (std::size_t i = 0; i < count; ++i) sent_[id].push_back(*packets[i]);
    });
    return player(id);
  }
  // Hands out a reference to the system's own record, so a case can set fields the match then
  // works with. The reference holds only while the record is kept: a period's end and a leaving
  // player drop it, so fetch it again after those.
  FishPlayerArenaMatchProxy& record(int64_t id) {
    // Stands in when there is no record, so a missing one is reported by the expectation below
    // instead of crashing on a null pointer.
    static FishPlayerArenaMatchProxy none("");
    const auto r = sys->findPlayer(static_cast<int32_t>(id));
    EXPECT_TRUE(r) << id;
    return r ? *r : none;
  }
  // A kill of the kind by a bullet of the rate, fired as the kill road fires it.
  HitRewardEventData kill(logic_player& p, int32_t kind, int32_t rate = 10, bool violent = false) {
    logic_scene& scene = *table(kArenaRoom, 1).get_scene();
    fish_space::fish_create_info info;
    info.kind_id = kind;
    info.route_id = kLongRoute;
    const fish_space::fish_ptr fish = scene.get_fish_mgr()->create_fish(info);
    // A fresh number for each kill, because the id of a bullet still in flight is refused.
    const int32_t bullet_id = next_bullet_++;
    auto bullet = p.get_turret_mgr()->createBullet(bullet_id, logic_bullet::kOrdinary, rate);
    HitRewardEventData reward;
    EXPECT_TRUE(fish && bullet);
    // Without a fish or a bullet there is nothing to fire with; the expectation has already
    // failed, and the caller gets an empty reward.
    if (!fish || !bullet) return reward;
    bullet->set_violent(violent);
    std::map<int32_t, int32_t> drops;
    play::fire(play::fish_killed{nullptr, p, *fish, *bullet, reward, drops});
    (void)p.get_turret_mgr()->removeBullet(bullet_id);
    return reward;
  }

  std::unique_ptr<module_test::ScopedClock> clock_;
  std::unique_ptr<db_worker> worker_;
  boost::shared_ptr<ArenaMatchSys> sys;
  // Packets by player id, in sending order. KillsScoreWithFrenzyBonusSpecialFishAndTasks clears it
  // to count what a single kill sends.
  std::map<int64_t, std::vector<host::sent_packet>> sent_;
  int32_t next_bullet_ = 1;
};

// ---- phases ----------------------------------------------------------------------------

TEST_F(ArenaDefaultSet, ADayOpensTwoPeriodsEndsTheirRoundsClearsTheRoomAndSettlesAfterTheLast) {
  auto p = enter(11001);
  // Two beats of 4 s both pass the 3 s check, so it is the hour that keeps the match at 0 here and
  // not the interval.
  beat(at(11, 59), 4.0, 2);
  EXPECT_EQ(sys->getCurMatch(), 0) << "before the first period";
  beat(at(12, 5), 1.0, 3);
  EXPECT_EQ(sys->getCurMatch(), 0) << "3 s of heartbeats are not past the check";
  // The fourth second takes the counter past 3 s. The check sets the match number; the state
  // follows at the next beat, which is why a 0 s beat comes before the state is read.
  beat(at(12, 5), 1.0);
  EXPECT_EQ(sys->getCurMatch(), 1);
  beat(at(12, 5), 0.0);
  ASSERT_EQ(sys->getState(), ArenaMatchSys::kOpen);
  ASSERT_EQ(sys->joinMatch(*p), 1);
  ASSERT_EQ(lobby->join_room(11001, kArenaRoom, 1), 1);

  // The end is first looked for 20 s after the first opening, then every 30 s.
  beat(at(14, 0, 5), 19.0);
  EXPECT_EQ(sys->getState(), ArenaMatchSys::kOpen);
  beat(at(14, 0, 5), 2.0);
  beat(at(14, 0, 5), 0.0);  // ending: the cached rounds end with reason 2
  const auto ends = sent_of<fish_protocols::packetl2c_arena_match_end_notify>(sent_[11001]);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].reason(), 2);
  // Holding the old record keeps its memory in use. Without this pointer the record read again
  // could be given the same address, and the comparison below would prove nothing.
  const ArenaMatchSys::record_ptr round = sys->findPlayer(11001);
  beat(at(14, 0, 5), 0.0);  // closed, not the day's last: stored and dropped
  EXPECT_EQ(sys->getState(), ArenaMatchSys::kClosed);
  EXPECT_NE(sys->findPlayer(11001), round);
  EXPECT_TRUE(sys->findPlayer(11001)) << "read again for the player still online";
  // The count comes from the join before the period, so it shows that the drop wrote the record to
  // the database first.
  const auto stored = world.game_docs(tbl_arenaMatchPlayer, bson_doc().add("player_id", 11001));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(module_test::number_of(stored[0], "joinCount"), 1);
  EXPECT_TRUE(p->get_table()) << "room 11 is cleared only a minute later";
  // 58 s in the closed phase are under a minute; the next 3 s make 61 and the table is emptied.
  beat(at(14, 1), 58.0);
  EXPECT_TRUE(p->get_table());
  beat(at(14, 1, 5), 3.0);
  EXPECT_FALSE(p->get_table()) << "room 11 emptied through the lobby";
  EXPECT_EQ(sys->lastSettledDay(), 0) << "no settlement after the first period";

  // The second period, then 60 s into the closed phase the day's settlement.
  beat(at(20, 5), 4.0);
  beat(at(20, 5), 0.0);
  ASSERT_EQ(sys->getCurMatch(), 2);
  // This is no longer the system's first opening, so the check waits 30 s: 29 are too few, and 29
  // + 2 = 31 pass it. Two beats of 0 s then lead through the ending to the closed phase.
  beat(at(22, 0, 5), 29.0);
  EXPECT_EQ(sys->getState(), ArenaMatchSys::kOpen);
  beat(at(22, 0, 5), 2.0);
  beat(at(22, 0, 5), 0.0);
  beat(at(22, 0, 5), 0.0);
  EXPECT_EQ(sys->getState(), ArenaMatchSys::kClosed);
  // 59 s leave the day unsettled; 59 + 2 = 61 bring the settlement. lastSettledDay() holds the
  // midnight of the settled day, with 0 for none yet.
  beat(at(22, 1), 59.0);
  EXPECT_EQ(sys->lastSettledDay(), 0);
  beat(at(22, 1, 5), 2.0);
  EXPECT_EQ(sys->lastSettledDay(), kToday);
}

// Hour 24 puts the period's end at the next midnight, so end, closing and settlement run with the
// clock on the next day. The settled day must still be the one the period opened on: kToday, not
// kNextDay.
TEST_F(ArenaDefaultSet, APeriodEndingAtMidnightIsSettledForItsOwnDayOnTheDefaultServerOnly) {
  struct Case {
    const char* what;
    std::vector<int> hours;
    bool default_server;
    int64_t settled;
  };
  const Case cases[] = {
      {"20,24 on the default server", {20, 24}, true, kToday},
      {"20,24 on another server", {20, 24}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Destroyed at the end of each pass, so the next case saves the original row and not the hours
    // of the case before.
    ScopedOpenTime hours(c.hours);
    set_default_server(c.default_server);
    clock_->set(at(20, 5));
    sys = restart();
    beat(at(20, 5), 4.0);
    beat(at(20, 5), 0.0);
    ASSERT_EQ(sys->getCurMatch(), 1);
    clock_->set(kNextDay + 5);
    // Called before the beat that sees the period's end: the change of day must not replace the
    // day the running period belongs to.
    sys->on_new_day();  // the new day's table, asked after midnight
    // The system was restarted in this pass, so the short first check applies again and 21 s are
    // enough.
    beat(kNextDay + 5, 21.0);
    beat(kNextDay + 5, 0.0);
    beat(kNextDay + 5, 0.0);
    ASSERT_EQ(sys->getState(), ArenaMatchSys::kClosed);
    // 61 s in the closed phase are past the minute after which the default server settles. On
    // another server the same beats leave lastSettledDay() at 0.
    beat(kNextDay + 70, 61.0);
    EXPECT_EQ(sys->lastSettledDay(), c.settled);
  }
  set_default_server(true);
}

// Hours are read as pairs of start and end, so a single 12 makes no period. The three beats of 4 s
// at 12:05, an hour at which the usual table opens, show that the arena stays closed instead of
// failing.
TEST_F(ArenaDefaultSet, AnOddEmptyOrMissingOpenTimeNeverOpens) {
  const std::pair<const char*, std::optional<std::vector<int>>> cases[] = {
      {"one value", std::vector<int>{12}}, {"empty", std::vector<int>{}}, {"no row 11", std::nullopt}};
  for (const auto& [what, hours] : cases) {
    SCOPED_TRACE(what);
    ScopedOpenTime scoped(hours);
    sys = restart();
    EXPECT_TRUE(sys->periods().empty());
    beat(at(12, 5), 4.0, 3);
    EXPECT_EQ(sys->getCurMatch(), 0);
    EXPECT_EQ(sys->getState(), ArenaMatchSys::kClosed);
  }
}

// ---- records ---------------------------------------------------------------------------

TEST_F(ArenaDefaultSet, RecordsArriveThroughTheWorkerAndAFailedReadIsTriedAgain) {
  start_worker();
  open();
  // Put in place before the player enters, because entering posts the read. It bears today's date
  // and week, so it stands for a player in the middle of his day, and it has no nickName.
  world.put_game_doc(tbl_arenaMatchPlayer, bson_doc()
                                                .add("player_id", 11101)
                                                .add("joinCount", 3)
                                                .add("dayPoints", 500)
                                                .add("genTime", date_of(kToday))
                                                .add("week", static_cast<int>(ToolHelper::get_instance()->getWeekIndex())));
  auto p = enter(11101);
  EXPECT_TRUE(sys->isReading(11101));
  EXPECT_FALSE(sys->getPlayer(*p)) << "no record is made up before the answer";
  // 2 is the answer while the record is still being read. The stored document is compared after
  // the pump because a join on a made-up blank record could overwrite the 3 joins and 500 points.
  EXPECT_EQ(sys->joinMatch(*p), 2);
  pump();
  const auto docs = world.game_docs(tbl_arenaMatchPlayer, bson_doc().add("player_id", 11101));
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(module_test::number_of(docs[0], "joinCount"), 3) << "nothing was stored over the player's day";
  ASSERT_TRUE(sys->findPlayer(11101));
  EXPECT_EQ(record(11101).get_int(Arena::joinCount), 3);
  EXPECT_EQ(record(11101).get_int(Arena::dayPoints), 500);
  // The stored document had no nickName, so the name can only have come from the player who
  // entered.
  EXPECT_EQ(record(11101).get_text(Arena::nickName), p->get_nickname());

  // The player leaves the match's records (his stored record stays); a later need reads it
  // again, and that read fails.
  play::fire(play::player_left{11101});
  ASSERT_FALSE(sys->findPlayer(11101));
  // Makes the next find on the database fail. It is set right before the read it is meant for, as
  // an earlier read would use it up.
  world.mongo().fail_next("find");
  EXPECT_FALSE(sys->getPlayer(*p));
  pump();
  EXPECT_FALSE(sys->findPlayer(11101)) << "a failed read keeps nothing";
  // A failed read must also clear its mark: if the id stayed marked as being read, the next need
  // would wait for an answer that does not come.
  EXPECT_FALSE(sys->isReading(11101));
  EXPECT_FALSE(sys->getPlayer(*p)) << "the next need asks again";
  pump();
  ASSERT_TRUE(sys->findPlayer(11101));
  EXPECT_EQ(record(11101).get_int(Arena::joinCount), 3);
}

// ---- joins -----------------------------------------------------------------------------

TEST_F(ArenaDefaultSet, JoinsAnswerAndChargeAsTheirTableSays) {
  // 30 diamonds: enough for one paid join at 20, and the free first join has to leave them
  // untouched.
  auto p = enter(11201, kEntryLevel, 30);
  EXPECT_EQ(sys->joinMatch(*p), 20) << "closed";
  open();
  // The table's value is read instead of a fixed number, so the case holds when the default set
  // changes its bullets.
  const int32_t bullets = Fish_BaseInfo::instance()->getData("ArenaBullet")->mValue;
  ASSERT_EQ(sys->joinMatch(*p), 1);
  EXPECT_EQ(record(11201).get_int(Arena::bulletCount), bullets);
  EXPECT_EQ(record(11201).get_int(Arena::joinCount), 1);
  EXPECT_EQ(record(11201).buffs().getBuffRate(5), 0);
  EXPECT_EQ(record(11201).quests().size(), 2u);
  EXPECT_GT(record(11201).get_int(Arena::questGroup), 0);
  EXPECT_EQ(p->get_diamond(), 30) << "the first join is free";
  const auto entries = world.log_docs(tbl_pumpArenaMatchEnterDetail, bson_doc().add("playerId", 11201));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(module_test::number_of(entries[0], "cost"), 0);
  EXPECT_EQ(module_test::number_of(entries[0], "count"), 1);

  // Bullets left: 1 and nothing changes, even without diamonds.
  (void)p->change_currency(play::player_wallet::currency_change::diamond, -30, 0, false);
  // Bullets from the running round are left, so the call answers 1 without starting a round:
  // nothing is charged and joinCount stays at 1. Setting the bullets to 0 below is what makes the
  // next call a real second join.
  EXPECT_EQ(sys->joinMatch(*p), 1);
  EXPECT_EQ(record(11201).get_int(Arena::joinCount), 1);
  record(11201).set_int(Arena::bulletCount, 0);
  EXPECT_EQ(sys->joinMatch(*p), 118) << "the second join costs 20 diamonds";
  EXPECT_EQ(record(11201).get_int(Arena::joinCount), 1) << "a refusal changes nothing";
  EXPECT_EQ(record(11201).get_int(Arena::bulletCount), 0);

  (void)p->change_currency(play::player_wallet::currency_change::diamond, 25, 0, false);
  // 0 + 25 diamonds minus the 20 of a repeated join leave 5.
  ASSERT_EQ(sys->joinMatch(*p), 1);
  EXPECT_EQ(p->get_diamond(), 5);
  // Buff 5 grows with the day's joins: 0 at the first, 2 at the second and 10 at the sixth, which
  // fits 2 for each earlier join, (6 - 1) × 2 = 10.
  EXPECT_EQ(record(11201).buffs().getBuffRate(5), 2);
  EXPECT_EQ(module_test::number_of(world.log_docs(tbl_pumpArenaMatchEnterDetail, bson_doc().add("playerId", 11201))[0],
                                   "cost"),
            20);
  record(11201).set_int(Arena::bulletCount, 0);
  // With joinCount at 5 the next join is the sixth. The 5 diamonds left plus the 15 given below
  // make 20, enough to pay for it.
  record(11201).set_int(Arena::joinCount, 5);
  (void)p->change_currency(play::player_wallet::currency_change::diamond, 15, 0, false);
  ASSERT_EQ(sys->joinMatch(*p), 1);
  EXPECT_EQ(record(11201).buffs().getBuffRate(5), 10) << "the sixth join";

  // One level under the entry level. The refusal leaves the record in place with neither bullets
  // nor a counted join.
  auto low = enter(11202, kEntryLevel - 1);
  EXPECT_EQ(sys->joinMatch(*low), 15);
  EXPECT_EQ(record(11202).get_int(Arena::bulletCount), 0);
  EXPECT_EQ(record(11202).get_int(Arena::joinCount), 0);
}

// ---- seating ---------------------------------------------------------------------------

TEST_F(ArenaDefaultSet, TheArenaSeatsOnlyWhileOpenAndHandsTheRecordOverWithOrWithoutBullets) {
  auto p = enter(11301);
  // Two checks guard the arena: joinMatch() gives bullets, join_room() gives the seat. While the
  // arena is closed the seat is refused with 2 and the player gets no table.
  EXPECT_EQ(lobby->join_room(11301, kArenaRoom, 1), 2) << "closed: the room refuses";
  EXPECT_FALSE(p->get_table());
  open();
  ASSERT_EQ(sys->joinMatch(*p), 1);
  // Set before he sits, so the 77 in the seat information can only come from the record handed
  // over and not from play at the table.
  record(11301).set_int(Arena::score, 77);
  ASSERT_EQ(lobby->join_room(11301, kArenaRoom, 1), 1);
  // The pointers are compared, not the values: table and system must work on one object, or points
  // scored at the table would be missing when the system ends the round.
  EXPECT_EQ(p->get_proxy().get(), sys->findPlayer(11301).get()) << "the arena record is his proxy";
  EXPECT_TRUE(record(11301).buffs().find(3)) << "buff 3 set on the seat";
  fish_protocols::msg_seat_info info;
  logic_table::fill_seat_info(info, 0, *p, 5, "test");
  EXPECT_EQ(info.point(), 77) << "the seat shows the round's score";

  // Without bullets the answer is 2 but the seat stays, the record is his proxy and his
  // shot is refused.
  auto idle = enter(11302);
  // Noted before the shot, to show below that a shot refused for want of arena bullets costs no
  // gold either.
  const int64_t gold = idle->get_gold();
  ASSERT_EQ(lobby->join_room(11302, kArenaRoom, 1), 1);
  EXPECT_EQ(idle->get_proxy().get(), sys->findPlayer(11302).get());
  fire_info shot;
  shot.bullet_id = 1;
  shot.bullet_type = logic_bullet::kOrdinary;
  shot.bullet_rate = 10;
  shot.room_rate = 1;
  shot.bullet_power = 1;
  idle->fire(shot);
  EXPECT_NE(shot.result, 1);
  EXPECT_EQ(idle->get_gold(), gold);
  fish_protocols::msg_seat_info none;
  logic_table::fill_seat_info(none, 0, *idle, 5, "test");
  EXPECT_EQ(none.point(), 0);

  // A normal room keeps the default proxy and shows no points.
  auto other = enter(11303);
  ASSERT_EQ(lobby->join_room(11303, kNormalRoom, 1), 1);
  EXPECT_EQ(other->get_proxy()->get_kind(), FishPlayerProxyBase::kKindDefault);
  fish_protocols::msg_seat_info normal;
  logic_table::fill_seat_info(normal, 0, *other, 1, "test");
  EXPECT_FALSE(normal.has_point());
}

// ---- kills -----------------------------------------------------------------------------

TEST_F(ArenaDefaultSet, KillsScoreWithFrenzyBonusSpecialFishAndTasks) {
  auto& base = Fish_BaseInfo::instance()->getMapData();
  // A copy of the whole table, while base refers to the live one. The tables are shared by the
  // whole test program, so the case has to put the copy back at its end.
  const auto saved = base;
  base["ArenaListReward3"].mValue = 150;
  base["ArenaListReward4"].mValue = 300;
  // The new system is made after the two percentages are changed and before the player enters, so
  // no record belongs to the old system.
  sys = restart();
  auto p = enter(11401);
  open();
  ASSERT_EQ(sys->joinMatch(*p), 1);
  ASSERT_EQ(lobby->join_room(11401, kArenaRoom, 1), 1);
  const int32_t bullets = static_cast<int32_t>(record(11401).get_int(Arena::bulletCount));

  // Fish 501 is worth 30: violent without skill 11 at 150 %.
  HitRewardEventData r = kill(*p, 501, 10, true);
  EXPECT_EQ(r.point, 45);
  EXPECT_EQ(r.addpoint, 0) << "buff 6 starts with this kill";
  EXPECT_EQ(record(11401).buffs().getBuffRate(6), 50);
  r = kill(*p, 501, 10, true);
  EXPECT_EQ(r.point, 45);
  // 50 % of the 45 already scored, not of the fish's 30: 22.5, cut to 22. The score so far is 45 +
  // 45 + 22 = 112.
  EXPECT_EQ(r.addpoint, 22) << "buff 6 at 50";
  EXPECT_EQ(record(11401).get_int(Arena::score), 45 + 45 + 22);
  EXPECT_EQ(record(11401).kills().getCount(501), 2);
  // Both kills happened at 12:05:00, where open() left the clock, so the 30 s run out at 12:05:30:
  // the buff still counts at :25 and is gone at :31. It ends by the clock alone, without a
  // heartbeat.
  clock_->set(at(12, 5, 25));
  EXPECT_EQ(record(11401).buffs().getBuffRate(6), 50) << "the second kill restarted its 30 s";
  clock_->set(at(12, 5, 31));
  EXPECT_EQ(record(11401).buffs().getBuffRate(6), 0);

  for (int i = 0; i < 6; ++i) (void)kill(*p, 502);
  EXPECT_EQ(record(11401).buffs().getBuffRate(7), 5);

  // Fish 503 (worth 1000) at rate 300 adds 3 bullets and tells every seat; at rate 0 none.
  sent_.clear();
  (void)kill(*p, 503, 300);
  EXPECT_EQ(record(11401).get_int(Arena::bulletCount), bullets + 3);
  const auto added = sent_of<fish_protocols::packetl2c_notify_arena_match_add_bullet>(sent_[11401]);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].addcount(), 3);
  EXPECT_EQ(added[0].curcount(), bullets + 3);
  (void)kill(*p, 503, 0);
  EXPECT_EQ(record(11401).get_int(Arena::bulletCount), bullets + 3);

  // A task of the drawn group completes at its count and stays there.
  const auto& group = sys->taskGroups().at(static_cast<int32_t>(record(11401).get_int(Arena::questGroup)));
  ASSERT_GE(group.size(), 1u);
  const ArenaMatchSys::task& t = group[0];
  // Both values are noted before the task's kills, since the task's type decides which of them the
  // reward raises.
  const int32_t buff1 = record(11401).buffs().getBuffRate(1);
  const int32_t before = static_cast<int32_t>(record(11401).get_int(Arena::bulletCount));
  // Two kills more than the task needs: the count must stop at need_count, and the reward must be
  // given once and not again for the extra kills.
  for (int i = 0; i < t.need_count + 2; ++i) (void)kill(*p, t.fish_id);
  EXPECT_EQ(record(11401).quests().getCount(t.id), t.need_count);
  if (t.type == 1) {
    EXPECT_EQ(record(11401).buffs().getBuffRate(1), buff1 + t.reward);
  } else {
    EXPECT_EQ(record(11401).get_int(Arena::bulletCount), before + t.reward);
  }

  // A wing whose skill 11 is set makes a violent kill count at 300 %, an ordinary one at 100 %.
  const boost::shared_ptr<fish_space::TurretMgr> turrets = p->get_turret_mgr();
  ASSERT_TRUE(turrets->addWing(1, 0, 5));
  turrets->setCurWing(1);
  // The skill is written straight into the wing's unit, so the case does not depend on what the
  // default set gives the wing. The assertion below makes sure it reaches the player before the
  // points are compared.
  turrets->get_wing_map()->findUnit(1)->base_skills[11] = 1;
  ASSERT_NE(p->get_skill_addition(11), 0);
  // 30 × 300 / 100 = 90 for the violent kill. The ordinary kill stays at 30, so the skill raises
  // violent kills only.
  EXPECT_EQ(kill(*p, 501, 10, true).point, 90);
  EXPECT_EQ(kill(*p, 501, 10, false).point, 30);

  // No bullet left: nothing scores.
  record(11401).set_int(Arena::bulletCount, 0);
  const long long score = record(11401).get_int(Arena::score);
  // Even a violent kill with the skill set gives 0 once bulletCount is 0: the round counts as over
  // for scoring although the player still has his seat.
  r = kill(*p, 501, 10, true);
  EXPECT_EQ(r.point, 0);
  EXPECT_EQ(record(11401).get_int(Arena::score), score);
  base = saved;
}

// ---- rounds ----------------------------------------------------------------------------

TEST_F(ArenaDefaultSet, TheLastShotEndsTheRoundWithItsBonusAndAnOfflinePlayerGetsOnlyHisPoints) {
  auto& turret = Fish_ArenaTurretCFG::instance()->getMapData();
  const auto saved_turret = turret;
  // Three rows of their own, so that the bonus can be worked out by hand. The second number of a
  // row is compared with the round's rate, the third is the percentage it gives.
  turret.clear();
  turret[1] = Fish_ArenaTurretCFGData{1, 10, 5};
  turret[2] = Fish_ArenaTurretCFGData{2, 30, 10};
  turret[3] = Fish_ArenaTurretCFGData{3, 50, 20};
  auto& vip = M_VIPProfitCFG::instance()->getMapData();
  const auto saved_vip = vip;
  // The VIP part of the bonus: 5 % for level 0, the level the record is set to below. It appears
  // as buff 2 in the notice.
  vip[0].mArenaUp = 5;

  auto p = enter(11501);
  open();
  ASSERT_EQ(sys->joinMatch(*p), 1);
  ASSERT_EQ(lobby->join_room(11501, kArenaRoom, 1), 1);
  Arena& r = record(11501);
  const int32_t rate = p->get_turret_rate();
  ASSERT_GT(rate, 0);
  // The landing adds the last shot's rate, so the total comes to 1200. With 39 shots before it and
  // this one, that is 1200 / 40 = 30 on average, the value of row 2, whose 10 % appears as buff 4.
  r.set_int(Arena::totalRate, 1200 - rate);
  r.set_int(Arena::fireCount, 39);
  r.set_int(Arena::score, 7350);
  r.set_int(Arena::viplv, 0);
  // Set after the seat was taken, because sitting down sets buff 3 itself and would otherwise
  // replace the value chosen here.
  r.buffs().addBuff(3, 3, 0);
  r.buffs().addBuff(5, 2, 0);
  r.set_int(Arena::bulletCount, 1);
  world.clear_log(tbl_pumpArenaMatchScore);

  // The last bullet: fired, the round stays open while it flies, it ends when it lands.
  fire_info shot;
  shot.bullet_id = 7;
  shot.bullet_type = logic_bullet::kOrdinary;
  shot.bullet_rate = rate;
  shot.room_rate = 1;
  shot.bullet_power = 1;
  p->fire(shot);
  ASSERT_EQ(shot.result, 1);
  // The bullet is paid when it is fired, so the count is 0 while the shot is still in the air. An
  // end decided by the count alone would come before the shot could still score.
  EXPECT_EQ(r.get_int(Arena::bulletCount), 0);
  EXPECT_TRUE(sent_of<fish_protocols::packetl2c_arena_match_end_notify>(sent_[11501]).empty()) << "still in flight";
  r.set_int(Arena::totalRate, 1200 - rate);  // the landing adds the shot's rate
  // The bullet leaves the manager before on_bullet_used() is called: the round ends only when the
  // count is 0 and nothing is in flight any more.
  p->get_turret_mgr()->removeBullet(7);
  p->on_bullet_used();
  const auto ends = sent_of<fish_protocols::packetl2c_arena_match_end_notify>(sent_[11501]);
  ASSERT_EQ(ends.size(), 1u);
  const auto& end = ends[0];
  EXPECT_EQ(end.reason(), 1);
  std::vector<std::pair<int, int>> buffs;
  for (const auto& b : end.bufflist()) buffs.emplace_back(b.buffid(), b.buffrate());
  // Together 0 + 5 + 3 + 10 + 2 = 20 %. Of the score of 7350 that is 1470, which makes the round's
  // result 7350 + 1470 = 8820.
  EXPECT_EQ(buffs, (std::vector<std::pair<int, int>>{{1, 0}, {2, 5}, {3, 3}, {4, 10}, {5, 2}}));
  EXPECT_EQ(end.curbasescore(), 7350);
  EXPECT_EQ(end.curaddscore(), 1470);
  EXPECT_EQ(end.topscore(), 8820);
  EXPECT_EQ(r.get_int(Arena::dayPoints), 8820);
  const auto scores = world.log_docs(tbl_pumpArenaMatchScore, bson_doc().add("playerId", 11501));
  ASSERT_EQ(scores.size(), 1u);
  EXPECT_EQ(module_test::number_of(scores[0], "score"), 7350) << "the score before the bonus";

  // Offline: no notice, but the points; no shots: 0 and 0.
  auto gone = enter(11502);
  ASSERT_EQ(sys->joinMatch(*gone), 1);
  // endRound() takes the record and not the player. The pointer is taken before he leaves, because
  // the system drops a leaving player's record.
  const auto kept = sys->findPlayer(11502);
  kept->set_int(Arena::score, 400);
  lobby->player_leave(11502);
  sys->endRound(kept, ArenaMatchSys::kEndPeriodOver);
  EXPECT_TRUE(sent_of<fish_protocols::packetl2c_arena_match_end_notify>(sent_[11502]).empty());
  // Exactly the 400 scored: no percentage is added for a player who is gone, not even the 5 % set
  // for VIP level 0 above.
  EXPECT_EQ(kept->get_int(Arena::dayPoints), 400);

  auto idle = enter(11503);
  ASSERT_EQ(sys->joinMatch(*idle), 1);
  // A round joined but never played has fired no shots, so there is no average rate to work out.
  // The notice still comes, with 0 for score and bonus and all five buffs listed.
  sys->endRound(sys->findPlayer(11503), ArenaMatchSys::kEndPeriodOver);
  const auto idle_end = sent_of<fish_protocols::packetl2c_arena_match_end_notify>(sent_[11503]);
  ASSERT_EQ(idle_end.size(), 1u);
  EXPECT_EQ(idle_end[0].curbasescore(), 0);
  EXPECT_EQ(idle_end[0].curaddscore(), 0);
  EXPECT_EQ(idle_end[0].bufflist_size(), 5);
  turret = saved_turret;
  vip = saved_vip;
}

// A shot the scene or the item test refuses gives its bullet back, so the round's last
// bullet that flies still ends the round with its result.
TEST_F(ArenaDefaultSet, ARefusedShotKeepsItsBulletAndTheRoundStillEndsWhenItsBulletsAreSpent) {
  auto p = enter(11701);
  open();
  ASSERT_EQ(sys->joinMatch(*p), 1);
  ASSERT_EQ(lobby->join_room(11701, kArenaRoom, 1), 1);
  Arena& r = record(11701);
  r.set_int(Arena::bulletCount, 2);
  const int32_t rate = p->get_turret_rate();
  // Returns the shot's result, where 1 means it was fired. The bullet's id, its rate and the item
  // are the three things the refused cases below vary.
  auto fire = [&](int32_t bullet_id, int32_t bullet_rate, int32_t item) {
    fire_info shot;
    shot.bullet_id = bullet_id;
    shot.bullet_type = logic_bullet::kOrdinary;
    shot.bullet_rate = bullet_rate;
    shot.room_rate = 1;
    shot.bullet_power = 1;
    shot.refItemId = item;
    p->fire(shot);
    return shot.result;
  };
  // The first of two bullets is left in flight on purpose: the third case needs a taken id, and
  // the round's end has to wait for this bullet too.
  ASSERT_EQ(fire(1, rate, 0), 1);
  ASSERT_EQ(r.get_int(Arena::bulletCount), 1);
  struct refused {
    const char* what;
    int32_t bullet_id;
    int32_t rate;
    int32_t item;
  };
  const refused cases[] = {
      {"a rate no room allows", 2, 99999, 0},
      {"an item the player does not hold", 2, rate, 243},
      {"the id of a bullet in flight", 1, rate, 0},
  };
  for (const refused& c : cases) {
    // The first two cases both use id 2. That the same id can be fired afterwards shows that a
    // refused shot leaves no bullet behind in the manager.
    EXPECT_NE(fire(c.bullet_id, c.rate, c.item), 1) << c.what;
    EXPECT_EQ(r.get_int(Arena::bulletCount), 1) << c.what << ": the last bullet is still the player's";
  }
  // If a refusal had kept its bullet, the count would already be 0 and this shot would be refused
  // as well.
  ASSERT_EQ(fire(2, rate, 0), 1) << "the last bullet flies";
  EXPECT_EQ(r.get_int(Arena::bulletCount), 0);
  // Checked before each of the two landings: with the count at 0 and one bullet still flying, no
  // result may be sent yet. It comes once, after the second landing.
  for (int32_t landed : {1, 2}) {
    EXPECT_TRUE(sent_of<fish_protocols::packetl2c_arena_match_end_notify>(sent_[11701]).empty()) << "one in flight";
    p->get_turret_mgr()->removeBullet(landed);
    p->on_bullet_used();
  }
  const auto ends = sent_of<fish_protocols::packetl2c_arena_match_end_notify>(sent_[11701]);
  ASSERT_EQ(ends.size(), 1u) << "the round's result when its bullets are spent";
  EXPECT_EQ(ends[0].reason(), ArenaMatchSys::kEndBulletsUsed);
}

// A player online when a period's records are dropped has his record read again at once:
// the next period's join, seat and information answer at the first try.
TEST_F(ArenaDefaultSet, APlayerOnlineAcrossAPeriodChangeJoinsAndSitsAtTheFirstTry) {
  start_worker();
  auto p = enter(11801);
  // With the worker the record of a player who has just entered is still being read; without this
  // pump the join below would be answered with 2.
  pump();
  beat(at(12, 5), 4.0);
  beat(at(12, 5), 0.0);
  ASSERT_EQ(sys->joinMatch(*p), 1);
  ASSERT_EQ(lobby->join_room(11801, kArenaRoom, 1), 1);
  beat(at(14, 0, 5), 21.0);
  beat(at(14, 0, 5), 0.0);
  beat(at(14, 0, 5), 0.0);
  ASSERT_EQ(sys->getState(), ArenaMatchSys::kClosed);
  beat(at(14, 1, 10), 61.0);
  // He has to be off his table before the second period, or the join_room() at the end would not
  // test a fresh seat.
  ASSERT_FALSE(p->get_table());
  // Delivers the read posted when the period's records were dropped. No pump follows it, so the
  // join, the seat and the information in the second period must manage with what is already
  // there.
  pump();

  beat(at(20, 5), 4.0);
  beat(at(20, 5), 0.0);
  ASSERT_EQ(sys->getCurMatch(), 2);
  ASSERT_TRUE(sys->findPlayer(11801)) << "read again while the arena was closed";
  // 1 and not 0: the record came back from the database with the day's first join in it. This is
  // also why the next join costs 20 and leaves 80 of the 100 diamonds.
  EXPECT_EQ(record(11801).get_int(Arena::joinCount), 1) << "the stored record";
  const size_t infos = sent_of<fish_protocols::packetl2c_get_arena_match_info_result>(sent_[11801]).size();
  sys->sendMatchInfo(*p);
  EXPECT_EQ(sent_of<fish_protocols::packetl2c_get_arena_match_info_result>(sent_[11801]).size(), infos + 1);
  EXPECT_EQ(sys->joinMatch(*p), 1);
  EXPECT_EQ(p->get_diamond(), 100 - ArenaMatchSys::kJoinCost) << "the day's second join is charged";
  EXPECT_EQ(lobby->join_room(11801, kArenaRoom, 1), 1);
}

// ---- information -----------------------------------------------------------------------

TEST_F(ArenaDefaultSet, TheInformationShowsThePeriodOnlyWhileOpenAndTasksOnlyAfterAJoin) {
  auto p = enter(11601);
  sys->sendMatchInfo(*p);
  open();
  sys->sendMatchInfo(*p);
  ASSERT_EQ(sys->joinMatch(*p), 1);
  sys->sendMatchInfo(*p);
  const auto infos = sent_of<fish_protocols::packetl2c_get_arena_match_info_result>(sent_[11601]);
  // One reply before the opening, one while open but without a join, one after the join, checked
  // by index below.
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_FALSE(infos[0].has_starttime());
  EXPECT_FALSE(infos[0].has_endtime());
  EXPECT_EQ(infos[0].questlist_size(), 0) << "questGroup 0";
  // The kill list names its three kinds of fish even before a kill is made, while the task list
  // stays empty until a group is drawn.
  EXPECT_EQ(infos[0].killlist_size(), 3);
  EXPECT_EQ(infos[1].starttime(), at(12));
  EXPECT_EQ(infos[1].endtime(), at(14));
  EXPECT_EQ(infos[2].questlist_size(), 2);
  EXPECT_GT(infos[2].bulletcount(), 0);
  EXPECT_EQ(infos[2].joincount(), 1);
  EXPECT_EQ(infos[2].selfdayrank().playerid(), 11601);
}

// ---- rankings and settlements ----------------------------------------------------------

const int64_t kSunday = module_test::local_time(2026, 3, 15);
const int64_t kMonday = module_test::local_time(2026, 3, 16);

// Goes through the match's own function, so stored test records carry the same week number the
// system looks for.
int32_t week_of(int64_t day) { return fish_arena_match::week_of_day(day); }

// The rank robots' identities, scripted: an id of 0 fails its draw.
class scripted_names final : public rank_robot_names {
 public:
  // A draw takes the next id from the script whether it succeeds or not, so a 0 fails one draw and
  // not the ones after it. A used-up script fails as well. The last three values are left as the
  // caller set them.
  bool getRobotInfo(std::string& name, int& player_id, int&, int&, int&) override {
    if (next_ >= ids.size()) return false;
    const int id = ids[next_++];
    if (id == 0) return false;
    player_id = id;
    name = "robot" + std::to_string(id);
    return true;
  }
  std::vector<int> ids;

 private:
  size_t next_ = 0;
};

// Adds small ranking tables and known mail texts to the arena fixture, so that places, prizes and
// mail contents can be worked out by hand.
class ArenaRanking : public ArenaDefaultSet {
 protected:
  void SetUp() override {
    ArenaDefaultSet::SetUp();
    saved_ranking_ = Fish_ArenaRankingCFG::instance()->getMapData();
    saved_base_ = Fish_BaseInfo::instance()->getMapData();
    // Daily places 1 to 3 from 100 points (place 1 in two rows, tickets to places 1 and
    // 2), weekly places 1 to 3 from 300; the guaranteed award above 400 points.
    auto& ranking = Fish_ArenaRankingCFG::instance()->getMapData();
    ranking.clear();
    // The numbers after the key are the list (1 daily, 2 weekly), the first and last place, item
    // ids, counts and a points bound. Rows 1 and 2 overlap at place 1, so it gets 100 of item 1
    // and 200 of item 3, while place 2 gets the 200 alone.
    ranking[1] = Fish_ArenaRankingCFGData{1, 1, 1, 1, {1}, {100}, 100};
    ranking[2] = Fish_ArenaRankingCFGData{2, 1, 1, 2, {3}, {200}, 0};
    ranking[3] = Fish_ArenaRankingCFGData{3, 1, 3, 3, {1}, {10}, 0};
    ranking[6] = Fish_ArenaRankingCFGData{6, 2, 1, 3, {2}, {5}, 300};
    auto& base = Fish_BaseInfo::instance()->getMapData();
    // The points needed for the daily list, the bound the guaranteed award must exceed, and the
    // count of the award's item 2.
    base["ArenaListCondition"].mValue = 100;
    base["ArenaListReward1"].mValue = 400;
    base["ArenaListReward2"].mValue = 7;
    for (const std::string* c : {&tbl_arenaMatchDayRank, &tbl_arenaMatchWeekRank}) world.clear_game(*c);
    // Player documents matter here because the settlement lowers the stored contribution of
    // winners who are offline.
    world.clear_game(tbl_brinemor_player);
    // The base class has already made a system with the default tables; this one is made with the
    // tables set above.
    sys = restart();
    host.set_text("ArenaRankingTitle1", "day title");
    // In the two ranking texts %1% becomes the points and %2% the place; in the award's text %2%
    // is the count of the item.
    host.set_text("ArenaRankingContent1", "day %1% %2%");
    host.set_text("ArenaRankingTitle2", "week title");
    host.set_text("ArenaRankingContent2", "week %1% %2%");
    host.set_text("ArenaShortlistAwardTitle", "award title");
    host.set_text("ArenaShortlistAwardContent", "award %1% %2%");
    host.set_text("Mail_From", "arena");
    // The host keeps the mails of earlier cases too, so new_mails() looks only at those from this
    // index on.
    mails_before_ = host.mails().size();
  }
  void TearDown() override {
    // A case's scripted names are a local object that is gone by now, so the pointer to it is
    // taken back first.
    rank_robot_names::plug(nullptr);
    ArenaDefaultSet::TearDown();
    Fish_ArenaRankingCFG::instance()->getMapData() = saved_ranking_;
    Fish_BaseInfo::instance()->getMapData() = saved_base_;
    set_default_server(true);
  }
  // A stored arena record of the day and week.
  void put(int32_t id, int64_t day, int32_t day_points, int32_t week_points, bool robot = false) {
    world.put_game_doc(tbl_arenaMatchPlayer, bson_doc()
                                                 .add("player_id", id)
                                                 .add("dayPoints", day_points)
                                                 .add("weekPoints", week_points)
                                                 .add("joinCount", 2)
                                                 .add("bulletCount", 5)
                                                 .add("score", 9)
                                                 .add("isrobot", robot)
                                                 .add("genTime", date_of(day))
                                                 .add("week", week_of(day))
                                                 .add("nickName", "n" + std::to_string(id)));
  }
  std::vector<host::recorded_mail> new_mails() const {
    return {host.mails().begin() + static_cast<std::ptrdiff_t>(mails_before_), host.mails().end()};
  }
  static std::vector<int32_t> ids_of(const fish_arena_match::rank_rows& rows) {
    std::vector<int32_t> ids;
    for (const auto& r : rows) ids.push_back(r->playerId);
    return ids;
  }
  std::vector<bson_doc> records() { return world.game_docs(tbl_arenaMatchPlayer); }

  Fish_ArenaRankingCFG::MapData saved_ranking_;
  Fish_BaseInfo::MapData saved_base_;
  size_t mails_before_ = 0;
};

TEST_F(ArenaRanking, ListsKeepTheirPlacesAndASettledRoundTakesItsPlace) {
  for (const auto& [id, points] : std::vector<std::pair<int32_t, int32_t>>{{1, 500}, {2, 300}, {3, 300}, {4, 90}}) {
    put(id, kToday, points, points);
  }
  sys->buildDayRank(kToday, false);
  sys->buildWeekRank(week_of(kToday), false);
  ASSERT_EQ(sys->getDayRank(kToday).size(), 3u) << "the 90 is not fetched";
  // Place 1 is the only one checked in the daily list, because the two players with 300 are tied.
  EXPECT_EQ(sys->getDayRank(kToday)[0]->playerId, 1);
  // A score equal to the bound is listed. The 90 is missing here too, being under 300.
  EXPECT_EQ(ids_of(sys->getWeekRank(week_of(kToday))), (std::vector<int32_t>{1, 2, 3})) << "300 is the weekly bound";

  open();
  auto p = enter(12001);
  ASSERT_EQ(sys->joinMatch(*p), 1);
  sys->findPlayer(12001)->set_int(Arena::score, 400);
  sys->endRound(sys->findPlayer(12001), ArenaMatchSys::kEndPeriodOver);
  const auto& day = sys->getDayRank(kToday);
  // 500, 400, 300 and 300 compete for three places, so one of the tied players drops out.
  ASSERT_EQ(day.size(), 3u) << "a bounded list";
  EXPECT_EQ(day[1]->playerId, 12001);
  EXPECT_EQ(day[1]->rank, 2);
  EXPECT_EQ(sent_of<fish_protocols::packetl2c_arena_match_end_notify>(sent_[12001]).back().rank(), 2);

  // Improving keeps the list's length.
  ASSERT_EQ(sys->joinMatch(*p), 1);
  sys->findPlayer(12001)->set_int(Arena::score, 700);
  sys->endRound(sys->findPlayer(12001), ArenaMatchSys::kEndPeriodOver);
  // Player 12001 moves from place 2 to place 1. His old row has to go, or he would be listed twice
  // and push another player out.
  EXPECT_EQ(sys->getDayRank(kToday).size(), 3u);
  EXPECT_EQ(sys->getDayRank(kToday)[0]->playerId, 12001);
  EXPECT_EQ(sys->findDayRankRow(12001), 1);

  // The information lists, with ids for a player who asks for them.
  p->get_host_player();
  // With this flag the lists show player ids where they otherwise show nicknames, as the "12001"
  // and "1" below confirm.
  static_cast<host::host_player*>(p->get_host_player())->set_show_id_flag(true);
  sys->sendMatchInfo(*p);
  const auto info = sent_of<fish_protocols::packetl2c_get_arena_match_info_result>(sent_[12001]).back();
  ASSERT_EQ(info.dailyranklist_size(), 3);
  EXPECT_EQ(info.dailyranklist(0).nickname(), "12001");
  EXPECT_EQ(info.dailyranklist(1).nickname(), "1");
  EXPECT_EQ(info.selfdayrank().rank(), 1);
}

TEST_F(ArenaRanking, AFirstLiveUpdateBuildsTodaysListFromTheRecordsFirst) {
  put(12011, kToday, 500, 500);
  put(12012, kToday, 300, 300);
  open();
  auto p = enter(12013);
  sys->sendMatchInfo(*p);  // asking for the lists makes none
  ASSERT_EQ(sys->joinMatch(*p), 1);
  sys->findPlayer(12013)->set_int(Arena::score, 400);
  sys->endRound(sys->findPlayer(12013), ArenaMatchSys::kEndPeriodOver);
  EXPECT_EQ(ids_of(sys->getDayRank(kToday)), (std::vector<int32_t>{12011, 12013, 12012}));
  // A list begun with just his own 400 points would call him first. Place 2 shows that the stored
  // 500 was read before he was placed.
  EXPECT_EQ(sent_of<fish_protocols::packetl2c_arena_match_end_notify>(sent_[12013]).back().rank(), 2);
}

TEST_F(ArenaRanking, TheDaysSettlementMailsItsPlacesAndAwardsStoresItsListAndResetsTheDay) {
  open();
  auto a = enter(12101);
  ASSERT_EQ(sys->joinMatch(*a), 1);
  sys->findPlayer(12101)->set_int(Arena::score, 900);
  sys->endRound(sys->findPlayer(12101), ArenaMatchSys::kEndPeriodOver);  // 12:05
  put(12102, kToday, 600, 600);                                          // offline
  world.put_game_doc(tbl_brinemor_player,
                     bson_doc().add("player_id", 12102).add("ContributionValue", 1000.0));
  // In the list with 500 points. He gets a place mail but not the award, although 500 is above
  // 400, because the award is not given to robots.
  put(12103, kToday, 500, 500, true);  // a rank robot
  // Fourth in points and so without a place; the award asks for more than 400, so he gets no mail
  // at all.
  put(12104, kToday, 400, 400);        // exactly the award's bound
  // Adding 0 is the way to read the current contribution.
  const double contribution = a->add_contribution(0);

  // The first period ends; the second, then 60 s into the closed phase the settlement.
  beat(at(14, 0, 5), 31.0);
  beat(at(14, 0, 5), 0.0);
  beat(at(14, 0, 5), 0.0);
  ASSERT_EQ(sys->getState(), ArenaMatchSys::kClosed);
  EXPECT_TRUE(new_mails().empty()) << "no settlement after the first period";
  beat(at(20, 5), 4.0);
  beat(at(20, 5), 0.0);
  beat(at(22, 0, 5), 31.0);
  beat(at(22, 0, 5), 0.0);
  beat(at(22, 0, 5), 0.0);
  beat(at(22, 1, 10), 61.0);
  const auto mails = new_mails();
  // Places 1 to 3 are held by 900, 600 and 500. Of the two players with a record above 400 who are
  // not robots, both get the award. Place mails go out first, in order, then the awards.
  ASSERT_EQ(mails.size(), 5u) << "three places, two awards";
  struct Want {
    int32_t player;
    std::string key;
    std::vector<std::pair<int32_t, int32_t>> items;
    std::string content;
  };
  const Want wants[] = {
      {12101, "room_11_rank_1", {{1, 100}, {3, 200}}, "day 900 1"},
      {12102, "room_11_rank_2", {{3, 200}}, "day 600 2"},
      {12103, "room_11_rank_3", {{1, 10}}, "day 500 3"},
      {12101, "room_11_guaranteed", {{2, 7}}, "award 900 7"},
      {12102, "room_11_guaranteed", {{2, 7}}, "award 600 7"},
  };
  for (size_t i = 0; i < std::size(wants); ++i) {
    SCOPED_TRACE(i);
    const Want& w = wants[i];
    EXPECT_EQ(mails[i].player_id, w.player);
    EXPECT_EQ(mails[i].key, w.key);
    EXPECT_EQ(mails[i].kind, 161);
    EXPECT_EQ(mails[i].sender, "arena");
    EXPECT_EQ(mails[i].content, w.content);
    EXPECT_EQ(mails[i].title, i < 3 ? "day title" : "award title");
    std::vector<std::pair<int32_t, int32_t>> items;
    for (const mail_item& item : mails[i].items) items.emplace_back(item.item_id, item.count);
    EXPECT_EQ(items, w.items);
  }
  EXPECT_EQ(a->add_contribution(0), contribution - 200) << "the tickets lower an online player's contribution";
  const auto offline = world.game_docs(tbl_brinemor_player, bson_doc().add("player_id", 12102));
  ASSERT_EQ(offline.size(), 1u);
  // 1000 - 200: place 2 also wins item 3. With the player offline the change has to reach his
  // stored document directly.
  EXPECT_EQ(module_test::number_of(offline[0], "ContributionValue"), 800);

  const auto history = world.game_docs(tbl_arenaMatchDayRank);
  ASSERT_EQ(history.size(), 3u);
  std::vector<std::string> keys;
  for (const bson_elem& e : history[0].elements()) {
    if (e.key() != "_id") keys.emplace_back(e.key());
  }
  // The order of the fields and, below, their BSON types are checked as well as the names, because
  // load() and other readers rely on how these rows are stored.
  EXPECT_EQ(keys, (std::vector<std::string>{"genTime", "player_id", "nickName", "rank", "viplv", "headid", "frameid",
                                            "score"}));
  EXPECT_EQ(history[0].get("genTime")->type(), BSON_TYPE_DATE_TIME);
  // The day's midnight, not the time the settlement ran.
  EXPECT_EQ(history[0].get("genTime")->date_ms(), kToday * 1000);
  for (const char* key : {"player_id", "rank", "viplv", "headid", "frameid", "score"}) {
    EXPECT_EQ(history[0].get(key)->type(), BSON_TYPE_INT32) << key;
  }
  EXPECT_EQ(history[0].get("nickName")->type(), BSON_TYPE_UTF8);

  // The reset: the closed phase's fields of every record of the day go.
  const auto docs = records();
  ASSERT_EQ(docs.size(), 4u);
  for (const bson_doc& doc : docs) {
    for (const char* key : {"dayPoints", "joinCount", "bulletCount", "score"}) {
      // The fields are removed, not set to 0. weekPoints stays, because the week goes on after a
      // Tuesday.
      EXPECT_FALSE(doc.has_field(key)) << key << " of " << module_test::number_of(doc, "player_id");
    }
    EXPECT_TRUE(doc.has_field("weekPoints"));
  }
  // A day without data mails nothing and inserts nothing.
  sys->settleDay(kToday, ArenaMatchSys::settle_mode::closed);
  EXPECT_EQ(new_mails().size(), 5u);
  EXPECT_EQ(records().size(), 4u);
}

TEST_F(ArenaRanking, ASundayMailsTheDayThenTheWeekAndEndsTheWeeksRecords) {
  clock_->set(kSunday + 23 * 3600);
  sys = restart();
  put(12201, kSunday, 500, 1500);
  // Played on Saturday only. He has no place in Sunday's list, but his 900 points count for the
  // week, where the bound is 300.
  put(12202, kSunday - 86400, 0, 900);
  sys->settleDay(kSunday, ArenaMatchSys::settle_mode::closed);
  const auto mails = new_mails();
  ASSERT_EQ(mails.size(), 4u) << "one day place, its award, two week places";
  EXPECT_EQ(mails[0].title, "day title");
  EXPECT_EQ(mails[1].key, "room_11_guaranteed");
  EXPECT_EQ(mails[2].title, "week title");
  EXPECT_EQ(mails[2].player_id, 12201);
  EXPECT_EQ(mails[2].content, "week 1500 1");
  EXPECT_EQ(mails[3].player_id, 12202);
  const auto week = world.game_docs(tbl_arenaMatchWeekRank);
  ASSERT_EQ(week.size(), 2u);
  EXPECT_EQ(module_test::number_of(week[0], "week"), week_of(kSunday));
  // On other days the reset strips fields; after a Sunday the whole documents go, Saturday's
  // record included.
  EXPECT_TRUE(records().empty()) << "every record starts the next week empty";
}

TEST_F(ArenaRanking, AStartCatchesUpWhatAStoppedServerMissedOnceAndReadsTheHistories) {
  // Monday after a Sunday the server was down.
  clock_->set(kMonday + 10 * 3600);
  // Sunday's record is still unsettled, as the missed settlement left it. The Monday record beside
  // it belongs to the new week and must survive.
  put(12301, kSunday, 800, 800);
  put(12302, kMonday, 0, 0);
  sys = restart();
  ASSERT_TRUE(sys->load());
  auto mails = new_mails();
  // Place 1 of the day, the award because 800 is above 400, and place 1 of the week.
  ASSERT_EQ(mails.size(), 3u);
  EXPECT_EQ(mails[0].content, "day 800 1");
  EXPECT_EQ(mails[1].key, "room_11_guaranteed");
  EXPECT_EQ(mails[2].content, "week 800 1");
  const auto left = records();
  ASSERT_EQ(left.size(), 1u) << "last week's records removed";
  EXPECT_EQ(module_test::number_of(left[0], "player_id"), 12302);
  // Yesterday's, the day before's and last week's lists read back in stored order.
  world.clear_game(tbl_arenaMatchDayRank);
  world.clear_game(tbl_arenaMatchWeekRank);
  fish_arena_match::ArenaMatchRank row;
  // Put in as 1, 2, 3 with 30, 90 and 60 points, and expected back as 2, 3, 1, by falling score.
  // All of them are under the lists' bounds of 100 and 300, so settled lists are taken from the
  // history without being filtered again.
  for (const auto& [id, score] : std::vector<std::pair<int, int>>{{1, 30}, {2, 90}, {3, 60}}) {
    row.playerId = id;
    row.score = score;
    world.put_game_doc(tbl_arenaMatchDayRank, fish_arena_match::day_history_doc(row, kSunday));
    world.put_game_doc(tbl_arenaMatchDayRank, fish_arena_match::day_history_doc(row, kSunday - 86400));
    world.put_game_doc(tbl_arenaMatchWeekRank, fish_arena_match::week_history_doc(row, kSunday, week_of(kSunday)));
  }
  sys = restart();
  ASSERT_TRUE(sys->load());
  // Sunday's arena records are gone by now, so the second start finds nothing left to pay out.
  EXPECT_EQ(new_mails().size(), 3u) << "a second start mails nothing";
  for (const auto* rows : {&sys->getDayRank(kSunday), &sys->getDayRank(kSunday - 86400), &sys->getWeekRank(week_of(kSunday))}) {
    EXPECT_EQ(ids_of(*rows), (std::vector<int32_t>{2, 3, 1}));
  }

  // A start after today's last period settles today, once.
  clock_->set(kMonday + 22 * 3600 + 1800);
  put(12303, kMonday, 700, 700);
  sys = restart();
  ASSERT_TRUE(sys->load());
  mails = new_mails();
  ASSERT_EQ(mails.size(), 5u);
  EXPECT_EQ(mails[3].content, "day 700 1");
  sys = restart();
  ASSERT_TRUE(sys->load());
  EXPECT_EQ(new_mails().size(), 5u);
}

TEST_F(ArenaRanking, ARestartAfterACaughtUpDayWithRankRobotsMailsNothingMoreAndAddsNoHistory) {
  // A Tuesday after a Monday whose settlement the stopped server missed; the robot's
  // record has no joins.
  ASSERT_FALSE(fish_arena_match::is_sunday(kToday - 86400));
  clock_->set(at(10));
  const int64_t monday = yesterday_midnight();
  put(12701, monday, 800, 800);
  // Written by hand and not with put(), which would add a joinCount. A settlement that recognised
  // unsettled records by their joins would treat this one differently.
  world.put_game_doc(tbl_arenaMatchPlayer, bson_doc()
                                                .add("player_id", 12702)
                                                .add("dayPoints", 600)
                                                .add("weekPoints", 600)
                                                .add("isrobot", true)
                                                .add("genTime", date_of(monday))
                                                .add("week", week_of(monday))
                                                .add("nickName", "robot"));
  sys = restart();
  ASSERT_TRUE(sys->load());
  const auto mails = new_mails();
  // Places for 800 and 600, but only the player gets the award, since the other record is a
  // robot's.
  ASSERT_EQ(mails.size(), 3u) << "two places and one guaranteed award";
  const size_t rows = world.game_docs(tbl_arenaMatchDayRank).size();
  ASSERT_EQ(rows, 2u);
  // Two more starts, because the first could leave something behind that only the second would act
  // on.
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    sys = restart();
    ASSERT_TRUE(sys->load());
    EXPECT_EQ(new_mails().size(), mails.size()) << "a further start mails nothing";
    EXPECT_EQ(world.game_docs(tbl_arenaMatchDayRank).size(), rows) << "and adds no history row";
  }
}

TEST_F(ArenaRanking, AnotherServerBuildsAndReadsTheListsButSettlesNothing) {
  set_default_server(false);
  // The same situation in which a default server would settle both Sunday and today, so silence
  // here is due to the server flag and not to a lack of records.
  clock_->set(kMonday + 22 * 3600 + 1800);
  put(12401, kSunday, 800, 800);
  put(12402, kMonday, 700, 700);
  const auto before = records();
  sys = restart();
  ASSERT_TRUE(sys->load());
  EXPECT_TRUE(new_mails().empty());
  EXPECT_TRUE(world.game_docs(tbl_arenaMatchDayRank).empty());
  EXPECT_TRUE(world.game_docs(tbl_arenaMatchWeekRank).empty());
  const auto after = records();
  ASSERT_EQ(after.size(), before.size());
  // The full documents are compared, so a single removed or added field would show.
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].to_json(), before[i].to_json());
  EXPECT_EQ(ids_of(sys->getDayRank(kMonday)), (std::vector<int32_t>{12402})) << "today's list is built";
  // Nor does the end of a day on it.
  clock_->set(kMonday + 20 * 3600 + 300);
  sys = restart();
  beat(kMonday + 20 * 3600 + 300, 4.0);
  beat(kMonday + 20 * 3600 + 300, 0.0);
  beat(kMonday + 22 * 3600 + 5, 31.0);
  beat(kMonday + 22 * 3600 + 5, 0.0);
  beat(kMonday + 22 * 3600 + 5, 0.0);
  beat(kMonday + 22 * 3600 + 70, 61.0);
  EXPECT_TRUE(new_mails().empty());
  EXPECT_EQ(records().size(), before.size());
}

TEST_F(ArenaRanking, RankRobotsJoinTheRecordsAndListsOfTheirOwnRankingOnly) {
  scripted_names names;
  names.ids = {12501, 0, 12502, 12501};
  rank_robot_names::plug(&names);
  open();
  // The second value names the ranking. 12 is not the arena's, so the system must ignore the
  // event.
  play::fire(play::rank_robots_wanted{*sys, 12, 2, 800, 1500, 1, 5});
  EXPECT_FALSE(sys->findPlayer(12501)) << "another ranking's robots";
  // The script now gives 12501, a failure and 12502. A failed draw must not stop the remaining
  // ones.
  play::fire(play::rank_robots_wanted{*sys, 11, 3, 800, 1500, 1, 5});
  ASSERT_TRUE(sys->findPlayer(12501)) << "the first draw";
  ASSERT_TRUE(sys->findPlayer(12502)) << "tried after the failed draw";
  for (int32_t id : {12501, 12502}) {
    const auto docs = world.game_docs(tbl_arenaMatchPlayer, bson_doc().add("player_id", id));
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_TRUE(docs[0].get("isrobot")->boolean());
    const double points = module_test::number_of(docs[0], "dayPoints");
    // The event's 800 and 1500 are the limits of the robot's points, both included. Both are above
    // the daily bound of 100, so the robots are also found in the list.
    EXPECT_GE(points, 800);
    EXPECT_LE(points, 1500);
    EXPECT_GT(sys->findDayRankRow(id), 0);
  }
  // A kept robot makes no new record; its points are entered again.
  const auto kept = sys->findPlayer(12501);
  play::fire(play::rank_robots_wanted{*sys, 11, 1, 800, 1500, 1, 5});
  EXPECT_EQ(sys->findPlayer(12501), kept);
  EXPECT_EQ(world.game_docs(tbl_arenaMatchPlayer, bson_doc().add("player_id", 12501)).size(), 1u);
}

TEST_F(ArenaRanking, TheRobotScheduleOfTheDefaultSetBringsItsArenaRobotsWithinThePeriod) {
  clock_->set(at(11));
  RankRobotSys robots;
  robots.init();
  ASSERT_EQ(robots.schedule().count(11), 1u);
  const RobotTrigger& trigger = robots.schedule().at(11).at(0);
  EXPECT_GE(trigger.fireTime, at(12));
  EXPECT_LE(trigger.fireTime, at(14));
  open();
  // The robots need an open arena. open() leaves the clock at 12:05, so an earlier trigger is
  // fired at 12:05 and a later one at its own time. The trigger is read before the heartbeat that
  // uses it.
  clock_->set(std::max<int64_t>(trigger.fireTime, at(12, 5)));
  robots.heartbeat(1.0);
  const auto docs = world.game_docs(tbl_arenaMatchPlayer, bson_doc().add("isrobot", true));
  ASSERT_EQ(docs.size(), 3u) << "the default set's row asks for 3";
  for (const auto& doc : docs) {
    const int32_t id = static_cast<int32_t>(module_test::number_of(doc, "player_id"));
    SCOPED_TRACE(id);
    EXPECT_TRUE(sys->findPlayer(id));
    EXPECT_GT(sys->findDayRankRow(id), 0);
  }
}

TEST_F(ArenaRanking, TheSettlementMailsAndWritesNothingBeforeTheWorkersAnswers) {
  start_worker();
  put(12601, kToday, 500, 500);
  // The settlement starts by reading. Mails, history and reset depend on the answers, so nothing
  // may have happened when this call returns.
  sys->settleDay(kToday, ArenaMatchSys::settle_mode::closed);
  EXPECT_TRUE(new_mails().empty());
  EXPECT_TRUE(world.game_docs(tbl_arenaMatchDayRank).empty());
  pump();
  // One place and one award for the 500 points. The pump's repeated passes carry the settlement
  // through its steps.
  EXPECT_EQ(new_mails().size(), 2u);
  EXPECT_EQ(world.game_docs(tbl_arenaMatchDayRank).size(), 1u);
  EXPECT_FALSE(records()[0].has_field("dayPoints"));
}

// The list component with the arena's bound and without it, and the mails' fixed key.
TEST(ArenaRankComponents, ABoundedListTakesABetterNewcomerAndTheFixedKeyMarksEveryMail) {
  using fish_arena_match::ArenaMatchRank;
  auto row = [](int32_t id, int32_t score) {
    ArenaMatchRank r;
    r.playerId = id;
    r.score = score;
    return r;
  };
  struct Case {
    const char* what;
    bool bounded;
    std::vector<std::pair<int32_t, int32_t>> updates;
    std::vector<int32_t> listed;
  };
  const Case cases[] = {
      {"an empty list takes the first", true, {{1, 50}}, {1}},
      {"full and bounded: a better newcomer enters, the last leaves", true, {{1, 50}, {2, 40}, {3, 45}}, {1, 3}},
      {"full and bounded: a tie stays out", true, {{1, 50}, {2, 40}, {3, 40}}, {1, 2}},
      {"not bounded: up to twice the places", false, {{1, 50}, {2, 40}, {3, 45}}, {1, 3, 2}},
      {"below the bound: out", true, {{1, 5}}, {}},
  };
  for (const Case& c : cases) {
    // Two places and a lowest score of 10. Traced for the second case: 50 and 40 fill the list, 45
    // goes in between and the 40 drops out, leaving players 1 and 3.
    grade::rank_limits limits{2, 10};
    limits.bounded = c.bounded;
    fish_arena_match::DayRankList list(limits, grade::rank_bands());
    // Makes the list of key 1 even if no update is taken, so that find(1) can be dereferenced in
    // the case where the 5 points stay out.
    list.ensure(1);
    for (const auto& [id, score] : c.updates) list.update(row(id, score), 1);
    std::vector<int32_t> ids;
    for (const auto& e : *list.find(1)) ids.push_back(e->playerId);
    EXPECT_EQ(ids, c.listed) << c.what;
  }
  module_test::ModuleWorld& world = module_test::ModuleWorld::get();
  const size_t before = world.host().mails().size();
  // Title and sender name texts the host does not have, to show that the mails are sent all the
  // same with those parts left empty.
  grade::reward_mail_texts texts{"no such title", "no such sender", "award %1%", 161, 11};
  world.host().set_text("award %1%", "%1% and %2%");
  texts.content_key = "award %1%";
  texts.fixed_key = "room_11_guaranteed";
  // The text has two places to fill. The first mail brings one value, 900, so its text goes out
  // unfilled; the second brings 100 and 7, which fit. Both mails count in the returned 2.
  EXPECT_EQ(grade::send_reward_mails(texts, {{5, 0, {2, 7}, {900}}, {6, 0, {2, 7}, {100, 7}}}), 2);
  const auto& mails = world.host().mails();
  ASSERT_EQ(mails.size(), before + 2);
  // With a fixed key both mails bear it unchanged, without the place number that the daily place
  // mails have in theirs.
  EXPECT_EQ(mails[before].key, "room_11_guaranteed");
  EXPECT_EQ(mails[before + 1].key, "room_11_guaranteed");
  EXPECT_EQ(mails[before].title, "") << "a missing text is empty";
  EXPECT_EQ(mails[before].content, "%1% and %2%") << "a content that does not fit goes as it stands";
  EXPECT_EQ(mails[before + 1].content, "100 and 7");
}

}  // namespace
}  // namespace arena_match_test

// The freedom match over the default table set (data/Config/), rooms 12 and 13 following
// room 12's "OpenTime" "10,12,20,22": the stage table and its edges, the phases (a stage
// found open, its end seen by the 30 s check, every run settled, the rooms cleared and the
// stage settled a minute later), the joins' answers and fee, the seat in a freedom room,
// the runs (bullets, kills without gold, the end of a run with its notice), the live lists,
// the stage settlement with its documents and mails, the start's catch-up, the other
// servers, the information for another room and the records read through the game
// database's worker. The clock is set before each step; "isDefaultServer" is set unless a
// case says otherwise.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fish_match.pb.h"
#include "fish_protocol.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/play/fire_info.h"
#include "game_brinemor/proc/proc_fish_shop.h"
#include "game_brinemor/robot/robot_mgr.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/engine/feature_list.h"
#include "game_brinemor/systems/freedom_match/freedom_match_packets.h"
#include "game_brinemor/systems/freedom_match/freedom_match_proxy.h"
#include "game_brinemor/systems/freedom_match/freedom_match_records.h"
#include "game_brinemor/systems/freedom_match/freedom_match_sys.h"
#include "game_brinemor/tables/fish_arenafreerankingcfg.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "grade_rooms_fixture.h"
#include "module_world.h"
#include "seating_fixture.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/packet_manager.h"

namespace freedom_match_test {
namespace {

using fish_space::fire_info;
using fish_space::FishPlayerProxyBase;
using fish_space::HitRewardEventData;
using fish_space::logic_bullet;
using fish_space::logic_player;
using Freedom = fish_space::FishPlayerFreedomMatchProxy;

constexpr int kRoom = 12;
constexpr int kHighRoom = 13;
// The default turret level of enter(), just enough to join. JoinsAnswerChargeAndLogOneFee joins
// with one level less and gets 15.
constexpr int32_t kEntryLevel = 4;  // "FreeTurret"
// The item a paid join takes. The fee is the day's joins so far times "FreeIncreasing", which
// SetUp fixes at 3: the second join costs 1 x 3 = 3, the sixth 5 x 3 = 15.
constexpr int32_t kEntryItem = 243;
constexpr int32_t kFish = 501;  // worth 30
constexpr int32_t kLongRoute = 13;
const int64_t kToday = module_test::local_time(2026, 3, 10);
const int64_t kNextDay = module_test::local_time(2026, 3, 11);

// A moment of the test day in seconds: at(10, 5) is kToday + 36300. The hour is not limited to 23,
// so hour 24 would be kNextDay.
int64_t at(int hour, int minute = 0, int second = 0) { return kToday + hour * 3600 + minute * 60 + second; }
// BSON dates count milliseconds while the clock and the stage table count seconds, hence the
// factor. A stored "genTime" has to be compared the same way, as kToday * 1000.
bson_date date_of(int64_t seconds) { return bson_date{seconds * 1000}; }

// Picks the packets of one type, in sending order. The wanted id comes from a default-built
// message. A packet with the right id whose body does not parse is left out, so the callers check
// the number found before they look at the fields.
template <class Msg>
std::vector<Msg> sent_of(const std::vector<host::sent_packet>& packets) {
  std::vector<Msg> found;
  for (const host::sent_packet& p : packets) {
    Msg m;
    if (p.packet_id == Msg().packet_id() && m.ParseFromString(p.body)) found.push_back(m);
  }
  return found;
}

// The replies of type R a host player received, parsed.
template <class R>
std::vector<R> proc_replies(const host::host_player& host) {
  // Reads the host player's own list instead of the fixture's sent_, which fills only for players
  // made by enter(), whose sink writes to it.
  return sent_of<R>(host.sent());
}

// Room 12's "OpenTime" for the life of the object (none: the row is taken out).
class ScopedOpenTime {
 public:
  // An empty list and no list are different cases: the first keeps the row with no hours, the
  // second removes the row. The tests restart the system after making this object, so that it
  // starts with the changed hours.
  explicit ScopedOpenTime(std::optional<std::vector<int>> hours) {
    auto& rows = Fish_RoomCFG::instance()->getMapData();
    // The copy is taken before anything changes. at() throws when the row is missing, so this
    // object cannot be nested inside one that took the row out.
    saved_ = rows.at(kRoom);
    if (hours) {
      rows[kRoom].mOpenTime = *hours;
    } else {
      rows.erase(kRoom);
    }
  }
  // operator[] makes the row again if the constructor erased it, so the same line restores both a
  // changed row and a removed one.
  ~ScopedOpenTime() { Fish_RoomCFG::instance()->getMapData()[kRoom] = saved_; }

 private:
  Fish_RoomCFGData saved_;
};

// The base of all the tests here. It drives one FreedomMatchSys by hand: a step sets the clock,
// feeds heartbeats and then looks at the records, the packets kept in sent_, the mails and the
// stored documents. No time passes unless a test calls beat() or one of the helpers built on it.
class FreedomDefaultSet : public seating_test::DefaultSetSeatingTest {
 protected:
  void SetUp() override {
    DefaultSetSeatingTest::SetUp();
    lobby->bind_rooms();
    set_default_server(true);
    // Both tables are shared by the whole process, so they are copied before the first change and
    // put back in TearDown. Without that, the fee set below and the rows of two_places() would
    // reach later tests.
    saved_base_ = Fish_BaseInfo::instance()->getMapData();
    saved_ranking_ = Fish_ArenaFreeRankingCFG::instance()->getMapData();
    Fish_BaseInfo::instance()->getMapData()["FreeIncreasing"].mValue = 3;
    // An hour before room 12's first opening at 10:00, so a test starts between stages and has to
    // call open() itself.
    clock_ = std::make_unique<module_test::ScopedClock>(at(9));
    for (const std::string* c : {&tbl_freedomMatchPlayer, &tbl_freedomMatchRank, &tbl_brinemor_player}) {
      world.clear_game(*c);
    }
    for (const std::string* c : {&tbl_pumpFreedomMatchEnter, &tbl_pumpFreedomMatchEnterDetail, &tbl_pumpFreedomMatchScore}) {
      world.clear_log(*c);
    }
    // The texts ending in 1 go into room 12's mails, those ending in 2 into room 13's. %1% becomes
    // the score and %2% the place: 900 points in first place read "low 900 1".
    host.set_text("ArenaFreeRankingTitle1", "low title");
    host.set_text("ArenaFreeRankingContent1", "low %1% %2%");
    host.set_text("ArenaFreeRankingTitle2", "high title");
    host.set_text("ArenaFreeRankingContent2", "high %1% %2%");
    host.set_text("Mail_From", "freedom");
    // The host's mail list may already hold mails, so the tests count from here. new_mails()
    // returns what came after this point.
    mails_before_ = host.mails().size();
    // Made last, so that its init meets the cleared collections, the 9:00 clock and the fee set
    // above.
    sys = restart();
  }
  void TearDown() override {
    // The order matters: the database holds only a raw pointer to the worker. It is detached
    // first, then the thread is stopped and only then is the object freed, so no call can reach a
    // worker that is gone.
    if (worker_) {
      db_game::get_instance()->set_worker(nullptr);
      worker_->stop();
      worker_.reset();
    }
    sys.reset();
    clock_.reset();
    Fish_BaseInfo::instance()->getMapData() = saved_base_;
    Fish_ArenaFreeRankingCFG::instance()->getMapData() = saved_ranking_;
    set_default_server(true);
    SeatingTest::TearDown();
  }

  // A new system, as after a start: registered and its init run.
  boost::shared_ptr<FreedomMatchSys> restart() {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    // The old system is taken out of the registry before the new one goes in, so a lookup by type
    // finds the new one. Callers must also store the result in sys, or the fixture would go on
    // driving the old object.
    if (auto old = systems.find_sys(FreedomMatchSys::sys_type())) systems.remove_sys(old);
    auto made = boost::make_shared<FreedomMatchSys>();
    systems.regedit_sys(made);
    made->init();
    return made;
  }
  // From here on database reads and writes go through a thread, and their answers arrive only in
  // pump(). Call it before the step whose waiting is to be seen, for example before enter(), which
  // starts reading the player's records.
  void start_worker() {
    worker_ = std::make_unique<db_worker>(*db_game::get_instance());
    worker_->start();
    db_game::get_instance()->set_worker(worker_.get());
  }
  // Lets the worker finish and delivers its answers on the test's thread. Three rounds are run
  // because handling one answer may ask for something else. The inner wait gives up after 200 x 2
  // ms = 0.4 s, so a stuck queue shows as a failed check in the test and not as a hang.
  void pump() {
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(worker_->settle_all(std::chrono::seconds(20)));
      for (int i = 0; i < 200 && worker_->waiting() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      worker_->pump();
    }
  }
  // The clock and the step are independent: the clock decides which stage the hours name, the step
  // moves the system's own timers. beat(at(12, 1), 58.0) therefore counts 58 s whatever the clock
  // did. A step of 0 lets a phase change happen without any timer moving.
  void beat(int64_t time, double step, int count = 1) {
    clock_->set(time);
    for (int i = 0; i < count; ++i) sys->heartbeat(step);
  }
  // The first stage opened at 10:05 (the check after 3 s, the phase at the next beat).
  void open(int64_t time = 0) {
    if (time == 0) time = at(10, 5);
    // Four beats because the check must be past 3 s: after three beats of 1 s nothing has opened
    // yet, the fourst sees the stage.
    beat(time, 1.0, 4);
    beat(time, 0.0);
    // A failing ASSERT leaves only this helper, not the test that called it, so the later checks
    // of the test still run and may fail as well.
    ASSERT_EQ(sys->getState(), FreedomMatchSys::kStageOpen);
  }
  // The open stage seen closed at `time` (after 30 s of beats), its runs settled.
  void close(int64_t time) {
    // 31 s is past the 30 s check in a single beat. The two beats of no length after it carry the
    // system through closing, where the runs are settled, back to idle.
    beat(time, 31.0);
    beat(time, 0.0);
    beat(time, 0.0);
    ASSERT_EQ(sys->getState(), FreedomMatchSys::kIdle);
  }
  // Brings a player online with 100000 gold and the given turret level. The sink copies every
  // packet sent to him into sent_[id], where it stays after he leaves. The sink refers to the
  // fixture, so it must not be called once the fixture is gone.
  boost::shared_ptr<logic_player> enter(int64_t id, int32_t turret_level = kEntryLevel, bool robot = false) {
    auto h = add(id, {.gold = 100000, .diamonds = 10, .turret_level = turret_level, .robot = robot});
    h->set_sink([this, id](const host::shared_packet* packets, std::size_t count) {
      for (std::size_t i = 0; i < count; ++i) sent_[id].push_back(*packets[i]);
    });
    return player(id);
  }
  Freedom& record(int64_t id, int room = kRoom) {
    // Stands in when there is no record: the EXPECT below fails the test, but the caller still
    // gets an object to use instead of a null pointer. It is static and so shared by all calls,
    // and what is written to it stays there.
    static Freedom none("");
    // Looked up on each call. A closing stage lets its records go and reads new ones, so a
    // reference taken before close() must not be used after it; ask again instead.
    const auto r = sys->getPlayer(room, static_cast<int32_t>(id));
    EXPECT_TRUE(r) << id;
    return r ? *r : none;
  }
  // A joined player seated at table 1 of the room.
  boost::shared_ptr<logic_player> runner(int64_t id, int room = kRoom) {
    // The join comes before the seat, so that he sits down with a run and its bullets. A stage
    // must be open, as joinMatch answers 20 between stages, and the day's first join costs
    // nothing.
    auto p = enter(id);
    EXPECT_EQ(sys->joinMatch(*p, room), 1) << id;
    EXPECT_EQ(lobby->join_room(static_cast<int32_t>(id), room, 1), 1) << id;
    return p;
  }
  // A kill of the kind fired as the kill road fires it.
  HitRewardEventData kill(logic_player& p, int32_t kind = kFish, bool violent = false) {
    // Kills without a hit roll: a fish and a bullet are made and the kill event is fired directly.
    // The player must be seated at table 1 of his room, since the fish is made in that table's
    // scene.
    logic_scene& scene = *table(p.get_room_id(), 1).get_scene();
    fish_space::fish_create_info info;
    info.kind_id = kind;
    info.route_id = kLongRoute;
    const fish_space::fish_ptr fish = scene.get_fish_mgr()->create_fish(info);
    // Each kill gets an id of its own from the counter, so that no two bullets of a test share
    // one.
    const int32_t bullet_id = next_bullet_++;
    auto bullet = p.get_turret_mgr()->createBullet(bullet_id, logic_bullet::kOrdinary, 10);
    HitRewardEventData reward;
    reward.gold = 300;  // as the kill computed it
    EXPECT_TRUE(fish && bullet);
    // ASSERT cannot be used in a function that returns a value, so the check above only marks the
    // failure and this return keeps the null pointers from being used.
    if (!fish || !bullet) return reward;
    bullet->set_violent(violent);
    std::map<int32_t, int32_t> drops;
    // The listeners change reward in place. It goes in with 300 gold, so a result of 0 shows that
    // the freedom match took the gold out and not that there was none to begin with.
    play::fire(play::fish_killed{&scene, p, *fish, *bullet, reward, drops});
    (void)p.get_turret_mgr()->removeBullet(bullet_id);
    return reward;
  }
  std::vector<fish_protocols::packetl2c_freedom_match_end_notify> ends(int64_t id) {
    return sent_of<fish_protocols::packetl2c_freedom_match_end_notify>(sent_[id]);
  }
  std::vector<host::recorded_mail> new_mails() const {
    return {host.mails().begin() + static_cast<std::ptrdiff_t>(mails_before_), host.mails().end()};
  }
  // A stored record of the day's stage.
  void put(int32_t id, int room, int64_t day, int32_t stage, int32_t top) {
    // "state" holds the number of the stage the score belongs to and "genTime" the start of its
    // day. The start's catch-up picks its records by these, so a record with another stage number
    // is not placed.
    world.put_game_doc(tbl_freedomMatchPlayer, bson_doc()
                                                   .add("player_id", id)
                                                   .add("roomId", room)
                                                   .add("rankScore", top)
                                                   .add("state", stage)
                                                   .add("joinCount", 1)
                                                   .add("genTime", date_of(day))
                                                   .add("nickName", "n" + std::to_string(id)));
  }
  // Reward rows: room 12 place 1 gets 100 tickets, place 2 50 gold; room 13 place 1 10
  // gold; two places.
  void two_places() {
    auto& rows = Fish_ArenaFreeRankingCFG::instance()->getMapData();
    rows.clear();
    // The last two values are the item and its count as the mails carry them: item 3 is the
    // tickets, item 1 the gold.
    rows[1] = Fish_ArenaFreeRankingCFGData{1, 12, 1, 1, 3, 100};
    rows[2] = Fish_ArenaFreeRankingCFGData{2, 12, 2, 2, 1, 50};
    rows[3] = Fish_ArenaFreeRankingCFGData{3, 13, 1, 2, 1, 10};
    // A new system is needed to take up these rows; the check after it makes sure that two places
    // are in force before a test relies on them. Tests with their own clock or hours restart once
    // more.
    sys = restart();
    ASSERT_EQ(sys->maxRank(), 2);
  }
  // Every stored record has lost its stage's standing (score, top score, bullets, stage);
  // how many there are.
  size_t standings_cleared() {
    // The number is returned because the loop proves nothing over an empty collection. Callers
    // check that it is above 0, which also shows that the settlement keeps the documents and only
    // resets these four fields.
    const auto stored = world.game_docs(tbl_freedomMatchPlayer);
    for (const bson_doc& doc : stored) {
      for (const char* key : {"score", "rankScore", "bulletCount", "state"}) {
        EXPECT_EQ(module_test::number_of(doc, key), 0) << key;
      }
    }
    return stored.size();
  }
  // Keeps the list's order, so comparing with the expected ids checks the places as well as the
  // members.
  static std::vector<int32_t> ids_of(const fish_freedom_match::rank_rows& rows) {
    std::vector<int32_t> ids;
    for (const auto& r : rows) ids.push_back(r->playerId);
    return ids;
  }

  std::unique_ptr<module_test::ScopedClock> clock_;
  std::unique_ptr<db_worker> worker_;
  boost::shared_ptr<FreedomMatchSys> sys;
  // By player id, oldest first, and never emptied by the fixture. Tests count from a size taken
  // earlier, or clear the lists themselves.
  std::map<int64_t, std::vector<host::sent_packet>> sent_;
  Fish_BaseInfo::MapData saved_base_;
  Fish_ArenaFreeRankingCFG::MapData saved_ranking_;
  size_t mails_before_ = 0;
  int32_t next_bullet_ = 1;
};

// ---- stages ----------------------------------------------------------------------------

TEST_F(FreedomDefaultSet, StagesArePairsOfRoom12sHoursAndEndAtTheirLastSecond) {
  struct Case {
    const char* what;
    std::optional<std::vector<int>> hours;
    std::vector<std::pair<int64_t, int64_t>> stages;
  };
  // Hours are taken two by two, so the 20 left without a partner in "10,12,20" opens nothing. An
  // empty list and a missing row both give no stages and no fault.
  const Case cases[] = {
      {"10,12,20,22", std::vector<int>{10, 12, 20, 22}, {{at(10), at(12)}, {at(20), at(22)}}},
      {"a trailing hour", std::vector<int>{10, 12, 20}, {{at(10), at(12)}}},
      {"empty", std::vector<int>{}, {}},
      {"no row 12", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedOpenTime hours(c.hours);
    sys = restart();
    std::vector<std::pair<int64_t, int64_t>> stages;
    for (const auto& [id, span] : sys->stages()) stages.emplace_back(span.first, span.second);
    EXPECT_EQ(stages, c.stages);
  }
  // The hours are restored at the end of each round, but sys was still made for the last case,
  // without a row 12. It is made again here so that the moments below meet the real stages.
  sys = restart();
  struct Moment {
    int64_t time;
    int32_t current;
    int32_t last_ended;
  };
  // The start belongs to the stage and the end does not. At 12:00:00 stage 1 is no longer current
  // but is not counted as ended either; that begins at 12:00:01. For that one second both answers
  // are 0.
  const Moment moments[] = {
      {at(9, 59, 59), 0, 0}, {at(10), 1, 0}, {at(11, 59, 59), 1, 0}, {at(12), 0, 0},
      {at(12, 0, 1), 0, 1},  {at(21), 2, 1}, {at(22, 0, 1), 0, 2},
  };
  for (const Moment& m : moments) {
    clock_->set(m.time);
    EXPECT_EQ(sys->findCurrentStage(), m.current) << m.time - kToday;
    EXPECT_EQ(sys->findLastEndedStage(), m.last_ended) << m.time - kToday;
  }
}

// Follows one stage from opening to settlement with exact timer values. The zero-length beats are
// needed because a phase acts on the beat after the one that changed it.
TEST_F(FreedomDefaultSet, AStageOpensClosesSettlesItsRunsClearsTheRoomsAndIsSettledAMinuteLater) {
  auto p = enter(21001);
  EXPECT_EQ(lobby->join_room(21001, kRoom, 1), 2) << "between stages the room refuses";
  beat(at(10, 5), 1.0, 3);
  EXPECT_EQ(sys->getCurStage(), 0) << "3 s of heartbeats are not past the check";
  beat(at(10, 5), 1.0);
  EXPECT_EQ(sys->getCurStage(), 1);
  beat(at(10, 5), 0.0);
  ASSERT_EQ(sys->getState(), FreedomMatchSys::kStageOpen);
  ASSERT_EQ(sys->joinMatch(*p, kRoom), 1);
  ASSERT_EQ(lobby->join_room(21001, kRoom, 1), 1);
  record(21001).set_int(Freedom::score, 40);
  // Holding the pointer keeps the old record alive, so a new record cannot get the same address
  // and the comparison after the close really tells the two apart.
  const FreedomMatchSys::record_ptr run = sys->getPlayer(kRoom, 21001);

  // The end is first looked for 20 s after the first opening.
  beat(at(12, 0, 5), 19.0);
  EXPECT_EQ(sys->getState(), FreedomMatchSys::kStageOpen);
  // 19 + 2 = 21 s since the opening, just past the first check at 20 s. The beat before it stopped
  // at 19 s and the stage stayed open, although the clock already read 12:00:05.
  beat(at(12, 0, 5), 2.0);
  beat(at(12, 0, 5), 0.0);  // closing: every kept record settled with reason 2
  beat(at(12, 0, 5), 0.0);
  ASSERT_EQ(ends(21001).size(), 1u);
  EXPECT_EQ(ends(21001)[0].reason(), 2);
  EXPECT_EQ(ends(21001)[0].curbasescore(), 40);
  EXPECT_EQ(sys->getState(), FreedomMatchSys::kIdle);
  EXPECT_NE(sys->getPlayer(kRoom, 21001), run) << "the stage's records let go";
  EXPECT_TRUE(sys->getPlayer(kRoom, 21001)) << "and read again for the player still online";
  // Settling the run stored it at once: the score of 40 became the top score, kept with stage 1.
  // The settlement a minute later works from these stored values.
  const auto stored =
      world.game_docs(tbl_freedomMatchPlayer, bson_doc().add("player_id", 21001).add("roomId", kRoom));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(module_test::number_of(stored[0], "rankScore"), 40);
  EXPECT_EQ(module_test::number_of(stored[0], "state"), 1);
  EXPECT_TRUE(p->get_table()) << "the rooms are cleared only a minute later";
  // 58 s after the close nothing has happened yet; the 3 s below make 61 and pass the minute. The
  // rooms are emptied and the stage is settled in that same beat.
  beat(at(12, 1), 58.0);
  EXPECT_TRUE(p->get_table());
  EXPECT_EQ(sys->lastSettled().second, 0);
  beat(at(12, 1, 5), 3.0);
  EXPECT_FALSE(p->get_table()) << "room 12 emptied through the lobby";
  // The day and the stage settled last. The pair is 0 in its second part until a settlement has
  // run.
  EXPECT_EQ(sys->lastSettled(), (std::pair<int64_t, int32_t>{kToday, 1}));
  EXPECT_GT(standings_cleared(), 0u);
  const auto kept = world.game_docs(tbl_freedomMatchPlayer, bson_doc().add("player_id", 21001).add("roomId", kRoom));
  ASSERT_EQ(kept.size(), 1u) << "the record kept";
  EXPECT_EQ(module_test::number_of(kept[0], "joinCount"), 1) << "with the day's join";
  const auto ranked = world.game_docs(tbl_freedomMatchRank);
  ASSERT_EQ(ranked.size(), 1u);
  EXPECT_EQ(module_test::number_of(ranked[0], "player_id"), 21001);
}

// ---- joins -----------------------------------------------------------------------------

TEST_F(FreedomDefaultSet, JoinsAnswerChargeAndLogOneFee) {
  auto p = enter(21101);
  EXPECT_EQ(sys->joinMatch(*p, 11), 2) << "not a freedom room";
  EXPECT_EQ(sys->joinMatch(*p, kRoom), 20) << "between stages";
  open();
  // Read from the table, so the test holds for whatever number of bullets the default set gives.
  const int32_t bullets = Fish_BaseInfo::instance()->getData("FreeBullet")->mValue;
  ASSERT_EQ(sys->joinMatch(*p, kRoom), 1);
  Freedom& r = record(21101);
  EXPECT_EQ(r.get_int(Freedom::bulletCount), bullets);
  EXPECT_EQ(r.get_double(Freedom::leftSecond), 300.0);
  EXPECT_EQ(r.get_int(Freedom::joinCount), 1);
  EXPECT_EQ(r.get_int(Freedom::state), 1);
  // Buff 5 grows with the joins of the day: 0 on the first, 2 on the second, and 10 on the sixth
  // as another test shows. It is the percentage added to the score when a run ends.
  EXPECT_EQ(r.buffs().getBuffRate(5), 0);
  auto entries = world.log_docs(tbl_pumpFreedomMatchEnter, bson_doc().add("roomId", kRoom));
  ASSERT_EQ(entries.size(), 1u) << "written from the join";
  EXPECT_EQ(module_test::number_of(entries[0], "cost"), 0);
  EXPECT_EQ(module_test::number_of(entries[0], "count"), 1);

  // A join with bullets left answers 1 but starts nothing new: no fee is taken and the count stays
  // at 1. A client may therefore repeat its request without paying twice.
  EXPECT_EQ(sys->joinMatch(*p, kRoom), 1) << "bullets left";
  EXPECT_EQ(r.get_int(Freedom::joinCount), 1) << "nothing changed";

  // The second join's fee is 1 x "FreeIncreasing" 3: 2 held is short, 3 held is taken.
  r.set_int(Freedom::bulletCount, 0);
  ASSERT_TRUE(p->add_item(kEntryItem, 2, 0, ""));
  EXPECT_EQ(sys->joinMatch(*p, kRoom), 86);
  EXPECT_EQ(p->get_item_count(kEntryItem), 2) << "a refusal takes nothing";
  EXPECT_EQ(r.get_int(Freedom::joinCount), 1);
  ASSERT_TRUE(p->add_item(kEntryItem, 1, 0, ""));
  ASSERT_EQ(sys->joinMatch(*p, kRoom), 1);
  EXPECT_EQ(p->get_item_count(kEntryItem), 0);
  EXPECT_EQ(r.get_int(Freedom::joinCount), 2);
  EXPECT_EQ(r.buffs().getBuffRate(5), 2);
  // Only the paid join is found here, with count 2. The free first join shows in the other
  // collection alone, with cost 0.
  entries = world.log_docs(tbl_pumpFreedomMatchEnterDetail, bson_doc().add("playerId", 21101));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(module_test::number_of(entries[0], "cost"), 3) << "the fee taken is the fee logged";
  EXPECT_EQ(module_test::number_of(entries[0], "count"), 2);

  // Level 3 against the 4 needed. The refusal leaves a record behind, but one without bullets, so
  // it cannot be played.
  auto low = enter(21102, kEntryLevel - 1);
  EXPECT_EQ(sys->joinMatch(*low, kRoom), 15);
  EXPECT_EQ(record(21102).get_int(Freedom::bulletCount), 0);
}

// The settlement resets the score, top score, bullets and stage, but not the join count. If it
// reset the count too, each stage of a day would begin with a free join.
TEST_F(FreedomDefaultSet, AStageSettlementKeepsTheDaysJoinsSoOnlyTheDaysFirstJoinOfARoomIsFree) {
  auto p = enter(21103);
  open();
  ASSERT_EQ(sys->joinMatch(*p, kRoom), 1) << "the day's first join is free";
  record(21103).set_int(Freedom::score, 40);
  close(at(12, 0, 5));
  beat(at(12, 1, 10), 61.0);
  ASSERT_EQ(sys->lastSettled(), (std::pair<int64_t, int32_t>{kToday, 1}));

  // The evening stage: the stored record still counts the morning's join.
  open(at(20, 5));
  EXPECT_EQ(sys->joinMatch(*p, kRoom), 86) << "1 x \"FreeIncreasing\" 3 is owed, none held";
  ASSERT_TRUE(p->add_item(kEntryItem, 3, 0, ""));
  ASSERT_EQ(sys->joinMatch(*p, kRoom), 1);
  EXPECT_EQ(p->get_item_count(kEntryItem), 0);
  EXPECT_EQ(record(21103).get_int(Freedom::joinCount), 2);
  EXPECT_EQ(record(21103).get_int(Freedom::score), 0) << "the settled stage's score is gone";
  close(at(22, 0, 5));
  beat(at(22, 1, 10), 61.0);

  // The next day's first join is free again.
  clock_->set(kNextDay + 10 * 3600);
  sys->on_new_day();
  open(kNextDay + 10 * 3600 + 300);
  ASSERT_EQ(sys->joinMatch(*p, kRoom), 1);
  EXPECT_EQ(record(21103).get_int(Freedom::joinCount), 1);
}

// ---- seating ---------------------------------------------------------------------------

TEST_F(FreedomDefaultSet, AFreedomSeatHandsOverTheRecordAndRefusesShotsAndPurchasesWithoutARun) {
  auto p = enter(21201);
  EXPECT_EQ(lobby->join_room(21201, kRoom, 1), 2) << "between stages";
  open();
  ASSERT_EQ(sys->joinMatch(*p, kRoom), 1);
  // Set before he sits down, so that the 77 shown by the seat can only have come from the record.
  record(21201).set_int(Freedom::score, 77);
  ASSERT_EQ(lobby->join_room(21201, kRoom, 1), 1);
  // The very same object and not a copy: what the table does through his proxy changes the record
  // that the system ranks and stores.
  EXPECT_EQ(p->get_proxy().get(), sys->getPlayer(kRoom, 21201).get());
  EXPECT_TRUE(record(21201).buffs().find(3)) << "buff 3 on a seat with bullets";
  fish_protocols::msg_seat_info info;
  logic_table::fill_seat_info(info, 0, *p, 5, "test");
  EXPECT_EQ(info.point(), 77) << "the seat shows the run's score";

  // Without bullets: the record is his proxy all the same, his shot is refused.
  auto idle = enter(21202);
  const int64_t gold = idle->get_gold();
  // An open stage is enough to be seated, a join is not needed. That is why shots have to be
  // refused at the proxy, by the missing run, and not at the door.
  ASSERT_EQ(lobby->join_room(21202, kHighRoom, 1), 1);
  EXPECT_EQ(idle->get_proxy().get(), sys->getPlayer(kHighRoom, 21202).get());
  EXPECT_FALSE(record(21202, kHighRoom).buffs().find(3));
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

  // A purchase by item id at a freedom table is not paid in match bullets.
  record(21201).set_int(Freedom::bulletCount, 5000);
  auto buy = boost::make_shared<fish_protocols::packetc2l_buy_item>();
  buy->set_shop_id(kEntryItem);
  // With this flag off, the shop id is read as an item id; that is the road tried here.
  buy->set_isshop(false);
  buy->set_shop_count(1);
  (void)fish_space::on_buy_item(*p, p->get_player(), buy);
  const auto answers = sent_of<fish_protocols::packetl2c_buy_item_result>(sent_[21201]);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_NE(answers[0].result(), 1);
  EXPECT_EQ(p->get_item_count(kEntryItem), 0) << "nothing given";
  EXPECT_EQ(record(21201).get_int(Freedom::bulletCount), 5000);
  EXPECT_EQ(p->get_gold(), 100000);
}

// ---- runs ------------------------------------------------------------------------------

TEST_F(FreedomDefaultSet, KillsScoreWithoutGoldOnlyDuringARun) {
  open();
  auto p = runner(21301);
  // The kind is worth 30, so the sums below are: a first kill of 30, a second of 30 plus half of
  // it, 15, from buff 6 at rate 50, together 75.
  const int32_t worth = Fish_FishCFG::instance()->getData(kFish)->mScore;
  ASSERT_GT(worth, 0);
  HitRewardEventData r = kill(*p);
  EXPECT_EQ(r.gold, 0);
  EXPECT_EQ(r.point, worth);
  EXPECT_EQ(r.addpoint, 0);
  record(21301).buffs().addBuff(6, 50, 30);
  r = kill(*p);
  EXPECT_EQ(r.point, worth);
  EXPECT_EQ(r.addpoint, worth / 2) << "buff 6's bonus";
  EXPECT_EQ(record(21301).get_int(Freedom::score), 2 * worth + worth / 2);

  // Outside a run: no gold and nothing added.
  record(21301).set_double(Freedom::leftSecond, 0.0);
  const long long score = record(21301).get_int(Freedom::score);
  r = kill(*p);
  EXPECT_EQ(r.gold, 0);
  EXPECT_EQ(r.point, 0);
  EXPECT_EQ(record(21301).get_int(Freedom::score), score);

  // A violent shot with one bullet left is refused and keeps it.
  record(21301).set_int(Freedom::bulletCount, 1);
  // A violent shot costs two bullets, so one is not enough. The check refuses before it takes
  // anything, which is why the last bullet is still there.
  EXPECT_EQ(p->get_proxy()->checkFire(p.get(), true), 2);
  EXPECT_EQ(record(21301).get_int(Freedom::bulletCount), 1);
}

TEST_F(FreedomDefaultSet, ARunEndsAfterItsLastLandedBulletItsTimeOrALeaveButNotATableChange) {
  open();
  // The last bullet: no settlement while it flies, reason 1 once it has landed.
  auto p = runner(21401);
  record(21401).set_int(Freedom::bulletCount, 1);
  record(21401).set_int(Freedom::score, 60);
  fire_info shot;
  shot.bullet_id = 7;
  shot.bullet_type = logic_bullet::kOrdinary;
  shot.bullet_rate = p->get_turret_rate();
  shot.room_rate = 1;
  shot.bullet_power = 1;
  p->fire(shot);
  ASSERT_EQ(shot.result, 1);
  EXPECT_EQ(record(21401).get_int(Freedom::bulletCount), 0);
  // Called while bullet 7 is still with the turret manager, so the run goes on: a bullet in flight
  // may still score. Only after it is removed does the same call settle the run.
  p->on_bullet_used();
  EXPECT_TRUE(ends(21401).empty()) << "still in flight";
  p->get_turret_mgr()->removeBullet(7);
  p->on_bullet_used();
  ASSERT_EQ(ends(21401).size(), 1u);
  EXPECT_EQ(ends(21401)[0].reason(), 1);
  EXPECT_EQ(ends(21401)[0].topscore(), 60);
  EXPECT_EQ(record(21401).get_double(Freedom::leftSecond), 0.0);

  // Time runs out: reason 2.
  auto timed = runner(21402);
  // 299 of the 300 s are gone and one is left; the 2 s below use it up. The clock stays within the
  // stage, so it is the run's own time that ends it and not the stage's close.
  beat(at(10, 6), 299.0);
  EXPECT_TRUE(ends(21402).empty());
  beat(at(10, 11), 2.0);
  ASSERT_EQ(ends(21402).size(), 1u);
  EXPECT_EQ(ends(21402)[0].reason(), 2);

  // A table change keeps the run; leaving ends it with reason 2.
  auto mover = runner(21403);
  // true stands for a table change, which keeps the run so that he can go on at table 2. The call
  // with false further down is a real leave and settles it.
  mover->leave_table(true);
  EXPECT_TRUE(ends(21403).empty());
  EXPECT_GT(record(21403).get_double(Freedom::leftSecond), 0.0);
  ASSERT_EQ(lobby->join_room(21403, kRoom, 2), 1);
  mover->leave_table(false);
  ASSERT_EQ(ends(21403).size(), 1u);
  EXPECT_EQ(ends(21403)[0].reason(), 2);
  EXPECT_EQ(record(21403).get_double(Freedom::leftSecond), 0.0);
}

// A shot the scene refuses gives back what it cost: two bullets for a violent one without
// the frenzy running, one for a rate no room allows.
TEST_F(FreedomDefaultSet, ARefusedShotGivesBackTheBulletsItCost) {
  open();
  auto p = runner(21451);
  // Exactly what a violent shot costs, so the shot gets past the proxy and is refused later, by
  // the scene. The count must be back at 2 before the second case, which costs one.
  record(21451).set_int(Freedom::bulletCount, 2);
  struct refused {
    const char* what;
    bool violent;
    int32_t rate;
  };
  const refused cases[] = {
      {"a violent shot without the frenzy", true, p->get_turret_rate()},
      {"a rate no room allows", false, 99999},
  };
  for (const refused& c : cases) {
    fire_info shot;
    shot.bullet_id = 9;
    shot.bullet_type = logic_bullet::kOrdinary;
    shot.bullet_rate = c.rate;
    shot.room_rate = 1;
    shot.bullet_power = 1;
    shot.is_violent = c.violent;
    p->fire(shot);
    EXPECT_NE(shot.result, 1) << c.what;
    EXPECT_EQ(record(21451).get_int(Freedom::bulletCount), 2) << c.what;
  }
  // The violent shot took the count to 0 for a moment. The run must not be taken for finished by
  // that, since the bullets came back.
  EXPECT_TRUE(ends(21451).empty());
}

// A player online when a stage closes has his records read again at once: the next
// stage's join and seat answer at the first try, the day's second join charged.
TEST_F(FreedomDefaultSet, APlayerOnlineAcrossAStageChangeJoinsAndSitsAtTheFirstTry) {
  // The worker runs before the player comes online, so that his records are read through it. The
  // pump() after enter() delivers them before the stage opens.
  start_worker();
  auto p = enter(21461);
  pump();
  open();
  ASSERT_EQ(sys->joinMatch(*p, kRoom), 1);
  ASSERT_EQ(lobby->join_room(21461, kRoom, 1), 1);
  close(at(12, 0, 5));
  beat(at(12, 1, 10), 61.0);
  ASSERT_FALSE(p->get_table());
  // Delivers the records asked for again after the close. Without that new reading the first join
  // of the evening would still be waiting for the database and would answer 2.
  pump();

  open(at(20, 5));
  ASSERT_TRUE(sys->getPlayer(kRoom, 21461)) << "read again between the stages";
  ASSERT_TRUE(p->add_item(kEntryItem, 3, 0, ""));
  EXPECT_EQ(sys->joinMatch(*p, kRoom), 1);
  EXPECT_EQ(p->get_item_count(kEntryItem), 0) << "the day's second join is charged";
  EXPECT_EQ(lobby->join_room(21461, kRoom, 1), 1);
}

TEST_F(FreedomDefaultSet, TheSixthJoinsRunEndsWithItsBonusAndAnOfflineOrRobotRunnerIsToldAccordingly) {
  open();
  auto p = runner(21501);
  Freedom& r = record(21501);
  // Five joins and no bullets stand for five finished runs, so the next join is the sixth and
  // costs 15. This saves playing the five.
  r.set_int(Freedom::bulletCount, 0);
  r.set_int(Freedom::joinCount, 5);
  ASSERT_TRUE(p->add_item(kEntryItem, 15, 0, ""));
  ASSERT_EQ(sys->joinMatch(*p, kRoom), 1);
  EXPECT_EQ(p->get_item_count(kEntryItem), 0) << "5 joins x 3";
  r.set_int(Freedom::score, 1000);
  sys->settlePlayer(sys->getPlayer(kRoom, 21501), FreedomMatchSys::kReasonAsked);
  ASSERT_EQ(ends(21501).size(), 1u);
  const auto end = ends(21501)[0];
  EXPECT_EQ(end.reason(), 3);
  EXPECT_EQ(end.roomid(), kRoom);
  // The sixth join's buff 5 adds 10 percent: 1000 gives 100 more and a top score of 1100. The
  // notice shows the base and the bonus apart, while the score log keeps the 1000.
  EXPECT_EQ(end.curbasescore(), 1000);
  EXPECT_EQ(end.curaddscore(), 100);
  EXPECT_GE(end.topscore(), 1100);
  EXPECT_EQ(end.rank(), 1);
  ASSERT_EQ(end.bufflist_size(), 1);
  EXPECT_EQ(end.bufflist(0).buffid(), 5);
  EXPECT_EQ(end.bufflist(0).buffrate(), 10);
  const auto scores = world.log_docs(tbl_pumpFreedomMatchScore, bson_doc().add("playerId", 21501));
  ASSERT_EQ(scores.size(), 1u);
  EXPECT_EQ(module_test::number_of(scores[0], "score"), 1000) << "the score before the bonus";

  // Offline, or seated in another room: settled and ranked, no notice.
  auto gone = enter(21502);
  ASSERT_EQ(sys->joinMatch(*gone, kRoom), 1);
  // Taken while he is still online, because the record is settled after he has left and a lookup
  // might no longer find it.
  const auto kept = sys->getPlayer(kRoom, 21502);
  kept->set_int(Freedom::score, 400);
  lobby->player_leave(21502);
  sys->settlePlayer(kept, FreedomMatchSys::kReasonTimeOver);
  EXPECT_TRUE(ends(21502).empty());
  EXPECT_EQ(kept->get_int(Freedom::rankScore), 400);
  auto elsewhere = enter(21503);
  // He runs in room 13 but sits in room 12. The notice goes only to a player seated in the run's
  // own room, yet the score must still be ranked in room 13.
  ASSERT_EQ(sys->joinMatch(*elsewhere, kHighRoom), 1);
  ASSERT_EQ(lobby->join_room(21503, kRoom, 1), 1);
  record(21503, kHighRoom).set_int(Freedom::score, 300);
  sys->settlePlayer(sys->getPlayer(kHighRoom, 21503), FreedomMatchSys::kReasonTimeOver);
  EXPECT_TRUE(ends(21503).empty()) << "seated in room 12";
  EXPECT_EQ(record(21503, kHighRoom).get_int(Freedom::rankScore), 300);
  EXPECT_EQ(ids_of(sys->getStageRank(kRoom, kToday, 1)), (std::vector<int32_t>{21501, 21502}));
  EXPECT_EQ(ids_of(sys->getStageRank(kHighRoom, kToday, 1)), (std::vector<int32_t>{21503}));

  // A robot's notice goes through the robot manager.
  const auto told = [] {
    // Counts this robot's end notices in the manager's list. The list may hold earlier messages,
    // so the count is taken before and after the settlement and only the difference is checked.
    int count = 0;
    for (const auto& packet : robot_mgr::get_instance()->robot_messages()) {
      if (packet.robot_id == 21504u &&
          packet.packet_id == fish_protocols::packetl2c_freedom_match_end_notify().packet_id()) {
        ++count;
      }
    }
    return count;
  };
  auto robot = enter(21504, kEntryLevel, true);
  ASSERT_EQ(sys->joinMatch(*robot, kRoom), 1);
  ASSERT_EQ(lobby->join_room(21504, kRoom, 1), 1);
  const int before = told();
  sys->settlePlayer(sys->getPlayer(kRoom, 21504), FreedomMatchSys::kReasonAsked);
  EXPECT_EQ(told(), before + 1);
}

// ---- live lists ------------------------------------------------------------------------

TEST_F(FreedomDefaultSet, AFullLiveListTakesOnlyABetterScoreAndATopScoreNeverFalls) {
  two_places();
  open();
  struct Step {
    int64_t id;
    int32_t score;
    std::vector<int32_t> listed;
  };
  // Two places only. 500 and 300 fill the list, the second 300 is not better than the last row,
  // and 400 pushes 21602 out. The last step lets 21601 play again with 100, which must not lower
  // his 500.
  const Step steps[] = {
      {21601, 500, {21601}},
      {21602, 300, {21601, 21602}},
      {21603, 300, {21601, 21602}},  // a tie with the last row of a full list stays out
      {21604, 400, {21601, 21604}},  // a better one replaces the last
      {21601, 100, {21601, 21604}},  // a lower later score keeps the top score
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.id);
    auto p = player(s.id) ? player(s.id) : enter(s.id);
    // Without this the second join of 21601 would find bullets left and start no new run. The
    // items added below pay its fee of 3.
    record(s.id).set_int(Freedom::bulletCount, 0);
    ASSERT_TRUE(p->add_item(kEntryItem, 100, 0, ""));
    ASSERT_EQ(sys->joinMatch(*p, kRoom), 1);
    record(s.id).set_int(Freedom::score, s.score);
    sys->settlePlayer(sys->getPlayer(kRoom, static_cast<int32_t>(s.id)), FreedomMatchSys::kReasonAsked);
    EXPECT_EQ(ids_of(sys->getStageRank(kRoom, kToday, 1)), s.listed);
  }
  EXPECT_EQ(sys->getStageRank(kRoom, kToday, 1)[0]->score, 500);
  // The place counts from 1, so 0 is free to mean that the player is not in the list.
  EXPECT_EQ(sys->findRankRow(21604, kRoom), 2);
  EXPECT_EQ(sys->findRankRow(21603, kRoom), 0);
}

// ---- the stage settlement --------------------------------------------------------------

TEST_F(FreedomDefaultSet, TheStageSettlementStoresAndMailsEachRoomsPlacesAndEmptiesTheRecords) {
  two_places();
  open();
  // Three scores for two places: 21703 with 300 must get neither a mail nor a stored place.
  const std::pair<int64_t, int32_t> scores[] = {{21701, 900}, {21702, 600}, {21703, 300}};
  for (const auto& [id, score] : scores) {
    auto p = runner(id);
    record(id).set_int(Freedom::score, score);
  }
  auto high = runner(21704, kHighRoom);
  record(21704, kHighRoom).set_int(Freedom::score, 250);
  // Adding 0 changes nothing and returns the present value, which is compared after the
  // settlement.
  const double contribution = player(21701)->add_contribution(0);

  close(at(12, 0, 5));
  // The close settles the runs but not the stage. Mails and places come only after the minute has
  // passed, in the beat of 61 s below.
  EXPECT_TRUE(new_mails().empty()) << "nothing before the settlement";
  EXPECT_TRUE(world.game_docs(tbl_freedomMatchRank).empty());
  beat(at(12, 1, 10), 61.0);
  const auto mails = new_mails();
  struct Want {
    int32_t player;
    std::string key;
    std::string title;
    std::string content;
    std::pair<int32_t, int32_t> item;
  };
  const Want wants[] = {
      {21701, "room_11_rank_1", "low title", "low 900 1", {3, 100}},
      {21702, "room_11_rank_2", "low title", "low 600 2", {1, 50}},
      {21704, "room_11_rank_1", "high title", "high 250 1", {1, 10}},
  };
  ASSERT_EQ(mails.size(), std::size(wants));
  // The order counts as well: room 12's places from the first down, then room 13's.
  for (size_t i = 0; i < std::size(wants); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mails[i].player_id, wants[i].player);
    EXPECT_EQ(mails[i].key, wants[i].key);
    EXPECT_EQ(mails[i].kind, 162);
    EXPECT_EQ(mails[i].sender, "freedom");
    EXPECT_EQ(mails[i].title, wants[i].title);
    EXPECT_EQ(mails[i].content, wants[i].content);
    ASSERT_EQ(mails[i].items.size(), 1u);
    EXPECT_EQ(std::make_pair(mails[i].items[0].item_id, mails[i].items[0].count), wants[i].item);
  }
  EXPECT_EQ(player(21701)->add_contribution(0), contribution - 100) << "the tickets lower the contribution";

  const auto ranked = world.game_docs(tbl_freedomMatchRank);
  ASSERT_EQ(ranked.size(), 3u) << "at most two places a room";
  std::vector<std::string> keys;
  // The order of the fields is checked too, not only their presence. "_id" is passed over because
  // it is no part of what the settlement writes.
  for (const bson_elem& e : ranked[0].elements()) {
    if (e.key() != "_id") keys.emplace_back(e.key());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"genTime", "player_id", "nickName", "roomId", "rank", "viplv", "frameid",
                                            "headid", "score", "state"}));
  // The types are checked apart from the values, as number_of() would not show whether a number
  // was stored in another width.
  EXPECT_EQ(ranked[0].get("genTime")->type(), BSON_TYPE_DATE_TIME);
  EXPECT_EQ(ranked[0].get("genTime")->date_ms(), kToday * 1000);
  for (const char* key : {"player_id", "roomId", "rank", "viplv", "frameid", "headid", "score", "state"}) {
    EXPECT_EQ(ranked[0].get(key)->type(), BSON_TYPE_INT32) << key;
  }
  EXPECT_EQ(ranked[0].get("nickName")->type(), BSON_TYPE_UTF8);
  EXPECT_EQ(module_test::number_of(ranked[1], "rank"), 2);
  EXPECT_EQ(module_test::number_of(ranked[2], "roomId"), kHighRoom);
  EXPECT_GT(standings_cleared(), 0u);
}

// Each room's places are stored after its mails: a stop between the two leaves the
// standings for the next start to settle again.
TEST_F(FreedomDefaultSet, EachRoomsMailsReachTheHostBeforeItsPlacesAreStored) {
  two_places();
  open();
  for (const auto& [id, score] : {std::pair<int64_t, int32_t>{21701, 900}, {21702, 600}}) {
    auto p = runner(id);
    record(id).set_int(Freedom::score, score);
  }
  auto high = runner(21704, kHighRoom);
  record(21704, kHighRoom).set_int(Freedom::score, 250);
  close(at(12, 0, 5));
  // Notes how many places are stored each time a mail arrives, so it is made after the close and
  // before the settling beat. 0, 0, 2 means that both of room 12's mails came with nothing stored,
  // and room 13's after room 12's two places.
  const grade_rooms_test::places_at_mails probe(tbl_freedomMatchRank);
  beat(at(12, 1, 10), 61.0);
  EXPECT_EQ(probe.places(), (std::vector<size_t>{0, 0, 2})) << "room 13's after room 12's";
  EXPECT_EQ(world.game_docs(tbl_freedomMatchRank).size(), 3u);
}

TEST_F(FreedomDefaultSet, AStageEndingAtMidnightIsSettledForItsOwnDay) {
  two_places();
  // Hour 24 is the next day's 00:00, so the stage's end already lies in the new day. Its
  // settlement must still use the day on which it began.
  ScopedOpenTime hours(std::vector<int>{22, 24});
  clock_->set(at(22, 5));
  sys = restart();
  open(at(22, 5));
  auto p = runner(21801);
  record(21801).set_int(Freedom::score, 70);
  clock_->set(kNextDay + 5);
  sys->on_new_day();  // the new day's table, asked after midnight
  close(kNextDay + 5);
  // 70 s after midnight by the clock, with 61 s of beats since the close. The clock now names the
  // new day, so the day of the stage must have been kept from before.
  beat(kNextDay + 70, 61.0);
  EXPECT_EQ(sys->lastSettled(), (std::pair<int64_t, int32_t>{kToday, 1}));
  const auto mails = new_mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].content, "low 70 1");
}

TEST_F(FreedomDefaultSet, AStartCatchesUpAnUnsettledStageOnceForEitherRoom) {
  two_places();
  struct Case {
    const char* what;
    bool high_room_data;
    size_t mails;
  };
  const Case cases[] = {{"both rooms", true, 2}, {"room 12 alone", false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both collections are emptied so that the second case does not find the places stored by the
    // first and take the stage for settled.
    world.clear_game(tbl_freedomMatchPlayer);
    world.clear_game(tbl_freedomMatchRank);
    // 9:00, no stage of today over: yesterday's last stage (2).
    put(21901, kRoom, kToday - 86400, 2, 800);
    put(21902, kRoom, kToday - 86400, 1, 900);  // another stage: not this one's
    if (c.high_room_data) put(21903, kHighRoom, kToday - 86400, 2, 500);
    // Mails pile up over the cases, so each one counts from its own start.
    const size_t before = host.mails().size();
    sys = restart();
    // The catch-up runs in load(), so a restart alone mails nothing yet.
    ASSERT_TRUE(sys->load());
    ASSERT_EQ(host.mails().size(), before + c.mails);
    EXPECT_EQ(host.mails()[before].player_id, 21901);
    // 21901 gets first place with 800 although 21902 has 900, because that score belongs to stage
    // 1 and not to the stage being settled.
    EXPECT_EQ(host.mails()[before].content, "low 800 1");
    EXPECT_GT(standings_cleared(), 0u) << "cleared once a room was settled";
    // The second start finds the stage already settled. Without this, each restart before the next
    // stage would mail the rewards again.
    sys = restart();
    ASSERT_TRUE(sys->load());
    EXPECT_EQ(host.mails().size(), before + c.mails) << "a second start mails nothing";
  }
  // Today's stage 1 ended: it is the one caught up.
  clock_->set(at(13));
  put(21904, kRoom, kToday, 1, 600);
  const size_t before = host.mails().size();
  sys = restart();
  ASSERT_TRUE(sys->load());
  ASSERT_EQ(host.mails().size(), before + 1);
  EXPECT_EQ(host.mails()[before].player_id, 21904);
}

TEST_F(FreedomDefaultSet, AnotherServerRunsItsStagesAndStoresItsRunsButSettlesNothing) {
  two_places();
  // Set before the restart, so that the system starts as another server. TearDown sets it back for
  // the tests that follow.
  set_default_server(false);
  put(22001, kRoom, kToday - 86400, 2, 800);
  sys = restart();
  ASSERT_TRUE(sys->load());
  EXPECT_TRUE(new_mails().empty());
  // The stored record is still there for the default server to settle; a second settlement here
  // would mail the rewards twice.
  EXPECT_EQ(world.game_docs(tbl_freedomMatchPlayer).size(), 1u);
  world.clear_game(tbl_freedomMatchPlayer);

  open();
  auto p = runner(22002);
  record(22002).set_int(Freedom::score, 90);
  // Held for the comparison at the end: this server also lets its records go when the stage
  // closes, even though it does not settle the stage.
  const FreedomMatchSys::record_ptr run = sys->getPlayer(kRoom, 22002);
  close(at(12, 0, 5));
  beat(at(12, 1, 10), 61.0);
  EXPECT_TRUE(new_mails().empty());
  EXPECT_TRUE(world.game_docs(tbl_freedomMatchRank).empty());
  const auto stored =
      world.game_docs(tbl_freedomMatchPlayer, bson_doc().add("player_id", 22002).add("roomId", kRoom));
  ASSERT_EQ(stored.size(), 1u) << "its own runs stored for the default server's settlement";
  EXPECT_EQ(module_test::number_of(stored[0], "rankScore"), 90);
  EXPECT_NE(sys->getPlayer(kRoom, 22002), run);
}

// ---- information -----------------------------------------------------------------------

TEST_F(FreedomDefaultSet, TheInformationShowsTheListAndTheRunAndRoom11FromARecordOfNothing) {
  auto p = enter(22101);
  open();
  ASSERT_EQ(sys->joinMatch(*p, kRoom), 1);
  record(22101).set_int(Freedom::score, 40);
  // The packet carries whole seconds and the rest is cut off, not rounded: 59.9 is sent as 59.
  record(22101).set_double(Freedom::leftSecond, 59.9);
  sys->sendMatchInfo(*p, kRoom);
  auto infos = sent_of<fish_protocols::packetl2c_get_freedom_match_info_result>(sent_[22101]);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].roomid(), kRoom);
  EXPECT_EQ(infos[0].starttime(), at(10));
  EXPECT_EQ(infos[0].endtime(), at(12));
  EXPECT_EQ(infos[0].leftsecond(), 59);
  EXPECT_EQ(infos[0].curscore(), 40);
  EXPECT_EQ(infos[0].joincount(), 1);
  EXPECT_EQ(infos[0].selfdayrank().playerid(), 22101);
  // The run has a score of 40 but is not settled yet, so it has no place in the list.
  EXPECT_EQ(infos[0].selfdayrank().rank(), 0);

  // Emptied so that the next check sees only the commands caused by asking for room 11.
  world.mongo().clear_commands();
  sys->sendMatchInfo(*p, 11);
  EXPECT_TRUE(world.mongo().commands().empty()) << "no database read";
  EXPECT_FALSE(sys->getPlayer(11, 22101)) << "no record kept";
  infos = sent_of<fish_protocols::packetl2c_get_freedom_match_info_result>(sent_[22101]);
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[1].roomid(), 11);
  EXPECT_EQ(infos[1].dailyranklist_size(), 0);
  EXPECT_EQ(infos[1].bulletcount(), 0);
  EXPECT_EQ(infos[1].joincount(), 0);
  // The stage times do not depend on the room: room 11 gets those of the open stage as well.
  EXPECT_EQ(infos[1].starttime(), at(10));
}

// ---- the worker ------------------------------------------------------------------------

TEST_F(FreedomDefaultSet, RecordsListsAndTheSettlementWaitForTheWorkersAnswers) {
  two_places();
  start_worker();
  // Two joins are stored for today. If the system made up an empty record while waiting, this
  // count would be lost and the next join would be free.
  world.put_game_doc(tbl_freedomMatchPlayer, bson_doc()
                                                 .add("player_id", 22201)
                                                 .add("roomId", kRoom)
                                                 .add("joinCount", 2)
                                                 .add("genTime", date_of(kToday)));
  auto p = enter(22201);
  EXPECT_TRUE(sys->isReading(kRoom, 22201));
  EXPECT_TRUE(sys->isReading(kHighRoom, 22201));
  open();
  EXPECT_FALSE(sys->getPlayer(*p, kRoom)) << "no record is made up before the answer";
  // 2 and not a join: without the stored count the fee cannot be known. Nothing is charged, and he
  // can ask again once the answer has come.
  EXPECT_EQ(sys->joinMatch(*p, kRoom), 2);
  sys->sendMatchInfo(*p, kRoom);
  EXPECT_TRUE(sent_of<fish_protocols::packetl2c_get_freedom_match_info_result>(sent_[22201]).empty());
  ASSERT_EQ(lobby->join_room(22201, kRoom, 1), 1) << "the seat answers 2 and the table seats";
  pump();
  ASSERT_TRUE(sys->getPlayer(kRoom, 22201));
  EXPECT_EQ(record(22201).get_int(Freedom::joinCount), 2);
  // He sat down before his record was there, so its arrival has to hand it over as his proxy.
  // Otherwise his seat would go on without the record.
  EXPECT_EQ(p->get_proxy().get(), sys->getPlayer(kRoom, 22201).get()) << "seated meanwhile: the record is his proxy";

  put(22202, kRoom, kToday, 1, 700);
  sys->loadStageRank(kToday, 1, kRoom, false);
  // Loading only sends the question. The list stays empty until pump() brings the answer.
  EXPECT_TRUE(sys->getStageRank(kRoom, kToday, 1).empty());
  pump();
  EXPECT_EQ(ids_of(sys->getStageRank(kRoom, kToday, 1)), (std::vector<int32_t>{22202}));

  sys->settleStage(kToday, 1);
  EXPECT_TRUE(new_mails().empty()) << "nothing before the worker's answers";
  EXPECT_TRUE(world.game_docs(tbl_freedomMatchRank).empty());
  pump();
  // Only 22202 has a score for this stage. 22201 has just a join count and gets neither a mail nor
  // a place.
  EXPECT_EQ(new_mails().size(), 1u);
  EXPECT_EQ(world.game_docs(tbl_freedomMatchRank).size(), 1u);
  EXPECT_GT(standings_cleared(), 0u);
}

// ---- the packet family -----------------------------------------------------------------

struct expected_line {
  const char* message;
  int id;
  bool handled;
};
// The order is part of what is checked: the registry test compares these lines one by one with the
// feature's own list. handled is true for the requests and false for the replies, which are only
// sent.
const expected_line kPackets[] = {
    {"packetc2l_get_freedom_match_info", 10156, true},
    {"packetl2c_get_freedom_match_info_result", 16145, false},
    {"packetc2l_syn_freedom_match_bullet", 10224, true},
    {"packetl2c_syn_freedom_match_bullet_result", 16230, false},
    {"packetc2l_join_freedom_match", 10157, true},
    {"packetl2c_join_freedom_match_result", 16213, false},
    {"packetc2l_freedom_match_do_balance", 10158, true},
    {"packetl2c_freedom_match_end_notify", 16214, false},
};

// Runs the same fixture through the packet registry, so the handlers are tested with the system
// behind them and not by direct calls.
class FreedomPackets : public FreedomDefaultSet {
 protected:
  // Dispatches the request through the registry as the host does; the handler's answer.
  template <class M>
  bool request(const boost::shared_ptr<host::host_player>& from, const boost::shared_ptr<M>& msg) {
    boost::shared_ptr<factory_base> factory = packet_manager::get_instance()->find_factory(msg->packet_id());
    EXPECT_TRUE(factory) << msg->packet_id();
    // Without a factory the result is false and nothing is called, so the caller's ASSERT stops
    // the test instead of a null pointer.
    return factory && factory->dispatch(boost::shared_ptr<void>(), from, msg);
  }
  // The cast is not checked. It holds for players made by enter(), and the player must be online.
  boost::shared_ptr<host::host_player> host_of(int64_t id) {
    return boost::static_pointer_cast<host::host_player>(player(id)->get_player());
  }
  template <class M>
  static boost::shared_ptr<M> asking(int32_t room) {
    auto msg = boost::make_shared<M>();
    msg->set_roomid(room);
    return msg;
  }
  using join_reply = fish_protocols::packetl2c_join_freedom_match_result;
  using join_request = fish_protocols::packetc2l_join_freedom_match;
};

TEST_F(FreedomPackets, TheFeatureFilesItsEightLinesInOrderEachRequestBeforeItsReply) {
  const packet_lines lines = freedom_match_packet_lines();
  // ASSERT and not EXPECT, because the loop uses the same index in kPackets and must not run past
  // its end.
  ASSERT_EQ(lines.size(), std::size(kPackets));
  packet_manager& registry = *packet_manager::get_instance();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(kPackets[i].message);
    EXPECT_EQ(lines[i].packet_id, kPackets[i].id);
    EXPECT_EQ(std::string(lines[i].message), kPackets[i].message);
    EXPECT_EQ(lines[i].when, kPackets[i].handled ? packet_when::any_host : packet_when::never);
    const boost::shared_ptr<factory_base> factory = registry.find_factory(kPackets[i].id);
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory->has_handler(), kPackets[i].handled);
  }
  std::vector<std::string> declaring;
  std::vector<std::string> order;
  for (const feature* f : module_features()) {
    // Compares the function's address, so it finds each feature that declares this list. Exactly
    // one may do so, or the lines would be filed twice.
    if (f->packets == &freedom_match_packet_lines) declaring.push_back(f->name);
    if (std::string(f->name) == "arena_match" || std::string(f->name) == "freedom_match") order.emplace_back(f->name);
  }
  EXPECT_EQ(declaring, std::vector<std::string>{"freedom_match"});
  EXPECT_EQ(order, (std::vector<std::string>{"arena_match", "freedom_match"}));
}

TEST_F(FreedomPackets, AJoinIsAnsweredToTheWholeTableOrTheJoinerWithTheRecordsValues) {
  open();
  // Room 11: the code, the room and the player, nothing more.
  auto outside = enter(22301);
  ASSERT_TRUE(request(host_of(22301), asking<join_request>(11)));
  auto replies = sent_of<join_reply>(sent_[22301]);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].result(), 2);
  EXPECT_EQ(replies[0].roomid(), 11);
  EXPECT_EQ(replies[0].playerid(), 22301);
  // A field left out and a field sent as 0 read alike through the getter, so the has_ calls are
  // needed to show that a refusal for room 11 carries no record values.
  EXPECT_FALSE(replies[0].has_joincount());
  EXPECT_FALSE(replies[0].has_bulletcount());
  EXPECT_FALSE(replies[0].has_curscore());
  EXPECT_FALSE(replies[0].has_leftsecond());

  // Outside a table: to the joiner alone.
  ASSERT_TRUE(request(host_of(22301), asking<join_request>(kRoom)));
  replies = sent_of<join_reply>(sent_[22301]);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1].result(), 1);
  EXPECT_EQ(replies[1].joincount(), 1);
  EXPECT_EQ(replies[1].bulletcount(), Fish_BaseInfo::instance()->getData("FreeBullet")->mValue);
  EXPECT_EQ(replies[1].leftsecond(), 300);

  // At a table: to every seat, each with the joiner's id; the time left cut to seconds.
  auto a = enter(22302);
  auto b = enter(22303);
  ASSERT_EQ(lobby->join_room(22302, kRoom, 3), 1);
  ASSERT_EQ(lobby->join_room(22303, kRoom, 3), 1);
  ASSERT_EQ(lobby->join_room(22301, kRoom, 3), 1);
  record(22301).set_double(Freedom::leftSecond, 59.9);
  // Removes the packets from the seating and the earlier joins, so exactly one reply for each seat
  // can be expected.
  for (int64_t id : {22301, 22302, 22303}) sent_[id].clear();
  // He still has bullets from his first join, so this one changes nothing and answers 1. That is
  // enough to see who gets the reply.
  ASSERT_TRUE(request(host_of(22301), asking<join_request>(kRoom)));
  for (int64_t id : {22301, 22302, 22303}) {
    SCOPED_TRACE(id);
    const auto seen = sent_of<join_reply>(sent_[id]);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].playerid(), 22301);
    EXPECT_EQ(seen[0].result(), 1);
    EXPECT_EQ(seen[0].leftsecond(), 59);
  }

  // A host player without a bound logic_player: 2, to him alone, no fault.
  auto unbound = boost::make_shared<host::host_player>(22304, "unbound");
  EXPECT_TRUE(request(unbound, asking<join_request>(kRoom)));
  const auto alone = proc_replies<join_reply>(*unbound);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].result(), 2);
  EXPECT_EQ(alone[0].playerid(), 22304);
  EXPECT_TRUE(request(unbound, asking<fish_protocols::packetc2l_get_freedom_match_info>(kRoom)));
  EXPECT_TRUE(request(unbound, asking<fish_protocols::packetc2l_freedom_match_do_balance>(kRoom)));
  // The one packet is the reply to his join. Neither the information request nor the settlement
  // request answered him.
  EXPECT_EQ(unbound->sent().size(), 1u) << "the information sends nothing";
}

TEST_F(FreedomPackets, TheBulletSyncEchoesTheRoomAndTheSettlementRequestEndsARunningRun) {
  open();
  auto p = runner(22401);
  using sync_reply = fish_protocols::packetl2c_syn_freedom_match_bullet_result;
  ASSERT_TRUE(request(host_of(22401), asking<fish_protocols::packetc2l_syn_freedom_match_bullet>(kRoom)));
  ASSERT_TRUE(request(host_of(22401), asking<fish_protocols::packetc2l_syn_freedom_match_bullet>(11)));
  const auto syncs = sent_of<sync_reply>(sent_[22401]);
  ASSERT_EQ(syncs.size(), 2u);
  EXPECT_EQ(syncs[0].roomid(), kRoom);
  EXPECT_EQ(syncs[0].bulletcount(), Fish_BaseInfo::instance()->getData("FreeBullet")->mValue);
  EXPECT_EQ(syncs[1].roomid(), 11);
  // For a room without a record the field is still sent, as 0, unlike the join's refusal, which
  // leaves it out.
  EXPECT_TRUE(syncs[1].has_bulletcount());
  EXPECT_EQ(syncs[1].bulletcount(), 0) << "no record";

  // A running run: 16214 with reason 3 and no reply of its own.
  record(22401).set_int(Freedom::score, 120);
  // The total of all packets is compared and not only the notices, so a reply added by mistake
  // would show.
  const std::size_t before = sent_[22401].size();
  ASSERT_TRUE(request(host_of(22401), asking<fish_protocols::packetc2l_freedom_match_do_balance>(kRoom)));
  ASSERT_EQ(sent_[22401].size(), before + 1);
  const auto end = ends(22401);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].reason(), 3);
  EXPECT_EQ(end[0].curbasescore(), 120);
  // Without a record in that room nothing is sent and nothing changes.
  ASSERT_TRUE(request(host_of(22401), asking<fish_protocols::packetc2l_freedom_match_do_balance>(11)));
  EXPECT_EQ(sent_[22401].size(), before + 1);
  EXPECT_EQ(record(22401).get_int(Freedom::rankScore), 120);

  // The information through its request, the row of the settled run in the room's list.
  ASSERT_TRUE(request(host_of(22401), asking<fish_protocols::packetc2l_get_freedom_match_info>(kRoom)));
  const auto info = sent_of<fish_protocols::packetl2c_get_freedom_match_info_result>(sent_[22401]);
  ASSERT_EQ(info.size(), 1u);
  // The settled run is in the list at once with its 120 points, without waiting for the end of the
  // stage.
  ASSERT_EQ(info[0].dailyranklist_size(), 1);
  EXPECT_EQ(info[0].dailyranklist(0).playerid(), 22401);
  EXPECT_EQ(info[0].dailyranklist(0).score(), 120);
  EXPECT_EQ(info[0].selfdayrank().rank(), 1);
}

}  // namespace
}  // namespace freedom_match_test

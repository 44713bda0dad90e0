// The dragon palace's system over rooms 5 and 7 of the grade rooms' fixture set: the
// players' records of the week and their stored form, the reads through the game
// database's worker, the room entry and the player events, the week ranking with its rise
// notice, the settlement of the finished week, the rooms' point corrections, and what the
// money log and the seats read of a record. The clock is set to a Tuesday noon.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/module_log_systems.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/play/palace_record.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/player_stat_mgr.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_records.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"
#include "game_brinemor/systems/grade_room.h"
#include "grade_rooms_fixture.h"
#include "host/host_records.h"
#include "module_world.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_itemcfg.h"

namespace dragon_grade_test {
namespace {

using fish_dragon_grade::DragonGradeSys;
using fish_dragon_grade::DragonPlayer;

// Tests below also spell this room out as 5, in the entry log's roomId and in the mail keys
// "room_5_rank_N", so another value here has to be carried into those literals.
constexpr int kPalaceRoom = grade_rooms_test::kDragonRoom;
constexpr int kEnterSeat = 15201;
constexpr int kDimensityItem = 28;
constexpr int kDimensityKind = 18;
// The places are filled in order with the VIP mark, the nickname, the points and the new place:
// "[Vip2]p8012" with 1620 points at place 9 reads "[Vip2]p8012以1620分升至第9名".
constexpr const char* kNotice = "%1%%2%以%3%分升至第%4%名";
// Midnight, not the current moment, because a record's genTime holds the start of its day. The day
// before is a Monday of the same week, so kToday - 86400 can stand for an earlier day without
// implying an earlier week.
const int64_t kToday = module_test::local_time(2026, 3, 10);  // a Tuesday
const int64_t kNoon = module_test::local_time(2026, 3, 10, 12);

// BSON dates count milliseconds, while the clock and the tests count seconds.
bson_date date_of(int64_t seconds) { return bson_date{seconds * 1000}; }

// Keys come back in document order, so a comparison with a literal list pins the order of the
// stored fields as well as their presence. The _id is left out because it is the database's own
// key, not a field of the record.
std::vector<std::string> keys_of(const bson_doc& doc) {
  std::vector<std::string> keys;
  for (const bson_elem& e : doc.elements()) {
    if (e.key() != "_id") keys.emplace_back(e.key());
  }
  return keys;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The ids stand in list order, so one comparison checks both who is listed and how they are
// sorted.
std::vector<int32_t> listed_ids(const fish_dragon_grade::WeekRank& list) {
  std::vector<int32_t> ids;
  for (const auto& e : list) ids.push_back(e->playerId);
  return ids;
}

// Each test gets emptied palace and rank collections, a fixed clock and a newly registered system
// in sys. Without start_worker() the database answers inside the call; after it, an answer arrives
// only when the test calls pump().
class DragonPalace : public grade_rooms_test::GradeRoomsTest {
 protected:
  void SetUp() override {
    GradeRoomsTest::SetUp();
    // A function-local static runs its initializer once per process, so the global systems are
    // initialised by the first test and reused by the later ones.
    static const bool systems = [] {
      GlobalSysMgr::get_instance()->init();
      return true;
    }();
    (void)systems;
    // The clock must be set before the week index is read on the next line, or week would follow
    // the real date and not match documents dated from kToday.
    clock_ = std::make_unique<module_test::ScopedClock>(kNoon);
    week = ToolHelper::get_instance()->getWeekIndex();
    for (const std::string* c : {&tbl_brinemorDragonPalacePlayer, &tbl_brinemorDragonRoomRank}) world.clear_game(*c);
    world.clear_log("pumpDragonPalaceDistribute");
    // Settlement starts only on the default server; with this flag off, load() returns true and
    // settles nothing.
    set_default_server(true);
    // The texts are templates the tests compare in their filled form, such as "您以1200分获得第1名" for a
    // first place with 1200 points.
    host.set_text("BCDragonGradeRank", kNotice);
    host.set_text("SendGiftPacksTitle3", "龙宫场排名奖励");
    host.set_text("Mail_From", "系统");
    host.set_text("SendGiftPacksContent3", "您以%1%分获得第%2%名");
    sys = restart();
  }
  void TearDown() override {
    if (worker_) {
      // The database object holds a bare pointer to the worker, so it is taken back before the
      // worker stops and is destroyed. In the other order a later database call could reach a dead
      // object.
      db_game::get_instance()->set_worker(nullptr);
      worker_->stop();
      worker_.reset();
    }
    set_default_server(false);
    // The clock is released before the base fixture's teardown, the reverse of the order in SetUp.
    clock_.reset();
    GradeRoomsTest::TearDown();
  }

  // A new system, as after a start: registered, its init run (its load is the test's).
  boost::shared_ptr<DragonGradeSys> restart() {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    // The former system leaves the manager before the new one is registered under the same type.
    // Its cached records and week list stay behind with it, which is why tests restart when they
    // need the lists read from the database again.
    if (auto old = systems.find_sys(DragonGradeSys::sys_type())) systems.remove_sys(old);
    auto made = boost::make_shared<DragonGradeSys>();
    systems.regedit_sys(made);
    DragonGradeSys::register_type_rules();
    made->init();
    return made;
  }

  // The game database's reads and writes go through a worker from here on.
  void start_worker() {
    worker_ = std::make_unique<db_worker>(*db_game::get_instance());
    worker_->start();
    // The pointer is handed over only once the worker runs. From here reads and writes are queued,
    // so a test has to pump before it looks at their result.
    db_game::get_instance()->set_worker(worker_.get());
  }
  void pump() {
    // First the queued work is waited for, 20 seconds at most, then the answers are delivered on
    // the test's own thread. Work that an answer itself queues is not covered by this round, which
    // is why some tests pump twice or more.
    ASSERT_TRUE(worker_->settle_all(std::chrono::seconds(20)));
    worker_->pump();
  }

  // A stored record of the week.
  bson_doc palace_doc(int64_t of_week, int32_t id, int32_t points, int64_t modified = 0, bool robot = false) const {
    // The fixed values return in the expectations: 30 dimensity becomes 35 after a gain of 5, and
    // vipLevel 2 gives the "[Vip2]" of the notice. The argument modified is in seconds after one
    // o'clock and serves to break ties between equal points.
    return bson_doc()
        .add("genTime", date_of(kToday))
        .add("modifyTime", date_of(kToday + 3600 + modified))
        .add("playerId", id)
        .add("dimensity", 30)
        .add("todayDimensity", 30)
        .add("weekDimensityHistory", points)
        .add("weekCount", static_cast<int>(of_week))
        .add("headid", 11)
        .add("frameid", 12)
        .add("vipLevel", 2)
        .add("isRobot", robot)
        .add("nickName", "p" + std::to_string(id));
  }
  std::vector<bson_doc> stored(int32_t id) {
    // The filter is the player alone, not the week, so an empty result means that no document of
    // any week is left for him.
    return world.game_docs(tbl_brinemorDragonPalacePlayer, bson_doc().add("playerId", id));
  }
  // A record with week points, ranked without a notice.
  boost::shared_ptr<DragonPlayer> ranked(int32_t id, int32_t points) {
    auto record = sys->newPlayer(id);
    record->weekDimensityHistory->set(points);
    sys->broadcastGradeRank(*record, nullptr);
    return record;
  }

  // Held by pointer so that SetUp and TearDown decide when the set time begins and ends, rather
  // than the fixture's construction and destruction.
  std::unique_ptr<module_test::ScopedClock> clock_;
  // Null unless the test called start_worker(), and TearDown relies on that to know whether there
  // is anything to unhook.
  std::unique_ptr<db_worker> worker_;
  boost::shared_ptr<DragonGradeSys> sys;
  // Wider than the record's weekCount, which is a short; comparisons with a record therefore cast
  // this value down first.
  int64_t week = 0;
};

// ---- records ---------------------------------------------------------------------------

TEST_F(DragonPalace, ARecordStoresEveryFieldOnlyAfterAChangeAndReadsWhatItsWeekHolds) {
  auto record = sys->newPlayer(7001);
  // One changed field is enough to mark the record; the store below then writes all 17 fields, not
  // just this one.
  record->dimensity->set(5);
  ASSERT_TRUE(record->store_game_object());
  auto docs = stored(7001);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(keys_of(docs[0]),
            (std::vector<std::string>{"playerId", "genTime", "modifyTime", "dimensity", "todayDimensity",
                                      "weekDimensityHistory", "weekCount", "headid", "frameid", "todayExchangeCount",
                                      "m_todayExchangeCountEx", "todayExchangeCountLv", "vipLevel", "isRobot",
                                      "nickName", "exchangeInfoList", "dragonSlayer_checks"}))
      << docs[0].to_json();
  EXPECT_EQ(module_test::number_of(docs[0], "weekCount"), static_cast<double>(week));
  // A new record takes the player's id as its name until a host player's nickname replaces it.
  EXPECT_EQ(docs[0].get("nickName")->utf8(), "7001");

  // With the collection emptied, a store that sent anything would leave a document behind. The
  // call still returns true, since having nothing to send is no failure.
  world.clear_game(tbl_brinemorDragonPalacePlayer);
  ASSERT_TRUE(record->store_game_object());
  EXPECT_TRUE(stored(7001).empty()) << "an unchanged record sends nothing";

  // A daily reward check goes to the document at once: a new one pushed, then set.
  world.mongo().clear_commands();
  // The same call twice takes two paths: the first finds no entry for check 3 and pushes one, the
  // second finds it and sets its value. The amounts add up, so the stored check_value is 1 + 1 =
  // 2.
  ASSERT_TRUE(record->checks().set_check(3, 1));
  ASSERT_TRUE(record->checks().set_check(3, 1));
  const std::vector<std::string> updates = world.mongo().commands("update");
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_NE(updates[0].find("$push"), std::string::npos) << updates[0];
  EXPECT_NE(updates[1].find("$set"), std::string::npos) << updates[1];
  docs = stored(7001);
  // The collection was empty before the checks, so this document exists through the checks' own
  // updates and not through a store of the whole record.
  ASSERT_EQ(docs.size(), 1u);
  const bson_doc checks = docs[0].get("dragonSlayer_checks")->sub_doc();
  const std::vector<bson_elem> entries = checks.elements();
  ASSERT_EQ(entries.size(), 1u) << docs[0].to_json();
  const bson_doc check = entries[0].sub_doc();
  EXPECT_EQ(module_test::number_of(check, "check_value"), 2.0);

  // A document lacking fields loads with their defaults; an earlier week's is not loaded.
  world.put_game_doc(tbl_brinemorDragonPalacePlayer,
                     bson_doc().add("playerId", 7002).add("weekCount", static_cast<int>(week)).add("dimensity", 9));
  world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week - 1, 7003, 800));
  boost::shared_ptr<DragonPlayer> partial;
  // A null record is also what the pointer starts with, so this flag is needed to tell an answer
  // without a record from a callback that never ran.
  bool earlier_answered = false;
  boost::shared_ptr<DragonPlayer> earlier;
  // No worker runs in this test, so both callbacks have been called by the time loadPlayer returns
  // and can write to the locals by reference.
  sys->loadPlayer(7002, [&](boost::shared_ptr<DragonPlayer> r) { partial = r; });
  sys->loadPlayer(7003, [&](boost::shared_ptr<DragonPlayer> r) {
    earlier_answered = true;
    earlier = r;
  });
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->dimensity->get(), 9);
  EXPECT_EQ(partial->weekDimensityHistory->get(), 0);
  // A loaded document without a name gives an empty one, unlike newPlayer, which fills in the id.
  EXPECT_EQ(partial->nickName->get(), "");
  EXPECT_FALSE(partial->isRobot->get());
  EXPECT_EQ(sys->findPlayer(7002), partial);
  EXPECT_TRUE(earlier_answered);
  EXPECT_FALSE(earlier);
  EXPECT_FALSE(sys->findPlayer(7003));

  // The daily reset empties the day; an empty exchange list stays unmarked.
  ASSERT_TRUE(partial->store_game_object());
  // The store just before cleared the change marks, so a mark seen after the reset can only come
  // from the reset itself.
  partial->resetDaily();
  EXPECT_EQ(partial->dimensity->get(), 0);
  // The document had no genTime; the reset stamps the record with the start of today.
  EXPECT_EQ(partial->genTime->get(), kToday);
  EXPECT_FALSE(partial->exchangeInfoList->is_changed());
  EXPECT_FALSE(partial->dragonSlayer_checks->is_changed());
  // This record still holds check 3, so emptying its list is a real change and must be marked, or
  // the stored check would outlive the day.
  record->resetDaily();
  EXPECT_TRUE(record->dragonSlayer_checks->is_changed()) << "a held check is removed";
  EXPECT_EQ(record->checks().size(), 0u);
}

// ---- reads through the worker ----------------------------------------------------------

TEST_F(DragonPalace, ThroughTheWorkerTheStoredRecordIsTakenAtTheAnswerWithTheGainsMadeMeanwhile) {
  world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week, 7101, 500));
  world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week, 7103, 700));
  start_worker();

  // The name differs from the stored "p7101", so the expectations below can tell whether the
  // document or the host player supplied the record's looks.
  auto host_player = boost::make_shared<host::host_player>(7101, "new7101");
  auto record = sys->getPlayer(host_player.get());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->weekDimensityHistory->get(), 0) << "a new record until the document comes";
  EXPECT_TRUE(sys->reading(7101));
  // Both gains are made on a record that still shows zero. At the answer they are added to the
  // stored values: 30 + 5 = 35 dimensity and 500 + 20 = 520 week points.
  record->dimensity->set(record->dimensity->get() + 5);
  record->weekDimensityHistory->set(record->weekDimensityHistory->get() + 20);
  EXPECT_EQ(sys->getPlayer(host_player.get()), record) << "the cached record, no second read";
  // Storing everything and shutting down are both tried while the read is open. Had either written
  // the half-known record, its 20 points would have replaced the stored 500.
  EXPECT_TRUE(sys->storeAll());
  sys->exit();
  pump();
  auto docs = stored(7101);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(module_test::number_of(docs[0], "weekDimensityHistory"), 500.0) << "nothing written before the answer";
  EXPECT_FALSE(sys->reading(7101));
  EXPECT_EQ(record->dimensity->get(), 35);
  EXPECT_EQ(record->weekDimensityHistory->get(), 520);
  // The stored headid is 11, so 0 shows that the answer brings the counted values but leaves looks
  // already taken from the host player alone.
  EXPECT_EQ(record->headid->get(), 0) << "the host player's looks stay";
  EXPECT_EQ(record->nickName->get(), "new7101");
  // With the answer merged the record may be written again, and the same call that held it back
  // before now sends 520.
  EXPECT_TRUE(sys->storeAll());
  pump();
  EXPECT_EQ(module_test::number_of(stored(7101)[0], "weekDimensityHistory"), 520.0);

  // The lobby entry reads too and caches a found document only.
  add(7103);
  // This player has no stored document. The lobby entry then caches nothing, whereas getPlayer
  // would have made a new record for him.
  add(7104);
  EXPECT_FALSE(sys->findPlayer(7103)) << "answered later";
  pump();
  ASSERT_TRUE(sys->findPlayer(7103));
  EXPECT_EQ(sys->findPlayer(7103)->weekDimensityHistory->get(), 700);
  EXPECT_FALSE(sys->findPlayer(7104));

  // A read under way from the entry answers for the record made meanwhile.
  world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week, 7105, 300));
  add(7105);
  // The entry's read is still open here, so the record made by this call waits for that answer.
  // The stored 300 points must arrive exactly once: a second read merged on top would give 600.
  auto made = sys->getPlayer(host.find_player(7105).get());
  ASSERT_TRUE(made);
  EXPECT_TRUE(sys->reading(7105));
  pump();
  EXPECT_EQ(made->weekDimensityHistory->get(), 300);
  EXPECT_EQ(sys->findPlayer(7105), made);

  // A record that leaves while its document is read is stored at the answer, found or not.
  world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week, 7106, 300));
  // The two ids cover both answers: 7106 has a document with 300 points and ends at 307, 7107 has
  // none and ends with just the 7 gained.
  for (int32_t id : {7106, 7107}) {
    auto visitor = boost::make_shared<host::host_player>(id, "p" + std::to_string(id));
    auto gone = sys->getPlayer(visitor.get());
    ASSERT_TRUE(gone);
    gone->weekDimensityHistory->set(gone->weekDimensityHistory->get() + 7);
    // The record leaves the cache at once although its read is open, and the test's own pointer
    // ends with the loop pass. The gain of 7 therefore survives only if the system keeps the
    // record until the answer.
    play::fire(play::player_left{id});
    EXPECT_FALSE(sys->findPlayer(id));
  }
  pump();
  // The first round delivers the read's answer, which queues the store; this second round lets
  // that write reach the database.
  pump();
  ASSERT_EQ(stored(7106).size(), 1u);
  EXPECT_EQ(module_test::number_of(stored(7106)[0], "weekDimensityHistory"), 307.0);
  ASSERT_EQ(stored(7107).size(), 1u);
  EXPECT_EQ(module_test::number_of(stored(7107)[0], "weekDimensityHistory"), 7.0);
}

TEST_F(DragonPalace, ACorrectionOfARecordBeingReadSetsThePointsAfterTheAnswer) {
  world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week, 7151, 10));
  start_worker();
  auto host_player = boost::make_shared<host::host_player>(7151, "p7151");
  auto record = sys->getPlayer(host_player.get());
  ASSERT_TRUE(record);
  // A correction gives the final points, not a gain. It has to wait for the answer, because the
  // merge would otherwise count it as a gain and end at 10 + 400 = 410.
  sys->applyCheckPoints(7151, 400);
  EXPECT_EQ(record->weekDimensityHistory->get(), 0) << "not before the answer";
  pump();
  pump();
  EXPECT_EQ(record->weekDimensityHistory->get(), 400) << "set, not added to the stored points";
  // The stored dimensity shows that the document was merged before the correction was applied, so
  // correcting the points loses nothing else.
  EXPECT_EQ(record->dimensity->get(), 30);
  EXPECT_EQ(module_test::number_of(stored(7151)[0], "weekDimensityHistory"), 400.0);
}

TEST_F(DragonPalace, ARefusedReadLeavesTheNewRecord) {
  world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week, 7201, 500));
  start_worker();
  // The failure is armed before getPlayer, because that call issues the read that is to fail.
  world.mongo().fail_next("find");
  auto host_player = boost::make_shared<host::host_player>(7201, "p7201");
  auto record = sys->getPlayer(host_player.get());
  ASSERT_TRUE(record);
  pump();
  EXPECT_EQ(sys->findPlayer(7201), record);
  // The stored 500 points are not taken over, and the failed read also ends the reading state, so
  // the record does not stay locked against storing.
  EXPECT_EQ(record->weekDimensityHistory->get(), 0);
  EXPECT_FALSE(sys->reading(7201));
}

// A record of an earlier day that the lobby entry reads is cached as today's: the first
// panel shows what the second shows, and an exchange stone used meanwhile stays.
TEST_F(DragonPalace, ARecordOfAnEarlierDayReadAtTheLobbyEntryIsResetBeforeAnExchangeStoneCounts) {
  constexpr int32_t kId = 7301;
  // genTime is yesterday but weekCount is this week, so the daily values 700, 700 and 2 must go
  // while the 900 week points stay.
  world.put_game_doc(tbl_brinemorDragonPalacePlayer, bson_doc()
                                                         .add("genTime", date_of(kToday - 86400))
                                                         .add("playerId", kId)
                                                         .add("dimensity", 700)
                                                         .add("todayDimensity", 700)
                                                         .add("weekDimensityHistory", 900)
                                                         .add("weekCount", static_cast<int>(week))
                                                         .add("m_todayExchangeCountEx", 2)
                                                         .add("nickName", "p7301"));
  start_worker();
  auto player = add(kId);
  pump();
  auto cached = sys->findPlayer(kId);
  ASSERT_TRUE(cached) << "the entry's read caches the found record";
  EXPECT_EQ(cached->genTime->get(), kToday);
  EXPECT_EQ(cached->dimensity->get(), 0) << "yesterday's dimensity is not today's";
  EXPECT_EQ(cached->weekDimensityHistory->get(), 900) << "the week's points stay";
  EXPECT_EQ(cached->m_todayExchangeCountEx->get(), 0);
  EXPECT_EQ(play::held_dimensity(kId), 0);

  // The stone is used between the entry's read and the first getPlayer. If the daily reset waited
  // for getPlayer, it would run after this count and set the 1 back to 0.
  ASSERT_TRUE(play::add_palace_exchange(kId)) << "the lobby's exchange stone";
  auto panel = sys->getPlayer(player.get());
  ASSERT_EQ(panel, cached);
  EXPECT_EQ(panel->dimensity->get(), 0);
  EXPECT_EQ(panel->m_todayExchangeCountEx->get(), 1) << "the stone is not reset away";
  // A repeated call on the same day finds genTime already at today and leaves the count alone.
  EXPECT_EQ(sys->getPlayer(player.get())->m_todayExchangeCountEx->get(), 1);
}

// ---- entry and events ------------------------------------------------------------------

TEST_F(DragonPalace, AFirstEntryMakesTheRecordAndEveryEntryIsCounted) {
  add(7301, {.turret_level = 4});
  add(7302, {.robot = true});
  ASSERT_EQ(lobby->join_room(7301, kPalaceRoom, 1), 1);
  auto record = sys->findPlayer(7301);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->genTime->get(), kToday);
  // The record keeps the week as a short, so the expected index is narrowed the same way.
  EXPECT_EQ(record->weekCount->get(), static_cast<short>(week));
  EXPECT_EQ(record->dimensity->get(), 0);
  EXPECT_EQ(record->weekDimensityHistory->get(), 0);
  EXPECT_EQ(record->todayExchangeCount->get(), 0);
  EXPECT_EQ(record->nickName->get(), host.find_player(7301)->get_nickname());
  ASSERT_EQ(lobby->join_room(7302, kPalaceRoom, 1), 1);
  EXPECT_FALSE(sys->findPlayer(7302)) << "a robot gets no record";

  const auto entries = world.log_docs("pumpDragonPalaceDistribute");
  // Both entries are logged, the robot's too, although only the real player received a record.
  ASSERT_EQ(entries.size(), 2u);
  for (const bson_doc& entry : entries) {
    EXPECT_EQ(module_test::number_of(entry, "roomId"), 5.0);
    EXPECT_EQ(module_test::number_of(entry, "enterCount"), 1.0);
    EXPECT_TRUE(entry.has_field("TurretLevel"));
  }
  const auto mine = world.log_docs("pumpDragonPalaceDistribute", bson_doc().add("playerId", 7301));
  ASSERT_EQ(mine.size(), 1u);
  // The logged TurretLevel is compared with get_player_level(), not with the turret_level passed
  // to add() above.
  EXPECT_EQ(module_test::number_of(mine[0], "TurretLevel"),
            static_cast<double>(player(7301)->get_player_level()));
}

TEST_F(DragonPalace, GetPlayerResetsAnEarlierDayAndStartsAnEarlierWeek) {
  // The rules under test: another day clears the daily values, another week clears the points as
  // well, and a genTime of 0 counts as no earlier day. In that last case the 40 dimensity stays
  // and only the date is filled in.
  struct Case {
    const char* name;
    int64_t gen_time;
    // An offset to the current week, so -1 means last week.
    int16_t of_week;
    int32_t dimensity, points;  // expected after getPlayer
  } cases[] = {
      {"today", kToday, 0, 40, 90},
      {"an earlier day", kToday - 86400, 0, 0, 90},
      {"genTime 0", 0, 0, 40, 90},
      {"an earlier week", kToday - 7 * 86400, -1, 0, 0},
  };
  int32_t id = 7400;
  for (const Case& c : cases) {
    // The id is raised first, so the cases use 7401 to 7404 and none finds a record cached by the
    // case before it.
    auto host_player = boost::make_shared<host::host_player>(++id, "p");
    // newPlayer also caches the record, so getPlayer below works on these prepared values and
    // returns the same object.
    auto record = sys->newPlayer(id);
    record->genTime->set(c.gen_time);
    record->weekCount->set(static_cast<short>(week + c.of_week));
    record->dimensity->set(40);
    record->todayExchangeCount->set(2);
    record->weekDimensityHistory->set(90);
    ASSERT_EQ(sys->getPlayer(host_player.get()), record) << c.name;
    EXPECT_EQ(record->genTime->get(), kToday) << c.name;
    EXPECT_EQ(record->dimensity->get(), c.dimensity) << c.name;
    // The count was set to 2 and is cleared by the same reset as the dimensity, so the expected
    // value can be derived from that column.
    EXPECT_EQ(record->todayExchangeCount->get(), c.dimensity == 0 ? 0 : 2) << c.name;
    EXPECT_EQ(record->weekDimensityHistory->get(), c.points) << c.name;
    EXPECT_EQ(record->weekCount->get(), static_cast<short>(week)) << c.name;
    // The record was named after its id; getPlayer has replaced that with the host player's name.
    EXPECT_EQ(record->nickName->get(), "p") << c.name;
  }
}

TEST_F(DragonPalace, PlayerEventsChangeOnlyCachedRecordsAndLeavingStoresAndDrops) {
  add(7501);
  add(7502);
  add(7503);
  auto record = sys->newPlayer(7501);
  record->dimensity->set(10);

  play::fire(play::day_reset{*player(7501), true});
  EXPECT_EQ(record->dimensity->get(), 0) << "the day's reset";

  // A head or frame change reaches the record; the listed entry only once a list exists.
  play::fire(play::head_frame_changed{*player(7501), 5, 6});
  EXPECT_EQ(record->headid->get(), 5);
  EXPECT_EQ(record->frameid->get(), 6);
  // The document is added after the first head change. Had that event created an empty week list,
  // the list would count as built and this player would not show up in it.
  world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week, 7509, 100));
  EXPECT_EQ(listed_ids(sys->getWeekRank(0)), (std::vector<int32_t>{7509})) << "no empty list was made";
  // 200 points beat the listed 100, so the player stands at index 0, where the next head change is
  // looked for.
  record->weekDimensityHistory->set(200);
  sys->broadcastGradeRank(*record, nullptr);
  play::fire(play::head_frame_changed{*player(7501), 7, 8});
  ASSERT_EQ(sys->getWeekRank(0).size(), 2u);
  EXPECT_EQ(sys->getWeekRank(0)[0]->headid, 7);
  EXPECT_EQ(sys->getWeekRank(0)[0]->frameid, 8);
  // Player 7502 is in the lobby but has no cached record, and the event must not create one for
  // him.
  play::fire(play::head_frame_changed{*player(7502), 9, 9});
  EXPECT_FALSE(sys->findPlayer(7502)) << "no record is made";

  // Midnight stores every record.
  auto other = sys->newPlayer(7503);
  other->dimensity->set(3);
  // Both cached records carry unsaved changes here, so each must leave a document.
  sys->on_new_day();
  EXPECT_EQ(stored(7501).size(), 1u);
  EXPECT_EQ(stored(7503).size(), 1u);

  // Leaving stores and drops; a leave without a record stores nothing.
  record->dimensity->set(12);
  play::fire(play::player_left{7501});
  EXPECT_FALSE(sys->findPlayer(7501));
  EXPECT_EQ(module_test::number_of(stored(7501)[0], "dimensity"), 12.0);
  play::fire(play::player_left{7502});
  EXPECT_TRUE(stored(7502).empty());
}

// ---- ranking ---------------------------------------------------------------------------

TEST_F(DragonPalace, TheRebuildOrdersByPointsThenTheEarlierChangeAndStopsAtZero) {
  // Records 7601 and 7602 tie at 500 points. The second was changed 10 seconds earlier and
  // therefore comes first.
  world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week, 7601, 500, 20));
  world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week, 7602, 500, 10));
  // This document lacks a playerId. It is skipped in the list yet still uses up place 3, so the
  // 300 points of 7604 rank fourth although that entry is third in the list.
  world.put_game_doc(tbl_brinemorDragonPalacePlayer,
                     bson_doc().add("weekDimensityHistory", 400).add("weekCount", static_cast<int>(week)));
  world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week, 7604, 300));
  world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week, 7605, 0));
  // The 9000 points would lead the list if the rebuild did not keep to the current week.
  world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week - 1, 7606, 9000));
  const auto& list = sys->getWeekRank(0);
  EXPECT_EQ(listed_ids(list), (std::vector<int32_t>{7602, 7601, 7604}));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2]->rank, 4) << "the document without a player used place 3";
  EXPECT_EQ(list[0]->nickName, "p7602");
  EXPECT_EQ(list[0]->dimensity, 30);
  EXPECT_EQ(list[0]->weekCount, static_cast<int16_t>(week));

  // At most 2 x maxRank (10) entries.
  world.clear_game(tbl_brinemorDragonPalacePlayer);
  for (int i = 0; i < 25; ++i) world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week, 7700 + i, 3000 - i));
  // The week list is kept once built, so new documents show up only through a new system or the
  // timed rebuild.
  sys = restart();
  EXPECT_EQ(sys->getWeekRank(0).size(), 20u);
}

TEST_F(DragonPalace, RisesIntoTheTopTenAreAnnouncedAndAFullListTakesNoNewcomer) {
  // 20 stored records of 2000, 1950, ... 1050 points: a full list.
  for (int i = 0; i < 20; ++i) {
    // Player 8001 + i starts at place i + 1, which lets the cases below name a starting place by
    // the id: 8012 is twelfth with 1450 points.
    world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week, 8001 + i, 2000 - 50 * i));
  }
  // This read builds the list of 20 before the cases, so each change is compared with a known
  // earlier place.
  ASSERT_EQ(sys->getWeekRank(0).size(), 20u);
  // The cases run in turn on one list, so each starts from what the earlier ones left. 8012 goes
  // from 1450 to 1620 points, between 1650 at place 8 and 1600, and takes place 9. 8005 goes from
  // 1800 to 1920, between 1950 and 1900, and takes place 3.
  struct Case {
    const char* name;
    int32_t id;
    int32_t points;
    int place;     // expected place, 0: not listed, -1: behind the sorted places
    bool notice;
  } cases[] = {
      {"12 to 9", 8012, 1620, 9, true},
      {"5 to 3", 8005, 1920, 3, true},
      {"no change", 8002, 1950, 2, false},
      {"a fall", 8001, 10, -1, false},
      {"a newcomer to a full list", 8100, 5000, 0, false},
  };
  for (const Case& c : cases) {
    auto host_player = boost::make_shared<host::host_player>(c.id, "p" + std::to_string(c.id));
    auto record = sys->newPlayer(c.id);
    record->nickName->set("p" + std::to_string(c.id));
    record->weekDimensityHistory->set(c.points);
    const size_t before = host_player->notices().size();
    sys->broadcastGradeRank(*record, host_player.get());
    // Stays 0 when the player is not listed, which is what the newcomer's case expects despite his
    // 5000 points.
    int place = 0;
    for (const auto& e : sys->getWeekRank(0)) {
      if (e->playerId == c.id) place = e->rank;
    }
    if (c.place < 0) {
      // After a fall below the top places only the lower bound is checked; the exact position
      // behind them is left open.
      EXPECT_GT(place, sys->get_max_rank()) << c.name;
    } else {
      EXPECT_EQ(place, c.place) << c.name;
    }
    // This has to stop the test when the count is off, because back() on an empty notice list
    // below would be undefined.
    ASSERT_EQ(host_player->notices().size(), before + (c.notice ? 1 : 0)) << c.name;
    if (c.notice) {
      // The listed entry keeps the VIP level it was read with.
      EXPECT_EQ(host_player->notices().back().first,
                "[Vip2]p" + std::to_string(c.id) + "以" + std::to_string(c.points) + "分升至第" +
                    std::to_string(c.place) + "名")
          << c.name;
    }
  }

  // After a restart a gain places the player where the database ranks him; a new entrant
  // of a list with room is announced.
  world.clear_game(tbl_brinemorDragonPalacePlayer);
  // The three hold 900, 800 and 700 points, so a gain to 850 belongs at place 2.
  for (int i = 0; i < 3; ++i) {
    world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week, 8201 + i, 900 - 100 * i));
  }
  sys = restart();
  auto host_player = add(8300);
  auto record = sys->newPlayer(8300);
  record->weekDimensityHistory->set(850);
  // The restarted system has no list yet, so this call must read the stored ranking before it can
  // place the player. With 3 of 20 entries used there is room for a newcomer, unlike in the full
  // list above.
  sys->broadcastGradeRank(*record, host_player.get());
  EXPECT_EQ(listed_ids(sys->getWeekRank(0)), (std::vector<int32_t>{8201, 8300, 8202, 8203}));
  ASSERT_EQ(host_player->notices().size(), 1u);
  EXPECT_EQ(host_player->notices()[0].second, 198);
}

TEST_F(DragonPalace, TheHalfHourRebuildRunsOnAnyServer) {
  set_default_server(false);
  world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week, 8401, 300));
  EXPECT_EQ(listed_ids(sys->getWeekRank(0)), (std::vector<int32_t>{8401}));
  world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week, 8402, 400));
  // The bound is strict: at exactly 1800 seconds nothing happens, and the further half second
  // makes 1800.5 and starts the rebuild.
  sys->heartbeat(1800.0);
  EXPECT_EQ(listed_ids(sys->getWeekRank(0)), (std::vector<int32_t>{8401})) << "not at 1800 s";
  sys->heartbeat(0.5);
  EXPECT_EQ(listed_ids(sys->getWeekRank(0)), (std::vector<int32_t>{8402, 8401}));
  // Cleared so that the check below sees only lines that load() wrote.
  world.log().clear();
  EXPECT_TRUE(sys->load());
  EXPECT_FALSE(has_line(world.log().info_lines(), "龙宫场开始结算")) << "no settlement off the default server";
}

// ---- settlement ------------------------------------------------------------------------

TEST_F(DragonPalace, ARestartAfterAnUnsettledWeekSettlesItOnce) {
  // 12 records of last week (1200, 1100, ... points); place 2 a robot. One of this week.
  for (int i = 0; i < 12; ++i) {
    // Twelve records compete for ten places, so 9011 and 9012 with 200 and 100 points get none.
    // Record 9002, at i == 1, is the robot.
    world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week - 1, 9001 + i, 1200 - 100 * i, 0, i == 1));
  }
  world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week, 9100, 50));
  world.put_game_doc(tbl_brinemor_player, bson_doc().add("player_id", 9001).add("ContributionValue", 100.0));
  // Two cached records, one moved to last week and one of this week, show that settling drops the
  // first from memory and keeps the second.
  auto old = sys->newPlayer(9003);
  old->weekCount->set(static_cast<short>(week - 1));
  auto current = sys->newPlayer(9100);
  const size_t mails_before = host.mails().size();
  world.log().clear();

  EXPECT_TRUE(sys->load());

  const auto ranked = world.game_docs(tbl_brinemorDragonRoomRank);
  ASSERT_EQ(ranked.size(), 10u) << "maxRank places";
  for (size_t i = 0; i < ranked.size(); ++i) {
    EXPECT_EQ(keys_of(ranked[i]), (std::vector<std::string>{"balanceTime", "weekCount", "playerId", "nickName", "rank",
                                                             "gainDimensity", "vipLevel", "headid", "frameid"}));
    // The settlement carries the start of the day in milliseconds, although the clock stands at
    // noon.
    EXPECT_EQ(ranked[i].get("balanceTime")->date_ms(), kToday * 1000);
    EXPECT_EQ(module_test::number_of(ranked[i], "weekCount"), static_cast<double>(week - 1));
    EXPECT_EQ(module_test::number_of(ranked[i], "rank"), static_cast<double>(i + 1));
    EXPECT_EQ(module_test::number_of(ranked[i], "gainDimensity"), 1200.0 - 100.0 * static_cast<double>(i));
  }
  std::vector<std::string> tags;
  // Earlier mails may already be in the host's list, so only those added since the count was taken
  // are looked at.
  for (size_t i = mails_before; i < host.mails().size(); ++i) {
    tags.push_back(host.mails()[i].key);
    EXPECT_EQ(host.mails()[i].kind, 139);
    EXPECT_EQ(host.mails()[i].title, "龙宫场排名奖励");
  }
  std::vector<std::string> expected_tags;
  for (int rank = 1; rank <= 10; ++rank) {
    // The robot keeps place 2 in the rank documents but gets no mail. The others are not moved up,
    // so the keys go from rank 1 straight to rank 3.
    if (rank != 2) expected_tags.push_back("room_5_rank_" + std::to_string(rank));
  }
  EXPECT_EQ(tags, expected_tags) << "the robot is left out";
  ASSERT_GT(host.mails().size(), mails_before);
  EXPECT_EQ(host.mails()[mails_before].content, "您以1200分获得第1名");
  const auto payer = world.game_docs(tbl_brinemor_player, bson_doc().add("player_id", 9001));
  ASSERT_EQ(payer.size(), 1u);
  // The first place's reward takes the contribution from 100 to 50.
  EXPECT_EQ(module_test::number_of(payer[0], "ContributionValue"), 50.0) << "50 tickets lower the contribution";

  std::vector<std::string> steps;
  for (const std::string& line : world.log().info_lines()) {
    // Only lines that begin with the palace's name are kept, and the comparison then checks the
    // order of the settlement's steps.
    if (line.find("龙宫场") == 0) steps.push_back(line);
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"龙宫场开始结算", "龙宫场开始发放奖励", "龙宫场发放奖励完成",
                                             "龙宫场结算完成"}));
  const auto left = world.game_docs(tbl_brinemorDragonPalacePlayer);
  ASSERT_EQ(left.size(), 1u) << "the earlier week's documents go";
  EXPECT_EQ(module_test::number_of(left[0], "playerId"), 9100.0);
  EXPECT_FALSE(sys->findPlayer(9003));
  // The same object, not just an equal one: this week's record must survive the settlement in the
  // cache.
  EXPECT_EQ(sys->findPlayer(9100), current);
  EXPECT_EQ(sys->getRankList().size(), 10u) << "the settled list";

  // A second start finds the week settled; its list is read from the rank documents.
  sys = restart();
  world.log().clear();
  const size_t mails_after = host.mails().size();
  EXPECT_TRUE(sys->load());
  EXPECT_EQ(host.mails().size(), mails_after);
  EXPECT_EQ(world.game_docs(tbl_brinemorDragonRoomRank).size(), 10u);
  EXPECT_FALSE(has_line(world.log().info_lines(), "龙宫场开始结算"));
  // The new system settled nothing itself, so this list can only come from the rank documents the
  // first one wrote.
  const auto& settled = sys->getRankList();
  ASSERT_EQ(settled.size(), 10u);
  EXPECT_EQ(settled[0]->points, 1200);
  EXPECT_EQ(settled[1]->rank, 2);
  // Place 2 belongs to the robot 9002, but after a restart the list can no longer tell.
  EXPECT_FALSE(settled[1]->isRobot) << "rank documents keep no robot flag";
}

// The settled places are written after the mails: a stop between the two finds the week
// unsettled and mails it again.
TEST_F(DragonPalace, TheMailsReachTheHostBeforeTheSettledPlacesAreWritten) {
  for (int i = 0; i < 3; ++i) {
    world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week - 1, 9001 + i, 1200 - 100 * i, 0, false));
  }
  // It must exist before load(), since it notes how many rank documents are stored at the moment
  // of each mail.
  const grade_rooms_test::places_at_mails probe(tbl_brinemorDragonRoomRank);
  EXPECT_TRUE(sys->load());
  // Three mails, and at each of them no place was stored yet.
  EXPECT_EQ(probe.places(), (std::vector<size_t>{0, 0, 0}));
  EXPECT_EQ(world.game_docs(tbl_brinemorDragonRoomRank).size(), 3u);
}

TEST_F(DragonPalace, AWeekWithoutPointsIsCheckedAgainAtEveryLoadAndAnEmptySettledListIsReadAgain) {
  world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week - 1, 9201, 0));
  // Nothing marks a week without points as settled, so the second load has to come to the same
  // finding. The log is cleared in each pass, so each load must write the line itself.
  for (int load = 0; load < 2; ++load) {
    world.log().clear();
    EXPECT_TRUE(sys->load());
    EXPECT_TRUE(has_line(world.log().info_lines(), "龙宫场无数据结算")) << load;
  }
  EXPECT_TRUE(world.game_docs(tbl_brinemorDragonRoomRank).empty());
  EXPECT_EQ(stored(9201).size(), 1u) << "nothing wiped";

  // An empty answer must not be kept as the settled list, or the document added below would not be
  // seen by the next call.
  EXPECT_TRUE(sys->getRankList().empty());
  fish_dragon_grade::PointsRank entry;
  entry.playerId = 9202;
  entry.rank = 1;
  entry.points = 70;
  entry.weekCount = static_cast<int16_t>(week - 1);
  // The document is built with the system's own function, so the test reads back the same form
  // that a settlement stores.
  world.put_game_doc(tbl_brinemorDragonRoomRank, fish_dragon_grade::settled_rank_doc(entry, kToday));
  EXPECT_EQ(listed_ids(sys->getRankList()), (std::vector<int32_t>{9202}));
}

// A failed "already settled?" read does not lose the week: a later tick asks again, and
// the week is settled once.
TEST_F(DragonPalace, AFailedSettledReadIsAskedAgainAtALaterTickAndTheWeekIsSettledOnce) {
  world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week - 1, 9301, 500));
  world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week - 1, 9302, 400));
  start_worker();
  const size_t mails_before = host.mails().size();
  // The next find is the question whether last week is settled. Treating its failure as "no" could
  // mail a settled week twice, and treating it as "yes" would lose the week.
  world.mongo().fail_next("find");
  EXPECT_TRUE(sys->load());
  pump();
  EXPECT_TRUE(world.game_docs(tbl_brinemorDragonRoomRank).empty()) << "not known whether settled";
  EXPECT_EQ(host.mails().size(), mails_before);
  EXPECT_TRUE(sys->load()) << "the same process asks no second time at a load";
  pump();
  // One second is less than the retry wait, so this tick must not ask again.
  sys->heartbeat(1.0);
  pump();
  EXPECT_TRUE(world.game_docs(tbl_brinemorDragonRoomRank).empty()) << "asked again only after the wait";
  sys->heartbeat(grade::period_settlement::kRetryWait);
  // The settlement runs in several steps through the worker, and an answer can queue further work,
  // so one round is not enough.
  for (int answer = 0; answer < 3; ++answer) pump();
  EXPECT_EQ(world.game_docs(tbl_brinemorDragonRoomRank).size(), 2u);
  EXPECT_EQ(host.mails().size(), mails_before + 2);
  // Further waits and another load must find the week done; the mail count would grow if any of
  // them settled it again.
  for (int tick = 0; tick < 3; ++tick) {
    sys->heartbeat(grade::period_settlement::kRetryWait);
    pump();
  }
  EXPECT_TRUE(sys->load());
  pump();
  EXPECT_EQ(host.mails().size(), mails_before + 2) << "settled once";
}

// ---- corrections -----------------------------------------------------------------------

TEST_F(DragonPalace, ACheatCheckEntrySetsTheStoredOrANewRecordsWeekPoints) {
  // Two rooms share this one system, and a correction from either must reach the same records.
  for (int room_id : {kPalaceRoom, grade_rooms_test::kSecondDragonRoom}) {
    world.clear_game(tbl_brinemorDragonPalacePlayer);
    // Without a new system the cached records and week list of the first room's pass would show up
    // in the second.
    sys = restart();
    // The ids depend on the room, 9305 and 9315 for room 5, 9307 and 9317 for room 7, so the two
    // passes do not share players.
    const int32_t known = 9300 + room_id;
    const int32_t unknown = 9310 + room_id;
    world.put_game_doc(tbl_brinemorDragonPalacePlayer, palace_doc(week, known, 10));
    bson_array_builder checks;
    checks.push(bson_doc().add("check_id", known).add("check_type", 1).add("check_value", 400));
    checks.push(bson_doc().add("check_id", unknown).add("check_type", 1).add("check_value", 600));
    world.clear_game(tbl_brinemor_room);
    world.put_game_doc(tbl_brinemor_room, bson_doc().add("room_id", room_id).add_array("CheatCheck", checks.doc()));
    logic_room* room = lobby->find_room(room_id);
    ASSERT_NE(room, nullptr) << room_id;
    // The room picks up its correction entries here. No worker runs, so the records are already
    // stored when the call returns.
    room->recompute();

    const auto stored_known = stored(known);
    ASSERT_EQ(stored_known.size(), 1u) << room_id;
    EXPECT_EQ(module_test::number_of(stored_known[0], "weekDimensityHistory"), 400.0) << room_id;
    // The known player's record was loaded before it was corrected, so its other values stay as
    // stored.
    EXPECT_EQ(module_test::number_of(stored_known[0], "dimensity"), 30.0) << "the stored record's" << room_id;
    const auto stored_new = stored(unknown);
    ASSERT_EQ(stored_new.size(), 1u) << room_id;
    EXPECT_EQ(stored_new[0].get("nickName")->utf8(), std::to_string(unknown)) << room_id;
    EXPECT_EQ(module_test::number_of(stored_new[0], "weekDimensityHistory"), 600.0) << room_id;
    EXPECT_EQ(listed_ids(sys->getWeekRank(0)), (std::vector<int32_t>{unknown, known})) << room_id;
  }
}

// ---- money log and seats ---------------------------------------------------------------

TEST_F(DragonPalace, TheMoneyLogAndTheSeatsShowACachedRecordsDimensity) {
  plug_log_systems();
  add(9401);
  add(9402, {.robot = true});
  add(9403);
  fish_space::log_systems& systems = fish_space::get_log_systems();
  EXPECT_FALSE(systems.dragon_dimensity(9401)) << "no record";
  // Dimensity (valued as item 28) worth 10 gold a unit in the holdings.
  auto& items = M_ItemCFG::instance()->getMapData();
  // The item table is shared by the whole process, so the present row is copied before it is
  // replaced and put back once the values are checked.
  const auto kept_row = items.find(kDimensityItem);
  const std::optional<M_ItemCFGData> kept =
      kept_row == items.end() ? std::nullopt : std::optional<M_ItemCFGData>(kept_row->second);
  M_ItemCFGData valued{};
  valued.mItemId = kDimensityItem;
  valued.mGoldValue = 10;
  items[kDimensityItem] = valued;
  // Taken after the item row is set but before the record exists, so the difference is the
  // record's share alone: 40 dimensity at 10 gold each makes 400.
  const int before = player(9401)->get_stats()->itemValue();
  sys->newPlayer(9401)->dimensity->set(40);
  EXPECT_EQ(systems.dragon_dimensity(9401), 40);
  EXPECT_EQ(player(9401)->get_stats()->itemValue(), before + 400);
  if (kept) {
    items[kDimensityItem] = *kept;
  } else {
    // If there was no row before, the added one is removed again instead of being left for other
    // tests.
    items.erase(kDimensityItem);
  }
  // The money log's dimensity balance (kind 18) is the record's.
  world.clear_log("pumpPlayerMoney");
  ASSERT_NE(log_db(), nullptr);
  // The balance comes from the cached record: the new value is its 40, and the old value is worked
  // out from the change of 5 as 35.
  log_db()->write_player_money(&player(9401)->log_view(), 1, kDimensityKind, 5, 30, "");
  const auto money = world.log_docs("pumpPlayerMoney", bson_doc().add("playerId", 9401));
  ASSERT_EQ(money.size(), 1u);
  EXPECT_EQ(module_test::number_of(money[0], "newValue"), 40.0);
  EXPECT_EQ(module_test::number_of(money[0], "oldValue"), 35.0);

  ASSERT_EQ(lobby->join_room(9401, kPalaceRoom, 1), 1);
  ASSERT_EQ(lobby->join_room(9402, kPalaceRoom, 1), 1);
  ASSERT_EQ(lobby->join_room(9403, grade_rooms_test::kOrdinaryRoom, 1), 1);
  // The seat packets reach the host in batches, so the room has to run a little before they can be
  // collected.
  tick(0.04, 2);
  std::map<int32_t, fish_protocols::msg_seat_info> seen;
  for (const auto& [to, batch] : host.table_batches()) {
    for (const host::sent_packet& sent : batch) {
      if (sent.packet_id != kEnterSeat) continue;
      fish_protocols::packetl2c_bc_enter_seat enter;
      ASSERT_TRUE(enter.ParseFromString(sent.body));
      // Seats are kept by player, so a later packet about the same player replaces the earlier
      // one.
      seen[enter.seat_info().player_id()] = enter.seat_info();
    }
  }
  ASSERT_EQ(seen.count(9401), 1u);
  // Presence is checked apart from the value, because an unset protobuf field also reads as 0 and
  // could pass for a record without dimensity.
  EXPECT_TRUE(seen[9401].has_dimensity());
  EXPECT_EQ(seen[9401].dimensity(), 40);
  ASSERT_EQ(seen.count(9402), 1u);
  EXPECT_FALSE(seen[9402].has_dimensity()) << "a robot has no record";
  ASSERT_EQ(seen.count(9403), 1u);
  EXPECT_FALSE(seen[9403].has_dimensity()) << "an ordinary room shows none";
}

}  // namespace
}  // namespace dragon_grade_test

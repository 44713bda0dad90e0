// The chip palace's system over the default table set (data/Config/), room 4 (RoomType 2)
// and room 1: the record read at a non-robot's lobby entry (stored or new), the seat's
// answer, mode proxy and statistics event, a table change and other rooms, a robot's
// record made at the seat, and a record made before its read answered taking the stored
// document at a later pump of a running worker; the record leaving with its player.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/chip_palace/chip_palace_proxy.h"
#include "game_brinemor/systems/chip_palace/chip_palace_records.h"
#include "game_brinemor/systems/chip_palace/chip_palace_sys.h"
#include "module_world.h"
#include "seating_fixture.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"

namespace chip_palace_test {
namespace {

using fish_space::logic_player;
using Chip = fish_space::FishPlayerChipPalaceProxy;

constexpr int kChipRoom = 4;
constexpr int kNormalRoom = 1;
// enter() gives this level to the players it makes, and the tests expect it back as the last int
// of the statistics event.
constexpr int32_t kTurretLevel = 3;

// The statistics events fired, as their ints.
std::vector<std::vector<int>> g_stats;
// Reads the record's buffer from its start as 4-byte ints and keeps those of this system's kind in
// g_stats. A tail shorter than 4 bytes is left unread.
void take_statistics(play::statistics& record) {
  // The buffer belongs to the event, so its position is remembered here and put back below;
  // otherwise a later reader would start at the end.
  const int at = record.buffer.getPosition();
  record.buffer.rewind();
  std::vector<int> ints;
  while (record.buffer.getPosition() + 4 <= record.buffer.getSize()) ints.push_back(record.buffer.readInt());
  record.buffer.seek(at, 0);
  // Other statistics kinds pass through the same event, so the first int decides. The empty check
  // has to come before ints[0].
  if (!ints.empty() && ints[0] == ChipPalaceSys::kStatKind) g_stats.push_back(ints);
}

// Before every other subscriber of the seat answer: the answer a handler that writes none
// leaves.
constexpr int32_t kUntouched = -7;
void preset_answer(play::seat_asked& asked) { asked.result = kUntouched; }

// A stored palace document. todayExchangeCount is fixed at 3, a value that a record made without a
// document does not have, so a test can tell whether the document was taken.
bson_doc chip_doc(int32_t id, const std::string& nickname, int32_t week_chip) {
  return bson_doc()
      .add("playerId", id)
      .add("weekChip", week_chip)
      .add("todayExchangeCount", 3)
      .add("nickName", nickname)
      .add("iconCustom", 0)
      .add("isRobot", false)
      .add("gender", 0);
}

// Puts a new ChipPalaceSys into the global registry for each test and listens to statistics while
// the test runs. Until start_worker() is called, a record read has answered by the time enter()
// returns; afterwards it stays open until pump().
class ChipPalace : public seating_test::DefaultSetSeatingTest {
 protected:
  void SetUp() override {
    DefaultSetSeatingTest::SetUp();
    lobby->bind_rooms();
    world.clear_game(tbl_brinemorChipPalacePlayer);
    GlobalSysMgr& registry = *GlobalSysMgr::get_instance();
    // TearDown drops only the fixture's own pointer, so the registry still holds the system of the
    // test before. It has to go first, or two systems of one type would be registered.
    if (auto old = registry.find_sys(ChipPalaceSys::sys_type())) registry.remove_sys(old);
    sys = boost::make_shared<ChipPalaceSys>();
    registry.regedit_sys(sys);
    sys->init();
    // g_stats is a global and outlives the fixture, so events of an earlier test would otherwise
    // count in this one.
    g_stats.clear();
    stats_ = play::subscribe(&take_statistics);
  }
  // The statistics subscription ends first. The worker is taken out of db_game before it is
  // stopped and destroyed, so db_game never holds a pointer to a dead worker.
  void TearDown() override {
    stats_.reset();
    if (worker_) {
      db_game::get_instance()->set_worker(nullptr);
      worker_->stop();
      worker_.reset();
    }
    sys.reset();
    SeatingTest::TearDown();
  }

  // Call this before enter() when a test needs the read to stay open; a player entered earlier
  // already has his answer.
  void start_worker() {
    worker_ = std::make_unique<db_worker>(*db_game::get_instance());
    worker_->start();
    db_game::get_instance()->set_worker(worker_.get());
  }
  // Until the worker has answered every read posted so far.
  void pump() {
    // A round lets the worker finish, waits at most 200 × 2 ms for its waiting count to reach
    // zero, then delivers the answers on the test's thread. The later rounds catch work posted
    // during an earlier one.
    for (int round = 0; round < 3; ++round) {
      // A failed ASSERT returns from pump() only; the calling test goes on with its own checks.
      ASSERT_TRUE(worker_->settle_all(std::chrono::seconds(20)));
      for (int i = 0; i < 200 && worker_->waiting() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      worker_->pump();
    }
  }
  boost::shared_ptr<host::host_player> enter(int64_t id, bool robot = false) {
    return add(id, {.gold = 100000, .turret_level = kTurretLevel, .robot = robot});
  }
  // The seat answer of the player for the room, with the flag; kUntouched when no handler
  // wrote one.
  play::seat_asked ask_seat(host::host_player& h, int32_t room, uint8_t flag) {
    // Order -1 puts the preset ahead of the system's handler. The subscription is local, so joins
    // through the lobby are answered without it.
    play::subscription preset = play::subscribe(&preset_answer, -1);
    play::seat_asked asked{table(room, 1), &h, room, flag};
    play::fire(asked);
    return asked;
  }

  boost::shared_ptr<ChipPalaceSys> sys;
  std::unique_ptr<db_worker> worker_;
  play::subscription stats_;
};

TEST_F(ChipPalace, ANonRobotEnteringTheLobbyGetsItsStoredOrANewRecordAndARobotNone) {
  world.put_game_doc(tbl_brinemorChipPalacePlayer, chip_doc(41001, "p41001", 50));
  world.put_game_doc(tbl_brinemorChipPalacePlayer, chip_doc(41002, "old name", 20));
  struct entry_case {
    int64_t id;
    bool robot;
    bool kept;
    int32_t week_chip;
    bool name_marked;  // the stored nickname differs from the host's
  };
  // 41001's stored name equals the host's, 41002's differs, and 41003 has no document, so his week
  // chips are 0 and his name counts as a change. 41004 is a robot and gets no record.
  const entry_case cases[] = {
      {41001, false, true, 50, false},
      {41002, false, true, 20, true},
      {41003, false, true, 0, true},
      {41004, true, false, 0, false},
  };
  for (const entry_case& c : cases) {
    SCOPED_TRACE(c.id);
    (void)enter(c.id, c.robot);
    const auto record = sys->findPlayer(static_cast<int32_t>(c.id));
    ASSERT_EQ(static_cast<bool>(record), c.kept);
    if (!record) continue;
    EXPECT_EQ(record->get_player_id(), c.id);
    EXPECT_EQ(record->get_int(Chip::weekChip), c.week_chip);
    EXPECT_EQ(record->get_text(Chip::nickName), "p" + std::to_string(c.id));
    // The host's name replaces the stored one, and the field is marked only when the two differ:
    // "old name" becomes "p41002" and is marked, while "p41001" stays unmarked.
    EXPECT_EQ(record->field(Chip::nickName).is_changed(), c.name_marked);
    EXPECT_FALSE(record->field(Chip::weekChip).is_changed());
  }
  // A record equal to its document writes nothing.
  const auto same = sys->findPlayer(41001);
  ASSERT_TRUE(same);
  // With no field changed there is nothing to write, yet store() below still answers true.
  EXPECT_TRUE(same->peek_bson(false).empty());
  ASSERT_TRUE(same->store());
  const auto stored = world.game_docs(tbl_brinemorChipPalacePlayer, bson_doc().add("playerId", 41001));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(world.game_docs(tbl_brinemorChipPalacePlayer, bson_doc().add("playerId", 41001).add("nickName", "p41001")).size(),
            1u);
  EXPECT_EQ(module_test::number_of(stored[0], "weekChip"), 50);
}

TEST_F(ChipPalace, AChipPalaceSeatAnswersOneMakesTheRecordTheProxyAndFiresItsStatistics) {
  world.put_game_doc(tbl_brinemorChipPalacePlayer, chip_doc(41101, "p41101", 40));
  auto h = enter(41101);
  const auto record = sys->findPlayer(41101);
  ASSERT_TRUE(record);

  struct seat_case {
    const char* what;
    int32_t room;
    uint8_t flag;
    int32_t result;
    std::size_t stats;
  };
  // The palace seat has to stay last: g_stats is cleared at the start of each case, and the check
  // after the loop reads the event this case leaves.
  const seat_case cases[] = {
      {"another room type", kNormalRoom, 0, kUntouched, 0},
      {"a table change", kChipRoom, 1, kUntouched, 0},
      {"a seat in the palace", kChipRoom, 0, 1, 1},
  };
  for (const seat_case& c : cases) {
    SCOPED_TRACE(c.what);
    g_stats.clear();
    const play::seat_asked asked = ask_seat(*h, c.room, c.flag);
    EXPECT_EQ(asked.result, c.result);
    EXPECT_FALSE(asked.stop);
    EXPECT_EQ(g_stats.size(), c.stats);
  }
  // at() throws when the last case fired nothing, where plain indexing would read past the end.
  EXPECT_EQ(g_stats.at(0), (std::vector<int>{45, 0, 41101, kTurretLevel}));
  EXPECT_EQ(lobby->find_player(41101)->get_proxy(), record);

  // Through the lobby: seated in room 4 with the record as his proxy, the same record kept.
  (void)enter(41102);
  g_stats.clear();
  ASSERT_EQ(lobby->join_room(41102, kChipRoom, 1), 1);
  const auto seated = sys->findPlayer(41102);
  ASSERT_TRUE(seated);
  EXPECT_EQ(lobby->find_player(41102)->get_proxy(), seated);
  EXPECT_EQ(g_stats, (std::vector<std::vector<int>>{{45, 0, 41102, kTurretLevel}}));
  // Leaving the table changes the proxy but not the system's cache; the record goes only when the
  // player leaves the lobby.
  lobby->find_player(41102)->leave_table(false);
  EXPECT_NE(lobby->find_player(41102)->get_proxy(), seated) << "away from the palace he plays on gold";
  EXPECT_EQ(sys->findPlayer(41102), seated) << "the record stays";
}

TEST_F(ChipPalace, ARobotGetsItsRecordOnlyWhenItSitsInThePalace) {
  auto robot = enter(41201, true);
  EXPECT_FALSE(sys->findPlayer(41201));
  EXPECT_EQ(ask_seat(*robot, kNormalRoom, 0).result, kUntouched);
  EXPECT_FALSE(sys->findPlayer(41201)) << "an ordinary room makes none";
  ASSERT_EQ(lobby->join_room(41201, kChipRoom, 1), 1);
  const auto record = sys->findPlayer(41201);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->get_int(Chip::isRobot), 1);
  EXPECT_EQ(record->get_text(Chip::nickName), "p41201");
  EXPECT_EQ(lobby->find_player(41201)->get_proxy(), record);
  // Nothing cleared g_stats since SetUp, so this also shows that the question for the ordinary
  // room fired no event.
  EXPECT_EQ(g_stats, (std::vector<std::vector<int>>{{45, 0, 41201, kTurretLevel}}));
}

// The record goes with its player: stored when its chips changed, then dropped; a read
// answered after the player left keeps nothing, so the system holds none of the players
// that have gone.
TEST_F(ChipPalace, ARecordLeavesWithItsPlayerStoredFirstAndAReadAnsweredAfterTheLeaveKeepsNothing) {
  (void)enter(41401);
  const auto record = sys->findPlayer(41401);
  ASSERT_TRUE(record);
  // The changed chips give the record something to write at the leave; the 9 is looked for in the
  // stored document below.
  record->set_int(Chip::weekChip, 9);
  lobby->player_leave(41401);
  play::fire(play::player_left{41401});
  EXPECT_FALSE(sys->findPlayer(41401));
  const auto stored = world.game_docs(tbl_brinemorChipPalacePlayer, bson_doc().add("playerId", 41401));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(module_test::number_of(stored[0], "weekChip"), 9);

  // Started only now: the first player's read was answered at once, while the next one's stays
  // open across his leave.
  start_worker();
  (void)enter(41402);
  EXPECT_TRUE(sys->isReading(41402));
  lobby->player_leave(41402);
  play::fire(play::player_left{41402});
  // The answer arrives for a player who is gone. It has to end the reading state without making a
  // record, since no later leave would remove that record.
  pump();
  EXPECT_FALSE(sys->isReading(41402));
  EXPECT_FALSE(sys->findPlayer(41402)) << "answered after the leave";
}

TEST_F(ChipPalace, ARecordMadeAtTheSeatTakesTheStoredDocumentAtALaterPumpUnlessItsWeekChipsChanged) {
  world.put_game_doc(tbl_brinemorChipPalacePlayer, chip_doc(41301, "stored", 70));
  world.put_game_doc(tbl_brinemorChipPalacePlayer, chip_doc(41302, "stored", 70));
  // Started before both players enter, so they reach their seats with their reads still open.
  start_worker();
  (void)enter(41301);
  (void)enter(41302);
  EXPECT_TRUE(sys->isReading(41301));
  EXPECT_FALSE(sys->findPlayer(41301)) << "no read has answered";

  ASSERT_EQ(lobby->join_room(41301, kChipRoom, 1), 1);
  ASSERT_EQ(lobby->join_room(41302, kChipRoom, 2), 1);
  // Both records were made by the seat while the read was open, since neither player had one
  // before joining.
  const auto taking = sys->findPlayer(41301);
  const auto keeping = sys->findPlayer(41302);
  ASSERT_TRUE(taking && keeping);
  EXPECT_EQ(taking->get_int(Chip::weekChip), 0) << "made from the player's facts";
  EXPECT_EQ(lobby->find_player(41301)->get_proxy(), taking);
  // This change before the answer is the only difference between the two players; it decides that
  // the stored 70 is not taken.
  keeping->set_int(Chip::weekChip, 5);

  pump();
  EXPECT_FALSE(sys->isReading(41301));
  // The document is filled into the existing object. A new record would leave the player's proxy
  // pointing at the old one.
  EXPECT_EQ(sys->findPlayer(41301), taking) << "the same record, still the proxy";
  EXPECT_EQ(lobby->find_player(41301)->get_proxy(), taking);
  EXPECT_EQ(taking->get_int(Chip::weekChip), 70);
  EXPECT_EQ(taking->get_int(Chip::todayExchangeCount), 3);
  EXPECT_EQ(taking->get_text(Chip::nickName), "p41301") << "the host's name over the stored one";
  // The name differs from the document's "stored" and still has to be written, while the week
  // chips now equal the document's 70 and do not.
  EXPECT_TRUE(taking->field(Chip::nickName).is_changed());
  EXPECT_FALSE(taking->field(Chip::weekChip).is_changed());

  EXPECT_EQ(keeping->get_int(Chip::weekChip), 5) << "week chips of its own keep the record as it is";
  // The document is refused as a whole, not field by field: its exchange count of 3 is not taken
  // either.
  EXPECT_EQ(keeping->get_int(Chip::todayExchangeCount), 0);
}

}  // namespace
}  // namespace chip_palace_test

// A grade room's jackpot on the room's side, with rules of the test that hold a jackpot
// registered for room 6 of the grade rooms' fixture set: the binding step declares it on
// the room's document, the scene information (15100), the boss finish notice (15228) and
// the room list (15001) show it, the room's period sends it to every table (15230), and it
// is saved with the room's document.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/spawn/normal_out_fish.h"
#include "game_brinemor/spawn/out_fish_mgr.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "grade_rooms_fixture.h"
#include "host/host_records.h"
#include "module_world.h"
#include "seat_doubles.h"
#include "sshare/db/db_names.h"
#include "sshare/module/packet_manager.h"

namespace grade_jackpot_test {
namespace {

using grade_rooms_test::kLegendaryRoom;
using grade_rooms_test::kOrdinaryRoom;
using grade_rooms_test::kSharkRoom;

// The jackpot field the last bound room 6 declared.
boost::shared_ptr<Tfield<long long>>& held_jackpot() {
  // The field lives in a function-local static, so the rules, the fixture and the test bodies all
  // reach the same pointer. It stays set until someone resets it or a later binding replaces it,
  // so a test that expects no binding has to clear it first.
  static boost::shared_ptr<Tfield<long long>> field;
  return field;
}
// Counts calls of bind_room over the whole process. The fixture's own lobby adds to it as well, so
// tests compare it with a value read just before and not with a fixed number.
int g_binds = 0;
// When set, the binding adopts this field, a system's own, instead of declaring one.
boost::shared_ptr<Tfield<long long>>& system_jackpot() {
  // Empty for most tests, which makes bind_room declare a field on the room. A test that sets it
  // has to reset it at its end, because TearDown clears only held_jackpot().
  static boost::shared_ptr<Tfield<long long>> field;
  return field;
}

// The rules object holds no state, since its methods are const and the object is shared by every
// room bound with it. The bound field therefore sits in held_jackpot(), which follows the last
// room bound.
class held_jackpot_rules final : public play::room_rules {
 public:
  // Takes one of two ways: adopt the system's field if there is one, otherwise declare a new field
  // under the same name "jackpot". Both ways leave the result in held_jackpot(), from which
  // jackpot() reads.
  void bind_room(play::room_binding& room) const override {
    ++g_binds;
    if (system_jackpot()) {
      // held_jackpot() takes the system's field only when the room accepts it, so the pointer
      // comparison in the adoption test also proves that the adoption succeeded.
      if (room.adopt_saved_int64("jackpot", system_jackpot())) held_jackpot() = system_jackpot();
      return;
    }
    held_jackpot() = room.declare_saved_int64("jackpot");
  }
  // Ignores the room id and reads the one held field. Without a field it answers 0, the same value
  // a room without rules shows.
  int64_t jackpot(int32_t) const override { return held_jackpot() ? held_jackpot()->get() : 0; }
};

// A stand-in table that records the jackpots the room sends it.
class jackpot_table final : public module_test::SeatTable {
 public:
  using SeatTable::SeatTable;
  // Appends instead of overwriting, so a test can tell one send from two as well as check the
  // amount.
  void bc_change_jackpot(int64_t jackpot) override { sent.push_back(jackpot); }
  std::vector<int64_t> sent;
};

class GradeJackpot : public grade_rooms_test::GradeRoomsTest {
 protected:
  static void SetUpTestSuite() {
    GradeRoomsTest::SetUpTestSuite();
    // The static initializer runs once per process, so a repeated suite set-up does not register
    // the rules for the room a second time but tests the first result again.
    static const bool registered = play::register_room_rules(kSharkRoom, std::make_shared<held_jackpot_rules>());
    ASSERT_TRUE(registered);
  }
  void TearDown() override {
    held_jackpot().reset();  // the room that declared it goes with the lobby
    GradeRoomsTest::TearDown();
  }

  // A room of the fixture set's row with recording tables, bound as the start-up binds it.
  std::unique_ptr<logic_room> bound_room(int room_id) {
    // tables_ describes only the latest room. Without the clear, the tables of an earlier room
    // would be counted and checked along with the new ones.
    tables_.clear();
    // The factory captures this and keeps a shared pointer to each table it makes, so a test can
    // read what the tables recorded while the room uses the same objects.
    room_table_factory factory = [this](uint16_t id, table_room&) {
      auto table = boost::make_shared<jackpot_table>(id);
      tables_.push_back(table);
      return table;
    };
    auto room = std::make_unique<logic_room>(*Fish_RoomCFG::instance()->getData(room_id), nullptr, factory);
    room->bind_rules();
    return room;
  }
  // Returns the document only when exactly one is stored for the room. None or a duplicate gives
  // an empty document, so the comparisons of the saved jackpot cannot pass on an arbitrary one of
  // several.
  bson_doc stored_room(int room_id) {
    auto docs = world.game_docs(tbl_brinemor_room, bson_doc().add("room_id", room_id));
    return docs.size() == 1 ? docs[0] : bson_doc();
  }

  std::vector<boost::shared_ptr<jackpot_table>> tables_;
};

TEST_F(GradeJackpot, TheBoundRoomShowsItsJackpotInTheSceneInformationAndTheFinishNotice) {
  ASSERT_TRUE(held_jackpot()) << "the fixture's binding step declared room 6's jackpot";
  held_jackpot()->set(4321);
  EXPECT_EQ(lobby->get_room(kSharkRoom)->get_jackpot(), 4321);
  EXPECT_EQ(lobby->get_room(kOrdinaryRoom)->get_jackpot(), 0);
  struct Case {
    int room;
    int64_t jackpot;
  } cases[] = {{kSharkRoom, 4321}, {kOrdinaryRoom, 0}};
  for (const Case& c : cases) {
    // A table keeps its broadcasts only while someone sits.
    add(6200 + c.room);
    // The player id is derived from the room, for example 6206 for room 6, so each case seats a
    // player of its own.
    ASSERT_EQ(lobby->join_room(6200 + c.room, c.room, 1), 1) << c.room;
    logic_table& t = table(c.room, 1);
    EXPECT_EQ(t.get_scene_info()->scene_info().high_grade_jackpot(), c.jackpot) << c.room;
    logic_scene* scene = t.get_scene();
    ASSERT_TRUE(scene) << c.room;
    scene->get_out_fish_mgr()->get_normal_out_fish()->bc_finish_boss_scene(1, 0, 0);
    std::vector<int64_t> shown;
    for (const msg_packet_one& q : t.queued()) {
      // The queue can hold other broadcasts too. The id check has to come before CopyFrom, because
      // protobuf requires both messages to be of the same type there.
      if (q.packet_id != fish_protocols::packetl2c_bc_finish_boss_scene::default_instance().packet_id()) continue;
      fish_protocols::packetl2c_bc_finish_boss_scene notice;
      notice.CopyFrom(*q.msg);
      shown.push_back(notice.jackpot());
    }
    // The braces make a list with one element, so this checks the amount and also that exactly one
    // finish notice was queued.
    EXPECT_EQ(shown, std::vector<int64_t>{c.jackpot}) << c.room;
  }
}

TEST_F(GradeJackpot, TheRoomListShowsEachRoomsJackpot) {
  held_jackpot()->set(98765);
  auto p = add(6100);
  auto ask = boost::make_shared<fish_protocols::packetc2l_get_room_info>();
  boost::shared_ptr<factory_base> factory = packet_manager::get_instance()->find_factory(ask->packet_id());
  ASSERT_TRUE(factory);
  // The request goes through the registered packet factory as a client's would, so the handler and
  // its reply are tested together.
  EXPECT_TRUE(factory->dispatch(boost::shared_ptr<void>(), p, ask));
  std::vector<std::pair<int32_t, int64_t>> shown;
  for (const host::sent_packet& sent : p->sent()) {
    fish_protocols::packetl2c_get_room_info_result reply;
    if (sent.packet_id != reply.packet_id()) continue;
    ASSERT_TRUE(reply.ParseFromString(sent.body));
    for (const auto& room : reply.rooms()) shown.emplace_back(room.roomid(), room.jackpot());
  }
  // The comparison covers the order of the rooms as well as their amounts. The parentheses around
  // the expected vector keep its commas from splitting the macro's arguments.
  EXPECT_EQ(shown, (std::vector<std::pair<int32_t, int64_t>>{{kOrdinaryRoom, 0},
                                                                 {grade_rooms_test::kMediumRoom, 0},
                                                                 {grade_rooms_test::kHighRoom, 0},
                                                                 {grade_rooms_test::kDragonRoom, 0},
                                                                 {kSharkRoom, 98765},
                                                                 {grade_rooms_test::kSecondDragonRoom, 0},
                                                                 {kLegendaryRoom, 0},
                                                                 {grade_rooms_test::kMythicalRoom, 0},
                                                                 {grade_rooms_test::kTicketRoom, 0}}))
      << "a room without a held jackpot shows 0";
}

TEST_F(GradeJackpot, ThePeriodSendsAJackpotAboveZeroToEveryTable) {
  struct Case {
    const char* name;
    int room;
    int64_t jackpot;
    // The complete list of amounts each table must have received. An empty list means nothing was
    // sent, which differs from sending 0.
    std::vector<int64_t> per_table;
  } cases[] = {
      {"room 6 with a jackpot", kSharkRoom, 555, {555}},
      {"room 6 with 0", kSharkRoom, 0, {}},
      {"a room without rules", kOrdinaryRoom, 555, {}},
  };
  for (const Case& c : cases) {
    auto room = bound_room(c.room);
    // Binding room 6 has just replaced the held field with this room's own. The room without rules
    // leaves it empty after the previous case's reset, so its 555 is never set anywhere.
    if (held_jackpot()) held_jackpot()->set(c.jackpot);
    module_test::SeatPlayer seated;
    // Only table 1 gets a player, while the checks below run over every table the factory made.
    ASSERT_EQ(room->enter_table(seated, 1, 0), 1) << c.name;
    // The first heartbeat brings the room exactly to its period, where nothing may have been sent
    // yet. The next one carries it past the period and triggers the send.
    const double period = c.room + logic_room::kRecomputeOffset;
    room->heartbeat(period);
    for (const auto& t : tables_) EXPECT_TRUE(t->sent.empty()) << c.name << ": not before the period";
    room->heartbeat(1.0);
    // Guards the loops over tables_: with no tables recorded they would pass without checking
    // anything.
    ASSERT_EQ(tables_.size(), static_cast<size_t>(Fish_RoomCFG::instance()->getData(c.room)->mTableCount));
    for (const auto& t : tables_) EXPECT_EQ(t->sent, c.per_table) << c.name << ": table " << t->id;
    room->heartbeat(1.0);
    for (const auto& t : tables_) EXPECT_EQ(t->sent, c.per_table) << c.name << ": once per period";
    held_jackpot().reset();
  }
}

TEST_F(GradeJackpot, TheJackpotIsSavedWithTheRoomDocumentAndBoundAgainAfterARestart) {
  // Two rooms in turn stand for the restart. The first takes the jackpot from 0 to 777 and stores
  // it, the second reads 777 back, adds 23 and stores 800.
  world.clear_game(tbl_brinemor_room);
  {
    auto room = bound_room(kSharkRoom);
    ASSERT_TRUE(held_jackpot());
    EXPECT_EQ(held_jackpot()->get(), 0) << "a new document starts at 0";
    held_jackpot()->add(777);
    ASSERT_TRUE(room->store_game_object(false));
    // Drops the test's reference before the room goes, so the check after the next binding cannot
    // succeed on the old field.
    held_jackpot().reset();
  }
  EXPECT_EQ(module_test::number_of(stored_room(kSharkRoom), "jackpot"), 777.0);
  {
    auto room = bound_room(kSharkRoom);
    ASSERT_TRUE(held_jackpot());
    EXPECT_EQ(held_jackpot()->get(), 777) << "the stored value is bound again";
    EXPECT_EQ(room->get_jackpot(), 777);
    const int binds = g_binds;
    // The second call must leave the counter alone. Binding again would replace the field in use
    // with another one.
    room->bind_rules();
    EXPECT_EQ(g_binds, binds) << "a room binds once";
    held_jackpot()->add(23);
    ASSERT_TRUE(room->store_game_object(false));
    held_jackpot().reset();
  }
  EXPECT_EQ(module_test::number_of(stored_room(kSharkRoom), "jackpot"), 800.0);
}

TEST_F(GradeJackpot, ARoomWithoutRulesBindsNothingAndReadsZero) {
  world.clear_game(tbl_brinemor_room);
  world.put_game_doc(tbl_brinemor_room, bson_doc().add("room_id", kOrdinaryRoom).add("jackpot", 999LL));
  // The fixture's lobby has already bound room 6 and left its field here, so the check for an
  // empty pointer further down needs this reset.
  held_jackpot().reset();
  const int binds = g_binds;
  auto room = bound_room(kOrdinaryRoom);
  EXPECT_EQ(g_binds, binds);
  EXPECT_FALSE(held_jackpot());
  EXPECT_EQ(room->get_jackpot(), 0);
  world.log().clear();
  ASSERT_TRUE(room->store_game_object(true));
  EXPECT_EQ(module_test::number_of(stored_room(kOrdinaryRoom), "jackpot"), 999.0) << "left as stored, not declared";
}

TEST_F(GradeJackpot, AStoredJackpotOfAnotherKindStartsAtZeroWithAnErrorLine) {
  world.clear_game(tbl_brinemor_room);
  world.put_game_doc(tbl_brinemor_room, bson_doc().add("room_id", kSharkRoom).add("jackpot", "lots"));
  world.log().clear();
  auto room = bound_room(kSharkRoom);
  ASSERT_TRUE(held_jackpot());
  EXPECT_EQ(held_jackpot()->get(), 0);
  // The name is searched with its quotation marks, so the error line has to name the field itself.
  EXPECT_TRUE(world.log().has_error("\"jackpot\""));
  held_jackpot().reset();
}

TEST_F(GradeJackpot, ASystemsOwnJackpotIsStoredWithTheRoomAndOutlivesIt) {
  world.clear_game(tbl_brinemor_room);
  system_jackpot() = Tfield<long long>::create();
  // The field is made without an owner, as a system would hold it before any room exists. Binding
  // it to a room comes later, through adopt_saved_int64.
  ASSERT_TRUE(system_jackpot()->init(e_field_int64, "jackpot", nullptr));
  system_jackpot()->set(1500);
  {
    auto room = bound_room(kSharkRoom);
    // Compares the pointers, not the amounts: the room must work on the system's own object, or
    // later changes by the system would not reach the document.
    ASSERT_EQ(held_jackpot(), system_jackpot());
    EXPECT_EQ(room->get_jackpot(), 1500) << "a document without it keeps the system's value";
    ASSERT_TRUE(room->store_game_object(false));
    EXPECT_EQ(module_test::number_of(stored_room(kSharkRoom), "jackpot"), 1500.0) << "and stores it";
    // This change is made through the system's pointer after the room was stored. The room has to
    // notice it, so that the next store writes 1500 + 25 = 1525.
    system_jackpot()->add(25);
    EXPECT_TRUE(room->is_changed()) << "the system's change marks the room";
    ASSERT_TRUE(room->store_game_object(false));
    held_jackpot().reset();
  }
  EXPECT_EQ(module_test::number_of(stored_room(kSharkRoom), "jackpot"), 1525.0);
  // The room is gone: the field lives on with the system and marks nothing.
  system_jackpot()->set(7);
  EXPECT_EQ(system_jackpot()->get(), 7);
  {
    auto room = bound_room(kSharkRoom);
    // The field held 7 just before the binding, so reading 1525 shows that the stored value wins
    // over the one in memory.
    EXPECT_EQ(system_jackpot()->get(), 1525) << "a new room's binding takes the stored value";
    held_jackpot().reset();
  }
  world.clear_game(tbl_brinemor_room);
  world.put_game_doc(tbl_brinemor_room, bson_doc().add("room_id", kSharkRoom).add("jackpot", "lots"));
  world.log().clear();
  {
    auto room = bound_room(kSharkRoom);
    EXPECT_EQ(system_jackpot()->get(), 1525) << "a stored value that is not a number leaves the field as it was";
    EXPECT_TRUE(world.log().has_error("\"jackpot\""));
    held_jackpot().reset();
  }
  // Clears the static pointer so that later bindings declare their own field again.
  system_jackpot().reset();
}

}  // namespace
}  // namespace grade_jackpot_test

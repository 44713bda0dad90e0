// The room's periodic recompute: pool coefficients into the seated players, the live
// tuning read back from "brinemor_room", the "ClearData" clearing within one period, the
// "CheatCheck" corrections handed to the grade systems, and the boss information on a new
// "LegendaryFishRate".
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/odds/pool_control.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_sys.h"
#include "game_brinemor/systems/medium_grade/medium_grade_sys.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_sys.h"
#include "odds_settings.h"
#include "seat_doubles.h"
#include "seating_fixture.h"
#include "sshare/db/db_names.h"
#include "host/host_records.h"

namespace seating_test {
namespace {

using module_test::number_of;
using odds::odds_key;

// The test seats its players at tables 1 and 2 of this room.
constexpr int kPlayRoom = 3;   // RoomType 4, six tables
constexpr int kLegendaryRoom = 8;
// Packet id by which the boss information is picked out of everything the host player was sent.
constexpr int kBossInfo = 16192;

// The fourth field is 0 in each rung; the tests differ only in the room, the pool type and the two
// rates.
Fish_FieldParameterData rung(int32_t id, int32_t room, int32_t type, int32_t rate_of_return, int32_t probability) {
  return Fish_FieldParameterData{id, room, type, 0, rate_of_return, probability};
}

// One correction as a grade system received it.
struct check_call {
  // Name of the method that was called, "points" or "single_max", so that a value handed to the
  // wrong one of the two does not compare equal.
  std::string kind;
  int32_t player_id, value;
  bool operator==(const check_call& o) const { return kind == o.kind && player_id == o.player_id && value == o.value; }
};
// GoogleTest prints a failed comparison through this operator, so a mismatch reads as "points(7,
// 300)" instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const check_call& c) {
  return out << c.kind << "(" << c.player_id << ", " << c.value << ")";
}

// Takes the place of a real grade system. The override only notes the call and does not pass it on
// to Sys, so no correction is carried out and the calls stay in the order in which they came.
template <class Sys>
class recording : public Sys {
 public:
  void applyCheckPoints(int32_t player_id, int32_t value) override { calls.push_back({"points", player_id, value}); }
  std::vector<check_call> calls;
};
// The medium system has a second entry for corrections, so both are recorded into the one list,
// which keeps their order relative to each other.
class recording_medium : public recording<fish_medium_grade::MediumGradeSys> {
 public:
  void applyCheckSingleMax(int32_t player_id, int32_t value) override {
    calls.push_back({"single_max", player_id, value});
  }
};

// Swaps a recording system in for the registered one of its type for its life.
template <class Recording>
class swapped_in {
 public:
  swapped_in() : made_(boost::make_shared<Recording>()) {
    GlobalSysMgr& registry = *GlobalSysMgr::get_instance();
    // The registered system has to be looked up before the removal, because the destructor needs
    // it to restore the registry.
    before_ = registry.find_sys(made_->get_sys_type());
    // The new object is not registered yet; it is passed for its type, and what leaves the
    // registry is the system found above.
    registry.remove_sys(made_);
    registry.regedit_sys(made_);
  }
  // Puts the earlier system back when the test's scope ends, also after a failed ASSERT, so that
  // later tests do not meet a recording one.
  ~swapped_in() {
    GlobalSysMgr& registry = *GlobalSysMgr::get_instance();
    registry.remove_sys(made_);
    registry.regedit_sys(before_);
  }
  Recording& operator*() const { return *made_; }

 private:
  // Holding the pointer here keeps the recorded calls readable for as long as the swap lasts.
  boost::shared_ptr<Recording> made_;
  boost::shared_ptr<game_sys_base> before_;
};

class RecomputeTest : public SeatingTest {
 protected:
  void SetUp() override {
    SeatingTest::SetUp();
    // Comes after the base SetUp and before any test body, so swapped_in finds registered systems
    // to replace.
    GlobalSysMgr::get_instance()->init();  // the grade systems register their rooms' rules
    // The pool parameters are one shared instance, so rungs left by another test would mix with
    // the ones added here; TearDown clears them again for the same reason.
    odds::pool_params::instance().clear();
    odds_test::set_setting(odds_key::PoolNumberBullets, 0);
  }
  void TearDown() override {
    odds::pool_params::instance().clear();
    SeatingTest::TearDown();
  }

  // Empties the collection first, so the room finds just this document and nothing of an earlier
  // case is left in it.
  void put_room_doc(const bson_doc& doc) {
    world.clear_game(tbl_brinemor_room);
    world.put_game_doc(tbl_brinemor_room, doc);
  }
  // Gives the first match, or an empty document when the room has none, in which case has_field
  // finds nothing.
  bson_doc room_doc(int32_t room_id) {
    const std::vector<bson_doc> docs = world.game_docs(tbl_brinemor_room, bson_doc().add("room_id", room_id));
    return docs.empty() ? bson_doc() : docs[0];
  }
  // A room made from a row of its own, with stand-in tables.
  std::unique_ptr<logic_room> standalone_room(int32_t room_id, std::vector<boost::shared_ptr<module_test::SeatTable>>* made) {
    // Appending to a deque does not move the rows already in it, so this reference and those of
    // earlier rooms stay valid until the fixture goes.
    Fish_RoomCFGData& row = rows_.emplace_back();
    row.mRoomID = room_id;
    row.mRoomType = 4;
    row.mRateList = {1};
    // Two tables, so a test can tell work done for every table from work done for the first one
    // only.
    row.mTableCount = 2;
    return std::make_unique<logic_room>(row, nullptr, module_test::seat_tables(made));
  }

  std::deque<Fish_RoomCFGData> rows_;
};

TEST_F(RecomputeTest, CoefficientsGoIntoEverySeatedPlayer) {
  // Two players share table 1 and the third sits at table 2, so the coefficients have to get past
  // both the first seat and the first table.
  for (int32_t id : {8301, 8302, 8303}) add(id);
  ASSERT_EQ(lobby->join_room(8301, kPlayRoom, 1), 1);
  ASSERT_EQ(lobby->join_room(8302, kPlayRoom, 1), 1);
  ASSERT_EQ(lobby->join_room(8303, kPlayRoom, 2), 1);
  odds::pool_params& params = odds::pool_params::instance();
  // The last argument is the coefficient in percent: 90 arrives at the players as a factor of 0.9,
  // and 110 below as 1.1.
  params.add(rung(1, kPlayRoom, odds::pool_params::kPlayPoolType, 0, 90));
  params.add(rung(2, kPlayRoom, odds::pool_params::kBigPoolType, 0, 110));
  logic_room& room = *lobby->get_room(kPlayRoom);
  room.fs<int>(room_field::BigPoolExpectEarnRate).set(5);
  room.fs<double>(room_field::TrickDeviationFix).set(1.0);
  room.fs<long long>(room_field::TrickIncome).set(1000);
  room.fs<long long>(room_field::TrickOutLay).set(900);
  for (int32_t id : {8301, 8302, 8303}) {
    // Start values that differ from the factors to come, so that a field written and a field left
    // alone can be told apart: 2 must become 0, while 0.5 must stay.
    player(id)->EarnRateState().set(2);
    player(id)->BigPoolFixRate().set(0.5);
  }

  room.recompute();
  for (int32_t id : {8301, 8302, 8303}) {
    // This is 0.9 rounded to float and then widened to double. The comparison is exact, so a
    // factor computed in double throughout would not match.
    EXPECT_EQ(player(id)->ModeFixRate().get(), 0.8999999761581421) << id;
    EXPECT_EQ(player(id)->EarnRateState().get(), 0) << id;
    EXPECT_EQ(player(id)->BigPoolFixRate().get(), 0.5) << id << ": the big pool has no income";
  }

  // Only the big pool has income: the play factor stays; coefficient 110 with bullets 0,
  // then 200.
  room.fs<long long>(room_field::TrickIncome).set(0);
  room.fs<long long>(room_field::BigPoolIncome).set(1000);
  room.fs<long long>(room_field::BigPoolOutLay).set(900);
  struct bullets_case {
    int32_t setting, expected;
  };
  for (const bullets_case& c : {bullets_case{0, 0}, bullets_case{200, 200}}) {
    // 7 is neither of the expected counts, so each pass shows that the recompute wrote the
    // setting's value, 0 as well as 200.
    player(8301)->BigPoolBulletCount().set(7);
    odds_test::set_setting(odds_key::PoolNumberBullets, c.setting);
    room.recompute();
    for (int32_t id : {8301, 8302, 8303}) {
      EXPECT_EQ(player(id)->ModeFixRate().get(), 0.8999999761581421) << id;
      EXPECT_EQ(player(id)->BigPoolFixRate().get(), static_cast<double>(1.1f)) << id;
    }
    EXPECT_EQ(player(8301)->BigPoolBulletCount().get(), c.expected) << c.setting;
  }

  // Players who are not seated are not touched.
  add(8304);
  // Player 8304 has been added but has joined no table.
  player(8304)->ModeFixRate().set(0.25);
  // With this income back, the recompute has a play factor to hand out again; without it, 0.25
  // would stay for seated players too.
  room.fs<long long>(room_field::TrickIncome).set(1000);
  room.recompute();
  EXPECT_EQ(player(8304)->ModeFixRate().get(), 0.25);
}

TEST_F(RecomputeTest, ClearDataAndCheatCheckAreCarriedOutWithinOnePeriodOfRoomOne) {
  add(8311);
  ASSERT_EQ(lobby->join_room(8311, 1, 1), 1);
  logic_room& room = *lobby->get_room(1);
  // The live totals start above zero, so the clearing has to show both in the room's fields and in
  // the stored document.
  room.fs<long long>(room_field::TotalIncome).set(5000);
  room.fs<long long>(room_field::TotalOutlay).set(4000);
  room.fs<long long>(room_field::TotalNewPlayerIncome).set(300);
  bson_array_builder checks;
  checks.push(bson_doc().add("check_id", 5).add("check_type", 1).add("check_value", 9));
  put_room_doc(bson_doc()
                   .add("room_id", 1)
                   .add("TotalIncome", 5000LL)
                   .add("ClearData", true)
                   .add_array("CheatCheck", checks.doc()));

  // 42 beats of 0.5 s make 21.0 s, which must not trigger the recompute yet; the single beat after
  // the checks brings it to 21.5 s.
  for (int tick = 0; tick < 42; ++tick) room.heartbeat(0.5);
  bson_doc doc = room_doc(1);
  EXPECT_TRUE(doc.get("ClearData")->boolean()) << "21.0 s is not past the period";
  EXPECT_TRUE(doc.has_field("CheatCheck"));
  EXPECT_EQ(room.fs<long long>(room_field::TotalIncome).get(), 5000);

  room.heartbeat(0.5);
  doc = room_doc(1);
  EXPECT_EQ(number_of(doc, "TotalIncome"), 0.0);
  EXPECT_EQ(number_of(doc, "TotalOutlay"), 0.0);
  EXPECT_EQ(number_of(doc, "TotalNewPlayerIncome"), 0.0);
  // An ASSERT, since the next line dereferences the pointer and must not run when the field is
  // absent.
  ASSERT_TRUE(doc.get("ClearData"));
  EXPECT_FALSE(doc.get("ClearData")->boolean());
  EXPECT_FALSE(doc.has_field("CheatCheck")) << "room 1 drops the entries and removes them";
  EXPECT_EQ(room.fs<long long>(room_field::TotalIncome).get(), 0);
  EXPECT_FALSE(room.fs<bool>(room_field::ClearData).get());
}

TEST_F(RecomputeTest, CheatCheckEntriesReachTheRoomsGradeSystem) {
  // The four swaps live for the whole test, so the pointers to their call lists in the table of
  // cases stay valid.
  swapped_in<recording_medium> medium;
  swapped_in<recording<fish_dragon_grade::DragonGradeSys>> dragon;
  swapped_in<recording<fish_legendaryfish_grade::LegendaryFishGradeSys>> legendary;
  swapped_in<recording<fish_mythical_grade::MythicalGradeSys>> mythical;
  struct room_case {
    int32_t room_id;
    const std::vector<check_call>* calls;  // null: dropped
    std::vector<check_call> expected;
  };
  // Calls are expected in rising check_id, 3, 7, 8, although the document lists 7, 8, 7, 3. In
  // room 2 check_type 1 goes to "points" and the types 0 and 2 to "single_max"; in rooms 5, 7, 8
  // and 9 all three types end up as "points".
  const room_case cases[] = {
      {2, &(*medium).calls, {{"single_max", 3, 12}, {"points", 7, 300}, {"single_max", 8, 55}}},
      {5, &(*dragon).calls, {{"points", 3, 12}, {"points", 7, 300}, {"points", 8, 55}}},
      {7, &(*dragon).calls, {{"points", 3, 12}, {"points", 7, 300}, {"points", 8, 55}}},
      {8, &(*legendary).calls, {{"points", 3, 12}, {"points", 7, 300}, {"points", 8, 55}}},
      {9, &(*mythical).calls, {{"points", 3, 12}, {"points", 7, 300}, {"points", 8, 55}}},
      {1, nullptr, {}},
  };
  for (const room_case& c : cases) {
    // Rooms 5 and 7 record into the same dragon list, so leftovers of one case would count in the
    // next.
    for (auto* calls : {&(*medium).calls, &(*dragon).calls, &(*legendary).calls, &(*mythical).calls}) calls->clear();
    std::vector<boost::shared_ptr<module_test::SeatTable>> tables;
    auto room = standalone_room(c.room_id, &tables);
    // Two entries of check_id 7: the later one is carried out.
    bson_array_builder checks;
    checks.push(bson_doc().add("check_id", 7).add("check_type", 1).add("check_value", 100));
    checks.push(bson_doc().add("check_id", 8).add("check_type", 2).add("check_value", 55));
    checks.push(bson_doc().add("check_id", 7).add("check_type", 1).add("check_value", 300));
    checks.push(bson_doc().add("check_id", 3).add("check_type", 0).add("check_value", 12));
    put_room_doc(bson_doc().add("room_id", c.room_id).add_array("CheatCheck", checks.doc()));
    room->recompute();
    if (c.calls) {
      EXPECT_EQ(*c.calls, c.expected) << c.room_id;
    }
    // The room's own list was compared above, so an equal total over all four lists means that the
    // other three stayed empty. For room 1 it must be 0.
    size_t total = 0;
    for (auto* calls : {&(*medium).calls, &(*dragon).calls, &(*legendary).calls, &(*mythical).calls})
      total += calls->size();
    EXPECT_EQ(total, c.expected.size()) << c.room_id << ": only the room's own system";
    EXPECT_FALSE(room_doc(c.room_id).has_field("CheatCheck")) << c.room_id;
  }
}

TEST_F(RecomputeTest, ANewLegendaryFishRateSendsTheBossInformationOncePerTable) {
  auto host_player = add(8321);
  ASSERT_EQ(lobby->join_room(8321, kLegendaryRoom, 1), 1);
  logic_room& room = *lobby->get_room(kLegendaryRoom);
  // Equal to the rate stored in the first case, which therefore is no change and sends nothing.
  room.fs<double>(room_field::LegendaryFishRate).set(1.5);
  auto boss_infos = [&] {
    int n = 0;
    // Counts over everything sent since the player was added, so the expected numbers are running
    // totals, not packets per step.
    for (const host::sent_packet& p : host_player->sent()) n += p.packet_id == kBossInfo;
    return n;
  };
  struct rate_case {
    double stored;
    int sent;
  };
  // 1.5 matches the live rate: 0 sent. 2.0 is new: 1 sent. 2.0 again is no longer new, so the
  // total stays at 1.
  for (const rate_case& c : {rate_case{1.5, 0}, rate_case{2.0, 1}, rate_case{2.0, 1}}) {
    put_room_doc(bson_doc().add("room_id", kLegendaryRoom).add("LegendaryFishRate", c.stored));
    room.recompute();
    EXPECT_EQ(room.fs<double>(room_field::LegendaryFishRate).get(), c.stored);
    EXPECT_EQ(boss_infos(), c.sent) << c.stored;
  }

  // Every table of a room sends it.
  std::vector<boost::shared_ptr<module_test::SeatTable>> tables;
  auto two_tables = standalone_room(kLegendaryRoom, &tables);
  put_room_doc(bson_doc().add("room_id", kLegendaryRoom).add("LegendaryFishRate", 3.0));
  two_tables->recompute();
  ASSERT_EQ(tables.size(), 2u);
  for (const auto& t : tables) EXPECT_EQ(t->boss_infos, 1);
}

TEST_F(RecomputeTest, TuningValuesAreReadBackUnmarkedConvertedOrSkipped) {
  std::vector<boost::shared_ptr<module_test::SeatTable>> tables;
  auto room = standalone_room(4, &tables);
  // Writes the new room's own values first, so the recompute that follows has a document to read
  // them back from.
  ASSERT_TRUE(room->store_game_object(false));
  room->recompute();
  EXPECT_EQ(room->fs<double>(room_field::CheckRate).get(), 30.0) << "the stored start value";

  put_room_doc(bson_doc()
                   .add("room_id", 4)
                   .add("IncomeThreshold", 500)            // int32 for a 64-bit value
                   .add("CheckRate", 7)                    // int32 for a double
                   .add("BigPoolPumpRate", 3.7)            // double for a 32-bit value
                   .add("LotterCtrRate", "high")           // not a number
                   .add("ClearData", 1)                    // int32 for a bool
                   .add("MythicalFishRate", 250LL)         // int64 for a 32-bit value
                   .add("ColorFishCtrRate1", 80)           // its own type
                   .add("TrickDeviationFix", 0.75)
                   .add("LegendaryFishRate", 2.5));
  // Drops earlier entries, so the error looked for below can only come from this recompute.
  world.log().clear();
  room->recompute();
  EXPECT_EQ(room->fs<long long>(room_field::IncomeThreshold).get(), 500);
  EXPECT_EQ(room->fs<double>(room_field::CheckRate).get(), 7.0);
  // The fraction is cut off, not rounded: 3.7 gives 3, where rounding would give 4.
  EXPECT_EQ(room->fs<int>(room_field::BigPoolPumpRate).get(), 3);
  EXPECT_EQ(room->fs<short>(room_field::LotterCtrRate).get(), 1) << "the new document's value stays";
  EXPECT_TRUE(world.log().has_error("LotterCtrRate"));
  EXPECT_TRUE(room->fs<bool>(room_field::ClearData).get());
  EXPECT_EQ(room->fs<int>(room_field::MythicalFishRate).get(), 250);
  EXPECT_EQ(room->fs<signed char>(room_field::ColorFishCtrRate1).get(), 80);
  EXPECT_EQ(room->fs<double>(room_field::TrickDeviationFix).get(), 0.75);
  EXPECT_EQ(room->fs<double>(room_field::LegendaryFishRate).get(), 2.5);
  EXPECT_FALSE(room->is_changed()) << "read back without change marks";

  // Without a document the values stay.
  world.clear_game(tbl_brinemor_room);
  // The recompute finds no document now; 500 must survive from the last one read, with no fall
  // back to the start value.
  room->recompute();
  EXPECT_EQ(room->fs<long long>(room_field::IncomeThreshold).get(), 500);
}

}  // namespace
}  // namespace seating_test

// The robot upkeep of a table in an ordinary room (RoomType 1), through the in-process host
// that answers a robot request by seating a robot with the echoed code.
#include <functional>

#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/tables/fish_robotcfg.h"
#include "seating_fixture.h"
#include "host/host_records.h"

namespace seating_test {
namespace {

constexpr int kRobotRoom = 1;  // RoomType 1, robot gold 1000 to 2000, VipCondition 0

class RobotFillTest : public SeatingTest {
 protected:
  // Ticks in half seconds and returns the time used. The condition is tested before each tick, so
  // the result is 0 if it already holds. Running out of time is not reported as a failure; the
  // caller has to assert the outcome.
  double run_until(double seconds, const std::function<bool()>& done) {
    double elapsed = 0;
    while (elapsed < seconds && !done()) {
      tick(0.5);
      elapsed += 0.5;
    }
    return elapsed;
  }
  // Seats a robot by its code without the table having asked for one, so that a test can begin
  // from a chosen seating. A failed ASSERT ends this helper, not the calling test.
  void seat_robot(int64_t id, uint16_t table_id) {
    add(id, {1500, 0, 0, 1, true});
    lobby->join_room_by_code(static_cast<int32_t>(id), logic_table::seat_code(kRobotRoom, table_id));
    ASSERT_EQ(player(id)->get_table(), &table(kRobotRoom, table_id)) << id;
  }
  void seat_real(int64_t id, uint16_t table_id) {
    add(id);
    ASSERT_EQ(lobby->join_room(static_cast<int32_t>(id), kRobotRoom, table_id), 1) << id;
  }
};

TEST_F(RobotFillTest, OneRealPlayerGetsARobotSeatedAtItsTable) {
  seat_real(9001, 2);
  // The wait between checks is expected to lie between 8 and 20 s, so 21 s is enough for one check
  // whenever the table last looked.
  const double first = run_until(21, [&] { return !host.requests3().empty(); });
  ASSERT_EQ(host.requests3().size(), 1u) << "one request per check";
  EXPECT_GE(first, 8.0);
  EXPECT_LE(first, 20.0);
  const host::recorded_request3& request = host.requests3()[0];
  EXPECT_EQ(request.code, 102) << "room × 100 + table";
  EXPECT_GE(request.a, 1000);
  EXPECT_LE(request.a, 2000);
  EXPECT_GE(request.b, 0);
  EXPECT_LE(request.b, 3);
  EXPECT_EQ(request.flag, 1);
  const logic_table& t = table(kRobotRoom, 2);
  EXPECT_EQ(seats(t), (std::vector<int32_t>{9001, static_cast<int32_t>(kFirstRobotId), 0, 0}))
      << "the echoed code seats the robot at the asking table";
  EXPECT_TRUE(player(kFirstRobotId)->is_robot());
  EXPECT_TRUE(table(kRobotRoom, 1).get_seated() == 0);

  // Until three seats are taken, every check asks for one more.
  run_until(21, [&] { return host.requests3().size() == 2; });
  EXPECT_EQ(t.get_seated(), 3);
  // The condition never holds, so the full 41 s pass, long enough for at least two checks of at
  // most 20 s each.
  run_until(41, [] { return false; });
  EXPECT_EQ(host.requests3().size(), 2u) << "three seated: no more requests";
}

// The host's own removal: a removed robot keeps its seat until the module's call has
// returned and the host runs the leave; then the seat is free and the lobby drops it.
TEST_F(RobotFillTest, TheHostsRemovalFreesTheSeatsAfterTheCallAndTheLobbyDropsTheRobots) {
  std::vector<boost::function<void()>> later;
  // The hook puts the host's leave into a list instead of running it, which lets the test look at
  // the table between the module's removal call and the leave.
  host.set_remove_hook(host::removal_hook(host, *driver, [&later](boost::function<void()> job) { later.push_back(job); }));
  seat_real(9201, 1);
  const logic_table& t = table(kRobotRoom, 1);
  // Each check asks for one robot, so two checks of at most 20 s are needed; 45 s covers both.
  run_until(45, [&] { return t.get_seated() == 3; });
  ASSERT_EQ(t.get_seated(), 3) << "two robots beside the real player";
  EXPECT_EQ(lobby->player_count(), 3u);

  // The real player leaves the lobby and then the host, which turns the table into one with robots
  // alone.
  driver->player_leave(9201, 0);
  host.drop_player(9201);
  run_until(21, [&] { return host.removed_players().size() == 2; });
  ASSERT_EQ(host.removed_players().size(), 2u) << "robots only: both removed at the next check";
  EXPECT_EQ(t.get_seated(), 2) << "the seats stay taken during the module's call";
  EXPECT_EQ(later.size(), 2u);
  // Each job is the postponed leave of one robot; running them stands for the host getting round
  // to it after the call.
  for (auto& job : later) job();
  EXPECT_EQ(t.get_seated(), 0);
  EXPECT_EQ(lobby->player_count(), 0u) << "the lobby dropped the robots";
  for (int64_t id : host.removed_players()) EXPECT_FALSE(host.find_player(id)) << "nor does the host hold " << id;
  // Emptied so that an entry found after the next 21 s could only come from a new removal request.
  later.clear();
  run_until(21, [] { return false; });
  EXPECT_TRUE(later.empty()) << "an empty table asks nothing";
}

TEST_F(RobotFillTest, RobotsOnlyAreAllRemovedAtTheNextCheck) {
  seat_robot(kFirstRobotId + 10, 1);
  seat_robot(kFirstRobotId + 11, 1);
  run_until(21, [&] { return !host.removed_players().empty(); });
  EXPECT_EQ(host.removed_players(), (std::vector<int64_t>{kFirstRobotId + 10, kFirstRobotId + 11}));
  // Without the postponing hook of the test above, the leave runs inside the removal and the seats
  // are free at once.
  EXPECT_EQ(table(kRobotRoom, 1).get_seated(), 0);
  EXPECT_TRUE(host.requests3().empty());
}

TEST_F(RobotFillTest, AFullTableLosesItsLowestRobotAndThreeKeepTheirRealPlayers) {
  // Seats fill from the lowest free one, so the order of these calls puts robots at seats 0 and 2
  // and real players at 1 and 3.
  seat_robot(kFirstRobotId + 20, 1);
  seat_real(9101, 1);
  seat_robot(kFirstRobotId + 21, 1);
  seat_real(9102, 1);
  run_until(21, [&] { return !host.removed_players().empty(); });
  EXPECT_EQ(host.removed_players(), std::vector<int64_t>{kFirstRobotId + 20}) << "only the lowest seat's robot";
  // A 0 is an empty seat. The others keep their places, so the gap is not closed when seat 0 is
  // freed.
  EXPECT_EQ(seats(table(kRobotRoom, 1)), (std::vector<int32_t>{0, 9101, static_cast<int32_t>(kFirstRobotId + 21), 9102}));

  // Three seated: only robots that should leave go; a real player never does.
  player(kFirstRobotId + 21)->set_robot_leave(true);
  run_until(21, [&] { return host.removed_players().size() == 2; });
  EXPECT_EQ(host.removed_players(), (std::vector<int64_t>{kFirstRobotId + 20, kFirstRobotId + 21}));
  EXPECT_EQ(seats(table(kRobotRoom, 1)), (std::vector<int32_t>{0, 9101, 0, 9102}));
}

TEST_F(RobotFillTest, TheSwitchWithoutItsRowReadsClosed) {
  EXPECT_TRUE(logic_table::read_robot_switch());
  Fish_RobotCFG::instance()->getMapData().clear();
  world.log().clear();
  EXPECT_FALSE(logic_table::read_robot_switch());
  EXPECT_TRUE(world.log().has_error("IsOpen"));
  // The table is a shared singleton that was emptied above, so it is loaded again for the tests
  // that follow.
  ASSERT_TRUE(Fish_RobotCFG::instance()->load());
}

}  // namespace
}  // namespace seating_test

// The lobby's player entries over real tables: the join checks in their order, seating by
// code (the robots' entry), following another player, host ids past 32 bits, the host's
// player events and the counts a seat changes.
#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/robot/robot_mgr.h"
#include "seating_fixture.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/event_manager.h"
#include "host/host_records.h"

namespace seating_test {
namespace {

using module_test::number_of;

constexpr int kConditionRoom = 5;  // gold 1000, VIP 2, diamonds 5, rates 10 to 100, one table
constexpr int kByCodeRoom = 3;
constexpr int kClosedRoom = 9;

// The setup values are gold, VIP, diamonds, a value that selects the open rate (1 gives 5, 2 gives
// 10, 4 gives 100, 5 gives 200) and whether it is a robot. A result of 1 means seated. The first
// gold row is short of VIP too and still expects 10, which fixes gold as the earlier check.
TEST_F(SeatingTest, JoinRoomChecksInOrderAndTheirBounds) {
  struct Case {
    const char* name;
    player_setup setup;
    int room;
    int expected;
  } cases[] = {
      {"closed room", {}, kClosedRoom, 2},
      {"unknown room", {}, 42, 2},
      {"gold 999 (VIP also short)", {999, 1, 10, 3, false}, kConditionRoom, 10},
      {"VIP 1", {1000, 1, 10, 3, false}, kConditionRoom, 13},
      {"diamonds 4", {1000, 2, 4, 3, false}, kConditionRoom, 11},
      {"open rate 5", {1000, 2, 5, 1, false}, kConditionRoom, 15},
      {"open rate 200", {1000, 2, 5, 5, false}, kConditionRoom, 15},
      {"exactly the bounds, open rate 10", {1000, 2, 5, 2, false}, kConditionRoom, 1},
      {"open rate 100", {1000, 2, 5, 4, false}, kConditionRoom, 1},
      {"VipCondition 0 lets VIP 0 in", {0, 0, 0, 3, false}, kByCodeRoom, 1},
  };
  int64_t id = 5000;
  EXPECT_EQ(lobby->join_room(4999, kConditionRoom, 0), 2) << "unknown player";
  for (const Case& c : cases) {
    add(++id, c.setup);
    EXPECT_EQ(lobby->join_room(static_cast<int32_t>(id), c.room, 0), c.expected) << c.name;
    EXPECT_EQ(player(id)->get_table() != nullptr, c.expected == 1) << c.name;
    // The condition room has a single table, so each player has to leave before the next row and
    // before the filling below.
    lobby->player_leave(id);
  }

  // This setup meets each entry condition exactly, so the fifth player can be refused for nothing
  // but the lack of a seat.
  const player_setup fits{1000, 2, 5, 2, false};
  for (int i = 0; i < 4; ++i) {
    add(++id, fits);
    ASSERT_EQ(lobby->join_room(static_cast<int32_t>(id), kConditionRoom, 0), 1);
  }
  add(++id, fits);
  EXPECT_EQ(lobby->join_room(static_cast<int32_t>(id), kConditionRoom, 0), 12) << "a fifth player";
  // Table 0 lets the room choose and table 1 is asked for by id; a full room answers 12 on both
  // roads.
  EXPECT_EQ(lobby->join_room(static_cast<int32_t>(id), kConditionRoom, 1), 12) << "the full table asked by id";
  EXPECT_EQ(player(id)->get_table(), nullptr);
}

TEST_F(SeatingTest, SeatByCodeReadsRoomTimesHundredPlusTable) {
  // Code 305 splits into room 3 and table 5, while 300 gives table 0, which leaves the choice to
  // the room. The rows build on each other: nobody leaves, so the third robot finds the first one
  // in seat 0 of table 5 and gets seat 1.
  struct Case {
    int32_t vip;
    int32_t code;
    int room;
    uint16_t table;
    int seat;
    int32_t turret;  // "TurretID" after the seat
  } cases[] = {
      {0, 305, 3, 5, 0, 1},    // VIP 0 keeps its turret
      {3, 300, 3, 1, 0, 502},  // the room picks its first free table
      {15, 305, 3, 5, 1, 509},
  };
  int64_t id = kFirstRobotId + 100;
  for (const Case& c : cases) {
    auto host_robot = add(++id, {5000, c.vip, 0, 1, true});
    // Messages and log are emptied for each row, so exactly one message is expected and the log
    // line found must be this row's.
    robot_mgr::get_instance()->clear();
    world.log().clear();
    lobby->join_room_by_code(static_cast<int32_t>(id), c.code);
    auto robot = player(id);
    EXPECT_EQ(host_robot->get_attribute(host::attr_turret_level), 37) << "turret level raised to 37";
    EXPECT_EQ(robot->TurretID().get(), c.turret) << c.vip;
    ASSERT_EQ(robot->get_table(), &table(c.room, c.table)) << c.code;
    EXPECT_EQ(robot->get_seat_index(), c.seat);

    const auto& inbound = robot_mgr::get_instance()->robot_messages();
    ASSERT_EQ(inbound.size(), 1u);
    EXPECT_EQ(inbound[0].packet_id, 16000);
    EXPECT_EQ(inbound[0].robot_id, static_cast<uint32_t>(id));
    // The packet id tells which message type this is; the cast itself checks nothing, so the two
    // must be kept in step.
    const auto& enter = static_cast<const fish_protocols::packetl2c_robot_enter&>(*inbound[0].msg);
    EXPECT_EQ(enter.scene_id(), c.code);
    EXPECT_EQ(enter.seat_info().seat_index(), c.seat);
    EXPECT_EQ(enter.seat_info().player_id(), id);
    EXPECT_EQ(enter.seat_info().turret_id(), c.turret);
    EXPECT_EQ(enter.seat_info().vip(), c.vip);
    const std::string line = "robot_enter发送玩家<" + std::to_string(id) + "> 炮等级:0 翅膀等级:0";
    const std::vector<std::string> lines = world.log().info_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end());
  }

  // A code the room cannot seat: the robot manager is told, the host takes the robot back.
  add(++id, {5000, 0, 0, 1, true});
  robot_mgr::get_instance()->clear();
  // Code 399 asks for table 99 of room 3.
  lobby->join_room_by_code(static_cast<int32_t>(id), 399);
  const auto& inbound = robot_mgr::get_instance()->robot_messages();
  ASSERT_EQ(inbound.size(), 1u);
  EXPECT_EQ(inbound[0].packet_id, 16100);
  EXPECT_EQ(static_cast<const fish_protocols::packetl2c_robot_leave&>(*inbound[0].msg).player_id(), id);
  EXPECT_EQ(host.removed_players(), std::vector<int64_t>{id});
  EXPECT_FALSE(player(id)) << "the host's removal reached the lobby";
  lobby->join_room_by_code(4242, 305);  // not in the lobby: nothing
  EXPECT_EQ(host.removed_players().size(), 1u);
}

TEST_F(SeatingTest, FollowingSeatsAtTheOtherPlayersTable) {
  auto a = add(7001);
  auto b = add(7002);
  auto c = add(7003);
  EXPECT_EQ(lobby->join_player_table(a, 7999), 2) << "the other is not online";
  auto stranger = boost::make_shared<host::host_player>(7998, "stranger");
  // The stranger has a host player but never entered the lobby, and that is answered like an
  // unknown target.
  EXPECT_EQ(lobby->join_player_table(stranger, 7001), 2);
  // A result of 1 does not prove a seat here: with nothing to follow the call still returns 1 and
  // leaves the player without a table.
  EXPECT_EQ(lobby->join_player_table(a, 7002), 1) << "the other sits nowhere";
  EXPECT_EQ(player(7001)->get_table(), nullptr);

  ASSERT_EQ(lobby->join_room(7002, kByCodeRoom, 4), 1);
  EXPECT_EQ(lobby->join_player_table(c, 7002), 1);
  EXPECT_EQ(player(7003)->get_table(), &table(kByCodeRoom, 4));
  // Seats are filled in the order of joining and 0 marks an empty one.
  EXPECT_EQ(seats(table(kByCodeRoom, 4)), (std::vector<int32_t>{7002, 7003, 0, 0}));
}

// A host id of 2^32 or more keeps its whole value on the seat road: the lobby keys its
// players by it and the table finds the joining player by it, whether the player joins a
// table or follows another player there; the seats show the protocol's 32-bit form.
TEST_F(SeatingTest, AHostIdPastThirtyTwoBitsIsSeatedByJoiningAndByFollowing) {
  // Cut to 32 bits, 2^32 + 7302 becomes 7302. The lookups below therefore succeed only if the
  // whole id was kept, while the seats are expected to show the short form.
  constexpr int64_t kHigh = int64_t{1} << 32;
  add(7301);
  ASSERT_EQ(lobby->join_room(7301, kByCodeRoom, 5), 1);
  add(kHigh + 7302);
  auto following = add(kHigh + 7303);
  EXPECT_EQ(lobby->join_room(kHigh + 7302, kByCodeRoom, 5), 1);
  EXPECT_EQ(lobby->join_player_table(following, 7301), 1);
  for (int64_t id : {kHigh + 7302, kHigh + 7303}) {
    ASSERT_TRUE(player(id)) << id;
    EXPECT_EQ(player(id)->get_player_id(), id);
    EXPECT_EQ(player(id)->get_table(), &table(kByCodeRoom, 5)) << id;
  }
  EXPECT_EQ(seats(table(kByCodeRoom, 5)), (std::vector<int32_t>{7301, 7302, 7303, 0}));
}

TEST_F(SeatingTest, PlayerEventsRechargeAndLevels) {
  world.clear_log("pump_player_pay_after_broken");
  auto seated = add(7101);
  auto away = add(7102);
  ASSERT_EQ(lobby->join_room(7101, kByCodeRoom, 2), 1);
  // Both players carry the flag, so being seated is the only difference that can decide who gets a
  // pay record.
  player(7101)->DayBroken().set(true);
  player(7102)->DayBroken().set(true);
  std::vector<std::pair<int, void*>> recharges;
  // The handler writes into a local vector by reference, so it has to be unsubscribed before the
  // test ends. readInt takes the amount from the event's buffer.
  const int handle = subscribeEvent(39, [&](CMemoryBuffer* buffer, CEvent*, void*, void* who, void*) {
    recharges.emplace_back(buffer->readInt(), who);
  });

  lobby->player_event(7101, 23, 600, 0);
  lobby->player_event(7102, 23, 700, 0);
  lobby->player_event(7999, 23, 800, 0);  // not online: nothing
  unsubscribeEvent(39, handle);
  ASSERT_EQ(recharges.size(), 2u);
  EXPECT_EQ(recharges[0].first, 600);
  // The event carries a bare void pointer, so the player is converted to the interface first; a
  // pointer to the derived class may hold another address.
  EXPECT_EQ(recharges[0].second, static_cast<i_game_phandler*>(player(7101).get()));
  EXPECT_EQ(recharges[1].first, 700);
  const auto records = world.log_docs("pump_player_pay_after_broken");
  ASSERT_EQ(records.size(), 1u) << "only the seated player's room records the recharge";
  EXPECT_EQ(number_of(records[0], "paysum"), 600);
  EXPECT_EQ(number_of(records[0], "roomid"), kByCodeRoom);
  EXPECT_EQ(number_of(records[0], "playerId"), 7101);

  // 29: turret levels gained; 42: player levels, a seated player is told; others: nothing.
  player(7101)->DayDropMat().set(9);
  // The level is set on the host player while the event below carries 1; the 12 in the packet
  // shows that the host's level is sent and not the event's argument.
  seated->set_attribute(host::attr_player_level, 12);
  const size_t sent_before = seated->sent().size();
  // Kind 29 resets the day's material count from 9 to 0.
  lobby->player_event(7101, 29, 2, 0);
  EXPECT_EQ(player(7101)->DayDropMat().get(), 0);
  lobby->player_event(7101, 42, 1, 0);
  // One message for the two events together, so kind 29 sends nothing to the player.
  ASSERT_EQ(seated->sent().size(), sent_before + 1);
  fish_protocols::packetl2c_player_auto_levelup levelup;
  ASSERT_TRUE(levelup.ParseFromString(seated->sent().back().body));
  EXPECT_EQ(levelup.uplevel(), 12);
  const size_t away_before = away->sent().size();
  lobby->player_event(7102, 42, 1, 0);
  EXPECT_EQ(away->sent().size(), away_before) << "an unseated player is not told";
  // Set to a non-zero value again, since a wrong reset by one of the other kinds could not be seen
  // on a count of 0.
  player(7101)->DayDropMat().set(9);
  for (int kind : {7, 24, 28, 30, 41, 43}) lobby->player_event(7101, kind, 5, 5);
  EXPECT_EQ(player(7101)->DayDropMat().get(), 9);
  EXPECT_EQ(seated->sent().size(), sent_before + 1);
}

TEST_F(SeatingTest, ASeatCountsInTheRoomAndTheTurretTiers) {
  add(7201, {100000, 0, 10, 3, false});
  add(kFirstRobotId + 201, {5000, 0, 0, 1, true});
  ASSERT_EQ(lobby->join_room(7201, kByCodeRoom, 1), 1);
  // Code 301 puts the robot at table 1 of the same room, beside the real player, so the two kinds
  // of count can be told apart at one table.
  lobby->join_room_by_code(static_cast<int32_t>(kFirstRobotId + 201), 301);
  auto room = lobby->get_room(kByCodeRoom);
  EXPECT_EQ(room->get_player_count(), 1) << "\"player_count\" counts real players";
  EXPECT_EQ(room->fs<long long>(room_field::EnterCount).get(), 1);
  EXPECT_EQ(room->get_seated_count(), 2) << "the seated count holds the robot too";
  EXPECT_EQ(lobby->get_tier_value(0, logic_lobby::tier_player_count), 1);
  EXPECT_EQ(table(kByCodeRoom, 1).get_seated(), 2);

  // When the real player goes, the player count and the tier fall to 0 but the robot still counts
  // as seated.
  lobby->player_leave(7201);
  EXPECT_EQ(room->get_player_count(), 0);
  EXPECT_EQ(room->get_seated_count(), 1);
  EXPECT_EQ(lobby->get_tier_value(0, logic_lobby::tier_player_count), 0);
  // The robot stays in seat 1: a freed seat turns to 0 and the others do not move up.
  EXPECT_EQ(seats(table(kByCodeRoom, 1)), (std::vector<int32_t>{0, static_cast<int32_t>(kFirstRobotId + 201), 0, 0}));
}

}  // namespace
}  // namespace seating_test

// The table over the in-process host: seating order, the queue and its flush, the
// immediate path, the last leave, refusals through event 20 and the large-fish scene, the
// start rate, the scene information and the table's store.
#include <set>

#include "fish_logic.pb.h"
#include "fish_type_def.pb.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/play/fire_info.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "game_brinemor/robot/robot_mgr.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "seating_fixture.h"
#include "store_faults.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/event_manager.h"
#include "host/host_records.h"

namespace seating_test {
namespace {

using module_test::number_of;

constexpr int kRoom = 3;  // RoomType 4: no robot upkeep
constexpr int kEnterSeat = 15201;
constexpr int kLeaveSeat = 15202;

// A flush is due somewhere above 0.04 s and at or below 0.08 s of gathered time, so the first tick
// leaves the queue alone and the second hands it over in one host call.
TEST_F(SeatingTest, TheFirstFlushCarriesTheSeatsInOrderEverySecondTickOfFortyMs) {
  add(8001);
  add(8002);
  ASSERT_EQ(lobby->join_room(8001, kRoom, 1), 1);
  ASSERT_EQ(lobby->join_room(8002, kRoom, 1), 1);
  logic_table& t = table(kRoom, 1);
  EXPECT_EQ(seats(t), (std::vector<int32_t>{8001, 8002, 0, 0}));
  EXPECT_EQ(player(8002)->get_seat_index(), 1);

  tick(0.04);
  EXPECT_TRUE(host.table_batches().empty()) << "0.04 s is below the flush period";
  tick(0.04);
  ASSERT_EQ(host.table_batches().size(), 1u);
  // The host gets the occupied seats only: the seat list 8001, 8002, 0, 0 becomes two ids, in seat
  // order.
  EXPECT_EQ(host.table_batches()[0].first, (std::vector<int32_t>{8001, 8002}));
  EXPECT_EQ(packet_ids(host.table_batches()[0].second), (std::vector<int32_t>{kEnterSeat, kEnterSeat}));
  fish_protocols::packetl2c_bc_enter_seat second;
  // The batch holds serialized bodies, so the message is parsed back to show that the second entry
  // belongs to the second player, in seat index 1.
  ASSERT_TRUE(second.ParseFromString(host.table_batches()[0].second[1].body));
  EXPECT_EQ(second.seat_info().seat_index(), 1);
  EXPECT_EQ(second.seat_info().player_id(), 8002);
  EXPECT_TRUE(t.queued().empty());

  // An even number of ticks ends on a flush, so the messages below start a fresh period and again
  // need two ticks. An odd number here would shift the expectations that follow.
  tick(0.04, 4);
  EXPECT_EQ(host.table_batches().size(), 1u) << "an empty queue calls nothing";

  // Messages keep their order across kinds, and a flush comes every second tick.
  auto rate = boost::make_shared<fish_protocols::packetl2c_bc_change_rate>();
  auto freeze = boost::make_shared<fish_protocols::packetl2c_bc_freeze>();
  // The same rate object is queued twice on purpose: the queue must neither merge equal messages
  // nor group them by kind, so 15203 appears on both sides of 15217.
  t.broadcast(rate);
  t.broadcast(freeze);
  t.broadcast(rate);
  tick(0.04);
  EXPECT_EQ(host.table_batches().size(), 1u);
  tick(0.04);
  ASSERT_EQ(host.table_batches().size(), 2u);
  EXPECT_EQ(packet_ids(host.table_batches()[1].second), (std::vector<int32_t>{15203, 15217, 15203}));
}

TEST_F(SeatingTest, ARobotsOnlyTableCallsTheHostWithNoIdsAndHandsTheQueueToTheRobots) {
  add(kFirstRobotId + 1, {5000, 0, 0, 1, true});
  add(kFirstRobotId + 2, {5000, 0, 0, 1, true});
  // Code 302 seats both robots in room 3 at table 2, the table that the rest of this part works
  // on.
  lobby->join_room_by_code(static_cast<int32_t>(kFirstRobotId + 1), 302);
  lobby->join_room_by_code(static_cast<int32_t>(kFirstRobotId + 2), 302);
  robot_mgr* robots = robot_mgr::get_instance();
  // The robot manager is a shared instance, so what it gathered earlier is dropped before its
  // messages are counted.
  robots->clear();
  // Player 77 has no seat here. The call still queues a 15202, which gives the flush a message
  // that robots have no handler for.
  table(kRoom, 2).bc_leave_seat(77);
  auto die = boost::make_shared<fish_protocols::packetl2c_bc_fish_die>();
  die->set_fish_id(5);
  table(kRoom, 2).broadcast(die);
  tick(0.05);
  // With no real player seated the host is still called once, with an empty id list and all four
  // queued messages. A flush that skipped the call for want of ids would fail here.
  ASSERT_EQ(host.table_batches().size(), 1u);
  EXPECT_TRUE(host.table_batches()[0].first.empty());
  EXPECT_EQ(packet_ids(host.table_batches()[0].second),
            (std::vector<int32_t>{kEnterSeat, kEnterSeat, kLeaveSeat, fish_protocols::e_mst_l2c_bc_fish_die}));
  // Of the four messages only the fish death is handed on, and it goes to the first robot alone
  // rather than once to each of the two.
  ASSERT_EQ(robots->robot_messages().size(), 1u) << "only messages with a robot handler";
  EXPECT_EQ(robots->robot_messages()[0].robot_id, kFirstRobotId + 1) << "addressed to the first robot";
  EXPECT_EQ(robots->robot_messages()[0].packet_id, fish_protocols::e_mst_l2c_bc_fish_die);
  // Comparing the pointers shows that the message is shared between the table's queue and the
  // robot manager, so a change made through one holder is seen by the other.
  EXPECT_EQ(robots->robot_messages()[0].msg.get(), die.get()) << "the table's message, not a copy";

  // Real players only: the robot manager gets nothing.
  robots->clear();
  add(8101);
  ASSERT_EQ(lobby->join_room(8101, kRoom, 3), 1);
  table(kRoom, 3).broadcast(die);
  tick(0.05);
  EXPECT_TRUE(robots->robot_messages().empty());
}

TEST_F(SeatingTest, BroadcastExceptSendsAtOnce) {
  std::vector<boost::shared_ptr<host::host_player>> hosts;
  for (int64_t id : {8201, 8202, 8203}) {
    hosts.push_back(add(id));
    ASSERT_EQ(lobby->join_room(static_cast<int32_t>(id), kRoom, 1), 1);
  }
  logic_table& t = table(kRoom, 1);
  // The three joins left their enter-seat messages in the queue. Flushing them first means that
  // any later batch could come only from the calls under test.
  t.flush_msgs();
  const size_t batches = host.table_batches().size();
  // Id 0 excludes nobody and 9999 sits nowhere, so both reach indices 0, 1 and 2. Excluding 8202
  // leaves out index 1, and the call then returns 2.
  struct Case {
    int32_t except;
    std::vector<size_t> reached;
  } cases[] = {{0, {0, 1, 2}}, {8202, {0, 2}}, {9999, {0, 1, 2}}};
  for (const Case& c : cases) {
    std::vector<size_t> before;
    for (const auto& h : hosts) before.push_back(h->sent().size());
    auto msg = boost::make_shared<fish_protocols::packetl2c_bc_change_jackpot>();
    msg->set_curpool(5);
    EXPECT_EQ(t.broadcast_except(msg, c.except), static_cast<int>(c.reached.size())) << "the host's answer";
    std::vector<size_t> reached;
    for (size_t i = 0; i < hosts.size(); ++i) {
      // A player counts as reached only with exactly one new packet, so a message sent twice to
      // the same player fails the comparison just as a missing one does.
      if (hosts[i]->sent().size() == before[i] + 1) reached.push_back(i);
    }
    EXPECT_EQ(reached, c.reached) << c.except;
  }
  EXPECT_EQ(host.table_batches().size(), batches) << "nothing went through the queue";
  EXPECT_TRUE(t.queued().empty());
}

TEST_F(SeatingTest, TheLastLeaveStoresClearsAndKeepsNothingForTheNextPlayer) {
  add(8301);
  add(8302);
  ASSERT_EQ(lobby->join_room(8301, kRoom, 1), 1);
  logic_table& t = table(kRoom, 1);
  tick(0.05);
  ASSERT_EQ(host.table_batches().size(), 1u);
  t.get_scene()->start_boss_scene(30.0f, 900);
  t.get_scene()->freeze(5, true);
  // Only the freeze is waiting: starting the boss scene put nothing in the queue, which is why the
  // batch below holds 15217 and no other id.
  ASSERT_EQ(t.queued().size(), 1u);

  // The order inside the last leave matters: the queue is flushed while 8301 still holds the seat,
  // and what the leave itself queues is then dropped. Emptying the seat first would send the
  // freeze to an empty id list.
  lobby->player_leave(8301);
  EXPECT_EQ(t.get_seated(), 0);
  ASSERT_EQ(host.table_batches().size(), 2u) << "the freeze reaches the leaver before its seat empties";
  EXPECT_EQ(host.table_batches()[1].first, std::vector<int32_t>{8301});
  EXPECT_EQ(packet_ids(host.table_batches()[1].second), std::vector<int32_t>{15217});
  EXPECT_TRUE(t.queued().empty()) << "the leaver's 15202 goes with the table's last player";
  EXPECT_FALSE(t.get_scene()->is_boss_scene());
  const auto docs = world.game_docs(tbl_brinemor_table, bson_doc().add("room_id", kRoom).add("table_id", 1));
  ASSERT_EQ(docs.size(), 1u) << "the table is stored by its room and table";
  EXPECT_EQ(number_of(docs[0], "TotalIncome"), 0);

  // The third batch below must hold the new player's 15201 alone. That shows both that the
  // one-second tick over an empty table made no host call and that this stale 15202 was not saved
  // up for 8302.
  t.bc_leave_seat(1234);  // queued while nobody sits: kept for nobody
  tick(1.0);
  ASSERT_EQ(lobby->join_room(8302, kRoom, 1), 1);
  EXPECT_EQ(seats(t), (std::vector<int32_t>{8302, 0, 0, 0})) << "the lowest free seat";
  tick(0.05);
  ASSERT_EQ(host.table_batches().size(), 3u);
  EXPECT_EQ(host.table_batches()[2].first, std::vector<int32_t>{8302});
  EXPECT_EQ(packet_ids(host.table_batches()[2].second), std::vector<int32_t>{kEnterSeat});
}

TEST_F(SeatingTest, ALeaveIsToldToThoseWhoStay) {
  add(8351);
  add(8352);
  ASSERT_EQ(lobby->join_room(8351, kRoom, 1), 1);
  ASSERT_EQ(lobby->join_room(8352, kRoom, 1), 1);
  tick(0.05);
  // Unlike the last leave, this one keeps its message: 8352 is still seated, so the 15202 stays
  // queued until the next flush, whose id list no longer names the leaver.
  lobby->player_leave(8351);
  tick(0.05);
  ASSERT_EQ(host.table_batches().size(), 2u);
  EXPECT_EQ(host.table_batches()[1].first, std::vector<int32_t>{8352});
  EXPECT_EQ(packet_ids(host.table_batches()[1].second), std::vector<int32_t>{kLeaveSeat});
}

TEST_F(SeatingTest, RefusalsLargeFishSceneAndEventTwenty) {
  add(8401);
  add(8402);
  logic_table& t = table(kRoom, 6);
  t.get_scene()->start_boss_scene(10.0f, 900);
  // All seats are empty at this point, so the refusal comes from the scene and not from a lack of
  // room. The join reports it as 12.
  EXPECT_FALSE(t.has_free_seat());
  EXPECT_EQ(lobby->join_room(8401, kRoom, 6), 12) << "a large-fish scene takes nobody";
  t.get_scene()->reset_boss_records();

  std::vector<std::vector<int>> room_events;
  std::vector<void*> refused_tables;
  // Both handlers capture local vectors by reference, so each must be unsubscribed before the test
  // returns. An event 20 raised later would otherwise write into dead objects.
  const int plain = subscribeEvent(20, [&](CMemoryBuffer* buffer, CEvent*, void*, void*, void*) {
    // A braced list evaluates its elements from left to right, so the first read is the room and
    // the second the table. The same reads as function arguments would have no fixed order.
    room_events.push_back({buffer->readInt(), buffer->readInt()});
  });
  const int answering = subscribeEventRet(20, [&](CMemoryBuffer* buffer, CEvent*, void* table_arg, void*, void*,
                                                  CEventRetValue* answer) {
    // The subscription is not tied to one room, so the handler reads the room number first and
    // leaves the answer untouched for other rooms.
    if (buffer->readInt() != kRoom) return;
    refused_tables.push_back(table_arg);
    // Setting stop turns the join into a refusal, and result becomes the value that join_room
    // returns, here 5.
    answer->stop = true;
    answer->result = 5;
  });
  EXPECT_EQ(lobby->join_room(8401, kRoom, 6), 5) << "the handler's own result";
  EXPECT_EQ(refused_tables, std::vector<void*>{&t});
  // A refusal must undo the binding made for the attempt. A player left bound would get 2 from the
  // next join instead of 1.
  EXPECT_EQ(player(8401)->get_table(), nullptr) << "unbound again";
  EXPECT_EQ(t.get_seated(), 0);
  // The plain event is raised only for a join that succeeds, so its handler has heard nothing yet,
  // although it was subscribed throughout.
  EXPECT_TRUE(room_events.empty());
  unsubscribeEvent(20, answering);

  EXPECT_EQ(lobby->join_room(8401, kRoom, 6), 1);
  EXPECT_EQ(room_events, (std::vector<std::vector<int>>{{kRoom, 6}})) << "the room's own event 20";
  unsubscribeEvent(20, plain);
  EXPECT_EQ(lobby->join_room(8401, kRoom, 5), 2) << "already bound to a table";
}

TEST_F(SeatingTest, SceneInformationCarriesTheSeatsInSeatOrder) {
  for (int64_t id : {8501, 8502, 8503}) {
    add(id);
    ASSERT_EQ(lobby->join_room(static_cast<int32_t>(id), kRoom, 1), 1);
  }
  // Freeing seat 0 makes list position and seat index differ: entry 0 now describes seat 1 and
  // entry 1 describes seat 2. A client must use seat_index, not the position in the list.
  lobby->player_leave(8501);
  // The joins and the leave may have logged lines of their own, and the check at the end compares
  // the whole list of info lines.
  world.log().clear();
  const auto result = table(kRoom, 1).get_scene_info();
  const fish_protocols::msg_scene_info& info = result->scene_info();
  EXPECT_EQ(result->packet_id(), 15100);
  EXPECT_EQ(info.roomid(), kRoom);
  // Without a boss scene the field is present and holds -1, while a table that has no scene at all
  // leaves it unset.
  EXPECT_EQ(info.boss_time(), -1);
  EXPECT_EQ(info.sceneid(), table(kRoom, 1).get_scene()->get_scene_id());
  ASSERT_EQ(info.seat_info_size(), 2);
  EXPECT_EQ(info.seat_info(0).seat_index(), 1);
  EXPECT_EQ(info.seat_info(0).player_id(), 8502);
  EXPECT_EQ(info.seat_info(0).nickname(), "p8502");
  EXPECT_EQ(info.seat_info(0).player_gold(), 100000);
  EXPECT_EQ(info.seat_info(0).player_diamond(), 10);
  EXPECT_EQ(info.seat_info(0).turret_rate(), 50);
  EXPECT_EQ(info.seat_info(1).seat_index(), 2);
  EXPECT_EQ(info.seat_info(1).player_id(), 8503);
  EXPECT_EQ(info.fish_infos_size(), 0);
  EXPECT_EQ(world.log().info_lines(), (std::vector<std::string>{"get_scene_info_result发送玩家<8502> 炮等级:0 翅膀等级:0",
                                                                "get_scene_info_result发送玩家<8503> 炮等级:0 翅膀等级:0"}));
}

TEST_F(SeatingTest, SceneInformationOfATableWithoutItsScene) {
  struct Case {
    const char* name;
    boost::shared_ptr<logic_table> pooled;  // null: a released table of the room
    bool has_room;
  };
  const Case cases[] = {{"not yet created", logic_table::create(), false}, {"released", nullptr, true}};
  for (const Case& c : cases) {
    logic_table& t = c.pooled ? *c.pooled : table(kRoom, 6);
    // Releasing takes the scene away but keeps the table's tie to its room, which is why roomid is
    // still filled in for this case and not for the table that was never created.
    if (!c.pooled) t.release();
    ASSERT_EQ(t.get_scene(), nullptr) << c.name;
    const auto result = t.get_scene_info();
    ASSERT_TRUE(result) << c.name;
    const fish_protocols::msg_scene_info& info = result->scene_info();
    EXPECT_FALSE(info.has_sceneid()) << c.name;
    EXPECT_FALSE(info.has_boss_time()) << c.name;
    EXPECT_EQ(info.has_roomid(), c.has_room) << c.name;
    EXPECT_EQ(info.seat_info_size(), 0) << c.name;
    EXPECT_EQ(info.fish_infos_size(), 0) << c.name;
  }
}

TEST_F(SeatingTest, AFailedStoreKeepsItsMarksForTheNext) {
  int32_t id = 8600;
  double held = 0;
  // Nobody leaves between rounds, so each fault uses up one of the table's four seats. A list of
  // more than four faults would need a leave or another table.
  for (const module_test::store_fault& fault : module_test::store_faults()) {
    SCOPED_TRACE(fault.name);
    // The collection is emptied so that a document found in this round was written in this round.
    // The table object keeps its state, so the expected sum grows: 40 after the first fault, 80
    // after the second.
    world.clear_game(tbl_brinemor_table);
    world.log().clear();
    add(++id);
    ASSERT_EQ(lobby->join_room(id, kRoom, 2), 1);
    logic_table& t = table(kRoom, 2);
    t.add_abandoned_bullet(*player(id), 40);
    EXPECT_EQ(player(id)->Abandonedbullets().get(), 40);
    held += 40;  // the table's own sum, over the players of every fault
    fault.begin(world.mongo());
    EXPECT_FALSE(t.store_game_object(false));
    fault.end(world.mongo());
    EXPECT_TRUE(world.log().has_error("logic_table::store_game_object : "));
    EXPECT_TRUE(world.game_docs(tbl_brinemor_table, bson_doc().add("room_id", kRoom).add("table_id", 2)).empty());
    // Nothing changes between the two stores, so the amount can reach the database only if the
    // failed attempt left it marked as unsaved. Clearing the marks before the write is confirmed
    // would lose it.
    EXPECT_TRUE(t.store_game_object(false));
    const auto docs = world.game_docs(tbl_brinemor_table, bson_doc().add("room_id", kRoom).add("table_id", 2));
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(number_of(docs[0], "Abandonedbullets"), held);
    EXPECT_EQ(number_of(docs[0], "table_id"), 2);
  }
}

// Turret level 6 is the top level of the fixture's turret table, which has no row of its
// own; level 1 opens 5, below every rate of room 5.
constexpr int32_t kTopTurretLevel = 6;
constexpr int kHighRatesRoom = 5;

// The current turret's rates, set before the player sits.
void give_turret_rates(fish_space::logic_player& p, std::set<int> rates) {
  // A fatal assertion returns from this helper only. The failure is recorded, but the calling test
  // carries on with the rates unchanged.
  const boost::shared_ptr<fish_space::TurretMgr> t = p.get_turret_mgr();
  ASSERT_TRUE(t);
  const auto unit = t->get_turret_map()->findUnit(t->getCurTurretId());
  ASSERT_TRUE(unit);
  unit->rate_limits = std::move(rates);
}

// The room's "SkillTurret" for the life of the object.
class ScopedSkillTurret {
 public:
  // The room hands out its row as const, so the cast is what lets a test change it. The change is
  // seen by whoever reads that row until the destructor puts the old value back.
  ScopedSkillTurret(const logic_room& room, int value)
      : row_(const_cast<Fish_RoomCFGData*>(room.get_room_cfg())), saved_(row_->mSkillTurret) {
    row_->mSkillTurret = value;
  }
  ~ScopedSkillTurret() { row_->mSkillTurret = saved_; }

 private:
  // Must stay declared before saved_: members are initialised in declaration order, and saved_
  // reads its value through this pointer.
  Fish_RoomCFGData* row_;
  int saved_;
};

// At the top turret level a skill-turret room seats the player at the largest of its
// turret's rates below gold / 500; elsewhere, or with none below, the room's rule holds.
TEST_F(SeatingTest, TheTopTurretLevelStartsAtItsTurretsRateInASkillTurretRoom) {
  struct Case {
    const char* name;
    int skill_turret;
    int64_t gold;
    std::set<int> turret_rates;
    int32_t start;
  };
  // Gold 100000 gives a limit of 200, so both rates qualify and 40 wins. Gold 15000 gives 30,
  // which leaves 20. Gold 5000 gives 10, which leaves none, so the room's rule answers 1, as it
  // does with the flag off.
  const Case cases[] = {
      {"rich", 1, 100000, {20, 40}, 40},
      {"gold / 500 is 30", 1, 15000, {20, 40}, 20},
      {"none below gold / 500: the room's rule", 1, 5000, {20, 40}, 1},
      {"not a skill-turret room", 0, 100000, {20, 40}, 1},
  };
  int64_t id = 8700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case and destroyed at the end of the pass, after the player has left, so
    // no case sees the flag of the one before.
    ScopedSkillTurret skill(*lobby->get_room(kRoom), c.skill_turret);
    add(++id, {c.gold, 0, 10, kTopTurretLevel, false});
    give_turret_rates(*player(id), c.turret_rates);
    ASSERT_EQ(lobby->join_room(static_cast<int32_t>(id), kRoom, 2), 1);
    EXPECT_EQ(player(id)->get_turret_mgr()->getTurretRate(), c.start);
    lobby->player_leave(id);
  }
}

// The rate a player sits down with is one the rate change and the shot accept, also when
// no room rate is at or below its turret's open rate.
TEST_F(SeatingTest, TheStartRateIsOneTheRateChecksAccept) {
  struct Case {
    const char* name;
    int room;
    int32_t turret_level;
    int32_t start;
  };
  // In the first case every room rate lies above the open rate 5, so the player starts at 5
  // itself, a rate the room does not list. A level without a row falls back to 1.
  const Case cases[] = {
      {"open rate 5, room rates from 10", kHighRatesRoom, 1, 5},
      {"a level without a row", kRoom, kTopTurretLevel, 1},
      {"open rate 50", kRoom, 3, 10},
  };
  int64_t id = 8750;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    add(++id, {100000, 0, 10, c.turret_level, false});
    const boost::shared_ptr<fish_space::logic_player> p = player(id);
    ASSERT_EQ(lobby->get_room(c.room)->enter_table(*p, 1, 0), 1);
    const boost::shared_ptr<fish_space::TurretMgr> turrets = p->get_turret_mgr();
    EXPECT_EQ(turrets->getTurretRate(), c.start);
    p->change_rate(c.start);
    EXPECT_EQ(turrets->getTurretRate(), c.start) << "the rate change keeps it";
    // The shot is passed in and answered in the same object: result is read from it after the
    // call. Bullet id 1 can serve in each case because each case has a new player with its own
    // turret manager.
    fish_space::fire_info shot;
    shot.bullet_id = 1;
    shot.bullet_type = fish_space::logic_bullet::kOrdinary;
    shot.bullet_rate = turrets->getTurretRate();
    shot.bullet_power = 1;
    p->fire(shot);
    EXPECT_EQ(shot.result, 1) << "the shot at the start rate is fired";
    EXPECT_TRUE(turrets->findBullet(1));
    lobby->player_leave(id);
  }
}

}  // namespace
}  // namespace seating_test

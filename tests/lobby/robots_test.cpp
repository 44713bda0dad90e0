// Robots at the table on the default table set, through the host's own road (request3
// seats a robot host player by its seat code): robots shoot and hit through the client
// packet handlers, the robot manager's step and queues, the table's broadcasts reaching
// one robot per table, the robot handlers and their registry, and the robot player's
// seats, aim, cadence, locks and leave.
#include <gtest/gtest.h>

#include <boost/log/attributes/named_scope.hpp>
#include <boost/log/core.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/server_log.h"
#include "fish_logic.pb.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/robot/robot_proc_fish_logic.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "host/host_records.h"
#include "robot_fixture.h"
#include "sshare/frame/tool_helper.h"

namespace robots_test {
namespace {

using fish_space::BaseRoute;
using fish_space::logic_pos;
using fish_space::robot_player;
using fish_space::robot_player_ptr;
using fish_space::robot_scene_ptr;
namespace proto = fish_protocols;

// These are fish kinds, the row keys of Fish_FishCFG, not layer numbers: kLayer3 is row 15, used
// where a test needs a fish that a VIP robot may lock, and kLayer1 is row 1, which it may not.
constexpr int32_t kLayer1 = 1, kLayer3 = 15;

// Keeps the error records of server_lg while it lives: text, severity and named scopes
// (outermost first, each "<file>:<line> <name>").
class error_records : public boost::log::sinks::basic_sink_backend<boost::log::sinks::synchronized_feeding> {
 public:
  // Severity stays -1 when a log record carries no Severity attribute, so a missing level can't be
  // mistaken for a real one.
  struct record {
    std::string text;
    int severity = -1;
    std::vector<std::string> scopes;
  };
  // Each attribute is extracted on its own and skipped if absent, so a record without scopes or
  // severity is still kept with its text. The synchronized_feeding requirement makes the frontend
  // serialize these calls, so the vector needs no lock here.
  void consume(const boost::log::record_view& rec) {
    record r;
    if (auto text = rec["Message"].extract<std::string>()) r.text = *text;
    if (auto level = rec["Severity"].extract<severity_levels>()) r.severity = static_cast<int>(*level);
    if (auto list = rec[kServerLogScope].extract<boost::log::attributes::named_scope_list>()) {
      for (const boost::log::attributes::named_scope_entry& entry : *list)
        r.scopes.push_back(std::string(entry.file_name.c_str()) + ":" + std::to_string(entry.line) + " " +
                           entry.scope_name.c_str());
    }
    records.push_back(std::move(r));
  }
  std::vector<record> records;
};
// Registers the sink for exactly its own lifetime. Create it just before the action to be
// observed; records logged earlier are not seen.
class ServerRecords {
 public:
  // The backend is held apart from the sink because records() reads the collected vector from it
  // directly; the sink only feeds it.
  ServerRecords() : backend_(boost::make_shared<error_records>()) {
    sink_ = boost::make_shared<boost::log::sinks::synchronous_sink<error_records>>(backend_);
    boost::log::core::get()->add_sink(sink_);
  }
  // The logging core shares ownership of the sink, so dropping sink_ alone would leave it
  // registered and collecting during later tests.
  ~ServerRecords() { boost::log::core::get()->remove_sink(sink_); }
  // The synchronous frontend runs consume inside the logging statement, so a record can be read
  // here as soon as that statement has returned. The reference lives only as long as this object.
  const std::vector<error_records::record>& records() const { return backend_->records; }

 private:
  boost::shared_ptr<error_records> backend_;
  boost::shared_ptr<boost::log::sinks::synchronous_sink<error_records>> sink_;
};

// A robot handler that throws: the frame logs it and answers false.
class throwing_rfactory final : public fish_space::robot_handler<proto::packetl2c_bc_lock_fish> {
  // The text is the key by which the test picks this failure out of everything else the sink
  // collects, so both places must change together.
  void work(uint32_t, const robot_mgr::robot_ptr&, const proto::packetl2c_bc_lock_fish&) override {
    throw std::runtime_error("robot handler failed");
  }
};

// Two ways of driving robots live here. Robots seated through the host are stepped by the manager
// inside tick(); robots from lone_robot sit in a scene the manager doesn't know, so a test steps
// them by hand with heartbeat or fire_step. Both kinds leave their packets in the manager's robot
// packet queue.
class RobotsTest : public robot_test::RobotWorldTest {
 protected:
  robot_mgr& robots() { return *robot_mgr::get_instance(); }
  // A still fish in the table's scene and in the robots' mirror of it.
  void still_fish(logic_table& t, int32_t id, int32_t kind, float x, float y) {
    // The second vector of the route is its speed per second, so a zero one keeps the fish in
    // place. Table and mirror get separate route objects under the same fish id, which is what
    // lets a hit reported from the mirror find the fish at the table.
    t.get_scene()->get_fish_mgr()->add_generated_fish(id, kind, std::make_shared<BaseRoute>(logic_pos(x, y), logic_pos()));
    mirror_fish(id, kind, x, y);
  }
  void mirror_fish(int32_t id, int32_t kind, float x, float y) {
    // The scene exists only after a tick has handled the robot_enter, so callers tick once after
    // seating. ASSERT_TRUE leaves just this helper, not the calling test.
    robot_scene_ptr scene = robots().find_scene(static_cast<uint32_t>(scene_key));
    ASSERT_TRUE(scene);
    scene->get_fish_mgr().create_fish_on_route(id, kind, std::make_shared<BaseRoute>(logic_pos(x, y), logic_pos()));
  }
  // Ticks of 0.1 s until `done` (at most `limit`); the ticks taken.
  template <class Done>
  int tick_until(int limit, Done done) {
    // The condition is tested before each tick, so the result is 0 if it already holds. The result
    // equals `limit` both when it never held and when the last tick made it true: with limit 5, a
    // caller asserting fewer than 5 ticks demands success within four.
    int ticks = 0;
    while (ticks < limit && !done()) {
      tick(0.1);
      ++ticks;
    }
    return ticks;
  }
  template <class M>
  static boost::shared_ptr<M> message() {
    return boost::make_shared<M>();
  }
  // A robot player of a scene outside the manager, for its own behaviour.
  robot_player_ptr lone_robot(const robot_scene_ptr& scene, int32_t player_id, int32_t rate, int32_t seat, int32_t vip) {
    // The player id links the robot to a lobby player, whose gold decides whether it can fire;
    // with an id unknown to the lobby it never fires. The third init argument is the turret, fixed
    // at 1 here.
    robot_player_ptr robot = robot_player::create();
    robot->init(player_id, rate, 1, seat, vip);
    scene->add_player(robot);
    return robot;
  }
  // Unlike mirror_fish, it takes the scene directly, so it also works for scenes the manager
  // doesn't hold.
  static void still(const robot_scene_ptr& scene, int32_t id, int32_t kind, float x, float y) {
    scene->get_fish_mgr().create_fish_on_route(id, kind, std::make_shared<BaseRoute>(logic_pos(x, y), logic_pos()));
  }

  // mirror_fish reads this key, so a test that moves to another room must change it before placing
  // fish. It starts as table 1 of room 1.
  int32_t scene_key = logic_table::seat_code(1, 1);
};

// ---- playing like a client --------------------------------------------------------------

// The robots reach the top turret level (rate 1000 open); room 1 offers rates up to 100,
// rooms 2 and 3 up to 1000. A robot aimed at a still fish three bullet steps below its seat
// shoots at its room's rate, the fire handler takes it, and the bullet's hit reaches the
// table through the hit handler.
TEST_F(RobotsTest, ASeatedRobotShootsAtItsRoomsRateAndHitsThroughTheClientHandlers) {
  struct room_case {
    int room;
    int32_t rate;
  } cases[] = {{1, 100}, {2, 1000}, {3, 1000}};
  // Counts on across the rooms, giving 900001, 900002 and 900003, so no fish id is used twice in
  // the test.
  int32_t fish_id = 900001;
  for (const room_case& c : cases) {
    SCOPED_TRACE("room " + std::to_string(c.room));
    scene_key = logic_table::seat_code(c.room, 1);
    const int64_t id = seat_robot(scene_key, 1000000);
    ASSERT_TRUE(player(id));
    ASSERT_EQ(player(id)->get_table(), &table(c.room, 1));
    // Seating only queues the robot_enter; the step in this tick handles it and creates the mirror
    // robot looked up next.
    tick(0.1);
    const robot_player_ptr robot = robots().find_robot(static_cast<uint32_t>(id));
    ASSERT_TRUE(robot) << "the robot_enter made the mirror";
    EXPECT_EQ(robot->get_turret_rate(), c.rate);
    EXPECT_EQ(player(id)->get_robot_rate(), c.rate);
    // The fish is placed straight below the seat at x 340, so the geometry further down depends on
    // this value.
    ASSERT_EQ(robot->get_seat_pos().x, 340.0f);

    // The pointers are borrowed from messages the queue owns, so they are read before the next
    // tick delivers those packets.
    const auto packets_of_robot = [&](int32_t packet_id) {
      std::vector<const google::protobuf::Message*> out;
      for (const auto& p : robots().robot_packets())
        if (p.robot_id == static_cast<uint32_t>(id) && p.packet_id == packet_id) out.push_back(p.msg.get());
      return out;
    };
    logic_table& t = table(c.room, 1);
    const int32_t target = fish_id++;
    // The seat is at y 44 and the fish at y 224, a distance of 180, which three bullet steps of 60
    // cover.
    still_fish(t, target, kLayer1, 340, 224);
    robot->set_aimed_fish(target);
    // The aim time starts afresh so the robot keeps the fish just set instead of picking another,
    // and the zero leaves no wait before its shot.
    robot->set_timers(robot_player::kAimSeconds, 0.0f);
    // Read before the shot. Firing only queues a packet; the gold drops when the fire handler
    // runs, by 100 in room 1 and by 1000 in rooms 2 and 3.
    const int64_t gold = player(id)->get_gold();
    const int ticks = tick_until(5, [&] { return !packets_of_robot(proto::e_mst_c2l_manual_fire).empty(); });
    ASSERT_LT(ticks, 5) << "the robot shoots at its aimed fish";
    const auto& fire = static_cast<const proto::packetc2l_manual_fire&>(*packets_of_robot(proto::e_mst_c2l_manual_fire)[0]);
    EXPECT_EQ(fire.bullet_rate(), c.rate);
    // Half a step long: the robot doesn't step again in this tick, so no second shot can disturb
    // the gold comparison.
    tick(0.05);  // the next tick: delivered first, then handled in the player's tick
    EXPECT_EQ(player(id)->get_gold(), gold - c.rate) << "the fire handler took the shot at the room's rate";

    // The fish id is taken from the hit packet rather than assumed to be the target, and -1 means
    // no hit was seen yet.
    int32_t hit_fish = -1;
    tick_until(10, [&] {
      const auto hits = packets_of_robot(proto::e_mst_c2l_hit_fish);
      if (!hits.empty()) hit_fish = static_cast<const proto::packetc2l_hit_fish&>(*hits.front()).fish_id();
      return hit_fish != -1;
    });
    ASSERT_NE(hit_fish, -1) << "the bullet ends its third step on the fish";
    // The shared pointer keeps the fish object readable after the table has removed it. It may be
    // null, hence the guard on the next line.
    const auto hit = t.get_scene()->get_fish_mgr()->find_fish(hit_fish);
    const int hits_before = hit ? hit->get_hits() : 0;
    tick(0.05);
    // Two outcomes count as a hit: the fish died and left the table, or it lives with a higher hit
    // count. The order of the operands matters, since the count is read only if the table still
    // finds the fish.
    EXPECT_TRUE(!t.get_scene()->get_fish_mgr()->find_fish(hit_fish) || hit->get_hits() > hits_before)
        << "the hit reached the table";

    // A fish-die broadcast of the table takes a fish out of the mirror.
    mirror_fish(900100 + c.room, kLayer1, 1000, 600);
    auto die = message<proto::packetl2c_bc_fish_die>();
    die->set_fish_id(900100 + c.room);
    t.broadcast(die);
    // A broadcast waits for the table's flush before it enters the robots' queue, and a step must
    // then handle it, hence two ticks.
    tick(0.1, 2);
    EXPECT_FALSE(robots().find_scene(static_cast<uint32_t>(scene_key))->get_fish_mgr().get_fish(900100 + c.room));
  }
}

// The seat record a robot enters with: its room's rate, and one buff entry per active
// turret skill with the seconds it has left (a state without an end keeps "none", -1).
TEST_F(RobotsTest, TheRobotEnterCarriesItsRoomsRateAndItsActiveSkills) {
  // With the clock fixed, the skill ending at now + 30 has exactly 30 seconds left when the
  // message is built, however long the test runs.
  module_test::ScopedClock clock(module_test::local_time(2026, 6, 1, 12));
  const int32_t now = static_cast<int32_t>(ToolHelper::get_instance()->getTime());
  const int64_t id = seat_robot(scene_key, 100000);
  ASSERT_TRUE(player(id));
  const auto turrets = player(id)->get_turret_mgr();
  ASSERT_TRUE(turrets->updateSkillState({5, now + 30, false}));
  ASSERT_TRUE(turrets->updateSkillState({17, 0, false}));
  // Sent again by hand after the skills were set. No tick follows, so the message is still queued
  // and is the last one, which is why back() is read below.
  lobby->send_robot_enter(*player(id), scene_key);
  const auto& queued = robots().robot_messages();
  ASSERT_FALSE(queued.empty());
  ASSERT_EQ(queued.back().packet_id, proto::packetl2c_robot_enter::default_instance().packet_id());
  const auto& enter = static_cast<const proto::packetl2c_robot_enter&>(*queued.back().msg);
  EXPECT_EQ(enter.scene_id(), scene_key);
  EXPECT_EQ(enter.seat_info().turret_rate(), 100) << "room 1's highest rate, below the open 1000";
  std::vector<std::pair<int32_t, int32_t>> buffs;
  for (const auto& b : enter.seat_info().bufflist()) buffs.emplace_back(b.buffid(), b.outtime());
  EXPECT_EQ(buffs, (std::vector<std::pair<int32_t, int32_t>>{{5, 30}, {17, -1}}));
}

// With 1 gold the robot is far below room 1's rate of 100. It should be gone from manager, scene
// list and host within 250 ticks of 0.1 s, that is 25 seconds.
TEST_F(RobotsTest, APoorRobotStopsFiringAndTheTableDropsIt) {
  seat_real(8001, 1, 1);
  const int64_t poor = seat_robot(scene_key, 1);
  seat_real(8002, 1, 1);
  ASSERT_EQ(player(poor)->get_table(), &table(1, 1));
  tick(0.1);
  ASSERT_TRUE(robots().find_robot(static_cast<uint32_t>(poor)));
  still_fish(table(1, 1), 900010, kLayer1, 500, 200);
  tick_until(250, [&] { return !robots().find_robot(static_cast<uint32_t>(poor)); });
  EXPECT_TRUE(packets_of<proto::packetc2l_manual_fire>(proto::e_mst_c2l_manual_fire).empty()) << "it never fired";
  EXPECT_FALSE(robots().find_robot(static_cast<uint32_t>(poor))) << "robot_leave removed its mirror";
  // Two real players are still seated in this test, yet the mirror scene goes: its life depends on
  // the robots in it, not on the table being occupied.
  EXPECT_FALSE(robots().find_scene(static_cast<uint32_t>(scene_key))) << "the scene went with its last robot";
  const auto& removed = host.removed_players();
  EXPECT_NE(std::find(removed.begin(), removed.end(), poor), removed.end()) << "the host took it back";
}

// The only queued message is the leave, so no robot_enter precedes it. The following tick shows
// that a leave for a robot without a mirror is consumed and creates nothing.
TEST_F(RobotsTest, AFailedSeatingPostsRobotLeaveAndRemovesThePlayer) {
  const int64_t id = seat_robot(logic_table::seat_code(9, 1), 100000);  // no room 9
  const auto& queued = robots().robot_messages();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].robot_id, static_cast<uint32_t>(id));
  EXPECT_EQ(queued[0].packet_id, proto::e_mst_l2c_robot_leave);
  EXPECT_EQ(host.removed_players(), std::vector<int64_t>{id});
  tick(0.1);
  EXPECT_TRUE(robots().robots().empty());
  EXPECT_TRUE(robots().robot_messages().empty());
}

// ---- the step ---------------------------------------------------------------------------

TEST_F(RobotsTest, TheStepRunsOncePerTenthOfASecondAndDropsTheRest) {
  robot_player_ptr robot = robot_player::create();
  robot->init(123, 10, 1, 0, 0);
  // Adding a robot under an unknown key creates the scene, so key 555 needs no table behind it.
  robots().add_robot(robot, 555);
  robot_scene_ptr scene = robots().find_scene(555);
  scene->get_fish_mgr().create_fish_on_route(1, kLayer1, std::make_shared<BaseRoute>(logic_pos(-500, 900), logic_pos(10, 0)));
  const auto x = [&] { return scene->get_fish_mgr().get_fish(1)->get_pos().x; };
  tick(0.05);
  EXPECT_EQ(x(), -500.0f);
  EXPECT_EQ(robots().elapsed(), 0.05);
  tick(0.05);
  EXPECT_NEAR(x(), -499.0f, 1e-4) << "a step every second tick of 0.05 s";
  EXPECT_EQ(robots().elapsed(), 0.0);
  tick(0.35);
  EXPECT_NEAR(x(), -498.0f, 1e-4) << "one step of 0.1 s for a tick of 0.35 s";
  EXPECT_EQ(robots().elapsed(), 0.0);
}

// ---- fan-in -----------------------------------------------------------------------------

TEST_F(RobotsTest, ATablesBroadcastsReachItsFirstRobotOnceAndBothShareTheFish) {
  const int32_t code = logic_table::seat_code(1, 3);
  // Real players and robots are seated in turn, which puts the robots into seats 1 and 3; the
  // first robot is then the one in the lowest robot seat.
  seat_real(8101, 1, 3);
  const int64_t first = seat_robot(code, 500000);
  seat_real(8102, 1, 3);
  const int64_t second = seat_robot(code, 500000);
  ASSERT_EQ(table(1, 3).get_seat_player_id(1), first);
  ASSERT_EQ(table(1, 3).get_seat_player_id(3), second);
  // Both mirrors must exist before the broadcast, as it is addressed to a robot.
  tick(0.1);
  ASSERT_TRUE(robots().find_robot(static_cast<uint32_t>(first)));
  ASSERT_TRUE(robots().find_robot(static_cast<uint32_t>(second)));

  // After that tick's step: the next tick of 0.05 s flushes the table and makes no step.
  auto create = message<proto::packetl2c_bc_create_fish>();
  create->mutable_fish_info()->set_id(4321);
  create->mutable_fish_info()->set_fish_id(kLayer3);
  create->mutable_fish_info()->set_route_id(2);
  table(1, 3).broadcast(create);
  auto fire = message<proto::packetl2c_bc_manual_fire>();
  table(1, 3).broadcast(fire);
  tick(0.05);
  int creates = 0;
  for (const auto& m : robots().robot_messages()) {
    EXPECT_EQ(m.robot_id, static_cast<uint32_t>(first)) << "addressed to the robot of the lowest seat";
    EXPECT_NE(m.packet_id, proto::e_mst_l2c_bc_manual_fire) << "no robot handler: not queued";
    if (m.msg.get() == create.get()) ++creates;  // the table's own message, not a copy
  }
  EXPECT_EQ(creates, 1);

  // A direct send without a robot handler, and a packet of a robot no longer in the lobby.
  robots().post_message(static_cast<uint32_t>(first), proto::e_mst_l2c_bc_manual_fire, fire);
  robots().post_robot_packet(424242, proto::e_mst_c2l_manual_fire, message<proto::packetc2l_manual_fire>());
  // The second 0.05 s completes a full step, in which the queued messages are handled.
  tick(0.05);
  const robot_player_ptr a = robots().find_robot(static_cast<uint32_t>(first));
  const robot_player_ptr b = robots().find_robot(static_cast<uint32_t>(second));
  EXPECT_EQ(a->get_scene(), b->get_scene()) << "one scene per table";
  EXPECT_TRUE(a->get_scene()->get_fish_mgr().get_fish(4321)) << "both robots see the new fish";
  EXPECT_TRUE(robots().robot_messages().empty()) << "the step handled or skipped every message";
  for (const auto& p : robots().robot_packets()) EXPECT_NE(p.robot_id, 424242u) << "dropped at delivery";
}

// ---- registry and scenes ----------------------------------------------------------------

TEST_F(RobotsTest, TheHandlersKeepTheMirrorsAndScenes) {
  // Posts the same message the host would send, skipping the host and the table. It only queues:
  // the mirror appears after the next step. The id goes in twice, as the addressee and as the
  // player in the seat record.
  const auto enter = [&](int32_t id, int32_t key) {
    auto msg = message<proto::packetl2c_robot_enter>();
    msg->set_scene_id(key);
    msg->mutable_seat_info()->set_player_id(id);
    msg->mutable_seat_info()->set_turret_rate(10);
    msg->mutable_seat_info()->set_seat_index(2);
    robots().post_message(static_cast<uint32_t>(id), msg->packet_id(), msg);
  };
  const auto leave = [&](int32_t id) {
    auto msg = message<proto::packetl2c_robot_leave>();
    msg->set_player_id(id);
    robots().post_message(static_cast<uint32_t>(id), msg->packet_id(), msg);
  };
  const uint32_t key = static_cast<uint32_t>(logic_table::seat_code(1, 4));
  enter(11, static_cast<int32_t>(key));
  enter(12, static_cast<int32_t>(key));
  tick(0.1);
  const robot_player_ptr first = robots().find_robot(11);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->get_seat_pos().x, 940.0f);
  EXPECT_EQ(first->get_scene(), robots().find_robot(12)->get_scene()) << "one key, one scene";
  robot_scene_ptr scene = robots().find_scene(key);
  ASSERT_EQ(scene->get_players().size(), 2u);

  // A second robot_enter of a held id and a robot_leave of an unknown one change nothing.
  enter(11, 999);
  leave(77);
  tick(0.1);
  EXPECT_EQ(robots().find_robot(11), first);
  EXPECT_FALSE(robots().find_scene(999));
  EXPECT_EQ(robots().robots().size(), 2u);
  // Cleared so that the error line found below can only come from the direct add_robot call.
  world.log().clear();
  robots().add_robot(first, 999);
  EXPECT_TRUE(world.log().has_error("robot_mgr: false")) << "a held id is an error line";
  EXPECT_FALSE(robots().find_scene(999));

  // The table broadcasts, as the handlers apply them.
  struct generator_case {
    bool red;
    int32_t route;
    logic_pos start;
  } generators[] = {{false, 3, {-10000, -10000}}, {true, fish_space::robot_generator_mgr::kPositionFallbackRoute, {100, 200}}};
  for (const generator_case& c : generators) {
    // Both cases use generator id 1, so the first is removed to let the size check count just the
    // one created now.
    scene->get_generator_mgr().clear();
    auto msg = message<proto::packetl2c_bc_create_generator>();
    msg->set_generator_id(1);
    msg->set_start_id(500);
    msg->set_route_id(3);
    msg->set_is_red(c.red);
    msg->set_pos_x(100);
    msg->set_pos_y(200);
    robots().post_message(11, msg->packet_id(), msg);
    tick(0.1);
    ASSERT_EQ(scene->get_generator_mgr().get_generators().size(), 1u) << c.red;
    const auto& g = *scene->get_generator_mgr().get_generators()[0];
    EXPECT_EQ(g.getStartId(), 500);
    EXPECT_EQ(g.getStartPos().x, c.start.x) << c.red;
    EXPECT_EQ(g.getStartPos().y, c.start.y) << c.red;
  }
  auto change = message<proto::packetl2c_bc_change_scene>();
  change->set_scene_id(0);
  change->set_large_fish_id(1);
  auto freeze = message<proto::packetl2c_bc_freeze>();
  freeze->set_freeze_time(5);
  robots().post_message(11, change->packet_id(), change);
  robots().post_message(11, freeze->packet_id(), freeze);
  tick(0.1);
  // The step handles its messages first and then runs the scene, so 0.1 s of each 5 s wait is
  // already used. The values are written as 5.0 - 0.1 because the comparison is exact and the
  // subtraction gives the same double as the code under test.
  EXPECT_EQ(scene->get_change_wait(), 5.0 - 0.1) << "large fish 1 of room 1, then one step";
  EXPECT_EQ(scene->get_fish_mgr().get_freeze(), 5.0 - 0.1);
  // One freeze packet stops both managers: the fish and the generators count down separately but
  // start from the same time.
  EXPECT_EQ(scene->get_generator_mgr().get_freeze(), 5.0 - 0.1);

  // A handler that throws is logged; the next message still runs.
  ServerRecords records;
  // Without a registered handler the lock packet would be skipped, so the throwing one is put in
  // under its id.
  robot_packet_manager::get_instance()->regedit_object(proto::e_mst_l2c_bc_lock_fish, boost::make_shared<throwing_rfactory>());
  still(scene, 61, kLayer1, 600, 300);
  auto die = message<proto::packetl2c_bc_fish_die>();
  die->set_fish_id(61);
  // The order is the point of the check: the throwing message is posted first, and fish 61
  // disappears only if the step goes on to the die message after it.
  robots().post_message(11, proto::e_mst_l2c_bc_lock_fish, message<proto::packetl2c_bc_lock_fish>());
  robots().post_message(11, die->packet_id(), die);
  tick(0.1);
  // Filtered by text, since the sink collects whatever else is logged meanwhile; exactly one match
  // also shows the failure is logged once.
  std::vector<error_records::record> failures;
  for (const auto& r : records.records())
    if (r.text == "robot handler failed") failures.push_back(r);
  ASSERT_EQ(failures.size(), 1u);
  const error_records::record& failed = failures[0];
  EXPECT_EQ(failed.severity, 3);
  ASSERT_EQ(failed.scopes.size(), 1u) << "the handler's own named scope";
  // Only the file, the function and the packet type are matched. The line number in the scope is
  // left out, so edits to that header don't break the test.
  EXPECT_NE(failed.scopes[0].find("robot/robot_proc_fish_logic.h:"), std::string::npos) << failed.scopes[0];
  EXPECT_NE(failed.scopes[0].find("packet_process"), std::string::npos) << failed.scopes[0];
  EXPECT_NE(failed.scopes[0].find("packetl2c_bc_lock_fish"), std::string::npos) << failed.scopes[0];
  EXPECT_FALSE(scene->get_fish_mgr().get_fish(61));

  // Both leave: the scene goes; a later robot of the key gets a fresh one.
  still(scene, 62, kLayer1, 600, 300);
  leave(11);
  tick(0.1);
  EXPECT_TRUE(robots().find_scene(key)) << "one robot is left";
  leave(12);
  tick(0.1);
  EXPECT_FALSE(robots().find_scene(key));
  // The test still holds the robot itself, so this shows that leaving clears its link to the scene
  // and doesn't merely drop the robot from the manager.
  EXPECT_FALSE(first->get_scene());
  enter(13, static_cast<int32_t>(key));
  tick(0.1);
  ASSERT_TRUE(robots().find_scene(key));
  EXPECT_TRUE(robots().find_scene(key)->get_fish_mgr().get_fishes().empty()) << "a fresh scene";
}

// Robot fish point into the fish table, and a reload replaces its rows. Fish 1 covers a row that
// exists again afterwards and fish 2 a row that doesn't, added under id 4321 in memory only.
TEST_F(RobotsTest, AfterAFishTableReloadEveryRobotFishHoldsTheNewRowOrNone) {
  robot_player_ptr robot = robot_player::create();
  robot->init(123, 10, 1, 0, 0);
  robots().add_robot(robot, 555);
  robot_scene_ptr scene = robots().find_scene(555);
  // A copy on the stack, so its radius can still be compared after the reload has removed the
  // table's row.
  Fish_FishCFGData gone = *Fish_FishCFG::instance()->getData(kLayer3);
  gone.mID = 4321;
  Fish_FishCFG::instance()->getMapData()[4321] = gone;
  still(scene, 1, kLayer3, 600, 300);
  still(scene, 2, 4321, 700, 300);
  ASSERT_TRUE(scene->get_fish_mgr().get_fish(2)->get_cfg());
  lobby->reload_fish_tables();
  // Compares pointers, not contents: the fish must refer to the row the table holds now.
  EXPECT_EQ(scene->get_fish_mgr().get_fish(1)->get_cfg(), Fish_FishCFG::instance()->getData(kLayer3));
  EXPECT_FALSE(Fish_FishCFG::instance()->getData(4321)) << "the file has no such row";
  EXPECT_FALSE(scene->get_fish_mgr().get_fish(2)->get_cfg());
  EXPECT_EQ(scene->get_fish_mgr().get_fish(2)->get_radius(), gone.mRadius) << "the radius stays";
}

// ---- the robot player -------------------------------------------------------------------

TEST_F(RobotsTest, SeatsSearchBoxesAndBulletKinds) {
  robot_player robot;
  // Seats 4 and -1 lie outside 0 to 3 and get the place of seat 0, (340, 44).
  struct seat_case {
    int32_t seat;
    logic_pos at;
  } seats[] = {{2, {940, 676}}, {4, {340, 44}}, {-1, {340, 44}}, {1, {940, 44}}, {3, {340, 676}}};
  for (const seat_case& c : seats) {
    robot.set_seat_pos(c.seat);
    EXPECT_EQ(robot.get_seat_pos().x, c.at.x) << c.seat;
    EXPECT_EQ(robot.get_seat_pos().y, c.at.y) << c.seat;
  }

  // Seat 0 searches x 20..660, y 44..364; seat 2 x 620..1260, y 356..676.
  struct box_case {
    int32_t seat;
    logic_pos inside, outside;
  } boxes[] = {{0, {20, 44}, {19.5f, 100}}, {0, {660, 364}, {300, 364.5f}},
               {2, {620, 356}, {1000, 355.5f}}, {2, {1260, 676}, {1260.5f, 500}}};
  for (const box_case& c : boxes) {
    robot_scene_ptr scene = make_scene(scene_key);
    robot_player_ptr r = lone_robot(scene, 1, 10, c.seat, 0);
    still(scene, 5, kLayer1, c.outside.x, c.outside.y);
    r->pick_random_target();
    // With no fish in the box the aim becomes -1, and the aim timer starts at 2 seconds all the
    // same.
    EXPECT_EQ(r->get_aimed_fish(), -1) << c.seat << " " << c.outside.x << "," << c.outside.y;
    EXPECT_EQ(r->get_aim_timer(), 2.0f);
    still(scene, 6, kLayer1, c.inside.x, c.inside.y);
    // The pick is random, but fish 6 is the only candidate in the box, so the result is fixed.
    r->pick_random_target();
    EXPECT_EQ(r->get_aimed_fish(), 6) << c.seat << " " << c.inside.x << "," << c.inside.y;
  }

  // Turret set 3 (SelfBulletID 2) covers rates 1 to 1000.
  struct kind_case {
    int32_t turret, rate, kind;
  } kinds[] = {{3, 1, 2}, {3, 1000, 2}, {3, 1001, 1}, {3, 0, 1}, {77, 10, 1}};
  for (const kind_case& c : kinds) {
    robot.init(1, c.rate, c.turret, 0, 0);
    EXPECT_EQ(robot.get_bullet_kind(), c.kind) << c.turret << "/" << c.rate;
  }
}

// Instead of changing the player's gold, the test gives the robots a rate equal to it or one
// above. All but the last robot share one lobby player, so the order of checks matters: once
// short_of has set the leave flag, `even` can't fire either, though its gold still suffices.
TEST_F(RobotsTest, GoldEqualToTheRateFiresAndOneLessSetsTheLeaveFlag) {
  const int64_t id = seat_robot(scene_key, 5000);
  ASSERT_TRUE(player(id));
  const int32_t gold = static_cast<int32_t>(player(id)->get_gold());
  robot_scene_ptr scene = make_scene(scene_key);
  robot_player_ptr even = lone_robot(scene, static_cast<int32_t>(id), gold, 0, 0);
  EXPECT_TRUE(even->can_fire());
  EXPECT_FALSE(player(id)->robot_should_leave());
  robot_player_ptr short_of = lone_robot(scene, static_cast<int32_t>(id), gold + 1, 0, 0);
  EXPECT_FALSE(short_of->can_fire());
  EXPECT_TRUE(player(id)->robot_should_leave()) << "the leave flag is set";
  EXPECT_FALSE(even->can_fire()) << "a leaving robot holds fire";
  robot_player_ptr absent = lone_robot(scene, 31337, 1, 0, 0);
  EXPECT_FALSE(absent->can_fire()) << "not in the lobby";
}

// A seated robot leaves once its gold is below its robot rate (room 1: 100, not the
// turret's open 1000), and not before.
TEST_F(RobotsTest, ARobotLeavesBelowItsRoomsRateNotBelowItsTurretsRate) {
  // 100 is the first amount that stays. 999 tells the two rates apart: it is below the turret's
  // 1000 but above the room's 100, so the robot must stay.
  struct leave_case {
    int32_t gold;
    bool leaves;
  } cases[] = {{99, true}, {100, false}, {999, false}};
  for (const leave_case& c : cases) {
    const int64_t id = seat_robot(scene_key, c.gold);
    ASSERT_TRUE(player(id)) << c.gold;
    ASSERT_EQ(player(id)->get_robot_rate(), 100);
    EXPECT_EQ(player(id)->robot_should_leave(), c.leaves) << c.gold;
  }
}

// The bands include their edges, 40 and 720. The aim is set by hand, as these heights lie outside
// the search box of seat 0 (y 44 to 364) and would never be picked; a fish beyond a band costs the
// shot but not the aim.
TEST_F(RobotsTest, AnAimedFishIsShotOnlyBetweenTheBands) {
  const int64_t id = seat_robot(scene_key, 500000);
  struct band_case {
    float y;
    bool shot;
  } cases[] = {{720, true}, {40, true}, {720.5f, false}, {39.9f, false}};
  for (const band_case& c : cases) {
    robots().clear_robot_packets();
    robot_scene_ptr scene = make_scene(scene_key);
    robot_player_ptr r = lone_robot(scene, static_cast<int32_t>(id), 10, 0, 0);
    still(scene, 5, kLayer1, 300, c.y);
    r->set_aimed_fish(5);
    // Called directly, so no timer has a say in whether the shot is made.
    r->fire_step();
    EXPECT_EQ(packets_of<proto::packetc2l_manual_fire>(proto::e_mst_c2l_manual_fire).size(), c.shot ? 1u : 0u) << c.y;
    EXPECT_EQ(r->get_aimed_fish(), 5) << "the aim is kept";
  }
}

TEST_F(RobotsTest, TheNextShotComesInTheThirdToFifthStep) {
  const int64_t id = seat_robot(scene_key, 500000);
  robot_scene_ptr scene = make_scene(scene_key);
  robot_player_ptr r = lone_robot(scene, static_cast<int32_t>(id), 10, 0, 0);
  still(scene, 5, kLayer1, 300, 300);
  std::vector<int> shot_steps;
  // Twelve shots give eleven gaps. At five steps each they take about 60 steps, so the limit of
  // 200 only ends the loop if the robot stops firing.
  for (int step = 1; step <= 200 && shot_steps.size() < 12; ++step) {
    // No tick delivers the packets during this test, so the queue only grows, and everything from
    // this index on was sent in the current step.
    const std::size_t before = robots().robot_packets().size();
    // The aim is set anew in each step, so the gaps measure the firing delay alone and not the
    // robot's own choice of targets.
    r->set_aimed_fish(5);
    r->heartbeat(0.1);
    for (std::size_t i = before; i < robots().robot_packets().size(); ++i) {
      if (robots().robot_packets()[i].packet_id == proto::e_mst_c2l_manual_fire) shot_steps.push_back(step);
    }
  }
  ASSERT_GE(shot_steps.size(), 12u);
  for (std::size_t i = 1; i < shot_steps.size(); ++i) {
    const int gap = shot_steps[i] - shot_steps[i - 1];
    EXPECT_GE(gap, 3);
    EXPECT_LE(gap, 5);
  }
}

// Fish 9 at (900, 500) is outside the search box of seat 0, so a lock isn't bound to the box as a
// random aim is.
TEST_F(RobotsTest, OnlyAVipRobotLocksAndOnlyFishOfLayerThree) {
  const int64_t id = seat_robot(scene_key, 500000);
  struct vip_case {
    int32_t vip;
    bool locks;
  } cases[] = {{0, false}, {1, true}};
  for (const vip_case& c : cases) {
    robots().clear_robot_packets();
    robot_scene_ptr scene = make_scene(scene_key);
    robot_player_ptr r = lone_robot(scene, static_cast<int32_t>(id), 10, 0, c.vip);
    still(scene, 5, kLayer1, 300, 200);
    still(scene, 9, kLayer3, 900, 500);
    std::vector<const proto::packetc2l_lock_fish*> locks;
    // Up to 3000 steps, or 300 seconds. The VIP 0 robot runs through all of them without a lock,
    // while the loop for VIP 1 ends at its first lock packet.
    for (int step = 0; step < 3000 && locks.empty(); ++step) {
      scene->heartbeat(0.1);
      locks = packets_of<proto::packetc2l_lock_fish>(proto::e_mst_c2l_lock_fish);
    }
    if (!c.locks) {
      EXPECT_TRUE(locks.empty()) << "VIP 0 never locks";
      continue;
    }
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0]->fish_id(), 9) << "layer 3 only";
    EXPECT_EQ(r->get_locked_fish(), 9);
    // Clears the shots made before the lock, so the next fire packet found is one sent after it.
    // The pointers in `locks` must not be used from here on.
    robots().clear_robot_packets();
    // Shots are at most five steps apart, so ten steps are enough for the next one.
    for (int step = 0; step < 10 && packets_of<proto::packetc2l_manual_fire>(proto::e_mst_c2l_manual_fire).empty(); ++step)
      scene->heartbeat(0.1);
    ASSERT_FALSE(packets_of<proto::packetc2l_manual_fire>(proto::e_mst_c2l_manual_fire).empty());
    bool homing = false;
    // Bullets fired before the lock may still be flying without this target, so one bullet aimed
    // at fish 9 is enough.
    for (const auto& [bullet_id, b] : scene->get_bullets()) homing = homing || b->get_target() == 9;
    EXPECT_TRUE(homing) << "the shot follows the locked fish";
  }
}

TEST_F(RobotsTest, ALargeFishSceneChangeHoldsFireForItsWarnAndFlashTime) {
  const int64_t id = seat_robot(scene_key, 500000);
  robot_scene_ptr scene = make_scene(scene_key);
  robot_player_ptr r = lone_robot(scene, static_cast<int32_t>(id), 10, 0, 0);
  scene->change_scene(1);
  still(scene, 5, kLayer1, 300, 200);
  int first_shot = 0;
  // The wait of 5 seconds takes up steps 1 to 50, so step 51 is the first that can fire; the limit
  // of 60 leaves room to see a late shot, and 0 means there was none.
  for (int step = 1; step <= 60 && !first_shot; ++step) {
    scene->heartbeat(0.1);
    if (!packets_of<proto::packetc2l_manual_fire>(proto::e_mst_c2l_manual_fire).empty()) first_shot = step;
  }
  EXPECT_EQ(first_shot, 51) << "3 + 2 s of 0.1 s steps held";
}

}  // namespace
}  // namespace robots_test

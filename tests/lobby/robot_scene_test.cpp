// The robots' mirror of a table's scene on the default table set: the mirror against the
// table's own fish and generators, freezes, the fish's life in the mirror, the fish
// queries, the robot bullets' flight, hits and nets, and the scene's shots, deaths and
// scene changes, read from the robot packets the scene posts.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "common/fish/route_math.h"
#include "fish_logic.pb.h"
#include "game_brinemor/fish/fish_generator_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/tables/fish_bulletcfg.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "robot_fixture.h"

namespace robot_scene_test {
namespace {

using fish_space::BaseRoute;
using fish_space::logic_pos;
using fish_space::robot_bullet;
using fish_space::robot_fish_ptr;
using fish_space::robot_scene;
using fish_space::robot_scene_ptr;
namespace proto = fish_protocols;

constexpr int32_t kRobot = 4242;
constexpr int32_t kStraightKind = 1;  // Speed 600, Radius 10
constexpr int32_t kNetKind = 2;       // BulletType 1, NetSize 120, NetHitCount 5
constexpr int32_t kLayer1 = 1, kLayer2 = 8, kLayer3 = 15, kLayer3b = 16;  // fish kinds by Layer

// A straight route that answers isFinished as the test says.
class gated_route : public BaseRoute {
 public:
  gated_route(const logic_pos& p, const logic_pos& v) : BaseRoute(p, v) {}
  bool isFinished() const override { return finished; }
  // The test keeps its own shared pointer to the route and switches this on in mid-flight, so it
  // decides the step in which the mirror may let the fish go.
  bool finished = false;
};

// The table side: what its fish and generators broadcast.
class table_port : public fish_space::fish_scene_port {
 public:
  void broadcast(uint16_t packet_id, const boost::shared_ptr<google::protobuf::Message>& message) override {
    // Kept in sending order, because the mirror is fed from this list later and a test can tell by
    // index what it has already applied.
    sent.emplace_back(packet_id, message);
  }
  // The same room as the scene under test, whose key is the seat code of room 1, table 1.
  int32_t room_id() const override { return 1; }
  int32_t get_current_boss() const override { return 0; }
  void set_current_boss(int32_t) override {}
  void on_boss_created(int32_t) override {}
  void add_fish_stat(const fish_space::fish_stat_record&) override {}
  void write_shark_room_outlay(const fish_space::SharkOutlayStat&) override {}
  std::vector<std::pair<uint16_t, boost::shared_ptr<google::protobuf::Message>>> sent;
};

// The scene stands outside the robot manager, so it moves only when a test steps it or one of its
// parts. What its bullets and shots send still lands in the manager's packet queue, and that queue
// is where the tests read it.
class RobotSceneTest : public robot_test::RobotWorldTest {
 protected:
  void SetUp() override {
    // The base goes first: it empties the robot manager, and with it the packets left by an
    // earlier test.
    RobotWorldTest::SetUp();
    scene = make_scene(logic_table::seat_code(1, 1));
  }
  void TearDown() override {
    // The config tables are singletons shared by the whole program, so rows added by one test
    // would otherwise change the kinds seen by the next.
    for (int32_t id : added_bullets) Fish_BulletCFG::instance()->getMapData().erase(id);
    for (int32_t id : added_fish) Fish_FishCFG::instance()->getMapData().erase(id);
    scene.reset();
    RobotWorldTest::TearDown();
  }

  fish_space::robot_fish_mgr& fishes() { return scene->get_fish_mgr(); }
  // A fish on a straight route.
  void fish_at(int32_t id, int32_t kind, float x, float y, float vx = 0, float vy = 0) {
    fishes().create_fish_on_route(id, kind, std::make_shared<BaseRoute>(logic_pos(x, y), logic_pos(vx, vy)));
  }
  // The fish has to be in the mirror: get_fish() gives an empty pointer for an unknown id, and
  // this dereferences it. Check for presence first where a fish may have left.
  logic_pos pos_of(int32_t id) { return fishes().get_fish(id)->get_pos(); }
  // A bullet row of the fixture's own, removed after the test.
  void add_bullet_row(int32_t id, int32_t type, int32_t speed, float radius, int32_t net_size, int32_t net_count) {
    // Starts from a complete existing row, so the fields not set here hold usable values.
    Fish_BulletCFGData row = *Fish_BulletCFG::instance()->getData(kStraightKind);
    row.mID = id;
    row.mBulletType = type;
    row.mSpeed = speed;
    row.mRadius = radius;
    row.mNetSize = net_size;
    row.mNetHitCount = net_count;
    Fish_BulletCFG::instance()->getMapData()[id] = row;
    added_bullets.push_back(id);
  }
  // Makes a bullet that is not in the scene's own list: scene->heartbeat() does not move it, and
  // the test calls update() itself. The scene is still where it looks for fish. A target of -1
  // means it flies straight.
  boost::shared_ptr<robot_bullet> bullet(int32_t kind, const logic_pos& start, float angle, int32_t target = -1,
                                         bool violent = false) {
    auto b = robot_bullet::create();
    b->init(scene.get(), 77, kind, kRobot, start, angle, violent, target);
    return b;
  }

  robot_scene_ptr scene;
  std::vector<int32_t> added_bullets;
  std::vector<int32_t> added_fish;
};

// ---- mirror against table -----------------------------------------------------------

// 60 s of robot steps against the table's routes, each advanced once to the mirrored
// fish's elapsed time: a mirror that lost route time would stand far behind.
TEST_F(RobotSceneTest, AfterAMinuteTheMirrorStandsWhereTheTablesRoutesPutItsFish) {
  table_port port;
  fish_space::fish_mgr table_fishes(&port);
  fish_space::fish_generator_mgr table_generators(&port, &table_fishes);
  ASSERT_TRUE(table_generators.create_generator(1, 0, 0, false));
  fish_space::fish_create_info info;
  info.kind_id = 15;
  info.route_id = 1;
  ASSERT_TRUE(table_fishes.create_fish(info));

  // The broadcasts, applied as the robot handlers apply them.
  std::size_t applied = 0;
  // The index lives outside the lambda, so each call goes on where the last one stopped and no
  // broadcast is applied twice.
  const auto apply_broadcasts = [&] {
    for (; applied < port.sent.size(); ++applied) {
      const auto& [id, message] = port.sent[applied];
      if (id == proto::e_mst_l2c_bc_create_generator) {
        const auto& m = static_cast<const proto::packetl2c_bc_create_generator&>(*message);
        // A red generator is placed by position, the other sort by the id of its route.
        if (m.is_red()) {
          scene->get_generator_mgr().add_generator_at(
              m.generator_id(), m.start_id(), logic_pos(static_cast<float>(m.pos_x()), static_cast<float>(m.pos_y())));
        } else {
          scene->get_generator_mgr().add_generator(m.generator_id(), m.start_id(), m.route_id());
        }
      } else if (id == proto::e_mst_l2c_bc_create_fish) {
        const auto& m = static_cast<const proto::packetl2c_bc_create_fish&>(*message);
        fishes().create_fish(m.fish_info().id(), m.fish_info().fish_id(), m.fish_info().route_id());
      }
    }
  };
  apply_broadcasts();
  // Taken before the generator has been stepped, so the first entry is the single fish created
  // from info.
  const int32_t route_fish = fishes().get_fishes().begin()->first;

  // Only the table's generator runs: its fish join the table without being moved there.
  std::set<int32_t> mirrored;
  for (int step = 1; step <= 600; ++step) {
    table_generators.heartbeat(0.1f);
    apply_broadcasts();
    scene->heartbeat(0.1);
    // Ids are collected over the whole run, because a fish of the group may have left the mirror
    // again before the minute is over.
    for (const auto& [id, fish] : fishes().get_fishes()) mirrored.insert(id);
  }
  EXPECT_GE(mirrored.size(), 3u) << "the single fish and the generator's group";

  ASSERT_TRUE(fishes().get_fish(route_fish)) << "a route without end keeps its fish";
  EXPECT_NEAR(fishes().get_fish(route_fish)->get_elapsed(), 60.0, 1e-6);
  for (const auto& [id, fish] : fishes().get_fishes()) {
    const auto table_fish = table_fishes.find_fish(static_cast<uint32_t>(id));
    ASSERT_TRUE(table_fish) << "fish " << id;
    EXPECT_EQ(fish->get_kind_id(), table_fish->get_fish_id()) << id;
    BaseRoute& route = *table_fish->get_route();
    const float elapsed = static_cast<float>(fish->get_elapsed());
    // The table's routes have stood still so far. One jump to the mirrored fish's own elapsed time
    // gives the place it should have reached, free of any loss that might build up over many small
    // steps.
    route.advanceTo(elapsed);
    const logic_pos at = route.getPosition();
    // The distance covered in one further 0.1 s step is the tolerance, since the mirror may stand
    // up to a step away. The extra 1e-4 carries the route over the step boundary despite float
    // rounding.
    route.advanceTo(elapsed + 0.1f + 1e-4f);
    const float one_step = route.getPosition().distance(at);
    EXPECT_LE(fish->get_pos().distance(at), one_step + 1e-3f)
        << "fish " << id << " after " << elapsed << " s: mirror (" << fish->get_pos().x << ", " << fish->get_pos().y
        << "), table (" << at.x << ", " << at.y << ")";
  }
}

// ---- freezes --------------------------------------------------------------------------

TEST_F(RobotSceneTest, AFreezeHoldsTheFishForItsStepsAndAShortOneForPartOfAStep) {
  fish_at(1, kLayer1, 600, 300, 10, 0);
  // 5.0 s is fifty steps of 0.1 s, so the first movement is due in step 51.
  fishes().set_freeze(5.0);
  for (int step = 1; step <= 50; ++step) {
    fishes().heartbeat(0.1);
    ASSERT_EQ(pos_of(1).x, 600.0f) << "held in step " << step;
  }
  fishes().heartbeat(0.1);
  EXPECT_GT(pos_of(1).x, 600.0f) << "moves in the 51st step";

  // 0.25 s: the fish's clock takes nothing, nothing, 0.05 s, then 0.1 s; the route
  // follows the clock in its whole 0.1 s steps, as the table's fish do.
  fish_at(2, kLayer1, 600, 400, 10, 0);
  // The freeze runs 0.25, 0.15, 0.05. The third step spends the last 0.05 s on it and passes the
  // other 0.05 s on to the fish, and the fourth adds a full 0.1, which gives the 0.15 expected at
  // the end.
  fishes().set_freeze(0.25);
  const double clock[] = {0.0, 0.0, 0.05, 0.15};
  for (double t : clock) {
    fishes().heartbeat(0.1);
    EXPECT_NEAR(fishes().get_fish(2)->get_elapsed(), t, 1e-9);
  }
  // At 0.15 s the fish's clock has passed one whole route step, which is enough for a first move.
  EXPECT_GT(pos_of(2).x, 600.0f);
  EXPECT_EQ(fishes().get_freeze(), 0.0);
}

TEST_F(RobotSceneTest, AGeneratorFreezeIsCutToTenSecondsWhileTheFishKeepTheirs) {
  scene->get_generator_mgr().add_generator(1, 500, 0);
  ASSERT_EQ(scene->get_generator_mgr().get_generators().size(), 1u);
  fish_at(1, kLayer1, 600, 300, 10, 0);
  fishes().set_freeze(15);
  scene->get_generator_mgr().set_freeze(15);
  // The same 15 s were asked of both managers. The limit of 10 belongs to the generators, so new
  // fish can start to appear while the ones in the mirror are still held.
  EXPECT_EQ(scene->get_generator_mgr().get_freeze(), 10.0);
  EXPECT_EQ(fishes().get_freeze(), 15.0);
  // A plain pointer is enough for reading, because the scene keeps the generator for the length of
  // the test.
  const auto* generator = scene->get_generator_mgr().get_generators()[0].get();
  for (int step = 1; step <= 150; ++step) {
    scene->heartbeat(0.1);
    if (step <= 100) ASSERT_EQ(generator->getElapsed(), 0.0f) << "generator held in step " << step;
    if (step == 101) EXPECT_GT(generator->getElapsed(), 0.0f) << "generator runs in step 101";
    ASSERT_EQ(pos_of(1).x, 600.0f) << "fish held in step " << step;
  }
  scene->heartbeat(0.1);
  EXPECT_GT(pos_of(1).x, 600.0f) << "fish move in step 151";
}

// ---- fish lifecycle -------------------------------------------------------------------

TEST_F(RobotSceneTest, AFishLeavesTheMirrorOnlyOnceEnteredAndItsRouteLetsItGo) {
  fish_at(1, kLayer1, -200, 300, -100, 0);  // never on screen, heading away
  // Starts at x 1270, inside the 1280 wide screen, and so counts as entered from its creation.
  // Twenty steps at speed 100 take it to about 1470, well off the screen.
  auto route = std::make_shared<gated_route>(logic_pos(1270, 300), logic_pos(100, 0));
  fishes().create_fish_on_route(2, kLayer1, route);
  ASSERT_TRUE(fishes().get_fish(2)->has_entered());
  EXPECT_FALSE(fishes().get_fish(1)->has_entered());
  for (int step = 0; step < 20; ++step) fishes().heartbeat(0.1);
  EXPECT_TRUE(fishes().get_fish(1)) << "a fish that never entered stays";
  ASSERT_TRUE(fishes().get_fish(2)) << "off screen, but its route has not finished";
  EXPECT_GT(pos_of(2).x, 1280.0f);
  route->finished = true;
  fishes().heartbeat(0.1);
  // Leaving takes all three conditions: having entered, being off screen and a finished route.
  // Fish 1 shows that being off screen alone is not enough.
  EXPECT_FALSE(fishes().get_fish(2)) << "dropped in the step its route answers finished";
  EXPECT_TRUE(fishes().get_fish(1));
}

TEST_F(RobotSceneTest, AnUnknownKindIsMirroredWithTheDefaultsAndADuplicateIdIsLogged) {
  fish_at(1, 9999, 600, 300);
  const robot_fish_ptr fish = fishes().get_fish(1);
  ASSERT_TRUE(fish);
  EXPECT_EQ(fish->get_radius(), 100.0f);
  EXPECT_EQ(fish->get_layer(), -1);
  EXPECT_EQ(fish->get_kind_cfg_id(), 0);
  EXPECT_FALSE(fish->can_net_hit());

  fish_at(1, kLayer3, 100, 100);
  // Compares the pointer: the second create must neither replace the fish nor alter it, though
  // kind and position differ.
  EXPECT_EQ(fishes().get_fish(1), fish) << "the stored fish stays";
  EXPECT_EQ(fishes().get_fishes().size(), 1u);
  EXPECT_TRUE(world.log().has_error("robot_fish_mgr")) << "the broken invariant is an error line";
}

// ---- queries --------------------------------------------------------------------------

TEST_F(RobotSceneTest, TheBoxPicksTheHighestLayerAndTheLowestIdOfEquals) {
  struct box_case {
    int32_t kind3, kind7;
    int32_t picked;
  } cases[] = {{kLayer3, kLayer3b, 3}, {kLayer2, kLayer3, 7}, {kLayer3, kLayer2, 3}};
  // Kinds 15 and 16 share a layer, so the first case is decided by the lower id. In the other two
  // the higher layer wins, once with the higher id and once with the lower.
  for (const box_case& c : cases) {
    fishes().clear();
    fish_at(3, c.kind3, 300, 300);
    fish_at(7, c.kind7, 400, 400);
    fish_at(9, kLayer3b, -50, 300);  // in the box, never entered
    // The same box with its corners swapped: the query has to put them in order itself.
    for (const auto& [a, b] : {std::pair{logic_pos(-100, 40), logic_pos(1240, 680)},
                               std::pair{logic_pos(1240, 680), logic_pos(-100, 40)}}) {
      const robot_fish_ptr picked = fishes().pick_fish_in_box(a, b);
      ASSERT_TRUE(picked);
      EXPECT_EQ(picked->get_id(), c.picked) << c.kind3 << "/" << c.kind7;
    }
  }
  EXPECT_FALSE(fishes().pick_fish_in_box(logic_pos(500, 500), logic_pos(600, 600)));
}

TEST_F(RobotSceneTest, TheRectanglePicksOnlyEnteredFishOfLayerThreeOrMore) {
  fish_at(1, kLayer2, 300, 300);
  fish_at(2, kLayer3, -30, 300);  // not entered
  // -1 is the answer for no match. Fish 1 is on too low a layer and fish 2 has not entered.
  EXPECT_EQ(fishes().pick_fish_in_rect(logic_pos(-100, 40), logic_pos(1240, 680)), -1);
  fish_at(3, kLayer3, 300, 300);
  fish_at(5, kLayer1, 400, 300);
  fish_at(9, kLayer3b, 500, 300);
  std::set<int32_t> seen;
  // The choice among the matching fish is random, so one call proves little; over sixty draws both
  // should turn up. Fish 1 and 5 lie in the rectangle as well and must stay out because of their
  // layer.
  for (int draw = 0; draw < 60; ++draw) seen.insert(fishes().pick_fish_in_rect(logic_pos(1240, 680), logic_pos(40, 40)));
  EXPECT_EQ(seen, (std::set<int32_t>{3, 9}));
}

TEST_F(RobotSceneTest, TheNearestFishLiesStrictlyWithinTheRadiusAndHasEntered) {
  fish_at(1, kLayer1, 30, 100);   // exactly 30 from (0, 100)... on screen
  fish_at(2, kLayer1, -10, 100);  // 10 away, never entered
  // Nothing qualifies: fish 1 lies exactly on the limit, which is not within it, and fish 2,
  // though nearer, has not entered.
  EXPECT_FALSE(fishes().find_nearest_fish(logic_pos(0, 100), 30));
  fish_at(3, kLayer1, 20, 100);
  fish_at(4, kLayer1, 0, 120);  // as near as fish 3
  const robot_fish_ptr nearest = fishes().find_nearest_fish(logic_pos(0, 100), 30);
  ASSERT_TRUE(nearest);
  EXPECT_EQ(nearest->get_id(), 3) << "the lower id of two as near";
}

TEST_F(RobotSceneTest, TheCircleTakesEnteredAndUnenteredFishByTheirOwnRadius) {
  fish_at(1, kLayer1, -20, 100);  // radius 18, never entered: 20 < 18 + 15
  fish_at(2, kLayer1, 30, 100);   // 30 < 33
  fish_at(3, kLayer1, 40, 100);   // 40 > 33
  std::vector<robot_fish_ptr> found;
  // The fish's own radius adds to the circle's 15, and 18 + 15 = 33 is the reach. Having entered
  // does not matter here, unlike in the nearest-fish query.
  fishes().find_fishes_in_circle(logic_pos(0, 100), 15, found);
  std::vector<int32_t> ids;
  for (const auto& f : found) ids.push_back(f->get_id());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
}

// ---- bullets --------------------------------------------------------------------------

TEST_F(RobotSceneTest, AViolentShotFliesThirtyPercentFaster) {
  add_bullet_row(90, 0, 300, 10, 0, 0);
  const auto violent = bullet(90, logic_pos(600, 300), 0, -1, true);
  // 300 × 1.3 = 390. The direction is checked separately below, so the bonus must lengthen the
  // velocity without turning it.
  EXPECT_NEAR(violent->get_velocity().length(), 390.0f, 1e-3);
  const logic_pos up = fish_space::degree_to_vector(0);
  EXPECT_NEAR(violent->get_velocity().x, up.x * 390.0f, 1e-3);
  EXPECT_NEAR(violent->get_velocity().y, up.y * 390.0f, 1e-3);
  EXPECT_NEAR(bullet(90, logic_pos(600, 300), 0)->get_velocity().length(), 300.0f, 1e-3);
}

TEST_F(RobotSceneTest, ABulletBouncesOffTheScreenEdges) {
  struct bounce_case {
    logic_pos start, velocity, end, end_velocity;
  } cases[] = {{{1275, 100}, {200, 0}, {1255, 100}, {-200, 0}}, {{5, 715}, {-100, 100}, {15, 705}, {100, -100}}};
  // The step that would cross an edge is taken again from the start with that part of the velocity
  // reversed: 1275 + 20 is past 1280, so the bullet ends at 1275 - 20 = 1255. A mirror reflection
  // at the edge would give 1265.
  for (const bounce_case& c : cases) {
    auto b = bullet(kStraightKind, c.start, 0);
    // Replaces the velocity that init derived from the angle and the row's speed, so the figures
    // in the cases hold.
    b->set_motion(c.start, c.velocity);
    b->update(0.1);
    EXPECT_NEAR(b->get_pos().x, c.end.x, 1e-3);
    EXPECT_NEAR(b->get_pos().y, c.end.y, 1e-3);
    EXPECT_EQ(b->get_velocity().x, c.end_velocity.x);
    EXPECT_EQ(b->get_velocity().y, c.end_velocity.y);
    EXPECT_FALSE(b->is_dead());
  }
}

TEST_F(RobotSceneTest, AHomingBulletHitsAtExactlyItsRadiusAndAStraightOneDoesNot) {
  fish_at(5, kLayer1, 130, 100);
  auto straight = bullet(kStraightKind, logic_pos(100, 100), 90);
  straight->set_motion(logic_pos(100, 100), logic_pos(200, 0));
  // The bullet moves 20 to x 120, and the fish stands at 130. The distance of 10 equals the
  // bullet's radius, and the fish's own radius of 18 is not added; with it this would be a hit.
  straight->update(0.1);  // ends 10 from the fish: not strictly within
  EXPECT_FALSE(straight->is_dead());
  EXPECT_TRUE(packet_ids().empty());

  auto homing = bullet(kStraightKind, logic_pos(100, 100), 90, 5);
  homing->set_motion(logic_pos(100, 100), logic_pos(0, 200));  // turned toward the fish first
  // The velocity is turned to point at the fish and keeps its length of 200, so the bullet also
  // ends at x 120. At the same distance of 10 the homing test counts as a hit.
  homing->update(0.1);
  EXPECT_TRUE(homing->is_dead());
  const auto hits = packets_of<proto::packetc2l_hit_fish>(proto::e_mst_c2l_hit_fish);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]->fish_id(), 5);
  EXPECT_EQ(hits[0]->bullet_id(), 77);
  // The packet is queued under the robot that fired, as if that robot's client had reported the
  // hit.
  EXPECT_EQ(robot_mgr::get_instance()->robot_packets()[0].robot_id, static_cast<uint32_t>(kRobot));
}

TEST_F(RobotSceneTest, ATargetNotYetOnScreenIsDroppedWithHalfASecondLeft) {
  fish_at(5, kLayer1, -50, 100);
  auto homing = bullet(kStraightKind, logic_pos(100, 100), 90, 5);
  homing->update(0.1);
  EXPECT_EQ(homing->get_target(), -1);
  // The life is cut to exactly 0.5, so the step that drops the target does not itself use any of
  // it.
  EXPECT_EQ(homing->get_life(), 0.5);
  // Five subtractions of 0.1 from 0.5 in double arithmetic end a tiny bit above zero, and the
  // bullet needs a sixth step to end.
  for (int step = 0; step < 5; ++step) homing->update(0.1);
  EXPECT_FALSE(homing->is_dead()) << "a hair of the half second is left";
  homing->update(0.1);
  EXPECT_TRUE(homing->is_dead()) << "flies straight and ends once the half second is used";
}

TEST_F(RobotSceneTest, BulletLivesEndInTheStepTheyRunOut) {
  struct life_case {
    int32_t kind;
    double life;
    int steps;
  } cases[] = {{kNetKind, 3.0, 30}, {kStraightKind, 10.0, 101}};
  // On paper 10.0 s is 100 steps, but repeated subtraction of 0.1 leaves a small positive rest and
  // the 101st is needed. From 3.0 s no rest is left after 30. The mirror holds no fish, so nothing
  // ends a bullet early.
  for (const life_case& c : cases) {
    auto b = bullet(c.kind, logic_pos(640, 360), 0);
    EXPECT_EQ(b->get_life(), c.life) << c.kind;
    for (int step = 1; step < c.steps; ++step) b->update(0.1);
    EXPECT_FALSE(b->is_dead()) << c.kind;
    b->update(0.1);
    EXPECT_TRUE(b->is_dead()) << c.kind << " ends in step " << c.steps;
  }
  // The short life of 3 s belongs to net bullets without a target; with one, the net kind gets the
  // same 10 s as the others.
  EXPECT_EQ(bullet(kNetKind, logic_pos(640, 360), 0, 5)->get_life(), 10.0) << "a homing net bullet";
}

TEST_F(RobotSceneTest, ANetHitSendsTheHitThenTheNetWithHitTypeThree) {
  add_bullet_row(91, 1, 500, 12, 101, 5);  // net radius 50
  add_bullet_row(92, 1, 500, 12, 101, 0);  // a net that reports nothing
  fish_at(1, kLayer1, 600, 300);           // the fish the bullet touches
  // The net size of 101 is halved as an integer. A radius of 50.5 would reach 68.5 and catch this
  // fish; with 50 the reach is 68.
  fish_at(2, kLayer1, 668.2f, 300);        // 68.2 away: outside 18 + 50
  fish_at(3, kLayer1, 667.9f, 300);        // inside
  // 50 away and with the default radius of 100, so it is well within reach. It stays out because a
  // kind without a row cannot be hit by a net.
  fish_at(4, 9999, 600, 250);              // no row: never taken
  struct net_case {
    int32_t kind;
    std::vector<int32_t> caught;
  } cases[] = {{91, {1, 3}}, {92, {}}};
  for (const net_case& c : cases) {
    robot_mgr::get_instance()->clear_robot_packets();
    auto b = bullet(c.kind, logic_pos(600, 300), 0);
    // Standing still on fish 1, the bullet hits it in the first update and the net opens right
    // there.
    b->set_motion(logic_pos(600, 300), logic_pos(0, 0));
    b->update(0.1);
    EXPECT_TRUE(b->is_dead());
    EXPECT_EQ(packet_ids(), (std::vector<int32_t>{proto::e_mst_c2l_hit_fish, proto::e_mst_c2l_hit_fishs}));
    const auto nets = packets_of<proto::packetc2l_hit_fishs>(proto::e_mst_c2l_hit_fishs);
    ASSERT_EQ(nets.size(), 1u);
    EXPECT_EQ(nets[0]->hit_type(), 3);
    // The fish hit directly is listed again among the net's. With a hit count of 0 the net packet
    // is still sent, with an empty list.
    EXPECT_EQ(std::vector<int32_t>(nets[0]->fish_ids().begin(), nets[0]->fish_ids().end()), c.caught) << c.kind;
  }
}

// ---- the scene ------------------------------------------------------------------------

TEST_F(RobotSceneTest, BulletIdsWrapOncePerShot) {
  struct wrap_case {
    bool multi;
    std::vector<int32_t> ids;
  } cases[] = {{false, {1999999999}}, {true, {1999999999, 2000000000, 2000000001}}};
  for (const wrap_case& c : cases) {
    scene->change_scene(0);  // drops the bullets
    robot_mgr::get_instance()->clear_robot_packets();
    // The limit is looked at once per shot, not per bullet. A triple shot may run past it to
    // 2000000001 instead of splitting its ids across the wrap, and it is the following shot that
    // goes back to 1.
    scene->set_next_bullet_id(1999999999);
    scene->fire(kRobot, kStraightKind, logic_pos(340, 44), 10, false, c.multi, -1, 5);
    std::vector<int32_t> ids;
    for (const auto& [id, b] : scene->get_bullets()) ids.push_back(id);
    EXPECT_EQ(ids, c.ids);
    scene->fire(kRobot, kStraightKind, logic_pos(340, 44), 10, false, false, -1, 5);
    EXPECT_TRUE(scene->get_bullets().count(1)) << "the next shot starts at 1";
    const auto fires = packets_of<proto::packetc2l_manual_fire>(proto::e_mst_c2l_manual_fire);
    ASSERT_EQ(fires.size(), 2u);
    EXPECT_EQ(fires[0]->bullet_id(), 1999999999);
    EXPECT_EQ(fires[1]->bullet_id(), 1);
  }
}

TEST_F(RobotSceneTest, AMultiShotMakesThreeBulletsAndOneFire) {
  scene->set_next_bullet_id(40);
  scene->fire(kRobot, kStraightKind, logic_pos(340, 44), 10, false, true, -1, 50);
  ASSERT_EQ(scene->get_bullets().size(), 3u);
  // The middle bullet takes the given angle and the other two 15 degrees to either side, in the
  // order of their ids 40, 41 and 42.
  const float angles[] = {10, 25, -5};
  int i = 0;
  for (const auto& [id, b] : scene->get_bullets()) {
    EXPECT_EQ(id, 40 + i);
    const logic_pos v = fish_space::degree_to_vector(angles[i]) * 600.0f;
    EXPECT_NEAR(b->get_velocity().x, v.x, 1e-3) << id;
    EXPECT_NEAR(b->get_velocity().y, v.y, 1e-3) << id;
    EXPECT_EQ(b->get_target(), -1);
    ++i;
  }
  const auto fires = packets_of<proto::packetc2l_manual_fire>(proto::e_mst_c2l_manual_fire);
  // One packet stands for all three bullets: it carries the first id and the undeviated angle, and
  // the is_multi flag marks the rest.
  ASSERT_EQ(fires.size(), 1u);
  EXPECT_EQ(fires[0]->bullet_id(), 40);
  EXPECT_TRUE(fires[0]->is_multi());
  EXPECT_EQ(fires[0]->bullet_angle(), 10);
  EXPECT_EQ(fires[0]->bullet_type(), 1) << "an ordinary shot for the fire handler";
  EXPECT_EQ(fires[0]->bullet_rate(), 50);
  // The scene leaves these optional fields unset, which is different from sending them as false or
  // 0.
  EXPECT_FALSE(fires[0]->has_is_violent());
  EXPECT_FALSE(fires[0]->has_room_rate());
}

TEST_F(RobotSceneTest, AnglesAreSentTruncatedAndAnUnknownKindSendsNothing) {
  // Truncation goes towards zero on both sides, so -44.9 becomes -44; rounding down would give
  // -45.
  for (const auto& [angle, sent] : {std::pair{44.9f, 44}, std::pair{-44.9f, -44}}) {
    robot_mgr::get_instance()->clear_robot_packets();
    scene->fire(kRobot, kStraightKind, logic_pos(340, 44), angle, false, false, -1, 5);
    const auto fires = packets_of<proto::packetc2l_manual_fire>(proto::e_mst_c2l_manual_fire);
    ASSERT_EQ(fires.size(), 1u);
    EXPECT_EQ(fires[0]->bullet_angle(), sent) << angle;
  }
  robot_mgr::get_instance()->clear_robot_packets();
  // The two shots above are still in flight, so the number is compared with this one and not with
  // zero.
  const std::size_t bullets = scene->get_bullets().size();
  scene->fire(kRobot, 999, logic_pos(340, 44), 0, false, true, -1, 5);
  EXPECT_TRUE(packet_ids().empty());
  EXPECT_EQ(scene->get_bullets().size(), bullets);
}

TEST_F(RobotSceneTest, ABulletErasedInItsUpdateDoesNotStopTheLaterOnes) {
  fish_at(5, kLayer1, 200, 200);
  // Angle 0 raises y, so 0.1 s at speed 600 takes the bullet from 145 to 205, within its radius of
  // 10 of the fish at 200.
  scene->fire(kRobot, kStraightKind, logic_pos(200, 145), 0, false, false, -1, 5);  // ends 5 from fish 5
  scene->fire(kRobot, kStraightKind, logic_pos(900, 300), 0, false, false, -1, 5);
  ASSERT_EQ(scene->get_bullets().size(), 2u);
  // The map is ordered by id, so the last entry is the later shot. The shared pointer keeps the
  // bullet readable even if the scene were to drop it.
  const auto second = scene->get_bullets().rbegin()->second;
  const logic_pos before = second->get_pos();
  scene->heartbeat(0.1);
  EXPECT_EQ(scene->get_bullets().size(), 1u) << "the first hit fish 5 and is gone";
  EXPECT_NE(second->get_pos().y, before.y) << "the second still flew";
}

TEST_F(RobotSceneTest, TheScreenHoldsItsFourBounds) {
  struct screen_case {
    logic_pos p;
    bool in;
  } cases[] = {{{0, 0}, true}, {{1280, 720}, true}, {{1280, 0}, true}, {{1280.5f, 10}, false}, {{-0.1f, 10}, false}};
  // With a margin of 0 the edges themselves count as inside.
  for (const screen_case& c : cases) EXPECT_EQ(robot_scene::in_screen(c.p, 0), c.in) << c.p.x << "," << c.p.y;
  // The margin widens the screen on each side, and its outer edge is inclusive too: -5 is the
  // lowest x and 725 the highest y allowed.
  EXPECT_TRUE(robot_scene::in_screen(logic_pos(-5, 725), 5));
}

// Kind 205 is spared by a screen bomb and struck by a torpedo, 206 the reverse; fish 30
// has no row (bombable, never struck).
TEST_F(RobotSceneTest, AGroupDeathTakesTheFishItsTypeNames) {
  const struct {
    int32_t id;
    bool can_bomb;
    const char* heads;
  } rows[] = {{205, false, "10"}, {206, true, "01"}};
  // The two kinds are opposite in both fields, so a death type that looked at the wrong field
  // would leave the wrong fish behind.
  for (const auto& r : rows) {
    Fish_FishCFGData row = *Fish_FishCFG::instance()->getData(kLayer3);
    row.mID = r.id;
    row.mCanBomb = r.can_bomb;
    row.mCanHitByBulletHead = r.heads;
    Fish_FishCFG::instance()->getMapData()[r.id] = row;
    // Noted down so that TearDown takes the row out of the shared table again.
    added_fish.push_back(r.id);
  }
  struct die_case {
    int32_t type;
    std::vector<int32_t> params;
    std::vector<int32_t> left;
  } cases[] = {
      {1, {17, 2, 30}, {1, 3}},
      {1, {17, 0, 0, 205}, {1, 2, 3, 30}},  // the killed list, not (fish, -, -, kind)
      {1, {}, {1, 2, 3, 17, 30}},
      {2, {17, 400, 100}, {1, 2}},  // the bomb fish and every bombable one
      {2, {}, {1, 2}},
      {3, {}, {3, 17, 30}},  // the strike's bullet head
      {4, {1, 2}, {1, 2, 3, 17, 30}},
  };
  // Type 1 removes just the ids listed, so {17, 0, 0, 205} takes fish 17 and does not read 205 as
  // a kind. Type 2 takes the bombable fish, even with no parameters, and type 3 the strikable
  // ones. Type 4 changes nothing although it names two fish that exist.
  for (const die_case& c : cases) {
    fishes().clear();
    fish_at(1, 205, 100, 100);
    fish_at(2, 205, 200, 100);
    fish_at(3, 206, 300, 100);
    fish_at(17, 206, 400, 100);
    fish_at(30, 9999, 500, 100);
    scene->on_fishs_die(c.type, c.params);
    std::vector<int32_t> left;
    for (const auto& [id, f] : fishes().get_fishes()) left.push_back(id);
    EXPECT_EQ(left, c.left) << "die type " << c.type << ", " << c.params.size() << " parameters";
  }
}

TEST_F(RobotSceneTest, ASceneChangeEmptiesTheMirrorAndWaitsForTheRoomsLargeFish) {
  // Keys by the lobby's reading of a seat code: 102 is room 1 (its large fish 1: 3 + 2 s),
  // 201 room 2 (no large-fish rows).
  struct change_case {
    int32_t key;
    bool waits;
  } cases[] = {{logic_table::seat_code(1, 2), true}, {logic_table::seat_code(2, 1), false}};
  for (const change_case& c : cases) {
    robot_scene_ptr s = make_scene(c.key);
    s->get_fish_mgr().create_fish_on_route(1, kLayer1, std::make_shared<BaseRoute>(logic_pos(600, 300), logic_pos()));
    s->get_generator_mgr().add_generator(1, 100, 0);
    // Together with the fish and the generator above, this gives each of the three containers
    // something to lose.
    s->fire(kRobot, kStraightKind, logic_pos(340, 44), 0, false, false, -1, 5);
    s->change_scene(1);
    EXPECT_TRUE(s->get_fish_mgr().get_fishes().empty()) << c.key;
    EXPECT_TRUE(s->get_generator_mgr().get_generators().empty()) << c.key;
    EXPECT_TRUE(s->get_bullets().empty()) << c.key;
    if (!c.waits) {
      // With no large-fish row there is nothing to wait for, so the scene is active as soon as the
      // change is made.
      EXPECT_TRUE(s->is_active()) << c.key;
      continue;
    }
    // WarnTime 3 plus FlashTime 2 of the room's large-fish row.
    EXPECT_EQ(s->get_change_wait(), 5.0);
    for (int step = 1; step <= 50; ++step) {
      EXPECT_FALSE(s->is_active()) << "before step " << step;
      s->heartbeat(0.1);
    }
    // Fifty steps of 0.1 s add up to the 5 s on paper, but the scene does not become active until
    // the step after. Code that counts steps must allow for that one.
    EXPECT_FALSE(s->is_active()) << "still waiting after the 50th step";
    s->heartbeat(0.1);
    EXPECT_TRUE(s->is_active()) << "active again in the 51st step";
  }
}

}  // namespace
}  // namespace robot_scene_test

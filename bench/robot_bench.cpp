// The robots' step: robot_mgr::heartbeat of one 0.1 s step over 50 robot scenes of 4
// robots, 150 fish and the bullets in flight (topped up to at least 60 before each step, so
// that the bullets that hit are replaced; the robots' own shots come on top), with the
// robots' shots and hits (reused client messages) drained
// each step. The reference, in the same run and interleaved with it, is the same
// arithmetic over plain arrays: 150 fish moved and screen-tested, 60 bullets moved,
// bounced and each tested against every fish for the nearest within its radius. The
// ratio table pairs the step with its reference; allocations per step are counted by this
// binary's own operator new after a warm-up of 60 simulated seconds (bullets live 10 s, so
// the pools and the reused messages have met their high-water marks).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "bench_ratio.h"
#include "common/fish/routemgr.h"
#include "fish_logic.pb.h"
#include "game_brinemor/robot/robot_mgr.h"
#include "game_brinemor/robot/robot_player.h"
#include "game_brinemor/robot/robot_scene.h"
#include "game_brinemor/robot/robot_world.h"
#include "game_brinemor/tables/fish_bulletcfg.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_generatorcfg.h"
#include "game_brinemor/tables/fish_turretsetcfg.h"
#include "services.h"
#include "sshare/frame/enable_random.h"
#include "sshare/module/packet_manager.h"
#include "sshare/tables/xml_table.h"

#include "counting_new.h"

namespace {

using namespace fish_space;

constexpr int kScenes = 50;
constexpr int kRobots = 4;
constexpr int kFish = 150;
constexpr int kBullets = 60;
constexpr int kWarmUpSteps = 600;
constexpr int kBulletKind = 1;  // Speed 600, Radius 10

// Every robot is in the lobby with gold to spare; its packets are taken and dropped.
class bench_world final : public robot_world {
 public:
  const Fish_LargeFishCFGData* room_large_fish(int32_t, int32_t) const override { return nullptr; }
  robot_standing robot_standing_of(player_id_t) const override { return {true, false, 1000000000}; }
  void set_robot_leave(player_id_t) override {}
  bool post_robot_packet(player_id_t, uint16_t, const boost::shared_ptr<google::protobuf::Message>&) override { return true; }
};

void loadTables() {
  static const bool loaded = [] {
    xml_table::setConfigRoot(testsupport::source_dir() + "/data/Config/");
    bool ok = Fish_FishCFG::instance()->load();
    ok = Fish_BulletCFG::instance()->load() && ok;
    ok = Fish_TurretSetCFG::instance()->load() && ok;
    ok = Fish_GeneratorCFG::instance()->load() && ok;
    ok = RouteMgr::getInstance()->init() && ok;
    regedit_packet<fish_protocols::packetc2l_manual_fire, reply_packet_factory<fish_protocols::packetc2l_manual_fire>>();
    regedit_packet<fish_protocols::packetc2l_hit_fish, reply_packet_factory<fish_protocols::packetc2l_hit_fish>>();
    regedit_packet<fish_protocols::packetc2l_hit_fishs, reply_packet_factory<fish_protocols::packetc2l_hit_fishs>>();
    regedit_packet<fish_protocols::packetc2l_lock_fish, reply_packet_factory<fish_protocols::packetc2l_lock_fish>>();
    return ok;
  }();
  if (!loaded) std::abort();
}

float uniform(float a, float b) { return static_cast<float>(enable_random<mt19937>::get_instance()->rand_real(a, b)); }

// The manager's scenes, each with its robots, fish on slow straight routes that stay on
// screen for the run's length (kinds 1 to 20, so layers 1 to 3 and the lock can pick).
void fill_manager(bench_world& world) {
  robot_mgr* robots = robot_mgr::get_instance();
  robots->clear();
  robots->plug_world(&world);
  for (int s = 0; s < kScenes; ++s) {
    const uint32_t key = static_cast<uint32_t>(100 + s);
    for (int r = 0; r < kRobots; ++r) {
      robot_player_ptr robot = robot_player::create();
      robot->init(1000 + s * kRobots + r, 10, 1, r, r % 2);
      robots->add_robot(robot, key);
    }
    robot_scene& scene = *robots->find_scene(key);
    for (int f = 0; f < kFish; ++f) {
      const logic_pos at(uniform(100, 1180), uniform(100, 620));
      const logic_pos v(uniform(-1, 1), uniform(-1, 1));
      scene.get_fish_mgr().create_fish_on_route(f + 1, 1 + f % 20, std::make_shared<BaseRoute>(at, v));
    }
  }
}

void top_up_bullets() {
  for (const auto& [key, scene] : robot_mgr::get_instance()->scenes()) {
    int32_t count = static_cast<int32_t>(scene->get_bullets().size());
    for (; count < kBullets; ++count)
      scene->fire(1, kBulletKind, logic_pos(640, 360), uniform(0, 360), false, false, -1, 10);
  }
}

void robot_step() {
  top_up_bullets();
  robot_mgr* robots = robot_mgr::get_instance();
  robots->heartbeat(robot_mgr::kStep);
  robots->deliver_robot_packets();
}

void BM_RobotStep(benchmark::State& state) {
  loadTables();
  bench_world world;
  fill_manager(world);
  for (int i = 0; i < kWarmUpSteps; ++i) robot_step();
  const std::size_t allocations_before = g_allocations;
  double bullets = 0;
  for (auto _ : state) {
    robot_step();
    state.PauseTiming();
    for (const auto& [key, scene] : robot_mgr::get_instance()->scenes()) bullets += static_cast<double>(scene->get_bullets().size());
    state.ResumeTiming();
  }
  const double steps = static_cast<double>(state.iterations());
  state.counters["allocs_per_step"] = steps ? static_cast<double>(g_allocations - allocations_before) / steps : 0;
  state.counters["bullets_per_scene"] = steps ? bullets / steps / kScenes : 0;
  robot_mgr::get_instance()->clear();
  robot_mgr::get_instance()->unplug_world(&world);
}
BENCHMARK(BM_RobotStep)->Unit(benchmark::kMicrosecond);

// The same arithmetic over plain arrays.
struct bare_thing {
  float x, y, vx, vy, r;
};
struct bare_scene {
  std::vector<bare_thing> fish, bullets;
};

int bare_step(std::vector<bare_scene>& scenes) {
  constexpr float dt = 0.1f;
  int hits = 0;
  for (bare_scene& s : scenes) {
    for (bare_thing& f : s.fish) {
      f.x += f.vx * dt;
      f.y += f.vy * dt;
      hits += (f.x < 0 || f.x > 1280 || f.y < 0 || f.y > 720);
    }
    for (bare_thing& b : s.bullets) {
      const float ox = b.x, oy = b.y;
      b.x += b.vx * dt;
      b.y += b.vy * dt;
      if (b.x < 0 || b.x > 1280 || b.y < 0 || b.y > 720) {
        if (b.x < 0 || b.x > 1280) b.vx = -b.vx;
        if (b.y < 0 || b.y > 720) b.vy = -b.vy;
        b.x = ox + b.vx * dt;
        b.y = oy + b.vy * dt;
      }
      float limit = b.r * b.r;
      int nearest = -1;
      for (std::size_t i = 0; i < s.fish.size(); ++i) {
        const float dx = s.fish[i].x - b.x, dy = s.fish[i].y - b.y;
        const float d = dx * dx + dy * dy;
        if (d < limit) {
          limit = d;
          nearest = static_cast<int>(i);
        }
      }
      hits += nearest >= 0;
    }
  }
  return hits;
}

void BM_RefBareRobotStep(benchmark::State& state) {
  std::vector<bare_scene> scenes(kScenes);
  for (bare_scene& s : scenes) {
    for (int f = 0; f < kFish; ++f) s.fish.push_back({uniform(100, 1180), uniform(100, 620), uniform(-1, 1), uniform(-1, 1), 20});
    for (int b = 0; b < kBullets; ++b) s.bullets.push_back({640, 360, uniform(-600, 600), uniform(-600, 600), 10});
  }
  for (auto _ : state) benchmark::DoNotOptimize(bare_step(scenes));
}
BENCHMARK(BM_RefBareRobotStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  using bench_ratio::measure;
  return bench_ratio::run(argc, argv, {{"BM_RobotStep", "BM_RefBareRobotStep", measure::time}},
                          {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_time=0.2"});
}

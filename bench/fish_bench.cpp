// Route advance: one 0.1 s step of each route kind and a position query at route age
// 60 s (600 steps, the most one query replays), each beside a bare position update, the
// reference, whose time each route benchmark divides its own by ("ratio_to_bare").
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

#include "common/fish/routemgr.h"

namespace {

using namespace fish_space;
using Clock = std::chrono::steady_clock;

constexpr float kStep = BaseRoute::kStep;
constexpr float kQueryAge = 60.0f;
constexpr int kQuerySteps = 600;
constexpr int kNoFishRow = 0;

double g_bareStepNs = 0;
double g_bareQueryNs = 0;

// A table route that stays in its gradient (turning and speeding up) for the whole run.
const RouteData& turningTableRoute() {
  static const RouteData data = [] {
    RouteData d;
    d.setID(1);
    d.setStartPos(0, 450);
    d.setLifeTime(60);
    d.addPoint(RoutePoint{100, 1e4f, 1e6f, 0});
    return d;
  }();
  return data;
}

const RouteMgr& mgr() {
  static const RouteMgr routes;
  return routes;
}

// One route of each kind, each in its costliest running state.
RoutePtr makeRoute(int kind) {
  switch (kind) {
    case 1: return mgr().createLineRoute(kNoFishRow, {0, 450}, {100, 10});
    case 2: return std::make_shared<AdvancedRoute>(turningTableRoute());
    case 3: return mgr().createRotateRoute(kNoFishRow, {800, 450}, {900, 450}, 10, 1e6f, 100);
    case 4: return mgr().createDelayRoute(kNoFishRow, {0, 450}, {100, 10}, 0.05f, 1e6f, 1);
    default: return std::make_shared<OffsetRoute>(turningTableRoute(), logic_pos(20, 20), 50, 77);
  }
}

double nsPerIteration(Clock::time_point start, const benchmark::State& state) {
  const auto ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  return state.iterations() ? ns / static_cast<double>(state.iterations()) : 0;
}

void BM_RefBareStep(benchmark::State& state) {
  logic_pos position(0, 450);
  const logic_pos velocity(100, 10);
  const auto start = Clock::now();
  for (auto _ : state) {
    position += velocity * kStep;
    benchmark::DoNotOptimize(position);
  }
  g_bareStepNs = nsPerIteration(start, state);
}
BENCHMARK(BM_RefBareStep);

void BM_RefBareQuery60(benchmark::State& state) {
  const logic_pos velocity(100, 10);
  const auto start = Clock::now();
  for (auto _ : state) {
    logic_pos position(0, 450);
    for (int i = 0; i < kQuerySteps; ++i) {
      position += velocity * kStep;
      benchmark::DoNotOptimize(position);
    }
  }
  g_bareQueryNs = nsPerIteration(start, state);
}
BENCHMARK(BM_RefBareQuery60);

// One heartbeat of 0.1 s on a running route of kind range(0).
void BM_RouteStep(benchmark::State& state) {
  RoutePtr route = makeRoute(static_cast<int>(state.range(0)));
  route->heartbeat(kStep);
  const auto start = Clock::now();
  for (auto _ : state) {
    route->heartbeat(kStep);
    benchmark::DoNotOptimize(route->getPosition());
  }
  const double ns = nsPerIteration(start, state);
  state.counters["ratio_to_bare"] = g_bareStepNs > 0 ? ns / g_bareStepNs : 0;
}
BENCHMARK(BM_RouteStep)->DenseRange(1, 5);

// A new route of kind range(0) asked for its position at age 60 s; the route's making is
// included, as a fish's first position query after a rebuild pays it.
void BM_RouteQuery60(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const auto start = Clock::now();
  for (auto _ : state) {
    RoutePtr route = makeRoute(kind);
    route->advanceTo(kQueryAge);
    benchmark::DoNotOptimize(route->getPosition());
  }
  const double ns = nsPerIteration(start, state);
  state.counters["ratio_to_bare"] = g_bareQueryNs > 0 ? ns / g_bareQueryNs : 0;
}
BENCHMARK(BM_RouteQuery60)->DenseRange(1, 5);

}  // namespace

BENCHMARK_MAIN();

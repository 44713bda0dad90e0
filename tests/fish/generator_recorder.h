// A generator listener that lists every released fish, and helpers that make and tick
// generators of the fixture table.
#pragma once

#include <vector>

#include "common/fish/base_generator.h"

namespace fish_test {

struct ReleasedFish {
  int id;
  int kind;
  std::vector<float> route_param;  // empty for an empty route
  int tick;                        // the recorder's tick count at the release
};

class RecordingListener final : public fish_space::GeneratorMgr {
 public:
  void onCreateFish(int instanceId, int fishKind, fish_space::RoutePtr route) override {
    fish.push_back({instanceId, fishKind, route ? route->getRouteParam() : std::vector<float>{}, ticks});
  }
  std::vector<int> ids() const {
    std::vector<int> out;
    for (const ReleasedFish& f : fish) out.push_back(f.id);
    return out;
  }
  std::vector<ReleasedFish> fish;
  int ticks = 0;
};

// The generator of fixture row `row` with its id block starting at `startId`.
inline fish_space::GeneratorPtr makeGenerator(int row, RecordingListener& listener, int startId = 0,
                                             int routeId = 0) {
  fish_space::GeneratorPtr g = fish_space::GeneratorMgr::create(row, routeId, &listener);
  if (g) g->setStartId(startId);
  return g;
}

// `count` heartbeats of `dt`, counted on the listener.
inline void tick(fish_space::BaseGenerator& g, RecordingListener& listener, int count, float dt = 0.1f) {
  for (int i = 0; i < count; ++i) {
    ++listener.ticks;
    g.heartbeat(dt);
  }
}

}  // namespace fish_test

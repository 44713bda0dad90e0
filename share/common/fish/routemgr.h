// RouteMgr: the route table of "RouteDataCFG.xml" and the only maker of routes, one
// factory per route kind, each of which also fixes the life of the fish on the route.
// Called by the generators, the scene's fish manager and the robots' mirror of the
// scene; a process-wide singleton, loaded once at start-up and read on the game thread.
// Routes come from per-kind free lists without a lock: make and release them on the game
// thread only.
// Kind-2 and kind-5 routes point into the table: it is never reloaded while routes live.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/fish/route_param.h"
#include "common/fish/routes.h"

namespace fish_space {

using RoutePtr = std::shared_ptr<BaseRoute>;

class RouteMgr {
 public:
  static constexpr const char* kTableName = "RouteDataCFG";
  static constexpr const char* kRowElement = "RouteData";
  static constexpr const char* kPointElement = "PointData";

  RouteMgr() = default;
  virtual ~RouteMgr() = default;
  RouteMgr(const RouteMgr&) = delete;
  RouteMgr& operator=(const RouteMgr&) = delete;

  static RouteMgr* getInstance();

  // load(xml_table::tablePath("RouteDataCFG")).
  [[nodiscard]] bool init();
  // Clears the table, then reads the file: records from the root's first "RouteData"
  // child and every element after it, segments from each record's first "PointData"
  // child and every element after it; a missing attribute reads as 0; of two records
  // with one ID the first stays. A file that cannot be opened or parsed, or has no
  // root, is logged as a table error and leaves the table empty: false.
  [[nodiscard]] bool load(const std::string& path);
  // The record of `id`, or null.
  const RouteData* find(int id) const;
  std::size_t size() const { return mRoutes.size(); }

  // The factories; `fishKind` is the Fish_FishCFG ID of the fish that rides the route,
  // whose "ShowRadius" (kind 3: "Layer") widens the field for the route's life. A kind
  // without a row is logged, and its route lives 60 s past its standing times.
  // Empty when the route cannot be made (an unknown RouteData ID).
  RoutePtr createLineRoute(int fishKind, const logic_pos& position, const logic_pos& velocity) const;
  RoutePtr createAdvancedRoute(int routeId) const;
  // Arc about `centre` from `start` at `turnRate` degrees per second for `turnTime`
  // seconds, then straight on at `speedAfter`.
  RoutePtr createRotateRoute(int fishKind, const logic_pos& centre, const logic_pos& start, float turnRate,
                             float turnTime, float speedAfter) const;
  // Waits `wait` s, moves `move` s at `velocity`, stands `stop` s, then moves on.
  RoutePtr createDelayRoute(int fishKind, const logic_pos& position, const logic_pos& velocity, float wait,
                            float move, float stop) const;
  RoutePtr createOffsetRoute(int routeId, const logic_pos& offset, int radius, int seed) const;
  // A straight route along `heading` fast enough to leave the field within `maxTime`:
  // speeds 180, 270, ... are tried; after eleven tries, or at a leave time of 30 s or
  // more, the life is 0.0001 s. A kind without a row uses the margin 0 (logged).
  RoutePtr createEscapeRoute(int fishKind, const logic_pos& position, float heading, float maxTime) const;
  // Rebuilds a route from its integer parameter list (route_param.h) and advances it to
  // `time`; empty for an empty or short list, an unknown kind or an unknown RouteData ID.
  RoutePtr createRouteByParam(int fishKind, const std::vector<int>& params, float time) const;

  // The factory of each parameter record (the rebuild's table calls these).
  RoutePtr create(int fishKind, const route_param::Line& a) const;
  RoutePtr create(int fishKind, const route_param::Table& a) const;
  RoutePtr create(int fishKind, const route_param::Rotate& a) const;
  RoutePtr create(int fishKind, const route_param::Delay& a) const;
  RoutePtr create(int fishKind, const route_param::Offset& a) const;

 private:
  std::map<int, RouteData> mRoutes;
};

}  // namespace fish_space

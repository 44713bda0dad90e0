/*
 * Reads the route table into a map keyed by ID and builds route objects with their life already
 * set. Table and offset routes look up their record in that map and point into it, so the table
 * has to be loaded first. Line, arc, delay and escape routes are computed from the arguments, with
 * the fish's margin deciding when a straight leg has left the field. A rebuild goes from the
 * integer list through the kind's parameter record to the same factory, so both ways share one
 * calculation.
 */
#include "common/fish/routemgr.h"

#include <tinyxml2.h>

#include <boost/pool/pool_alloc.hpp>
#include <boost/thread/null_mutex.hpp>

#include <optional>
#include <utility>

#include "common/fish/fish_rows.h"
#include "sshare/frame/enable_singleton.h"
#include "sshare/tables/xml_table.h"

namespace fish_space {
namespace {

constexpr float kEscapeBaseSpeed = 120.0f;
constexpr float kEscapeSpeedUp = 1.5f;
constexpr int kEscapeTries = 10;
constexpr float kEscapeGiveUpTime = 30.0f;
constexpr float kEscapeVanishLife = 0.0001f;

// The attributes of a segment element, in the record's order.
constexpr std::pair<const char*, float RoutePoint::*> kPointAttributes[] = {
    {"Speed", &RoutePoint::Speed},
    {"Ratotion", &RoutePoint::Ratotion},
    {"Gradient", &RoutePoint::Gradient},
    {"Duration", &RoutePoint::Duration},
};

float floatAttribute(const tinyxml2::XMLElement& element, const char* name) {
  float value = 0.0f;  // an absent attribute reads as 0
  (void)xml_table::readAttribute(element, name, value);
  return value;
}

RouteData readRecord(const tinyxml2::XMLElement& row) {
  RouteData data;
  int id = 0;
  (void)xml_table::readAttribute(row, "ID", id);
  data.setID(id);
  data.setStartPos(floatAttribute(row, "StartPosX"), floatAttribute(row, "StartPosY"));
  data.setLifeTime(floatAttribute(row, "LifeTime"));
  for (const tinyxml2::XMLElement* element = row.FirstChildElement(RouteMgr::kPointElement); element;
       element = element->NextSiblingElement()) {
    RoutePoint point;
    for (const auto& [name, member] : kPointAttributes) point.*member = floatAttribute(*element, name);
    data.addPoint(point);
  }
  return data;
}

// A route and its shared count in one chunk of a free list per route kind: the route of
// a released fish is made from the chunk of one that left, without the general heap.
template <class Route, class... Args>
std::shared_ptr<Route> makeRoute(Args&&... args) {
  using Allocator = boost::fast_pool_allocator<Route, boost::default_user_allocator_new_delete, boost::null_mutex>;
  // The count and the route share one chunk, which returns to the free list only when the last
  // shared_ptr and weak_ptr are gone; null_mutex leaves that list unlocked.
  return std::allocate_shared<Route>(Allocator(), std::forward<Args>(args)...);
}

// A fish kind's margin attribute, or nothing (logged as a missing row).
std::optional<float> marginOf(int fishKind, int fish_margins::*attribute) {
  const std::optional<fish_margins> margins = find_fish_margins(fishKind);
  if (!margins) return std::nullopt;
  return static_cast<float>((*margins).*attribute);
}

// Life of a straight leg from `from` at `velocity`: its leave time, or 60 without a row.
float legLife(int fishKind, int fish_margins::*attribute, const logic_pos& from, const logic_pos& velocity) {
  const std::optional<float> margin = marginOf(fishKind, attribute);
  return margin ? calc_leave_time(from, velocity, *margin) : BaseRoute::kDefaultLife;
}

// The rebuild of one kind: its parameter record read from the list, then its factory.
template <class Args>
RoutePtr rebuild(const RouteMgr& mgr, int fishKind, const std::vector<int>& params) {
  Args args;
  if (!route_param::decode(params, args)) return {};
  return mgr.create(fishKind, args);
}

// Ties a kind number to the function that rebuilds it. A new kind needs a parameter record, a
// create overload and a row in kRebuilds; without the row its lists give an empty pointer.
struct RebuildEntry {
  int kind;
  RoutePtr (*make)(const RouteMgr&, int, const std::vector<int>&);
};

constexpr RebuildEntry kRebuilds[] = {
    {route_param::Line::kKind, rebuild<route_param::Line>},
    {route_param::Table::kKind, rebuild<route_param::Table>},
    {route_param::Rotate::kKind, rebuild<route_param::Rotate>},
    {route_param::Delay::kKind, rebuild<route_param::Delay>},
    {route_param::Offset::kKind, rebuild<route_param::Offset>},
};

}  // namespace

RouteMgr* RouteMgr::getInstance() { return enable_singleton<RouteMgr>::get_instance(); }

bool RouteMgr::init() { return load(xml_table::tablePath(kTableName)); }

bool RouteMgr::load(const std::string& path) {
  struct Sink final : xml_table::RowSink {
    explicit Sink(std::map<int, RouteData>& routes) : routes(routes) {}
    void onRow(const tinyxml2::XMLElement& row) override {
      RouteData data = readRecord(row);
      // emplace leaves an existing key alone, so the first record of an ID stays. std::move is
      // only a cast here, so getID reads the intact record whichever argument is evaluated first.
      routes.emplace(data.getID(), std::move(data));
    }
    std::map<int, RouteData>& routes;
  };
  mRoutes.clear();
  Sink sink(mRoutes);
  if (xml_table::readRows(path, kTableName, kRowElement, sink)) return true;
  // Any rows taken in before the failure must go too, so that false goes with an empty table.
  mRoutes.clear();
  return false;
}

// Map nodes keep their address when other records are inserted, so the pointer holds until the
// table is cleared; table and offset routes rely on that.
const RouteData* RouteMgr::find(int id) const {
  auto it = mRoutes.find(id);
  return it == mRoutes.end() ? nullptr : &it->second;
}

RoutePtr RouteMgr::createLineRoute(int fishKind, const logic_pos& position, const logic_pos& velocity) const {
  auto route = makeRoute<BaseRoute>(position, velocity);
  // From (0, 450) at (100, 0) with a margin of 50 the far border is 1650 away, so the life is 16.5
  // s; the still y axis counts 60 and loses.
  route->setLifeTime(legLife(fishKind, &fish_margins::show_radius, position, velocity));
  return route;
}

RoutePtr RouteMgr::createAdvancedRoute(int routeId) const {
  const RouteData* data = find(routeId);
  if (!data) return {};
  return makeRoute<AdvancedRoute>(*data);
}

RoutePtr RouteMgr::createRotateRoute(int fishKind, const logic_pos& centre, const logic_pos& start, float turnRate,
                                     float turnTime, float speedAfter) const {
  const logic_pos pivot;
  auto route = makeRoute<CustomRoute>();
  route->setRouteParam(route_param::encode(route_param::Rotate{centre, start, turnRate, turnTime, speedAfter}));
  const logic_pos radial = start - centre;
  logic_pos tangent = radial;
  // A quarter turn clockwise makes the radius the direction of travel and keeps its length. With
  // centre (800, 450), start (900, 450) and 90 degrees per second, the radius (100, 0) becomes (0,
  // -100), heading 180, and the speed is 100 * π / 2, about 157.
  tangent.rotate(pivot, -kRoutePi / 2);
  const float h0 = vector_to_degree(tangent);
  const float r = tangent.length();
  const float v = r * kRoutePi / (180.0f / turnRate);
  route->setStart(start, h0, v);
  const float turn = turnRate * turnTime;
  // Gradient equals Duration, so the heading turns evenly through the whole arc while the speed,
  // already v, stays constant; two seconds of the example end at heading 360 in (700, 450).
  route->addSegment(RoutePoint{v, h0 + turn, turnTime, turnTime});
  route->addSegment(RoutePoint{speedAfter, turn + h0, 0.0f, 0.0f});
  // The arc ends where the radius has turned by the heading's turn; headings turn
  // clockwise, so the radius turns by -turn degrees.
  logic_pos arcEnd = radial;
  arcEnd.rotate(pivot, -turn / 180.0f * kRoutePi);
  arcEnd += centre;
  const logic_pos legVelocity = degree_to_vector(turn + h0) * speedAfter;
  route->setLifeTime(turnTime + legLife(fishKind, &fish_margins::layer, arcEnd, legVelocity));
  return route;
}

RoutePtr RouteMgr::createDelayRoute(int fishKind, const logic_pos& position, const logic_pos& velocity, float wait,
                                    float move, float stop) const {
  auto route = makeRoute<CustomRoute>();
  route->setRouteParam(route_param::encode(route_param::Delay{position, velocity, wait, move, stop}));
  const float h = vector_to_degree(velocity);
  const float speed = velocity.length();
  route->setStart(position, h, 0.0f);
  route->addSegment(RoutePoint{0.0f, h, 0.0f, wait});
  route->addSegment(RoutePoint{speed, h, 0.0f, move});
  route->addSegment(RoutePoint{0.0f, h, 0.0f, stop});
  route->addSegment(RoutePoint{speed, h, 0.0f, 0.0f});
  // The leave time already includes the move seconds, which lie on the same straight line, so only
  // the standing times are added: wait 2, move 3, stop 1 and a leave time of 8 give 11.
  route->setLifeTime(wait + stop + legLife(fishKind, &fish_margins::show_radius, position, velocity));
  return route;
}

RoutePtr RouteMgr::createOffsetRoute(int routeId, const logic_pos& offset, int radius, int seed) const {
  const RouteData* data = find(routeId);
  if (!data) return {};
  return makeRoute<OffsetRoute>(*data, offset, radius, seed);
}

RoutePtr RouteMgr::createEscapeRoute(int fishKind, const logic_pos& position, float heading, float maxTime) const {
  const float margin = marginOf(fishKind, &fish_margins::show_radius).value_or(0.0f);
  logic_pos velocity = degree_to_vector(heading) * kEscapeBaseSpeed;
  float life = 0.0f;
  for (int attempt = 0;; ++attempt) {
    velocity = velocity * kEscapeSpeedUp;
    life = calc_leave_time(position, velocity, margin);
    // Giving up is tested before success, so the eleventh speed is never accepted. From (800, 450)
    // with heading 0, margin 0 and maxTime 1, the tries take 2.5, 1.67, 1.11 and 0.74 s, and the
    // fourth is kept.
    if (attempt >= kEscapeTries || life >= kEscapeGiveUpTime) {
      life = kEscapeVanishLife;
      break;
    }
    if (life <= maxTime) break;
  }
  auto route = makeRoute<BaseRoute>(position, velocity);
  route->setLifeTime(life);
  return route;
}

RoutePtr RouteMgr::createRouteByParam(int fishKind, const std::vector<int>& params, float time) const {
  if (params.empty()) return {};
  for (const RebuildEntry& entry : kRebuilds) {
    if (entry.kind != params[0]) continue;
    RoutePtr route = entry.make(*this, fishKind, params);
    // The life still counts from the route's start, not from `time`. The list {1, 800, 450, 0,
    // 100} at 0.25 s drives two steps, to y = 470.
    if (route) route->advance(time);
    return route;
  }
  return {};
}

RoutePtr RouteMgr::create(int fishKind, const route_param::Line& a) const {
  return createLineRoute(fishKind, a.position, a.velocity);
}
// The fish kind is unused because the life comes from the record's LifeTime.
RoutePtr RouteMgr::create(int, const route_param::Table& a) const { return createAdvancedRoute(a.route_id); }
RoutePtr RouteMgr::create(int fishKind, const route_param::Rotate& a) const {
  return createRotateRoute(fishKind, a.centre, a.start, a.turn_rate, a.turn_time, a.speed_after);
}
RoutePtr RouteMgr::create(int fishKind, const route_param::Delay& a) const {
  return createDelayRoute(fishKind, a.position, a.velocity, a.wait, a.move, a.stop);
}
RoutePtr RouteMgr::create(int, const route_param::Offset& a) const {
  return createOffsetRoute(a.route_id, a.offset, a.radius, a.seed);
}

}  // namespace fish_space

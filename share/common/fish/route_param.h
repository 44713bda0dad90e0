// The route parameter lists (`route_param` of a fish's init message) from which the client
// rebuilds each route: one argument record per route kind, with its kind number and its
// fields in list order. encode writes a record as the list of floats the routes carry;
// decode reads one back from the integer list that RouteMgr::createRouteByParam takes.
// Both walk the same field list, so a kind's encoding is written once. Any thread.
#pragma once

#include <cstddef>
#include <vector>

#include "common/fish/logic_pos.h"

namespace fish_space::route_param {

// Kind 1: straight line at constant velocity.
struct Line {
  static constexpr int kKind = 1;
  logic_pos position;
  logic_pos velocity;
  template <class Self, class F>
  static void fields(Self& a, F&& f) { f(a.position); f(a.velocity); }
};

// Kind 2: a table route by RouteData ID.
struct Table {
  static constexpr int kKind = 2;
  int route_id = 0;
  template <class Self, class F>
  static void fields(Self& a, F&& f) { f(a.route_id); }
};

// Kind 3: an arc about `centre` from `start`, turning `turn_rate` degrees per second for
// `turn_time` seconds, then straight on at `speed_after`.
struct Rotate {
  static constexpr int kKind = 3;
  logic_pos centre;
  logic_pos start;
  float turn_rate = 0.0f;
  float turn_time = 0.0f;
  float speed_after = 0.0f;
  template <class Self, class F>
  static void fields(Self& a, F&& f) { f(a.centre); f(a.start); f(a.turn_rate); f(a.turn_time); f(a.speed_after); }
};

// Kind 4: waits `wait` seconds, moves for `move`, stands for `stop`, then moves on.
struct Delay {
  static constexpr int kKind = 4;
  logic_pos position;
  logic_pos velocity;
  float wait = 0.0f;
  float move = 0.0f;
  float stop = 0.0f;
  template <class Self, class F>
  static void fields(Self& a, F&& f) { f(a.position); f(a.velocity); f(a.wait); f(a.move); f(a.stop); }
};

// Kind 5: a table route shifted by `offset`, wandering within `radius`, drawn from `seed`.
struct Offset {
  static constexpr int kKind = 5;
  int route_id = 0;
  logic_pos offset;
  int radius = 0;
  int seed = 0;
  template <class Self, class F>
  static void fields(Self& a, F&& f) { f(a.route_id); f(a.offset); f(a.radius); f(a.seed); }
};

namespace detail {
inline std::size_t width(const logic_pos&) { return 2; }
inline std::size_t width(float) { return 1; }
inline std::size_t width(int) { return 1; }
inline void put(std::vector<float>& out, const logic_pos& v) { out.push_back(v.x); out.push_back(v.y); }
inline void put(std::vector<float>& out, float v) { out.push_back(v); }
inline void put(std::vector<float>& out, int v) { out.push_back(static_cast<float>(v)); }
inline void take(const int* p, logic_pos& v) { v.set(static_cast<float>(p[0]), static_cast<float>(p[1])); }
inline void take(const int* p, float& v) { v = static_cast<float>(p[0]); }
inline void take(const int* p, int& v) { v = p[0]; }
}  // namespace detail

// Values of the kind's list, the kind number included.
template <class Args>
std::size_t size() {
  Args probe;
  std::size_t n = 1;
  Args::fields(probe, [&](const auto& field) { n += detail::width(field); });
  return n;
}

// [kind, fields...] with every value as a float.
template <class Args>
std::vector<float> encode(const Args& args) {
  std::vector<float> out;
  out.reserve(size<Args>());
  out.push_back(static_cast<float>(Args::kKind));
  Args::fields(args, [&](const auto& field) { detail::put(out, field); });
  return out;
}

// Reads the fields from p[1] on (p[0] is the kind); integers become floats where the field
// is one. False, with `out` untouched, when p is shorter than the kind's list.
template <class Args>
[[nodiscard]] bool decode(const std::vector<int>& p, Args& out) {
  if (p.size() < size<Args>()) return false;
  std::size_t at = 1;
  Args::fields(out, [&](auto& field) {
    detail::take(p.data() + at, field);
    at += detail::width(field);
  });
  return true;
}

}  // namespace fish_space::route_param

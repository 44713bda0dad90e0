// The route parameter lists (`route_param` of a fish's init message) from which the client
// rebuilds each route: one argument record per route kind, with its kind number and its
// fields in list order. encode writes a record as the list of floats the routes carry
// (RouteParamList, held inline: a route costs no allocation for it); decode reads one back
// from the integer list that RouteMgr::createRouteByParam takes. Both walk the same field
// list, so a kind's encoding is written once. Any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "common/fish/logic_pos.h"

namespace fish_space {

// A route's parameter list in place: at most kCapacity floats, the longest kind's list
// (checked against every kind below). Reads as a sequence of floats, compares with
// another list or a std::vector<float>, and converts to a std::vector<float>.
class RouteParamList {
 public:
  static constexpr std::size_t kCapacity = 8;
  using value_type = float;
  using iterator = const float*;
  using const_iterator = const float*;

  RouteParamList() = default;

  // Appends `value`; requires size() < kCapacity, and a value past it is dropped.
  void push_back(float value) {
    if (size_ < kCapacity) values_[size_++] = value;
  }
  void clear() { size_ = 0; }

  const float* begin() const { return values_.data(); }
  const float* end() const { return values_.data() + size_; }
  const float* data() const { return values_.data(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  float operator[](std::size_t i) const { return values_[i]; }
  operator std::vector<float>() const { return std::vector<float>(begin(), end()); }

  friend bool operator==(const RouteParamList& a, const RouteParamList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const RouteParamList& a, const std::vector<float>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  std::array<float, kCapacity> values_{};
  std::size_t size_ = 0;
};

namespace route_param {

// Kind 1: straight line at constant velocity.
struct Line {
  static constexpr int kKind = 1;
  logic_pos position;
  logic_pos velocity;
  template <class Self, class F>
  static constexpr void fields(Self& a, F&& f) { f(a.position); f(a.velocity); }
};

// Kind 2: a table route by RouteData ID.
struct Table {
  static constexpr int kKind = 2;
  int route_id = 0;
  template <class Self, class F>
  static constexpr void fields(Self& a, F&& f) { f(a.route_id); }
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
  static constexpr void fields(Self& a, F&& f) { f(a.centre); f(a.start); f(a.turn_rate); f(a.turn_time); f(a.speed_after); }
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
  static constexpr void fields(Self& a, F&& f) { f(a.position); f(a.velocity); f(a.wait); f(a.move); f(a.stop); }
};

// Kind 5: a table route shifted by `offset`, wandering within `radius`, drawn from `seed`.
struct Offset {
  static constexpr int kKind = 5;
  int route_id = 0;
  logic_pos offset;
  int radius = 0;
  int seed = 0;
  template <class Self, class F>
  static constexpr void fields(Self& a, F&& f) { f(a.route_id); f(a.offset); f(a.radius); f(a.seed); }
};

namespace detail {
constexpr std::size_t width(const logic_pos&) { return 2; }
constexpr std::size_t width(float) { return 1; }
constexpr std::size_t width(int) { return 1; }
inline void put(RouteParamList& out, const logic_pos& v) { out.push_back(v.x); out.push_back(v.y); }
inline void put(RouteParamList& out, float v) { out.push_back(v); }
inline void put(RouteParamList& out, int v) { out.push_back(static_cast<float>(v)); }
inline void take(const int* p, logic_pos& v) { v.set(static_cast<float>(p[0]), static_cast<float>(p[1])); }
inline void take(const int* p, float& v) { v = static_cast<float>(p[0]); }
inline void take(const int* p, int& v) { v = p[0]; }
}  // namespace detail

// Values of the kind's list, the kind number included.
template <class Args>
constexpr std::size_t size() {
  Args probe;
  std::size_t n = 1;
  Args::fields(probe, [&](const auto& field) { n += detail::width(field); });
  return n;
}

static_assert(std::max({size<Line>(), size<Table>(), size<Rotate>(), size<Delay>(), size<Offset>()}) ==
                  RouteParamList::kCapacity,
              "RouteParamList holds the longest kind's list");

// [kind, fields...] with every value as a float.
template <class Args>
RouteParamList encode(const Args& args) {
  RouteParamList out;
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

}  // namespace route_param
}  // namespace fish_space

/*
 * Holds the vector operations that need <cmath> or a contract check. The static add and subtract
 * and both clamps open a log scope, test their arguments and pass a broken call to failCall, which
 * logs and throws before any result is written. The other operations report no errors; normalize
 * and move_towards leave the vector unchanged where they cannot work.
 */
#include "common/fish/logic_pos.h"

#include <cmath>
#include <stdexcept>

#include "common/server_log.h"

namespace fish_space {
namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kMinLength = 2e-37f;
constexpr float kAngleBias = 1e-37f;

// A call that breaks the operation's contract: one record on the severity log in the
// caller's scope, then an exception with the operation's name.
[[noreturn]] void failCall(const char* operation) {
  SERVER_LOG(alert) << operation;
  throw std::runtime_error(operation);
}

float clampComponent(float v, float lo, float hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

bool ordered(const logic_pos& lo, const logic_pos& hi) { return lo.x <= hi.x && lo.y <= hi.y; }

}  // namespace

void logic_pos::add(const logic_pos& a, const logic_pos& b, logic_pos* out) {
  BOOST_LOG_FUNCTION();
  if (!out) failCall("logic_pos::add");
  *out = a + b;
}

void logic_pos::subtract(const logic_pos& a, const logic_pos& b, logic_pos* out) {
  BOOST_LOG_FUNCTION();
  if (!out) failCall("logic_pos::subtract");
  *out = a - b;
}

logic_pos& logic_pos::clamp(const logic_pos& lo, const logic_pos& hi) {
  BOOST_LOG_FUNCTION();
  if (!ordered(lo, hi)) failCall("logic_pos::clamp");
  x = clampComponent(x, lo.x, hi.x);
  y = clampComponent(y, lo.y, hi.y);
  return *this;
}

void logic_pos::clamp(const logic_pos& v, const logic_pos& lo, const logic_pos& hi, logic_pos* out) {
  BOOST_LOG_FUNCTION();
  if (!out || !ordered(lo, hi)) failCall("logic_pos::clamp");
  *out = v;
  out->x = clampComponent(out->x, lo.x, hi.x);
  out->y = clampComponent(out->y, lo.y, hi.y);
}

float logic_pos::length() const { return std::sqrt(length_sq()); }

float logic_pos::distance_sq(const logic_pos& o) const {
  const float dx = o.x - x;
  const float dy = o.y - y;
  return dx * dx + dy * dy;
}

float logic_pos::distance(const logic_pos& o) const { return std::sqrt(distance_sq(o)); }

logic_pos& logic_pos::normalize() {
  const float s = x * x + y * y;
  if (s == 1.0f) return *this;
  const float l = std::sqrt(s);
  // Stops (0, 0) from dividing by zero. Components near 1e-23 also end here, because their squares
  // underflow to 0 in float. Otherwise (3, 4) gives s = 25 and becomes (0.6, 0.8).
  if (l < kMinLength) return *this;
  const float inv = 1.0f / l;
  x *= inv;
  y *= inv;
  return *this;
}

logic_pos logic_pos::get_normalized() const {
  logic_pos copy = *this;
  copy.normalize();
  return copy;
}

float logic_pos::angle() const { return std::atan2(y, x); }

float logic_pos::angle_between(const logic_pos& a, const logic_pos& b) {
  const float cross = a.x * b.y - a.y * b.x;
  // The bias keeps the first argument above zero: two zero vectors give π/2 rather than 0, while
  // parallel ones still give practically 0.
  return std::atan2(std::fabs(cross) + kAngleBias, dot(a, b));
}

logic_pos logic_pos::from_angle(float a) { return logic_pos(std::cos(a), std::sin(a)); }

logic_pos& logic_pos::rotate(const logic_pos& pivot, float a) {
  // The float overloads run here, so sine and cosine carry float precision and only the later
  // products are double.
  const double s = std::sin(a);
  const double c = std::cos(a);
  if (pivot.is_zero()) {
    const double px = x;
    const double py = y;
    x = static_cast<float>(px * c - py * s);
    y = static_cast<float>(py * c + px * s);
  } else {
    const double dx = static_cast<double>(x) - pivot.x;
    const double dy = static_cast<double>(y) - pivot.y;
    x = static_cast<float>(dx * c - dy * s + pivot.x);
    y = static_cast<float>(dy * c + dx * s + pivot.y);
  }
  return *this;
}

logic_pos& logic_pos::move_towards(const logic_pos& target, float a, float b) {
  // With a = 1 and b = 3, (0, 0) moves a quarter of the way to (8, 4), to (2, 1). The test on a
  // also keeps a = b = 0 from dividing 0 by 0.
  if (a > 0.0f) *this += (target - *this) * (a / (a + b));
  return *this;
}

bool logic_pos::equals(const logic_pos& o) const {
  // From magnitude 1 upwards neighbouring floats lie at least this far apart, so there the strict
  // test passes only for identical values.
  return std::fabs(x - o.x) < kEpsilon && std::fabs(y - o.y) < kEpsilon;
}

bool logic_pos::in_square(const logic_pos& p, float h) const {
  return x - h <= p.x && p.x <= x + h && y - h <= p.y && p.y <= y + h;
}

}  // namespace fish_space

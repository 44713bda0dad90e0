// logic_pos: the two-dimensional vector of the play field (1600 x 900, centre (800, 450)),
// used for every fish position, velocity, offset and generator start point. The client
// runs the same arithmetic, so every operation is 32-bit float in a fixed order (rotate
// forms its products in double). A value type; any thread.
#pragma once

namespace fish_space {

struct logic_pos {
  float x = 0.0f;
  float y = 0.0f;

  logic_pos() = default;
  logic_pos(float px, float py) : x(px), y(py) {}

  // out = a + b / a - b. A null out is a programming error: logged to server_lg, then
  // std::runtime_error is thrown.
  static void add(const logic_pos& a, const logic_pos& b, logic_pos* out);
  static void subtract(const logic_pos& a, const logic_pos& b, logic_pos* out);
  // Clamps x into [lo.x, hi.x] and y into [lo.y, hi.y] (raise to lo, then lower to hi).
  // lo above hi in either component (or a null out) is an error, reported as above.
  logic_pos& clamp(const logic_pos& lo, const logic_pos& hi);
  static void clamp(const logic_pos& v, const logic_pos& lo, const logic_pos& hi, logic_pos* out);

  logic_pos& operator+=(const logic_pos& o) { x += o.x; y += o.y; return *this; }
  logic_pos& operator-=(const logic_pos& o) { x -= o.x; y -= o.y; return *this; }
  logic_pos& operator*=(float s) { x *= s; y *= s; return *this; }
  // Component-wise product in place.
  logic_pos& mul(const logic_pos& o) { x *= o.x; y *= o.y; return *this; }
  logic_pos operator+(const logic_pos& o) const { return logic_pos(x + o.x, y + o.y); }
  logic_pos operator-(const logic_pos& o) const { return logic_pos(x - o.x, y - o.y); }
  logic_pos operator*(float s) const { return logic_pos(x * s, y * s); }
  logic_pos operator/(float s) const { return logic_pos(x / s, y / s); }
  logic_pos& negate() { x = -x; y = -y; return *this; }
  void set(float px, float py) { x = px; y = py; }

  float dot(const logic_pos& o) const { return x * o.x + y * o.y; }
  static float dot(const logic_pos& a, const logic_pos& b) { return a.dot(b); }
  float length_sq() const { return x * x + y * y; }
  float length() const;
  float distance_sq(const logic_pos& o) const;
  float distance(const logic_pos& o) const;

  // In place: unchanged when x² + y² is exactly 1 or the length is below 2e-37.
  logic_pos& normalize();
  logic_pos get_normalized() const;

  // atan2(y, x), radians from +x towards +y.
  float angle() const;
  // Unsigned angle between a and b in [0, π], radians.
  static float angle_between(const logic_pos& a, const logic_pos& b);
  // (cos a, sin a) of a math angle in radians.
  static logic_pos from_angle(float a);
  // Rotates about `pivot` by `a` radians (towards +y for positive a), in place.
  logic_pos& rotate(const logic_pos& pivot, float a);
  // When a > 0: moves the fraction a / (a + b) of the way to `target`.
  logic_pos& move_towards(const logic_pos& target, float a, float b);

  bool is_zero() const { return x == 0.0f && y == 0.0f; }
  bool is_one() const { return x == 1.0f && y == 1.0f; }
  // Both components closer than the float epsilon.
  bool equals(const logic_pos& o) const;
  // p lies in the closed square of half-width h centred on this.
  bool in_square(const logic_pos& p, float h) const;
};

}  // namespace fish_space

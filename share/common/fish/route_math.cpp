/*
 * Converts between direction vectors and headings in degrees, works out when a moving point leaves
 * the field widened by a margin, and draws random numbers from the caller's engine, advancing it.
 */
#include "common/fish/route_math.h"

#include <boost/random/uniform_int_distribution.hpp>
#include <boost/random/uniform_real.hpp>

#include <cmath>
#include <utility>

namespace fish_space {

// (0, 1) gives heading 0, (1, 0) gives 90 and (0, -1) gives 180.
float vector_to_degree(const logic_pos& v) {
  return -std::atan2(v.y, v.x) / kRoutePi * 180.0f + 90.0f;
}

logic_pos degree_to_vector(float heading) {
  return logic_pos::from_angle((90.0f - heading) / 180.0f * kRoutePi);
}

float calc_leave_time(const logic_pos& pos, const logic_pos& vel, float margin) {
  float tx = kStillAxisLeaveTime;
  // A point already past the edge it moves towards keeps the still-axis time on this axis.
  if (vel.x > 0.0f && kFieldWidth + margin > pos.x) {
    tx = (kFieldWidth + margin - pos.x) / vel.x;
  } else if (vel.x < 0.0f && pos.x > -margin) {
    tx = (-margin - pos.x) / vel.x;
  }
  float ty = kStillAxisLeaveTime;
  if (vel.y > 0.0f && kFieldHeight + margin > pos.y) {
    ty = (kFieldHeight + margin - pos.y) / vel.y;
  } else if (vel.y < 0.0f && pos.y > -margin) {
    ty = (-margin - pos.y) / vel.y;
  }
  return ty > tx ? tx : ty;
}

int rand_int_range(route_engine& engine, int min, int max) {
  if (max < min) std::swap(min, max);
  boost::random::uniform_int_distribution<int> dist(min, max);
  return dist(engine);
}

double rand_real_range(route_engine& engine, double min, double max) {
  // An empty range or a NaN bound still spends one draw, so the engine's sequence moves on.
  if (!(min < max)) {
    engine();
    return min;
  }
  boost::uniform_real<double> dist(min, max);
  return dist(engine);
}

}  // namespace fish_space

// Route math shared by the routes and the generators: headings in degrees (0 along +y,
// 90 along +x) with the client's rough π, the time a point needs to leave the field,
// and the two random helpers over a caller-owned rand48 engine. The client evaluates the
// same formulas, so the constants and the order of the float operations are fixed.
// Pure functions; any thread (each engine belongs to one object).
#pragma once

#include <boost/random/linear_congruential.hpp>

#include "common/fish/logic_pos.h"

namespace fish_space {

// The client's value of π; every degree/radian conversion of the routes uses it.
constexpr float kRoutePi = 3.1415963f;
constexpr float kFieldWidth = 1600.0f;
constexpr float kFieldHeight = 900.0f;
constexpr float kFieldCentreX = 800.0f;
constexpr float kFieldCentreY = 450.0f;
// Leave time of an axis along which the point does not move or has already left.
constexpr float kStillAxisLeaveTime = 60.0f;

// The engine of every route and generator that draws: POSIX drand48's generator.
using route_engine = boost::random::rand48;

// Heading of v in degrees, between about -90 and 270; the zero vector gives 90.
float vector_to_degree(const logic_pos& v);
// Unit vector of a heading in degrees.
logic_pos degree_to_vector(float heading);
// Seconds until `pos`, moving with `vel`, leaves the field widened by `margin` on every
// side: the smaller of the two axes' times, an axis without motion towards its far
// border counting 60.
float calc_leave_time(const logic_pos& pos, const logic_pos& vel, float margin);

// Uniform integer in [min, max], one draw; reversed bounds are swapped.
int rand_int_range(route_engine& engine, int min, int max);
// Uniform real in [min, max), one draw. With min >= max the draw is still made (so every
// copy of a sequence stays in step) and min is returned.
double rand_real_range(route_engine& engine, double min, double max);

}  // namespace fish_space

/*
 * Moves a fish along its route in fixed time steps. advanceTo cuts the elapsed time into steps and
 * hands each to the kind's update, which moves the position. Segment routes carry speed, heading
 * and time left from step to step and can switch segment inside one; the offset route drives an
 * inner table route first and then adds its own wandering offset. The constructors here also
 * record the parameter list from which the route can be rebuilt.
 */
#include "common/fish/routes.h"

#include "common/fish/route_param.h"

namespace fish_space {
namespace {

constexpr float kFullCircle = 360.0f;
// The wander: cruise at half the table speed, ramp over half a second (factor rate 2/s),
// brake with a quarter second of table-speed travel left, never below a tenth.
constexpr float kWanderSpeedShare = 0.5f;
constexpr float kWanderRampRate = 2.0f;
constexpr float kWanderBrakeTime = 0.25f;
constexpr float kWanderMinFactor = 0.1f;
constexpr int kWanderTargetDegrees = 360;

float headingInTurn(float heading) { return heading < 0.0f ? heading + kFullCircle : heading; }

}  // namespace

BaseRoute::BaseRoute(const logic_pos& position, const logic_pos& velocity)
    : mPosition(position), mVelocity(velocity), mAngle(vector_to_degree(velocity)) {
  mRouteParam = route_param::encode(route_param::Line{position, velocity});
}

bool BaseRoute::isFinished() const { return true; }

void BaseRoute::update(float dt) { mPosition += mVelocity * dt; }

void BaseRoute::advanceTo(float t) {
  if (!(t > mReached)) return;
  float d = t - mReached;
  mReached = t;
  if (d > kMaxReplay) d = kMaxReplay;
  // kStep as a double lies just above 0.1, so a remainder of exactly one step is still driven.
  // From 0 to 0.25 two steps run, and the last 0.05 s is not made up by a later call.
  while (static_cast<double>(d) > 0.1) {
    heartbeat(kStep);
    d -= kStep;
  }
}

bool SegmentRoute::isFinished() const { return mSpeed == 0.0f && mDurationLeft == 0.0f; }

void SegmentRoute::setSegment(int index) {
  mSegment = index;
  const std::span<const RoutePoint> points = segments();
  if (index < 0 || static_cast<std::size_t>(index) >= points.size()) {
    mEnded = true;
    return;
  }
  const RoutePoint& p = points[static_cast<std::size_t>(index)];
  mGradientLeft = p.Gradient;
  mDurationLeft = p.Duration;
  if (mGradientLeft > 0.0f) {
    // The turn starts from the current heading and takes no shorter way round: 350 to 10 in 2 s
    // goes back at 170 degrees per second.
    mHeadingRate = (p.Ratotion - mHeading) / mGradientLeft;
    mSpeedRate = (p.Speed - mSpeed) / mGradientLeft;
  } else {
    mHeadingRate = 0.0f;
    mSpeedRate = 0.0f;
    mSpeed = p.Speed;
    mHeading = p.Ratotion;
    mVelocity = degree_to_vector(mHeading) * mSpeed;
    mAngle = mHeading;
  }
}

void SegmentRoute::update(float dt) {
  if (mSegment == -1) setSegment(0);
  if (mEnded) return;
  if (mGradientLeft > 0.0f) {
    mGradientLeft -= dt;
    if (mGradientLeft <= 0.0f) {
      const RoutePoint& p = segments()[static_cast<std::size_t>(mSegment)];
      // Takes the exact targets, so rounding in the summed rates does not carry over.
      mSpeed = p.Speed;
      mHeading = p.Ratotion;
    } else {
      mSpeed += mSpeedRate * dt;
      mHeading += mHeadingRate * dt;
    }
    mVelocity = degree_to_vector(mHeading) * mSpeed;
    mAngle = mHeading;
  }
  if (mDurationLeft > 0.0f) {
    if (mDurationLeft > dt) {
      mDurationLeft -= dt;
      mPosition += mVelocity * dt;
    } else {
      mPosition += mVelocity * mDurationLeft;
      const float rest = dt - mDurationLeft;
      setSegment(mSegment + 1);
      // With 0.05 s left, a 0.1 s step spends half here and half on the next segment, which may
      // end in turn; after the last one the rest is dropped.
      update(rest);
    }
  } else {
    // A Duration of 0 has no end: update stays on this segment until setSegment is called from
    // elsewhere.
    mPosition += mVelocity * dt;
  }
}

AdvancedRoute::AdvancedRoute(const RouteData& data) : mRouteData(&data) {
  mPosition.set(data.getStartPosX(), data.getStartPosY());
  mLife = data.getLifeTime();
  setSegment(0);
  mRouteParam = route_param::encode(route_param::Table{data.getID()});
}

void CustomRoute::setStart(const logic_pos& position, float heading, float speed) {
  mPosition = position;
  mAngle = heading;
  mHeading = heading;
  mSpeed = speed;
}

OffsetRoute::OffsetRoute(const RouteData& data, const logic_pos& offset, int radius, int seed)
    : mInner(data), mOffset(offset), mRadius(radius) {
  mEngine.seed(seed);
  mLife = mInner.getLifeTime();
  mAngle = headingInTurn(mInner.getAngle());
  mPosition = mInner.getPosition() + mOffset;
  retarget();
  mRouteParam = route_param::encode(route_param::Offset{data.getID(), offset, radius, seed});
}

void OffsetRoute::retarget() {
  const int k = rand_int_range(mEngine, 0, kWanderTargetDegrees);
  mTarget = logic_pos::from_angle(static_cast<float>(k)) * static_cast<float>(mRadius);
  const logic_pos way = mTarget - mOffset;
  mDistance = way.length();
  mTravelled = 0.0f;
  // Holds only the direction; update supplies the step length.
  mVelocity = way.get_normalized();
  mState = kAccelerating;
  mFactor = 0.0f;
}

void OffsetRoute::update(float dt) {
  // Without motion the heading would be taken from a zero vector and jump to 90.
  if (dt == 0.0f) return;
  mInner.heartbeat(dt);
  mEnded = mInner.hasEnded();
  if (static_cast<float>(mRadius) == 0.0f) {
    mPosition = mInner.getPosition() + mOffset;
    mAngle = mInner.getAngle();
    return;
  }
  float step = mInner.getSpeed() * kWanderSpeedShare * dt;
  if (mState == kAccelerating) {
    mFactor += kWanderRampRate * dt;
    if (mFactor >= 1.0f) {
      mState = kCruising;
      mFactor = 1.0f;
    }
    step *= mFactor;
  } else if (mState == kBraking) {
    mFactor -= kWanderRampRate * dt;
    if (mFactor < kWanderMinFactor) mFactor = kWanderMinFactor;
    step *= mFactor;
  }
  mTravelled += step;
  if (mTravelled >= mDistance) {
    // The offset must be at the target before retarget measures the next way from it; the
    // overshoot is dropped.
    mOffset = mTarget;
    retarget();
  } else {
    mOffset += mVelocity * step;
    // At table speed 100 braking starts with 25 units left; the floor of a tenth keeps the steps
    // from shrinking to nothing short of the target.
    if (mState != kBraking && static_cast<double>(mInner.getSpeed() * kWanderBrakeTime) >=
                                  static_cast<double>(mDistance - mTravelled)) {
      mState = kBraking;
    }
  }
  const logic_pos old = mPosition;
  mPosition = mInner.getPosition() + mOffset;
  mAngle = headingInTurn(vector_to_degree(mPosition - old));
}

}  // namespace fish_space

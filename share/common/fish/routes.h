// Fish routes: the motion law of one fish, asked where the fish is after a given time.
// Five kinds, numbered by the first value of their parameter list (route_param.h):
//   1 BaseRoute      straight line at constant velocity
//   2 AdvancedRoute  a table route: segments of a RouteData owned by RouteMgr
//   3, 4 CustomRoute segments built by RouteMgr's factories (an arc; wait, move, stop)
//   5 OffsetRoute    a table route shifted by an offset, with a slow random wander
// Kinds 2 to 4 share SegmentRoute, the one segment-following motion. The client runs the
// same model, so positions are advanced only in fixed 0.1 s steps (advanceTo) and every
// float operation keeps its order. Made by RouteMgr, owned by a fish through shared
// pointers; game thread only.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "common/fish/logic_pos.h"
#include "common/fish/route_data.h"
#include "common/fish/route_math.h"
#include "common/fish/route_param.h"

namespace fish_space {

class BaseRoute {
 public:
  static constexpr float kStep = 0.1f;
  // The most time one advanceTo replays; the rest is skipped.
  static constexpr float kMaxReplay = 60.0f;
  static constexpr float kDefaultLife = 60.0f;

  // Kind 1: from `position` at constant `velocity`, heading vector_to_degree(velocity).
  BaseRoute(const logic_pos& position, const logic_pos& velocity);
  virtual ~BaseRoute() = default;
  BaseRoute(const BaseRoute&) = delete;
  BaseRoute& operator=(const BaseRoute&) = delete;

  // Kind 1: always true. Segment kinds: speed and time left in the segment both 0.
  // Independent of hasEnded.
  virtual bool isFinished() const;
  // The kind's motion for dt seconds.
  virtual void update(float dt);

  void heartbeat(float dt) { update(dt); }
  // Advances to absolute route time t in 0.1 s steps: nothing when t is not later than
  // the time reached (NaN included); at most 60 s are replayed, the rest below one step
  // is dropped, and the time reached becomes t.
  void advanceTo(float t);
  void advance(float t) { advanceTo(t); }

  bool hasEnded() const { return mEnded; }
  const logic_pos& getPosition() const { return mPosition; }
  const logic_pos& getVelocity() const { return mVelocity; }
  float getAngle() const { return mAngle; }
  float getReached() const { return mReached; }
  float getLifeTime() const { return mLife; }
  void setLifeTime(float seconds) { mLife = seconds; }
  const RouteParamList& getRouteParam() const { return mRouteParam; }
  void setRouteParam(const RouteParamList& param) { mRouteParam = param; }
  void pushParam(float value) { mRouteParam.push_back(value); }
  void pushParam(const logic_pos& value) { pushParam(value.x); pushParam(value.y); }

 protected:
  // For the other kinds: at (0, 0), standing, heading 90, no parameters.
  BaseRoute() = default;

  bool mEnded = false;
  logic_pos mPosition;
  logic_pos mVelocity;
  float mAngle = 90.0f;
  float mLife = kDefaultLife;
  float mReached = 0.0f;
  RouteParamList mRouteParam;
};

// Follows a list of RoutePoint segments: within a gradient, speed and heading move
// linearly to the segment's values; a step that crosses the end of a segment drives the
// rest of the step on the next one (or stops, once the list has run out: ended).
class SegmentRoute : public BaseRoute {
 public:
  bool isFinished() const override;
  void update(float dt) override;

  // Enters segment i; past the last one the route ends and nothing else changes.
  void setSegment(int index);
  float getSpeed() const { return mSpeed; }
  float getHeading() const { return mHeading; }
  int getSegment() const { return mSegment; }

 protected:
  SegmentRoute() = default;
  virtual std::span<const RoutePoint> segments() const = 0;

  float mSpeed = 0.0f;
  float mHeading = 0.0f;
  float mSpeedRate = 0.0f;
  float mHeadingRate = 0.0f;
  float mGradientLeft = 0.0f;
  float mDurationLeft = 0.0f;
  // -1 until the first segment is entered (CustomRoute enters it on its first update).
  int mSegment = -1;
};

// Kind 2: the segments of a table route, from its start point; life = its LifeTime.
// `data` belongs to RouteMgr's table and must outlive the route.
class AdvancedRoute final : public SegmentRoute {
 public:
  explicit AdvancedRoute(const RouteData& data);
  const RouteData& getRouteData() const { return *mRouteData; }

 protected:
  std::span<const RoutePoint> segments() const override { return mRouteData->getPoints(); }

 private:
  const RouteData* mRouteData;
};

// Kinds 3 and 4: segments added by the factory, which also sets the start state and the
// parameter list; the first segment is entered on the first update. Life 60 until set.
// The segments are held in place (kMaxSegments, the most a factory adds).
class CustomRoute final : public SegmentRoute {
 public:
  static constexpr std::size_t kMaxSegments = 4;

  CustomRoute() = default;
  void setStart(const logic_pos& position, float heading, float speed);
  // Requires fewer than kMaxSegments segments; a segment past them is dropped.
  void addSegment(const RoutePoint& point) {
    if (mSegmentCount < kMaxSegments) mSegments[mSegmentCount++] = point;
  }
  void nextSegment() { setSegment(mSegment + 1); }

 protected:
  std::span<const RoutePoint> segments() const override { return {mSegments.data(), mSegmentCount}; }

 private:
  std::array<RoutePoint, kMaxSegments> mSegments{};
  std::size_t mSegmentCount = 0;
};

// Kind 5: a table route plus an offset that wanders towards random targets on the circle
// of `radius` (0: no wander, no further draws): it speeds up over half a second, cruises
// at half the table route's speed, brakes near the target. The heading is that of the
// actual motion. The rand48 engine is the route's own, seeded with `seed` (the fish's
// instance id), so the client draws the same targets.
class OffsetRoute final : public BaseRoute {
 public:
  OffsetRoute(const RouteData& data, const logic_pos& offset, int radius, int seed);

  bool isFinished() const override { return mInner.isFinished(); }
  void update(float dt) override;
  // Draws the next wander target (one draw) and starts accelerating towards it.
  void retarget();
  const logic_pos& getOffset() const { return mOffset; }
  // The route's own engine, for observers that check the draw sequence.
  const route_engine& getEngine() const { return mEngine; }

 private:
  enum State { kAccelerating = 1, kCruising = 2, kBraking = 3 };

  AdvancedRoute mInner;
  logic_pos mOffset;
  logic_pos mTarget;
  int mRadius;
  float mTravelled = 0.0f;
  float mDistance = 0.0f;
  float mFactor = 0.0f;
  int mState = kAccelerating;
  route_engine mEngine;
};

}  // namespace fish_space

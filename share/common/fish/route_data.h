// RouteData: one table route of "RouteDataCFG.xml" (start point, life, segment list),
// and RoutePoint, one segment of a route. Records held by value in RouteMgr's table and
// by the routes that build their own segments; game thread only.
#pragma once

#include <cstddef>
#include <vector>

namespace fish_space {

// One segment: driven at `Speed` along heading `Ratotion` (degrees); speed and heading
// change from their previous values over `Gradient` seconds (0 or less: at once); the
// segment lasts `Duration` seconds (0 or less: for ever).
struct RoutePoint {
  float Speed = 0.0f;
  float Ratotion = 0.0f;
  float Gradient = 0.0f;
  float Duration = 0.0f;
};

class RouteData {
 public:
  static constexpr int kDefaultId = 1;

  int getID() const { return mID; }
  float getStartPosX() const { return mStartPosX; }
  float getStartPosY() const { return mStartPosY; }
  float getLifeTime() const { return mLifeTime; }
  const std::vector<RoutePoint>& getPoints() const { return mPoints; }

  void setID(int id) { mID = id; }
  void setStartPosX(float x) { mStartPosX = x; }
  void setStartPosY(float y) { mStartPosY = y; }
  void setStartPos(float x, float y) { mStartPosX = x; mStartPosY = y; }
  void setLifeTime(float seconds) { mLifeTime = seconds; }

  void addPoint(const RoutePoint& point) { mPoints.push_back(point); }
  std::size_t getPointCount() const { return mPoints.size(); }
  // The point at `index`; an all-zero point past the end.
  RoutePoint getPoint(std::size_t index) const { return index < mPoints.size() ? mPoints[index] : RoutePoint{}; }
  // Replaces the point at `index`; ignored past the end.
  void setPoint(std::size_t index, const RoutePoint& point) {
    if (index < mPoints.size()) mPoints[index] = point;
  }
  // Back to a new record: ID 1, start (0, 0), no points, life 0.
  void reset() { *this = RouteData(); }

 private:
  int mID = kDefaultId;
  float mStartPosX = 0.0f;
  float mStartPosY = 0.0f;
  std::vector<RoutePoint> mPoints;
  float mLifeTime = 0.0f;
};

}  // namespace fish_space

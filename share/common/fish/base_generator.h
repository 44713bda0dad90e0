// Fish-group generators: a generator releases a group of fish in a fixed formation and
// rhythm, described by one Fish_GeneratorCFG row ("Type" the kind 1 to 10, "Param" its
// numbers). Its owner (the scene's generator manager, the robots' mirror of the scene)
// creates it with GeneratorMgr::create, gives it a block of instance ids (setStartId),
// ticks it until isFinished and destroys it; every fish goes to the owner through the
// GeneratorMgr listener with its id, kind and route. The client builds the same
// generator from its row id, start id, route id and position, so ids, routes and draws
// come out identical on both sides. Game thread only.
#pragma once

#include <memory>
#include <vector>

#include "common/fish/logic_pos.h"
#include "common/fish/routemgr.h"

namespace fish_space {

class BaseGenerator;
using GeneratorPtr = std::unique_ptr<BaseGenerator>;

// The owner's side: receives each released fish; also the factory of the generators.
class GeneratorMgr {
 public:
  virtual ~GeneratorMgr() = default;
  // A fish released by a generator; `route` may be empty (an unknown RouteData ID).
  virtual void onCreateFish(int instanceId, int fishKind, RoutePtr route) = 0;

  // The generator of Fish_GeneratorCFG row `rowId`, releasing to `listener` (not owned,
  // must outlive it); `routeId` is its RouteData ID unless its "Param" names one. Null
  // for an unknown row, a "Type" outside 1 to 10, or a kind-10 row whose schedule names
  // the row itself, directly or through other rows (logged).
  static GeneratorPtr create(int rowId, int routeId, GeneratorMgr* listener);
  static void destroyGenerator(GeneratorPtr generator) { generator.reset(); }
};

// The base of the ten kinds. Keeps its row's id and "Param" by value: a table reload
// replaces the rows. Calling order: create, setStartId (first id of a block of
// getRemaining ids), optionally setGroupId / setStartPos / fastForward, then heartbeat
// once per tick until isFinished.
class BaseGenerator {
 public:
  static constexpr float kFarAway = -10000.0f;

  BaseGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener);
  virtual ~BaseGenerator() = default;
  BaseGenerator(const BaseGenerator&) = delete;
  BaseGenerator& operator=(const BaseGenerator&) = delete;

  // Takes a new generator to age t without releasing fish, moving next_id past the fish
  // already released elsewhere. The base (kinds that release everything at once) marks
  // the generator finished.
  virtual void fastForward(float t);
  // Base: nothing left to release.
  virtual bool isFinished() const { return mRemaining <= 0; }
  virtual void setStartPos(const logic_pos& position) { mStartPos = position; }

  // The kind's work for one tick; the kinds do nothing once finished.
  virtual void update(float dt) = 0;
  // elapsed += dt, then the kind's update.
  void heartbeat(float dt);

  int getGeneratorId() const { return mGeneratorId; }
  const std::vector<int>& getParam() const { return mParam; }
  float getElapsed() const { return mElapsed; }
  int getRemaining() const { return mRemaining; }
  void setRemaining(int remaining) { mRemaining = remaining; }
  int getGroupId() const { return mGroupId; }
  void setGroupId(int groupId) { mGroupId = groupId; }
  int getStartId() const { return mStartId; }
  int getNextId() const { return mNextId; }
  // Both the block's first id and the next fish's id.
  void setStartId(int id) { mStartId = id; mNextId = id; }
  const logic_pos& getStartPos() const { return mStartPos; }
  int getRouteId() const { return mRouteId; }
  void setRouteId(int routeId) { mRouteId = routeId; }

 protected:
  // Releases one fish: the next id, the listener told, one fewer remaining.
  void emitFish(int fishKind, RoutePtr route);
  GeneratorMgr* listener() const { return mListener; }
  static const RouteMgr& routes() { return *RouteMgr::getInstance(); }

  int mGeneratorId;
  std::vector<int> mParam;
  int mGroupId = 0;
  int mNextId = 0;
  int mRemaining = 0;
  GeneratorMgr* mListener;
  float mElapsed = 0.0f;
  logic_pos mStartPos{kFarAway, kFarAway};
  int mRouteId = 0;
  int mStartId = 0;
};

}  // namespace fish_space

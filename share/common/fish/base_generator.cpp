/*
 * Keeps the bookkeeping that the fish generators share: elapsed time, the next instance id and the
 * number of fish left to release.
 */
#include "common/fish/base_generator.h"

#include <utility>

namespace fish_space {

BaseGenerator::BaseGenerator(int generatorId, std::vector<int> param, GeneratorMgr* listener)
    : mGeneratorId(generatorId), mParam(std::move(param)), mListener(listener) {}

void BaseGenerator::fastForward(float t) {
  mElapsed = t;
  mRemaining = 0;
}

void BaseGenerator::heartbeat(float dt) {
  mElapsed += dt;
  update(dt);
}

void BaseGenerator::emitFish(int fishKind, RoutePtr route) {
  const int id = mNextId;
  mNextId += 1;
  // Without a listener the route is dropped, but id and count still move on.
  if (mListener) mListener->onCreateFish(id, fishKind, std::move(route));
  mRemaining -= 1;
}

}  // namespace fish_space

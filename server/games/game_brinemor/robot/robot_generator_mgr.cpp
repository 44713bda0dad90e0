/*
 * Starts fish generators and moves them on by whatever part of a step the freeze leaves; the fish
 * they release come back through onCreateFish and go straight to the scene's fish manager.
 */
#include "game_brinemor/robot/robot_generator_mgr.h"

#include "game_brinemor/robot/robot_scene.h"

namespace fish_space {

void robot_generator_mgr::add_generator(int32_t generator_id, int32_t start_id, int32_t route_id) {
  start(GeneratorMgr::create(generator_id, route_id, this), start_id);
}

void robot_generator_mgr::add_generator_at(int32_t generator_id, int32_t start_id, const logic_pos& position) {
  GeneratorPtr generator = GeneratorMgr::create(generator_id, kPositionFallbackRoute, this);
  if (generator) generator->setStartPos(position);
  start(std::move(generator), start_id);
}

void robot_generator_mgr::start(GeneratorPtr generator, int32_t start_id) {
  if (!generator) return;
  // The first id must be set before the generator joins the list, or its fish would not carry the
  // table's ids.
  generator->setStartId(start_id);
  generators_.push_back(std::move(generator));
}

void robot_generator_mgr::onCreateFish(int instanceId, int fishKind, RoutePtr route) {
  scene_->get_fish_mgr().create_fish_on_route(instanceId, fishKind, std::move(route));
}

void robot_generator_mgr::heartbeat(double dt) {
  const double step = robot_thaw_step(freeze_, dt);
  if (step <= 0) return;
  // Erasing shifts the next generator into slot i, so i advances only when nothing was erased: if
  // the second of three finishes, i stays 1 and meets the third.
  for (std::size_t i = 0; i < generators_.size();) {
    generators_[i]->heartbeat(static_cast<float>(step));
    if (generators_[i]->isFinished()) {
      generators_.erase(generators_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

}  // namespace fish_space

/*
 * Moves a mirrored fish along its route and turns each new position into the entered and dead
 * flags.
 */
#include "game_brinemor/robot/robot_fish.h"

#include "game_brinemor/robot/robot_scene.h"

namespace fish_space {

void robot_fish::init(robot_scene* scene, int32_t id, int32_t kind_id, RoutePtr route) {
  scene_ = scene;
  id_ = id;
  kind_id_ = kind_id;
  route_ = std::move(route);
  // The route must be stored first, because set_position asks it whether it has finished or ended.
  set_position(route_->getPosition());
  cfg_ = Fish_FishCFG::instance()->getData(kind_id_);
  radius_ = cfg_ ? cfg_->mRadius : kRadiusWithoutRow;
}

void robot_fish::update(double dt) {
  elapsed_ += dt;
  route_->heartbeat(static_cast<float>(dt));
  set_position(route_->getPosition());
}

void robot_fish::set_position(const logic_pos& position) {
  position_ = position;
  const bool on_screen = robot_scene::in_screen(position_, 0.0f);
  // A fish that enters on this call is not tested for having left until the next one.
  if (!entered_) {
    entered_ = on_screen;
  } else if (route_->isFinished() && !on_screen) {
    dead_ = true;
  }
  if (route_->hasEnded()) dead_ = true;
}

void robot_fish::reload_cfg() { cfg_ = Fish_FishCFG::instance()->getData(kind_id_); }

}  // namespace fish_space

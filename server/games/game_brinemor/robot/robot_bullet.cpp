/*
 * Flies one robot shot step by step and reports the fish it reaches through its scene. Each update
 * steers, moves, bounces and then tests for a hit; a hit sends the message, opens the net if there
 * is one and marks the bullet dead. A homing bullet that loses its fish turns into a straight one
 * for its last moments.
 */
#include "game_brinemor/robot/robot_bullet.h"

#include <vector>

#include "common/fish/route_math.h"
#include "game_brinemor/robot/robot_scene.h"

namespace fish_space {

void robot_bullet::init(robot_scene* scene, int32_t id, int32_t kind, uint32_t robot_id, const logic_pos& start,
                        float angle, bool violent, int32_t target_fish_id) {
  scene_ = scene;
  id_ = id;
  kind_ = kind;
  robot_id_ = robot_id;
  target_ = target_fish_id;
  position_ = start;
  cfg_ = Fish_BulletCFG::instance()->getData(kind);
  const float speed = cfg_ ? static_cast<float>(cfg_->mSpeed) : 0.0f;
  velocity_ = degree_to_vector(angle) * (speed * (violent ? kViolentSpeedFactor : 1.0f));
  if (cfg_ && cfg_->mBulletType == kNetBulletType) life_ = target_ == -1 ? kStraightNetLife : kLife;
}

void robot_bullet::update(double dt) {
  if (dead_) return;
  life_ -= dt;
  robot_fish_mgr& fishes = scene_->get_fish_mgr();
  robot_fish_ptr target = target_ != -1 ? fishes.get_fish(target_) : robot_fish_ptr();
  if (target && target->has_entered()) {
    // Multiplying the new direction by the old length keeps the speed.
    velocity_ = (target->get_pos() - position_).get_normalized() * velocity_.length();
  }
  const float step = static_cast<float>(dt);
  const logic_pos before = position_;
  position_ += velocity_ * step;
  // The step is redone from the old position with the flipped velocity: from x = 5 at -100 per
  // second, a 0.1 s step reaches -5, so the bullet ends at 15.
  if (!robot_scene::in_screen(position_, 0.0f)) {
    if (position_.x < 0.0f || position_.x > robot_scene::kScreenWidth) velocity_.x = -velocity_.x;
    if (position_.y < 0.0f || position_.y > robot_scene::kScreenHeight) velocity_.y = -velocity_.y;
    position_ = before + velocity_ * step;
  }
  const float radius = cfg_ ? cfg_->mRadius : 0.0f;
  // While homing, other fish and the remaining life are not tested.
  if (target_ != -1) {
    if (target && target->has_entered()) {
      if (target->get_pos().distance_sq(position_) <= radius * radius) hit(target_);
    } else {
      target_ = -1;
      life_ = kLostTargetLife;
    }
    return;
  }
  // Fish come before life, so a bullet can still hit on its last step.
  if (robot_fish_ptr nearest = fishes.find_nearest_fish(position_, radius)) {
    hit(nearest->get_id());
  } else if (life_ < 0) {
    dead_ = true;
  }
}

void robot_bullet::hit(int32_t fish_id) {
  scene_->send_hit_fish(robot_id_, id_, fish_id);
  explode();
  dead_ = true;
}

void robot_bullet::explode() {
  if (!cfg_ || cfg_->mBulletType != kNetBulletType) return;
  const float net_radius = static_cast<float>(cfg_->mNetSize / 2);
  std::vector<robot_fish_ptr>& caught = scene_->net_caught();
  std::vector<int32_t>& taken = scene_->net_taken();
  taken.clear();
  scene_->get_fish_mgr().find_fishes_in_circle(position_, net_radius, caught);
  for (const robot_fish_ptr& fish : caught) {
    if (static_cast<int32_t>(taken.size()) >= cfg_->mNetHitCount) break;
    if (fish->can_net_hit()) taken.push_back(fish->get_id());
  }
  // Sent even when no fish was taken.
  scene_->send_hit_fishs(kNetHitType, robot_id_, id_, taken);
  // Drops the references, so the shared buffer keeps no fish alive.
  caught.clear();
}

}  // namespace fish_space

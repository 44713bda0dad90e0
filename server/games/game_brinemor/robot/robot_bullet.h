// robot_bullet: the robot side's own flight of one robot shot, to find the fish it reaches
// and send the hit a client would send. A homing bullet (with a target fish) turns toward
// its fish once the fish has entered the screen; a straight one flies on, bouncing off
// the edges of the robot screen. A net bullet (BulletType 1) also reports the fish of its
// net. Pooled; owned by its scene's bullet map. Game thread only.
#pragma once

#include <cstdint>

#include "common/fish/logic_pos.h"
#include "game_brinemor/tables/fish_bulletcfg.h"
#include "sshare/frame/enable_obj_pool.h"

namespace fish_space {

class robot_scene;

class robot_bullet : public EnableObjPool<robot_bullet> {
 public:
  static constexpr int32_t kNetBulletType = 1;
  static constexpr int32_t kNetHitType = 3;
  static constexpr double kLife = 10.0;
  static constexpr double kStraightNetLife = 3.0;
  // What a homing bullet has left once its target is gone or not yet on screen.
  static constexpr double kLostTargetLife = 0.5;
  static constexpr float kViolentSpeedFactor = 1.3f;

  // Requires a Fish_BulletCFG row of `kind` (the scene has checked it).
  void init(robot_scene* scene, int32_t id, int32_t kind, uint32_t robot_id, const logic_pos& start, float angle,
            bool violent, int32_t target_fish_id);
  // One step: turn toward the target, move, bounce, hit test.
  void update(double dt);
  // The net of a net bullet: 10108 with hit type 3 and the net-hittable fish it catches.
  void explode();
  bool is_dead() const { return dead_; }

  int32_t get_id() const { return id_; }
  int32_t get_target() const { return target_; }
  const logic_pos& get_pos() const { return position_; }
  const logic_pos& get_velocity() const { return velocity_; }
  double get_life() const { return life_; }
  // For the tests of flight: place and aim the bullet.
  void set_motion(const logic_pos& position, const logic_pos& velocity) {
    position_ = position;
    velocity_ = velocity;
  }

 private:
  void hit(int32_t fish_id);

  int32_t id_ = 0;
  int32_t kind_ = 0;
  uint32_t robot_id_ = 0;
  int32_t target_ = -1;
  const Fish_BulletCFGData* cfg_ = nullptr;
  logic_pos position_;
  logic_pos velocity_;
  robot_scene* scene_ = nullptr;
  double life_ = kLife;
  bool dead_ = false;
};

using robot_bullet_ptr = boost::shared_ptr<robot_bullet>;

}  // namespace fish_space

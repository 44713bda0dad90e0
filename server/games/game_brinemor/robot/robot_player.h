// robot_player: the aiming and shooting of one server robot, whose player sits at a table
// like any other. Several times a second it decides, in its scene's step, whether the
// robot may shoot, which fish it aims at (a straight shot at the best fish near its
// seat), whether it locks a fish (a VIP robot, now and then: homing shots), and fires
// through its scene, which sends the shot as a client would. Pooled; game thread only.
#pragma once

#include <cstdint>

#include "common/fish/logic_pos.h"
#include "game_brinemor/robot/robot_fish.h"
#include "sshare/frame/enable_obj_pool.h"

namespace fish_space {

class robot_scene;

class robot_player : public EnableObjPool<robot_player> {
 public:
  static constexpr int32_t kDefaultBulletKind = 1;
  // Seconds until the next pick of a target, after an aim and after a lock try.
  static constexpr float kAimSeconds = 2.0f;
  static constexpr float kLockSeconds = 10.0f;
  // A VIP robot tries to lock when a draw of 0 to 100 is at least this.
  static constexpr int kLockDrawFrom = 80;
  // The shot cooldown, drawn from [kCooldownMin, kCooldownMax).
  static constexpr double kCooldownMin = 0.2;
  static constexpr double kCooldownMax = 0.5;
  // An aimed fish is shot at while its y lies in [kAimMinY, kAimMaxY].
  static constexpr float kAimMinY = 40.0f;
  static constexpr float kAimMaxY = 720.0f;
  // The half-size of the search box before a seat.
  static constexpr float kSearchReach = 320.0f;
  // Seats whose y lies below this search downward (toward +y).
  static constexpr float kUpperSeatsBelowY = 480.0f;

  // Takes the bullet kind of the first Fish_TurretSetCFG row (ascending ID) of the turret
  // id whose rate range holds the rate (both ends included); kind 1 without one.
  void init(uint32_t player_id, int32_t turret_rate, int32_t turret_id, int32_t seat_index, int32_t vip);
  // Seats 0 to 3; any other index is seat 0.
  void set_seat_pos(int32_t seat_index);
  void set_scene(robot_scene* scene) { scene_ = scene; }
  robot_scene* get_scene() const { return scene_; }

  // One step: timers, then (when it may fire) a new target when the aim timer ran out,
  // and a shot at the locked or aimed fish.
  void heartbeat(double dt);
  // The scene is active, the robot's player is in the lobby and not leaving, its gold
  // covers the rate (else its leave flag is set), and the cooldown is over.
  bool can_fire();
  void fire_step();
  // Locks a random fish of layer 3 or more inside the screen's inner rectangle (10109
  // when one is locked); the aim timer becomes 10 s in any case.
  void lock_fish();
  // Aims at the highest-layer fish of the search box before the seat; the aim timer
  // becomes 2 s.
  void pick_random_target();
  void fire_at(const robot_fish_ptr& fish, bool locked);

  uint32_t get_player_id() const { return player_id_; }
  int32_t get_turret_rate() const { return turret_rate_; }
  int32_t get_bullet_kind() const { return bullet_kind_; }
  int32_t get_vip() const { return vip_; }
  const logic_pos& get_seat_pos() const { return seat_pos_; }
  float get_cooldown() const { return cooldown_; }
  float get_aim_timer() const { return aim_timer_; }
  int32_t get_aimed_fish() const { return aimed_fish_; }
  int32_t get_locked_fish() const { return locked_fish_; }
  // For the tests of targeting.
  void set_aimed_fish(int32_t id) { aimed_fish_ = id; }
  void set_locked_fish(int32_t id) { locked_fish_ = id; }
  void set_timers(float aim, float cooldown) {
    aim_timer_ = aim;
    cooldown_ = cooldown;
  }

 private:
  robot_scene* scene_ = nullptr;
  uint32_t player_id_ = 0;
  int32_t turret_rate_ = 0;
  int32_t turret_id_ = 0;
  int32_t bullet_kind_ = kDefaultBulletKind;
  int32_t vip_ = 0;
  logic_pos seat_pos_;
  float cooldown_ = 0.0f;
  float aim_timer_ = 0.0f;
  int32_t aimed_fish_ = -1;
  int32_t locked_fish_ = -1;
};

using robot_player_ptr = boost::shared_ptr<robot_player>;

}  // namespace fish_space

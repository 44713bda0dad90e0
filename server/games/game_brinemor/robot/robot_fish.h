// robot_fish: one fish of a robot scene's mirror, on the same kind of route as the table's
// fish and under the table's instance id. Its route moves by every step it is given, so
// that after its elapsed time the mirrored fish stands where the table's route, advanced
// to that time, puts the table's fish. It counts as entered once it has been inside
// the robot screen, and is to be dropped when, having entered, it is off screen and its
// route lets it go, or when its route has ended. Pooled; owned by its fish manager's map.
// Game thread only.
#pragma once

#include <cstdint>

#include "common/fish/routemgr.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "sshare/frame/enable_obj_pool.h"

namespace fish_space {

class robot_scene;

class robot_fish : public EnableObjPool<robot_fish> {
 public:
  // The radius of a kind without a Fish_FishCFG row.
  static constexpr float kRadiusWithoutRow = 100.0f;

  // Takes the route's position (through set_position) and the kind's row and radius.
  void init(robot_scene* scene, int32_t id, int32_t kind_id, RoutePtr route);
  // Adds dt to the fish's elapsed time, moves the route on by dt, then takes the route's
  // position.
  void update(double dt);
  // Stores the position, then updates the entered and dead flags.
  void set_position(const logic_pos& position);
  // Looks the kind's row up again (it may be gone); the radius stays.
  void reload_cfg();

  int32_t get_id() const { return id_; }
  int32_t get_kind_id() const { return kind_id_; }
  const logic_pos& get_pos() const { return position_; }
  double get_elapsed() const { return elapsed_; }
  float get_radius() const { return radius_; }
  bool has_entered() const { return entered_; }
  bool is_dead() const { return dead_; }
  // The row's Layer; -1 without a row.
  int32_t get_layer() const { return cfg_ ? cfg_->mLayer : -1; }
  // The row's CanNetHit; false without a row.
  bool can_net_hit() const { return cfg_ && cfg_->mCanNetHit; }
  // The row's ID; 0 without a row.
  int32_t get_kind_cfg_id() const { return cfg_ ? cfg_->mID : 0; }
  const Fish_FishCFGData* get_cfg() const { return cfg_; }

 private:
  int32_t id_ = 0;
  int32_t kind_id_ = 0;
  const Fish_FishCFGData* cfg_ = nullptr;
  logic_pos position_;
  float radius_ = kRadiusWithoutRow;
  RoutePtr route_;
  double elapsed_ = 0.0;
  robot_scene* scene_ = nullptr;
  bool entered_ = false;
  bool dead_ = false;
};

using robot_fish_ptr = boost::shared_ptr<robot_fish>;

}  // namespace fish_space

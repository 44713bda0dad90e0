// robot_fish_mgr: the fish of one robot scene, by instance id, with the queries that the
// robots and their bullets ask (every query walks the fish in ascending id; no spatial
// index) and the fish freeze. Owned by its scene; game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game_brinemor/robot/robot_fish.h"
#include "game_brinemor/robot/robot_id_map.h"

namespace fish_space {

class robot_fish_mgr {
 public:
  using fish_map = robot_id_map<int32_t, robot_fish_ptr>;
  // The lowest Layer that pick_fish_in_rect (the robots' lock) takes.
  static constexpr int32_t kLockLayer = 3;

  explicit robot_fish_mgr(robot_scene* scene) : scene_(scene) {}
  virtual ~robot_fish_mgr() = default;
  robot_fish_mgr(const robot_fish_mgr&) = delete;
  robot_fish_mgr& operator=(const robot_fish_mgr&) = delete;

  // A fish on a new table route; nothing for an unknown route id.
  void create_fish(int32_t id, int32_t kind_id, int32_t route_id);
  // A fish on the given route. An id already held keeps its fish: the new one is dropped
  // and the broken invariant is logged.
  void create_fish_on_route(int32_t id, int32_t kind_id, RoutePtr route);
  // The fish, or empty.
  robot_fish_ptr get_fish(int32_t id) const;
  void remove_fish(int32_t id);
  // Every fish whose get_kind_cfg_id is `kind` (a fish without a row is kind 0).
  void remove_fishes_of_kind(int32_t kind);
  // Every fish for which `drop` answers true.
  template <class Drop>
  void remove_fishes_if(Drop drop) {
    for (auto it = fishes_.begin(); it != fishes_.end();) it = drop(*it->second) ? fishes_.erase(it) : std::next(it);
  }
  void clear() { fishes_.clear(); }
  // Replaces the freeze; no limit.
  void set_freeze(double seconds) { freeze_ = seconds; }
  double get_freeze() const { return freeze_; }
  // A freeze at least dt long takes dt and nothing moves; a shorter one is used up and
  // the fish move the rest of dt. Every fish moves; a dead one is erased at once.
  void heartbeat(double dt);
  void reload_fish_cfg();

  // The fish whose distance to `centre` is below their radius plus `radius`, entered or
  // not, in ascending id.
  void find_fishes_in_circle(const logic_pos& centre, float radius, std::vector<robot_fish_ptr>& out) const;
  // The nearest entered fish strictly within `radius` (the lower id of two as near), or empty.
  robot_fish_ptr find_nearest_fish(const logic_pos& point, float radius) const;
  // The entered fish in the box (bounds included, corners in either order) of the highest
  // layer, the lowest id among equals; or empty.
  robot_fish_ptr pick_fish_in_box(const logic_pos& a, const logic_pos& b) const;
  // The id of an entered fish of layer kLockLayer or more in the rectangle, drawn
  // uniformly; -1 when there is none.
  int32_t pick_fish_in_rect(const logic_pos& a, const logic_pos& b) const;

  const fish_map& get_fishes() const { return fishes_; }

 private:
  robot_scene* scene_;
  fish_map fishes_;
  double freeze_ = 0.0;
  mutable std::vector<int32_t> picks_;  // pick_fish_in_rect's candidates, kept for reuse
};

// The freeze rule of the robot fish and generator managers: the time this step moves,
// 0 when the freeze takes the whole step.
double robot_thaw_step(double& freeze, double dt);

}  // namespace fish_space

/*
 * Keeps a scene's mirrored fish by id, advances them and answers the searches that robots aim and
 * hit with. The heartbeat first spends the freeze time, then moves each fish by what is left of
 * the step and drops the dead ones. Searches walk the whole map; those that pick a target pass
 * over fish that have not entered the screen, while the circle search does not.
 */
#include "game_brinemor/robot/robot_fish_mgr.h"

#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"

namespace fish_space {
namespace {

// The box of two corners in either order, bounds included.
struct robot_box {
  float min_x, min_y, max_x, max_y;
  robot_box(const logic_pos& a, const logic_pos& b)
      : min_x(std::min(a.x, b.x)), min_y(std::min(a.y, b.y)), max_x(std::max(a.x, b.x)), max_y(std::max(a.y, b.y)) {}
  bool holds(const logic_pos& p) const { return p.x >= min_x && p.x <= max_x && p.y >= min_y && p.y <= max_y; }
};

}  // namespace

double robot_thaw_step(double& freeze, double dt) {
  if (freeze <= 0) return dt;
  if (freeze >= dt) {
    freeze -= dt;
    return 0.0;
  }
  const double rest = dt - freeze;
  freeze = 0.0;
  return rest;
}

void robot_fish_mgr::create_fish(int32_t id, int32_t kind_id, int32_t route_id) {
  RoutePtr route = RouteMgr::getInstance()->createAdvancedRoute(route_id);
  if (!route) return;
  create_fish_on_route(id, kind_id, std::move(route));
}

void robot_fish_mgr::create_fish_on_route(int32_t id, int32_t kind_id, RoutePtr route) {
  if (!route) return;
  // A duplicate id keeps the fish already there, and the new route is dropped.
  if (fishes_.count(id)) {
    get_logger()->errorFmt("robot_fish_mgr: m_fishs.find(fish_id) == m_fishs.end() fails for fish %d", id);
    return;
  }
  robot_fish_ptr fish = robot_fish::create();
  if (!fish) return;
  fish->init(scene_, id, kind_id, std::move(route));
  fishes_.emplace(id, std::move(fish));
}

robot_fish_ptr robot_fish_mgr::get_fish(int32_t id) const {
  const auto it = fishes_.find(id);
  return it == fishes_.end() ? robot_fish_ptr() : it->second;
}

void robot_fish_mgr::remove_fish(int32_t id) { fishes_.erase(id); }

void robot_fish_mgr::remove_fishes_of_kind(int32_t kind) {
  // Compares the ID of the fish's row, so a fish without a row counts as kind 0.
  remove_fishes_if([kind](const robot_fish& fish) { return fish.get_kind_cfg_id() == kind; });
}

void robot_fish_mgr::heartbeat(double dt) {
  const double step = robot_thaw_step(freeze_, dt);
  // In a fully frozen step no fish is moved or dropped.
  if (step <= 0) return;
  for (auto it = fishes_.begin(); it != fishes_.end();) {
    it->second->update(step);
    // erase returns the following iterator, which keeps the walk valid after a removal.
    it = it->second->is_dead() ? fishes_.erase(it) : std::next(it);
  }
}

void robot_fish_mgr::reload_fish_cfg() {
  for (auto& [id, fish] : fishes_) fish->reload_cfg();
}

void robot_fish_mgr::find_fishes_in_circle(const logic_pos& centre, float radius,
                                           std::vector<robot_fish_ptr>& out) const {
  out.clear();
  for (const auto& [id, fish] : fishes_) {
    // The two radii add up and the test is strict: a fish of radius 30 and a circle of 50 meet at
    // distance 79, not at 80.
    if (fish->get_pos().distance(centre) < fish->get_radius() + radius) out.push_back(fish);
  }
}

robot_fish_ptr robot_fish_mgr::find_nearest_fish(const logic_pos& point, float radius) const {
  // The limit shrinks to each closer fish, so at equal distance the first one met stays. The
  // fish's own radius plays no part.
  float limit = radius * radius;
  robot_fish_ptr nearest;
  for (const auto& [id, fish] : fishes_) {
    if (!fish->has_entered()) continue;
    const float d = fish->get_pos().distance_sq(point);
    if (d < limit) {
      limit = d;
      nearest = fish;
    }
  }
  return nearest;
}

robot_fish_ptr robot_fish_mgr::pick_fish_in_box(const logic_pos& a, const logic_pos& b) const {
  const robot_box box(a, b);
  robot_fish_ptr picked;
  for (const auto& [id, fish] : fishes_) {
    if (!fish->has_entered() || !box.holds(fish->get_pos())) continue;
    // The highest layer wins and a tie keeps the earlier fish; one without a row has layer -1.
    if (!picked || fish->get_layer() > picked->get_layer()) picked = fish;
  }
  return picked;
}

int32_t robot_fish_mgr::pick_fish_in_rect(const logic_pos& a, const logic_pos& b) const {
  const robot_box box(a, b);
  // picks_ is scratch space kept between calls, so it must be emptied first.
  picks_.clear();
  for (const auto& [id, fish] : fishes_) {
    if (fish->has_entered() && fish->get_layer() >= kLockLayer && box.holds(fish->get_pos())) picks_.push_back(id);
  }
  // Leaving here also keeps the random range below from becoming 0 to -1.
  if (picks_.empty()) return -1;
  const int index = enable_random<mt19937>::get_instance()->rand(0, static_cast<int>(picks_.size()) - 1);
  return picks_[static_cast<std::size_t>(index)];
}

}  // namespace fish_space

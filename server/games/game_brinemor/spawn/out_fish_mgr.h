// out_fish_mgr: the spawners of one scene. The scene creates it, ticks it after its fish
// and before its generators, and hands it every fish death; the manager passes both to the
// active spawner: the normal one (normal_out_fish) from the start, or the pirate mode
// (pirate_out_fish) after use_pirate until that mode ends by itself. Also the route
// picking and the filling count that both spawners share. Game thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "game_brinemor/spawn/spawn_scene.h"

namespace fish_space {

class normal_out_fish;
class pirate_out_fish;

// A spawner: the scene's tick and the deaths of its fish.
class base_out_fish {
 public:
  virtual void update(double dt) = 0;
  virtual void on_fish_die(int fish_kind) = 0;
  virtual ~base_out_fish() = default;
};

class out_fish_mgr {
 public:
  // Builds both spawners for `scene` (not owned; it outlives the manager) and starts in
  // normal time with the normal spawner active.
  explicit out_fish_mgr(spawn_scene* scene);
  ~out_fish_mgr();
  out_fish_mgr(const out_fish_mgr&) = delete;
  out_fish_mgr& operator=(const out_fish_mgr&) = delete;

  void update(double dt);
  void on_fish_die(int fish_kind);

  normal_out_fish* get_normal_out_fish() const { return normal_.get(); }
  pirate_out_fish* get_pirate_out_fish() const { return pirate_.get(); }
  base_out_fish* get_active() const { return active_; }
  // Starts a large-fish phase of the normal spawner and makes it active.
  void use_normal();
  // The pirate mode (large fish 100); when that row is missing the normal spawner stays
  // (or becomes) active and nothing else changes.
  void use_pirate();

 private:
  spawn_scene* scene_;
  std::unique_ptr<normal_out_fish> normal_;
  std::unique_ptr<pirate_out_fish> pirate_;
  base_out_fish* active_ = nullptr;
};

namespace out_fish_spawn {

// The routes-in-use set is emptied by a filling step that finds more ids than this.
inline constexpr std::size_t kMaxRoutesInUse = 10;

// Route picking over `ids` from index `start`: the first id not in `in_use` is added to
// it and returned; when all are in use, the id examined last (index start - 1, or the
// last for start 0), and `in_use` is left as it was. 0 for an empty list.
int32_t pick_route_from(const std::vector<int>& ids, int start, std::set<int32_t>& in_use);
// The same over the "RouteIDs" of Fish_RouteGroupCFG row `route_group` from a random
// start; 0 for a missing row or an empty list.
int32_t pick_route(int32_t route_group, std::set<int32_t>& in_use);
// How many fish one filling step starts with `live` fish in the scene: a target drawn in
// [g_MinOutFish, g_MaxOutFish] less the live ones, at most g_OutFishCount; 0 when the
// target is reached.
int32_t fill_need(int32_t live);

}  // namespace out_fish_spawn

}  // namespace fish_space

// fish_generator_mgr: runs the fish-group generators of one scene. The spawners start
// generators through it; it reserves each generator's block of instance ids in the
// scene's fish manager, tells the table to run the same generator (15208), ticks every
// generator and registers each fish it releases in the fish manager. It counts the live
// generators per generator id and per spawner group for the spawners' caps. Owned by the
// scene; game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "common/fish/base_generator.h"
#include "game_brinemor/fish/fish_mgr.h"

namespace fish_space {

class fish_generator_mgr : public GeneratorMgr {
 public:
  // The longest pause; the fish manager's freeze has no cap.
  static constexpr double kMaxPause = 20.0;

  // `scene` and `fishes` are not owned and must outlive the manager.
  fish_generator_mgr(fish_scene_port* scene, fish_mgr* fishes);
  ~fish_generator_mgr() override;

  // Starts the generator of Fish_GeneratorCFG row `generator_id` (route 0: its own
  // default) under the spawner group and announces it. False, with nothing reserved or
  // sent, when the row is missing or its kind has no generator.
  [[nodiscard]] bool create_generator(int32_t generator_id, int32_t route_id, int32_t group_id, bool flash);
  // A released fish goes to the fish manager under its reserved id.
  void onCreateFish(int instanceId, int fishKind, RoutePtr route) override;
  void on_create_fish(int32_t id, int32_t kind_id, RoutePtr route) { onCreateFish(id, kind_id, std::move(route)); }

  // Counts a pause down, or ticks every generator in start order and ends the finished.
  void heartbeat(float dt);
  // Pauses every generator; a pause above kMaxPause is cut to it.
  void set_pause(double seconds);
  double get_pause() const { return pause_; }
  // Ends every generator; the count entries stay at 0.
  void clear();

  const std::vector<GeneratorPtr>& get_generators() const { return generators_; }
  int32_t get_generator_count() const { return static_cast<int32_t>(generators_.size()); }
  int32_t count_by_generator_id(int32_t generator_id) const;
  int32_t count_by_group(int32_t group_id) const;

 private:
  void add_generator(GeneratorPtr generator);
  void remove_generator(GeneratorPtr generator);
  void bc_create_generator_route(int32_t generator_id, int32_t start_id, int32_t route_id, bool flash);

  fish_scene_port* scene_;
  fish_mgr* fishes_;
  std::vector<GeneratorPtr> generators_;
  std::map<int32_t, int32_t> id_counts_;
  std::map<int32_t, int32_t> group_counts_;
  double pause_ = 0.0;
};

}  // namespace fish_space

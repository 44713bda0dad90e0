// robot_generator_mgr: the fish-group generators of one robot scene, the same generator
// classes and rows as the table's, started from the table's create-generator broadcasts
// with the table's first instance id, so that the fish they release carry the table's
// ids. It is their listener: each released fish goes to the scene's fish manager. Owned
// by its scene; game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "common/fish/base_generator.h"

namespace fish_space {

class robot_scene;

class robot_generator_mgr : public GeneratorMgr {
 public:
  // The longest generator freeze; the fish freeze of the same broadcast is not cut.
  static constexpr double kMaxFreeze = 10.0;
  // The route id a generator started at a position takes when its row names no route.
  static constexpr int32_t kPositionFallbackRoute = 1;

  explicit robot_generator_mgr(robot_scene* scene) : scene_(scene) {}
  ~robot_generator_mgr() override = default;

  // The generator of the row (route id: used when the row names none), releasing from
  // `start_id` on; nothing for an unknown row or kind.
  void add_generator(int32_t generator_id, int32_t start_id, int32_t route_id);
  // As add_generator with kPositionFallbackRoute, started at `position`.
  void add_generator_at(int32_t generator_id, int32_t start_id, const logic_pos& position);
  // A released fish: the scene's fish manager's create_fish_on_route.
  void onCreateFish(int instanceId, int fishKind, RoutePtr route) override;
  // The freeze rule of the fish manager, then every generator in start order; a finished
  // one is deleted at once.
  void heartbeat(double dt);
  void clear() { generators_.clear(); }
  // Replaces the freeze; above kMaxFreeze it is kMaxFreeze.
  void set_freeze(double seconds) { freeze_ = seconds > kMaxFreeze ? kMaxFreeze : seconds; }
  double get_freeze() const { return freeze_; }
  const std::vector<GeneratorPtr>& get_generators() const { return generators_; }

 private:
  void start(GeneratorPtr generator, int32_t start_id);

  robot_scene* scene_;
  std::vector<GeneratorPtr> generators_;
  double freeze_ = 0.0;
};

}  // namespace fish_space

// pirate_out_fish: the pirate mode of a scene's spawners. Opened by out_fish_mgr::use_pirate
// with a large-fish phase of a fixed large fish; a death of kind 23 turns it into a timed
// stretch of filling from Fish_PirateOutFishCFG (longer by 3 s for each death of kind
// 28), after which the scene goes back to the normal spawner. Nothing in the game switches
// a scene to this mode today. Owned by out_fish_mgr; game thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "game_brinemor/spawn/out_fish_mgr.h"
#include "game_brinemor/tables/fish_largefishcfg.h"
#include "game_brinemor/tables/fish_pirateoutfishcfg.h"

namespace fish_space {

class pirate_out_fish : public base_out_fish {
 public:
  static constexpr int kModeFilling = 0;
  static constexpr int kModeLargeFish = 1;
  static constexpr int32_t kStretchKind = 23;
  static constexpr int32_t kLongerKind = 28;
  static constexpr double kStretchSeconds = 30.0;
  static constexpr double kLongerSeconds = 3.0;
  static constexpr int32_t kStretchBackground = 5;

  // `scene` and `owner` are not owned and outlive the spawner. Takes the rows of
  // Fish_PirateOutFishCFG, each "OutWeight" times.
  pirate_out_fish(spawn_scene* scene, out_fish_mgr* owner);

  void update(double dt) override;
  void on_fish_die(int fish_kind) override;

  // Opens the large-fish phase of Fish_LargeFishCFG row `large_fish_id`; false (logged)
  // with nothing changed when the table lacks it.
  [[nodiscard]] bool start(int32_t large_fish_id, int32_t scene_argument);
  // A 30 s filling stretch from now.
  void restart_stretch();

  // A uniform pick over the weighted row list; none when it is empty.
  const Fish_PirateOutFishCFGData* pick_row() const;
  [[nodiscard]] bool spawn_fish(const Fish_PirateOutFishCFGData& row);
  [[nodiscard]] bool start_generator(const Fish_PirateOutFishCFGData& row);

  int get_mode() const { return mode_; }
  double get_stretch_length() const { return stretch_length_; }
  double get_phase_timer() const { return phase_timer_; }
  const std::vector<int32_t>& get_row_list() const { return row_list_; }

 private:
  void fill(double dt);
  void bc_scene_time();

  spawn_scene* scene_;
  out_fish_mgr* owner_;
  double spawn_timer_ = 0.0;
  double phase_timer_ = 0.0;
  double stretch_length_ = 0.0;
  int mode_ = kModeFilling;
  // Row "ID"s, each repeated by its weight: the rows stay in their table.
  std::vector<int32_t> row_list_;
  std::set<int32_t> routes_in_use_;
  std::optional<Fish_LargeFishCFGData> large_fish_;
  int32_t scene_argument_ = 0;
  float warning_time_ = 0.0f;
};

}  // namespace fish_space

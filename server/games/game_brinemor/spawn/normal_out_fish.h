// normal_out_fish: the scene's normal spawner. In normal time it keeps the live fish count
// inside a random band from its room's spawn rows, releases the timed group fish (Type 6)
// on their clocks and the triggered fish (Type 7) that other systems queue; after the
// room's "NormalOutFishTime" it runs a large-fish phase (a warning, one large fish or the
// room's boss as a generator, then a pause until the sea is empty). It answers the
// call-up and power-card item checks. Owned by the scene's out_fish_mgr, ticked by it;
// the table resets it when its last player leaves. Game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "game_brinemor/base/player_id.h"
#include "game_brinemor/lobby/room_spawn_rows.h"
#include "game_brinemor/spawn/out_fish_mgr.h"

class logic_room;

namespace fish_space {

class fish_mgr;
class fish_generator_mgr;

// A triggered fish waiting for its group's delay.
struct triggerBossInfo {
  int32_t group_id = 0;
  int32_t boss_value = 0;
  double elapsed = 0.0;
};

class normal_out_fish : public base_out_fish {
 public:
  // Result codes (e_msg_result_def).
  static constexpr int kSuccess = 1;
  static constexpr int kFail = 2;
  static constexpr int kItemCanNotUseTime = 112;
  static constexpr int kItemUseLimit = 116;
  // Finish-notice kinds of 15228.
  static constexpr int kNoticeBossDied = 1;
  static constexpr int kNoticeBossEscaped = 2;
  static constexpr int kNoticeGroupFish = 3;
  // The large-fish countdown once the large fish is out, and the test for "not out yet".
  static constexpr double kLargeFishOut = -100.0;
  static constexpr double kLargeFishPending = -50.0;
  // The countdown of a phase that found no large fish.
  static constexpr double kNoLargeFishWarning = 4.0;
  static constexpr double kRestartSpawnTimer = 1.0;

  // `scene` is not owned and outlives the spawner; its room's timed groups get a clock.
  explicit normal_out_fish(spawn_scene* scene);

  void update(double dt) override;
  void on_fish_die(int fish_kind) override;

  // Item checks: 1 when the item may be used, else its refusal code; 2 when Fish_BaseInfo
  // lacks "fishMany" or "FishArrayTime". The power card skips the "fishMany" test.
  int can_call_up() const;
  int can_use_power_card() const;
  // Summons a call-up row's fish for the player; 1 whatever the spawn gave.
  int call_up(player_id_t player_id);

  // The room rebuilt its rows: each timed group moves on from its row's "ParamID"; the
  // current large fish is taken again.
  void reload_cfg();
  // Phase off with its timer at 0 and the spawn timer at 1 s; the group clocks to 0.
  void end_large_fish();
  void reset_group_timers();

  // Large-fish phases, timed groups and triggers (large_fish_phase.cpp).
  void change_large_fish(bool force);
  // 1 started, 2 the spawn failed or the group has no row (then nothing changes).
  int call_boss_group(int32_t group_id, bool manual);
  // Whole seconds until the group's next fish.
  int get_boss_group_remaining(int32_t group_id) const;
  // 0 queued, -1 the trigger group has no row.
  int trigger_boss(int32_t group_id, int32_t boss_value);
  void bc_finish_boss_scene(int32_t notify_type, int32_t boss_id, int32_t base_gold);
  void bc_scene_time();

  // One spawn attempt: a single fish (caps skipped when called up) or a generator.
  [[nodiscard]] bool spawn_fish(const Fish_NormalOutFishCFGData* row, bool called_up, player_id_t owner_id,
                                int32_t* out_id);
  [[nodiscard]] bool start_generator(const Fish_NormalOutFishCFGData& row);
  int32_t pick_route(int32_t route_group) { return out_fish_spawn::pick_route(route_group, routes_in_use_); }

  // State, for the table's scene information and the tests.
  double get_spawn_timer() const { return spawn_timer_; }
  double get_phase_timer() const { return phase_timer_; }
  bool is_large_fish_on() const { return large_fish_on_ != 0; }
  double get_large_fish_countdown() const { return large_fish_countdown_; }
  int32_t get_current_boss_id() const { return current_boss_id_; }
  int32_t get_large_fish_index() const { return large_fish_index_; }
  const std::optional<Fish_LargeFishCFGData>& get_current_large_fish() const { return current_large_fish_; }
  std::set<int32_t>& routes_in_use() { return routes_in_use_; }
  const std::vector<triggerBossInfo>& get_trigger_queue() const { return trigger_queue_; }
  double get_group_elapsed(int32_t group_id) const;
  // The "ID" of the group's current row, 0 without one.
  int32_t get_group_row_id(int32_t group_id) const;

  // Logs the Fish_BaseInfo keys the item checks need and the table lacks (at load).
  static void check_item_params();

 private:
  void fill(double dt, bool frozen);
  void run_timed_groups(double dt, bool frozen);
  void run_triggers(double dt, bool frozen);
  void run_phase(double dt);
  // The group's first row as its current one; false when it has none.
  bool refresh_group_row(int32_t group_id);
  // The tests both item checks share; `fish_many` adds the called-up count test.
  int item_check(bool fish_many) const;

  logic_room* room() const;
  fish_mgr* fishes() const;
  fish_generator_mgr* generators() const;

  spawn_scene* scene_;
  double spawn_timer_ = 0.0;
  double phase_timer_ = 0.0;
  double boss_death_countdown_ = -1.0;
  bool boss_killed_ = false;
  int large_fish_on_ = 0;
  std::set<int32_t> routes_in_use_;
  std::map<int32_t, double> group_elapsed_;
  std::map<int32_t, bool> notice_armed_;
  // Copies: a rebuild replaces the room's rows.
  std::map<int32_t, Fish_NormalOutFishCFGData> group_row_;
  std::map<int32_t, int32_t> group_due_;
  int32_t large_fish_index_ = 0;
  std::optional<Fish_LargeFishCFGData> current_large_fish_;
  int32_t current_boss_id_ = -1;
  double large_fish_countdown_ = 0.0;
  std::vector<triggerBossInfo> trigger_queue_;
};

}  // namespace fish_space

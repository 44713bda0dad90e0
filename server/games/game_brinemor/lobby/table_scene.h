// table_scene: what a table asks of the scene it owns: its seats, its tick, the shot's fire
// and hit, the boss stage, the fish and generators the scene info shows, the rate and item notices and the reset
// and reload of its spawner, and what its players' item strikes ask of the scene
// (play/player_table.h). The scene (logic_scene) implements it; the table makes its
// scene with make_table_scene and owns it. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>

#include "game_brinemor/base/player_id.h"

class logic_scene;
class logic_table;
struct Fish_FishCFGData;

namespace fish_space {
class fish_generator_mgr;
class fish_mgr;
class logic_player;
struct fire_info;
}  // namespace fish_space

namespace play {
class room_rules_set;
}

class table_scene {
 public:
  virtual ~table_scene() = default;

  // The scene itself, which the table hands to the play roads above it.
  virtual logic_scene* get_scene() = 0;

  // Seats: the player joins at the rate; the player's bullets and records go.
  virtual void add_player(const boost::shared_ptr<fish_space::logic_player>& player, int32_t rate) = 0;
  virtual void remove_player(player_id_t player_id) = 0;
  // Large-fish countdown, fish, spawners, then generators.
  virtual void heartbeat(double dt) = 0;
  // The shot (logic_scene::fire, scene_fire.cpp): 1 when the bullets were made, -1 refused
  // with fire.result telling the client why; `rules` null: the shooter's room's, looked up
  // by the scene.
  virtual int32_t fire(player_id_t player_id, fish_space::fire_info& fire, const play::room_rules_set* rules) = 0;
  // One bullet on one fish (logic_scene::hit_fish, scene_hit.cpp).
  virtual void hit_fish(fish_space::logic_player& player, int32_t bullet_id, int32_t fish_id) = 0;
  // Fish and generators stop for `seconds`; 15217 queued with the whole seconds.
  virtual void freeze(double seconds, bool show) = 0;

  virtual bool is_boss_scene() const = 0;
  virtual void end_boss_scene() = 0;
  // Generators, then fish, then every player's bullets in flight settled.
  virtual void clear_fish() = 0;
  // The table emptied: the normal spawner's large fish ends and its group timers start again.
  virtual void reset_spawner() = 0;
  // The normal spawner reads its rows again.
  virtual void reload_spawner_cfg() = 0;

  virtual fish_space::fish_mgr* get_fish_mgr() const = 0;
  virtual fish_space::fish_generator_mgr* get_fish_generator_mgr() const = 0;
  virtual int32_t get_scene_id() const = 0;
  // The countdown + 1 in whole seconds during a large-fish scene, else -1.
  virtual int32_t get_boss_scene_time() const = 0;

  // The rate becomes the player's turret manager's current rate, event 16, 15203 queued.
  virtual void change_rate(fish_space::logic_player& player, int32_t rate) = 0;
  // 15214 with the stop flag, else 15213 with the seconds left of `end_time`.
  virtual void item_use_notice(player_id_t player_id, int32_t item_id, int64_t end_time, bool stop) = 0;

  // The item strikes. The normal spawner's checks of a freeze and a call-up and its call-up
  // for the player: 1 allowed or done, the spawner's code otherwise, 2 without it.
  virtual int can_use_power_card() const = 0;
  virtual int can_call_up() const = 0;
  virtual int call_up(player_id_t player_id) = 0;
  // The normal spawner's timed boss group: a call of it (its code, 2 without a spawner)
  // and what is left before it is due (-1 without a spawner).
  virtual int32_t call_boss_group(int32_t /*group_id*/, bool /*manual*/) { return 2; }
  virtual int32_t get_boss_group_remaining(int32_t /*group_id*/) const { return -1; }
  // The normal spawner's trigger of a group's fish with a boss value (its code; 2 without
  // a scene's spawner).
  virtual int32_t trigger_boss(int32_t /*group_id*/, int32_t /*boss_value*/) { return 2; }
  // The spawners hear of a fish of the kind that died outside the hit road.
  virtual void tell_spawners_fish_died(int fish_kind) = 0;
  // The kill tasks of one killed fish; none in a room of RoomType 6.
  virtual void update_kill_quests(fish_space::logic_player& player, const Fish_FishCFGData& fish_cfg) = 0;
  // The world notice of a torpedo strike's gold.
  virtual void notice_use_torpedo(fish_space::logic_player& player, int64_t gold, int32_t warhead_id) = 0;
  // The world notice of a big win on a fish of the kind (fish_cfg may be null: nothing is sent).
  virtual void notice_hit_fish(fish_space::logic_player& player, int32_t rate, const Fish_FishCFGData* fish_cfg,
                               int64_t gold) = 0;
};

// The scene of the table (scene/logic_scene.cpp).
std::unique_ptr<table_scene> make_table_scene(logic_table& table);

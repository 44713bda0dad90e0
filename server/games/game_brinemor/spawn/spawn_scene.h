// spawn_scene: what the scene's spawners need of the scene they fill: its fish and
// generator managers, its table and room, and its stage (the scene id a large fish brings,
// the boss scene). The scene (logic_scene) implements it and hands it to its spawners.
// Game thread only.
#pragma once

#include <cstdint>

class logic_table;

namespace fish_space {

class fish_generator_mgr;
class fish_mgr;

class spawn_scene {
 public:
  virtual ~spawn_scene() = default;
  // The scene's table; never null while the scene lives.
  virtual logic_table* get_table() const = 0;
  virtual fish_mgr* get_fish_mgr() const = 0;
  virtual fish_generator_mgr* get_fish_generator_mgr() const = 0;
  // Fish_RoomCFG "RoomID" of the scene's room.
  virtual int32_t room_id() const = 0;
  // A large fish comes: a new scene id, 15209 queued; outside a large-fish scene the boss
  // records go.
  virtual void change_scene(int32_t large_fish_id) = 0;
  // Generators, then fish, then every player's bullets in flight settled.
  virtual void clear_fish() = 0;
  // The large-fish scene of `boss_id` for `seconds`.
  virtual void start_boss_scene(float seconds, int32_t boss_id) = 0;
  virtual bool is_boss_scene() const = 0;
  // The boss phase ended.
  virtual void end_boss_scene() = 0;
};

}  // namespace fish_space

// What the scene's hit road (scene_hit.cpp) and its kill settlement (scene_fish_die.cpp)
// share: the gold change reasons of the play road and the reward event. Game thread only.
#pragma once

#include <cstdint>

class logic_scene;

namespace fish_space {

class logic_player;
struct HitRewardEventData;

namespace scene_kill {

constexpr int32_t kReasonKill = 30;
constexpr int32_t kReasonDrill = 107;
constexpr int32_t kReasonRosefinch = 127;

// Event 25 for the paid reward; nothing for a robot or where the room's rules raise none
// (the chip palace).
void fire_reward_event(logic_scene& scene, logic_player& player, HitRewardEventData& reward);

}  // namespace scene_kill
}  // namespace fish_space

// The end of a kill's payout: the fish's own item drops rolled from the drop tables of its
// odds row into the drop map that the kill event's handlers may have filled, the payout
// of every item of the map with its daily caps, statistics and pool accounting (the drill
// item turns the kill's gold into a pending drill), the room's outlay of the items' gold
// value and the boss kill count. Called by the scene's kill payout (logic_scene::pay_kill,
// which logic_fish::get_drop asks); game thread only.
#pragma once

#include <cstdint>

#include "game_brinemor/fish/hit_reward.h"

namespace fish_space {

class logic_bullet;
class logic_fish;
class logic_player;

// `reason` is the kill's change reason. A fish without an odds row, or a player whose
// turret level has no Fish_TurretLevelCFG row, rolls nothing of its own (logged); the
// map is paid in any case. Items go into reward.items in ascending id.
void settle_kill_drops(const logic_fish& fish, const logic_bullet& bullet, HitRewardEventData& reward,
                       logic_player& player, drop_map& drops, int32_t reason);

}  // namespace fish_space

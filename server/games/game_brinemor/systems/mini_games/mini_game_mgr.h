// mini_game_mgr: the trigger-fish games' shared kill road. subscribe_trigger_kills hands the
// kills of the games' trigger fish (kTriggerFishType and each game's own kind) to the
// killer's game, the bowl fish to its bowl and the flood dragon to its draw, and ends the
// player's rounds when he leaves his table. Host's calling thread only.
#pragma once

#include <cstdint>

// The Fish_FishCFG "Type" of the trigger fish.
inline constexpr int32_t kTriggerFishType = 13;

// Subscribes, once for every player, the kills of the trigger fish of the shells, the dice
// game and the egg treasure (each asks the killer's game with the bullet's rate and whether
// it was a point kill), of the bowl fish (treasure_bowl_mgr.h), the flood dragon's kill in
// the dragon palace (play::flood_dragon_killed, which opens the killer's draw) and the
// table left, which finishes the dice game, the shells, the egg and the flood dragon of the
// player (finishNow, in that order), then pays its pending bowl
// (play::table_left::finish_mini_games). Later calls do nothing.
void subscribe_trigger_kills();

// The table mini games' packet family: the trigger broadcasts, lottery requests and their
// results of the mysterious shells, the dice game, the egg treasure, the treasure bowl and
// the flood-dragon flight (fish_logic.proto), one line each in MINI_GAMES_PACKETS
// (mini_games_packets.cpp), named by the feature's declaration and filed by the start-up
// after the core's families. A lottery request asks the player's game system and leaves
// any answer to it, so a refusal goes unanswered; a missing system is the handler frame's
// error and false. Host's calling thread only.
#pragma once

#include "game_brinemor/proc/packet_registry.h"

packet_lines mini_games_packet_lines();

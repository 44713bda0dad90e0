// The module's two system sets, gathered from the features' declarations in feature-list
// order (engine/feature_list.h): the server-wide set GlobalSysMgr creates and the
// per-player set every player holds, each in its creation order (a per-player line with a
// place is created at that place). A feature's systems are lines of its declaration
// (systems/<feature>/<feature>_feature.cpp). The engine implements these over its feature
// list (engine/feature_systems.cpp); base/global_sys_mgr.cpp asks them.
// Host's calling thread only.
#pragma once

#include <span>

#include "game_brinemor/base/feature.h"
#include "sshare/module/game_sys_base.h"

std::span<const system_maker> global_systems();
std::span<const system_maker> player_systems();

// Takes one player's systems from their pools in list order, registers them in the
// player's registry, then init_all_sys (logic_player::create_systems).
void create_player_systems(game_sys_mgr& registry);

// Subscribes, once for every player, the play events of the per-player systems that
// listen to them: each feature's subscribe_players, in feature-list order
// (GlobalSysMgr::init, after the server-wide systems' init).
void subscribe_player_systems();

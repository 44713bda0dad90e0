// The module's system lists, one line per system: the server-wide set GlobalSysMgr
// creates and the per-player set every player holds, each in its creation order.
// A feature system adds its header in its own folder and one line here.
// Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <span>

#include "sshare/module/game_sys_base.h"

// Creates one system: a new object for a server-wide system, one from its pool for a
// per-player one.
using system_maker = boost::shared_ptr<game_sys_base> (*)();

std::span<const system_maker> global_systems();
std::span<const system_maker> player_systems();

// Takes one player's systems from their pools in list order, registers them in the
// player's registry, then init_all_sys (logic_player::create_systems).
void create_player_systems(game_sys_mgr& registry);

// Subscribes, once for every player, the play events of the per-player systems that
// listen to them (GlobalSysMgr::init, after the server-wide systems' init).
void subscribe_player_systems();

// The module's start-up, in its one order. game_engine::init connects the stores, sets the
// host's event manager and starts the lobby; the lobby's init runs the two phases below
// (logic_lobby::register_packets, then logic_lobby::load_config) before it opens its
// rooms; then GlobalSysMgr creates the features' server-wide systems and loads them.
//   1. Packets: the core's handler families (proc/packet_lists.h), then each feature's
//      packet lines in feature-list order, then the catalogue's other packets; once per load.
//   2. Event ids: the core's, then each feature's; once per load.
//   3. Registration hooks: each feature's init in feature-list order (subscriptions go to
//      the event manager set now).
//   4. Tables: every table and derived step of tables/load_order.h, in that order.
// Host's calling thread only.
#pragma once

#include <span>

#include "game_brinemor/base/feature.h"
#include "sshare/module/packet_manager.h"

class logic_lobby;

// Phases 1 to 3, as logic_lobby::register_packets.
void register_module_packets();
// Phase 4, as logic_lobby::load_config: loads into the lobby's derived data (the
// lucky-draw index, the inside ids). A table's load failure is the table's (logged by
// its reader); the load goes on.
void load_module_tables(logic_lobby& lobby);

// Phase 1's feature part: files each feature's packet lines in list order. A taken id
// keeps the factory filed first and is logged by enable_object_factory::regedit_object.
void regedit_feature_packets(std::span<const feature* const> features, enable_object_factory& registry);
// The core's own event ids, in registration order.
std::span<const event_type> module_event_types();
// Phase 2: registers the core's and the features' event ids (once per module load).
void regedit_event_types();
// Phase 3: the features' registration hooks, in list order, with the current event manager.
void regedit_activity_events();
void run_feature_inits(std::span<const feature* const> features, const feature_setup& setup);

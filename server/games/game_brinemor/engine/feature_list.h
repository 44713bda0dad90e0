// The module's features, one line each in feature_list.cpp (BRINE_FEATURES, read through
// module_features of base/feature.h), in the creation order of their systems: the
// engine's start-up walks it for the features' packet lines, event ids and registration
// hooks, and the system registry for both system sets. check_feature_list finds every id
// that two declarations share before anything is registered. Host's calling thread only.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "game_brinemor/base/feature.h"

// One fault of a feature list: what is wrong, and with which id and which two owners
// ("core" for the module's own packet lists and event ids).
struct feature_fault {
  enum kind_t { duplicate_packet, duplicate_system, duplicate_event, duplicate_table, unknown_table,
                duplicate_collection, duplicate_name, duplicate_place,
                duplicate_item_effect };
  kind_t kind;
  std::string id;
  std::string first;   // the owner that declared it first (empty for unknown_table)
  std::string second;  // the owner that declared it again
  std::string text() const;
};

// Walks the core's packet lists and event ids, then each feature in order, and returns
// every fault, in walking order; nothing is registered or created. Packet ids, system type
// ids (both sets share one space), event ids, table and collection names, feature names
// the per-player lines' creation places and the item effects' item ids are each unique; a feature's tables are in the
// table list and the load order.
std::vector<feature_fault> check_feature_list(std::span<const feature* const> features);

// The features' game-database indexes, feature by feature in list order, each feature's in
// its declared order: what the start-up hands db_game::set_feature_indexes.
std::vector<db_index_spec> feature_game_db_indexes(std::span<const feature* const> features);

// The game and configuration databases: process-wide db_base singletons. The game
// database makes sure its collections' indexes exist when it is initialised.
// Threads: both are used by the game thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sshare/db/db_base.h"
#include "sshare/frame/enable_singleton.h"

// One index that the game database creates: collection, key fields in order (1 ascending,
// -1 descending) and the label passed along (not applied).
struct db_index_spec {
  std::string collection;
  std::vector<std::pair<std::string, int>> keys;
  std::string label;
};

// The game database's indexes, in creation order.
const std::vector<db_index_spec>& game_db_indexes();

// Builds the key document of an index (field name to direction).
bson_doc index_keys(const db_index_spec& spec);

class db_game : public db_base, public enable_singleton<db_game> {
 public:
  // Creates every index of game_db_indexes(); a failing one is logged and skipped.
  void on_init() override;
};

class db_conf : public db_base, public enable_singleton<db_conf> {
 public:
  static db_conf* instance() { return get_instance(); }
  void on_init() override {}
};

// The game and configuration databases: process-wide db_base singletons. The game
// database makes sure its collections' indexes exist when it is initialised: the core's
// own (core_game_db_indexes) and those the start-up hands it from the features'
// declarations (set_feature_indexes).
// Threads: both are used by the game thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sshare/db/db_base.h"
#include "sshare/db/db_index.h"
#include "sshare/frame/enable_singleton.h"

// The indexes of the core's own collections, in creation order.
const std::vector<db_index_spec>& core_game_db_indexes();

// Builds the key document of an index (field name to direction).
bson_doc index_keys(const db_index_spec& spec);

class db_game : public db_base, public enable_singleton<db_game> {
 public:
  // The features' indexes, created after the core's by every later init; replaces any
  // earlier set.
  void set_feature_indexes(std::vector<db_index_spec> indexes) { feature_indexes_ = std::move(indexes); }
  const std::vector<db_index_spec>& feature_indexes() const { return feature_indexes_; }
  // Creates every index of core_game_db_indexes(), then the features'; a failing one is
  // logged and skipped.
  void on_init() override;

 private:
  std::vector<db_index_spec> feature_indexes_;
};

class db_conf : public db_base, public enable_singleton<db_conf> {
 public:
  static db_conf* instance() { return get_instance(); }
  void on_init() override {}
};

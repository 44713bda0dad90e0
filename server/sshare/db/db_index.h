// The form of one game-database index, as the core and the features' declarations list
// them and db_game creates them. Constant data.
#pragma once

#include <string>
#include <utility>
#include <vector>

// One index that the game database creates: collection, key fields in order (1 ascending,
// -1 descending) and the label passed along (not applied).
struct db_index_spec {
  std::string collection;
  std::vector<std::pair<std::string, int>> keys;
  std::string label;
};

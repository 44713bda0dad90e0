// The list of every configuration table the module reads, one line per table in
// table_list.cpp: its name (the file's stem under xml_table::configRoot()), its family
// and its load, reload and size operations. The lobby's table load and the tests walk it;
// adding a table is its header and one line. Game thread only, like the tables.
#pragma once

#include <span>
#include <string>
#include <string_view>

enum class table_family {
  shared,   // the shared M_ tables (sshare/tables)
  feature,  // the special rooms', matches' and small games' Fish_ tables
  game,     // the game's fish, room, turret, balance, bullet, shop and odds tables
};

struct table_entry {
  const char* name;
  table_family family;
  // Adds the rows of the file at the path; false when it could not be read.
  bool (*load_file)(const std::string& path);
  // Replaces the rows from the table's own file; false (logged) when it could not be read.
  bool (*reload)();
  unsigned (*size)();

  // load_file of the table's own file under the configuration root.
  [[nodiscard]] bool load() const;
};

// Every table, shared family first, then feature, then game.
std::span<const table_entry> game_tables();
// The table of that name, or null.
const table_entry* find_table(std::string_view name);

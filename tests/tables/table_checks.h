// Table-driven checks of the table classes: a loader per table and a check per
// (table, key, member, expected value), compared as text.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game_brinemor/tables/table_list.h"
#include "sshare/tables/xml_table.h"

namespace table_test {

using xml_table::FloatList;
using xml_table::IntList;
using xml_table::TextList;

inline std::string show(int value) { return std::to_string(value); }
inline std::string show(long long value) { return std::to_string(value); }
inline std::string show(bool value) { return value ? "true" : "false"; }
inline std::string show(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}
inline std::string show(double value) { return show(static_cast<float>(value)); }
inline std::string show(const std::string& value) { return '"' + value + '"'; }
inline std::string show(const char* value) { return show(std::string(value)); }
template <class T>
std::string show(const std::vector<T>& values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + show(values[i]);
  return text + "]";
}

struct TableLoader {
  const char* table;
  std::function<bool()> load;
};

struct FieldCheck {
  const char* table;
  const char* what;
  std::function<std::string()> actual;
  std::string expected;
};

// What loading a family of tables printed and logged, and which loads failed.
struct LoadReport {
  std::vector<std::string> failed;
  std::string printed;
  std::vector<std::string> errors;
};

// Loads every table of `loaders` from the fixture folder, capturing standard output and
// the error log.
LoadReport loadFromFixtures(const std::vector<TableLoader>& loaders);

// The module's tables (game_tables()) of one family, or all of them, as loaders of their
// own files, in list order.
std::vector<TableLoader> loadersOf(table_family family);
std::vector<TableLoader> allLoaders();

}  // namespace table_test

#define FIELD(T, key, member, ...)                                           \
  table_test::FieldCheck {                                                   \
    #T, #key " " #member,                                                    \
        [] {                                                                 \
          const auto* row = T::instance()->getData(key);                     \
          return row ? table_test::show(row->member) : std::string("<no row>"); \
        },                                                                   \
        table_test::show(__VA_ARGS__)                                        \
  }

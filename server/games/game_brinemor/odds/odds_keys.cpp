/*
 * Maps each odds_key to its row name, its table and a reader for that table. odds_value uses the
 * key as an index into kKeys, calls the reader and returns a copy of the value, or logs and
 * returns nothing when the row is absent.
 */
#include "game_brinemor/odds/odds_keys.h"

#include <iterator>

#include "game_brinemor/odds/odds2_info.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "sshare/frame/logger.h"

namespace odds {
namespace {

template <class Table>
const typename Table::Record* find_row(const char* key) {
  return Table::instance()->getData(key);
}

struct key_def {
  const char* name;
  const char* table;
  const int* (*value)(const char* key);
};

// Each table is a class of its own, so the captureless lambda hides its type behind one plain
// function pointer.
#define BRINE_ODDS_KEY_DEF(name, table)                            \
  {#name, #table, [](const char* key) -> const int* {              \
     const auto* row = find_row<table>(key);                       \
     return row ? &row->mValue : nullptr;                          \
   }},
const key_def kKeys[] = {BRINE_ODDS_KEYS(BRINE_ODDS_KEY_DEF)};
#undef BRINE_ODDS_KEY_DEF
// Checks the number of entries only; the order must match the enum too, since keys are used as
// indexes.
static_assert(std::size(kKeys) == static_cast<size_t>(odds_key::count));

}  // namespace

const char* key_name(odds_key key) { return kKeys[static_cast<int>(key)].name; }

const char* key_table(odds_key key) { return kKeys[static_cast<int>(key)].table; }

std::optional<int32_t> odds_value(odds_key key) {
  const key_def& def = kKeys[static_cast<int>(key)];
  if (const int* value = def.value(def.name)) return *value;
  get_logger()->errorFmt("%s: no row \"%s\"; the rule that reads it does not apply", def.table, def.name);
  return std::nullopt;
}

}  // namespace odds

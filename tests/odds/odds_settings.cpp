/*
 * Writes test values straight into the live maps of the two settings tables, without their XML
 * files. A key belongs to Odds2_Info if its table name says so, and otherwise to Fish_BaseInfo.
 * The maps outlast a test, so a value stays until it is set again or dropped.
 */
#include "odds_settings.h"

#include <string>

#include "game_brinemor/tables/odds2_info.h"
#include "game_brinemor/tables/fish_baseinfo.h"

namespace odds_test {
namespace {

bool in_odds2_info(odds::odds_key key) { return std::string(odds::key_table(key)) == Odds2_Info::kName; }

template <class Table>
void put(const std::string& name, int32_t value) {
  typename Table::Record row;
  row.mKey = name;
  row.mValue = value;
  // Replaces the whole row, so the last value set for a key wins.
  Table::instance()->getMapData()[name] = row;
}

}  // namespace

void set_setting(odds::odds_key key, int32_t value) {
  const std::string name = odds::key_name(key);
  if (in_odds2_info(key)) {
    put<Odds2_Info>(name, value);
  } else {
    put<Fish_BaseInfo>(name, value);
  }
}

void drop_setting(odds::odds_key key) {
  const std::string name = odds::key_name(key);
  if (in_odds2_info(key)) {
    Odds2_Info::instance()->getMapData().erase(name);
  } else {
    Fish_BaseInfo::instance()->getMapData().erase(name);
  }
}

void set_settings(std::initializer_list<std::pair<odds::odds_key, int32_t>> values) {
  for (const auto& [key, value] : values) set_setting(key, value);
}

}  // namespace odds_test

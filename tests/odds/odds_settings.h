// The odds rules' named settings as a test sets them: each key put into (or taken out of)
// its own table, Odds2_Info or Fish_BaseInfo. Test thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "game_brinemor/tables/odds_keys.h"

namespace odds_test {

void set_setting(odds::odds_key key, int32_t value);
void drop_setting(odds::odds_key key);
// set_setting for each pair.
void set_settings(std::initializer_list<std::pair<odds::odds_key, int32_t>> values);

}  // namespace odds_test

/*
 * Turns the BRINE_ODDS_KEYS list into an array of names and readers, and serves each key's value
 * from a second array indexed by the enum. A read compares the generations of both tables with
 * those of the last fill; any difference refills the whole array. A missing row is kept as an
 * empty optional, so it is not looked up again until a table changes. odds_value logs an error on
 * each read of such a key, while odds_value_or_none stays silent.
 */
#include "game_brinemor/tables/odds_keys.h"

#include <iterator>

#include "game_brinemor/tables/odds2_info.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "sshare/frame/logger.h"

namespace odds {
namespace {

constexpr std::size_t kKeyCount = static_cast<std::size_t>(odds_key::count);

template <class Table>
std::optional<int32_t> read_row(const char* key) {
  const typename Table::Record* row = Table::instance()->getData(key);
  return row ? std::optional<int32_t>(row->mValue) : std::nullopt;
}

struct key_def {
  const char* name;
  const char* table;
  std::optional<int32_t> (*read)(const char* key);
};

// #name is also the text the row is looked up by, so a key in the list must be spelled exactly as
// in its table. Expanding the same list as the enum makes kKeys[i] the entry of key i.
#define BRINE_ODDS_KEY_DEF(name, table) {#name, #table, &read_row<table>},
const key_def kKeys[] = {BRINE_ODDS_KEYS(BRINE_ODDS_KEY_DEF)};
#undef BRINE_ODDS_KEY_DEF
static_assert(std::size(kKeys) == kKeyCount);

// Every key's value, read again whenever either table has changed since the last read.
class key_values {
 public:
  const std::optional<int32_t>& get(odds_key key) {
    const unsigned info = Odds2_Info::instance()->generation();
    const unsigned base = Fish_BaseInfo::instance()->generation();
    // The stored generations start at 0, which a table's own generation could equal, so filled_ is
    // what forces the first fill.
    if (!filled_ || info != info_generation_ || base != base_generation_) refill(info, base);
    return values_[static_cast<std::size_t>(key)];
  }

 private:
  void refill(unsigned info, unsigned base) {
    for (std::size_t i = 0; i < kKeyCount; ++i) values_[i] = kKeys[i].read(kKeys[i].name);
    info_generation_ = info;
    base_generation_ = base;
    filled_ = true;
  }

  bool filled_ = false;
  unsigned info_generation_ = 0;
  unsigned base_generation_ = 0;
  std::optional<int32_t> values_[kKeyCount];
};

key_values& values() {
  static key_values kept;
  return kept;
}

}  // namespace

const char* key_name(odds_key key) { return kKeys[static_cast<int>(key)].name; }

const char* key_table(odds_key key) { return kKeys[static_cast<int>(key)].table; }

std::optional<int32_t> odds_value(odds_key key) {
  // This refers into the kept array, which a later refill overwrites; callers get a copy.
  const std::optional<int32_t>& value = values().get(key);
  if (!value) {
    const key_def& def = kKeys[static_cast<int>(key)];
    get_logger()->errorFmt("%s: no row \"%s\"; the rule that reads it does not apply", def.table, def.name);
  }
  return value;
}

std::optional<int32_t> odds_value_or_none(odds_key key) { return values().get(key); }

}  // namespace odds

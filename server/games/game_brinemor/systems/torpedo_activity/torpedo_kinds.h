// The torpedo ranking's kinds, one row each in kind order (the row's place is the kind
// index k used by every per-kind field, list and award), over the rank lists' field names
// of torpedo_rank_fields: the kind's field prefix, its torpedo id, the rank list whose
// amount and use-count fields are the kind's value and count fields, its change list, and
// whether it has a guaranteed award (kinds 0 to 4, which also make up the weekly coin and
// change list 7).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sshare/db/db_names.h"

namespace fish_torpedo_activity {

struct torpedo_kind {
  const char* prefix;
  int32_t torpedo_id;
  std::size_t value_list;  // its row of torpedo_rank_fields
  std::size_t change_list;
  bool awarded;

  // "<prefix>TorpedoMaxCoin": the day's ranking value (the gold-hoop kind's running total).
  const std::string& value_field() const { return torpedo_rank_fields[value_list].amount_field; }
  // "<prefix>TorpedoUseCount": the torpedoes counted.
  const std::string& count_field() const { return torpedo_rank_fields[value_list].use_count_field; }
  // "<prefix>TorpedoTopCoin": the best single torpedo gold.
  std::string top_field() const { return std::string(prefix) + "TorpedoTopCoin"; }
};

inline constexpr std::size_t kKindCount = 6;
inline constexpr std::size_t kAwardKinds = 5;
inline constexpr std::size_t kGoldHoopKind = 5;
inline constexpr std::size_t kChangeLists = 8;
inline constexpr std::size_t kAllKindsList = 7;  // the results of the awarded kinds

inline constexpr torpedo_kind kTorpedoKinds[kKindCount] = {
    {"normal", 23, 0, 0, true},  {"copper", 24, 1, 1, true},  {"sliver", 25, 2, 2, true},
    {"golden", 26, 3, 3, true},  {"diamond", 27, 4, 4, true}, {"goldHoop", 96, 6, 5, false},
};

// "weekCoin": the week's ranking gold of the awarded kinds, ranked by list 7.
inline const std::string& week_coin_field() { return torpedo_rank_fields[kAllKindsList].amount_field; }
// "guaranteed_<k>": the award state of an awarded kind.
inline std::string award_field(std::size_t kind) { return "guaranteed_" + std::to_string(kind); }

// The kind of a torpedo id; kKindCount when it is none of them.
inline std::size_t kind_of_torpedo(int32_t torpedo_id) {
  for (std::size_t k = 0; k < kKindCount; ++k) {
    if (kTorpedoKinds[k].torpedo_id == torpedo_id) return k;
  }
  return kKindCount;
}

}  // namespace fish_torpedo_activity

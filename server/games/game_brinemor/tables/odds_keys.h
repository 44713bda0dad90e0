// The odds rules' named settings: one line per key with the table that holds it
// (Odds2_Info or Fish_BaseInfo, the integer "Value" of the row with that "Key"). The hit
// buffs, the pool control, the point kill, the abandoned-bullet kill and the player's
// gold-pool conversions read them through odds_value. The values are kept in one array,
// read again from the tables at the first read after either table loads, reloads or is
// edited (its generation), so a hit looks nothing up by name. Game thread only.
#pragma once

#include <cstdint>
#include <optional>

#define BRINE_ODDS_KEYS(K)                 \
  K(NewBuffChargeHeaven, Odds2_Info)       \
  K(NovicesRecharge, Odds2_Info)           \
  K(NoviceRechargeBullet, Odds2_Info)      \
  K(BuffChargeHeaven, Odds2_Info)          \
  K(HidebankruptcyCondition, Odds2_Info)   \
  K(HidebankruptcyCondition1, Odds2_Info)  \
  K(HideRestrictiveConditions, Odds2_Info) \
  K(HideSignNumber, Odds2_Info)            \
  K(Personalthreshold, Fish_BaseInfo)      \
  K(GoldenTurtleFish, Fish_BaseInfo)       \
  K(PoolNumberBullets, Fish_BaseInfo)      \
  K(FishPointRate, Fish_BaseInfo)          \
  K(PointKillRate1, Fish_BaseInfo)         \
  K(SendPointRate1, Fish_BaseInfo)         \
  K(PointKillRate2, Fish_BaseInfo)         \
  K(SendPointRate2, Fish_BaseInfo)         \
  K(AbandoneBulletsScore, Odds2_Info)

namespace odds {

enum class odds_key : int {
#define BRINE_ODDS_KEY_ENUM(name, table) name,
  BRINE_ODDS_KEYS(BRINE_ODDS_KEY_ENUM)
#undef BRINE_ODDS_KEY_ENUM
      count
};

// The key's text, as the tables spell it, and the name of the table that holds it.
const char* key_name(odds_key key);
const char* key_table(odds_key key);
// The key's value from its table; nothing (and an error line naming the key and the
// table) when the table has no such row.
std::optional<int32_t> odds_value(odds_key key);
// The same without the error line, for a reader that treats a missing row as a default.
std::optional<int32_t> odds_value_or_none(odds_key key);

}  // namespace odds

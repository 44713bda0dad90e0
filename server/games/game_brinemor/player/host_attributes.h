// The host attribute kinds the module reads or changes (the player's attribute map
// behind the host interfaces).
#pragma once

#include <cstdint>

namespace fish_space {

inline constexpr int32_t kAttrVip = 8;
inline constexpr int32_t kAttrMonthCard = 14;
inline constexpr int32_t kAttrRecharge = 23;
inline constexpr int32_t kAttrWeekCard = 26;
inline constexpr int32_t kAttrTurretLevel = 29;
inline constexpr int32_t kAttrSex = 35;
inline constexpr int32_t kAttrCreateTime = 37;
inline constexpr int32_t kAttrChannel = 40;
inline constexpr int32_t kAttrPlayerLevel = 42;
inline constexpr int32_t kAttrGoldMonthCard = 44;
inline constexpr int32_t kAttrDiamondMonthCard = 45;

}  // namespace fish_space

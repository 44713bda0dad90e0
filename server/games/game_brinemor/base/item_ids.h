// Item ids that the code names; everything else about an item is its row of the item table.
#pragma once

#include <cstdint>

namespace fish_space {

inline constexpr int32_t kGoldItem = 1;
inline constexpr int32_t kDiamondItem = 2;
inline constexpr int32_t kTicketItem = 3;
inline constexpr int32_t kLockCard = 5;
inline constexpr int32_t kFreezeCard = 8;
inline constexpr int32_t kViolentCard = 17;
inline constexpr int32_t kChipItem = 30;
// The next-day gift item: held on entry, it becomes the receivable gift.
inline constexpr int32_t kItemTomorrowGift = 72;
inline constexpr int32_t kDrillItem = 525;

}  // namespace fish_space

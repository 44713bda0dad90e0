/*
 * Turns a gear and a killed kind into a weight column, and draws a hand type from that column's
 * cached weights. Execute kills bypass the gear and draw from one of two columns of another table.
 */
#include "game_brinemor/systems/armedshark_grade/shark_draws.h"

namespace fish_armedshark_grade {

namespace {

using Row = Fish_GiantSharkIntegralData;

// Gear 1 to 6, then the kind: the base kind's column, then any other kind's.
constexpr std::size_t kGears = 6;
constexpr std::size_t kDefaultGear = 5;

}  // namespace

// The order is fixed by integral_column_index: two entries per gear, the base kind's first.
const std::array<integral_weight, kIntegralColumnCount> kIntegralColumns = {
    &Row::mNewGiftWeight, &Row::mNewGiftWeight1,  // 1, new-player gift
    &Row::mNewWeight,     &Row::mNewWeight1,      // 2, new player
    &Row::mComWeight,     &Row::mComWeight1,      // 3, consumption
    &Row::mGiftWeight,    &Row::mGiftWeight1,     // 4, gift
    &Row::mNorWeight,     &Row::mNorWeight1,      // 5, normal
    &Row::mOnListWeight,  &Row::mOnListWeight1,   // 6, not listed
};

std::size_t integral_column_index(int32_t gear, int32_t fish_kind) {
  const std::size_t row = gear >= 1 && static_cast<std::size_t>(gear) <= kGears ? static_cast<std::size_t>(gear)
                                                                                 : kDefaultGear;
  // Gear 3 with another kind gives (3 - 1) * 2 + 1 = 5, mComWeight1; gear 0 or 7 reads as 5 and
  // gives 8 or 9.
  return (row - 1) * 2 + (fish_kind == kBaseSharkKind ? 0 : 1);
}

int32_t shark_hand_draws::draw_normal(int32_t gear, int32_t fish_kind) {
  const std::size_t index = integral_column_index(gear, fish_kind);
  // Each column has its own cache, because a column_draw rebuilds on a new table generation, not
  // on a different column.
  return normal_[index].draw(*Fish_GiantSharkIntegral::instance(), kIntegralColumns[index]);
}

int32_t shark_hand_draws::draw_execute(bool leopard) {
  using Exec = Fish_GiantSharkImmediateDecapitationData;
  const Fish_GiantSharkImmediateDecapitation& table = *Fish_GiantSharkImmediateDecapitation::instance();
  return leopard ? leopard_.draw(table, &Exec::mLeopardWeight) : dismantling_.draw(table, &Exec::mDismantlingWeight);
}

}  // namespace fish_armedshark_grade

// The giant-shark kill's hand-type draws: which weight column of Fish_GiantSharkIntegral a
// player's weight gear and the killed kind choose (one table), and the draws over the
// weight columns of rows ID 1 to N (N the row count) of the two hand tables, each kept as a
// WeightRandom and rebuilt only when its table was read or changed again. The kill scoring
// of ArmedSharkGradeSys draws through them. Game thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "game_brinemor/tables/fish_giantsharkimmediatedecapitation.h"
#include "game_brinemor/tables/fish_giantsharkintegral.h"
#include "sshare/frame/weight_random.h"

namespace fish_armedshark_grade {

// The kind whose kills take the weight columns without the suffix 1.
inline constexpr int32_t kBaseSharkKind = 23;

using integral_weight = int Fish_GiantSharkIntegralData::*;
using execute_weight = int Fish_GiantSharkImmediateDecapitationData::*;

// The weight columns by gear (1 to 6; any other gear reads as 5) and kind, as an index
// 0 to 11 into kIntegralColumns.
inline constexpr std::size_t kIntegralColumnCount = 12;
std::size_t integral_column_index(int32_t gear, int32_t fish_kind);
extern const std::array<integral_weight, kIntegralColumnCount> kIntegralColumns;
inline integral_weight integral_column(int32_t gear, int32_t fish_kind) {
  return kIntegralColumns[integral_column_index(gear, fish_kind)];
}

// One weight column of rows ID 1 to N of a table, kept until the table's generation moves.
template <class Table>
class column_draw {
 public:
  using column = int Table::Record::*;
  // The drawn row's ID (its index + 1); 0 when nothing can be drawn (no rows, every
  // weight 0).
  int32_t draw(const Table& table, column weights) {
    if (!built_ || generation_ != table.generation()) rebuild(table, weights);
    return ready_ ? random_.randIndex() + 1 : 0;
  }

 private:
  void rebuild(const Table& table, column weights) {
    built_ = true;
    generation_ = table.generation();
    const unsigned rows = table.getSize();
    scratch_.assign(rows, 0);
    for (unsigned id = 1; id <= rows; ++id) {
      // A row missing from 1..N weighs 0: its type is never drawn.
      if (const auto* row = table.getData(static_cast<int>(id))) scratch_[id - 1] = row->*weights;
    }
    ready_ = random_.init(scratch_);
  }

  WeightRandom random_;
  std::vector<int> scratch_;
  unsigned generation_ = 0;
  bool built_ = false;
  bool ready_ = false;
};

// The draws of the kill scoring: the gear's column for a normal kill, and the dismantling
// or the leopard column of an execute kill.
class shark_hand_draws {
 public:
  int32_t draw_normal(int32_t gear, int32_t fish_kind);
  int32_t draw_execute(bool leopard);

 private:
  std::array<column_draw<Fish_GiantSharkIntegral>, kIntegralColumnCount> normal_;
  column_draw<Fish_GiantSharkImmediateDecapitation> dismantling_;
  column_draw<Fish_GiantSharkImmediateDecapitation> leopard_;
};

}  // namespace fish_armedshark_grade

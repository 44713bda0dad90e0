// WeightRandom: draws an index with probabilities in proportion to integer weights, and
// optionally the value that belongs to it. A plain value; use on one thread at a time.
#pragma once

#include <utility>
#include <vector>

#include "sshare/frame/enable_random.h"

class WeightRandom {
 public:
  // Rebuilds the ranges from the weights and, when given, replaces the values. False with
  // nothing changed when the weights are empty or the values' count differs.
  [[nodiscard]] bool init(const std::vector<int>& weights, const std::vector<int>* values = nullptr);
  void setValues(const std::vector<int>& values);

  // Index of the range holding a uniform draw in [0, total - 1]; -1 when none does (every
  // weight 0).
  int randIndex() const;
  // As randIndex, drawing from the given engine; a null engine is randIndex.
  int randIndexWith(mt19937* engine) const;

  // values[index]; false when the index is outside the held values.
  [[nodiscard]] bool getValue(int index, int* value) const;
  [[nodiscard]] bool randValue(int* value) const;
  [[nodiscard]] bool randValueWith(int* value, mt19937* engine) const;

 private:
  int indexOf(int draw) const;

  std::vector<std::pair<int, int>> ranges_;  // half-open [low, high) per weight
  int total_ = 0;
  std::vector<int> values_;
};

// A weighted draw over a table's rows with IDs 1 to its row count (a missing ID weighs 0),
// each row weighing weight(row); the drawn row's ID, 0 when no row could be drawn.
template <class Table, class Weight>
int draw_row_id(const Table& table, Weight weight) {
  const unsigned rows = table.getSize();
  std::vector<int> weights;
  weights.reserve(rows);
  for (unsigned id = 1; id <= rows; ++id) {
    const auto* row = table.getData(static_cast<int>(id));
    weights.push_back(row ? weight(*row) : 0);
  }
  WeightRandom picker;
  if (!picker.init(weights)) return 0;
  const int index = picker.randIndex();
  return index < 0 ? 0 : index + 1;
}

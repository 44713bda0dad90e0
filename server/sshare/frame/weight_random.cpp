/*
 * Lays the weights end to end from 0 as adjacent ranges, then scans for the one holding a uniform
 * draw. Draws depend on the ranges and total_ built by init. The value calls use the drawn index
 * to look up values_, which setValues replaces without touching the ranges.
 */
#include "sshare/frame/weight_random.h"

#include <boost/random/uniform_int_distribution.hpp>

bool WeightRandom::init(const std::vector<int>& weights, const std::vector<int>* values) {
  if (weights.empty()) return false;
  if (values && values->size() != weights.size()) return false;
  if (values) values_ = *values;
  ranges_.clear();
  int low = 0;
  total_ = weights[0];
  // Weights 2, 0, 3 give [0,2), [2,2), [2,5): a zero weight is an empty range no draw can hit.
  for (std::size_t i = 1; i < weights.size(); ++i) {
    ranges_.emplace_back(low, total_);
    low = total_;
    total_ += weights[i];
  }
  ranges_.emplace_back(low, total_);
  return true;
}

void WeightRandom::setValues(const std::vector<int>& values) { values_ = values; }

int WeightRandom::indexOf(int draw) const {
  for (std::size_t i = 0; i < ranges_.size(); ++i) {
    if (ranges_[i].first <= draw && draw < ranges_[i].second) return static_cast<int>(i);
  }
  return -1;
}

int WeightRandom::randIndex() const {
  return indexOf(enable_random<mt19937>::get_instance()->rand(0, total_ - 1));
}

int WeightRandom::randIndexWith(mt19937* engine) const {
  if (!engine) return randIndex();
  int a = 0, b = total_ - 1;
  // A zero total_ gives bounds 0 and -1, but the distribution needs min <= max; after the swap,
  // draws -1 and 0 both miss.
  if (a > b) std::swap(a, b);
  boost::random::uniform_int_distribution<int> dist(a, b);
  return indexOf(dist(*engine));
}

bool WeightRandom::getValue(int index, int* value) const {
  if (index < 0 || index >= static_cast<int>(values_.size())) return false;
  if (value) *value = values_[index];
  return true;
}

bool WeightRandom::randValue(int* value) const { return getValue(randIndex(), value); }

bool WeightRandom::randValueWith(int* value, mt19937* engine) const {
  return getValue(randIndexWith(engine), value);
}

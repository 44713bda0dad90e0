/*
 * Splits one change over a clamped value and unclamped counters: from 5, a delta of -8 leaves the
 * value at 0 and pending at -8.
 */
#include "game_brinemor/player/currency_cache.h"

#include "sshare/frame/tool_helper.h"

namespace fish_space {

bool currency_cache::add(int64_t delta, int32_t reason) {
  (void)add_value(delta);
  if (is_play_reason(reason)) {
    play_delta_ += delta;
  } else {
    other_delta_ += delta;
  }
  pending_ += delta;
  return true;
}

bool currency_cache::add_value(int64_t delta) {
  value_ = addClamped(value_, delta, 0, kValueCap);
  return true;
}

}  // namespace fish_space

// The module's copy of one currency the host holds for a player, so that play can read
// and change it without asking the host each time. Changes by add wait in `pending` for
// the player's next flush to the host; add_value changes only the value (the host was
// told at once). Amounts are 64-bit throughout. Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fish_space {

// The currencies mirrored from the host, by item kind (e_item_type_def).
enum currency_kind : int32_t {
  e_itd_gold = 1,
  e_itd_diamond = 2,
  e_itd_ticket = 3,
  e_itd_chip = 20,
  e_itd_goldingot = 62,
  e_itd_tombola = 63,
  e_itd_red_packet = 106,
  e_itd_JD_chip = 107,
  e_itd_dragonball = 108,
  e_itd_glorycrystal = 109,
};
constexpr std::size_t kCurrencyCount = 10;

class currency_cache {
 public:
  static constexpr int64_t kValueCap = 9000000000000000000LL;
  // Reasons whose changes count as play: the cost of a shot and gold won by a kill.
  static constexpr int32_t kReasonShot = 11;
  static constexpr int32_t kReasonKill = 30;
  // The reason whose changes are announced to no one.
  static constexpr int32_t kReasonSilent = 39;
  static constexpr bool is_play_reason(int32_t reason) { return reason == kReasonShot || reason == kReasonKill; }

  // value += delta within [0, kValueCap] (a zero delta leaves it); delta also goes to
  // play_delta (reasons 11 and 30) or other_delta, and to pending. True.
  bool add(int64_t delta, int32_t reason);
  // Only the value, with the same cap and floor. True.
  bool add_value(int64_t delta);
  void set_value(int64_t value) { value_ = value; }
  int64_t get_value() const { return value_; }
  int64_t get_play_delta() const { return play_delta_; }
  int64_t get_other_delta() const { return other_delta_; }
  int64_t get_pending() const { return pending_; }
  void clear_deltas() { play_delta_ = other_delta_ = 0; }
  void clear_pending() { pending_ = 0; }

 private:
  int64_t value_ = 0;
  int64_t play_delta_ = 0;
  int64_t other_delta_ = 0;
  int64_t pending_ = 0;
};

}  // namespace fish_space

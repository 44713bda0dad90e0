// What a caller reads and changes of a player's currencies: the player's narrow door for
// paying and charging it. The player (logic_player) implements it; a mode proxy, an item's
// payment or a feature's reward that needs no more of the player uses nothing else.
// Host's calling thread only.
#pragma once

#include <cstdint>

namespace fish_space {
class logic_player;
}

namespace play {

class player_wallet {
 public:
  // The currency changes, one rule each (player/player_currency.cpp).
  enum class currency_change : uint8_t {
    gold, gold_now, chip, chip_now, diamond, ticket, redpacket, jdchip, dragonball, glorycrystal, goldingot, tombola,
    count
  };

  virtual ~player_wallet() = default;

  // The balances: the module's caches of gold, chips and diamonds, the host's tickets.
  virtual int64_t get_gold() const = 0;
  virtual int64_t get_chip() const = 0;
  virtual int64_t get_diamond() const = 0;
  virtual int64_t get_ticket() const = 0;
  // Gold of the player's current mode; 0 without a mode proxy.
  virtual int64_t get_mode_gold() const = 0;
  // The balance of a currency by the log writers' code (their tombola and gold ingot codes
  // differ from the item kinds).
  virtual int64_t get_currency(int kind) const = 0;

  // The one currency change (logic_player's rules say when it reaches the host and what it
  // announces). False when the rule refuses the delta.
  virtual bool change_currency(currency_change which, int64_t delta, int32_t reason, bool notify) = 0;
  // The named changes.
  bool change_gold(int64_t delta, int32_t reason, bool notify) {
    return change_currency(currency_change::gold, delta, reason, notify);
  }
  bool change_gold_now(int64_t delta, int32_t reason, bool notify) {
    return change_currency(currency_change::gold_now, delta, reason, notify);
  }
  bool change_chip(int64_t delta, int32_t reason, bool notify) {
    return change_currency(currency_change::chip, delta, reason, notify);
  }
  bool change_chip_now(int64_t delta, int32_t reason, bool notify) {
    return change_currency(currency_change::chip_now, delta, reason, notify);
  }
  bool change_diamond(int64_t delta, int32_t reason, bool notify) {
    return change_currency(currency_change::diamond, delta, reason, notify);
  }
  bool change_ticket(int64_t delta, int32_t reason, bool notify) {
    return change_currency(currency_change::ticket, delta, reason, notify);
  }
  bool change_redpacket(int64_t delta, int32_t reason, bool notify) {
    return change_currency(currency_change::redpacket, delta, reason, notify);
  }
  bool change_jdchip(int64_t delta, int32_t reason, bool notify) {
    return change_currency(currency_change::jdchip, delta, reason, notify);
  }
  bool change_dragonball(int64_t delta, int32_t reason, bool notify) {
    return change_currency(currency_change::dragonball, delta, reason, notify);
  }
  bool change_glorycrystal(int64_t delta, int32_t reason, bool notify) {
    return change_currency(currency_change::glorycrystal, delta, reason, notify);
  }
  bool change_goldingot(int64_t delta, int32_t reason, bool notify) {
    return change_currency(currency_change::goldingot, delta, reason, notify);
  }
  bool change_tombola(int64_t delta, int32_t reason, bool notify) {
    return change_currency(currency_change::tombola, delta, reason, notify);
  }
};

// The wallet of a player, for a caller that holds the player but not its class
// (player/player_doors.cpp).
player_wallet& wallet_of(fish_space::logic_player& player);

}  // namespace play

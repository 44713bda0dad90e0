// The giant-shark room's three-card hands: a card is {value, colour}, the value one of
// five rank bits (1, 2, 4, 8, 16) so that three ranks test together with a bitwise or, the
// colour 0 to 3 (the straight flush draws 1 to 4, and 4 packs as 0). A hand of a type 1 to
// 10 is dealt by its type's family from one table; the packed form keeps each card in 7
// bits (colour in 2, value in 5), card 0 highest. The kill scoring deals; the records, the
// kill notice and the card history keep the packed form. Game thread only (the module's
// random source is per thread).
#pragma once

#include <array>
#include <cstdint>

namespace fish_armedshark_grade {

struct shark_card {
  uint8_t value = 0;
  uint8_t colour = 0;
  bool operator==(const shark_card&) const = default;
};
using shark_cards = std::array<shark_card, 3>;

// cardRankBits: the five card ranks, lowest first.
inline constexpr std::array<uint8_t, 5> kCardRanks{1, 2, 4, 8, 16};

// The hand types, with the first and last that deal cards.
enum shark_hand_type : int32_t {
  kLeopard16 = 1,  // three of a kind: 1 of rank 16 ... 5 of rank 1
  kLeopard1 = 5,
  kStraightFlush = 6,
  kFlush = 7,
  kStraight = 8,
  kPair = 9,
  kHighCard = 10,
};
inline constexpr bool is_leopard(int32_t type) { return type >= kLeopard16 && type <= kLeopard1; }

// Three ranks are consecutive exactly when their bits or to 7, 14 or 28.
inline constexpr bool ranks_consecutive(uint8_t a, uint8_t b, uint8_t c) {
  const int bits = a | b | c;
  return bits == 7 || bits == 14 || bits == 28;
}

// packSharkCards: card 0 in bits 14 to 20, card 1 in 7 to 13, card 2 in 0 to 6, each
// ((colour & 3) << 5) | (value & 31).
int32_t packSharkCards(const shark_cards& cards);
// The cards of a packed form (values 5 bits, colours 2 bits).
shark_cards unpackSharkCards(int32_t packed);

// A dealt hand: its cards, their packed form and its type.
struct shark_hand {
  shark_cards cards{};
  int32_t packed = 0;
  int32_t type = 0;
};

// Deals a hand of `type` into `hand` from the module's random source: types 1 to 10 by their
// family; any other type leaves the cards as they are. Then the type is stored and the
// packed form taken from the cards. Returns the type's log text, null for a type that deals
// nothing.
const char* dealSharkHand(int32_t type, shark_hand& hand);

}  // namespace fish_armedshark_grade

/*
 * Deals three-card hands by type and turns hands into one integer and back. dealSharkHand picks a
 * line of kHands, whose dealing function draws ranks and colours and redraws whatever would turn
 * the hand into another family. The packed form is then taken from whatever cards the hand holds.
 */
#include "game_brinemor/systems/armedshark_grade/shark_cards.h"

#include <cstddef>

#include "sshare/frame/enable_random.h"

namespace fish_armedshark_grade {

namespace {

int draw(int low, int high) { return enable_random<mt19937>::get_instance()->rand(low, high); }
uint8_t draw_rank() { return kCardRanks[static_cast<std::size_t>(draw(0, 4))]; }
uint8_t draw_colour() { return static_cast<uint8_t>(draw(0, 3)); }

// Three ranks all different and not consecutive, drawn card by card.
void draw_scattered_ranks(shark_cards& cards) {
  // The redraws can always end: two different ranks leave at least one third rank that is neither
  // equal nor consecutive. With 2 and 4 drawn, 1 ors to 7 and 8 ors to 14, so only 16 passes.
  cards[0].value = draw_rank();
  do {
    cards[1].value = draw_rank();
  } while (cards[1].value == cards[0].value);
  do {
    cards[2].value = draw_rank();
  } while (cards[2].value == cards[0].value || cards[2].value == cards[1].value ||
           ranks_consecutive(cards[0].value, cards[1].value, cards[2].value));
}

// Colours 0 to 3 per card, all three drawn again while they are one colour.
void draw_mixed_colours(shark_cards& cards) {
  do {
    for (shark_card& card : cards) card.colour = draw_colour();
  } while (cards[0].colour == cards[1].colour && cards[1].colour == cards[2].colour);
}

void draw_run(shark_cards& cards) {
  // Starts 0 to 2 keep all three indexes inside the five ranks: start 2 gives 4, 8, 16.
  const int start = draw(0, 2);
  for (std::size_t i = 0; i < cards.size(); ++i) cards[i].value = kCardRanks[static_cast<std::size_t>(start) + i];
}

// The families; `rank` is the three of a kind's rank index.
void deal_leopard(shark_cards& cards, int rank) {
  for (shark_card& card : cards) {
    card.colour = draw_colour();
    card.value = kCardRanks[static_cast<std::size_t>(rank)];
  }
}

void deal_straight_flush(shark_cards& cards, int) {
  const auto colour = static_cast<uint8_t>(draw(1, 4));
  for (shark_card& card : cards) card.colour = colour;
  draw_run(cards);
}

void deal_flush(shark_cards& cards, int) {
  const uint8_t colour = draw_colour();
  for (shark_card& card : cards) card.colour = colour;
  // Three ranks in a run would make this a straight flush.
  draw_scattered_ranks(cards);
}

void deal_straight(shark_cards& cards, int) {
  draw_run(cards);
  draw_mixed_colours(cards);
}

void deal_pair(shark_cards& cards, int) {
  // The pair is always cards 0 and 1, the odd rank card 2.
  cards[0].value = draw_rank();
  cards[1].value = cards[0].value;
  do {
    cards[2].value = draw_rank();
  } while (cards[2].value == cards[0].value);
  draw_mixed_colours(cards);
}

void deal_high_card(shark_cards& cards, int) {
  draw_scattered_ranks(cards);
  draw_mixed_colours(cards);
}

struct hand_line {
  void (*deal)(shark_cards&, int);
  int rank;  // the three of a kind's rank index
  const char* log_text;
};

constexpr const char* kLeopardText = "生成牌类型:豹子";

// Types 1 to 10, one line each.
constexpr hand_line kHands[] = {
    {deal_leopard, 4, kLeopardText},
    {deal_leopard, 3, kLeopardText},
    {deal_leopard, 2, kLeopardText},
    {deal_leopard, 1, kLeopardText},
    {deal_leopard, 0, kLeopardText},
    {deal_straight_flush, 0, "生成牌类型:同花顺"},
    {deal_flush, 0, "生成牌类型:同花"},
    {deal_straight, 0, "生成牌类型:顺子"},
    {deal_pair, 0, "生成牌类型:对子"},
    {deal_high_card, 0, "生成牌类型:散牌"},
};
// A type is its line's index plus 1, so a missing or extra line would shift or overrun the lookup.
static_assert(std::size(kHands) == kHighCard);

int32_t pack_card(const shark_card& card) { return ((card.colour & 3) << 5) | (card.value & 31); }
shark_card unpack_card(int32_t group) {
  return {static_cast<uint8_t>(group & 31), static_cast<uint8_t>((group >> 5) & 3)};
}

}  // namespace

int32_t packSharkCards(const shark_cards& cards) {
  // {16, 3}, {8, 0}, {1, 2} (value, colour) give the groups 112, 8 and 65, packed as 1835008 +
  // 1024 + 65 = 1836097.
  return (pack_card(cards[0]) << 14) | (pack_card(cards[1]) << 7) | pack_card(cards[2]);
}

shark_cards unpackSharkCards(int32_t packed) {
  // The higher cards left by each shift need no mask here, as unpack_card keeps only the low 7
  // bits.
  return {unpack_card(packed >> 14), unpack_card(packed >> 7), unpack_card(packed)};
}

const char* dealSharkHand(int32_t type, shark_hand& hand) {
  const char* text = nullptr;
  if (type >= kLeopard16 && type <= kHighCard) {
    const hand_line& line = kHands[type - kLeopard16];
    line.deal(hand.cards, line.rank);
    text = line.log_text;
  }
  hand.type = type;
  hand.packed = packSharkCards(hand.cards);
  return text;
}

}  // namespace fish_armedshark_grade

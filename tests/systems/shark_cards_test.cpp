// The giant-shark room's three-card hands: the packed form and, for every hand type, many
// deals that all keep the type's rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "game_brinemor/systems/armedshark_grade/shark_cards.h"
#include "sshare/frame/enable_random.h"

namespace shark_cards_test {
namespace {

using fish_armedshark_grade::dealSharkHand;
using fish_armedshark_grade::packSharkCards;
using fish_armedshark_grade::shark_card;
using fish_armedshark_grade::shark_cards;
using fish_armedshark_grade::shark_hand;
using fish_armedshark_grade::unpackSharkCards;

// Deals three-card hands of each type and checks every one against a rule written independently of
// the dealing, along with the hand's packed integer. A rank is a single bit (1, 2, 4, 8 or 16), so
// relations between ranks can be read from their bitwise OR. dealSharkHand() fills the hand passed
// to it and returns the type's text, or null for a type it does not know. The dealing draws from a
// shared generator, which the tests that need many deals seed first so that a failure repeats.
constexpr int kDeals = 2000;

bool one_colour(const shark_cards& c) { return c[0].colour == c[1].colour && c[1].colour == c[2].colour; }
bool all_ranks_differ(const shark_cards& c) {
  return c[0].value != c[1].value && c[1].value != c[2].value && c[0].value != c[2].value;
}
// 7 is 1|2|4, 14 is 2|4|8 and 28 is 4|8|16. Reaching one of these takes three different bits, so a
// repeated rank cannot pass, and the order of the cards does not matter. Ranks 2, 8 and 16 give 26
// and fail.
bool consecutive(const shark_cards& c) {
  const int bits = c[0].value | c[1].value | c[2].value;
  return bits == 7 || bits == 14 || bits == 28;
}
// Colour 4 fails here, which is why hands of type 6 are not put through this check.
bool valid_card(const shark_card& card) {
  const bool rank = card.value == 1 || card.value == 2 || card.value == 4 || card.value == 8 || card.value == 16;
  return rank && card.colour <= 3;
}

TEST(shark_cards, PackedFormKeepsSevenBitsPerCardAndUnpacksBack) {
  const shark_cards cards{{{16, 3}, {8, 0}, {4, 1}}};
  // In a card's seven bits the colour sits above the five rank bits: {16, 3} is 3*32 + 16 = 112,
  // {8, 0} is 8 and {4, 1} is 32 + 4 = 36. The first card takes the highest place: 1835008 + 1024
  // + 36 = 1836068.
  EXPECT_EQ(packSharkCards(cards), 112 * (1 << 14) + 8 * (1 << 7) + 36);
  EXPECT_EQ(packSharkCards(cards), 1836068);
  EXPECT_EQ(unpackSharkCards(1836068), cards);
  // A straight flush's colour 4 packs as 0.
  const shark_cards four{{{1, 4}, {2, 4}, {4, 4}}};
  const shark_cards zero{{{1, 0}, {2, 0}, {4, 0}}};
  EXPECT_EQ(packSharkCards(four), packSharkCards(zero));
}

TEST(shark_cards, EveryDealOfATypeKeepsItsRule) {
  enable_random<mt19937>::get_instance()->get_engine().seed(6104u);
  // Types 1 to 5 are three of a kind from rank 16 down to rank 1 and share one text, so only the
  // rule tells them apart. The rules of types 7, 8 and 10 also exclude the stronger patterns: a
  // flush must not be consecutive, a straight must not be of one colour. A pair lies in the first
  // two places.
  struct Case {
    int32_t type;
    const char* text;
    bool (*rule)(const shark_cards&);
  } cases[] = {
      {1, "生成牌类型:豹子", [](const shark_cards& c) { return c[0].value == 16 && c[1].value == 16 && c[2].value == 16; }},
      {2, "生成牌类型:豹子", [](const shark_cards& c) { return c[0].value == 8 && c[1].value == 8 && c[2].value == 8; }},
      {3, "生成牌类型:豹子", [](const shark_cards& c) { return c[0].value == 4 && c[1].value == 4 && c[2].value == 4; }},
      {4, "生成牌类型:豹子", [](const shark_cards& c) { return c[0].value == 2 && c[1].value == 2 && c[2].value == 2; }},
      {5, "生成牌类型:豹子", [](const shark_cards& c) { return c[0].value == 1 && c[1].value == 1 && c[2].value == 1; }},
      {6, "生成牌类型:同花顺", [](const shark_cards& c) { return one_colour(c) && consecutive(c); }},
      {7, "生成牌类型:同花",
       [](const shark_cards& c) { return one_colour(c) && all_ranks_differ(c) && !consecutive(c); }},
      {8, "生成牌类型:顺子", [](const shark_cards& c) { return consecutive(c) && !one_colour(c); }},
      {9, "生成牌类型:对子",
       [](const shark_cards& c) { return c[0].value == c[1].value && c[2].value != c[0].value && !one_colour(c); }},
      {10, "生成牌类型:散牌",
       [](const shark_cards& c) { return all_ranks_differ(c) && !consecutive(c) && !one_colour(c); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    std::set<int> colours;
    std::set<int32_t> forms;
    for (int i = 0; i < kDeals; ++i) {
      shark_hand hand;
      const char* text = dealSharkHand(c.type, hand);
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(std::string(text), c.text);
      EXPECT_EQ(hand.type, c.type);
      // Stops at the first bad deal; otherwise one mistake could be reported up to 2000 times.
      ASSERT_TRUE(c.rule(hand.cards)) << "deal " << i;
      EXPECT_EQ(hand.packed, packSharkCards(hand.cards));
      for (const shark_card& card : hand.cards) {
        colours.insert(card.colour);
        if (c.type != 6) { EXPECT_TRUE(valid_card(card)); }
      }
      forms.insert(hand.packed);
    }
    if (c.type == 6) {
      EXPECT_EQ(colours, (std::set<int>{1, 2, 3, 4})) << "the straight flush draws colours 1 to 4";
    } else {
      EXPECT_EQ(colours, (std::set<int>{0, 1, 2, 3}));
    }
    EXPECT_GT(forms.size(), 3u) << "the deals vary";
  }
}

// The hand keeps its default cards and packed value, but the requested type is stored even though
// the deal is refused.
TEST(shark_cards, ATypeOutsideOneToTenDealsNothingAndKeepsTheType) {
  for (int32_t type : {0, 11, -1}) {
    shark_hand hand;
    EXPECT_EQ(dealSharkHand(type, hand), nullptr) << type;
    EXPECT_EQ(hand.cards, shark_cards{}) << type;
    EXPECT_EQ(hand.packed, 0) << type;
    EXPECT_EQ(hand.type, type);
  }
}

TEST(shark_cards, APairMaySharePairColoursAndALeopardAnyColours) {
  enable_random<mt19937>::get_instance()->get_engine().seed(17104u);
  bool pair_same_colour = false;
  bool leopard_shares = false;
  // Both events depend on chance, so the loop deals until each has been seen once and fails only
  // if 2000 rounds do not show them.
  for (int i = 0; i < kDeals && !(pair_same_colour && leopard_shares); ++i) {
    shark_hand pair;
    (void)dealSharkHand(9, pair);
    pair_same_colour = pair_same_colour || pair.cards[0].colour == pair.cards[1].colour;
    shark_hand leopard;
    (void)dealSharkHand(3, leopard);
    leopard_shares = leopard_shares || one_colour(leopard.cards);
  }
  EXPECT_TRUE(pair_same_colour) << "the pair's two cards may be one colour";
  EXPECT_TRUE(leopard_shares) << "a three of a kind's colours are drawn independently";
}

}  // namespace
}  // namespace shark_cards_test

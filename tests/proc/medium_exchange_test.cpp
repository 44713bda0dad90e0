/*
 * Checks the medium-grade exchange from request to reply, bag, task counter and log documents. An
 * id above 0 asks for one row; 0 or -1 asks for all that the player can pay, which works only in
 * the medium-grade room. The exchange rows live in a shared table, so tests that need their own
 * rows keep a copy, replace the rows, call renew_medium() before the player enters, and put the
 * copy back afterwards. Log documents are expected once per request with the exchanges summed, not
 * once per exchange.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/tables/fish_intermediateexchange.h"
#include "grades_fixture.h"
#include "host/host_records.h"
#include "sshare/tables/m_itemcfg.h"

namespace grades_test {
namespace {

using items = std::map<int32_t, int64_t>;
using items_map = items;

constexpr int32_t kTaskExchange = 14;

// The reward id defaults to 0 because the exchange does not depend on it; one case sends 3 and
// expects the same outcome.
boost::shared_ptr<fish_protocols::packetc2l_medium_grade_exchange> exchange_request(int32_t id, int32_t reward_id = 0) {
  auto msg = boost::make_shared<fish_protocols::packetc2l_medium_grade_exchange>();
  msg->set_exchange_id(id);
  msg->set_ex_reward_id(reward_id);
  return msg;
}

// Keeps the reply's order and repeats, so a test can check which row was made first and how often.
std::vector<int32_t> ids_of(const fish_protocols::packetl2c_medium_grade_exchange_result& reply) {
  return {reply.exchange_id().begin(), reply.exchange_id().end()};
}

class MediumExchangeTest : public GradesTest {
 protected:
  // Lists all four items even at a count of 0, so comparing two bags also catches an item that
  // should have been used up or never given.
  items bag(int64_t id) const {
    items out;
    for (int32_t item : {kCostA, kCostB, kRewardA, kRewardB}) out[item] = held(id, item);
    return out;
  }
  void fill(int64_t id, const items& start) {
    for (const auto& [item, count] : start)
      if (count > 0) give(id, item, count);
  }
};

TEST_F(MediumExchangeTest, OneExchangeOrAllTheRowsThePlayerCanPay) {
  struct exchange_case {
    const char* name;
    int room;  // 0: not seated
    items start;
    int32_t exchange_id;
    int32_t reward_id;
    int result;
    std::vector<int32_t> made;
    items after;
  };
  // Row 7 costs five kCostA: 4 held is refused with 86, 6 held leaves 1. Result 0 covers a missing
  // row, a player without a seat and "all" asked in the wrong room; 2 is a reward that can't be
  // given. Asking for all with nothing to pay still answers 1, with an empty list.
  const exchange_case cases[] = {
      {"row 7, too few cost items", kMediumRoom, {{kCostA, 4}}, 7, 0, 86, {}, {{kCostA, 4}}},
      {"row 7 paid", kMediumRoom, {{kCostA, 6}}, 7, 0, 1, {7}, {{kCostA, 1}, {kRewardA, 1}}},
      {"the reward id is not read", kMediumRoom, {{kCostA, 6}}, 7, 3, 1, {7}, {{kCostA, 1}, {kRewardA, 1}}},
      {"one exchange in another room", kOtherRoom, {{kCostA, 1}}, 1, 0, 1, {1}, {{kRewardA, 1}}},
      {"no row", kMediumRoom, {{kCostA, 1}}, 9, 0, 0, {}, {{kCostA, 1}}},
      {"not seated", 0, {{kCostA, 1}}, 1, 0, 0, {}, {{kCostA, 1}}},
      {"a reward without an item row", kMediumRoom, {{kCostA, 3}}, 4, 0, 2, {}, {{kCostA, 3}}},
      {"exchange all outside the medium-grade room", kOtherRoom, {{kCostA, 6}}, 0, 0, 0, {}, {{kCostA, 6}}},
      {"exchange all, not seated", 0, {{kCostA, 6}}, 0, 0, 0, {}, {{kCostA, 6}}},
      // The ids 5 down to 1 (there are five rows): row 7 is never made, row 4 refuses
      // with 2 and its cost stays with the player for row 1.
      {"exchange all over a refusing row", kMediumRoom, {{kCostA, 7}}, -1, 0, 1, {1, 1, 1, 1, 1, 1, 1},
       {{kRewardA, 7}}},
      {"exchange all with nothing to pay", kMediumRoom, {}, 0, 0, 1, {}, {}},
  };
  int64_t id = 3000;
  for (const exchange_case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = enter(++id, c.room);
    fill(id, c.start);
    items expected = bag(id);
    // The expected bag takes its keys from the real one, so an item a case does not mention must
    // end at 0.
    for (auto& [item, count] : expected) count = c.after.count(item) ? c.after.at(item) : 0;

    const auto reply =
        answer<fish_protocols::packetl2c_medium_grade_exchange_result>(p, exchange_request(c.exchange_id, c.reward_id));
    EXPECT_EQ(reply.result(), c.result);
    EXPECT_EQ(ids_of(reply), c.made);
    EXPECT_EQ(reply.points_size(), 0) << "rows without points lists";
    EXPECT_EQ(reply.ex_item_size(), 0);
    EXPECT_EQ(bag(id), expected);
    const module_test::task_map counters = tasks().counters(static_cast<uint32_t>(id));
    const auto task = counters.find({kTaskExchange, 0, 0});
    // A counter that was never started is missing from the map and is read as 0, which is what the
    // refused cases expect.
    EXPECT_EQ(task == counters.end() ? 0 : task->second, static_cast<int64_t>(c.made.size()));
    lobby->player_leave(id);  // frees the seat for the next case
  }
}

// Rows go from the highest id down. Row 3 takes two kCostB, so five allow it twice and leave one;
// row 1 then takes the single kCostA. Row 3 pays one of each reward and row 1 one kRewardA, which
// makes three kRewardA and two kRewardB.
TEST_F(MediumExchangeTest, ExchangeAllBooksEveryRowThenAppliesAndRecordsThemOnce) {
  constexpr int64_t kId = 3100;
  const auto p = enter(kId, kMediumRoom);
  fill(kId, {{kCostA, 1}, {kCostB, 5}});
  p->clear_changes();

  const auto reply = answer<fish_protocols::packetl2c_medium_grade_exchange_result>(p, exchange_request(0));
  EXPECT_EQ(reply.result(), 1);
  EXPECT_EQ(ids_of(reply), (std::vector<int32_t>{3, 3, 1}));
  EXPECT_EQ(reply.points_size(), 0) << "rows without points lists";
  EXPECT_EQ(bag(kId), (items{{kCostA, 0}, {kCostB, 1}, {kRewardA, 3}, {kRewardB, 2}}));
  // Both of the player's counters go up by exchanges made, 3, and not by requests.
  EXPECT_EQ(player(kId)->MediumExchangeTimes().get(), 3);
  EXPECT_EQ(player(kId)->MediumExexchangeTimes().get(), 3);

  const module_test::task_map counters = tasks().counters(static_cast<uint32_t>(kId));
  ASSERT_TRUE(counters.count({kTaskExchange, 0, 0}));
  EXPECT_EQ(counters.at({kTaskExchange, 0, 0}), 3);

  const auto daily = world.log_docs("pumpMiddleRoomExchange");
  ASSERT_EQ(daily.size(), 1u);
  EXPECT_EQ(module_test::number_of(daily[0], "exchange_3"), 2);
  EXPECT_EQ(module_test::number_of(daily[0], "exchange_1"), 1);
  // GoldValue × count of the rewards: two of row 3 (10 + 20) and one of row 1 (10).
  EXPECT_EQ(module_test::number_of(daily[0], "goldOutlay"), 70);
  // Fields with nothing to record are expected to be absent, which reads as NaN, and not written
  // as 0.
  for (const char* zero : {"giftgoldlv1_3", "giftgoldlv1_1", "exgoldvalue_3", "exgoldvalue_1", "exchange_7"})
    EXPECT_TRUE(std::isnan(module_test::number_of(daily[0], zero))) << zero;

  const auto detail = world.log_docs("pumpMiddleRoomExchangeDetail",
                                     bson_doc().add("playerId", static_cast<int>(kId)).add("channel", "000042"));
  ASSERT_EQ(detail.size(), 1u);
  EXPECT_EQ(module_test::number_of(detail[0], "exchange_3"), 2);
  EXPECT_EQ(module_test::number_of(detail[0], "exchange_1"), 1);
  EXPECT_TRUE(std::isnan(module_test::number_of(detail[0], "exCount_3")));
}

TEST_F(MediumExchangeTest, ARefusedExchangeRecordsNoExchangeAndNoOutlay) {
  const auto p = enter(3200, kMediumRoom);
  fill(3200, {{kCostA, 3}});
  // Each id fails for its own reason: row 7 needs five cost items and three are held, row 4 has a
  // reward without an item row, and 9 does not exist.
  for (int32_t refused : {7, 4, 9}) {
    SCOPED_TRACE(refused);
    const auto reply = answer<fish_protocols::packetl2c_medium_grade_exchange_result>(p, exchange_request(refused));
    EXPECT_NE(reply.result(), 1);
  }
  EXPECT_TRUE(world.log_docs("pumpMiddleRoomExchangeDetail").empty());
  // A daily document may or may not exist after refusals; the loop accepts both, as long as it
  // holds no exchange of row 4 and no outlay.
  for (const bson_doc& doc : world.log_docs("pumpMiddleRoomExchange")) {
    EXPECT_TRUE(std::isnan(module_test::number_of(doc, "exchange_4")));
    const double outlay = module_test::number_of(doc, "goldOutlay");
    EXPECT_TRUE(std::isnan(outlay) || outlay == 0) << outlay;
  }
}

// A row that costs nothing could be paid forever, so it must be made just once per request. With a
// real cost the request stops at 1000: 1500 items held give 1000 rewards, leave 500, and write the
// error line.
TEST_F(MediumExchangeTest, ExchangeAllEndsOnARowWithoutCostAndAtTheRequestsLimit) {
  struct limit_case {
    const char* name;
    std::vector<int> cost_items, cost_counts;
    int64_t cost_items_held;
    std::size_t made;
    bool error_line;
  };
  const limit_case cases[] = {
      {"a row without cost", {}, {}, 0, 1, false},
      {"a row of cost 0", {kCostA}, {0}, 5, 1, false},
      {"more cost items than the limit", {kCostA}, {1}, 1500, 1000, true},
  };
  auto& rows = Fish_IntermediateExchange::instance()->getMapData();
  // A full copy, needed because clearing the rows below changes the shared table that other tests
  // read.
  const auto kept = rows;
  int64_t id = 3300;
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.name);
    rows.clear();
    Fish_IntermediateExchangeData row{};
    row.mID = 1;
    row.mitemId = c.cost_items;
    row.mitemcount = c.cost_counts;
    row.mfixedReward = {kRewardA, 1};
    rows[1] = row;
    renew_medium();
    const auto p = enter(++id, kMediumRoom);
    fill(id, {{kCostA, c.cost_items_held}});
    // Empties the log so that the error check at the end sees this case's lines alone.
    world.log().clear();

    const auto reply = answer<fish_protocols::packetl2c_medium_grade_exchange_result>(p, exchange_request(0));
    EXPECT_EQ(reply.result(), 1);
    EXPECT_EQ(static_cast<std::size_t>(reply.exchange_id_size()), c.made);
    EXPECT_EQ(held(id, kRewardA), static_cast<int64_t>(c.made));
    // The first case has no cost list, so the empty check must come before element 0 is read.
    const int64_t paid = c.cost_counts.empty() ? 0 : c.cost_counts[0] * static_cast<int64_t>(c.made);
    EXPECT_EQ(held(id, kCostA), c.cost_items_held - paid);
    EXPECT_EQ(world.log().has_error("stopped after 1000 exchanges"), c.error_line);
    lobby->player_leave(id);
  }
  rows = kept;
}

// A row with every output: a chance reward that always wins, the bonus reward of a player
// holding item 50, points drawn from one triple; through the handler into the reply, the
// bag, the records and today's points list.
TEST_F(MediumExchangeTest, ChanceBonusAndPointsReachTheReplyTheBagTheRecordsAndTheList) {
  constexpr int32_t kPointsItem = 5201;
  constexpr int32_t kBonusHeld = 50;
  // This local name hides the items alias inside the test, which is why the bag below is compared
  // through items_map.
  auto& items = M_ItemCFG::instance()->getMapData();
  M_ItemCFGData points{};
  points.mItemId = kPointsItem;
  points.mItemCategory = 52;
  items[kPointsItem] = points;
  // Copies an existing item row and changes only its id, so the held item has a complete
  // definition and can be added to the bag.
  M_ItemCFGData held_item = items.at(kCostA);
  held_item.mItemId = kBonusHeld;
  items[kBonusHeld] = held_item;
  auto& rows = Fish_IntermediateExchange::instance()->getMapData();
  const auto kept = rows;
  rows.clear();
  Fish_IntermediateExchangeData row{};
  row.mID = 1;
  row.mitemId = {kCostA};
  row.mitemcount = {1};
  row.mfixedReward = {kRewardA, 1};
  row.mprobabilityReward = {kRewardB, 2, 10001, 0};
  row.mprimaryFubao = {kRewardA, 5};
  // The same list goes into all six fields, so the result is 40 points whichever of them the
  // exchange reads.
  for (std::vector<int>* list : {&row.mNewGiftIntegral, &row.mNewIntegral, &row.mGiftIntegral, &row.mComIntegral,
                                 &row.mNorIntegral, &row.mOnListWeight}) {
    *list = {kPointsItem, 40, 40, 1};
  }
  rows[1] = row;
  renew_medium();
  constexpr int64_t kId = 3400;
  const auto p = enter(kId, kMediumRoom);
  fill(kId, {{kCostA, 2}, {kBonusHeld, 1}});

  const auto reply = answer<fish_protocols::packetl2c_medium_grade_exchange_result>(p, exchange_request(0));
  // The shared tables are restored before the checks, because a failing ASSERT returns at once and
  // would leave the changed rows to later tests.
  rows = kept;
  items.erase(kPointsItem);
  items.erase(kBonusHeld);
  EXPECT_EQ(reply.result(), 1);
  EXPECT_EQ(ids_of(reply), (std::vector<int32_t>{1, 1}));
  ASSERT_EQ(reply.ex_item_size(), 1);
  EXPECT_EQ(reply.ex_item(0).ex_item_id(), kRewardB);
  // Two exchanges at two kRewardB each are summed into a single entry, while the points below keep
  // one entry per exchange.
  EXPECT_EQ(reply.ex_item(0).ex_item_count(), 4);
  ASSERT_EQ(reply.points_size(), 2);
  EXPECT_EQ(reply.points(1).points(), 40);
  EXPECT_EQ(reply.points(1).pointsex(), 0);
  // Each exchange gives one fixed kRewardA and five as the bonus, so two of them make 12.
  EXPECT_EQ(bag(kId), (items_map{{kCostA, 0}, {kCostB, 0}, {kRewardA, 12}, {kRewardB, 4}}));
  // Two draws of 40 points add up in the player's record.
  EXPECT_EQ(medium().getPlayerPoints(static_cast<int32_t>(kId)), 80) << "the points reached the record";

  const auto daily = world.log_docs("pumpMiddleRoomExchange");
  ASSERT_EQ(daily.size(), 1u);
  EXPECT_EQ(module_test::number_of(daily[0], "exchange_1"), 2);
  // Only the bonus items are counted here, 2 × 5; the fixed reward is left out.
  EXPECT_EQ(module_test::number_of(daily[0], "giftgoldlv1_1"), 10) << "the bonus counts";
  EXPECT_EQ(module_test::number_of(daily[0], "exgoldvalue_1"), 2) << "the chance flags";
  const auto detail = world.log_docs("pumpMiddleRoomExchangeDetail");
  ASSERT_EQ(detail.size(), 1u);
  EXPECT_EQ(module_test::number_of(detail[0], "exCount_1"), 2);
}

}  // namespace
}  // namespace grades_test

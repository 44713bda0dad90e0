/*
 * Checks the ticket lottery by sending spin requests and comparing the reply with what changed
 * around it. A test fills the shared wheel table first, then enters a player, hands out tickets
 * and asks for one spin or for all. The drawn slots listed in the reply are the base for the
 * expected tickets, items and draw counters. The counters belong to the wheel and run on from case
 * to case, so they are compared as differences. A last test sends an unrelated exchange request
 * that must leave no trace.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "grades_fixture.h"
#include "sshare/tables/m_luckturncfg.h"
#include "host/host_records.h"

namespace grades_test {
namespace {

// What the slots pay: slot 1 two of kRewardA, 2 one kRewardB, 3 one kCostA, 4 one
// kCostB, 5 to 11 one kRewardB each.
struct slot_prize {
  int32_t item;
  int32_t count;
};
// Used twice: to write the wheel's rows and to work out what the drawn slots should have paid, so
// the two can't drift apart.
const std::map<int32_t, slot_prize> kPrizes = {
    {1, {kRewardA, 2}}, {2, {kRewardB, 1}}, {3, {kCostA, 1}},  {4, {kCostB, 1}},
    {5, {kRewardB, 1}}, {6, {kRewardB, 1}}, {7, {kRewardB, 1}}, {8, {kRewardB, 1}},
    {9, {kRewardB, 1}}, {10, {kRewardB, 1}}, {11, {kRewardB, 1}}};

// Replaces the whole table, leaving only the slots named. An id outside 1 to 11 throws, because
// at() finds no prize for it.
void set_wheel(const std::map<int32_t, int32_t>& weights) {
  auto& rows = M_LuckTurnCFG::instance()->getMapData();
  rows.clear();
  for (const auto& [id, weight] : weights) {
    M_LuckTurnCFGData row;
    row.mID = id;
    row.mItem = kPrizes.at(id).item;
    row.mCount = kPrizes.at(id).count;
    row.mWeight = weight;
    rows[id] = row;
  }
}

boost::shared_ptr<fish_protocols::packetc2l_lucky_lottery> spin(bool all) {
  auto msg = boost::make_shared<fish_protocols::packetc2l_lucky_lottery>();
  msg->set_all(all);
  return msg;
}

class LuckyWheelTest : public GradesTest {};

TEST_F(LuckyWheelTest, SpinsTakeOneTicketEachAndPayTheSlotsDrawn) {
  struct wheel_case {
    const char* name;
    std::map<int32_t, int32_t> weights;  // slot ID -> Weight
    int64_t tickets;
    bool all;
    int result;
    int spins;
    std::set<int32_t> drawable;
  };
  // When no slot has positive weight the answer is 2 and the three tickets stay; 86 stands for
  // having no ticket at all.
  const wheel_case cases[] = {
      {"one spin of three tickets", {{1, 1}, {2, 1}}, 3, false, 1, 1, {1, 2}},
      {"every ticket", {{1, 1}, {2, 1}}, 3, true, 1, 3, {1, 2}},
      {"no ticket", {{1, 1}, {2, 1}}, 0, false, 86, 0, {}},
      {"no ticket, every ticket asked", {{1, 1}, {2, 1}}, 0, true, 86, 0, {}},
      // Three rows: the IDs looked at are 1 to 3, so slot 4 is beyond the wheel.
      {"rows 1, 2 and 4", {{1, 1}, {2, 1}, {4, 1}}, 12, true, 1, 12, {1, 2}},
      {"rows 1, 3 and 4", {{1, 1}, {3, 1}, {4, 1}}, 12, true, 1, 12, {1, 3}},
      {"a slot of weight 0", {{1, 0}, {2, 5}}, 4, true, 1, 4, {2}},
      {"no slot of positive weight", {{1, 0}, {2, 0}}, 3, true, 2, 0, {}},
      // Slot 11 pays but has no draw counter.
      {"an eleventh slot",
       {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 1}},
       2, true, 1, 2, {11}},
  };
  int64_t id = 1000;
  for (const wheel_case& c : cases) {
    SCOPED_TRACE(c.name);
    set_wheel(c.weights);
    const auto p = enter(++id);
    if (c.tickets > 0) give(id, kTicket, c.tickets);
    std::map<int32_t, int64_t> before;
    // Several slots pay the same item; each writes the same reading again, which does no harm as
    // nothing has been spun yet.
    for (const auto& [slot, prize] : kPrizes) before[prize.item] = held(id, prize.item);
    std::map<int32_t, int32_t> counted_before;
    for (const auto& [slot, prize] : kPrizes) counted_before[slot] = wheel().slot_count(slot);

    const auto reply = answer<fish_protocols::packetl2c_lucky_lottery_result>(p, spin(c.all));
    EXPECT_EQ(reply.result(), c.result);
    EXPECT_EQ(reply.all(), c.all);
    ASSERT_EQ(reply.rewardindex_size(), c.spins);
    EXPECT_EQ(held(id, kTicket), c.tickets - c.spins) << "one ticket per spin, none without a spin";

    std::map<int32_t, int64_t> paid;
    std::map<int32_t, int32_t> drawn;
    for (int32_t slot : reply.rewardindex()) {
      EXPECT_TRUE(c.drawable.count(slot)) << "slot " << slot;
      ++drawn[slot];
      if (kPrizes.count(slot)) paid[kPrizes.at(slot).item] += kPrizes.at(slot).count;
    }
    for (const auto& [slot, prize] : kPrizes) {
      // Compares sums per item, not per slot: draws of slots 2 and 5 would both add to kRewardB.
      // An item that was not drawn reads as 0 from the map.
      EXPECT_EQ(held(id, prize.item) - before[prize.item], paid[prize.item]) << "item " << prize.item;
      // Slots above the counted range must pay without moving a counter: slot 11 is drawn twice,
      // yet 0 is expected.
      const int32_t counted = slot <= LuckyLotterySys::kCountedSlots ? drawn[slot] : 0;
      EXPECT_EQ(wheel().slot_count(slot) - counted_before[slot], counted) << "slot " << slot;
    }
  }
}

TEST_F(LuckyWheelTest, DrawsFollowTheWeights) {
  set_wheel({{1, 1}, {2, 3}});
  const auto p = enter(1100);
  give(1100, kTicket, 1200);
  const auto reply = answer<fish_protocols::packetl2c_lucky_lottery_result>(p, spin(true));
  ASSERT_EQ(reply.rewardindex_size(), 1200);
  int second = 0;
  for (int32_t slot : reply.rewardindex()) second += slot == 2;
  // Three in four: 900, with a standard deviation of 15.
  EXPECT_GT(second, 820);
  // The limits lie 80 either side of 900, more than five standard deviations, so a chance failure
  // is very unlikely.
  EXPECT_LT(second, 980);
}

TEST_F(LuckyWheelTest, TheDimensityExchangeAnswersNothingAndChangesNothing) {
  const auto p = enter(1200, kOtherRoom);
  give(1200, kTicket, 2);
  auto msg = boost::make_shared<fish_protocols::packetc2l_exchange_dimensity>();
  const std::size_t sent = p->sent().size();
  EXPECT_TRUE(proc_test::request(boost::shared_ptr<host::host_player>(p), msg));
  // Direct sends and the table's queue are both checked, since an answer could take either way.
  EXPECT_EQ(p->sent().size(), sent);
  EXPECT_TRUE(table(kOtherRoom, 1).queued().empty());
  EXPECT_EQ(held(1200, kTicket), 2);
}

}  // namespace
}  // namespace grades_test

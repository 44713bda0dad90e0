// The treasure bowl of a seated player: a kill of a bowl fish fills it from the drawn row
// (gold by "Gold" percent, items by their worth, the rest gold), tells the table and
// records the draw; the request (10197), the 15 s countdown or leaving the table pays it
// once. A ten-element reward list pays one group of five; a kill with no fitting row or
// while a bowl is pending fills nothing.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/systems/mini_games/mini_games_records.h"
#include "game_brinemor/systems/mini_games/treasure_bowl_mgr.h"
#include "shell_bowl_fixture.h"
#include "proc_requests.h"
#include "sshare/frame/enable_random.h"

namespace shell_bowl_test {
namespace {

namespace fp = fish_protocols;
using bowl = std::map<int32_t, int32_t>;

constexpr int32_t kBowlRate = 100;
constexpr int32_t kBowlReason = 147;
const bowl kDrawnBowl = {{1, 2000}, {8, 2}};  // 5000: 1000 gold, two of item 8, the rest gold

class TreasureBowlTest : public ShellBowlTest {
 protected:
  TreasureBowlMgr& bowls() const { return *player->get_sys<TreasureBowlMgr>(); }
  Fish_FishChuBaoCFGData& row() const { return Fish_FishChuBaoCFG::instance()->getMapData()[1]; }
  void ask() { EXPECT_TRUE(proc_test::request(host_player, boost::make_shared<fp::packetc2l_treasure_bowl_lottery>())); }
  std::vector<fp::packetl2c_treasure_bowl_lottery_result> results() {
    return table_sent<fp::packetl2c_treasure_bowl_lottery_result>();
  }
  static bowl items_of(const fp::packetl2c_treasure_bowl_lottery_result& result) {
    bowl out;
    for (const auto& item : result.items()) out[item.item_id()] += item.item_count();
    return out;
  }
  // The bowl's result was sent once with the drawn bowl, gold paid with its reason and
  // item 8 in the bag.
  void expect_paid_once() {
    const auto paid = results();
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0].result(), 1);
    EXPECT_EQ(paid[0].playerid(), kPlayerId);
    EXPECT_EQ(paid[0].index(), 1);
    EXPECT_EQ(items_of(paid[0]), kDrawnBowl);
    EXPECT_EQ(gold_paid(kBowlReason), std::vector<int64_t>{2000});
    EXPECT_EQ(player->get_item_count(8), 2);
    EXPECT_FALSE(bowls().pending());
  }
};

TEST_F(TreasureBowlTest, AKillFillsTheBowlTellsTheTableAndTheRequestPaysItOnce) {
  seat(hit_test::kPlainRoom);
  const int64_t outlay = room().fs<long long>(room_field::TotalOutlay).get();
  kill(kSmallBowl, kBowlRate);
  const auto triggered = table_sent<fp::packetl2c_bc_trigger_treasure_bowl>();
  ASSERT_EQ(triggered.size(), 1u);
  EXPECT_EQ(triggered[0].playerid(), kPlayerId);
  EXPECT_EQ(triggered[0].fishid(), kSmallBowl);
  EXPECT_EQ(triggered[0].turrerrate(), kBowlRate);
  EXPECT_EQ(bowls().pending_items(), kDrawnBowl);
  EXPECT_GE(room().fs<long long>(room_field::TotalOutlay).get() - outlay, 5000) << "the bowl's value is paid out";
  const auto records = world.log_docs(tbl_pumpTreasureBowl);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(module_test::number_of(records[0], "playerId"), kPlayerId);
  EXPECT_EQ(module_test::number_of(records[0], "bulletRate"), kBowlRate);
  EXPECT_EQ(module_test::number_of(records[0], "index"), 1);
  EXPECT_EQ(module_test::number_of(records[0], "gold"), 2000);
  EXPECT_TRUE(results().empty());

  ask();
  expect_paid_once();
  ask();
  tick(20);
  EXPECT_EQ(results().size(), 1u) << "nothing more is sent";
  EXPECT_EQ(gold_paid(kBowlReason).size(), 1u);
}

TEST_F(TreasureBowlTest, TheCountdownPaysAfter15SecondsAndLeavingTheTablePaysAtOnce) {
  seat(hit_test::kPlainRoom);
  kill(kSmallBowl, kBowlRate);
  tick(14);
  EXPECT_TRUE(bowls().pending());
  tick(1);
  expect_paid_once();

  host.clear_records();
  host_player->clear_changes();
  kill(kSmallBowl, kBowlRate);
  ASSERT_TRUE(bowls().pending());
  player->leave_table(false);
  ASSERT_EQ(host.table_batches().size(), 1u);
  std::vector<fp::packetl2c_treasure_bowl_lottery_result> paid;
  for (const host::sent_packet& packet : host.table_batches()[0].second) {
    if (packet.packet_id != fp::e_mst_l2c_treasure_bowl_lottery_result) continue;
    paid.emplace_back();
    ASSERT_TRUE(paid.back().ParseFromString(packet.body));
  }
  ASSERT_EQ(paid.size(), 1u) << "sent to the table it leaves";
  EXPECT_EQ(items_of(paid[0]), kDrawnBowl);
  EXPECT_EQ(gold_paid(kBowlReason), std::vector<int64_t>{2000});
  EXPECT_EQ(player->get_item_count(8), 4);
  EXPECT_FALSE(bowls().pending());
}

// What the drawn row's reward list makes of the value 5000 (rate 100, Score 50, Gold 20:
// 1000 gold, 4000 for the items).
TEST_F(TreasureBowlTest, TheRewardListSharesTheValueByTheItemsWorth) {
  struct share_case {
    const char* name;
    std::vector<int> given;
    bowl filled;
  } cases[] = {
      {"the first item too dear, the second bought twice", {7, 8}, kDrawnBowl},
      {"an item worth 0 is skipped: its share stays gold", {9}, {{1, 5000}}},
      {"no item below the rest: all gold", {7}, {{1, 5000}}},
      {"an item without its row is skipped", {77, 8}, kDrawnBowl},
      {"no list: all gold", {}, {{1, 5000}}},
  };
  seat(hit_test::kPlainRoom);
  for (const share_case& c : cases) {
    SCOPED_TRACE(c.name);
    row().mGivenReward = c.given;
    kill(kSmallBowl, kBowlRate);
    EXPECT_EQ(bowls().pending_items(), c.filled);
    ask();
    EXPECT_FALSE(bowls().pending());
  }
  int64_t gold = 0;
  for (int64_t paid : gold_paid(kBowlReason)) gold += paid;
  EXPECT_EQ(gold, 2000 + 5000 + 5000 + 2000 + 5000);
}

// Groups of five: the 70 % share buys the group's second element, the 30 % share its
// third, and five of its fourth or fifth come on top; a group's first element is never
// paid.
TEST_F(TreasureBowlTest, ATenElementListPaysOneGroupOfFive) {
  row().mGivenReward = {40, 41, 42, 43, 44, 45, 46, 47, 48, 49};
  seat(hit_test::kPlainRoom);
  std::set<int> options;
  for (unsigned seed = 1; seed <= 40 && options.size() < 2; ++seed) {
    SCOPED_TRACE(seed);
    enable_random<mt19937>::get_instance()->get_engine().seed(seed);
    kill(kSmallBowl, kBowlRate);
    const bowl filled = bowls().pending_items();
    const int base = filled.count(41) ? 40 : 45;
    options.insert(base);
    const int fifth = filled.count(base + 3) ? base + 3 : base + 4;
    EXPECT_EQ(filled, (bowl{{1, 1000}, {base + 1, 28}, {base + 2, 12}, {fifth, 5}}));
    ask();
  }
  EXPECT_EQ(options, (std::set<int>{40, 45})) << "both groups are drawn";
}

TEST_F(TreasureBowlTest, AKillWithoutAFittingRowOrWhileABowlIsPendingFillsNothing) {
  seat(hit_test::kPlainRoom);
  kill(kSmallBowl, 2000);  // above TurretMax
  kill(kBigBowl, kBowlRate);   // no row of fish 312
  kill(kPlainFish, kBowlRate);
  EXPECT_FALSE(bowls().pending());
  EXPECT_TRUE(table_sent<fp::packetl2c_bc_trigger_treasure_bowl>().empty());
  EXPECT_TRUE(world.log_docs(tbl_pumpTreasureBowl).empty());
  ask();
  EXPECT_TRUE(results().empty());

  kill(kSmallBowl, kBowlRate);
  row().mGivenReward = {};
  kill(kSmallBowl, kBowlRate);
  EXPECT_EQ(bowls().pending_items(), kDrawnBowl) << "the first bowl stays";
  EXPECT_EQ(table_sent<fp::packetl2c_bc_trigger_treasure_bowl>().size(), 1u);
  EXPECT_EQ(world.log_docs(tbl_pumpTreasureBowl).size(), 1u);
}

}  // namespace
}  // namespace shell_bowl_test

// The shell game of a seated player: a kill of the shell fish opens it, the opening
// requests (10202) reveal its multipliers in their drawn order, and its end (the closing
// shell, the twelfth opening, 60 s, leaving the table) pays the whole total once and shows
// the table every shell; refused openings, a second shell kill, the score pool of a point
// kill and the shell rows the game cannot use.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/player/kill_and_send_score_mgr.h"
#include "game_brinemor/systems/mini_games/mysterious_shell_mgr.h"
#include "shell_bowl_fixture.h"
#include "proc_requests.h"
#include "sshare/frame/enable_random.h"

namespace shell_bowl_test {
namespace {

namespace fp = fish_protocols;
using fish_space::kHitStatePointKill;

constexpr int32_t kShellRate = 10;
// The fixture's multipliers 2, 5 and 3 add up to 10, which at rate 10 makes 100 gold.
constexpr int32_t kTotal = (2 + 5 + 3) * kShellRate;

class ShellGameTest : public ShellBowlTest {
 protected:
  // Needs a seated player. reseat() makes a new player with new systems, so a reference taken
  // before it must not be used after it.
  MysteriousShellMgr& shells() const { return *player->get_sys<MysteriousShellMgr>(); }
  // The opening request of a shell, as the client sends it.
  void open(int32_t index) {
    auto msg = boost::make_shared<fp::packetc2l_req_lottery_mysterous_shell>();
    msg->set_index(index);
    // True says only that the request was handled: a refused opening returns true as well, and
    // shows by adding no reply to picks().
    EXPECT_TRUE(proc_test::request(host_player, msg));
  }
  // The replies pile up over the whole test, so the expected sizes grow, such as 4 after four
  // openings, and stay put when an opening is refused.
  std::vector<fp::packetl2c_req_lottery_mysterous_shell_result> picks() const {
    return proc_test::replies<fp::packetl2c_req_lottery_mysterous_shell_result>(*host_player);
  }
  int64_t room_outlay() const { return room().fs<long long>(room_field::TotalOutlay).get(); }
  // The player's gold (the shells pay with the kill's reason, which the host gets at the
  // currency flush).
  int64_t gold() const { return player->get_gold(); }
  // Each shell of the table's result: {index, multiplier, gold}.
  static std::vector<std::vector<int32_t>> shown(const fp::packetl2c_bc_mysterous_shell_lottery_result& result) {
    // A multiplier of 0 marks a shell nobody opened and -1 the closing shell, so {3, -1, 0} is the
    // closing shell found at index 3.
    std::vector<std::vector<int32_t>> out;
    for (const auto& info : result.lotteryinfo()) out.push_back({info.index(), info.turretrate(), info.gold()});
    return out;
  }
  // The result of a game in which nothing was opened.
  static std::vector<std::vector<int32_t>> none_opened() {
    std::vector<std::vector<int32_t>> out;
    for (int32_t index = 0; index < MysteriousShellMgr::kShellCount; ++index) out.push_back({index, 0, 0});
    return out;
  }
};

// Shells are opened at 0 to 3 here, so the index of a shell and its place in the drawn order
// coincide. The multipliers belong to the order of opening, not to the shell, which the tests
// opening 7 or 4 and 5 show.
TEST_F(ShellGameTest, OpeningToTheClosingShellPaysTheTotalOnceAndShowsTheTableEveryShell) {
  seat(hit_test::kPlainRoom);
  kill(kShellFish, kShellRate);
  const auto triggered = table_sent<fp::packetl2c_bc_trigger_mysterous_shell>();
  ASSERT_EQ(triggered.size(), 1u);
  EXPECT_EQ(triggered[0].playerid(), kPlayerId);
  ASSERT_TRUE(shells().running());
  EXPECT_EQ(shells().total_gold(), kTotal);
  const std::vector<int32_t> drawn = shells().multipliers();
  ASSERT_EQ(drawn.size(), 4u);
  // The order of the three multipliers is random, so they are compared as a set of values; the
  // closing shell's place at the end is fixed.
  EXPECT_TRUE(std::is_permutation(drawn.begin(), drawn.begin() + 3, std::vector<int32_t>{2, 5, 3}.begin()));
  EXPECT_EQ(drawn.back(), MysteriousShellMgr::kClosingShell);

  const int64_t outlay = room_outlay();
  const int64_t before = gold();
  // The three openings reveal every multiplier, yet the game runs on: it is the closing shell that
  // ends it and brings the payment.
  for (int32_t index : {0, 1, 2}) open(index);
  EXPECT_TRUE(shells().running());
  EXPECT_EQ(gold(), before) << "nothing is paid before the end";
  open(3);
  const auto shown_picks = picks();
  ASSERT_EQ(shown_picks.size(), 4u);
  for (int32_t index = 0; index < 4; ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(shown_picks[index].result(), 1);
    const int32_t m = drawn[index];
    EXPECT_EQ(shown_picks[index].lotteryinfo().index(), index);
    EXPECT_EQ(shown_picks[index].lotteryinfo().turretrate(), m);
    // The closing shell's -1 must show 0 gold; multiplied by the rate it would show -10.
    EXPECT_EQ(shown_picks[index].lotteryinfo().gold(), m > 0 ? m * kShellRate : 0);
  }

  const auto results = table_sent<fp::packetl2c_bc_mysterous_shell_lottery_result>();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].playerid(), kPlayerId);
  EXPECT_EQ(results[0].totalgold(), kTotal);
  std::vector<std::vector<int32_t>> expected = none_opened();
  for (int32_t index = 0; index < 3; ++index) expected[index] = {index, drawn[index], drawn[index] * kShellRate};
  expected[3] = {3, -1, 0};
  EXPECT_EQ(shown(results[0]), expected);
  EXPECT_EQ(gold() - before, kTotal);
  EXPECT_EQ(room_outlay() - outlay, kTotal);
  EXPECT_FALSE(shells().running());

  open(4);
  EXPECT_EQ(picks().size(), 4u) << "no game runs any more";
}

TEST_F(ShellGameTest, TheMultipliersComeInShuffledOrders) {
  seat(hit_test::kPlainRoom);
  std::set<std::vector<int32_t>> orders;
  // Fixed seeds make the run repeatable. Each game is run to its 60 s end before the next kill,
  // because a shell kill during a game is ignored and would add no new order.
  for (unsigned seed = 1; seed <= 12; ++seed) {
    enable_random<mt19937>::get_instance()->get_engine().seed(seed);
    kill(kShellFish, kShellRate);
    ASSERT_TRUE(shells().running());
    orders.insert(shells().multipliers());
    const int64_t before = gold();
    tick(60);
    ASSERT_FALSE(shells().running());
    EXPECT_EQ(gold() - before, kTotal);
  }
  // Three different multipliers have 3! = 6 orders; twelve seeds have to produce at least two of
  // them.
  EXPECT_GT(orders.size(), 1u);
}

TEST_F(ShellGameTest, RefusedOpeningsAnswer2SendNothingAndChangeNothing) {
  seat(hit_test::kPlainRoom);
  kill(kShellFish, kShellRate);
  open(4);
  ASSERT_EQ(picks().size(), 1u);
  struct refusal {
    const char* name;
    int32_t index;
  } cases[] = {
      {"the same index twice", 4},
      {"index 12", 12},
      {"index -1", -1},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.index);
    EXPECT_EQ(picks().size(), 1u);
    // The client is told nothing about a refusal, so the manager is asked directly for its answer,
    // 2.
    EXPECT_EQ(shells().lottery(c.index, true), 2);
    EXPECT_EQ(picks().size(), 1u);
    EXPECT_TRUE(shells().running());
  }
  // The next opening still reveals the second multiplier.
  open(5);
  // The second accepted opening gets the second multiplier although three requests were refused in
  // between: a refusal uses up no multiplier.
  ASSERT_EQ(picks().size(), 2u);
  EXPECT_EQ(picks()[1].lotteryinfo().turretrate(), shells().multipliers()[1]);
}

// The limit is reached at exactly 60 s, with the game still running at 59. The table sees twelve
// unopened shells of 0 gold, while the player is paid the full 100, so the total does not depend
// on what was opened.
TEST_F(ShellGameTest, AGameLeftUnopenedPaysTheFullTotalAfter60Seconds) {
  seat(hit_test::kPlainRoom);
  kill(kShellFish, kShellRate);
  const int64_t before = gold();
  tick(59);
  EXPECT_TRUE(shells().running());
  EXPECT_TRUE(table_sent<fp::packetl2c_bc_mysterous_shell_lottery_result>().empty());
  tick(1);
  EXPECT_FALSE(shells().running());
  const auto results = table_sent<fp::packetl2c_bc_mysterous_shell_lottery_result>();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].totalgold(), kTotal);
  EXPECT_EQ(shown(results[0]), none_opened());
  EXPECT_EQ(gold() - before, kTotal);
}

TEST_F(ShellGameTest, ACombinationOfThirteenItemsEndsAtTheTwelfthOpeningAndPaysEveryItem) {
  // The list starts with its number of items, 13, followed by the items, here thirteen times item
  // 1 with multiplier 2. Twelve shells cannot show them all, nor reach the closing shell: the
  // shown gold adds up to 12 x 20 = 240, the payment to 13 x 20 = 260.
  Fish_ShellCFG::instance()->getMapData()[1].mShellItem = {13, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  seat(hit_test::kPlainRoom);
  kill(kShellFish, kShellRate);
  const int64_t before = gold();
  for (int32_t index = 0; index < 11; ++index) open(index);
  EXPECT_TRUE(shells().running());
  open(11);
  EXPECT_FALSE(shells().running());
  const auto results = table_sent<fp::packetl2c_bc_mysterous_shell_lottery_result>();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].totalgold(), 13 * 2 * kShellRate);
  for (const auto& shell : shown(results[0])) EXPECT_EQ(shell[1], 2) << "shell " << shell[0];
  EXPECT_EQ(gold() - before, 13 * 2 * kShellRate);
}

TEST_F(ShellGameTest, LeavingTheTableEndsTheGameAtOnceAndShowsTheTableItsShells) {
  seat(hit_test::kPlainRoom);
  kill(kShellFish, kShellRate);
  open(7);
  const int32_t first = shells().multipliers()[0];
  const int64_t before = gold();
  player->leave_table(false);
  EXPECT_FALSE(shells().running());
  EXPECT_EQ(gold() - before, kTotal);
  std::vector<fp::packetl2c_bc_mysterous_shell_lottery_result> results;
  // Read without the flush that table_sent does: the result must already have reached the host's
  // batches when leave_table returns, while the leaver is still among the receivers.
  for (const auto& [ids, packets] : host.table_batches()) {
    for (const host::sent_packet& packet : packets) {
      if (packet.packet_id != fp::e_mst_l2c_bc_mysterous_shell_lottery_result) continue;
      results.emplace_back();
      ASSERT_TRUE(results.back().ParseFromString(packet.body));
      EXPECT_EQ(ids, std::vector<int32_t>{static_cast<int32_t>(kPlayerId)}) << "the leaver is still seated";
    }
  }
  ASSERT_EQ(results.size(), 1u);
  std::vector<std::vector<int32_t>> expected = none_opened();
  expected[7] = {7, first, first * kShellRate};
  EXPECT_EQ(shown(results[0]), expected);
  // The abandoned game's 60 s pass here, and must not bring a second payment.
  tick(60);
  EXPECT_EQ(gold() - before, kTotal) << "paid once";
}

// A restart at rate 100 would raise the total to 1000 and start the 60 s anew. The total stays at
// 100, and 30 s before plus 30 s after the second kill end the first game.
TEST_F(ShellGameTest, ASecondShellKillDuringAGameChangesNothing) {
  seat(hit_test::kPlainRoom);
  kill(kShellFish, kShellRate);
  const std::vector<int32_t> drawn = shells().multipliers();
  tick(30);
  kill(kShellFish, 100);
  // Taken after the second kill, so that anything this kill pays itself stays out of the
  // difference.
  const int64_t before = gold();
  EXPECT_EQ(table_sent<fp::packetl2c_bc_trigger_mysterous_shell>().size(), 1u);
  EXPECT_EQ(shells().multipliers(), drawn);
  EXPECT_EQ(shells().total_gold(), kTotal);
  tick(30);
  EXPECT_FALSE(shells().running()) << "the first game's 60 s";
  EXPECT_EQ(gold() - before, kTotal);
}

// The pool document is stored before the seat, which loads it. Balances are read after each kill,
// so that only the game's own total of 100 is measured: a normal end takes it from the pool, while
// leaving closes the pool first and still pays the gold.
TEST_F(ShellGameTest, APointKillsTotalLeavesTheScorePoolUnlessTheGameEndsByLeavingTheTable) {
  store_score_pool(5000);
  seat(hit_test::kPlainRoom);
  const KillAndSendScoreMgr& pool = *player->get_sys<KillAndSendScoreMgr>();
  ASSERT_TRUE(pool.score_pool().enabled);
  ASSERT_EQ(pool.score_pool().pool.get(), 5000);

  kill(kShellFish, kShellRate, kHitStatePointKill);
  const int32_t after_kill = pool.score_pool().pool.get();
  for (int32_t index = 0; index < 4; ++index) open(index);
  ASSERT_FALSE(shells().running());
  EXPECT_EQ(pool.score_pool().pool.get(), after_kill - kTotal);

  kill(kShellFish, kShellRate, kHitStatePointKill);
  const int32_t before_leave = pool.score_pool().pool.get();
  const int64_t before = gold();
  player->leave_table(false);
  EXPECT_EQ(gold() - before, kTotal);
  EXPECT_FALSE(pool.score_pool().enabled);
  EXPECT_EQ(pool.score_pool().pool.get(), before_leave) << "the pool was stored and closed first";
}

// Rows the game cannot use: the kill leaves the shells idle, or plays without the item
// that has no multiplier.
TEST_F(ShellGameTest, ShellRowsWithoutCombinationsOrItemRowsAreLeftOut) {
  // The first number of a list is its item count: {3, 1, 2, 99} names items 1, 2 and 99, and as 99
  // has no row, the multipliers 2 and 5 remain.
  struct row_case {
    const char* name;
    std::vector<int> shell_items;
    std::vector<int32_t> multipliers;  // empty: no game
  } cases[] = {
      {"no combination", {}, {}},
      {"an item without its row", {3, 1, 2, 99}, {2, 5}},
      {"only items without rows", {2, 98, 99}, {}},
  };
  for (const row_case& c : cases) {
    SCOPED_TRACE(c.name);
    Fish_ShellCFG::instance()->getMapData()[1].mShellItem = c.shell_items;
    reseat();
    kill(kShellFish, kShellRate);
    EXPECT_EQ(shells().running(), !c.multipliers.empty());
    EXPECT_EQ(table_sent<fp::packetl2c_bc_trigger_mysterous_shell>().size(), c.multipliers.empty() ? 0u : 1u);
    if (c.multipliers.empty()) continue;
    std::vector<int32_t> drawn = shells().multipliers();
    ASSERT_EQ(drawn.back(), MysteriousShellMgr::kClosingShell);
    drawn.pop_back();
    // Sorted because the draw order is random; the closing shell was taken off first.
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, c.multipliers);
    EXPECT_TRUE(world.log().has_error("names shell item 99"));
  }
}

}  // namespace
}  // namespace shell_bowl_test

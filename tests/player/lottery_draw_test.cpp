// The golden-fish lottery of one player: the kill share, who may draw, the tier and the
// weights that pick the prize, the settlement of the counters, the two log records, the
// world notice of a large ticket prize and the watched player's lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/systems/server_tool/server_tool_sys.h"
#include "lottery_fixture.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/tool_helper.h"
#include "host/host_records.h"

namespace lottery_test {
namespace {

using module_test::number_of;

// Packet id that picks the kill notices out of the host's sent packets and out of the table's
// queue.
constexpr int32_t kKillGoldfish = 16162;

// Walks the packets sent to one host in sending order, so the last element holds the newest
// totals. A body that does not parse fails the test but still leaves an entry, which keeps the
// count right.
std::vector<fish_protocols::packetl2c_kill_goldfish> kill_notices(const host::host_player& host) {
  std::vector<fish_protocols::packetl2c_kill_goldfish> out;
  for (const host::sent_packet& p : host.sent()) {
    if (p.packet_id != kKillGoldfish) continue;
    out.emplace_back();
    EXPECT_TRUE(out.back().ParseFromString(p.body));
  }
  return out;
}

// Reads the player's live cached value, so a before/after difference shows what a draw paid
// without storing the player.
int64_t tickets_of(const entered& e) {
  return e.player->get_cache(fish_space::logic_player::e_itd_ticket).get_value();
}

// Midnight in seconds turned into the milliseconds a BSON date holds. The cast comes before the
// multiplication because seconds times 1000 would overflow 32 bits.
bson_date today() { return bson_date{static_cast<int64_t>(ToolHelper::get_instance()->getTodayZeroTime()) * 1000}; }

TEST_F(LotteryTest, AShareAddsToTheCountersAndTellsTheSeatedPlayerAlone) {
  entered seated = enter(5001);
  // Counters are listed as kills, gold pool, draws, value pool. A share raises the kills by one
  // and both pools by its gold: -40 + 30 + 25 leaves a value pool of 15, while the draws stay at
  // 3.
  put(seated, {0, 0, 3, -40});
  lottery(seated).add_golden_fish_kill(30);
  lottery(seated).add_golden_fish_kill(25);
  EXPECT_EQ(read(seated), (counters{2, 55, 3, 15}));
  const auto notices = kill_notices(*seated.host);
  ASSERT_EQ(notices.size(), 2u);
  // A notice carries the running totals, not the share just added: 30 + 25 gives 55 in the second
  // one.
  EXPECT_EQ(notices[1].killcount(), 2);
  EXPECT_EQ(notices[1].goldpool(), 55);
  EXPECT_TRUE(table().queued_of<fish_protocols::packetl2c_kill_goldfish>(kKillGoldfish).empty()) << "not to the table";

  // The second argument false leaves the player without a seat; the counters must still move.
  entered away = enter(5002, false);
  lottery(away).add_golden_fish_kill(30);
  EXPECT_EQ(read(away), (counters{1, 30, 0, 30}));
  EXPECT_TRUE(kill_notices(*away.host).empty()) << "an unseated player is told nothing";
}

// Who may draw, and the draws that cannot pay: a refusal changes nothing.
TEST_F(LotteryTest, RefusalsChangeNothingAndEveryPositionIsOneToSix) {
  struct draw_case {
    const char* name;
    int32_t lottery;
    counters before;
    int32_t result;
    int32_t position;  // for result 1
  };
  // Two kills suffice before the first draw, five afterwards, and the gold pool must reach
  // BaseGold; falling short answers 39. An unusable lottery or prize answers 2, a prize item
  // without its table row 28. Positions wrap in sixes counted from 1: Index 12 gives (12 - 1) % 6
  // + 1 = 6 and Index 13 gives 1, which is also why the accepted draws of lottery 9 expect
  // position 1.
  const draw_case cases[] = {
      {"4 fish after one draw", 9, {4, 1000, 1, 0}, 39, 0},
      {"5 fish after one draw", 9, {5, 1000, 1, 0}, 1, 1},
      {"2 fish and no draw yet", 9, {2, 1000, 0, 0}, 1, 1},
      {"1 fish and no draw yet", 9, {1, 1000, 0, 0}, 39, 0},
      {"pool equal to BaseGold", 9, {5, 1000, 2, 0}, 1, 1},
      {"pool one below BaseGold", 9, {5, 999, 2, 0}, 39, 0},
      {"no such lottery", 99, {9, 9000, 1, 0}, 2, 0},
      {"a lottery without rows", 12, {9, 9000, 1, 0}, 2, 0},
      {"all weights 0", 7, {9, 9000, 1, 0}, 2, 0},
      {"a weight list shorter than the tier", 10, {9, 9000, 1, 100}, 2, 0},
      {"a prize item without an M_ItemCFG row", 6, {9, 9000, 1, 0}, 28, 0},
      {"a prize add_item refuses", 11, {9, 9000, 1, 0}, 2, 0},
      {"Index 12", 8, {9, 9000, 1, 0}, 1, 6},
      {"Index 13", 9, {9, 9000, 1, 0}, 1, 1},
  };
  // A fresh id per case keeps the task counters and log records, both looked up by player id, from
  // carrying over between cases.
  int64_t id = 5100;
  for (const draw_case& c : cases) {
    SCOPED_TRACE(c.name);
    entered e = enter(++id);
    put(e, c.before);
    const int64_t gold = e.player->get_gold();
    const int64_t tickets = tickets_of(e);
    // No valid position is -1, so finding it again after a refusal proves the output argument was
    // left unwritten.
    int32_t position = -1;
    EXPECT_EQ(lottery(e).drawGoldFishLottery(c.lottery, &position), c.result);
    if (c.result == 1) {
      EXPECT_EQ(position, c.position);
      EXPECT_EQ(read(e).draws, c.before.draws + 1);
      continue;
    }
    EXPECT_EQ(position, -1);
    EXPECT_EQ(read(e), c.before);
    EXPECT_TRUE(prizes(e).empty());
    EXPECT_EQ(e.player->get_gold(), gold);
    EXPECT_EQ(tickets_of(e), tickets);
    EXPECT_EQ(task_51(e.player->get_player_id()), 0);
    EXPECT_TRUE(world.log_docs("pumpPlayerGoldFishLottery", bson_doc().add("playerId", static_cast<int>(id))).empty());
  }
}

// "PinValue" [0, 100, 500] of lottery 2, one row of positive weight per tier.
TEST_F(LotteryTest, TheTierIsTheLastThresholdBelowTheValuePool) {
  struct tier_case {
    int64_t value_pool;
    int32_t position;  // row 3 + tier
    const char* tier_line;
  };
  // The comparison is strict: a pool of 100 has just the threshold 0 below it and stays in the
  // first tier, 101 passes 100 and moves to the second. The log counts tiers from 1, so position
  // is the logged tier plus 2. A pool of 0 passes no threshold: it draws from the first tier's row
  // without a tier line, and the row id line comes second instead.
  const tier_case cases[] = {
      {0, 3, nullptr}, {100, 3, "黄金鱼抽奖价值档位:1"}, {101, 4, "黄金鱼抽奖价值档位:2"},
      {500, 4, "黄金鱼抽奖价值档位:2"}, {600, 5, "黄金鱼抽奖价值档位:3"},
  };
  int64_t id = 5200;
  for (const tier_case& c : cases) {
    SCOPED_TRACE(c.value_pool);
    world.log().clear();
    entered e = enter(++id);
    put(e, {5, 1000, 1, c.value_pool});
    int32_t position = 0;
    ASSERT_EQ(lottery(e).drawGoldFishLottery(2, &position), 1);
    EXPECT_EQ(position, c.position);
    const std::vector<std::string> lines = draw_lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "黄金鱼抽奖当前价值池:" + std::to_string(c.value_pool));
    EXPECT_EQ(lines[1], c.tier_line ? c.tier_line : "黄金鱼抽奖配表档位ID:3");
  }
}

// Lottery 3 pays tickets only by the ticket weights ("NormalProb"), which a recharge above
// 100 and a contribution above the ticket row's count choose; lottery 1's first draw pays
// its ticket row of weight 0.
TEST_F(LotteryTest, TheWeightsFollowRechargeAndContributionAndTheFirstDrawPaysTickets) {
  struct weight_case {
    const char* name;
    int32_t lottery;
    int32_t recharge;
    double contribution;
    int64_t draws;
    int32_t position;
    int64_t gold, tickets;  // paid
  };
  // Both limits are strict, so exactly 100 or exactly 50 falls back to the 700 gold. In lottery 1
  // the draw count decides: with 0 draws the ticket row is paid whatever the recharge and
  // contribution, with 1 draw the gold row.
  const weight_case cases[] = {
      {"recharge 101, contribution above 50", 3, 101, 60.0, 1, 6, 0, 50},
      {"a recharge of exactly 100", 3, 100, 60.0, 1, 1, 700, 0},
      {"a contribution of exactly 50", 3, 101, 50.0, 1, 1, 700, 0},
      {"the first draw of lottery 1", 1, 0, 0.0, 0, 2, 0, 30},
      {"the first draw of lottery 1 with ticket weights", 1, 500, 1000.0, 0, 2, 0, 30},
      {"a later draw of lottery 1", 1, 0, 0.0, 1, 1, 500, 0},
  };
  int64_t id = 5300;
  for (const weight_case& c : cases) {
    SCOPED_TRACE(c.name);
    entered e = enter(++id, true, 0, c.recharge);
    e.player->ContributionValue().set(c.contribution);
    // Five kills and 1000 gold pass the entry check for first and later draws alike, so the cases
    // differ just in what picks the prize.
    put(e, {5, 1000, c.draws, 0});
    const int64_t gold = e.player->get_gold();
    const int64_t tickets = tickets_of(e);
    int32_t position = 0;
    ASSERT_EQ(lottery(e).drawGoldFishLottery(c.lottery, &position), 1);
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(e.player->get_gold() - gold, c.gold);
    EXPECT_EQ(tickets_of(e) - tickets, c.tickets);
  }
}

TEST_F(LotteryTest, ADrawSettlesTheCountersAndAddsUpTodaysRecords) {
  entered e = enter(5401);
  put(e, {6, 5000, 3, 2000});
  int32_t position = 0;
  ASSERT_EQ(lottery(e).drawGoldFishLottery(8, &position), 1);
  EXPECT_EQ(position, 6);
  // Kills and gold pool are emptied, the draw count rises by one, and the value pool drops by the
  // prize's ItemValue: 2000 - 250 = 1750.
  EXPECT_EQ(read(e), (counters{0, 0, 4, 1750})) << "row 12's ItemValue is 250";
  EXPECT_EQ(prizes(e), (std::vector<host::host_change>{{"change_gold", 1200, kRewardReason}}));
  EXPECT_EQ(task_51(5401), 1);

  put(e, {5, 1000, 4, 100});
  ASSERT_EQ(lottery(e).drawGoldFishLottery(8, &position), 1);
  EXPECT_EQ(read(e), (counters{0, 0, 5, -150})) << "the value pool may go below 0";
  EXPECT_EQ(task_51(5401), 2);

  // Both draws must land in one record per day and lottery. Income sums the gold pools the draws
  // consumed, 5000 + 1000, and gear6count counts the hits on position 6.
  const std::vector<bson_doc> pool =
      world.log_docs("pumpGoldFishLottery", bson_doc().add("date", today()).add("gear", 8));
  ASSERT_EQ(pool.size(), 1u);
  EXPECT_EQ(number_of(pool[0], "income_gold"), 6000);
  EXPECT_EQ(number_of(pool[0], "outlay_gold"), 2400) << "1200 gold of GoldValue 1, twice";
  EXPECT_EQ(number_of(pool[0], "gear6count"), 2);
  const std::vector<bson_doc> mine = world.log_docs(
      "pumpPlayerGoldFishLottery", bson_doc().add("date", today()).add("playerId", 5401).add("gear", 8));
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(number_of(mine[0], "gear6count"), 2);
  EXPECT_EQ(number_of(mine[0], "itemid"), 2);
  EXPECT_EQ(number_of(mine[0], "itemcount"), 2400);

  // The stored row must show the state after the second draw, including the negative value pool.
  ASSERT_TRUE(e.player->store_game_object(false));
  const std::vector<bson_doc> stored =
      world.game_docs(tbl_brinemor_player, bson_doc().add("player_id", 5401));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(number_of(stored[0], "m_lotteryCount"), 5);
  EXPECT_EQ(number_of(stored[0], "lotteryValuePool"), -150);
}

TEST_F(LotteryTest, ATicketPrizeOfOneHundredIsAnnouncedWhenThePatternFits) {
  struct notice_case {
    const char* name;
    int32_t lottery;  // 4: 99 tickets, 5: 100 tickets
    int32_t vip;
    const char* pattern;  // null: the host has none
    std::vector<std::pair<std::string, int32_t>> notices;
    bool error_line;
  };
  // The expected texts contain names built from the running id: the second case is player 5502,
  // the third 5503. Inserting or reordering cases shifts these names. The three arguments are the
  // VIP tag, empty at VIP 0, the name, and the tickets divided by 100, so 100 reads 1.00.
  const notice_case cases[] = {
      {"99 tickets", 4, 3, "%1%%2%抽中%3%", {}, false},
      {"100 tickets at VIP 3", 5, 3, "%1%%2%抽中%3%", {{"[Vip3]p5502抽中1.00话费", 198}}, false},
      {"100 tickets without VIP", 5, 0, "%1%%2%抽中%3%", {{"p5503抽中1.00话费", 198}}, false},
      {"no pattern", 5, 3, nullptr, {}, false},
      {"a pattern with four arguments", 5, 3, "%1%%2%%3%%4%", {}, true},
      {"a pattern with two arguments", 5, 3, "%1%%2%", {}, true},
  };
  int64_t id = 5500;
  for (const notice_case& c : cases) {
    SCOPED_TRACE(c.name);
    world.log().clear();
    entered e = enter(++id, true, c.vip);
    if (c.pattern) e.host->set_notice_pattern("BCLuckyLottery", c.pattern);
    put(e, {5, 1000, 1, 0});
    int32_t position = 0;
    EXPECT_EQ(lottery(e).drawGoldFishLottery(c.lottery, &position), 1) << "the notice never stops the draw";
    // The settlement is the same whether the notice went out, was skipped or failed. The deduction
    // is the prize's value, not its ticket count: 100 tickets cost 300 here.
    EXPECT_EQ(read(e), (counters{0, 0, 2, c.lottery == 4 ? -99 : -300}));
    EXPECT_EQ(task_51(static_cast<uint32_t>(id)), 1);
    EXPECT_EQ(e.host->notices(), c.notices);
    EXPECT_EQ(world.log().has_error("BCLuckyLottery"), c.error_line);
  }
}

TEST_F(LotteryTest, AWatchedPlayersLinesAreWrittenTwice) {
  GlobalSysMgr* systems = GlobalSysMgr::get_instance();
  // The system manager is shared by the whole process, so it is initialised here just when no
  // earlier test has done so.
  if (!systems->get_sys<ServerToolSys>()) systems->init();
  const auto tools = systems->get_sys<ServerToolSys>();
  ASSERT_TRUE(tools);
  // Lines of a draw with value pool 0, hence no tier line. Contribution 60 against the needed 50
  // selects the ticket row 6, whose value 50 takes the pool from 0 to -50.
  const std::vector<std::string> once = {
      "黄金鱼抽奖当前价值池:0",
      "黄金鱼抽奖判断掉落彩券 需要贡献:50 当前贡献:60.000000",
      "黄金鱼抽奖配表档位ID:6",
      "黄金鱼抽奖扣除道具价值:50 当前:-50.000000",
  };
  for (const bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "watched" : "not watched");
    const int64_t id = watched ? 5602 : 5601;
    tools->set_watch_list(watched ? std::vector<std::string>{std::to_string(id)} : std::vector<std::string>{});
    world.log().clear();
    entered e = enter(id, true, 0, 101);
    e.player->ContributionValue().set(60.0);
    put(e, {5, 1000, 1, 0});
    int32_t position = 0;
    ASSERT_EQ(lottery(e).drawGoldFishLottery(3, &position), 1);
    std::vector<std::string> expected;
    for (const std::string& line : once) {
      // The copy directly follows its line; the block as a whole is not repeated.
      expected.push_back(line);
      if (watched) expected.push_back(line);
    }
    EXPECT_EQ(draw_lines(), expected);
  }
  // The watch list lives in the shared system and would otherwise still name player 5602 in later
  // tests.
  tools->set_watch_list({});
}

}  // namespace
}  // namespace lottery_test

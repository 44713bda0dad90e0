// The golden-fish lottery request (10169) through the packet registry: an unseated or
// unbound player gets nothing, every other answer goes to the table with the player, the
// lottery and, for a prize only, the prize's position.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <optional>

#include "fish_protocol.pb.h"
#include "lottery_fixture.h"
#include "proc_requests.h"
#include "host/host_records.h"

namespace lottery_test {
namespace {

using fish_protocols::packetc2l_goldfish_lottery;
using fish_protocols::packetl2c_goldfish_lottery_result;

// The id under which the table queues the lottery's answer; queued_of uses it to pick that packet
// out of the broadcasts.
constexpr int32_t kResultPacket = 16161;

boost::shared_ptr<packetc2l_goldfish_lottery> ask(int32_t id) {
  auto msg = boost::make_shared<packetc2l_goldfish_lottery>();
  msg->set_id(id);
  return msg;
}

TEST_F(LotteryTest, TheRequestOfASeatedPlayerIsAnsweredToTheTable) {
  struct request_case {
    const char* name;
    int32_t lottery;
    counters before;
    int32_t result;
    // Empty means that the field must be absent from the answer, which is not the same as a reward
    // id of 0.
    std::optional<int32_t> reward_id;
  };
  // Result 1 is a prize, 2 an unknown lottery and 39 too few kills. The two prize rows differ just
  // in the lottery asked for, which leads to reward 6 or 1.
  const request_case cases[] = {
      {"an unknown id", 99, {9, 9000, 1, 0}, 2, std::nullopt},
      {"4 kills after one draw", 9, {4, 9000, 1, 0}, 39, std::nullopt},
      {"prize row 12", 8, {9, 9000, 1, 0}, 1, 6},
      {"prize row 13", 9, {9, 9000, 1, 0}, 1, 1},
  };
  int64_t id = 6100;
  for (const request_case& c : cases) {
    SCOPED_TRACE(c.name);
    entered e = enter(++id);
    put(e, c.before);
    // Drops what entering queued, and the answer of the case before, so exactly one answer can be
    // expected.
    table().broadcasts.clear();
    // True also for refused draws: it says that the request was handled, not that something was
    // won.
    EXPECT_TRUE(proc_test::request(e.host, ask(c.lottery)));
    const auto answers = table().queued_of<packetl2c_goldfish_lottery_result>(kResultPacket);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->result(), c.result);
    EXPECT_EQ(answers[0]->playerid(), id);
    EXPECT_EQ(answers[0]->id(), c.lottery);
    EXPECT_EQ(answers[0]->has_rewardid(), c.reward_id.has_value());
    if (c.reward_id) {
      EXPECT_EQ(answers[0]->rewardid(), *c.reward_id);
    }
    EXPECT_TRUE(proc_test::replies<packetl2c_goldfish_lottery_result>(*e.host).empty()) << "not to the player alone";
    // The counters start with one draw made, so a prize brings it to 2 and a refusal leaves it at
    // 1.
    EXPECT_EQ(read(e).draws, c.result == 1 ? 2 : 1);
  }
}

TEST_F(LotteryTest, AnUnseatedOrUnboundPlayerGetsNothing) {
  entered away = enter(6201, false);
  put(away, {9, 9000, 1, 0});
  EXPECT_TRUE(proc_test::request(away.host, ask(9)));
  EXPECT_TRUE(proc_test::replies<packetl2c_goldfish_lottery_result>(*away.host).empty());
  EXPECT_EQ(read(away), (counters{9, 9000, 1, 0})) << "no draw";

  // Made directly and not entered into the lobby, so no logic player belongs to it.
  auto unbound = boost::make_shared<host::host_player>(6202, "p6202");
  EXPECT_TRUE(proc_test::request(unbound, ask(9)));
  EXPECT_TRUE(unbound->sent().empty());
  // Checked last, so it covers both requests above.
  EXPECT_TRUE(table().broadcasts.empty());
}

}  // namespace
}  // namespace lottery_test

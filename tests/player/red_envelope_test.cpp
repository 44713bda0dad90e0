// The red envelopes of a seated player through the registry: shot gold toward a room's
// gear, the envelope reward (10199) and the state check (10004) over the manager's state,
// the flushes at the tick, at midnight and on leaving the table, the player's saved rooms
// and the statistics of the opened envelopes.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <ctime>
#include <string>
#include <vector>

#include "envelope_fixture.h"
#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/tables/fish_redpackagelotterycfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "proc_requests.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/tool_helper.h"

namespace envelope_test {
namespace red_envelope_test {

namespace fp = fish_protocols;
using proc_test::replies;
using proc_test::request;
using rooms = std::vector<std::vector<int32_t>>;  // {roomid, gear, acc}

constexpr int32_t kOpened = 1;
constexpr int32_t kRefused = 2;
// Envelope gold is booked under this reason; gold_paid() filters by it, so the cost of the shots
// stays out of the sum.
constexpr int32_t kEnvelopeReason = 126;

// The 16193 answers of one 10199 request: result, reward index and the rooms listed.
struct reward_answer {
  int32_t result = 0;
  int32_t index = -1;
  rooms listed;
};

class RedEnvelopeTest : public EnvelopeTest {
 protected:
  // The host keeps the replies of earlier requests, so the count taken before the request is what
  // ties an answer to it: exactly one more reply must be there, or the default answer goes back
  // with a failure noted. The rooms are copied in the order sent, which the comparisons rely on.
  reward_answer open(const boost::shared_ptr<host::host_player>& host_player) {
    const std::size_t before = replies<fp::packetl2c_receive_redpacket_reward_result>(*host_player).size();
    EXPECT_TRUE(request(host_player, boost::make_shared<fp::packetc2l_receive_redpacket_reward>()));
    const auto got = replies<fp::packetl2c_receive_redpacket_reward_result>(*host_player);
    reward_answer answer;
    if (got.size() != before + 1) {
      ADD_FAILURE() << "one answer";
      return answer;
    }
    answer.result = got.back().result();
    answer.index = got.back().rewardindex();
    for (const auto& r : got.back().redenvlopeinfos()) answer.listed.push_back({r.roomid(), r.curgeer(), r.redenvelopeacc()});
    return answer;
  }
  // Takes the last reply, so it can be asked repeatedly on one player. Without a reply it returns
  // an empty list, which matches no expectation here, since both envelope rooms are listed in
  // each.
  rooms checked(const boost::shared_ptr<host::host_player>& host_player) {
    EXPECT_TRUE(request(host_player, boost::make_shared<fp::packetc2l_check_state>()));
    const auto got = replies<fp::packetl2c_check_state_result>(*host_player);
    rooms out;
    if (got.empty()) return out;
    for (const auto& r : got.back().redenvlopeinfos()) out.push_back({r.roomid(), r.curgeer(), r.redenvelopeacc()});
    return out;
  }
  static int64_t gold_paid(const host::host_player& host_player, int32_t reason) {
    int64_t paid = 0;
    for (const host::host_change& c : host_player.changes()) {
      if (c.operation == "change_gold" && c.reason == reason) paid += c.amount;
    }
    return paid;
  }
  // The pumpNewPlayerRedPacket documents, each as its counters without the id and query.
  std::vector<bson_doc> opened_records() { return world.log_docs(tbl_pumpNewPlayerRedPacket); }
  static time_t created_day() { return dateToTime(timeToDate(static_cast<time_t>(kCreated))); }
};

TEST_F(RedEnvelopeTest, AReachedGearOpensOneEnvelopeThatTheLeaveSavesAndCounts) {
  auto host_player = seat(3001, kEnvelopeRoom, 51);  // a shot of rate 10 costs 510
  RedEnvelopeMgr& mgr = envelopes(3001);
  fire(host_player, 1);
  EXPECT_EQ(mgr.getPendingAcc(), 510);
  EXPECT_TRUE(mgr.isGearReached()) << "510 reaches the first target, 500";
  fire(host_player, 2);
  EXPECT_EQ(mgr.getPendingAcc(), 510) << "a reached gear takes no more gold";

  // The reward goes by the pending 510 without waiting for a flush. Gear 1 becomes gear 2 with acc
  // 0, so the 10 above the target of 500 is not carried over.
  const reward_answer answer = open(host_player);
  EXPECT_EQ(answer.result, kOpened);
  EXPECT_EQ(answer.index, kDrawnRow) << "row 1 has no weight";
  EXPECT_EQ(answer.listed, (rooms{{kEnvelopeRoom, 2, 0}, {kOtherEnvelopeRoom, 1, 0}}));
  EXPECT_EQ(gold_paid(*host_player, kEnvelopeReason), kDrawnGold);
  EXPECT_EQ(mgr.getPendingAcc(), 0);
  EXPECT_TRUE(opened_records().empty()) << "counted when the player leaves or at the flush";

  // Leaving the table does two things checked below: it saves the rooms, and it writes the count
  // of opened envelopes that the manager has held until now.
  player(3001)->leave_table(false);
  EXPECT_EQ(stored_envelopes(3001), (rooms{{kEnvelopeRoom, 2, 0}, {kOtherEnvelopeRoom, 1, 0}}));
  const std::vector<bson_doc> records = opened_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(module_test::number_of(records[0], "time"), static_cast<double>(created_day()) * 1000.0);
  ASSERT_TRUE(records[0].get("channel"));
  EXPECT_EQ(records[0].get("channel")->utf8(), "000000");
  // The counter's key is built from the room, 2, and the gear that was opened, 1, not the gear 2
  // the player has moved on to.
  EXPECT_EQ(module_test::number_of(records[0], "index_2gear_1"), 1.0);

  // Entered again, the player has the saved rooms.
  lobby->player_leave(3001);
  auto again = seat(3001, kEnvelopeRoom, 51);
  EXPECT_EQ(checked(again), (rooms{{kEnvelopeRoom, 2, 0}, {kOtherEnvelopeRoom, 1, 0}}));
}

// isGearReached() is no promise of an envelope: it is also true for a finished room and for a room
// without envelopes, where the request is refused.
TEST_F(RedEnvelopeTest, ProgressGearsAndRefusalsByCase) {
  struct progress_case {
    const char* name;
    int room;
    rooms stored;         // set before the step
    int32_t pending;      // added before the step
    bool reached;         // isGearReached before the reward
    int32_t result;       // the reward's answer
    rooms after;          // the rooms listed after the reward
  };
  // The first two cases lie on both sides of the target 500: 450 + 60 = 510 opens, 450 + 49 = 499
  // does not. The refused one lists acc 450 because this answer, unlike the state check, leaves
  // the pending 49 out. Gear 0 marks a finished room: opening the last gear, 2, leads there, and
  // so does a stored gear 3, past the end of the list.
  const progress_case cases[] = {
      {"acc 450 and 60 pending reach 500", kEnvelopeRoom, {{kEnvelopeRoom, 1, 450}}, 60, true, kOpened,
       {{kEnvelopeRoom, 2, 0}, {kOtherEnvelopeRoom, 1, 0}}},
      {"the target not reached", kEnvelopeRoom, {{kEnvelopeRoom, 1, 450}}, 49, false, kRefused,
       {{kEnvelopeRoom, 1, 450}, {kOtherEnvelopeRoom, 1, 0}}},
      {"the last gear finishes the room", kOtherEnvelopeRoom, {{kOtherEnvelopeRoom, 2, 1000}}, 0, true, kOpened,
       {{kEnvelopeRoom, 1, 0}, {kOtherEnvelopeRoom, 0, 0}}},
      {"a finished room", kOtherEnvelopeRoom, {{kOtherEnvelopeRoom, 0, 0}}, 5000, true, kRefused,
       {{kEnvelopeRoom, 1, 0}, {kOtherEnvelopeRoom, 0, 0}}},
      {"a gear beyond the list counts as finished", kEnvelopeRoom, {{kEnvelopeRoom, 3, 9000}}, 0, true, kRefused,
       {{kEnvelopeRoom, 0, 0}, {kOtherEnvelopeRoom, 1, 0}}},
      {"a room without envelopes", kPlainRoom, {}, 0, true, kRefused,
       {{kEnvelopeRoom, 1, 0}, {kOtherEnvelopeRoom, 1, 0}}},
  };
  int64_t id = 3100;
  for (const progress_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto host_player = seat(++id, c.room);
    RedEnvelopeMgr& mgr = envelopes(id);
    // The stored progress is written into the map directly, which lets a case start at a gear such
    // as 3 without playing up to it; `pending` goes to the manager instead, where shots would put
    // it.
    for (const auto& r : c.stored) {
      map(id).setGear(static_cast<uint8_t>(r[0]), r[1]);
      map(id).addAcc(static_cast<uint8_t>(r[0]), r[2]);
    }
    mgr.addPendingAcc(c.pending);
    EXPECT_EQ(mgr.isGearReached(), c.reached);
    const int64_t gold = player(id)->get_gold();
    const reward_answer answer = open(host_player);
    EXPECT_EQ(answer.result, c.result);
    EXPECT_EQ(answer.index, c.result == kOpened ? kDrawnRow : 0);
    EXPECT_EQ(answer.listed, c.after);
    EXPECT_EQ(gold_paid(*host_player, kEnvelopeReason), c.result == kOpened ? kDrawnGold : 0);
    if (c.result != kOpened) {
      // The whole balance is compared besides the sum for one reason, so gold paid under another
      // reason would show as well.
      EXPECT_EQ(player(id)->get_gold(), gold) << "a refusal pays nothing";
      EXPECT_EQ(mgr.getPendingAcc(), c.pending) << "and keeps the pending gold";
    }
    player(id)->leave_table(false);
  }
}

TEST_F(RedEnvelopeTest, ShotsAccumulateOnlyInAnEnvelopeRoomUntilTheGear) {
  auto plain = seat(3201, kPlainRoom, 51);
  fire(plain, 1);
  EXPECT_EQ(envelopes(3201).getPendingAcc(), 0) << "a room with RedPackage 0 never accumulates";
  EXPECT_EQ(checked(plain), (rooms{{kEnvelopeRoom, 1, 0}, {kOtherEnvelopeRoom, 1, 0}}));

  // The shots bring 200, 400 and 600. At 400 the gear is still short of its target, so the third
  // is added whole, past the 500, and the fourth finds the gear reached.
  auto seated = seat(3202, kEnvelopeRoom, 20);  // 200 a shot
  for (int32_t bullet = 1; bullet <= 4; ++bullet) fire(seated, bullet);
  EXPECT_EQ(envelopes(3202).getPendingAcc(), 600) << "the third shot reached 500; the fourth adds nothing";
  EXPECT_EQ(checked(seated), (rooms{{kEnvelopeRoom, 1, 600}, {kOtherEnvelopeRoom, 1, 0}}))
      << "the state check adds the seated room's pending gold";
}

TEST_F(RedEnvelopeTest, TheStateCheckFinishesAGearBeyondAShortenedList) {
  auto host_player = seat(3301, kEnvelopeRoom);
  // The gear is set in the room where the player does not sit: the check goes over both envelope
  // rooms, not just the seated one. The rooms saved on leaving show gear 0 too, so the correction
  // is in the player's state and not just in the reply.
  map(3301).setGear(kOtherEnvelopeRoom, 3);
  EXPECT_EQ(checked(host_player), (rooms{{kEnvelopeRoom, 1, 0}, {kOtherEnvelopeRoom, 0, 0}}));
  player(3301)->leave_table(false);
  EXPECT_EQ(stored_envelopes(3301), (rooms{{kEnvelopeRoom, 1, 0}, {kOtherEnvelopeRoom, 0, 0}}));
}

TEST_F(RedEnvelopeTest, PendingGoldReachesAccAtTheFlushesAndNotBefore) {
  // The tick: on the first after more than 120 s, with the opened envelopes counted.
  auto ticking = seat(3401, kEnvelopeRoom);
  RedEnvelopeMgr& mgr = envelopes(3401);
  mgr.addPendingAcc(70);
  mgr.heartbeat(RedEnvelopeMgr::kFlushSeconds);
  EXPECT_EQ(map(3401).getAcc(kEnvelopeRoom), 0) << "120 s is not more than 120 s";
  mgr.heartbeat(0.05);
  EXPECT_EQ(map(3401).getAcc(kEnvelopeRoom), 70);
  EXPECT_EQ(mgr.getPendingAcc(), 0);
  mgr.addPendingAcc(30);
  mgr.heartbeat(0.05);
  EXPECT_EQ(map(3401).getAcc(kEnvelopeRoom), 70) << "the timer starts again at the flush";
  // Since the last flush 0.05 + 120 = 120.05 s have passed, so this single beat flushes the 30: 70
  // + 30 = 100.
  mgr.heartbeat(RedEnvelopeMgr::kFlushSeconds);
  EXPECT_EQ(map(3401).getAcc(kEnvelopeRoom), 100);

  // Through the player's beat, which leaves the envelopes out while their flush is due
  // with nothing pending: gold added then is flushed at the next beat, as before.
  auto resting = seat(3404, kEnvelopeRoom);
  // The second beat takes the time to 120.05 s with nothing pending, and the third must leave the
  // flush due. Had an empty flush restarted the timer, the 40 would wait for another 120 s instead
  // of one short beat.
  player(3404)->heartbeat(RedEnvelopeMgr::kFlushSeconds);
  player(3404)->heartbeat(0.05);
  player(3404)->heartbeat(0.05);
  envelopes(3404).addPendingAcc(40);
  EXPECT_EQ(map(3404).getAcc(kEnvelopeRoom), 0);
  player(3404)->heartbeat(0.05);
  EXPECT_EQ(map(3404).getAcc(kEnvelopeRoom), 40) << "flushed at the first beat after the rest";
  envelopes(3404).addPendingAcc(5);
  player(3404)->heartbeat(RedEnvelopeMgr::kFlushSeconds);
  EXPECT_EQ(map(3404).getAcc(kEnvelopeRoom), 40) << "the timer starts again at the flush";
  player(3404)->heartbeat(0.05);
  EXPECT_EQ(map(3404).getAcc(kEnvelopeRoom), 45);

  // Midnight with nothing pending still makes the seated room's element.
  auto midnight = seat(3402, kOtherEnvelopeRoom);
  // peek() tells whether the element exists. getAcc() would not do here, as it answers 0 for a
  // room without one.
  EXPECT_FALSE(map(3402).peek(kOtherEnvelopeRoom));
  player(3402)->daily_reset(true);
  ASSERT_TRUE(map(3402).peek(kOtherEnvelopeRoom));
  EXPECT_EQ(map(3402).getGear(kOtherEnvelopeRoom), 1);
  EXPECT_EQ(map(3402).getAcc(kOtherEnvelopeRoom), 0);

  // Unseated, nothing flushes.
  auto away = seat(3403, 0);
  envelopes(3403).addPendingAcc(40);
  // Both ways of flushing are tried, twice the period and the change of day, but with no room to
  // credit, the 40 stays pending and no element is made.
  envelopes(3403).heartbeat(2 * RedEnvelopeMgr::kFlushSeconds);
  envelopes(3403).on_new_day();
  EXPECT_EQ(envelopes(3403).getPendingAcc(), 40);
  EXPECT_EQ(map(3403).size(), 0u);
  EXPECT_TRUE(opened_records().empty());
}

TEST_F(RedEnvelopeTest, ARefusedRequestOutsideATableOrWithoutWeightsChangesNothing) {
  auto away = seat(3501, 0);
  EXPECT_EQ(open(away).result, kRefused) << "no table";

  auto seated = seat(3502, kEnvelopeRoom);
  map(3502).addAcc(kEnvelopeRoom, 600);
  auto& rows = Fish_RedPackagelotteryCFG::instance()->getMapData();
  // The table is one instance shared with the other tests, so its rows are copied and put back
  // right after the request, before the checks.
  const auto kept = rows;
  for (auto& [id, row] : rows) row.mWeight = 0;
  const reward_answer answer = open(seated);
  rows = kept;
  EXPECT_EQ(answer.result, kRefused) << "a table without a positive weight draws nothing";
  EXPECT_EQ(answer.index, 0);
  // The progress survives the refusal: gear 1 and acc 600 are still there for a later try.
  EXPECT_EQ(answer.listed, (rooms{{kEnvelopeRoom, 1, 600}, {kOtherEnvelopeRoom, 1, 0}}));
  EXPECT_EQ(gold_paid(*seated, kEnvelopeReason), 0);
}

TEST_F(RedEnvelopeTest, TwoEnvelopesOfOneFlushPeriodAreOneUpdate) {
  auto host_player = seat(3601, kEnvelopeRoom);
  map(3601).addAcc(kEnvelopeRoom, 500);
  EXPECT_EQ(open(host_player).result, kOpened);
  // The player moves to room 5 without the leave reaching its manager, so both envelopes
  // fall into one period.
  const boost::shared_ptr<game_sys_base> mgr = player(3601)->find_sys(RedEnvelopeMgr::sys_type());
  player(3601)->remove_sys(mgr);
  player(3601)->leave_table(false);
  player(3601)->regedit_sys(mgr);
  ASSERT_EQ(lobby->join_room(3601, kOtherEnvelopeRoom, 1), 1);
  map(3601).addAcc(kOtherEnvelopeRoom, 500);
  EXPECT_EQ(open(host_player).result, kOpened);
  EXPECT_TRUE(opened_records().empty());

  player(3601)->leave_table(false);
  const std::vector<bson_doc> records = opened_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(module_test::number_of(records[0], "index_2gear_1"), 1.0);
  EXPECT_EQ(module_test::number_of(records[0], "index_5gear_1"), 1.0);
}

}  // namespace red_envelope_test
}  // namespace envelope_test

// The lucky wheel's counters: written to "pumpWelFareLotter" once 60 s of heartbeats have
// passed (exactly 60.0 included), only their non-zero values, then started again; and a
// wheel run that stops inside its spins keeps the tickets of the spins it did not draw.
#include <boost/make_shared.hpp>

#include <deque>
#include <string>
#include <vector>

#include "game_brinemor/systems/lucky_lottery/lucky_lottery_sys.h"
#include "player_world.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/frame/weight_random.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/m_luckturncfg.h"

namespace lucky_lottery_write_test {

using fish_space::logic_player;
using module_test::local_time;

constexpr int64_t kWheelPlayer = 1201;
constexpr int32_t kTicket = LuckyLotterySys::kTicketItem;
constexpr int32_t kPrize = player_world::item_bag;

// A wheel whose draws are scripted: each spin takes the next index (-1: the draw fails).
class scripted_wheel : public LuckyLotterySys {
 public:
  std::deque<int> draws;

 protected:
  int drawSlot(const WeightRandom&) override {
    // An exhausted script acts like a failed draw, so a run with more spins than scripted values
    // stops instead of reading past the end. The weights are ignored.
    if (draws.empty()) return -1;
    const int next = draws.front();
    draws.pop_front();
    return next;
  }
};

class LuckyLotteryWriteTest : public player_world::PlayerWorldTest {
 public:
  static void SetUpTestSuite() {
    PlayerWorldTest::SetUpTestSuite();
    M_ItemCFGData ticket;
    ticket.mItemId = kTicket;
    ticket.mItemCategory = 25;
    ticket.mItemGame = 1;
    M_ItemCFG::instance()->getMapData()[kTicket] = ticket;
    auto& rows = M_LuckTurnCFG::instance()->getMapData();
    // Other wheel rows are removed so that the scripted index maps to a known row: index 0 is row
    // 1 and index 2 is row 3.
    rows.clear();
    for (int32_t id = 1; id <= 3; ++id) {
      M_LuckTurnCFGData row;
      row.mID = id;
      row.mItem = kPrize;
      row.mCount = 1;
      row.mWeight = 1;
      rows[id] = row;
    }
  }

 protected:
  void SetUp() override {
    PlayerWorldTest::SetUp();
    world.clear_log("pumpWelFareLotter");
    // A new wheel per test, so counts and elapsed seconds do not carry over.
    wheel = boost::make_shared<scripted_wheel>();
    wheel->init();
  }

  // The documents as {"genTime" ms, then "key=value" of the other fields in order}.
  std::vector<std::string> written() {
    std::vector<std::string> out;
    for (const bson_doc& doc : world.log_docs("pumpWelFareLotter")) {
      std::string text;
      for (const bson_elem& e : doc.elements()) {
        // The document id differs from run to run, so it cannot be part of the expected text.
        if (e.key() == "_id") continue;
        if (!text.empty()) text += ' ';
        if (e.key() == "genTime") {
          // genTime is in milliseconds, hence the factor 1000. The match is exact: a time one
          // second later reads as "another day".
          text += e.date_ms() == static_cast<int64_t>(local_time(2026, 3, 10)) * 1000 ? "today" : "another day";
        } else {
          text += std::string(e.key()) + "=" + std::to_string(e.number_as_int32());
        }
      }
      out.push_back(text);
    }
    return out;
  }

  boost::shared_ptr<scripted_wheel> wheel;
};

using lines = std::vector<std::string>;

TEST_F(LuckyLotteryWriteTest, TwoHalfMinutesWriteOnceOnTheSecond) {
  wheel->add_received_count(4);
  wheel->heartbeat(30.0);
  EXPECT_EQ(written(), lines{});
  wheel->heartbeat(30.0);
  EXPECT_EQ(written(), (lines{"today ticketOutlay=4"}));
  // The write took the count with it; otherwise the next minute would report the same 4 tickets
  // again.
  EXPECT_EQ(wheel->get_received_count(), 0);
}

TEST_F(LuckyLotteryWriteTest, AQuietMinuteWritesNothingAndStillStartsAgain) {
  wheel->heartbeat(45.0);
  // 45 + 15 = 60 makes a write fall due with all counters at zero. If the elapsed time were kept,
  // the 45 s beat further down would already write the 2 tickets.
  wheel->heartbeat(15.0);
  EXPECT_EQ(written(), lines{});
  wheel->add_received_count(2);
  wheel->heartbeat(45.0);
  EXPECT_EQ(written(), lines{}) << "the quiet minute's write started the accumulator again";
  wheel->heartbeat(15.0);
  EXPECT_EQ(written(), (lines{"today ticketOutlay=2"}));
}

TEST_F(LuckyLotteryWriteTest, ADrawAfterAWriteAddsOnlyItsReward) {
  player_world::entered e = enter(kWheelPlayer);
  logic_player& p = *e.player;
  ASSERT_TRUE(p.add_item(kTicket, 3, 5, ""));
  // Index 0 draws row 1, which the first document reports as reward1=1 beside the 3 tickets added
  // by hand.
  wheel->draws = {0};
  std::vector<int32_t> drawn;
  ASSERT_EQ(wheel->lottery(&p, false, drawn), LuckyLotterySys::kDrawn);
  wheel->add_received_count(3);
  wheel->heartbeat(60.0);
  ASSERT_EQ(written(), (lines{"today ticketOutlay=3 reward1=1"}));

  // Removes the first document so that the next check sees the second write alone.
  world.clear_log("pumpWelFareLotter");

  wheel->draws = {2};
  ASSERT_EQ(wheel->lottery(&p, false, drawn), LuckyLotterySys::kDrawn);
  wheel->heartbeat(60.0);
  // Both reward1 and ticketOutlay would show up here if the first write had left them standing.
  EXPECT_EQ(written(), (lines{"today reward3=1"})) << "no ticketOutlay, no other reward";
}

TEST_F(LuckyLotteryWriteTest, ARunStoppedInsideItsSpinsKeepsTheUndrawnTickets) {
  player_world::entered e = enter(kWheelPlayer);
  logic_player& p = *e.player;
  ASSERT_TRUE(p.add_item(kTicket, 5, 5, ""));
  // Two spins succeed and the third fails, although 5 tickets would pay for more.
  wheel->draws = {0, 1, -1};
  std::vector<int32_t> drawn;
  // The run reports the failure even though two prizes were already given, so the result alone
  // does not tell a caller that nothing was drawn.
  EXPECT_EQ(wheel->lottery(&p, true, drawn), LuckyLotterySys::kNoSlot);
  // drawn holds row ids, not indexes: 0 and 1 come back as 1 and 2.
  EXPECT_EQ(drawn, (std::vector<int32_t>{1, 2}));
  // 5 - 2 = 3: the failed third spin costs nothing, and neither do the spins after it.
  EXPECT_EQ(p.get_item_count(kTicket), 3) << "one ticket per spin drawn";
  EXPECT_EQ(p.get_item_count(kPrize), 2);
  // The failed spin must not be counted for a slot either, so the three counts add up to the two
  // prizes.
  EXPECT_EQ(wheel->slot_count(1) + wheel->slot_count(2) + wheel->slot_count(3), 2);
}

}  // namespace lucky_lottery_write_test

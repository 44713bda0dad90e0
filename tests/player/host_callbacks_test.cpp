// The host's notices to a logic_player: attribute changes with their caches, fields,
// announcements and money records, the state and item notices, the table lottery and
// room queries.
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "game_brinemor/player/player_stat_mgr.h"
#include "game_brinemor/robot/robot_mgr.h"
#include "player_world.h"
#include "sshare/frame/tool_helper.h"
#include "host/host_records.h"

namespace player_world {
namespace {

using fish_protocols::packetl2c_bc_change_attr;
using fish_space::logic_player;
using host::host_change;
using module_test::number_of;
using module_test::PlayerSeat;

// Shared by the tests below, which count records and messages exactly and so need a world without
// leftovers for this id.
constexpr int32_t kCallbacksPlayer = 3001;

// Calls on_attr_change with kind, reason and amount, as the host does when it has changed an
// attribute itself. The contribution rules are the same as for a ticket change made by the player.
TEST_F(PlayerWorldTest, AttributeChangesUpdateCachesAndFields) {
  entered e = enter(kCallbacksPlayer);
  logic_player& p = *e.player;
  // 300 - 1000 would be -700; the cache stops at 0, while the announcement checked further down
  // still carries the full -1000.
  p.get_cache(logic_player::e_itd_gold).set_value(300);
  p.on_attr_change(1, 5, -1000);
  EXPECT_EQ(p.get_gold(), 0) << "the cache does not go below 0";

  p.NewPlayerContributionValue().set(80);
  const double contribution = p.ContributionValue().get();
  p.on_attr_change(3, 29, 50);
  EXPECT_EQ(p.get_cache(logic_player::e_itd_ticket).get_value(), 50);
  EXPECT_EQ(p.TotalGetTicket().get(), 0) << "reason 29";
  EXPECT_EQ(p.NewPlayerContributionValue().get(), 80);
  EXPECT_EQ(p.ContributionValue().get(), contribution);
  // The same 50 tickets with an ordinary reason now count: the total rises from 0 to 50 and the
  // new-player contribution falls from 80 to 30.
  p.on_attr_change(3, 5, 50);
  EXPECT_EQ(p.TotalGetTicket().get(), 50);
  EXPECT_EQ(p.NewPlayerContributionValue().get(), 30);

  p.TotalGetTombola().set(10);
  p.on_attr_change(63, 5, -4);
  EXPECT_EQ(p.TotalGetTombola().get(), 6);
  p.on_attr_change(23, 5, 600);
  EXPECT_EQ(p.get_stats()->playCounters().time_payamount, 600);

  std::vector<packetl2c_bc_change_attr> sent = sent_attrs(*e.host);
  ASSERT_EQ(sent.size(), 4u) << "gold, two tickets and the tombola; a recharge is not announced";
  EXPECT_EQ(sent[0].change_gold(), -1000);
  EXPECT_EQ(sent[1].change_ticket(), 50);
  // Index 3 because the ticket with reason 29 was announced too, even though it fed no total.
  EXPECT_EQ(sent[3].change_tombola(), -4);
}

// For the card kinds the last argument is the moment at which the card ends, not an amount to add.
TEST_F(PlayerWorldTest, CardsShowTheirTimeLeftAndTellTheHost) {
  entered e = enter(kCallbacksPlayer);
  const int32_t now = static_cast<int32_t>(ToolHelper::get_instance()->getTime());
  struct card_case {
    int32_t kind;
    int32_t until;
    int32_t left;
    int32_t refreshed;  // the card the host refreshes, 0 for none
  };
  // A card that ended 60 seconds ago shows 0 and not -60, and one ending right now shows 0 as
  // well. Kind 26 is announced like the others but has no card for the host to refresh.
  const card_case cases[] = {{14, now - 60, 0, 1}, {44, now + 90, 90, 2}, {45, now, 0, 3}, {26, now + 5, 5, 0}};
  for (const card_case& c : cases) {
    const std::size_t refreshes = e.host->month_cards().size();
    // Sets the clock to the same moment before each call, because the time left is worked out from
    // it: until = now + 90 must give exactly 90.
    ToolHelper::get_instance()->setTime(now);
    e.player->on_attr_change(c.kind, 0, c.until);
    const packetl2c_bc_change_attr sent = sent_attrs(*e.host).back();
    // Each kind fills its own pair of packet fields, so both the end and the time left have to be
    // picked by kind.
    const int32_t time = c.kind == 14 ? sent.monthcard_time()
                         : c.kind == 44 ? sent.goldmonthcard_time()
                         : c.kind == 45 ? sent.diamondmonthcard_time()
                                        : sent.weekcard_time();
    const int32_t left = c.kind == 14 ? sent.monthcardremaintime()
                         : c.kind == 44 ? sent.goldmonthcardremaintime()
                         : c.kind == 45 ? sent.diamondmonthcardremaintime()
                                        : sent.weekcardremaintime();
    EXPECT_EQ(time, c.until) << c.kind;
    EXPECT_EQ(left, c.left) << c.kind;
    if (c.refreshed) {
      ASSERT_EQ(e.host->month_cards().size(), refreshes + 1) << c.kind;
      EXPECT_EQ(e.host->month_cards().back(), c.refreshed);
    } else {
      EXPECT_EQ(e.host->month_cards().size(), refreshes) << c.kind;
    }
  }
}

// Of the six changes just two are recorded: VIP and player level are no currencies, the first
// diamond change has reason 0, and kind 999 is unknown. The tombola arrives as kind 63 but is
// stored under itemId 202.
TEST_F(PlayerWorldTest, MoneyRecordsOnlyForCurrenciesWithAPositiveReason) {
  entered e = enter(kCallbacksPlayer);
  e.player->on_attr_change(8, 5, 3);    // VIP
  e.player->on_attr_change(42, 5, 7);   // player level
  e.player->on_attr_change(2, 0, 9);    // no reason
  e.player->on_attr_change(2, 5, 7);    // diamonds
  e.player->on_attr_change(63, 5, 4);   // tombola, under its record code
  e.player->on_attr_change(999, 5, 4);  // unknown: nothing
  const std::vector<bson_doc> records = money_records(kCallbacksPlayer);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(number_of(records[0], "itemId"), 2);
  EXPECT_EQ(number_of(records[0], "addValue"), 7);
  EXPECT_EQ(number_of(records[0], "reason"), 5);
  EXPECT_EQ(number_of(records[1], "itemId"), 202);
  // Announcing is wider than recording: the five known kinds are sent, including the change
  // without a reason.
  EXPECT_EQ(sent_attrs(*e.host).size(), 5u);
}

TEST_F(PlayerWorldTest, ATurretLevelAboveTheRateRaisesItThroughTheScene) {
  entered e = enter(kCallbacksPlayer);
  logic_player& p = *e.player;
  PlayerSeat seat(kRoomPlain);
  ASSERT_TRUE(p.enter_table(&seat));
  // Starts below the OpenRate 20 of turret level 2, so that the next notice has something to
  // raise.
  p.get_turret_mgr()->setTurretRate(10);
  p.on_attr_change(29, 3, 2);  // OpenRate 20
  ASSERT_EQ(seat.rate_changes.size(), 1u);
  EXPECT_EQ(seat.rate_changes[0].player_id, static_cast<uint32_t>(kCallbacksPlayer));
  EXPECT_EQ(seat.rate_changes[0].rate, 20);
  auto queued = seat.queued_of<packetl2c_bc_change_attr>(fish_protocols::e_mst_l2c_bc_change_attr);
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0]->change_turretlv(), 2);
  // Unlike the gold announcement, the one for a turret level carries its reason.
  EXPECT_EQ(queued[0]->reason(), 3);

  p.on_attr_change(29, 3, 1);  // OpenRate 10, below the rate 20
  p.on_attr_change(29, 3, 2);  // OpenRate 20, not above
  // Still the single change from before: the rate is raised only by an OpenRate strictly above it,
  // and a lower level does not bring it down.
  EXPECT_EQ(seat.rate_changes.size(), 1u);
  EXPECT_TRUE(money_records(kCallbacksPlayer).empty()) << "turret levels write no money record";
  p.leave_table(false);
}

TEST_F(PlayerWorldTest, HostStateItemsLotteryAndRoom) {
  entered e = enter(kCallbacksPlayer);
  logic_player& p = *e.player;
  // Leaves -40 pending in the cache, which makes visible which host state triggers the flush: 2
  // does not, 3 does.
  ASSERT_TRUE(p.change_gold(-40, 11, false));
  e.host->set_state(2);
  p.on_host_state();
  EXPECT_TRUE(e.host->changes().empty());
  e.host->set_state(3);
  p.on_host_state();
  EXPECT_EQ(e.host->changes(), (std::vector<host_change>{{"change_gold", -40, 11}}));

  p.NewPlayerCheckMap().set(3);
  // Item 68 is listed twice, yet the value goes from 3 to 2 in a single step.
  std::vector<mail_item> items = {{5, 1}, {68, 1}, {68, 1}};
  p.on_host_items(2, &items);
  EXPECT_EQ(p.NewPlayerCheckMap().get(), 3) << "kind 2 is not the guide's list";
  p.on_host_items(1, &items);
  EXPECT_EQ(p.NewPlayerCheckMap().get(), 2);

  // Starts at -1 to show that get_room_id_out writes 0 to its output even when it answers false.
  int32_t room = -1;
  // Called while unseated; the count of one message further down shows that this call was dropped
  // and not kept for later.
  p.broadcast_table_lottery(7, 2);
  EXPECT_FALSE(p.get_room_id_out(&room));
  EXPECT_EQ(room, 0);
  PlayerSeat seat(3);
  ASSERT_TRUE(p.enter_table(&seat));
  EXPECT_TRUE(p.get_room_id_out(&room));
  EXPECT_EQ(room, 3);
  p.broadcast_table_lottery(7, 2);
  auto lotteries =
      seat.queued_of<fish_protocols::packetl2c_bc_table_lottery>(fish_protocols::e_mst_l2c_bc_table_lottery);
  ASSERT_EQ(lotteries.size(), 1u) << "only while seated";
  EXPECT_EQ(lotteries[0]->player_id(), kCallbacksPlayer);
  EXPECT_EQ(lotteries[0]->item_id(), 7);
  EXPECT_EQ(lotteries[0]->item_count(), 2);
  p.leave_table(false);
}

// The robot flag on the host player decides where send_msg delivers; the caller uses it in the
// same way for both kinds of player.
TEST_F(PlayerWorldTest, ARobotsMessagesGoToTheRobotManagerNotTheHost) {
  entered e = enter(kCallbacksPlayer);
  e.host->set_robot(true);
  // The manager is a singleton shared with other tests, so it is emptied here for an exact count
  // and again at the end to leave nothing behind.
  robot_mgr::get_instance()->clear();
  auto msg = boost::make_shared<packetl2c_bc_change_attr>();
  EXPECT_EQ(e.player->send_msg(msg), 1);
  const auto& posted = robot_mgr::get_instance()->robot_messages();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].robot_id, static_cast<uint32_t>(kCallbacksPlayer));
  EXPECT_EQ(posted[0].packet_id, fish_protocols::e_mst_l2c_bc_change_attr);
  // Compares addresses: the manager holds the same message object, so changing it after sending
  // would also change what the robot sees.
  EXPECT_EQ(posted[0].msg.get(), msg.get()) << "shared, not copied";
  EXPECT_TRUE(sent_attrs(*e.host).empty());
  robot_mgr::get_instance()->clear();
}

}  // namespace
}  // namespace player_world

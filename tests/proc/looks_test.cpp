// The look, addition and auto-fire requests through the packet registry: head changes
// answered to the table (or the requester) with the host told once, turret changes
// answered only when the turret changed, addition draws, confirms and resets with what
// they cost and return, and the auto-fire switch with the seated heartbeat that spends
// the day's free time.
#include <string>

#include "game_brinemor/player/logic_player.h"
#include "looks_fixture.h"
#include "host/host_records.h"

namespace looks_test {
namespace {

using proc_test::request;

// The first two ids are used by players seated at a table, the third by one seated with room 0,
// who has no table and gets its answers directly.
constexpr int64_t kSeated = 1001;
constexpr int64_t kNeighbour = 1002;
constexpr int64_t kStanding = 1003;
constexpr int32_t kChangeTurretResult = 16217;
constexpr int32_t kHeadResult = 16231;

// Both fields are set even when the value is 0, so a request for "no frame" carries an explicit
// zero and not a missing field.
boost::shared_ptr<fish_protocols::packetc2l_change_headid> head_request(int32_t head, int32_t frame) {
  auto msg = boost::make_shared<fish_protocols::packetc2l_change_headid>();
  msg->set_headid(head);
  msg->set_frameid(frame);
  return msg;
}

// Serves the draw, confirm and reset messages, which all name a unit by the same pair. M must
// offer set_type and set_id; the id is read within the given kind, so a turret id needs
// kTurretKind and a wing id kWingKind.
template <class M>
boost::shared_ptr<M> unit_request(int32_t type, int32_t id) {
  auto msg = boost::make_shared<M>();
  msg->set_type(type);
  msg->set_id(id);
  return msg;
}

// As with the head request, a turret or wing of 0 is sent as a set field.
boost::shared_ptr<fish_protocols::packetc2l_change_turret> turret_request(int32_t turret, int32_t wing) {
  auto msg = boost::make_shared<fish_protocols::packetc2l_change_turret>();
  msg->set_turret_id(turret);
  msg->set_wing_id(wing);
  return msg;
}

// The assertion leaves this helper only: when an item can't be added the test is marked failed,
// but the caller carries on with its next line.
void give(fish_space::logic_player& p, int32_t item, int64_t count) {
  ASSERT_TRUE(p.add_item(item, count, 0, std::string())) << item;
}

// The steps run one after another on the same two players, so each starts from what the one before
// left. Only the first changes anything; the others must be answered to both hosts while the saved
// head, the saved frame and the count of host syncs stay put.
TEST_F(LooksTest, AHeadChangeReachesTheWholeTableAndTheHostOnlyWhenItChanged) {
  auto seated = seat(kSeated);
  auto neighbour = seat(kNeighbour);
  fish_space::logic_player& p = *player(kSeated);
  give(p, kHead, 1);
  give(p, kFrame, 1);
  struct step {
    const char* name;
    int32_t head, frame;
    int32_t result;
    // A running total, not a count per step: it stays at 1 after the first step, so a repeated or
    // refused request that told the host again would show up as 2.
    std::size_t host_syncs;  // counted from the start
    int32_t saved_head;
  };
  // The order matters, as the later rows rely on kHead being worn already. Repeating the worn pair
  // still answers 1; an item of the wrong sort or a missing frame gives 2, and a proper head item
  // the player lacks gives 86.
  const step steps[] = {
      {"a held head and frame", kHead, kFrame, 1, 1, kHead},
      {"the same again", kHead, kFrame, 1, 1, kHead},
      {"a frame item as the head", kFrame, kFrame, 2, 1, kHead},
      {"a head item not held", kOtherHead, kFrame, 86, 1, kHead},
      {"no frame", kHead, 0, 2, 1, kHead},
  };
  // Read after both players are seated, so a sync made while seating would not be counted against
  // the steps.
  const std::size_t syncs_before = seated->head_frame_syncs().size();
  for (const step& s : steps) {
    SCOPED_TRACE(s.name);
    // The marks are renewed for each step; otherwise the second step would find two replies where
    // exactly one is expected.
    mark_sent(*seated);
    mark_sent(*neighbour);
    ASSERT_TRUE(request(seated, head_request(s.head, s.frame)));
    EXPECT_TRUE(replies_since<fish_protocols::packetl2c_change_headid_result>(*seated).empty())
        << "queued for the table's flush";
    // The test flushes the table by hand. Until then the reply sits in the table's queue, which is
    // why the check above finds nothing even for the player who asked.
    table(play_test::kPlayRoom, 1).flush_msgs();
    for (const auto& host : {seated, neighbour}) {
      const auto got = replies_since<fish_protocols::packetl2c_change_headid_result>(*host);
      ASSERT_EQ(got.size(), 1u) << host->get_player_id();
      EXPECT_EQ(got[0].playerid(), kSeated);
      // The reply repeats the ids that were asked for, also on a refusal: the third step answers
      // with kFrame as the head while the player goes on wearing kHead.
      EXPECT_EQ(got[0].headid(), s.head);
      EXPECT_EQ(got[0].frameid(), s.frame);
      EXPECT_EQ(got[0].result(), s.result);
    }
    EXPECT_EQ(seated->head_frame_syncs().size() - syncs_before, s.host_syncs);
    EXPECT_EQ(p.headid().get(), s.saved_head);
    // Holds for the last step too, which asks for frame 0: a refusal leaves the worn frame alone
    // as well as the head.
    EXPECT_EQ(p.frameid().get(), kFrame);
  }
  // Stops the test before back() is called on an empty list.
  ASSERT_FALSE(seated->head_frame_syncs().empty());
  EXPECT_EQ(seated->head_frame_syncs().back(), std::make_pair(kHead, kFrame));
  EXPECT_EQ(p.get_item_count(kHead), 1) << "a worn head is not used up";
}

// Here the answer is found right after the request, with no table flush in between. The host's own
// head and frame must follow as well.
TEST_F(LooksTest, AStandingPlayersHeadChangeIsAnsweredToItAlone) {
  auto standing = seat(kStanding, 0);
  give(*player(kStanding), kHead, 1);
  give(*player(kStanding), kFrame, 1);
  ASSERT_TRUE(request(standing, head_request(kHead, kFrame)));
  const auto got = replies_since<fish_protocols::packetl2c_change_headid_result>(*standing);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].result(), 1);
  EXPECT_EQ(got[0].playerid(), kStanding);
  EXPECT_EQ(standing->head(), kHead);
  EXPECT_EQ(standing->frame(), kFrame);
}

// An answer depends on the turret alone: a request that changes only the wing takes effect
// silently, while a changed turret is announced to the whole table.
TEST_F(LooksTest, OnlyAChangedTurretIsAnswered) {
  auto seated = seat(kSeated);
  auto neighbour = seat(kNeighbour);
  fish_space::logic_player& p = *player(kSeated);
  const auto t = turrets(kSeated, *this);
  ASSERT_TRUE(t->addTurret(kAdditionTurret, 0, 0));
  ASSERT_TRUE(t->addWing(kAdditionWing, 0, 0));
  // Taken from the player rather than written as a constant, so the rows hold whatever turret a
  // new player starts with.
  const int16_t worn_turret = p.TurretID().get();
  struct change {
    const char* name;
    int32_t turret, wing;
    bool answered;
    int32_t turret_after, wing_after;
  };
  // Rows build on each other. The second asks for an owned turret with an unowned wing and must
  // change neither. The third puts the wing on without an answer, so in the fourth the turret is
  // the only thing that differs, and that is what brings the reply.
  const change changes[] = {
      {"a turret not owned", kSpentTurret, 0, false, worn_turret, 0},
      {"a wing not owned", kAdditionTurret, 77, false, worn_turret, 0},
      {"turret 0 with an owned wing", 0, kAdditionWing, false, worn_turret, kAdditionWing},
      {"an owned turret", kAdditionTurret, kAdditionWing, true, kAdditionTurret, kAdditionWing},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.name);
    mark_sent(*seated);
    mark_sent(*neighbour);
    // True is expected for the refused rows as well, so it shows that the request was dispatched,
    // not that the change was accepted.
    ASSERT_TRUE(request(seated, turret_request(c.turret, c.wing)));
    // Needed for the silent rows too: a wrongly queued answer would otherwise stay in the table
    // and the empty result would prove nothing.
    table(play_test::kPlayRoom, 1).flush_msgs();
    for (const auto& host : {seated, neighbour}) {
      const auto got = replies_since<fish_protocols::packetl2c_change_turret_result>(*host);
      ASSERT_EQ(got.size(), c.answered ? 1u : 0u) << host->get_player_id();
      if (!c.answered) continue;
      EXPECT_EQ(got[0].result(), 1);
      EXPECT_EQ(got[0].player_id(), kSeated);
      // Constants are enough here because the last row is the only one that gets past the check
      // above.
      EXPECT_EQ(got[0].turret_id(), kAdditionTurret);
      EXPECT_EQ(got[0].wing_id(), kAdditionWing);
    }
    EXPECT_EQ(p.TurretID().get(), c.turret_after);
    EXPECT_EQ(p.WingID().get(), c.wing_after);
  }
}

// Runs the refusals first, then one whole turret cycle of draw, confirm and reset on the same ten
// level items, so each count follows from the one before.
TEST_F(LooksTest, AnAdditionDrawIsAnsweredWithItsCostAndARefusalCostsNothing) {
  auto host = seat(kStanding, 0);
  fish_space::logic_player& p = *player(kStanding);
  const auto t = turrets(kStanding, *this);
  ASSERT_TRUE(t->addTurret(kSpentTurret, 0, 0));
  give(p, kLevelItem, 10);
  struct draw {
    const char* name;
    int32_t type, id;
    int32_t result;
    int32_t cost_item, cost_count;
    int64_t level_items_after;
  };
  // The first row needs kAdditionTurret to be missing, which is why it is added only after the
  // loop. The cost fields tell the refusals apart: a unit not owned reports no cost, whereas a
  // turret without a candidate names the item and price although nothing is taken and the count
  // stays 10.
  const draw draws[] = {
      {"a turret not owned", kTurretKind, kAdditionTurret, 86, 0, 0, 10},
      {"a wing not owned", kWingKind, kAdditionWing, 86, 0, 0, 10},
      {"a turret without a candidate", kTurretKind, kSpentTurret, 2, kLevelItem, kTurretCost, 10},
  };
  for (const draw& d : draws) {
    SCOPED_TRACE(d.name);
    mark_sent(*host);
    ASSERT_TRUE(request(host, unit_request<fish_protocols::packetc2l_rand_turret_addition>(d.type, d.id)));
    const auto got = replies_since<fish_protocols::packetl2c_rand_turret_addition_result>(*host);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].result(), d.result);
    EXPECT_EQ(got[0].type(), d.type);
    EXPECT_EQ(got[0].id(), d.id);
    EXPECT_EQ(got[0].addid(), 0);
    EXPECT_EQ(got[0].lefttimes(), 0);
    EXPECT_EQ(got[0].costitem(), d.cost_item);
    EXPECT_EQ(got[0].costcount(), d.cost_count);
    EXPECT_EQ(p.get_item_count(kLevelItem), d.level_items_after);
  }

  // A turret's draw takes effect at once; a reset gives back the level's refund.
  ASSERT_TRUE(t->addTurret(kAdditionTurret, 0, 0));
  mark_sent(*host);
  ASSERT_TRUE(request(host, unit_request<fish_protocols::packetc2l_rand_turret_addition>(kTurretKind, kAdditionTurret)));
  const auto drawn = replies_since<fish_protocols::packetl2c_rand_turret_addition_result>(*host);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].result(), 1);
  // The draw is random between two candidates, so either id is accepted.
  EXPECT_TRUE(drawn[0].addid() == 51 || drawn[0].addid() == 52) << drawn[0].addid();
  EXPECT_EQ(drawn[0].costitem(), kLevelItem);
  EXPECT_EQ(drawn[0].costcount(), kTurretCost);
  EXPECT_EQ(p.get_item_count(kLevelItem), 10 - kTurretCost);
  // The level is already 1 before any confirm is sent, unlike a wing's draw.
  EXPECT_EQ(t->get_turret_map()->findUnit(kAdditionTurret)->get_int(fish_space::TurretUnit::AdditionLv), 1);

  // Without this mark the draw's own reply would still count and the check for silence below would
  // fail.
  mark_sent(*host);
  ASSERT_TRUE(request(host, unit_request<fish_protocols::packetc2l_turret_addition_confirm>(kTurretKind, kAdditionTurret)));
  EXPECT_TRUE(sent_since_seat(*host).empty()) << "a turret has nothing to confirm";

  // No new mark is needed, since the confirm has just been shown to send nothing.
  ASSERT_TRUE(request(host, unit_request<fish_protocols::packetc2l_turret_addition_reset>(kTurretKind, kAdditionTurret)));
  const auto reset = replies_since<fish_protocols::packetl2c_turret_addition_reset_result>(*host);
  ASSERT_EQ(reset.size(), 1u);
  EXPECT_EQ(reset[0].result(), 1);
  EXPECT_EQ(reset[0].returncount(), 1);
  // The refund is one item and not the price paid, so the player ends at 10 - kTurretCost + 1.
  EXPECT_EQ(p.get_item_count(kLevelItem), 10 - kTurretCost + 1);
  EXPECT_EQ(t->get_turret_map()->findUnit(kAdditionTurret)->get_int(fish_space::TurretUnit::AdditionLv), 0);
}

// Follows one wing through draw, refused reset, confirm, refused second confirm and reset. The
// order is the point: a drawn addition blocks the reset until it is confirmed, and confirming uses
// it up.
TEST_F(LooksTest, AWingsDrawWaitsForItsConfirmWhichAnswersTheWing) {
  auto host = seat(kStanding, 0);
  fish_space::logic_player& p = *player(kStanding);
  const auto t = turrets(kStanding, *this);
  ASSERT_TRUE(t->addWing(kAdditionWing, 0, 0));
  // One level item is just enough for the draw, which brings the count to 0; the 5 held at the end
  // can then come only from the reset.
  give(p, kLevelItem, 1);
  give(p, kRollItem, 1);

  mark_sent(*host);
  ASSERT_TRUE(request(host, unit_request<fish_protocols::packetc2l_rand_turret_addition>(kWingKind, kAdditionWing)));
  const auto drawn = replies_since<fish_protocols::packetl2c_rand_turret_addition_result>(*host);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].result(), 1);
  EXPECT_EQ(drawn[0].lefttimes(), kWingResetValue - 1);
  EXPECT_EQ(drawn[0].costitem(), kLevelItem);
  EXPECT_EQ(drawn[0].costcount(), 1);
  // Kept because the draw may give either id, and the confirmed wing must carry the very one that
  // was drawn.
  const int32_t add_id = drawn[0].addid();
  EXPECT_TRUE(add_id == 71 || add_id == 72) << add_id;
  EXPECT_EQ(p.get_item_count(kLevelItem), 0);

  // A reset while the draw waits is refused and returns nothing.
  mark_sent(*host);
  ASSERT_TRUE(request(host, unit_request<fish_protocols::packetc2l_turret_addition_reset>(kWingKind, kAdditionWing)));
  const auto refused = replies_since<fish_protocols::packetl2c_turret_addition_reset_result>(*host);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].result(), 2);
  EXPECT_EQ(refused[0].returncount(), 0);

  mark_sent(*host);
  ASSERT_TRUE(request(host, unit_request<fish_protocols::packetc2l_turret_addition_confirm>(kWingKind, kAdditionWing)));
  const auto confirmed = replies_since<fish_protocols::packetl2c_turret_addition_confirm_result>(*host);
  ASSERT_EQ(confirmed.size(), 1u);
  EXPECT_EQ(confirmed[0].result(), 1);
  EXPECT_EQ(confirmed[0].type(), kWingKind);
  EXPECT_EQ(confirmed[0].id(), kAdditionWing);
  EXPECT_FALSE(confirmed[0].has_turretdata());
  // After the confirm the level is 1, the roll fields are back at 0, and the drawn skill stands in
  // the list once.
  const fish_protocols::wing_unit& wing = confirmed[0].wingdata();
  EXPECT_EQ(wing.wingid(), kAdditionWing);
  EXPECT_EQ(wing.additionlv(), 1);
  EXPECT_EQ(wing.randtimes(), 0);
  EXPECT_EQ(wing.randid(), 0);
  ASSERT_EQ(wing.addtionlist_size(), 1);
  EXPECT_EQ(wing.addtionlist(0).skillid(), add_id);
  EXPECT_EQ(wing.addtionlist(0).addtimes(), 1);

  // Nothing waits any more: a second confirm is refused.
  mark_sent(*host);
  ASSERT_TRUE(request(host, unit_request<fish_protocols::packetc2l_turret_addition_confirm>(kWingKind, kAdditionWing)));
  const auto again = replies_since<fish_protocols::packetl2c_turret_addition_confirm_result>(*host);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].result(), 2);
  EXPECT_FALSE(again[0].has_wingdata());

  mark_sent(*host);
  ASSERT_TRUE(request(host, unit_request<fish_protocols::packetc2l_turret_addition_reset>(kWingKind, kAdditionWing)));
  const auto reset = replies_since<fish_protocols::packetl2c_turret_addition_reset_result>(*host);
  ASSERT_EQ(reset.size(), 1u);
  EXPECT_EQ(reset[0].result(), 1);
  EXPECT_EQ(reset[0].returncount(), 5);
  EXPECT_EQ(p.get_item_count(kLevelItem), 5);
}

TEST_F(LooksTest, AutoFireIsOnOnlyForTypeOne) {
  auto host = seat(kSeated);
  fish_space::logic_player& p = *player(kSeated);
  struct switch_case {
    const char* name;
    bool on_before;
    bool has_type;
    int32_t type;
    bool on_after;
  };
  const switch_case cases[] = {
      {"type 1", false, true, 1, true},  {"type 1 again", true, true, 1, true}, {"type 0", true, true, 0, false},
      {"type 2", true, true, 2, false},  {"no type", true, false, 0, false},
  };
  for (const switch_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the switch directly, so every row starts from its stated position and not from the
    // result of the row before.
    if (c.on_before) {
      p.set_auto_fire();
    } else {
      p.clear_auto_fire();
    }
    auto msg = boost::make_shared<fish_protocols::packetc2l_auto_fire>();
    // In the last row the field is left out altogether; a missing type must turn the switch off
    // just as 0 or 2 does.
    if (c.has_type) msg->set_type(c.type);
    mark_sent(*host);
    ASSERT_TRUE(request(host, msg));
    EXPECT_EQ(p.play_state().auto_fire_on, c.on_after);
    EXPECT_TRUE(sent_since_seat(*host).empty()) << "no answer";
    // A seated player's answer could also be waiting in the table's queue, so silence has to be
    // checked there too.
    EXPECT_TRUE(table(play_test::kPlayRoom, 1).queued().empty());
  }
}

// Two ticks of 2 seconds against 3.5 seconds of free time: a seated player goes from 3.5 to 1.5,
// still firing, and then to -0.5, which switches auto-fire off. The remainder is not cut at 0. A
// standing player keeps 3.5 and stays on.
TEST_F(LooksTest, SeatedHeartbeatsSpendTheFreeTimeAndEndAutoFire) {
  struct run {
    const char* name;
    bool seated;
    double left_after;
    bool on_after;
  };
  const run runs[] = {
      {"seated", true, -0.5, false},
      {"standing", false, 3.5, true},
  };
  // Raised before use, so the runs get players 1101 and 1102 and share no remaining time.
  int64_t id = 1100;
  for (const run& r : runs) {
    SCOPED_TRACE(r.name);
    auto host = seat(++id, r.seated ? play_test::kPlayRoom : 0);
    fish_space::logic_player& p = *player(id);
    p.DailyAutoFireTimeLeft().set(3.5);
    auto on = boost::make_shared<fish_protocols::packetc2l_auto_fire>();
    on->set_type(1);
    ASSERT_TRUE(request(host, on));
    tick(2.0);
    EXPECT_TRUE(p.play_state().auto_fire_on) << "1.5 s left";
    tick(2.0);
    EXPECT_DOUBLE_EQ(p.DailyAutoFireTimeLeft().get(), r.left_after);
    EXPECT_EQ(p.play_state().auto_fire_on, r.on_after);
  }
}

}  // namespace
}  // namespace looks_test

// Currency and item changes of a logic_player against the in-process host and the log
// database: the cached play gold and its flush, add_item's routes and each currency's
// rule, the fields a change feeds, and player experience.
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "game_brinemor/items/item_bag.h"
#include "player_world.h"
#include "game_brinemor/player/player_stat_mgr.h"
#include "host/host_records.h"

namespace player_world {
namespace {

using fish_space::logic_player;
using host::host_change;
using module_test::number_of;
using module_test::PlayerSeat;

// The tests reuse this id and expect exact record counts, so money records of an earlier test must
// be gone before the next one starts. The table test counts upwards from it and begins with 2002.
constexpr int32_t kCurrencyPlayer = 2001;

// Follows play gold through two stages: a change moves the cached balance and the counters at
// once, while the host call and the money record wait for flush_currency_to_host, which merges the
// pending changes into one.
TEST_F(PlayerWorldTest, PlayGoldWaitsInTheCacheAndTheFlushSendsItsSumOnce) {
  entered e = enter(kCurrencyPlayer);
  logic_player& p = *e.player;
  EXPECT_TRUE(p.change_gold(-100, 11, false));
  EXPECT_TRUE(p.change_gold(250, 30, false));
  EXPECT_TRUE(e.host->changes().empty()) << "a shot and a catch leave the host untouched";
  // The player enters with 1000 gold, so 1000 - 100 + 250 = 1150. The balance already includes
  // what the host has not been told.
  EXPECT_EQ(p.get_gold(), 1150);
  EXPECT_EQ(p.play_state().play_gold_net, 150);
  // Income and outlay add up separately, and outlay is kept as a positive amount. The net above is
  // their difference, 250 - 100 = 150.
  EXPECT_EQ(p.get_stats()->playCounters().income, 250);
  EXPECT_EQ(p.get_stats()->playCounters().outlay, 100);
  EXPECT_EQ(currency_events(), (std::vector<currency_event>{{1, -100}, {1, 250}}));

  p.flush_currency_to_host();
  // The two changes carried reasons 11 and 30, but their sum goes out as a single call under
  // reason 11; the individual reasons do not survive the merge.
  EXPECT_EQ(e.host->changes(), (std::vector<host_change>{{"change_gold", 150, 11}}));
  p.flush_currency_to_host();
  EXPECT_EQ(e.host->changes().size(), 1u) << "a second flush sends nothing";
  std::vector<bson_doc> records = money_records(kCurrencyPlayer);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(number_of(records[0], "itemId"), 1);
  EXPECT_EQ(number_of(records[0], "addValue"), 150);
  EXPECT_EQ(number_of(records[0], "reason"), 11);
  // The record holds the merged change in addValue and the balance after it in newValue, so one
  // record stands for both changes.
  EXPECT_EQ(number_of(records[0], "newValue"), 1150);

  // A catch beyond 32 bits reaches the host and the record whole; event 8 saturates.
  e.host->clear_changes();
  // Emptied so that the comparison below sees just the event of the big catch and not the two
  // earlier ones.
  currency_events().clear();
  // Above the int32_t maximum of 2147483647, so a narrowing anywhere between the cache, the host
  // call and the record would change the number.
  const int64_t big = 3000000000LL;
  EXPECT_TRUE(p.change_gold(big, 30, false));
  p.flush_currency_to_host();
  EXPECT_EQ(e.host->changes(), (std::vector<host_change>{{"change_gold", big, 11}}));
  // The log was not cleared, so the record of the first flush is still at index 0 and the new one
  // follows at index 1.
  records = money_records(kCurrencyPlayer);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].get("addValue")->int64(), big);
  EXPECT_EQ(currency_events(), (std::vector<currency_event>{{1, std::numeric_limits<int32_t>::max()}}));
  // The flush empties what is pending but leaves this net alone, so it runs on across flushes: 150
  // + 3000000000 = 3000000150.
  EXPECT_EQ(p.play_state().play_gold_net, 150 + big);
}

// One change each: its answer, the host calls at once, the 15207 announcements (to the
// unseated player) and the host calls of the next flush.
TEST_F(PlayerWorldTest, EachCurrencyFollowsItsRule) {
  // An empty `now` with a filled `flushed` means the change waited in the cache; the reverse means
  // it went out directly and left nothing pending.
  struct currency_case {
    const char* name;
    std::function<bool(logic_player&)> act;
    bool answer;
    // Compared as a whole list, so an extra host call or a different order fails the case too.
    std::vector<host_change> now;
    int announced;
    std::vector<host_change> flushed;
  };
  // Zero is treated differently by currency: cached gold, chips and diamonds refuse it, immediate
  // gold, goldingots and tombola pass it on, and red packets pass it on yet answer false. The
  // reason can also change on the way: play gold given with 30 is flushed as 11, and diamonds
  // given with 7 go out with 0. The last rows show that add_item looks at the count before the
  // item, since an unknown item with count 0 still answers true.
  const currency_case cases[] = {
      {"gold item, other reason: at once", [](logic_player& p) { return p.add_item(item_gold, 500, 113, ""); }, true,
       {{"change_gold", 500, 113}}, 1, {}},
      {"gold item, reason 39: unannounced", [](logic_player& p) { return p.add_item(item_gold, 500, 39, ""); }, true,
       {{"change_gold", 500, 39}}, 0, {}},
      {"gold item, reason 147: unannounced", [](logic_player& p) { return p.add_item(item_gold, 500, 147, ""); }, true,
       {{"change_gold", 500, 147}}, 0, {}},
      {"gold item, reason 30: cached", [](logic_player& p) { return p.add_item(item_gold, 70, 30, ""); }, true, {}, 1,
       {{"change_gold", 70, 11}}},
      {"zero cached gold refused", [](logic_player& p) { return p.change_gold(0, 11, true); }, false, {}, 0, {}},
      {"zero immediate gold still tells the host", [](logic_player& p) { return p.change_gold_now(0, 7, true); }, true,
       {{"change_gold", 0, 7}}, 1, {}},
      {"chips with 11 wait", [](logic_player& p) { return p.add_item(item_chip, 40, 11, ""); }, true, {}, 1,
       {{"change_chip", 40, 11}}},
      {"chips with another reason at once", [](logic_player& p) { return p.add_item(item_chip, 40, 7, ""); }, true,
       {{"change_chip", 40, 7}}, 1, {}},
      {"chips with 39 unannounced", [](logic_player& p) { return p.add_item(item_chip, 40, 39, ""); }, true,
       {{"change_chip", 40, 39}}, 0, {}},
      {"zero chip refused", [](logic_player& p) { return p.change_chip(0, 11, true); }, false, {}, 0, {}},
      {"diamonds wait for the flush", [](logic_player& p) { return p.add_item(item_diamond, 5, 7, ""); }, true, {}, 1,
       {{"change_diamond", 5, 0}}},
      {"tickets wait for the flush", [](logic_player& p) { return p.add_item(item_ticket, 6, 7, ""); }, true, {}, 1,
       {{"change_ticket", 6, 0}}},
      {"zero diamond refused", [](logic_player& p) { return p.change_diamond(0, 7, true); }, false, {}, 0, {}},
      {"zero red packet tells the host, answers false", [](logic_player& p) { return p.change_redpacket(0, 7, true); },
       false, {{"change_redpacket", 0, 0}}, 0, {}},
      {"red packet item unannounced", [](logic_player& p) { return p.add_item(item_red_packet, 8, 7, ""); }, true,
       {{"change_redpacket", 8, 0}}, 0, {}},
      {"JD chip item", [](logic_player& p) { return p.add_item(item_jd_chip, 9, 7, ""); }, true,
       {{"change_jd_chip", 9, 0}}, 0, {}},
      {"dragon ball item", [](logic_player& p) { return p.add_item(item_dragonball, 2, 7, ""); }, true,
       {{"change_dragonball", 2, 0}}, 0, {}},
      {"glory crystals go to the JD-chip operation", [](logic_player& p) { return p.add_item(item_glorycrystal, 3, 7, ""); },
       true, {{"change_jd_chip", 3, 0}}, 0, {}},
      {"zero goldingot announces 0", [](logic_player& p) { return p.change_goldingot(0, 7, true); }, true,
       {{"change_goldingot", 0, 7}}, 1, {}},
      {"zero tombola announces 0", [](logic_player& p) { return p.change_tombola(0, 7, true); }, true,
       {{"change_tombola", 0, 7}}, 1, {}},
      {"goldingot item", [](logic_player& p) { return p.add_item(item_goldingot, 4, 7, ""); }, true,
       {{"change_goldingot", 4, 7}}, 1, {}},
      {"VIP experience item", [](logic_player& p) { return p.add_item(item_vip_exp, 30, 7, ""); }, true,
       {{"add_vip_exp", 30, 0}}, 0, {}},
      {"a count of 0 does nothing", [](logic_player& p) { return p.add_item(item_unknown, 0, 7, ""); }, true, {}, 0, {}},
      {"an unknown item", [](logic_player& p) { return p.add_item(item_unknown, 1, 7, ""); }, false, {}, 0, {}},
      {"an unrouted item that is no game item", [](logic_player& p) { return p.add_item(item_not_game, 1, 7, ""); },
       false, {}, 0, {}},
      {"a bag item the bag refuses", [](logic_player& p) { return p.add_item(item_bag, -2, 7, ""); }, false, {}, 0, {}},
  };
  int64_t id = kCurrencyPlayer;
  for (const currency_case& c : cases) {
    // A new player for each case, so nothing cached by one row can turn up in the flush of the
    // next.
    entered e = enter(++id);
    // Taken after entering, so that announcements sent during entry do not count towards the case.
    const std::size_t sent_before = sent_attrs(*e.host).size();
    EXPECT_EQ(c.act(*e.player), c.answer) << c.name;
    EXPECT_EQ(e.host->changes(), c.now) << c.name;
    EXPECT_EQ(sent_attrs(*e.host).size() - sent_before, static_cast<std::size_t>(c.announced)) << c.name;
    // Without this the immediate calls would still be listed and would be mistaken for calls of
    // the flush.
    e.host->clear_changes();
    e.player->flush_currency_to_host();
    EXPECT_EQ(e.host->changes(), c.flushed) << c.name;
  }
}

// Gives the same gold twice, first unseated and then seated: the receiver of the announcement
// changes, while the host call stays the same.
TEST_F(PlayerWorldTest, AnnouncementGoesToTheTableWhenSeatedElseToThePlayer) {
  entered e = enter(kCurrencyPlayer);
  ASSERT_TRUE(e.player->add_item(item_gold, 500, 113, ""));
  std::vector<fish_protocols::packetl2c_bc_change_attr> sent = sent_attrs(*e.host);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].player_id(), kCurrencyPlayer);
  EXPECT_EQ(sent[0].change_gold(), 500);
  // The gold announcement leaves the reason unset, although the change was made with reason 113.
  EXPECT_FALSE(sent[0].has_reason());

  PlayerSeat seat(kRoomPlain);
  ASSERT_TRUE(e.player->enter_table(&seat));
  // Counts packets of any type, so the check after the second gift also catches a different packet
  // sent to the player alone.
  const std::size_t sent_before = e.host->sent().size();
  ASSERT_TRUE(e.player->add_item(item_gold, 500, 113, ""));
  EXPECT_EQ(e.host->sent().size(), sent_before) << "nothing to the player alone";
  auto queued = seat.queued_of<fish_protocols::packetl2c_bc_change_attr>(fish_protocols::e_mst_l2c_bc_change_attr);
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0]->change_gold(), 500);
  // The list was not cleared between the gifts, so it shows one immediate call for each of them.
  EXPECT_EQ(e.host->changes(), (std::vector<host_change>{{"change_gold", 500, 113}, {"change_gold", 500, 113}}));
  const std::vector<bson_doc> records = money_records(kCurrencyPlayer);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(number_of(records[1], "reason"), 113);
  // The record takes its room from the table at which the player sits when the change happens.
  EXPECT_EQ(number_of(records[1], "roomId"), kRoomPlain);
  // The player was given the address of `seat`, which is destroyed before `e` because it was
  // declared later. Leaving first ends the seating while the object still exists.
  e.player->leave_table(false);
}

// One player goes through all the steps, so fields and counters carry over. Later checks therefore
// compare with a value read beforehand or rely on a counter that the earlier steps left at 0.
TEST_F(PlayerWorldTest, ChangesFeedTheirFieldsAndCounters) {
  entered e = enter(kCurrencyPlayer);
  logic_player& p = *e.player;
  p.TotalGetTombola().set(50);
  EXPECT_TRUE(p.change_tombola(-20, 7, true));
  EXPECT_EQ(p.TotalGetTombola().get(), 30) << "a negative tombola lowers the total";

  // Ticket gains against the two contributions (new-player first only while above the gain).
  struct ticket_case {
    const char* name;
    int32_t reason;
    double fresh_before;
    // The first is an absolute value, because the test sets that field before each case; the
    // second is a difference, because ContributionValue runs on from case to case.
    double fresh_after, contribution_delta;
    int total_delta;
  };
  // With a gain of 50, a new-player contribution of 80 is above it and pays: 80 - 50 = 30, and the
  // other contribution stays. At exactly 50 it is not above, so it keeps its 50 and the other
  // contribution drops by 50.
  const ticket_case tickets[] = {
      {"gain equal to the new-player contribution", 7, 50, 50, -50, 50},
      {"new-player contribution above the gain", 7, 80, 30, 0, 50},
      {"reason 29 counts nothing", 29, 80, 80, 0, 0},
      {"reason 54 leaves the contributions", 54, 80, 80, 0, 50},
  };
  for (const ticket_case& c : tickets) {
    p.NewPlayerContributionValue().set(c.fresh_before);
    const double contribution = p.ContributionValue().get();
    const int total = p.TotalGetTicket().get();
    EXPECT_TRUE(p.change_ticket(50, c.reason, true)) << c.name;
    EXPECT_EQ(p.NewPlayerContributionValue().get(), c.fresh_after) << c.name;
    EXPECT_EQ(p.ContributionValue().get() - contribution, c.contribution_delta) << c.name;
    EXPECT_EQ(p.TotalGetTicket().get() - total, c.total_delta) << c.name;
  }
  // The gains above used reasons 7, 29 and 54 and left this at 0, so the 5 below comes from reason
  // 30 alone.
  EXPECT_EQ(p.get_stats()->playCounters().role_get_Telephone, 0);
  EXPECT_TRUE(p.change_ticket(5, 30, false));
  EXPECT_EQ(p.get_stats()->playCounters().role_get_Telephone, 5) << "tickets won by kills";

  // Gold counters by reason, and the catch worth added to the income total.
  const int64_t income_before = p.TotalPlayerIncome().get();
  ASSERT_TRUE(p.add_item(item_bag, 4, 30, ""));
  EXPECT_EQ(p.TotalPlayerIncome().get() - income_before, 12) << "GoldValue 3 x 4 with reason 30";
  // The amounts differ so that gold booked to the wrong counter shows up. The reason picks the
  // counter, whether the gold comes through add_item or, as with 102, through change_gold_now.
  ASSERT_TRUE(p.add_item(item_gold, 11, 89, ""));
  ASSERT_TRUE(p.add_item(item_gold, 13, 103, ""));
  ASSERT_TRUE(p.add_item(item_gold, 17, 106, ""));
  ASSERT_TRUE(p.change_gold_now(19, 102, false));
  EXPECT_EQ(p.get_stats()->playCounters().exchange_gold, 11);
  EXPECT_EQ(p.get_stats()->playCounters().shark_lottery_gold, 13);
  EXPECT_EQ(p.get_stats()->playCounters().crab_gold, 17);
  EXPECT_EQ(p.get_stats()->playCounters().bomb_gold, 19);

  PlayerSeat chips(kRoomChip);
  ASSERT_TRUE(p.enter_table(&chips));
  ASSERT_TRUE(p.change_chip(30, 11, false));
  ASSERT_TRUE(p.change_chip_now(20, 7, false));
  ASSERT_TRUE(p.change_gold(40, 30, false));
  // Cached and immediate chips both count, 30 + 20 = 50. The 40 play gold won in the same room is
  // in neither counter, otherwise this would read 90.
  EXPECT_EQ(p.get_stats()->playCounters().room_02_wingold, 50);
  EXPECT_EQ(p.get_stats()->playCounters().room_01_wingold, 0) << "play gold in a RoomType 2 room";
  p.leave_table(false);
}

// Level 1 needs 100 experience here: 60 is kept, and 40 more reaches the limit exactly, which
// raises the level and starts again from 0.
TEST_F(PlayerWorldTest, ExperienceReachingNeedExpGivesALevel) {
  entered e = enter(kCurrencyPlayer);
  logic_player& p = *e.player;
  ASSERT_TRUE(p.add_item(item_player_exp, 60, 7, ""));
  EXPECT_EQ(p.Exp().get(), 60);
  p.add_player_exp(40);
  EXPECT_EQ(p.Exp().get(), 0) << "exactly NeedExp";
  EXPECT_EQ(e.host->changes(), (std::vector<host_change>{{"add_player_level", 1, 0}}));
  p.add_player_exp(150);
  EXPECT_EQ(p.Exp().get(), 0) << "level 2 has no positive NeedExp";

  // Back to level 1, where the limit is 100 again; 130 then passes it by 30, and those 30 are not
  // carried over.
  e.host->set_attribute(host::attr_player_level, 1);
  p.add_player_exp(130);
  EXPECT_EQ(p.Exp().get(), 0) << "the excess is dropped";
  PlayerSeat no_exp(kRoomNoExp);
  ASSERT_TRUE(p.enter_table(&no_exp));
  // The gain of 130 raised the level, so it is put back once more. Otherwise the 0 below could
  // come from the level and not from the room.
  e.host->set_attribute(host::attr_player_level, 1);
  e.host->clear_changes();
  p.add_player_exp(500);
  EXPECT_EQ(p.Exp().get(), 0);
  EXPECT_TRUE(e.host->changes().empty()) << "no experience in RoomType 6";
  p.leave_table(false);
}

// The argument of flush_play_stats decides about the currencies: with false the split parts are
// cleared but pending gold and diamonds stay cached, with true they are sent as well.
TEST_F(PlayerWorldTest, PlayStatsFlushSendsCurrenciesAndClearsTheSplitParts) {
  entered e = enter(kCurrencyPlayer);
  logic_player& p = *e.player;
  ASSERT_TRUE(p.change_gold(-30, 11, false));
  ASSERT_TRUE(p.change_diamond(4, 7, false));
  p.add_catch_gold(90);
  p.flush_play_stats(false);
  EXPECT_TRUE(e.host->changes().empty());
  EXPECT_EQ(p.play_state().catch_gold, 0);
  // Play gold waits in the play delta and diamonds in the other delta, so the two are checked
  // through different getters.
  EXPECT_EQ(p.get_cache(logic_player::e_itd_gold).get_play_delta(), -30);
  p.flush_play_stats(true);
  EXPECT_EQ(e.host->changes(), (std::vector<host_change>{{"change_gold", -30, 11}, {"change_diamond", 4, 0}}));
  EXPECT_EQ(p.get_cache(logic_player::e_itd_gold).get_play_delta(), 0);
  EXPECT_EQ(p.get_cache(logic_player::e_itd_diamond).get_other_delta(), 0);
  EXPECT_GT(p.LastItemCheck().get(), 0) << "the day's checks date set";

  e.host->clear_changes();
  ASSERT_TRUE(p.change_chip(12, 11, false));
  // The player has not taken a seat in this test, yet leave_table still flushes the 12 chips.
  p.leave_table(false);
  EXPECT_EQ(e.host->changes(), (std::vector<host_change>{{"change_chip", 12, 11}})) << "leave sends what is pending";
}

}  // namespace
}  // namespace player_world

// The weight gears of the special rooms: the gear by recharge, tickets, room, gift items,
// gift packs and the day's outlay, the new-player allowances that the answers spend, and
// the counters the player's gold and item code raise, kept across a re-login.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "envelope_fixture.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/room_weight_mgr.h"

namespace envelope_test {
namespace room_weight_test {

constexpr int32_t kTotalRecharge = 1;
// Reason 5 serves for the receipts and, in the outlay test, as a reason whose gold does not count.
constexpr int32_t kItemReason = 5;
// The fixture's limits: room 2 one gift and one plain answer, outlay limit 1000; room 6
// two of each; room 9 none.
constexpr int32_t kOutlayLimit = 1000;
constexpr int32_t kMediumGift = 50;
constexpr int32_t kMythicalGift = 115;

class RoomWeightTest : public EnvelopeTest {
 protected:
  // Player `id` seated in `room` with the total recharge and tickets ever obtained.
  fish_space::logic_player& weighed(int64_t id, int room, int32_t recharge, int32_t tickets = 0) {
    auto host_player = seat(id, room);
    host_player->set_recharge(kTotalRecharge, recharge);
    player(id)->TotalGetTicket().set(tickets);
    return *player(id);
  }
  static RoomWeightMgr& weights(fish_space::logic_player& p) { return *p.get_sys<RoomWeightMgr>(); }
  static int32_t saved(fish_space::logic_player& p, std::size_t field) {
    return static_cast<int32_t>(fish_space::field_int(weights(p).field(field)));
  }
  static void set_saved(fish_space::logic_player& p, std::size_t field, int32_t value) {
    fish_space::set_field_int(weights(p).field(field), value);
  }
  // Repeated calls are part of the test: an answer can spend an allowance, so the same player may
  // get 1, 2 and then 3.
  std::vector<int32_t> gears(fish_space::logic_player& p, int calls) {
    std::vector<int32_t> out;
    for (int i = 0; i < calls; ++i) out.push_back(weights(p).getWeightGear());
    return out;
  }
  // Searches the info lines gathered since the log was last cleared, so a case must clear it
  // before its calls.
  bool logged_room_line() const {
    for (const std::string& line : world.log().info_lines()) {
      if (line.find("获取玩家权重挡位") != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(RoomWeightTest, TheGearByRechargeTicketsRoomGiftsAndOutlay) {
  struct gear_case {
    const char* name;
    int room;
    int32_t recharge, tickets;
    int32_t gift_item;   // received once before the calls (0: none)
    int32_t gift_packs;  // the room's gift packs set after it (-1: as received)
    int32_t outlay;
    bool allowances_used;
    std::vector<int32_t> want;
  };
  // In these cases 6 comes from a recharge below 100 or, at 100, from more than 5000 tickets. 1
  // and 2 spend the gift and the plain allowance. After those, a player with the room's gift item
  // gets 3 or 4 by the outlay, 1001 against 1000 giving 3 and 1000 itself 4, and one without it
  // gets 5. With two gift packs 1 is passed over: the first call gets the plain 2, the next ones
  // 4.
  const gear_case cases[] = {
      {"recharge 99 in room 2", kEnvelopeRoom, 99, 0, kMediumGift, -1, 0, false, {6}},
      {"recharge 99 in room 3", kPlainRoom, 99, 0, 0, -1, 0, false, {6}},
      {"recharge 99 in room 9", kMythicalRoom, 99, 0, kMythicalGift, -1, 0, false, {6}},
      {"5000 tickets on 100 go on", kPlainRoom, 100, 5000, 0, -1, 0, false, {5}},
      {"5001 tickets on 100 are off the list", kPlainRoom, 100, 5001, 0, -1, 0, false, {6}},
      {"two gift packs never give 1", kEnvelopeRoom, 100, 0, kMediumGift, 2, 0, false, {2, 4, 4}},
      {"used allowances, outlay above the limit", kEnvelopeRoom, 100, 0, kMediumGift, -1, kOutlayLimit + 1, true, {3}},
      {"used allowances, outlay at the limit", kEnvelopeRoom, 100, 0, kMediumGift, -1, kOutlayLimit, true, {4}},
      {"used allowances, no gift item", kEnvelopeRoom, 100, 0, 0, -1, kOutlayLimit + 1, true, {5}},
      {"limits 1: gift, plain, then outlay", kEnvelopeRoom, 100, 0, kMediumGift, -1, kOutlayLimit + 1, false, {1, 2, 3}},
      {"limits 1: gift, plain, then gift", kEnvelopeRoom, 100, 0, kMediumGift, -1, 0, false, {1, 2, 4}},
      {"limits 2 in room 6, no gift item", kSharkRoom, 100, 0, 0, -1, 0, false, {2, 2, 5}},
      {"room 9 without allowances", kMythicalRoom, 100, 0, kMythicalGift, -1, kOutlayLimit + 1, false, {3}},
  };
  int64_t id = 4000;
  for (const gear_case& c : cases) {
    SCOPED_TRACE(c.name);
    fish_space::logic_player& p = weighed(++id, c.room, c.recharge, c.tickets);
    if (c.gift_item != 0) {
      ASSERT_TRUE(p.add_item(c.gift_item, 1, kItemReason, std::string()));
    }
    // Set after add_item(), whose receipt raises the same counter; set before it, the 2 would
    // become a 3.
    if (c.gift_packs >= 0) set_saved(p, RoomWeightMgr::MediumGiftRechargedCount, c.gift_packs);
    if (c.allowances_used) {
      // One use of each is the full limit of room 2, where the cases with this flag sit; in room 6
      // one of each would remain.
      set_saved(p, RoomWeightMgr::MediumExchangeNewplayerGiftTimes, 1);
      set_saved(p, RoomWeightMgr::MediumExchangeNewplayerTimes, 1);
    }
    set_saved(p, RoomWeightMgr::DailyOutlay, c.outlay);
    world.log().clear();
    EXPECT_EQ(gears(p, static_cast<int>(c.want.size())), c.want);
    // A 6 is answered without the room's line, even in a special room.
    const bool special = c.room == kEnvelopeRoom || c.room == kSharkRoom || c.room == kMythicalRoom;
    EXPECT_EQ(logged_room_line(), special && c.want[0] != 6) << "only the special rooms log their line";
    p.leave_table(false);
  }
}

TEST_F(RoomWeightTest, TheAllowancesAndGiftPacksSurviveARelogin) {
  fish_space::logic_player& p = weighed(4101, kEnvelopeRoom, 100);
  ASSERT_TRUE(p.add_item(kMediumGift, 1, kItemReason, std::string()));
  EXPECT_EQ(gears(p, 2), (std::vector<int32_t>{1, 2}));
  p.leave_table(false);
  lobby->player_leave(4101);

  // weighed() gives recharge and tickets again; the gift pack and the spent allowances have to
  // come from what was saved.
  fish_space::logic_player& again = weighed(4101, kEnvelopeRoom, 100);
  EXPECT_EQ(saved(again, RoomWeightMgr::MediumGiftRechargedCount), 1);
  EXPECT_EQ(saved(again, RoomWeightMgr::MediumExchangeNewplayerGiftTimes), 1);
  EXPECT_EQ(saved(again, RoomWeightMgr::MediumExchangeNewplayerTimes), 1);
  // 4 rather than 5 shows that the gift still counts after the re-login, with the day's outlay not
  // above the limit.
  EXPECT_EQ(gears(again, 1), (std::vector<int32_t>{4})) << "both allowances stay spent";
}

TEST_F(RoomWeightTest, GiftPacksCountReceiptsAndOutlayCountsPlayGoldUntilMidnight) {
  fish_space::logic_player& p = weighed(4201, kPlainRoom, 100);
  struct receipt {
    int32_t item, count;
  };
  // The five receipts bring 3 + 1 + 7 + 2 + 1 = 14 items, yet the three counters add up to 5.
  for (const receipt& r : {receipt{50, 3}, receipt{51, 1}, receipt{220, 7}, receipt{75, 2}, receipt{116, 1}})
    ASSERT_TRUE(p.add_item(r.item, r.count, kItemReason, std::string())) << r.item;
  EXPECT_EQ(saved(p, RoomWeightMgr::MediumGiftRechargedCount), 3) << "one per receipt, whatever its count";
  EXPECT_EQ(saved(p, RoomWeightMgr::SharkGiftRechargedCount), 1);
  EXPECT_EQ(saved(p, RoomWeightMgr::MythicalGiftRechargedCount), 1);

  struct spend {
    int64_t delta;
    int32_t reason;
  };
  // 100 + 50 = 150. The 70 goes out under a reason that is not counted, and the 200 gained under
  // reason 11 is not set off against the outlay.
  for (const spend& s : {spend{-100, 11}, spend{-50, 30}, spend{-70, kItemReason}, spend{200, 11}})
    ASSERT_TRUE(p.change_gold(s.delta, s.reason, false)) << s.reason;
  EXPECT_EQ(saved(p, RoomWeightMgr::DailyOutlay), 150) << "decreases of reasons 11 and 30 only";
  p.daily_reset(true);
  EXPECT_EQ(saved(p, RoomWeightMgr::DailyOutlay), 0);
  EXPECT_EQ(saved(p, RoomWeightMgr::MediumGiftRechargedCount), 3) << "midnight keeps the gift packs";
}

}  // namespace room_weight_test
}  // namespace envelope_test

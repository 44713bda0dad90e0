// The state check (10004) through the registry and the in-process host: the snapshot of
// an unseated and a seated player, the red envelopes with the seated room's pending gold,
// a gear beyond its room's list, and a missing system.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fish_protocol.pb.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/player/player_lottery.h"
#include "game_brinemor/systems/red_envelope/red_envelope_mgr.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "proc_requests.h"
#include "proc_test_logs.h"
#include "seating_fixture.h"

namespace seating_test {
namespace {

using proc_test::replies;
using proc_test::request;
using fish_protocols::packetl2c_check_state_result;

constexpr int kEnvelopeRoom = 3;      // six tables, no entry conditions
constexpr int kOtherEnvelopeRoom = 1;

// Rooms 1 and 3 hold red envelopes (two gears each) for the players entered while it lives.
class StateCheck : public SeatingTest {
 protected:
  // The room rows are changed before SeatingTest::SetUp, so whatever the base sets up, and each
  // player entered later, already sees the two envelope rooms. Moving the base call up would let
  // setup code meet the unpatched rows.
  void SetUp() override {
    // The first lobby of the process loads the tables; the rows must be there before it.
    if (!Fish_RoomCFG::instance()->getData(kEnvelopeRoom)) (void)Fish_RoomCFG::instance()->load();
    for (int room : {kOtherEnvelopeRoom, kEnvelopeRoom}) {
      // getData hands out a const pointer, so the cast is what allows an edit in place. The table
      // is a process-wide singleton: the edit is visible to its other readers until TearDown puts
      // the old values back.
      auto* row = const_cast<Fish_RoomCFGData*>(Fish_RoomCFG::instance()->getData(room));
      ASSERT_NE(row, nullptr) << room;
      // The old flag and quantities must be saved before the two writes below. The raw row pointer
      // is kept with them, so the table must not be reloaded or lose this row before TearDown.
      kept_.emplace_back(row, std::make_pair(row->mRedPackage, row->mRedQuantity));
      row->mRedPackage = 1;
      // Two entries mean that gears 1 and 2 are within the list and 3 is the first one beyond it.
      // The gear test counts on exactly this length.
      row->mRedQuantity = {100, 200};
    }
    SeatingTest::SetUp();
  }
  // This runs in the reverse order of SetUp: the base goes down while the envelope rows are still
  // in place, and only then do the rows get their old values.
  void TearDown() override {
    SeatingTest::TearDown();
    for (auto& [row, kept] : kept_) {
      row->mRedPackage = kept.first;
      row->mRedQuantity = kept.second;
    }
  }

  static boost::shared_ptr<fish_protocols::packetc2l_check_state> check() {
    return boost::make_shared<fish_protocols::packetc2l_check_state>();
  }
  // Returns the player's own map, not a copy, so what a test writes through the reference is what
  // the next check reads. The player must still have its RedEnvelopeMgr and the field must hold a
  // RedEnvelopeMap, since neither pointer is tested here.
  static RedEnvelopeMap& envelopes_of(fish_space::logic_player& p) {
    auto mgr = p.get_sys<RedEnvelopeMgr>();
    return *dynamic_cast<RedEnvelopeMap*>(fish_space::field_container(mgr->field(RedEnvelopeMgr::redpacketCheck)));
  }
  // Sends one state check and answers the one 15004 it brought.
  static packetl2c_check_state_result check_state(const boost::shared_ptr<host::host_player>& host) {
    // Replies pile up on the host, so the new one is found by counting before and after. On a
    // second check in the same test the count must go from 1 to 2, and back() is the fresh one.
    const std::size_t before = replies<packetl2c_check_state_result>(*host).size();
    EXPECT_TRUE(request(host, check()));
    const auto got = replies<packetl2c_check_state_result>(*host);
    EXPECT_EQ(got.size(), before + 1);
    // With no new reply an empty message is returned, so the caller's own expectations fail
    // instead of back() being called on an empty vector.
    return got.size() > before ? got.back() : packetl2c_check_state_result();
  }

 private:
  // Each entry pairs a row with the red package flag and quantity list it had before SetUp changed
  // them.
  std::vector<std::pair<Fish_RoomCFGData*, std::pair<int, std::vector<int>>>> kept_;
};

// Returns void because ASSERT_TRUE leaves the function with a plain return. A refused item
// therefore ends this helper but not the test that called it.
void put_item(fish_space::logic_player& p, int32_t id, int32_t count, int64_t end) {
  boost::shared_ptr<fish_space::logic_item> item = fish_space::logic_item::create();
  item->set_int(fish_space::logic_item::item_id, id);
  item->set_int(fish_space::logic_item::item_count, count);
  item->set_int(fish_space::logic_item::end_time, end);
  ASSERT_TRUE(p.get_item_bag()->add_obj(item)) << id;
}

TEST_F(StateCheck, AnUnseatedPlayersSnapshotListsEverythingInIdOrder) {
  auto host_player = add(8000, {100000, 0, 10, 3, false});
  host_player->set_attribute(host::attr_player_level, 17);
  fish_space::logic_player& p = *player(8000);
  // Item 5 goes in before item 3, so a snapshot in insertion order would fail the checks below.
  put_item(p, 5, 2, 0);
  put_item(p, 3, 1, (int64_t{1} << 32) + 77);  // only the low 32 bits travel
  fish_space::TurretMgr& turrets = *p.get_turret_mgr();
  ASSERT_TRUE(turrets.get_turret_map()->addUnit(509, 0));
  ASSERT_TRUE(turrets.get_turret_map()->addUnit(502, 1900000000));
  auto turret = turrets.get_turret_map()->findUnit(509);
  // Skill 7 is added before skill 3 and the reply must list 3 first, so the skills of one turret
  // are ordered too.
  turret->skills().addSkill(7, 2);
  turret->skills().addSkill(3, 1);
  turret->set_int(fish_space::TurretUnit::AdditionLv, 2);
  ASSERT_TRUE(turrets.get_wing_map()->addUnit(12, 0));
  ASSERT_TRUE(turrets.get_wing_map()->addUnit(4, 0));
  auto wing = turrets.get_wing_map()->findUnit(4);
  wing->set_int(fish_space::WingUnit::RandTimes, 2);
  wing->set_int(fish_space::WingUnit::RandAddID, 9);
  wing->skills().addSkill(5, 1);
  p.TurretID().set(502);
  p.WingID().set(4);
  p.headid().set(301);
  p.frameid().set(-2);
  // The value does not fit in 32 bits, so a narrowing on the way to the reply would show.
  p.Exp().set(123456789012LL);
  p.DailyAdTimes().set(3);
  // The reply carries whole units: 12.9 must arrive as 12, cut off and not rounded to 13.
  p.DailyAutoFireTimeLeft().set(12.9);
  p.ReceveTomorrowGiftCount().set(2);
  p.CanReceiveTomorrowGift().set(true);
  auto lottery = p.get_sys<PlayerLottery>();
  fish_space::set_field_int(lottery->field(PlayerLottery::goldfishkillcount), 4);
  fish_space::set_field_int(lottery->field(PlayerLottery::lotteryPool), 800);
  fish_space::set_field_int(lottery->field(PlayerLottery::m_lotteryCount), 6);

  const packetl2c_check_state_result got = check_state(host_player);
  // The flag must be present even when it is false, while the room and its dimensity are left out
  // entirely for a player at no table.
  EXPECT_TRUE(got.has_is_intable());
  EXPECT_FALSE(got.is_intable());
  EXPECT_FALSE(got.has_roomid());
  EXPECT_FALSE(got.has_dimensity());
  ASSERT_EQ(got.itemlist_size(), 2);
  EXPECT_EQ(got.itemlist(0).item_id(), 3);
  EXPECT_EQ(got.itemlist(0).item_count(), 1);
  EXPECT_EQ(got.itemlist(0).end_time(), 77);
  EXPECT_EQ(got.itemlist(1).item_id(), 5);
  EXPECT_EQ(got.itemlist(1).item_count(), 2);
  EXPECT_TRUE(got.itemlist(1).has_end_time()) << "sent as 0, not the schema's -1";
  EXPECT_EQ(got.itemlist(1).end_time(), 0);

  std::vector<int32_t> turret_ids;
  for (const auto& t : got.turretlist()) turret_ids.push_back(t.turretid());
  EXPECT_TRUE(std::is_sorted(turret_ids.begin(), turret_ids.end()));
  // The expected size comes from the live map and not from the two turrets added above, because
  // the player may own others from the start. It also makes a dropped turret fail, as the loop
  // below checks only the entries it finds.
  ASSERT_EQ(turret_ids.size(), turrets.get_turret_map()->size());
  for (const auto& t : got.turretlist()) {
    if (t.turretid() == 502) {
      EXPECT_EQ(t.endtime(), 1900000000);
      EXPECT_EQ(t.addtionlist_size(), 0);
    }
    if (t.turretid() != 509) continue;
    EXPECT_EQ(t.additionlv(), 2);
    ASSERT_EQ(t.addtionlist_size(), 2);
    EXPECT_EQ(std::make_pair(t.addtionlist(0).skillid(), t.addtionlist(0).addtimes()), std::make_pair(3, 1));
    EXPECT_EQ(std::make_pair(t.addtionlist(1).skillid(), t.addtionlist(1).addtimes()), std::make_pair(7, 2));
  }
  // At least 2 and not exactly 2: the test added two wings but does not rule out others.
  ASSERT_GE(got.winglist_size(), 2);
  std::vector<int32_t> wing_ids;
  for (const auto& w : got.winglist()) wing_ids.push_back(w.wingid());
  EXPECT_TRUE(std::is_sorted(wing_ids.begin(), wing_ids.end()));
  for (const auto& w : got.winglist()) {
    if (w.wingid() != 4) continue;
    EXPECT_EQ(w.randtimes(), 2);
    EXPECT_EQ(w.randid(), 9);
    ASSERT_EQ(w.addtionlist_size(), 1);
    EXPECT_EQ(w.addtionlist(0).skillid(), 5);
  }

  EXPECT_EQ(got.turret_id(), 502);
  EXPECT_EQ(got.wing_id(), 4);
  EXPECT_EQ(got.headid(), 301);
  EXPECT_EQ(got.frameid(), -2) << "widened with its sign";
  EXPECT_EQ(got.playerlvl(), 17);
  EXPECT_EQ(got.turretlvl(), 3);
  EXPECT_EQ(got.gameexp(), 123456789012LL);
  EXPECT_EQ(got.kill_goldfish_count(), 4);
  EXPECT_EQ(got.goldfish_pool(), 800);
  EXPECT_EQ(got.goldfish_lottery_count(), 6);
  EXPECT_EQ(got.dailyadtimes(), 3);
  EXPECT_EQ(got.autofirelefttime(), 12);
  EXPECT_EQ(got.canreceivetommorrowbuffcount(), 2);
  EXPECT_TRUE(got.canreceivetommorrowbufftoday());

  // Both envelope rooms in ascending id, at their first gear; nothing pending is added.
  ASSERT_EQ(got.redenvlopeinfos_size(), 2);
  EXPECT_EQ(got.redenvlopeinfos(0).roomid(), kOtherEnvelopeRoom);
  EXPECT_EQ(got.redenvlopeinfos(1).roomid(), kEnvelopeRoom);
  for (const auto& info : got.redenvlopeinfos()) {
    EXPECT_EQ(info.curgeer(), 1);
    EXPECT_EQ(info.redenvelopeacc(), 0);
  }
}

TEST_F(StateCheck, ASeatedPlayersRoomAloneCarriesThePendingGold) {
  auto host_player = add(8100);
  fish_space::logic_player& p = *player(8100);
  RedEnvelopeMap& map = envelopes_of(p);
  map.setGear(kOtherEnvelopeRoom, 2);
  map.find(kOtherEnvelopeRoom)->set_int(RedEnvelopeItem::acc, 40);
  map.setGear(kEnvelopeRoom, 1);
  map.find(kEnvelopeRoom)->set_int(RedEnvelopeItem::acc, 50);
  // The pending 30 is held by the manager and not in either room's record, which is why the two
  // stored amounts stay 40 and 50.
  p.get_sys<RedEnvelopeMgr>()->addPendingAcc(30);

  // Unseated: the pending gold belongs to no room.
  packetl2c_check_state_result got = check_state(host_player);
  ASSERT_EQ(got.redenvlopeinfos_size(), 2);
  EXPECT_EQ(got.redenvlopeinfos(0).redenvelopeacc(), 40);
  EXPECT_EQ(got.redenvlopeinfos(1).redenvelopeacc(), 50);

  // The rest of the test needs the seat, so any other join result stops it here.
  ASSERT_EQ(lobby->join_room(8100, kEnvelopeRoom, 0), 1);
  got = check_state(host_player);
  EXPECT_TRUE(got.is_intable());
  ASSERT_TRUE(got.has_roomid());
  EXPECT_EQ(got.roomid(), kEnvelopeRoom);
  ASSERT_EQ(got.redenvlopeinfos_size(), 2);
  EXPECT_EQ(got.redenvlopeinfos(0).roomid(), kOtherEnvelopeRoom);
  EXPECT_EQ(got.redenvlopeinfos(0).curgeer(), 2);
  EXPECT_EQ(got.redenvlopeinfos(0).redenvelopeacc(), 40) << "another room keeps its own progress";
  EXPECT_EQ(got.redenvlopeinfos(1).roomid(), kEnvelopeRoom);
  EXPECT_EQ(got.redenvlopeinfos(1).curgeer(), 1);
  EXPECT_EQ(got.redenvlopeinfos(1).redenvelopeacc(), 80) << "the seated room adds the pending 30";
  // The reply showed 50 + 30 = 80, yet the record must stay at 50. Were the sum written back with
  // the 30 still pending, the next check would show 110.
  EXPECT_EQ(map.getAcc(kEnvelopeRoom), 50) << "the check only shows the sum";
}

TEST_F(StateCheck, AGearBeyondItsRoomsListReadsZeroAndMarksTheRecord) {
  auto host_player = add(8200);
  fish_space::logic_player& p = *player(8200);
  RedEnvelopeMap& map = envelopes_of(p);
  auto mgr = p.get_sys<RedEnvelopeMgr>();
  // The room has two gears, so 2 passes and 3 is reset to 0. 200 kept in a signed byte reads 200 -
  // 256 = -56, and it is reset as well. A stored 0 already equals the reset value, so nothing is
  // written and the record stays unmarked.
  const struct {
    int32_t stored;
    int32_t shown;
    bool marked;
  } cases[] = {{2, 2, false}, {3, 0, true}, {-56, 0, true} /* a stored 200 */, {0, 0, false}};
  for (const auto& c : cases) {
    map.setGear(kEnvelopeRoom, c.stored);
    map.setGear(kOtherEnvelopeRoom, 1);
    // setGear may itself mark the field, so the mark is cleared after both calls. What is_changed
    // reports below then comes from the check alone.
    mgr->field(RedEnvelopeMgr::redpacketCheck).set_changed(false);
    const packetl2c_check_state_result got = check_state(host_player);
    ASSERT_EQ(got.redenvlopeinfos_size(), 2) << c.stored;
    EXPECT_EQ(got.redenvlopeinfos(1).curgeer(), c.shown) << c.stored;
    // Index 0 is room 1, whose valid gear must survive the reset of room 3 next to it.
    EXPECT_EQ(got.redenvlopeinfos(0).curgeer(), 1) << c.stored;
    EXPECT_EQ(mgr->field(RedEnvelopeMgr::redpacketCheck).is_changed(), c.marked) << c.stored;
    EXPECT_EQ(map.getGear(kEnvelopeRoom), c.shown) << "the reset is kept: " << c.stored;
  }
}

TEST_F(StateCheck, AMissingSystemIsOneRecordAndNothingSent) {
  auto host_player = add(8300);
  fish_space::logic_player& p = *player(8300);
  RedEnvelopeMap& map = envelopes_of(p);
  // Gear 7 is beyond the room's two, so a check that got as far as the envelopes would reset it to
  // 0. Finding 7 afterwards proves that the request stopped before changing it.
  map.setGear(kEnvelopeRoom, 7);
  auto mgr = p.get_sys<RedEnvelopeMgr>();
  // These shared pointers keep each system alive while it is out of the player, so the same object
  // can be registered again.
  const std::pair<boost::shared_ptr<game_sys_base>, const char*> missing[] = {
      {mgr, "system 43 is absent"},
      {p.get_sys<PlayerLottery>(), "system 35 is absent"},
      {p.get_turret_mgr(), "system 53 is absent"},
  };
  for (const auto& [sys, text] : missing) {
    p.remove_sys(sys);
    // Made anew in each round and after the removal, so the single record expected below belongs
    // to this round's request.
    ServerRecords records;
    EXPECT_FALSE(request(host_player, check())) << text;
    // The system goes back before the first ASSERT, which could leave the test early, and before
    // the next round, where only one system may be missing.
    p.regedit_sys(sys);
    ASSERT_EQ(records.records().size(), 1u) << text;
    EXPECT_EQ(records.records()[0].severity, 3);
    EXPECT_EQ(records.records()[0].text, text);
    EXPECT_TRUE(replies<packetl2c_check_state_result>(*host_player).empty()) << text;
    EXPECT_EQ(map.find(kEnvelopeRoom)->get_int(RedEnvelopeItem::geer), 7) << "nothing changed: " << text;
  }
}

}  // namespace
}  // namespace seating_test

// Seats and leaves through a table stand-in, forced leaves of robots and players, and the
// accessors that depend on the seat, the clock and the host.
#include "fish_protocol.pb.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/player/check_map.h"
#include "player_fixture.h"
#include "host/host_records.h"

namespace player_test {
namespace {

using fish_space::logic_player;

constexpr int32_t kSeatPlayer = 1001;
constexpr int32_t kRoomObject = 3;

TEST_F(PlayerTest, FirstSeatInARoomIsRecordedOnceAndLeaveStores) {
  entered e = enter(kSeatPlayer);
  ASSERT_TRUE(e.ok);
  e.host->set_attribute(37, local(2026, 3, 8, 9, 0));
  fake_table table(3, kRoomObject);
  events().clear();
  // The log was emptied just before, so the comparison below covers exactly what seating fires, in
  // order: first 54, then the first-visit 59.
  ASSERT_TRUE(e.player->enter_table(&table));
  EXPECT_EQ(e.host->in_table(), 1);
  EXPECT_EQ(events(), (std::vector<fired_event>{{10, {54, kRoomObject, 2}}, {10, {59, 3, 1}}}));
  EXPECT_FALSE(e.player->enter_table(&table)) << "already seated";
  // The refusal holds for the same table and for a different one, and neither attempt may disturb
  // the binding, which is why the table pointer is checked afterwards.
  fake_table other(2);
  EXPECT_FALSE(e.player->enter_table(&other));
  EXPECT_EQ(e.player->get_table(), &table);

  // These values all differ from the ones expected in the document (1, 1, 0, 1.0, 1.0), so the
  // reads after the leave show that the fields were reset before the player was stored, not after.
  e.player->RoomRate().set(5);
  e.player->BulletPower().set(3);
  e.player->BigPoolBulletCount().set(9);
  e.player->BigPoolFixRate().set(0.5);
  e.player->ModeFixRate().set(0.25);
  events().clear();
  // Leaving clears the host's flag, fires 21 with the room number first, tells the table once and
  // unbinds it.
  e.player->leave_table(false);
  EXPECT_EQ(e.host->in_table(), 0);
  EXPECT_EQ(events(), (std::vector<fired_event>{{21, {3, 0}}}));
  EXPECT_EQ(table.left, (std::vector<player_id_t>{kSeatPlayer}));
  EXPECT_EQ(e.player->get_table(), nullptr);
  // Read from storage and not from the live player, so it also proves that the leave wrote the
  // document.
  const bson_doc doc = stored(kSeatPlayer);
  EXPECT_EQ(doc.get("RoomRate")->int32(), 1);
  EXPECT_EQ(doc.get("BulletPower")->int32(), 1);
  EXPECT_EQ(doc.get("BigPoolBulletCount")->int32(), 0);
  EXPECT_EQ(doc.get("BigPoolFixRate")->dbl(), 1.0);
  EXPECT_EQ(doc.get("ModeFixRate")->dbl(), 1.0);
  const bson_doc visits = doc.get("enterRoomCount_checks")->sub_doc();
  ASSERT_EQ(visits.size(), 1u);
  // The visits are kept as an array of entries: room 3 is the check_id and the single visit its
  // check_value.
  const bson_doc visit = visits.get("0")->sub_doc();
  EXPECT_EQ(visit.get("check_id")->int32(), 3);
  EXPECT_EQ(visit.get("check_value")->int32(), 1);

  events().clear();
  // Room 3 already has its entry from the first visit, so 59 is left out and only 54 fires.
  ASSERT_TRUE(e.player->enter_table(&table));
  EXPECT_EQ(events(), (std::vector<fired_event>{{10, {54, kRoomObject, 2}}})) << "the second visit";
}

TEST_F(PlayerTest, LeaveWithoutATableStoresWithoutEvent21) {
  entered e = enter(kSeatPlayer);
  ASSERT_TRUE(e.ok);
  e.player->Exp().set(99);
  events().clear();
  // With no table bound there is no room to report, yet the host is still told 0 exactly once and
  // the changed Exp still reaches storage.
  e.player->leave_table(true);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(e.host->in_table_calls(), (std::vector<int32_t>{0}));
  EXPECT_EQ(stored(kSeatPlayer).get("Exp")->int64(), 99);
}

TEST_F(PlayerTest, ANullSeatUndoesTheBinding) {
  entered e = enter(kSeatPlayer);
  ASSERT_TRUE(e.ok);
  fake_table table(3);
  ASSERT_TRUE(e.player->enter_table(&table));
  events().clear();
  // A null table is accepted even while seated, unlike a second real table. It clears the binding
  // and the host's flag but fires no event 21, so it is not a substitute for leave_table.
  EXPECT_TRUE(e.player->enter_table(nullptr));
  EXPECT_EQ(e.player->get_table(), nullptr);
  EXPECT_EQ(e.host->in_table(), 0);
  EXPECT_TRUE(events().empty());
}

TEST_F(PlayerTest, ForcedLeave) {
  entered robot = enter(2001);
  ASSERT_TRUE(robot.ok);
  robot.host->set_robot(true);
  fake_table table(1);
  ASSERT_TRUE(robot.player->enter_table(&table));
  events().clear();
  // For a robot the call only asks the table to drop it: the kick list gets the id, while the
  // leave list, the events, the host's flag and the packets stay as they were.
  robot.player->force_leave_table();
  EXPECT_EQ(table.kicked, (std::vector<player_id_t>{2001})) << "the table drops the robot";
  EXPECT_TRUE(table.left.empty());
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(robot.host->in_table(), 1) << "no leave sequence for a robot";
  EXPECT_TRUE(robot.host->sent().empty());

  entered real = enter(kSeatPlayer);
  ASSERT_TRUE(real.ok);
  // The host attribute and the player's cache get the same 12, so the packet's chip value is 12
  // whichever of the two it is taken from.
  real.host->set_attribute(host::attr_chip, 12);
  real.player->get_cache(logic_player::e_itd_chip).set_value(12);
  real.player->Exp().set(321);
  // The same table object serves both halves, so its leave list must hold only the real player
  // afterwards; the robot was recorded under kicked.
  ASSERT_TRUE(real.player->enter_table(&table));
  events().clear();
  real.player->force_leave_table();
  EXPECT_EQ(table.left, (std::vector<player_id_t>{kSeatPlayer}));
  EXPECT_EQ(events(), (std::vector<fired_event>{{21, {1, 0}}}));
  // A real player goes through the full leave and is sent one result packet. Its gold of 5000 is
  // not set in this test but is what the entered player holds.
  ASSERT_EQ(real.host->sent().size(), 1u);
  EXPECT_EQ(real.host->sent()[0].packet_id, 15003);
  fish_protocols::packetl2c_leave_table_result result;
  ASSERT_TRUE(result.ParseFromString(real.host->sent()[0].body));
  EXPECT_EQ(result.sync_gold(), 5000);
  EXPECT_EQ(result.playerexp(), 321);
  EXPECT_EQ(result.syncdbchip(), 12);
  EXPECT_EQ(stored(kSeatPlayer).get("Exp")->int64(), 321) << "saved on the way out";
}

TEST_F(PlayerTest, Accessors) {
  entered e = enter(kSeatPlayer);
  ASSERT_TRUE(e.ok);
  // Item 2 reads the diamond cache even when the bag holds item 2.
  // A currency has no item kind, so the element is made by hand.
  boost::shared_ptr<fish_space::logic_item> diamonds = fish_space::logic_item::create();
  diamonds->set_int(fish_space::logic_item::item_id, 2);
  diamonds->set_int(fish_space::logic_item::item_count, 5);
  ASSERT_TRUE(e.player->get_item_bag()->add_obj(diamonds));
  // The answer is the 77 of the diamond cache, neither the 5 in the bag nor their sum of 82.
  EXPECT_EQ(e.player->get_item_count(2), 77);

  // Register days count calendar days.
  e.host->set_attribute(37, local(2026, 3, 9, 23, 59));
  // Only two minutes have passed since registration, but midnight lies between them, so the count
  // is 1. Thirty seconds after 23:59 it is still the same date and the count is 0.
  set_clock(local(2026, 3, 10, 0, 1));
  EXPECT_EQ(e.player->get_register_days(), 1);
  set_clock(local(2026, 3, 9, 23, 59) + 30);
  EXPECT_EQ(e.player->get_register_days(), 0);

  // Off a table.
  const int room_id = e.player->get_room_id(), room_type = e.player->get_room_type();
  // Without a table the room number is 0, so each of these comparisons has to be false.
  const bool off_table[] = {room_id == 2,  room_id == 3,   room_id == 5,   room_id == 6,
                            room_id == 8,  room_id == 9,   room_id == 10,  room_id == 11,
                            room_type == 1 || room_type == 4, room_type == 2, room_type == 3,
                            room_type == 6};
  for (bool test : off_table) EXPECT_FALSE(test);
  EXPECT_EQ(e.player->get_seat_index(), -1);
  EXPECT_EQ(e.player->get_room_id(), 0);
  // The saved rate of 4 is hidden while the player is off a table, where 1 is answered; the same 4
  // shows again once seated below.
  e.player->RoomRate().set(4);
  EXPECT_EQ(e.player->get_room_rate(), 1);

  // At a table: the room tests, the seat, the saved room rate.
  fake_table table(11);
  // The position in this list is the seat, so the player at index 2 sits in seat 2.
  table.seats = {0, 7, kSeatPlayer, 0};
  ASSERT_TRUE(e.player->enter_table(&table));
  EXPECT_EQ(e.player->get_room_id(), 11);
  EXPECT_TRUE(e.player->get_room_type() == 1 || e.player->get_room_type() == 4);
  EXPECT_NE(e.player->get_room_id(), 3);
  EXPECT_EQ(e.player->get_seat_index(), 2);
  EXPECT_EQ(e.player->get_room_rate(), 4);
  // The list changes under a seated player and the answer follows it, so the seat is looked up at
  // the call and not remembered from enter_table.
  table.seats = {0, 7, 8, 9};
  EXPECT_EQ(e.player->get_seat_index(), -1) << "a table that does not list the player";

  // What the log writers read: the currency caches under the log's own codes.
  e.player->get_cache(logic_player::e_itd_tombola).set_value(8);
  e.player->get_cache(logic_player::e_itd_goldingot).set_value(6);
  const fish_space::log_player& logged = e.player->log_view();
  EXPECT_EQ(logged.get_player_id(), kSeatPlayer);
  EXPECT_EQ(logged.get_currency(fish_space::e_cur_tombola), 8);
  EXPECT_EQ(logged.get_currency(fish_space::e_cur_goldingot), 6);
  EXPECT_EQ(logged.get_currency(fish_space::e_cur_diamond), 77);
  EXPECT_EQ(logged.get_room_id(), 11);

  // Host values and the turret level's rate.
  e.host->set_recharge(1, 648);
  EXPECT_EQ(e.player->get_total_recharge(), 648);
  // Level 2 answers 20 for both rates and is still not the highest level, while level 9 has no row
  // and falls back to 1.
  e.host->set_attribute(host::attr_turret_level, 2);
  EXPECT_EQ(e.player->get_open_rate(), 20);
  EXPECT_EQ(e.player->get_max_rate(), 20);
  EXPECT_FALSE(e.player->is_max_turret_level());
  e.host->set_attribute(host::attr_turret_level, 9);
  EXPECT_EQ(e.player->get_open_rate(), 1) << "a level without a row";
}

}  // namespace
}  // namespace player_test

// Entry of a stored player, as a table of cases: each changes the stored document (or the
// tables), lets the player enter and looks at what entry made of it.
#include <functional>

#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_identity.h"
#include "game_brinemor/play/player_systems.h"
#include "game_brinemor/player/kill_and_send_score_mgr.h"
#include "game_brinemor/player/player_lottery.h"
#include "game_brinemor/player/room_weight_mgr.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "player_fixture.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/tables/m_itemcfg.h"
#include "host/host_records.h"

namespace player_test {
namespace {

using fish_space::logic_player;

// Checks what a player looks like after entry, mostly by entering the same id twice. The first
// entry creates a complete document, the test then alters it, and the second entry has to repair
// or interpret the alteration. The other tests enter once and check the values taken from the
// host, or that the door functions lead to the player's own fields, items and systems rather than
// to copies.
constexpr int32_t kId = 1001;

void add_turret_item_row(int item_id, int turret_param) {
  M_ItemCFGData row;
  row.mItemId = item_id;
  row.mItemCategory = 16;
  row.mTurretParam = turret_param;
  // Replaces any row with this id in the one shared item table. The row outlives the case that
  // added it, so the case that needs turret 7 without a row erases item 2007 itself.
  M_ItemCFG::instance()->getMapData()[item_id] = row;
}

TEST_F(PlayerTest, EntryOfAStoredPlayer) {
  struct Case {
    const char* name;
    // A function rather than a finished document, so it is built when its case runs. tables is
    // left null where a case needs no change to the item table.
    std::function<bson_doc()> stored_change;
    std::function<void()> tables;
    std::function<void(PlayerTest&, logic_player&)> check;
  };
  const time_t today = local(2026, 3, 10, 0, 0);
  // The recharge cases use one minute past midnight, 29 and 30 days before today. The first keeps
  // noValuePlayer false and the second makes it true, which puts the limit between them; a date of
  // 0 counts as never recharged and gives true as well.
  const Case cases[] = {
      {"room rate and bullet power 0 become 1", [] { return bson_doc().add("RoomRate", 0).add("BulletPower", 0); },
       nullptr,
       [](PlayerTest&, logic_player& p) {
         EXPECT_EQ(p.RoomRate().get(), 1);
         EXPECT_EQ(p.BulletPower().get(), 1);
       }},
      {"a past reset time runs the daily reset",
       [today] { return bson_doc().add("resetTime", bson_date{(today - 3600) * 1000LL}); }, nullptr,
       [today](PlayerTest& t, logic_player& p) {
         EXPECT_EQ(t.events(), (std::vector<fired_event>{{1, {}}, {19, {kId, 0}}}));
         // The stored time was 23:00 of the day before. The new one is the next midnight, not the
         // old time plus a day, which would be 23:00 today.
         EXPECT_EQ(p.resetTime().get(), today + 86400);
       }},
      {"turret 7 with its turret item row stays", [] { return bson_doc().add("TurretID", 7); },
       [] { add_turret_item_row(2007, 7); }, [](PlayerTest&, logic_player& p) { EXPECT_EQ(p.TurretID().get(), 7); }},
      {"turret 7 without a turret item row becomes 1", [] { return bson_doc().add("TurretID", 7); },
       [] { M_ItemCFG::instance()->getMapData().erase(2007); },
       [](PlayerTest&, logic_player& p) { EXPECT_EQ(p.TurretID().get(), 1); }},
      {"a head that is not held gives item 1300",
       [] { return bson_doc().add("headid", 1301).add_array("items", bson_doc()); }, nullptr,
       [](PlayerTest&, logic_player& p) {
         // The stored bag was emptied, so head 1301 is not held. Entry falls back to 1300 and also
         // puts one into the bag, so that the head worn is a head owned.
         EXPECT_EQ(p.headid().get(), 1300);
         EXPECT_EQ(p.get_item_bag()->get_item_count(1300), 1);
       }},
      {"recharged 29 days ago", [today] { return bson_doc().add("PlayerLastChargeTime", bson_date{(today - 29 * 86400 + 60) * 1000LL}); },
       nullptr, [](PlayerTest&, logic_player& p) { EXPECT_FALSE(p.noValuePlayer().get()); }},
      {"recharged 30 days ago", [today] { return bson_doc().add("PlayerLastChargeTime", bson_date{(today - 30 * 86400 + 60) * 1000LL}); },
       nullptr, [](PlayerTest&, logic_player& p) { EXPECT_TRUE(p.noValuePlayer().get()); }},
      {"never recharged", [] { return bson_doc().add("PlayerLastChargeTime", bson_date{0}); }, nullptr,
       [](PlayerTest&, logic_player& p) { EXPECT_TRUE(p.noValuePlayer().get()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the first entry would load what the case before left behind instead of creating
    // a fresh document.
    ASSERT_TRUE(db_game::get_instance()->removeAll(tbl_brinemor_player).empty());
    ASSERT_TRUE(enter(kId).ok);
    change_stored(kId, c.stored_change());
    // Done after the first entry, so the table change meets the stored document at the second one.
    if (c.tables) c.tables();
    // Drops the events of the new player's entry; the daily reset case compares the whole list.
    events().clear();
    entered e = enter(kId);
    ASSERT_TRUE(e.ok);
    c.check(*this, *e.player);
  }
}

TEST_F(PlayerTest, EntryFillsTheCachesFromTheHostAndTellsTheHost) {
  // Made but not yet entered, so the attributes set below are on the host when on_enter reads
  // them.
  entered e = make(kId);
  e.host->set_attribute(host::attr_chip, 33);
  e.host->set_attribute(63, 9);
  ASSERT_TRUE(e.player->on_enter(nullptr));
  EXPECT_EQ(e.player->get_gold(), 5000);
  EXPECT_EQ(e.player->get_diamond(), 77);
  EXPECT_EQ(e.player->get_chip(), 33);
  // Host attribute 63 is the one that fills this cache.
  EXPECT_EQ(e.player->get_cache(logic_player::e_itd_tombola).get_value(), 9);
  EXPECT_EQ(e.player->loginGold().get(), 5000);
  EXPECT_EQ(e.host->month_cards(), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(e.host->head(), 1300);
  EXPECT_EQ(e.host->frame(), 1499);
  ASSERT_TRUE(e.player->get_proxy());
  // The proxy given at entry answers the mode's gold from the player's ordinary gold.
  EXPECT_EQ(e.player->get_mode_gold(), 5000);
}

// The doors a caller reaches without the player's class are the entered player's own: its
// id and name, its saved head and frame, its items.
TEST_F(PlayerTest, TheDoorsOfAnEnteredPlayerAreItsOwn) {
  entered e = enter(kId);
  ASSERT_TRUE(e.ok);
  logic_player& p = *e.player;
  const play::player_identity& who = play::identity_of(p);
  EXPECT_EQ(who.get_player_id(), kId);
  EXPECT_EQ(who.get_nickname(), p.get_nickname());
  // Addresses are compared, not values: the door must hand out the player's own field. That is why
  // the 1302 set through p shows up through the door.
  EXPECT_EQ(&who.headid(), &p.headid());
  EXPECT_EQ(&who.frameid(), &p.frameid());
  p.headid().set(1302);
  EXPECT_EQ(who.headid().get(), 1302);
  fish_space::item_owner& owner = fish_space::item_owner_of(p);
  // The cast leads from the base back to the whole object, so equal pointers prove that the owner
  // is part of this very player.
  EXPECT_EQ(static_cast<logic_player*>(&owner), &p);
  EXPECT_EQ(&fish_space::item_owner_of(static_cast<const logic_player&>(p)), &owner);
  // Asked for the diamond item, the owner answers with the player's currency amount.
  EXPECT_EQ(owner.get_item_count(logic_player::e_itd_diamond), p.get_diamond());
}

// The systems door of an entered player is its own registry: each of its per-player
// systems is found there, by type id and by type.
TEST_F(PlayerTest, TheSystemsDoorOfAnEnteredPlayerIsItsRegistry) {
  entered e = enter(kId);
  ASSERT_TRUE(e.ok);
  logic_player& p = *e.player;
  const game_sys_mgr& systems = play::systems_of(p);
  // The cast matters because a base part can lie at another address than the whole object; the
  // door has to return exactly that part.
  EXPECT_EQ(&systems, static_cast<const game_sys_mgr*>(&p));
  EXPECT_EQ(systems.sys_count(), p.sys_count());
  for (const uint16_t type : {PlayerLottery::sys_type(), fish_space::TurretMgr::sys_type(),
                              KillAndSendScoreMgr::sys_type(), RoomWeightMgr::sys_type()}) {
    SCOPED_TRACE(type);
    // Two null answers would pass the comparison below, so a system missing from both is caught
    // here.
    ASSERT_NE(systems.peek_sys(type), nullptr);
    EXPECT_EQ(systems.peek_sys(type), p.peek_sys(type));
  }
  // get_sys hands out a smart pointer and peek_sys a plain one, so the addresses are compared
  // through get().
  EXPECT_EQ(systems.get_sys<PlayerLottery>().get(), p.peek_sys<PlayerLottery>());
  EXPECT_EQ(systems.peek_sys<fish_space::TurretMgr>(), p.peek_turret_mgr());
}

}  // namespace
}  // namespace player_test

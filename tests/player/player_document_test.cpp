// The player document: a new player's whole document, loading with the fix-rate repair,
// stores that write only what changed, the currency caches' 64-bit amounts, and the
// faults of the database (a failed read is no new player; a failed store is repeated).
#include <algorithm>
#include <cstring>
#include <map>

#include "game_brinemor/player/currency_cache.h"
#include "game_brinemor/systems/legendaryfish_grade/legendary_shop_mgr.h"
#include "player_fixture.h"
#include "store_faults.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"

namespace player_test {
namespace {

using fish_space::logic_player;

// The BSON type a declared field is stored with.
bson_type_t stored_type(int code) {
  // BSON has no integer narrower than 32 bits, so the three small kinds share INT32. A map field
  // is stored as an array of its units. An unlisted code gives EOD, which matches no stored
  // element, so such a field fails the comparison instead of slipping through.
  switch (code) {
    case e_field_int8:
    case e_field_int16:
    case e_field_int32: return BSON_TYPE_INT32;
    case e_field_int64: return BSON_TYPE_INT64;
    case e_field_bool: return BSON_TYPE_BOOL;
    case e_field_double: return BSON_TYPE_DOUBLE;
    case e_field_time: return BSON_TYPE_DATE_TIME;
    case e_field_map: return BSON_TYPE_ARRAY;
    default: return BSON_TYPE_EOD;
  }
}

// Keeps the order of get_fields(), which the field order test depends on.
std::vector<std::string> field_names(const game_object& object) {
  std::vector<std::string> names;
  for (const auto& f : object.get_fields()) names.push_back(f->get_name());
  return names;
}

bool any_marked(const game_object& object) {
  const auto& fields = object.get_fields();
  return std::any_of(fields.begin(), fields.end(), [](const auto& f) { return f->is_changed(); });
}

TEST_F(PlayerTest, SystemsFieldsLeadThePlayersOwnInTypeIdOrder) {
  entered e = make(1000);
  const std::vector<std::string> names = field_names(*e.player);
  // The 24 fields of the systems come first and the player's own 77 follow. A field added to a
  // system moves the boundary, so the 24 here, in the slice below and in the index of "Exp" must
  // change together.
  ASSERT_EQ(names.size(), 24u + 77u);
  const std::vector<std::string> systems(names.begin(), names.begin() + 24);
  EXPECT_EQ(systems, (std::vector<std::string>{
                         "hasReceiveAlmsCount", "recvBenefitTime", "LastRecvBenefitDateTime", "DailyOutlay",
                         "MediumGiftRechargedCount", "SharkGiftRechargedCount", "MythicalGiftRechargedCount",
                         "SharkPlayFishNewplayerGiftCount", "SharkPlayFishNewplayerCount",
                         "MythicalPointsNewplayerGiftCount", "MythicalPointsNewplayerCount",
                         "MediumExchangeNewplayerGiftTimes", "MediumExchangeNewplayerTimes", "goldfishkillcount",
                         "lotteryPool", "m_lotteryCount", "lotteryValuePool", "redpacketCheck",
                         "CurRedEnvelopeRoomIndex", "CurRedEnvelopeGeer", "LegendaryShopCheck", "shopFlushTime",
                         "TurretCheck", "WingCheck"}));
  EXPECT_EQ(names[24], "Exp");
  EXPECT_EQ(names.back(), "MythicalCSDailyTimes");
  // The player is only made here, not entered, so these values are in place before any load.
  EXPECT_EQ(e.player->play_state().bullet_power_lv1_vip, 1);
  EXPECT_EQ(e.player->play_state().bullet_power_lv2_vip, 3);
}

TEST_F(PlayerTest, NewPlayerDocumentHoldsEveryFieldWithItsType) {
  entered e = enter(1001);
  ASSERT_TRUE(e.ok);
  // Read back from the database rather than from the player object, so the types checked are the
  // ones really written.
  const bson_doc doc = stored(1001);
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(doc.get("player_id")->type(), BSON_TYPE_INT32);
  EXPECT_EQ(doc.get("player_id")->int32(), 1001);
  for (const auto& f : e.player->get_fields()) {
    const auto element = doc.get(f->get_name());
    // Stops the test at a missing field, since the next line reads through the element.
    ASSERT_TRUE(element) << f->get_name();
    EXPECT_EQ(element->type(), stored_type(f->get_type())) << f->get_name();
  }
  const std::map<std::string, int> ints = {
      {"TurretID", 1}, {"RoomRate", 1}, {"BulletPower", 1}, {"DayDropGoldCoint", 10}, {"NewPlayerMediumExchangeTimes", 50}};
  for (const auto& [name, value] : ints) EXPECT_EQ(doc.get(name)->int32(), value) << name;
  EXPECT_EQ(doc.get("NewPlayerCheckMap")->int64(), 1);
  for (const char* name : {"ModeFixRate", "BigPoolFixRate", "PersonalFixRate"}) EXPECT_EQ(doc.get(name)->dbl(), 1.0);
  EXPECT_EQ(doc.get("DailyAutoFireTimeLeft")->dbl(), 600.0);
  EXPECT_EQ(doc.get("ContributionValue")->dbl(), -250.0);
  EXPECT_EQ(doc.get("NewPlayerContributionValue")->dbl(), 100.0);
  // BSON dates count milliseconds while the local time is in seconds. The LL keeps the product in
  // 64 bits.
  EXPECT_EQ(doc.get("resetTime")->date_ms(), local(2026, 3, 11, 0, 0) * 1000LL);
  // The one starting turret is the one named by TurretID above; array elements are keyed by their
  // position, hence "0".
  const bson_doc turrets = doc.get("TurretCheck")->sub_doc();
  ASSERT_EQ(turrets.size(), 1u) << doc.to_json();
  EXPECT_EQ(turrets.get("0")->sub_doc().get("TurretID")->int32(), 1);
  // The order counts as well: event 10 with its three arguments comes before event 1, which has
  // none.
  EXPECT_EQ(events(), (std::vector<fired_event>{{10, {49, 0, 1}}, {1, {}}}));
}

// "FishCheckFlishTime" is the day start of the last noon reset: before noon yesterday's,
// so today's reset comes; from noon on today's, so the new player's first flush keeps
// its counts.
TEST_F(PlayerTest, NewPlayerCheckTimeIsTheDayOfTheLastNoon) {
  // At 11 the last noon was on March 9, so that day's start is wanted. Twelve sharp already
  // belongs to March 10, as does 13.
  const struct {
    int hour;
    time_t want;
  } cases[] = {{11, local(2026, 3, 9, 0, 0)}, {12, local(2026, 3, 10, 0, 0)}, {13, local(2026, 3, 10, 0, 0)}};
  int32_t id = 1001;
  for (const auto& c : cases) {
    set_clock(local(2026, 3, 10, c.hour, 0));
    ASSERT_TRUE(enter(id).ok);
    EXPECT_EQ(stored(id).get("FishCheckFlishTime")->date_ms(), c.want * 1000LL) << "at " << c.hour << ":00";
    // A fresh id for each hour, because the check time is set for a new player and the id before
    // now has a document.
    ++id;
  }
}

TEST_F(PlayerTest, LoadRepairsMissingOrZeroFixRatesAndTheNextStoreWritesThem) {
  ASSERT_TRUE(enter(1001).ok);
  // Covers both ways a rate can be unusable: BigPoolFixRate is zero and ModeFixRate is taken out
  // of the document. The 0.7 is a valid rate that the repair has to leave alone.
  change_stored(1001, bson_doc().add("BigPoolFixRate", 0.0).add("PersonalFixRate", 0.7), {"ModeFixRate"});
  entered e = make(1001);
  ASSERT_EQ(e.player->load_game_object(), logic_player::load_result::found);
  EXPECT_EQ(e.player->BigPoolFixRate().get(), 1.0);
  EXPECT_EQ(e.player->ModeFixRate().get(), 1.0);
  EXPECT_EQ(e.player->PersonalFixRate().get(), 0.7);
  // Nothing was set by the test since the load, so the repaired rates reach the document only if
  // the repair itself marked them as changed.
  ASSERT_TRUE(e.player->store_game_object(false));
  const bson_doc doc = stored(1001);
  EXPECT_EQ(doc.get("BigPoolFixRate")->dbl(), 1.0);
  ASSERT_TRUE(doc.get("ModeFixRate"));
  EXPECT_EQ(doc.get("ModeFixRate")->dbl(), 1.0);
  EXPECT_EQ(doc.get("PersonalFixRate")->dbl(), 0.7);
}

TEST_F(PlayerTest, LoadOfACompleteDocumentMarksNothingAndStoresNothing) {
  ASSERT_TRUE(enter(1001).ok);
  // A second object for the same id, so its marks come from the load and not from the entry that
  // created the document.
  entered e = make(1001);
  ASSERT_EQ(e.player->load_game_object(), logic_player::load_result::found);
  EXPECT_FALSE(any_marked(*e.player));
  // The entry above wrote to the database; its commands must not count for the two stores below.
  standin().clear_commands();
  EXPECT_TRUE(e.player->store_game_object(false));
  // With nothing marked, both forms of the store succeed without sending an update.
  EXPECT_TRUE(e.player->store_game_object(true));
  EXPECT_TRUE(standin().commands("update").empty());
}

TEST_F(PlayerTest, AFailedReadIsNoNewPlayerAndLeavesTheStoredDocument) {
  ASSERT_TRUE(enter(1001).ok);
  // The RoomRate of 0 is a tell-tale: starting values would make it 1, and so would an entry that
  // succeeds. The Exp would be lost if a new player's document were written over this one.
  change_stored(1001, bson_doc().add("Exp", 12345LL).add("RoomRate", 0));
  const bson_doc before = stored(1001);
  const struct {
    const char* name;
    // Refusing stops new connections only, so the first fault also drops the open ones; otherwise
    // the read could still go through on one of them.
    void (*fault)(testsupport::MongoStandin&);
  } faults[] = {
      {"refused", [](testsupport::MongoStandin& s) { s.set_refuse(true), s.drop_connections(); }},
      {"error answer", [](testsupport::MongoStandin& s) { s.fail_next("find"); }},
  };
  for (const auto& f : faults) {
    events().clear();
    f.fault(standin());
    entered e = enter(1001);
    // The fault is lifted before the store is tried and the document read again. The store below
    // therefore fails because the player never loaded, not because the database is out of reach.
    standin().set_refuse(false);
    standin().clear_failures();
    EXPECT_FALSE(e.ok) << f.name;
    EXPECT_TRUE(events().empty()) << f.name;
    EXPECT_EQ(e.player->RoomRate().get(), 0) << f.name << ": no starting values";
    EXPECT_FALSE(e.player->store_game_object(true)) << f.name << ": a player that did not load never stores";
    const bson_doc after = stored(1001);
    // Equal lengths must be certain before the bytes are compared, as memcmp reads that many bytes
    // from both.
    ASSERT_EQ(after.raw()->len, before.raw()->len) << f.name;
    EXPECT_EQ(std::memcmp(bson_get_data(after.raw()), bson_get_data(before.raw()), before.raw()->len), 0) << f.name;
  }
}

TEST_F(PlayerTest, ADocumentThatDoesNotLoadFailsTheEntry) {
  ASSERT_TRUE(enter(1001).ok);
  // Text in a field declared as a double: the read succeeds but the document cannot be loaded into
  // the player. Entry has to fail without replacing the document.
  change_stored(1001, bson_doc().add("ModeFixRate", "text"));
  const bson_doc before = stored(1001);
  entered e = enter(1001);
  EXPECT_FALSE(e.ok);
  EXPECT_EQ(stored(1001), before);
}

TEST_F(PlayerTest, AFailedStoreIsWrittenByTheNextOne) {
  std::vector<module_test::store_fault> faults = module_test::store_faults();
  // Adds refused connections to the shared list of store faults. The end step takes the refusal
  // back, so the retry and the reads can connect again.
  faults.push_back({"connections are refused",
                    [](testsupport::MongoStandin& s) { s.set_refuse(true), s.drop_connections(); },
                    [](testsupport::MongoStandin& s) { s.set_refuse(false); }});
  int32_t id = 1000;
  for (const module_test::store_fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    // Every fault gets a new player, so no marks or stored values carry over from the fault
    // before.
    entered e = enter(++id);
    ASSERT_TRUE(e.ok);
    e.player->Exp().set(4242);
    e.player->TotalGetTicket().set(17);
    fault.begin(standin());
    // The fields have to stay marked after this failure, since the marks are all that tells the
    // next store what to write.
    EXPECT_FALSE(e.player->store_game_object(false));
    fault.end(standin());
    const bson_doc before = stored(id);
    // Either no document or an Exp of 0 shows that the 4242 did not get in. The fault has ended by
    // now, so this read is not disturbed by it.
    EXPECT_TRUE(before.empty() || before.get("Exp")->int64() == 0) << before.to_json();
    // No value is set again before this call; both amounts come from the failed attempt.
    EXPECT_TRUE(e.player->store_game_object(false));
    const bson_doc doc = stored(id);
    ASSERT_TRUE(doc.get("Exp") && doc.get("TotalGetTicket")) << doc.to_json();
    EXPECT_EQ(doc.get("Exp")->int64(), 4242);
    EXPECT_EQ(doc.get("TotalGetTicket")->int32(), 17);
  }
}

TEST(CurrencyCache, SixtyFourBitAmountsFloorAndCap) {
  struct Case {
    const char* name;
    int64_t start, delta;
    int32_t reason;
    // Reasons 30 and 11 count as play and reason 12 as other, and in each row pending is the sum
    // of the two. Limits act on the value alone: 10 - 25 stops at 0 while the full -25 stays
    // pending, and 5 below the cap plus 100 stops at the cap with 100 pending. The start amount is
    // not part of any delta.
    int64_t value, play, other, pending;
  } cases[] = {
      {"a catch above 32 bits", 0, 5000000000LL, 30, 5000000000LL, 5000000000LL, 0, 5000000000LL},
      {"a shot's cost", 100, -40, 11, 60, -40, 0, -40},
      {"below zero stops at zero, the delta counts in full", 10, -25, 12, 0, 0, -25, -25},
      {"the cap", fish_space::currency_cache::kValueCap - 5, 100, 12, fish_space::currency_cache::kValueCap, 0, 100,
       100},
      {"a zero delta", 7, 0, 11, 7, 0, 0, 0},
  };
  for (const Case& c : cases) {
    fish_space::currency_cache cache;
    cache.set_value(c.start);
    // Still true when the floor or the cap cuts the value and when the delta is zero.
    EXPECT_TRUE(cache.add(c.delta, c.reason));
    EXPECT_EQ(cache.get_value(), c.value) << c.name;
    EXPECT_EQ(cache.get_play_delta(), c.play) << c.name;
    EXPECT_EQ(cache.get_other_delta(), c.other) << c.name;
    EXPECT_EQ(cache.get_pending(), c.pending) << c.name;
  }
  fish_space::currency_cache cache;
  cache.set_value(fish_space::currency_cache::kValueCap);
  // Unlike add(), which keeps a delta pending even when the cap swallows it, add_value leaves
  // nothing pending.
  cache.add_value(1);
  EXPECT_EQ(cache.get_value(), fish_space::currency_cache::kValueCap);
  EXPECT_EQ(cache.get_pending(), 0);
}

}  // namespace
}  // namespace player_test

// The dragon palace's packet family through the registry, over room 5 of the grade rooms'
// fixture set: the ten lines, the palace information (a record the system does not hold
// yet, then its counters, checks and week list), the three rankings, the exchange's
// rewards, prices and refusals, the extra exchanges, the daily rewards, a requester
// without a bound player and a system that throws. The set's exchange row 1 always draws
// item 23 ×2 (Price 50, SalePrice 10, 20, 30, FinalPrice 40 while item 301 is held); VIP 0
// exchanges four times a day; its three daily rewards come at 5, 10 and 1000 dimensity.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fish_dragon_palace.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/feature_list.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_packets.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_records.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"
#include "game_brinemor/tables/fish_squamadragonslayercfg.h"
#include "grade_rooms_fixture.h"
#include "grades_fixture.h"
#include "host/host_records.h"
#include "module_world.h"
#include "packet_table_check.h"
#include "proc_requests.h"
#include "proc_test_logs.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/tool_helper.h"

namespace dragon_palace_test {
namespace {

using fish_dragon_grade::DragonGradeSys;
using fish_protocols::packetc2l_daily_dimensity_exchange;
using fish_protocols::packetc2l_dragon_add_exchange_count;
using fish_protocols::packetc2l_dragon_palace_exchange;
using fish_protocols::packetc2l_get_dragon_palace_info;
using fish_protocols::packetc2l_get_dragon_palace_rank;
using grades_test::flagged_player;

using info_reply = fish_protocols::packetl2c_get_dragon_palace_info_result;
using rank_reply = fish_protocols::packetl2c_get_dragon_palace_rank_result;
using exchange_reply = fish_protocols::packetl2c_dragon_palace_exchange_result;
using count_reply = fish_protocols::packetl2c_dragon_add_exchange_count_result;
using daily_reply = fish_protocols::packetl2c_daily_dimensity_exchange_result;

// The exchange, daily reward and failure tests seat their player in this room; the information and
// ranking tests leave theirs in the lobby.
constexpr int kPalaceRoom = grade_rooms_test::kDragonRoom;
// A Tuesday at midday, well away from any change of day or week, so the "today" and "week"
// counters a test sets are not near a reset.
const int64_t kNoon = module_test::local_time(2026, 3, 10, 12);
// The extra exchange test gives its player four of these and asks for five.
constexpr int32_t kExtraExchange = 41;
// Paid by exchange row 1 and also by the first daily reward, so both tests look for it.
constexpr int32_t kScale = 23;
constexpr int32_t kDiscount = 301;

// The order matters: the registration test compares this table with the feature's lines index by
// index. The flag marks a line that has a handler, so here it is true for the requests and false
// for the replies.
const expected_packet kPackets[] = {
    {"packetc2l_get_dragon_palace_info", 10148, true},
    {"packetl2c_get_dragon_palace_info_result", 16137, false},
    {"packetc2l_get_dragon_palace_rank", 10149, true},
    {"packetl2c_get_dragon_palace_rank_result", 16138, false},
    {"packetc2l_dragon_palace_exchange", 10150, true},
    {"packetl2c_dragon_palace_exchange_result", 16139, false},
    {"packetc2l_dragon_add_exchange_count", 10151, true},
    {"packetl2c_dragon_add_exchange_count_result", 16140, false},
    {"packetc2l_daily_dimensity_exchange", 10152, true},
    {"packetl2c_daily_dimensity_exchange_result", 16141, false},
};

// The ranking tests send 0 for the running week, 1 for the last settled week and 2 for a type that
// has no list.
boost::shared_ptr<packetc2l_get_dragon_palace_rank> rank_request(int32_t type) {
  auto msg = boost::make_shared<packetc2l_get_dragon_palace_rank>();
  msg->set_ranktype(type);
  return msg;
}
// The count goes into the message as given, so the refusal cases can send 0, -3 and the largest
// int32.
boost::shared_ptr<packetc2l_dragon_palace_exchange> exchange_request(int32_t id, int32_t times) {
  auto msg = boost::make_shared<packetc2l_dragon_palace_exchange>();
  msg->set_exchangeid(id);
  msg->set_exchangecount(times);
  return msg;
}
boost::shared_ptr<packetc2l_dragon_add_exchange_count> count_request(int32_t count) {
  auto msg = boost::make_shared<packetc2l_dragon_add_exchange_count>();
  msg->set_addcount(count);
  return msg;
}

// Gives each test a DragonGradeSys of its own, registered in the process-wide GlobalSysMgr. Tests
// reach the system in two ways: through packets with answer(), and directly through sys to prepare
// or inspect a player's record.
class PalaceHandlers : public grade_rooms_test::GradeRoomsTest {
 protected:
  // The order is deliberate: the base fixture supplies the world and lobby, then the clock is
  // fixed, then stored rows are cleared, and only after that is the new system built and
  // initialised. Anything init() reads is therefore noon and empty collections.
  void SetUp() override {
    GradeRoomsTest::SetUp();
    clock_ = std::make_unique<module_test::ScopedClock>(kNoon);
    // Rows left by an earlier test would otherwise reach the new system and break the checks for a
    // missing record and for exact ranking lists.
    for (const std::string* c : {&tbl_brinemorDragonPalacePlayer, &tbl_brinemorDragonRoomRank}) world.clear_game(*c);
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    // The manager outlives the test, so a system of this type that is already registered is taken
    // out before the new one goes in.
    if (auto old = systems.find_sys(DragonGradeSys::sys_type())) systems.remove_sys(old);
    sys = boost::make_shared<DragonGradeSys>();
    systems.regedit_sys(sys);
    DragonGradeSys::register_type_rules();
    sys->init();
    // Rooms are bound last, once the type rules are registered and the system is initialised.
    lobby->bind_rooms();
  }
  // Undoes SetUp in reverse: the manager's reference goes first, then the fixture's own, then the
  // clock, and the base fixture last. The fixed clock thus stays in force while the system is
  // being released.
  void TearDown() override {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    if (auto held = systems.find_sys(DragonGradeSys::sys_type())) systems.remove_sys(held);
    sys.reset();
    clock_.reset();
    GradeRoomsTest::TearDown();
  }

  // A host player bound to the lobby (room 0: left in the lobby), else seated at table 1.
  boost::shared_ptr<flagged_player> enter(int64_t id, int room = 0) {
    // The player is added to the host before he enters the lobby. The checks here are EXPECTs, so
    // a failed entry is reported with the id and the test goes on.
    auto p = unbound(id);
    host.add_player(p);
    EXPECT_TRUE(lobby->player_enter(p)) << id;
    if (room != 0) {
      EXPECT_EQ(lobby->join_room(static_cast<int32_t>(id), room, 1), 1) << id;
    }
    p->mark();
    return p;
  }
  // Only builds the player. enter() adds him to host and lobby, while the tests of an unbound
  // requester add him to the host alone.
  static boost::shared_ptr<flagged_player> unbound(int64_t id) {
    auto p = boost::make_shared<flagged_player>(id, "p" + std::to_string(id));
    p->set_attribute(host::attr_gold, 100000);
    p->set_attribute(host::attr_turret_level, 3);
    return p;
  }
  // The prices by exchange id (the table's map has an order of its own).
  template <class Prices>
  static std::map<int32_t, int32_t> prices_of(const Prices& list) {
    // A repeated exchange id would overwrite the earlier price, so the map shows the last one sent
    // for that id.
    std::map<int32_t, int32_t> out;
    for (const auto& p : list) out[p.exchangeid()] = p.price();
    return out;
  }
  // Sends one request and expects it to be accepted with exactly one reply of type R. Marking
  // first keeps earlier packets out of the count. When no reply came, an empty R is returned, so
  // the caller's checks fail instead of reading past the end of a vector.
  template <class R, class M>
  R answer(const boost::shared_ptr<flagged_player>& p, const boost::shared_ptr<M>& msg) {
    p->mark();
    EXPECT_TRUE(proc_test::request<M>(boost::shared_ptr<host::host_player>(p), msg));
    const std::vector<R> all = p->replies_since_mark<R>();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? R() : all.back();
  }
  // For players who have entered the lobby: the lookup's result is dereferenced at once.
  fish_space::logic_player& logic(int64_t id) { return *lobby->find_player(id); }

  std::unique_ptr<module_test::ScopedClock> clock_;
  boost::shared_ptr<DragonGradeSys> sys;
};

// ---- registration ----------------------------------------------------------------------

TEST_F(PalaceHandlers, TheFeatureFilesItsTenLinesInOrderEachRequestBeforeItsReply) {
  // check_filed returns the mismatches it found and counts the lines with handlers into its last
  // argument; five of the ten are requests.
  int handled = 0;
  EXPECT_TRUE(check_filed(kPackets, "a reply", handled).empty());
  EXPECT_EQ(handled, 5);
  // The sizes are asserted first because the loop indexes both lists with the same i.
  const packet_lines lines = dragon_grade_packet_lines();
  ASSERT_EQ(lines.size(), std::size(kPackets));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].packet_id, kPackets[i].id) << i;
    EXPECT_EQ(std::string(lines[i].message), kPackets[i].message) << i;
    // any_host lets a request run for a host player without a bound logic_player. The tests below
    // rely on it when such a player still gets a reply.
    EXPECT_EQ(lines[i].when, kPackets[i].handled ? packet_when::any_host : packet_when::never) << i;
  }
  // Features are matched by the address of their packet function. Exactly one may declare this
  // family; a second would file the same ids again.
  std::vector<std::string> declaring;
  for (const feature* f : module_features()) {
    if (f->packets == &dragon_grade_packet_lines) declaring.push_back(f->name);
  }
  EXPECT_EQ(declaring, std::vector<std::string>{"dragon_grade"});
}

// ---- palace information ----------------------------------------------------------------

TEST_F(PalaceHandlers, TheInformationPricesARecordItDoesNotHoldThenShowsItsCountersChecksAndList) {
  const auto p = enter(5101);
  ASSERT_FALSE(sys->findPlayer(5101)) << "no record before the first request";
  info_reply first = answer<info_reply>(p, boost::make_shared<packetc2l_get_dragon_palace_info>());
  // Without the discount item each row shows its plain Price, 50 for row 1.
  EXPECT_EQ(prices_of(first.priceinfolist()), (std::map<int32_t, int32_t>{{1, 50}, {2, 60}}))
      << "one price per exchange row";
  // The counters are absent here, not zero: the reply is filled from the record, and this player
  // had none when the request arrived.
  EXPECT_FALSE(first.has_dimensitycount());
  EXPECT_EQ(first.dragonslayercheck_size(), 0);
  EXPECT_EQ(first.curranklist_size(), 0);

  // The pricing made the record: the next request shows it.
  auto record = sys->findPlayer(5101);
  ASSERT_TRUE(record);
  // The six counters get values that mostly differ, so a reply that mixed up two fields would show
  // it.
  record->dimensity->set(70);
  record->todayDimensity->set(80);
  record->weekDimensityHistory->set(90);
  record->todayExchangeCount->set(2);
  record->m_todayExchangeCountEx->set(3);
  record->todayExchangeCountLv->set(1);
  (void)record->checks().set_check(2, 1);
  // Puts the record into the week's list. It has to follow the setting of weekDimensityHistory,
  // since the reply is expected to list 90.
  sys->broadcastGradeRank(*record, nullptr);
  // Holding the discount item switches row 1 from Price to SalePrice. With todayExchangeCountLv at
  // 1 the second of 10, 20, 30 applies, hence the 20 expected below.
  ASSERT_TRUE(logic(5101).add_item(kDiscount, 1, 1, std::string()));
  const info_reply second = answer<info_reply>(p, boost::make_shared<packetc2l_get_dragon_palace_info>());
  EXPECT_EQ(second.dimensitycount(), 70);
  EXPECT_EQ(second.dailydimensity(), 80);
  EXPECT_EQ(second.gaindimensitycurweek(), 90);
  EXPECT_EQ(second.exchangecount(), 2);
  EXPECT_EQ(second.exchangecountex(), 3);
  EXPECT_EQ(second.discountexchangecountlv(), 1);
  ASSERT_EQ(second.dragonslayercheck_size(), 3);
  // Check 2 was set above, so the middle flag of three is true.
  EXPECT_EQ(std::vector<bool>(second.dragonslayercheck().begin(), second.dragonslayercheck().end()),
            (std::vector<bool>{false, true, false}));
  ASSERT_EQ(second.curranklist_size(), 1);
  EXPECT_EQ(second.curranklist(0).playerid(), 5101);
  EXPECT_EQ(second.curranklist(0).gaindimensity(), 90);
  EXPECT_EQ(second.curranklist(0).gender(), 1);
  EXPECT_EQ(prices_of(second.priceinfolist()), (std::map<int32_t, int32_t>{{1, 20}, {2, 25}}))
      << "the discount item's level 1";

  // Three slayer rows of any IDs: three flags, for IDs 1, 2 and 3.
  auto& slayer = Fish_SquamaDragonSlayerCFG::instance()->getMapData();
  // slayer refers to the shared table, so this must be a full copy; it is what the table is
  // restored from after the request.
  const auto kept = slayer;
  slayer.clear();
  // The loop body is one comma expression: it copies a row from the saved table, as the live one
  // is now empty, and then gives the copy its own ID.
  for (int id : {7, 8, 9}) slayer[id] = kept.begin()->second, slayer[id].mID = id;
  const info_reply odd = answer<info_reply>(p, boost::make_shared<packetc2l_get_dragon_palace_info>());
  // Restored before the result is checked, so a failed check cannot leave later tests with the
  // altered table.
  slayer = kept;
  EXPECT_EQ(std::vector<bool>(odd.dragonslayercheck().begin(), odd.dragonslayercheck().end()),
            (std::vector<bool>{false, true, false}));

  // A host player without a bound logic_player gets no prices.
  const auto loose = unbound(5102);
  // Added to the host but not entered into the lobby, so no logic_player is bound to him.
  host.add_player(loose);
  const info_reply none = answer<info_reply>(loose, boost::make_shared<packetc2l_get_dragon_palace_info>());
  EXPECT_EQ(none.priceinfolist_size(), 0);
  EXPECT_FALSE(sys->findPlayer(5102));
}

// ---- rankings --------------------------------------------------------------------------

TEST_F(PalaceHandlers, TheRankingsAnswerTheWeekTheSettledListOrNothingWithTheRequestersNames) {
  const auto p = enter(5201);
  // The scores are 5211 - 5200 = 11 and 5212 - 5200 = 12, so the player broadcast second must come
  // out first. Neither id has a host player; the ranking works from the records alone.
  for (int32_t id : {5211, 5212}) {
    auto record = sys->newPlayer(id);
    record->weekDimensityHistory->set(id - 5200);
    record->nickName->set("n" + std::to_string(id));
    record->headid->set(-2);
    record->frameid->set(7);
    sys->broadcastGradeRank(*record, nullptr);
  }
  struct Case {
    const char* name;
    int32_t type;
    bool show_ids;
    std::vector<std::string> names;
  };
  // A type without a list still gets a reply that echoes the type, with no rows.
  const Case cases[] = {
      {"another type", 2, false, {}},
      {"this week", 0, false, {"n5212", "n5211"}},
      {"this week by id", 0, true, {"5212", "5211"}},
      {"last week, none settled", 1, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag belongs to the asker, not to the ranked players: the same two rows read n5212 and
    // n5211, or 5212 and 5211, depending on it.
    p->show_ids = c.show_ids;
    const rank_reply r = answer<rank_reply>(p, rank_request(c.type));
    EXPECT_EQ(r.ranktype(), c.type);
    std::vector<std::string> names;
    for (const auto& row : r.ranklist()) {
      names.push_back(row.nickname());
      EXPECT_EQ(row.gender(), 1);
      EXPECT_EQ(row.headid(), -2) << "sign-extended";
      EXPECT_EQ(row.frameid(), 7);
    }
    EXPECT_EQ(names, c.names);
  }
}

// ---- exchange, extra exchanges, daily rewards -------------------------------------------

TEST_F(PalaceHandlers, AnExchangeListsItsRewardsAndNextPricesAndARefusalCarriesItsResultOnly) {
  const auto p = enter(5301, kPalaceRoom);
  ASSERT_TRUE(logic(5301).add_item(kDiscount, 1, 1, std::string()));
  // Seating him in the palace room has already made his record, unlike the lobby player of the
  // information test.
  auto record = sys->findPlayer(5301);
  ASSERT_TRUE(record);
  // Both exchanges of the request are charged at the level it starts from: 2 × 10 = 20, so 60
  // leaves the 40 checked below.
  record->dimensity->set(60);
  const exchange_reply done = answer<exchange_reply>(p, exchange_request(1, 2));
  EXPECT_EQ(done.result(), 1);
  ASSERT_EQ(done.exchangeitems_size(), 1) << "a zero count is not listed";
  EXPECT_EQ(done.exchangeitems(0).itemid(), kScale);
  // Two exchanges of two items each.
  EXPECT_EQ(done.exchangeitems(0).itemcount(), 4);
  EXPECT_EQ(prices_of(done.priceinfolist()), (std::map<int32_t, int32_t>{{1, 30}, {2, 45}}))
      << "level 2 after two discounted exchanges";
  EXPECT_EQ(done.nextprice(), 30);
  EXPECT_EQ(record->dimensity->get(), 40);
  // The third exchange costs 30 and leaves 10. Level 3 is beyond the three SalePrice entries, so
  // FinalPrice 40 comes next.
  ASSERT_EQ(answer<exchange_reply>(p, exchange_request(1, 1)).nextprice(), 40) << "FinalPrice past SalePrice";

  struct Refusal {
    const char* name;
    int32_t times;
    int dimensity;
    int32_t result;
  };
  // Three of the day's four exchanges are used by now and the next costs 40. Dimensity 5 is
  // therefore too little, and a count of 2 would make five. The largest int32 must also be refused
  // as over the limit, although adding 3 to it does not fit in an int32.
  const Refusal refusals[] = {
      {"too little dimensity", 1, 5, 86},
      {"past the day's four", 2, 500, 19},
      {"0", 0, 500, 0},
      {"-3", -3, 500, 0},
      {"2147483647", std::numeric_limits<int32_t>::max(), 500, 19},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    record->dimensity->set(r.dimensity);
    // Taken before the request, so the checks at the end can show that a refusal neither charges,
    // counts nor pays.
    const int32_t count = record->todayExchangeCount->get();
    const int64_t scales = logic(5301).get_item_count(kScale);
    const exchange_reply refused = answer<exchange_reply>(p, exchange_request(1, r.times));
    EXPECT_EQ(refused.result(), r.result);
    EXPECT_EQ(refused.exchangeitems_size(), 0);
    EXPECT_EQ(refused.priceinfolist_size(), 0);
    EXPECT_FALSE(refused.has_nextprice());
    EXPECT_EQ(record->dimensity->get(), r.dimensity);
    EXPECT_EQ(record->todayExchangeCount->get(), count);
    EXPECT_EQ(logic(5301).get_item_count(kScale), scales);
  }
}

TEST_F(PalaceHandlers, ExtraExchangesEchoTheCountAndDailyRewardsPayOnceWithoutAPlayerEveryAnswerIsZero) {
  const auto p = enter(5401, kPalaceRoom);
  ASSERT_TRUE(logic(5401).add_item(kExtraExchange, 4, 1, std::string()));
  // Five asked with four held is refused with 86, the same result as too little dimensity. The
  // count comes back as it was sent, even when negative.
  count_reply c = answer<count_reply>(p, count_request(5));
  EXPECT_EQ(c.addcount(), 5);
  EXPECT_EQ(c.result(), 86);
  c = answer<count_reply>(p, count_request(-2));
  EXPECT_EQ(c.addcount(), -2);
  EXPECT_EQ(c.result(), 0);
  EXPECT_EQ(logic(5401).get_item_count(kExtraExchange), 4);

  auto record = sys->findPlayer(5401);
  ASSERT_TRUE(record);
  // 12 passes the thresholds 5 and 10 but not 1000, so two of the three rewards are due.
  record->todayDimensity->set(12);
  daily_reply d = answer<daily_reply>(p, boost::make_shared<packetc2l_daily_dimensity_exchange>());
  EXPECT_EQ(d.result(), 1);
  std::map<int32_t, int32_t> paid;
  // Counts are summed by item, so the check does not depend on the order or grouping of the
  // reply's entries.
  for (const auto& item : d.exchangeinfo()) paid[item.itemid()] += item.itemcount();
  EXPECT_EQ(paid, (std::map<int32_t, int32_t>{{kScale, 1}, {88, 2}})) << "rows 1 and 2 reached";
  d = answer<daily_reply>(p, boost::make_shared<packetc2l_daily_dimensity_exchange>());
  // Having nothing left to collect is still a success: result 1 with an empty list.
  EXPECT_EQ(d.result(), 1);
  EXPECT_EQ(d.exchangeinfo_size(), 0) << "nothing new is due";

  const auto loose = unbound(5402);
  host.add_player(loose);
  EXPECT_EQ(answer<exchange_reply>(loose, exchange_request(1, 1)).result(), 0);
  EXPECT_EQ(answer<count_reply>(loose, count_request(1)).result(), 0);
  EXPECT_EQ(answer<daily_reply>(loose, boost::make_shared<packetc2l_daily_dimensity_exchange>()).result(), 0);
  EXPECT_FALSE(sys->findPlayer(5402)) << "the system is not asked for him";
}

// ---- failures --------------------------------------------------------------------------

void throw_pointer(play::statistics&) { throw new std::runtime_error("thrown as a pointer"); }
// Like the thrower above, it has the signature play::subscribe takes, so the exception starts
// inside the exchange while it reports its statistics.
void throw_value(play::statistics&) { throw std::out_of_range("thrown by value"); }

// A subscriber to the statistics event throws in the middle of a real exchange. The exception has
// to stop at the handler's frame, which logs its text and answers false.
TEST_F(PalaceHandlers, AThrowingSystemSendsNoReplyWritesOneRecordAndAnswersFalse) {
  const auto p = enter(5501, kPalaceRoom);
  auto record = sys->findPlayer(5501);
  ASSERT_TRUE(record);
  struct Case {
    const char* name;
    void (*thrower)(play::statistics&);
    const char* text;
  };
  const Case cases[] = {
      {"a pointer", &throw_pointer, "thrown as a pointer"},
      {"std::out_of_range by value", &throw_value, "thrown by value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case so that the exchange is affordable and within the day's limit; a refusal
    // would not reach the step that throws.
    record->dimensity->set(500);
    record->todayExchangeCount->set(0);
    // The exchange's statistics are the system's last step before its answer.
    play::subscription throwing = play::subscribe(c.thrower);
    // Declared inside the loop, so each case starts with no records and the check for exactly one
    // holds for both.
    ServerRecords records;
    p->mark();
    // Calls request directly because answer() expects true and one reply, the opposite of what is
    // wanted here.
    EXPECT_FALSE(proc_test::request<packetc2l_dragon_palace_exchange>(boost::shared_ptr<host::host_player>(p),
                                                                       exchange_request(1, 1)));
    EXPECT_TRUE(p->replies_since_mark<exchange_reply>().empty()) << "no reply";
    ASSERT_EQ(records.records().size(), 1u);
    EXPECT_EQ(records.records()[0].severity, 3);
    EXPECT_EQ(records.records()[0].text, c.text);
  }
}

}  // namespace
}  // namespace dragon_palace_test

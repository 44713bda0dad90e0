// The arena match's packet family through the registry, over the default table set
// (data/Config/) with room 11 open at "12,14,20,22": the ten lines and their factories,
// the join's recipients at and away from a table, a refused join's record fields, the
// ranking history by type with the name rule, the bullet sync, a host player without a
// logic_player and a missing system. Without a worker the records and histories are read
// at once. The clock is set before each step.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fish_match.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/feature_list.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/arena_match/arena_match_packets.h"
#include "game_brinemor/systems/arena_match/arena_match_proxy.h"
#include "game_brinemor/systems/arena_match/arena_match_records.h"
#include "game_brinemor/systems/arena_match/arena_match_sys.h"
#include "game_brinemor/systems/arena_match/arena_ranks.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "module_world.h"
#include "packet_table_check.h"
#include "proc_requests.h"
#include "proc_test_logs.h"
#include "seating_fixture.h"
#include "services.h"
#include "sshare/frame/tool_helper.h"

namespace arena_match_packets_test {
namespace {

using fish_protocols::packetc2l_get_arena_match_history_rank;
using fish_protocols::packetc2l_get_arena_match_info;
using fish_protocols::packetc2l_join_arena_match;
using fish_protocols::packetc2l_syn_arena_match_bullet;
using fish_protocols::packetl2c_get_arena_match_history_rank_result;
using fish_protocols::packetl2c_get_arena_match_info_result;
using fish_protocols::packetl2c_join_arena_match_result;
using fish_protocols::packetl2c_syn_arena_match_bullet_result;
using fish_space::logic_player;
using Arena = fish_space::FishPlayerArenaMatchProxy;
using history_reply = packetl2c_get_arena_match_history_rank_result;
using join_reply = packetl2c_join_arena_match_result;

constexpr int kArenaRoom = 11;
constexpr int32_t kEntryLevel = 4;  // "ArenaListReward5"
// Midnight of the test day in local time, the base from which the clock settings and the stored
// history dates are counted.
const int64_t kToday = module_test::local_time(2026, 3, 10);
constexpr int64_t kDay = 86400;

// Plain seconds added to midnight: at(12, 5) is kToday + 43200 + 300.
int64_t at(int hour, int minute = 0) { return kToday + hour * 3600 + minute * 60; }

// The order matters: the registration test compares these rows with the feature's lines by
// position. The last field is true only for the four requests; the two notifications at the end
// have no request before them.
const expected_packet kPackets[] = {
    {"packetc2l_get_arena_match_info", 10121, true},
    {"packetl2c_get_arena_match_info_result", 16101, false},
    {"packetc2l_syn_arena_match_bullet", 10223, true},
    {"packetl2c_syn_arena_match_bullet_result", 16229, false},
    {"packetc2l_get_arena_match_history_rank", 10213, true},
    {"packetl2c_get_arena_match_history_rank_result", 16216, false},
    {"packetc2l_join_arena_match", 10155, true},
    {"packetl2c_join_arena_match_result", 16144, false},
    {"packetl2c_arena_match_end_notify", 16127, false},
    {"packetl2c_notify_arena_match_add_bullet", 16218, false},
};

// The type is not limited here, so a test can also ask for types that have no list.
boost::shared_ptr<packetc2l_get_arena_match_history_rank> history_request(int32_t type) {
  auto msg = boost::make_shared<packetc2l_get_arena_match_history_rank>();
  msg->set_type(type);
  return msg;
}

// Vip, head and frame are fixed values that the history test expects back unchanged; the name is
// built from the id, so 31001 becomes "n31001".
fish_arena_match::ArenaMatchRank rank_row(int32_t id, int rank, int32_t score) {
  fish_arena_match::ArenaMatchRank row;
  row.playerId = id;
  row.nickName = "n" + std::to_string(id);
  row.vip = 2;
  row.headid = 11;
  row.frameid = 12;
  row.rank = rank;
  row.score = score;
  return row;
}

// Each test starts with a newly made system over emptied match collections. Replies are not
// returned by the dispatch: the sinks set by watch() gather them in sent_, and sent_of() and
// answer() read them from there.
class ArenaPackets : public seating_test::DefaultSetSeatingTest {
 protected:
  void SetUp() override {
    DefaultSetSeatingTest::SetUp();
    lobby->bind_rooms();
    set_default_server(false);
    // 11:00 lies before the first opening hour, so a test that needs the match open has to call
    // open().
    clock_ = std::make_unique<module_test::ScopedClock>(at(11));
    // The collections are emptied before restart(), so the new system cannot meet rows left by an
    // earlier test.
    for (const std::string* c : {&tbl_arenaMatchPlayer, &tbl_arenaMatchDayRank, &tbl_arenaMatchWeekRank}) {
      world.clear_game(*c);
    }
    sys = restart();
  }
  void TearDown() override {
    sys.reset();
    clock_.reset();
    set_default_server(true);
    SeatingTest::TearDown();
  }

  // Replaces the registered system with a fresh one that has nothing in memory. The caller has to
  // keep the result in sys, since the helpers and tests work through that member and it would
  // otherwise still point to the removed system.
  boost::shared_ptr<ArenaMatchSys> restart() {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    // The old system goes first, so that the manager does not hold two of the same type.
    if (auto old = systems.find_sys(ArenaMatchSys::sys_type())) systems.remove_sys(old);
    auto made = boost::make_shared<ArenaMatchSys>();
    systems.regedit_sys(made);
    made->init();
    return made;
  }
  // The first period opened at 12:05.
  void open() {
    clock_->set(at(12, 5));
    for (int i = 0; i < 4; ++i) sys->heartbeat(1.0);
    sys->heartbeat(0.0);
    // An ASSERT in a helper leaves only the helper; the calling test goes on after the failure.
    ASSERT_EQ(sys->getState(), ArenaMatchSys::kOpen);
  }
  // Keeps what the host player is sent, by id.
  void watch(host::host_player& h) {
    const int64_t id = h.get_player_id();
    // Only the id is captured, not the player, so the sink does not refer back to its owner. The
    // packets are copied, because the array belongs to the sender and is only handed over for the
    // call.
    h.set_sink([this, id](const host::shared_packet* packets, std::size_t count) {
      for (std::size_t i = 0; i < count; ++i) sent_[id].push_back(*packets[i]);
    });
  }
  // A player entered into the lobby (his record read at once), watched.
  boost::shared_ptr<host::host_player> enter(int64_t id, int64_t diamonds = 100, int32_t turret_level = kEntryLevel) {
    auto h = add(id, {.gold = 100000, .diamonds = diamonds, .turret_level = turret_level});
    // Set after add(), so whatever is sent while the player enters is not kept.
    watch(*h);
    return h;
  }
  // A host player the lobby never bound, watched.
  boost::shared_ptr<host::host_player> unbound(int64_t id) {
    // Made directly and never passed to the lobby, which is why he has no logic_player.
    auto h = boost::make_shared<host::host_player>(id, "u" + std::to_string(id));
    watch(*h);
    return h;
  }
  // The messages of type R the player was sent since the last clear.
  template <class R>
  std::vector<R> sent_of(int64_t id) {
    std::vector<R> found;
    for (const host::sent_packet& p : sent_[id]) {
      R m;
      // The id is compared before parsing, since protobuf bytes do not name their type and could
      // parse as another message.
      if (p.packet_id == R::default_instance().packet_id() && m.ParseFromString(p.body)) found.push_back(m);
    }
    return found;
  }
  // Dispatches the request (true expected) and returns the one reply of type R to `h`.
  template <class R, class M>
  R answer(const boost::shared_ptr<host::host_player>& h, const boost::shared_ptr<M>& msg) {
    // Clears the packets of every player, not only of h; copy what is still needed before calling
    // this again.
    sent_.clear();
    EXPECT_TRUE(proc_test::request<M>(h, msg));
    const std::vector<R> all = sent_of<R>(h->get_player_id());
    EXPECT_EQ(all.size(), 1u);
    // With no reply the count check has already failed; an empty message lets the test go on,
    // where back() on an empty vector would be undefined.
    return all.empty() ? R() : all.back();
  }
  // Gives the system's own record, so a set_int on it changes what the next request reads. An
  // unknown id fails the test and yields a shared dummy, which avoids following a null pointer.
  Arena& record(int64_t id) {
    static Arena none("");
    const auto r = sys->findPlayer(static_cast<int32_t>(id));
    EXPECT_TRUE(r) << id;
    return r ? *r : none;
  }
  // Read from the table, so the expected count follows the configuration and is not repeated in
  // the tests.
  static int32_t arena_bullets() { return Fish_BaseInfo::instance()->getData("ArenaBullet")->mValue; }

  std::unique_ptr<module_test::ScopedClock> clock_;
  boost::shared_ptr<ArenaMatchSys> sys;
  std::map<int64_t, std::vector<host::sent_packet>> sent_;
};

// ---- registration ----------------------------------------------------------------------

TEST_F(ArenaPackets, TheFeatureFilesItsTenLinesInOrderEachRequestBeforeItsReply) {
  int handled = 0;
  // An empty list means that no row of kPackets was found wrong; handled is filled by the call and
  // must come to the four requests.
  EXPECT_EQ(check_filed(kPackets, "a reply", handled), std::vector<std::string>{});
  EXPECT_EQ(handled, 4);

  const packet_lines lines = arena_match_packet_lines();
  // Asserted, because the loop below indexes both lists with the same i.
  ASSERT_EQ(lines.size(), std::size(kPackets));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].packet_id, kPackets[i].id) << i;
    EXPECT_EQ(std::string(lines[i].message), kPackets[i].message) << i;
    // Requests are open to any host player, so one without a logic_player also reaches the
    // handlers; replies and notifications are never accepted as input.
    EXPECT_EQ(lines[i].when, kPackets[i].handled ? packet_when::any_host : packet_when::never) << i;
  }
  // Found by the address of the line function, so a second feature that declared the same packets
  // would add its name here and fail the comparison.
  std::vector<std::string> declaring;
  for (const feature* f : module_features()) {
    if (f->packets == &arena_match_packet_lines) declaring.push_back(f->name);
  }
  EXPECT_EQ(declaring, std::vector<std::string>{"arena_match"});
}

// ---- joins -----------------------------------------------------------------------------

TEST_F(ArenaPackets, AJoinAtATableReachesEverySeatAndAwayFromOneOnlyTheJoiner) {
  open();
  const int64_t seated[] = {21001, 21002, 21003};
  for (int64_t id : seated) {
    (void)enter(id);
    // All three sit at table 1 of the arena room, so one join has three recipients.
    ASSERT_EQ(lobby->join_room(static_cast<int32_t>(id), kArenaRoom, 1), 1) << id;
  }
  auto outside = enter(21004);
  auto joiner = lobby->find_player(21002)->get_player();
  ASSERT_TRUE(joiner);

  sent_.clear();
  // Sent without answer(), which looks at one player's reply only; here the packets of everybody
  // count.
  ASSERT_TRUE(proc_test::request(boost::static_pointer_cast<host::host_player>(joiner),
                                 boost::make_shared<packetc2l_join_arena_match>()));
  for (int64_t id : seated) {
    const auto got = sent_of<join_reply>(id);
    ASSERT_EQ(got.size(), 1u) << id;
    EXPECT_EQ(got[0].result(), 1) << id;
    // Each seat gets the joiner's id and figures, not its own: 21001 and 21003 also read 21002 and
    // a join count of 1.
    EXPECT_EQ(got[0].playerid(), 21002) << id;
    EXPECT_EQ(got[0].bulletcount(), arena_bullets()) << id;
    EXPECT_EQ(got[0].joincount(), 1) << id;
  }
  EXPECT_TRUE(sent_of<join_reply>(21004).empty());

  // Forgets the first broadcast, so the seated players' empty lists below are about the second
  // join alone.
  sent_.clear();
  ASSERT_TRUE(proc_test::request(outside, boost::make_shared<packetc2l_join_arena_match>()));
  const auto alone = sent_of<join_reply>(21004);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].playerid(), 21004);
  EXPECT_EQ(alone[0].result(), 1);
  for (int64_t id : seated) EXPECT_TRUE(sent_of<join_reply>(id).empty()) << id;
}

TEST_F(ArenaPackets, ARefusedJoinStillCarriesWhatTheRecordHolds) {
  // One diamond-rich player a level too low, and one at the right level without diamonds, so each
  // meets a different refusal.
  auto low = enter(21101, 100, kEntryLevel - 1);
  auto poor = enter(21102, 0);
  const join_reply closed = answer<join_reply>(poor, boost::make_shared<packetc2l_join_arena_match>());
  EXPECT_EQ(closed.result(), 20);
  EXPECT_EQ(closed.playerid(), 21102);
  // An unset field reads as its default, so a count of 0 proves nothing without the has_ checks.
  EXPECT_TRUE(closed.has_joincount() && closed.has_bulletcount() && closed.has_curscore() && closed.has_questgroup());
  EXPECT_EQ(closed.joincount(), 0);

  open();
  EXPECT_EQ(answer<join_reply>(low, boost::make_shared<packetc2l_join_arena_match>()).result(), 15);
  ASSERT_EQ(answer<join_reply>(poor, boost::make_shared<packetc2l_join_arena_match>()).result(), 1) << "the first is free";
  // The values are planted in the record, so the refused reply can only carry 0 and 345 if it
  // reads the record and not the starting amounts. The free join is used up and he has no
  // diamonds, hence 118.
  record(21102).set_int(Arena::bulletCount, 0);
  record(21102).set_int(Arena::score, 345);
  const join_reply refused = answer<join_reply>(poor, boost::make_shared<packetc2l_join_arena_match>());
  EXPECT_EQ(refused.result(), 118);
  EXPECT_EQ(refused.playerid(), 21102);
  ASSERT_TRUE(refused.has_bulletcount() && refused.has_curscore() && refused.has_joincount() && refused.has_questgroup());
  EXPECT_EQ(refused.bulletcount(), 0);
  EXPECT_EQ(refused.curscore(), 345);
  EXPECT_EQ(refused.joincount(), 1);
  EXPECT_EQ(refused.questgroup(), record(21102).get_int(Arena::questGroup));
  // Above zero as well as equal to the record, so two unset groups could not pass as a match.
  EXPECT_GT(refused.questgroup(), 0);
}

// ---- history ---------------------------------------------------------------------------

TEST_F(ArenaPackets, TheHistoryByTypeListsTheStoredRowsInOrderUnderTheRequestersNameRule) {
  const int64_t yesterday = kToday - kDay;
  const int64_t before = kToday - 2 * kDay;
  const auto last_week = static_cast<int32_t>(ToolHelper::get_instance()->getWeekIndex() - 1);
  // Type 1 is last week, 2 yesterday and 3 the day before. The lists differ in length and ids, so
  // a reply for the wrong type cannot look right.
  const std::map<int32_t, std::vector<int32_t>> stored = {
      {1, {31001, 31002}}, {2, {32001, 32002, 32003}}, {3, {33001}}};
  for (const auto& [type, ids] : stored) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      // Ranks start at 1 and scores fall by 100: the rows of type 2 get 900, 800 and 700.
      const auto row = rank_row(ids[i], static_cast<int>(i) + 1, 900 - 100 * static_cast<int32_t>(i));
      if (type == 1) {
        world.put_game_doc(tbl_arenaMatchWeekRank, fish_arena_match::week_history_doc(row, kToday - 2 * kDay, last_week));
      } else {
        world.put_game_doc(tbl_arenaMatchDayRank, fish_arena_match::day_history_doc(row, type == 2 ? yesterday : before));
      }
    }
  }
  // The rows were put in after SetUp had started its system, so a new one is made and loads them.
  sys = restart();
  ASSERT_TRUE(sys->load());
  auto p = enter(21201);

  // 0 and 4 have no list; they are still answered, with the type repeated and no rows.
  for (int32_t type : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(type);
    const history_reply got = answer<history_reply>(p, history_request(type));
    EXPECT_EQ(got.type(), type);
    EXPECT_FALSE(got.has_selfrank());
    std::vector<int32_t> ids;
    for (const auto& row : got.ranklist()) {
      // Added before the checks, so the size is the expected rank of this row: 1 for the first,
      // with a score of 900 - 100 * 0.
      ids.push_back(row.playerid());
      EXPECT_EQ(row.nickname(), "n" + std::to_string(row.playerid()));
      EXPECT_EQ(row.vip(), 2);
      EXPECT_EQ(row.headid(), 11);
      EXPECT_EQ(row.frameid(), 12);
      EXPECT_EQ(row.rank(), static_cast<int32_t>(ids.size()));
      EXPECT_EQ(row.score(), 900 - 100 * static_cast<int32_t>(ids.size() - 1));
    }
    const auto expected = stored.find(type);
    EXPECT_EQ(ids, expected == stored.end() ? std::vector<int32_t>{} : expected->second);
  }

  // The flag is set on the player who asks, and it changes the names of all rows he sees: "n32001"
  // becomes "32001".
  p->set_show_id_flag(true);
  const history_reply shown = answer<history_reply>(p, history_request(2));
  ASSERT_EQ(shown.ranklist_size(), 3);
  for (const auto& row : shown.ranklist()) EXPECT_EQ(row.nickname(), std::to_string(row.playerid()));
}

// ---- bullet sync -----------------------------------------------------------------------

TEST_F(ArenaPackets, TheBulletSyncAnswersTheRecordsBulletsAndZeroWithoutOne) {
  auto none = unbound(21301);
  const auto empty = answer<packetl2c_syn_arena_match_bullet_result>(none, boost::make_shared<packetc2l_syn_arena_match_bullet>());
  // The field must be present even for a player without a record, so that 0 is an answer and not a
  // gap.
  ASSERT_TRUE(empty.has_bulletcount());
  EXPECT_EQ(empty.bulletcount(), 0);

  open();
  auto p = enter(21302);
  ASSERT_EQ(answer<join_reply>(p, boost::make_shared<packetc2l_join_arena_match>()).result(), 1);
  // Changed behind the join's back, so the reply has to come from the record as it stands now.
  record(21302).set_int(Arena::bulletCount, 17);
  EXPECT_EQ(answer<packetl2c_syn_arena_match_bullet_result>(p, boost::make_shared<packetc2l_syn_arena_match_bullet>())
                .bulletcount(),
            17);
}

// ---- a host player without a logic_player, a missing system ----------------------------

TEST_F(ArenaPackets, AHostPlayerWithoutALogicPlayerIsAnsweredAloneWithoutAFault) {
  open();
  auto seated = enter(21401);
  ASSERT_EQ(lobby->join_room(21401, kArenaRoom, 1), 1);
  auto loose = unbound(21402);
  // Collects the server's records from here to the end of the test, where the list must still be
  // empty.
  ServerRecords records;

  sent_.clear();
  // True although nothing is sent: the request counts as handled, and only the reply is left out.
  EXPECT_TRUE(proc_test::request(loose, boost::make_shared<packetc2l_get_arena_match_info>()));
  EXPECT_TRUE(sent_[21402].empty()) << "no information without a logic_player";
  EXPECT_TRUE(proc_test::request(seated, boost::make_shared<packetc2l_get_arena_match_info>()));
  EXPECT_EQ(sent_of<packetl2c_get_arena_match_info_result>(21401).size(), 1u) << "a bound player's information";

  sent_.clear();
  EXPECT_TRUE(proc_test::request(loose, boost::make_shared<packetc2l_join_arena_match>()));
  const auto got = sent_of<join_reply>(21402);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].result(), 2);
  EXPECT_EQ(got[0].playerid(), 21402);
  // There is no record to read, so these fields stay unset, unlike in a refused join of a bound
  // player.
  EXPECT_FALSE(got[0].has_joincount() || got[0].has_bulletcount() || got[0].has_curscore() || got[0].has_questgroup());
  EXPECT_TRUE(sent_[21401].empty()) << "nobody else";
  EXPECT_EQ(answer<history_reply>(loose, history_request(2)).type(), 2);
  EXPECT_TRUE(records.records().empty());
}

TEST_F(ArenaPackets, WithoutTheSystemEveryRequestIsOneRecordNoReplyAndFalse) {
  auto p = enter(21501);
  // The fixture's sys still owns the system, so the same object can be registered again at the
  // end.
  GlobalSysMgr::get_instance()->remove_sys(sys);
  const boost::shared_ptr<google::protobuf::Message> requests[] = {
      boost::make_shared<packetc2l_get_arena_match_info>(),
      boost::make_shared<packetc2l_syn_arena_match_bullet>(),
      history_request(1),
      boost::make_shared<packetc2l_join_arena_match>(),
  };
  for (const auto& msg : requests) {
    SCOPED_TRACE(msg->GetDescriptor()->name());
    // Made anew in each pass, so the count of one belongs to this request alone.
    ServerRecords records;
    sent_.clear();
    // The list holds the messages by their base type, so the packet id is read through reflection,
    // and the factory is then found and called directly.
    const int id = msg->GetReflection()->GetEnumValue(*msg, msg->GetDescriptor()->FindFieldByName("packet_id"));
    boost::shared_ptr<factory_base> factory = packet_manager::get_instance()->find_factory(id);
    ASSERT_TRUE(factory);
    EXPECT_FALSE(factory->dispatch(boost::shared_ptr<void>(), boost::shared_ptr<host::host_player>(p), msg));
    EXPECT_TRUE(sent_[21501].empty());
    // Asserted before the first record is read, since indexing an empty list would be undefined.
    ASSERT_EQ(records.records().size(), 1u);
    EXPECT_EQ(records.records()[0].severity, 3);
    EXPECT_EQ(records.records()[0].text, "system 3 is absent");
  }
  GlobalSysMgr::get_instance()->regedit_sys(sys);
}

}  // namespace
}  // namespace arena_match_packets_test

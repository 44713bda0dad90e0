// The torpedo ranking: its packet family (10206 and 16205) on the handler frame, the
// frame's guard and scope behind 10206, GameRankSys's lists against the MongoDB stand-in,
// and the rank request through the in-process host, down from an item change.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fish_rank.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/feature_list.h"
#include "game_brinemor/engine/module_log_systems.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/robot/robot_requests.h"
#include "game_brinemor/systems/game_rank/game_rank_packets.h"
#include "game_brinemor/systems/game_rank/game_rank_records.h"
#include "game_brinemor/systems/game_rank/game_rank_sys.h"
#include "grades_fixture.h"
#include "packet_table_check.h"
#include "proc_test_logs.h"
#include "sshare/db/db_log.h"
#include "sshare/tables/m_itemcfg.h"
#include "host/host_records.h"

namespace torpedo_rank_test {
namespace {

using fish_protocols::packetc2l_req_torpedo_rank;
using fish_protocols::packetl2c_req_torpedo_rank_result;
using module_test::number_of;
using rank_pairs = std::vector<std::pair<int32_t, int32_t>>;

constexpr int32_t kTorpedo = 24;
constexpr int kReason = 30;

// The second-run log check pairs its lines with this table by index, so the order here must be the
// order of registration.
const expected_packet kPackets[] = {
    {"packetc2l_req_torpedo_rank", 10206, true},
    {"packetl2c_req_torpedo_rank_result", 16205, false},
};

boost::shared_ptr<packetc2l_req_torpedo_rank> rank_request(int32_t torpedo) {
  auto msg = boost::make_shared<packetc2l_req_torpedo_rank>();
  msg->set_torpedoid(torpedo);
  return msg;
}

// The count sits in a field named after the item, "item_24" for kTorpedo. The VIP level 2, head 7
// and frame 8 are the same in each document, and the request test looks for them in the reply
// rows.
bson_doc rank_doc(int32_t player_id, const std::string& name, int32_t count, int32_t item = kTorpedo) {
  return bson_doc()
      .add("playerId", player_id)
      .add("item_" + std::to_string(item), count)
      .add("nickName", name)
      .add("VipLevel", 2)
      .add("headid", 7)
      .add("frameid", 8);
}

// A rank system whose request operation throws in the form the test sets.
enum class thrown { by_value, derived, pointer };
// A type of its own, so that the handler frame is also tried with an exception whose type is not
// exactly std::runtime_error.
struct rank_fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Replaces only the operation behind the rank request. The test keeps its own pointer to the
// registered object and changes form and armed between requests.
class throwing_rank final : public GameRankSys {
 public:
  int getTorpedoRank(i_game_player*, int, std::vector<stRankInfo>&, int*, int*) override {
    // Disarmed, the operation reports success and leaves the list and both outputs as the caller
    // passed them.
    if (!armed) return kSuccess;
    switch (form) {
      case thrown::by_value: throw std::runtime_error("rank by value");
      case thrown::derived: throw rank_fault("rank derived");
      // A thrown pointer is not matched by a catch of std::exception by reference; the frame needs
      // a pointer clause to get at this text.
      case thrown::pointer: throw new std::runtime_error("rank pointer");
    }
    // Each case above throws, so this is reached only by a value outside the enumeration.
    return kSuccess;
  }
  thrown form = thrown::by_value;
  bool armed = true;
};

// Each test begins with an empty rank collection, an item row for the torpedo and a new rank
// system. rank_ is the same object that GlobalSysMgr holds, so direct saves and packet requests
// work on the same lists.
class TorpedoRankTest : public grades_test::GradesTest {
 protected:
  void SetUp() override {
    GradesTest::SetUp();
    world.clear_game(tbl_rankItem);
    // The item table is a singleton that outlives the test. Assigning by key replaces the row on
    // each set-up instead of adding another.
    auto& items = M_ItemCFG::instance()->getMapData();
    M_ItemCFGData row;
    row.mItemId = kTorpedo;
    row.mItemCategory = 17;
    row.mItemGame = 1;
    row.mRecord = 1;
    items[kTorpedo] = row;
    plug_log_systems();
    fresh_rank(boost::make_shared<GameRankSys>());
  }
  void TearDown() override {
    // A test may have registered the throwing stub; a plain system takes its place before the base
    // tear-down and the next test.
    fresh_rank(boost::make_shared<GameRankSys>());
    GradesTest::TearDown();
  }
  // Swaps the registered rank system. The old one, if there is one, is removed before the new one
  // is registered, and init runs first so that the manager receives a system already initialised.
  void fresh_rank(boost::shared_ptr<GameRankSys> made) {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    if (auto old = systems.find_sys(GameRankSys::sys_type())) systems.remove_sys(old);
    made->init();
    systems.regedit_sys(made);
    rank_ = made;
  }
  GameRankSys& rank() { return *rank_; }
  void seed(const std::vector<bson_doc>& docs) {
    for (const bson_doc& doc : docs) world.put_game_doc(tbl_rankItem, doc);
  }
  // The player's stored rank document, or an empty document when the collection has none.
  bson_doc stored(int32_t player_id) {
    const std::vector<bson_doc> docs = world.game_docs(tbl_rankItem, bson_doc().add("playerId", player_id));
    return docs.empty() ? bson_doc() : docs.front();
  }
  // Sends one rank request and returns its reply. Replies pile up on the host player, so the count
  // taken beforehand shows that exactly one was added, and the last one is the new one. A failed
  // EXPECT does not stop the function, hence the guard before back().
  packetl2c_req_torpedo_rank_result ask(const boost::shared_ptr<host::host_player>& host, int32_t torpedo) {
    const std::size_t before = proc_test::replies<packetl2c_req_torpedo_rank_result>(*host).size();
    EXPECT_TRUE(proc_test::request(host, rank_request(torpedo)));
    const auto all = proc_test::replies<packetl2c_req_torpedo_rank_result>(*host);
    EXPECT_EQ(all.size(), before + 1);
    return all.empty() ? packetl2c_req_torpedo_rank_result() : all.back();
  }

  boost::shared_ptr<GameRankSys> rank_;
};

TEST_F(TorpedoRankTest, TheFamilyIsFiledOnceAndASecondRunLogsEachIdAndChangesNothing) {
  int handled = 0;
  EXPECT_TRUE(check_filed(kPackets, "a reply", handled).empty());
  EXPECT_EQ(handled, 1);
  std::vector<std::string> declaring;
  for (const feature* f : module_features()) {
    // This compares function addresses, so the check holds only if the feature named game_rank,
    // and no other, hands out these packet lines.
    if (f->packets == &game_rank_packet_lines) declaring.push_back(f->name);
  }
  EXPECT_EQ(declaring, std::vector<std::string>{"game_rank"});

  packet_manager& registry = *packet_manager::get_instance();
  std::vector<boost::shared_ptr<factory_base>> before;
  // Holding the factories keeps them alive, so a replacement could not turn up at the same address
  // and pass the comparison below.
  for (const expected_packet& line : kPackets) before.push_back(registry.find_factory(line.id));
  ErrorLines log;
  set_logger(&log);
  regedit_packet_lines(game_rank_packet_lines(), registry);
  // The logger is reset before the first ASSERT, which returns from the test on failure and would
  // otherwise leave a pointer to the destroyed log.
  set_logger(nullptr);
  ASSERT_EQ(log.lines.size(), 2u);
  for (std::size_t i = 0; i < std::size(kPackets); ++i) {
    // The Chinese ending means "already exists": the second registration is refused for each id
    // and the first factory stays.
    EXPECT_EQ(log.lines[i], "enable_object_factory.regedit_object, " + std::to_string(kPackets[i].id) + " 已经存在");
    EXPECT_EQ(registry.find_factory(kPackets[i].id), before[i]);
  }
}

TEST_F(TorpedoRankTest, AThrowingRankOperationIsOneScopedRecordNoReplyAndFalse) {
  auto stub = boost::make_shared<throwing_rank>();
  fresh_rank(stub);
  const auto host = add(7001);
  struct throw_case {
    thrown form;
    const char* text;
  };
  const throw_case cases[] = {
      {thrown::by_value, "rank by value"},
      {thrown::derived, "rank derived"},
      {thrown::pointer, "rank pointer"},
  };
  for (const throw_case& c : cases) {
    SCOPED_TRACE(c.text);
    stub->form = c.form;
    // Made anew in each round, so the single record expected below belongs to this round's throw.
    ServerRecords records;
    EXPECT_FALSE(proc_test::request(host, rank_request(kTorpedo)));
    // The replies accumulate over the rounds, so an empty list here also covers the earlier
    // throws.
    EXPECT_TRUE(proc_test::replies<packetl2c_req_torpedo_rank_result>(*host).empty());
    ASSERT_EQ(records.records().size(), 1u);
    const record_backend::record& record = records.records()[0];
    EXPECT_EQ(record.severity, 3);
    EXPECT_EQ(record.text, c.text);
    ASSERT_EQ(record.scopes.size(), 1u);
    // The scope is matched by its file and function parts only, which leaves what follows the
    // colon and the parenthesis free to change.
    EXPECT_NE(record.scopes[0].find("systems/game_rank/game_rank_packets.cpp:"), std::string::npos) << record.scopes[0];
    EXPECT_NE(record.scopes[0].find("packetc2l_req_torpedo_rank_factory::packet_process("), std::string::npos)
        << record.scopes[0];
  }

  // Queued: the failing request stops the service; the one behind it runs at the next call.
  const boost::shared_ptr<fish_space::logic_player> p = player(7001);
  ASSERT_TRUE(p);
  p->robot_queue().post(10206, rank_request(kTorpedo));
  // A different torpedo id from the request before it, so that the reply shows which of the two
  // was run.
  p->robot_queue().post(10206, rank_request(25));
  {
    ServerRecords records;
    // The service returns the id of the packet that failed, and 0 when it gets through the queue.
    EXPECT_EQ(p->robot_queue().service(p->get_player(), 0), 10206);
    EXPECT_EQ(records.records().size(), 1u);
  }
  EXPECT_TRUE(proc_test::replies<packetl2c_req_torpedo_rank_result>(*host).empty());
  stub->armed = false;
  // The failed request is not run again: with the stub disarmed, a second try at 24 would give two
  // replies, but only the one for 25 arrives.
  EXPECT_EQ(p->robot_queue().service(p->get_player(), 0), 0);
  const auto replies = proc_test::replies<packetl2c_req_torpedo_rank_result>(*host);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].torpedoid(), 25);
}

// The lists against the stand-in, each case from an empty collection and a fresh system.
TEST_F(TorpedoRankTest, SavesKeepTheListTheMapAndTheThreshold) {
  // A save of 0 for an unranked player: only the document.
  {
    // Players 1 and 3 exist only as documents here; a save needs a logic player, so they are added
    // further down, before their own saves.
    seed({rank_doc(1, "B", 9), rank_doc(3, "C", 3)});
    rank().loadRank(kTorpedo);
    add(2);
    rank().savePlayerRank(player(2).get(), kTorpedo, 0);
    EXPECT_EQ(rank().rankList(kTorpedo), (rank_pairs{{1, 9}, {3, 3}}));
    EXPECT_EQ(number_of(stored(2), "item_24"), 0);
    EXPECT_EQ(number_of(stored(2), "VipLevel"), 0);
    EXPECT_TRUE(stored(2).has_field("nickName"));
  }
  // A ranked player dropping to 0 leaves list and map; the threshold is the new last count;
  // a list emptied so has threshold 0, and saves fill it again.
  {
    rank().savePlayerRank(player(2).get(), kTorpedo, 5);
    EXPECT_EQ(rank().rankList(kTorpedo), (rank_pairs{{1, 9}, {2, 5}, {3, 3}}));
    // The last count is 3, but neither loading a short list nor this save raises the threshold
    // from 0. The drop to 0 that follows is what sets it from the last row.
    EXPECT_EQ(rank().entryThreshold(kTorpedo), 0);
    rank().savePlayerRank(player(2).get(), kTorpedo, 0);
    EXPECT_EQ(rank().rankList(kTorpedo), (rank_pairs{{1, 9}, {3, 3}}));
    EXPECT_EQ(rank().findEntry(kTorpedo, 2), nullptr);
    EXPECT_EQ(rank().entryThreshold(kTorpedo), 3);
    add(1);
    add(3);
    rank().savePlayerRank(player(3).get(), kTorpedo, 0);
    rank().savePlayerRank(player(1).get(), kTorpedo, 0);
    EXPECT_TRUE(rank().rankList(kTorpedo).empty());
    EXPECT_EQ(rank().entryThreshold(kTorpedo), 0);
    // Player 3 reaches 4 before player 2 does, so the expected list can tell entry order from id
    // order. Player 1 is saved last and still goes first with 6.
    rank().savePlayerRank(player(3).get(), kTorpedo, 4);
    rank().savePlayerRank(player(2).get(), kTorpedo, 4);
    rank().savePlayerRank(player(1).get(), kTorpedo, 6);
    // Equal counts keep their entry order.
    EXPECT_EQ(rank().rankList(kTorpedo), (rank_pairs{{1, 6}, {3, 4}, {2, 4}}));
    ASSERT_NE(rank().findEntry(kTorpedo, 2), nullptr);
    EXPECT_EQ(rank().findEntry(kTorpedo, 2)->nickName, "p2");
  }
}

TEST_F(TorpedoRankTest, LoadsSetTheThresholdAtTheTwentiethAndAFullListAdmitsOnlyAboveIt) {
  std::vector<bson_doc> docs;
  // Nineteen counts, 200 down to 182, one row short of the twenty that set a threshold.
  for (int i = 0; i < 19; ++i) docs.push_back(rank_doc(1000 + i, "n", 200 - i));
  seed(docs);
  rank().loadRank(kTorpedo);
  EXPECT_EQ(rank().rankList(kTorpedo).size(), 19u);
  EXPECT_EQ(rank().entryThreshold(kTorpedo), 0) << "fewer than 20 leave it";
  // Of the 22 documents now stored, the row with 181 is the twentieth and sets the threshold;
  // those with 180 and 0 stay out of the list.
  seed({rank_doc(1019, "n", 181), rank_doc(1020, "n", 180), rank_doc(1021, "n", 0)});
  rank().loadRank(kTorpedo);
  ASSERT_EQ(rank().rankList(kTorpedo).size(), 20u);
  EXPECT_EQ(rank().entryThreshold(kTorpedo), 181);

  // Ten saves fill it to 30, each below the threshold lowering it.
  for (int i = 0; i < 10; ++i) {
    add(2000 + i);
    rank().savePlayerRank(player(2000 + i).get(), kTorpedo, 150 - i);
  }
  ASSERT_EQ(rank().rankList(kTorpedo).size(), 30u);
  // The last of the ten saves has 150 - 9 = 141.
  EXPECT_EQ(rank().entryThreshold(kTorpedo), 141);
  add(3000);
  add(3001);
  // Equal to the threshold is not enough once the list holds 30 rows.
  rank().savePlayerRank(player(3000).get(), kTorpedo, 141);
  EXPECT_EQ(rank().findEntry(kTorpedo, 3000), nullptr) << "not above the threshold";
  EXPECT_EQ(rank().rankList(kTorpedo).size(), 30u);
  // 142 is above 141, so player 3001 enters and player 2009 with 141 drops out. Player 2008 also
  // has 142 but entered earlier, which puts 3001 last and moves the threshold to 142.
  rank().savePlayerRank(player(3001).get(), kTorpedo, 142);
  EXPECT_NE(rank().findEntry(kTorpedo, 3001), nullptr);
  EXPECT_EQ(rank().findEntry(kTorpedo, 2009), nullptr) << "the lowest left";
  EXPECT_EQ(rank().rankList(kTorpedo).size(), 30u);
  EXPECT_EQ(rank().rankList(kTorpedo).back(), (std::pair<int32_t, int32_t>{3001, 142}));
  EXPECT_EQ(rank().entryThreshold(kTorpedo), 142);
}

TEST_F(TorpedoRankTest, ProfileEventsUpsertTheDocumentAndAnUnchangedNameWritesNothing) {
  const auto host = add(4001);
  const boost::shared_ptr<fish_space::logic_player> p = player(4001);
  play::fire(play::vip_changed{host.get(), 0, 6});
  EXPECT_EQ(number_of(stored(4001), "VipLevel"), 6) << "an unranked player's document is made";
  play::fire(play::head_frame_changed{*p, 11, 12});
  EXPECT_EQ(number_of(stored(4001), "headid"), 11);
  EXPECT_EQ(number_of(stored(4001), "frameid"), 12);

  // From here the player has a list entry as well, so the next VIP event must reach both the entry
  // and the document, and must leave the count of 3 as it is.
  rank().savePlayerRank(p.get(), kTorpedo, 3);
  play::fire(play::vip_changed{host.get(), 0, 4});
  ASSERT_NE(rank().findEntry(kTorpedo, 4001), nullptr);
  EXPECT_EQ(rank().findEntry(kTorpedo, 4001)->VipLevel, 4);
  EXPECT_EQ(number_of(stored(4001), "item_24"), 3);

  // Picks the update commands that name the rank collection, since the same join may write to
  // other collections.
  const auto rank_updates = [this] {
    std::vector<std::string> out;
    for (const std::string& command : world.mongo().commands("update")) {
      if (command.find("\"rankItem\"") != std::string::npos) out.push_back(command);
    }
    return out;
  };
  // Drops the updates of the saves and events above, so that only those caused by the join are
  // looked at.
  world.mongo().clear_commands();
  EXPECT_EQ(lobby->join_room(4001, grades_test::kOtherRoom, 1), 1);
  EXPECT_TRUE(rank_updates().empty()) << "an unchanged nickname writes nothing";
}

TEST_F(TorpedoRankTest, TheRequestAnswersTheTopRowsThePlaceAndTheCount) {
  seed({rank_doc(1, "B", 9), rank_doc(2, "A", 5), rank_doc(3, "C", 3)});
  rank().loadRank(kTorpedo);
  const auto host = add(2);
  for (const bool show_ids : {false, true}) {
    SCOPED_TRACE(show_ids ? "ids" : "names");
    // With the flag set, the reply carries the player id as text in place of each nickname; the
    // other fields stay the same.
    host->set_show_id_flag(show_ids);
    const auto reply = ask(host, kTorpedo);
    ASSERT_EQ(reply.ranklist_size(), 3);
    const char* const names[] = {"B", "A", "C"};
    const int32_t counts[] = {9, 5, 3};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(reply.ranklist(i).gold(), counts[i]);
      EXPECT_EQ(reply.ranklist(i).nickname(), show_ids ? std::to_string(i + 1) : names[i]);
      EXPECT_EQ(reply.ranklist(i).playerid(), i + 1);
      EXPECT_EQ(reply.ranklist(i).viplevel(), 2);
      EXPECT_EQ(reply.ranklist(i).headid(), 7);
      EXPECT_EQ(reply.ranklist(i).frameid(), 8);
      // Checked by presence and not by value, because an unset field would read as its default.
      EXPECT_FALSE(reply.ranklist(i).has_playerlv());
    }
    // The place counts from 0: player 2 is second in the list and gets 1, and -1 means no place.
    EXPECT_EQ(reply.selfrank(), 1);
    EXPECT_EQ(reply.selfgold(), 5);
    EXPECT_EQ(reply.torpedoid(), kTorpedo);
  }
  // No list was loaded for these ids. The reply still comes and repeats the id asked for, with no
  // rows, place -1 and count 0.
  for (const int32_t torpedo : {23, 28}) {
    const auto reply = ask(host, torpedo);
    EXPECT_EQ(reply.torpedoid(), torpedo);
    EXPECT_EQ(reply.ranklist_size(), 0);
    EXPECT_EQ(reply.selfrank(), -1);
    EXPECT_EQ(reply.selfgold(), 0);
  }

  // A host player without a logic_player still gets his reply; so does the points rank.
  auto unbound = boost::make_shared<host::host_player>(3, "unbound");
  // The place is found by player id: 3 is the third row, hence index 2.
  const auto reply = ask(unbound, kTorpedo);
  EXPECT_EQ(reply.ranklist_size(), 3);
  EXPECT_EQ(reply.selfrank(), 2);
  EXPECT_TRUE(proc_test::request(unbound, boost::make_shared<fish_protocols::packetc2l_get_points_rank>()));
  EXPECT_EQ(proc_test::replies<fish_protocols::packetl2c_get_points_rank_result>(*unbound).size(), 1u);
}

TEST_F(TorpedoRankTest, ARequesterBelowTheTwentiethIsUnplacedAndTwentyRowsAreShown) {
  std::vector<bson_doc> docs;
  // Counts 500 down to 481 take the twenty rows that a reply shows.
  for (int i = 0; i < 20; ++i) docs.push_back(rank_doc(1000 + i, "n", 500 - i));
  seed(docs);
  rank().loadRank(kTorpedo);
  boost::shared_ptr<host::host_player> at_25;
  for (int i = 0; i < 10; ++i) {
    const auto host = add(2000 + i);
    // The fifth save has 300 - 4 = 296 and lands behind the twenty loaded rows, at index 24, which
    // is place 25.
    if (i == 4) at_25 = host;
    rank().savePlayerRank(player(2000 + i).get(), kTorpedo, 300 - i);
  }
  ASSERT_EQ(rank().rankList(kTorpedo).size(), 30u);
  ASSERT_EQ(rank().rankList(kTorpedo)[24].first, 2004);
  const auto reply = ask(at_25, kTorpedo);
  EXPECT_EQ(reply.ranklist_size(), 20);
  // A player who is in the list but beyond the shown rows gets the same answer as one who is not
  // in it, without his count.
  EXPECT_EQ(reply.selfrank(), -1);
  EXPECT_EQ(reply.selfgold(), 0);
}

TEST_F(TorpedoRankTest, ATorpedoChangeWithAReasonReachesTheRankAndTheNextReply) {
  const auto host = add(5001);
  const boost::shared_ptr<fish_space::logic_player> p = player(5001);
  // Nothing calls the rank system directly here: the item change alone must write the document,
  // enter the list and show in the next reply.
  ASSERT_TRUE(p->add_item(kTorpedo, 4, kReason, std::string()));
  EXPECT_EQ(number_of(stored(5001), "item_24"), 4);
  EXPECT_EQ(rank().rankList(kTorpedo), (rank_pairs{{5001, 4}}));
  const auto reply = ask(host, kTorpedo);
  ASSERT_EQ(reply.ranklist_size(), 1);
  EXPECT_EQ(reply.ranklist(0).gold(), 4);
  // First place is 0, which must not be taken for "unplaced".
  EXPECT_EQ(reply.selfrank(), 0);
  EXPECT_EQ(reply.selfgold(), 4);
}

}  // namespace
}  // namespace torpedo_rank_test

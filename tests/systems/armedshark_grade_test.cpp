// The giant-shark room's system over room 6 of the grade rooms' fixture set: the settlement
// of yesterday with its rank documents and reward mails, today's list as it is rebuilt
// from the stored records and updated live with its rise notice, the minute store and
// record, the half-hour rebuild, the new day, the event handlers and the histories. The
// clock is set; ranking and base rows are filled in memory.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/base/rank_robot_names.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_records.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_sys.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_giantsharkranking.h"
#include "grade_rooms_fixture.h"
#include "host/host_records.h"
#include "module_world.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/tables/m_itemcfg.h"

namespace armedshark_grade_test {
namespace {

using fish_armedshark_grade::ArmedSharkGradeSys;
using fish_armedshark_grade::ArmedSharkPlayer;
using grade_rooms_test::kOrdinaryRoom;
using grade_rooms_test::kSharkRoom;

// The fixture's clock stands at kNoon, so records dated kToday belong to the running day and those
// dated kYesterday to the day a start has to settle. Both day values are local midnights, the form
// in which genTime is stored and compared.
const int64_t kToday = module_test::local_time(2026, 3, 10);
const int64_t kYesterday = module_test::local_time(2026, 3, 9);
const int64_t kNoon = module_test::local_time(2026, 3, 10, 12);
constexpr int32_t kRankLimit = 100;
constexpr int32_t kJackpotStart = 777000;
constexpr const char* kNotice = "%1%%2%以%3%分升至第%4%名";

// BSON dates count milliseconds while the tests reckon in seconds, hence the factor 1000.
bson_date date_of(int64_t seconds) { return bson_date{seconds * 1000}; }

// A stored record of the day.
bson_doc shark_doc(int64_t day, int32_t id, int32_t total, bool robot = false, int64_t modified = 0) {
  // The parts add up to the total: base is total - 15, with 10 extra and 5 for the bomb, so a
  // total of 500 gives a base of 485. pointModifyTime starts one hour into the day, and `modified`
  // shifts it by seconds to order records with equal totals.
  return bson_doc()
      .add("genTime", date_of(day))
      .add("playerId", id)
      .add("dailyTopCards", 7)
      .add("dailyTopBomb", 5)
      .add("dailyBasePoints", total - 15)
      .add("dailyExPoints", 10)
      .add("dailyTotalPoints", total)
      .add("pointModifyTime", date_of(day + 3600 + modified))
      .add("isRobot", robot)
      .add("vip", 2)
      .add("headid", 11)
      .add("frameid", 12)
      .add("nickName", "p" + std::to_string(id));
}

// Keeps the list's own order, so comparing the result checks the places as well as the members.
std::vector<int32_t> listed_ids(const fish_armedshark_grade::DailyRank& list) {
  std::vector<int32_t> ids;
  for (const auto& e : list) ids.push_back(e->playerId);
  return ids;
}

// Keys come back in document order, so a comparison checks the field order too. The _id is skipped
// because the expected lists name just the fields the system writes.
std::vector<std::string> keys_of(const bson_doc& doc) {
  std::vector<std::string> keys;
  for (const bson_elem& e : doc.elements()) {
    if (e.key() != "_id") keys.emplace_back(e.key());
  }
  return keys;
}

// Matches a whole log line, not a part of one.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The rank robots' identities, scripted by the test.
class scripted_names final : public rank_robot_names {
 public:
  // Sets only the name and id. The vip, head and head_frame arguments are in-out: they are noted
  // as they arrive and left alone, so the caller goes on with its own defaults.
  bool getRobotInfo(std::string& name, int& player_id, int& vip, int& head, int& head_frame) override {
    // Once the scripted ids are used up the draw fails. next_ never goes back, so a test must list
    // an id for each draw it expects, repeats included.
    if (next_ >= ids.size()) return false;
    player_id = ids[next_];
    name = "robot" + std::to_string(ids[next_]);
    ++next_;
    seen_defaults.push_back({vip, head, head_frame});
    return true;
  }
  std::vector<int> ids;
  std::vector<std::vector<int>> seen_defaults;

 private:
  size_t next_ = 0;
};

class SharkRoom : public grade_rooms_test::GradeRoomsTest {
 protected:
  // Clock, tables, collections and texts are put in place before restart(), so the system's init
  // already runs against them. load() is left out, which lets each test store its records first
  // and then choose when the settlement runs.
  void SetUp() override {
    GradeRoomsTest::SetUp();
    clock_ = std::make_unique<module_test::ScopedClock>(kNoon);
    fill_tables();
    for (const std::string* c : {&tbl_brinemorArmedSharkPlayer, &tbl_brinemorArmedSharkRoomRank}) world.clear_game(*c);
    world.clear_log(tbl_pumpSharkRoomLottery);
    // The settlement runs on the default server only; tests of the other case switch this off
    // themselves, and TearDown resets it.
    set_default_server(true);
    host.set_text("BCSharkGradeRank", kNotice);
    host.set_text("SendGiftPacksTitle5", "巨鲨场排名奖励");
    host.set_text("Mail_From", "系统");
    host.set_text("SendGiftPacksContent5", "您以%1%分获得第%2%名");
    sys = restart();
  }
  void TearDown() override {
    // Taken out of the registry before the fixture drops its own reference, and both before the
    // clock and the base fixture go, so the system never outlives the world it works on.
    GlobalSysMgr::get_instance()->remove_sys(sys);
    sys.reset();
    set_default_server(false);
    clock_.reset();
    GradeRoomsTest::TearDown();
  }

  // Maximum rank 20: place 1 rewards 50 tickets (item 3) and gold, 2-10 and 11-20 gold.
  static void fill_tables() {
    // The tables are singletons filled in place, so the rows stay after the test; clearing first
    // keeps the ranking to exactly these three rows.
    auto& ranking = Fish_GiantSharkRanking::instance()->getMapData();
    ranking.clear();
    // The reward list reads as pairs of item id and amount: {3, 50, 1, 1000} is 50 of item 3 and
    // 1000 of item 1. The last field, the points needed to be listed, is set on this first row;
    // the others hold 0.
    ranking[1] = Fish_GiantSharkRankingData{1, 1, 1, {3, 50, 1, 1000}, kRankLimit};
    ranking[2] = Fish_GiantSharkRankingData{2, 2, 10, {1, 500}, 0};
    ranking[3] = Fish_GiantSharkRankingData{3, 11, 20, {1, 100}, 0};
    auto& base = Fish_BaseInfo::instance()->getMapData();
    for (const char* key : {"CopperKeyDropValue", "SilverKeyDropValue", "GoldKeyDropValue", "ReturnRate",
                            "SharkJackPotPump"}) {
      base[key] = Fish_BaseInfoData{key, 1};
    }
    // The value the jackpot must return to on a new day; it is far from the 5 set by that test, so
    // a missed reset shows.
    base["SharkJackPotInitValue"] = Fish_BaseInfoData{"SharkJackPotInitValue", kJackpotStart};
    auto& items = M_ItemCFG::instance()->getMapData();
    // The three key items whose receipts the system counts: 151 ends up in key1Count and 153 in
    // key3Count of the minute's document.
    for (int id : {151, 152, 153}) {
      M_ItemCFGData row{};
      row.mItemId = id;
      row.mItemCategory = 4;
      row.mItemGame = 1;  // a bag item
      items[id] = row;
    }
  }

  // A new system, as after a start: registered, its init run (its load is the test's).
  boost::shared_ptr<ArmedSharkGradeSys> restart() {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    // An earlier system of the type is removed first, so that events and lookups reach just the
    // new one. Its cached records, lists and histories go with it, while the stored documents
    // remain.
    if (auto old = systems.find_sys(ArmedSharkGradeSys::sys_type())) systems.remove_sys(old);
    auto made = boost::make_shared<ArmedSharkGradeSys>();
    systems.regedit_sys(made);
    made->init();
    return made;
  }

  // A player of the lobby seated in room 6, with its record.
  std::shared_ptr<ArmedSharkPlayer> seated_shark(int64_t id, int32_t vip = 0) {
    auto p = add(id, {.vip = vip});
    // The record is not made here: joining room 6 fires the seat event, and the system's handler
    // caches it. The lookup below gives null if that did not happen, so callers assert the result.
    EXPECT_EQ(lobby->join_room(id, kSharkRoom, 1), 1) << id;
    return sys->findPlayer(static_cast<int32_t>(id));
  }
  // The record scores: its total becomes `total`.
  void score(ArmedSharkPlayer& record, int32_t total, int64_t id) {
    // The fields are set before the broadcast because broadcastGradeRank places the entry by what
    // the record holds at that moment. Base and total are given the same value.
    record.dailyBasePoints->set(total);
    record.dailyTotalPoints->set(total);
    record.pointModifyTime->set(kNoon);
    sys->broadcastGradeRank(record, host.find_player(id).get(), 0);
  }
  std::vector<bson_doc> stored_records() { return world.game_docs(tbl_brinemorArmedSharkPlayer); }

  std::unique_ptr<module_test::ScopedClock> clock_;
  boost::shared_ptr<ArmedSharkGradeSys> sys;
};

// ---- settlement ------------------------------------------------------------------------

TEST_F(SharkRoom, TheSettlementRanksYesterdayMailsThePlayersAndEmptiesTheDay) {
  // 25 records of yesterday (5000, 4900, ... points); places 2 and 5 are robots.
  for (int i = 0; i < 25; ++i) {
    // Totals fall as ids rise, so the place is i + 1 and the id is always 1000 + place: id 1002
    // takes place 2 and id 1005 place 5. The checks below rely on this.
    const int32_t id = 1001 + i;
    world.put_game_doc(tbl_brinemorArmedSharkPlayer, shark_doc(kYesterday, id, 5000 - 100 * i, id == 1002 || id == 1005));
  }
  world.put_game_doc(tbl_brinemor_player, bson_doc().add("player_id", 1001).add("ContributionValue", 100.0));
  // Today's state the settlement empties: a cached robot list with bands, the histories.
  for (int i = 0; i < 6; ++i) (void)sys->addRankRobot(2001 + i, 1, 1, 1, "r", 900 - 10 * i);
  sys->addCardHistory({"p1", 1, 300, {}});
  sys->addLotteryHistory({"p1", 1, 151, 10});
  // The six robots have 900, 890, ... 850 points. The first band covers places 4-6, so its
  // threshold is the sixth total, 850; a non-zero value here gives the reset further down
  // something to prove.
  ASSERT_EQ(sys->getThreshold(0), 850);
  // The host keeps the mails of earlier steps, so the new ones are those from this index on.
  const size_t mails_before = host.mails().size();
  world.log().clear();

  EXPECT_TRUE(sys->load());

  const auto ranked = world.game_docs(tbl_brinemorArmedSharkRoomRank);
  // 25 records are ranked but the last ranking row ends at place 20, so the five lowest get
  // neither a place nor a mail.
  ASSERT_EQ(ranked.size(), 20u) << "maxRank places";
  const std::vector<std::string> keys = {"genTime", "playerId", "nickName", "rank", "vip", "headid",
                                         "frameid", "dailyTotalPoints", "dailyBasePoints", "dailyExPoints",
                                         "dailyTopBomb", "dailyTopCards"};
  for (size_t i = 0; i < ranked.size(); ++i) {
    const bson_doc& doc = ranked[i];
    EXPECT_EQ(keys_of(doc), keys) << doc.to_json();
    // The places carry the day that was settled, not the day on which the settlement ran.
    EXPECT_EQ(doc.get("genTime")->date_ms(), kYesterday * 1000);
    // Starts at 1 because genTime is a date, and passes over the name, which is a string; the
    // remaining fields must be 32-bit integers.
    for (size_t k = 1; k < keys.size(); ++k) {
      if (keys[k] == "nickName") continue;
      EXPECT_EQ(doc.get(keys[k])->type(), BSON_TYPE_INT32) << keys[k];
    }
    EXPECT_EQ(module_test::number_of(doc, "rank"), static_cast<double>(i + 1));
    EXPECT_EQ(module_test::number_of(doc, "playerId"), 1001.0 + static_cast<double>(i));
    EXPECT_EQ(module_test::number_of(doc, "dailyTotalPoints"), 5000.0 - 100.0 * static_cast<double>(i));
  }

  std::vector<std::string> tags;
  for (size_t i = mails_before; i < host.mails().size(); ++i) {
    const host::recorded_mail& mail = host.mails()[i];
    tags.push_back(mail.key);
    EXPECT_EQ(mail.kind, 137);
    EXPECT_EQ(mail.title, "巨鲨场排名奖励");
    // The place is read back out of the tag: "room_6_rank_7" gives 7, so the mail must have gone
    // to player 1007.
    EXPECT_EQ(mail.player_id, 1000 + std::stoi(mail.key.substr(std::string("room_6_rank_").size())));
  }
  std::vector<std::string> expected_tags;
  for (int rank = 1; rank <= 20; ++rank) {
    // Robots keep their places in the ranking but get no mail, which leaves 18 mails for 20
    // places.
    if (rank != 2 && rank != 5) expected_tags.push_back("room_6_rank_" + std::to_string(rank));
  }
  EXPECT_EQ(tags, expected_tags) << "the 20 places, robots left out";
  ASSERT_GT(host.mails().size(), mails_before);
  EXPECT_EQ(host.mails()[mails_before].content, "您以5000分获得第1名");
  const auto payer = world.game_docs(tbl_brinemor_player, bson_doc().add("player_id", 1001));
  ASSERT_EQ(payer.size(), 1u);
  // Only the tickets of the first place count here: 100 - 50 = 50. The gold in the same reward
  // does not change the value.
  EXPECT_EQ(module_test::number_of(payer[0], "ContributionValue"), 50.0) << "50 tickets lower the contribution";

  std::vector<std::string> steps;
  // The log is shared, so only lines that begin with the room's name are compared. Their order
  // shows that the rewards lie between the start and the end of the settlement.
  for (const std::string& line : world.log().info_lines()) {
    if (line.find("巨鲨场") == 0) steps.push_back(line);
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"巨鲨场开始结算", "巨鲨场开始发放奖励", "巨鲨场发放奖励完成", "巨鲨场结算完成"}));
  // This includes the five records below place 20 and the robots' records of today.
  EXPECT_TRUE(stored_records().empty()) << "every record of the collection is removed";
  EXPECT_FALSE(sys->findPlayer(2001));
  EXPECT_TRUE(sys->getCardHistory().empty());
  EXPECT_TRUE(sys->getLotteryHistory().empty());
  EXPECT_EQ(sys->getPlayerDailyRank(2001), 0) << "the lists are gone";
  for (int band = 0; band < 3; ++band) EXPECT_EQ(sys->getThreshold(band), 0) << band;

  // A second start finds yesterday settled.
  world.put_game_doc(tbl_brinemorArmedSharkPlayer, shark_doc(kYesterday, 1001, 5000));
  // The places already stored for yesterday are what tells the new system that the day is done. It
  // then skips the whole settlement, the clearing included, so the record put back above stays.
  sys = restart();
  world.log().clear();
  const size_t mails_after = host.mails().size();
  EXPECT_TRUE(sys->load());
  EXPECT_EQ(host.mails().size(), mails_after);
  EXPECT_EQ(world.game_docs(tbl_brinemorArmedSharkRoomRank).size(), 20u);
  EXPECT_EQ(stored_records().size(), 1u);
  EXPECT_FALSE(has_line(world.log().info_lines(), "巨鲨场开始结算"));
}

// The settled places are written after the mails: a stop between the two finds the day
// unsettled and mails it again.
TEST_F(SharkRoom, TheMailsReachTheHostBeforeTheSettledPlacesAreWritten) {
  for (int i = 0; i < 3; ++i) {
    world.put_game_doc(tbl_brinemorArmedSharkPlayer, shark_doc(kYesterday, 1001 + i, 5000 - 100 * i, false));
  }
  // Must exist before load(): it notes how many settled places are stored at the moment each mail
  // arrives. Three zeros therefore mean three mails, each sent while no place had been written.
  const grade_rooms_test::places_at_mails probe(tbl_brinemorArmedSharkRoomRank);
  EXPECT_TRUE(sys->load());
  EXPECT_EQ(probe.places(), (std::vector<size_t>{0, 0, 0}));
  EXPECT_EQ(world.game_docs(tbl_brinemorArmedSharkRoomRank).size(), 3u);
}

TEST_F(SharkRoom, NoSettlementOnAnotherServerOrWithoutRecordsAndNothingIsReset) {
  struct Case {
    const char* name;
    bool default_server;
    bool records;
    const char* line;  // the last settlement line, or none
  } cases[] = {
      {"not the default server", false, true, nullptr},
      {"no records of yesterday", true, false, "巨鲨场无数据结算"},
  };
  for (const Case& c : cases) {
    // The first case leaves its record of yesterday behind; without this the second case would
    // find something to settle.
    world.clear_game(tbl_brinemorArmedSharkPlayer);
    sys = restart();
    set_default_server(c.default_server);
    if (c.records) world.put_game_doc(tbl_brinemorArmedSharkPlayer, shark_doc(kYesterday, 1001, 5000));
    (void)sys->addRankRobot(2001, 1, 1, 1, "r", 900);
    sys->addCardHistory({"p1", 1, 300, {}});
    const size_t mails_before = host.mails().size();
    world.log().clear();
    EXPECT_TRUE(sys->load()) << c.name;
    EXPECT_TRUE(world.game_docs(tbl_brinemorArmedSharkRoomRank).empty()) << c.name;
    EXPECT_EQ(host.mails().size(), mails_before) << c.name;
    // The cached robot, the card history and the list are emptied only by a settlement that goes
    // through, so here they must all survive.
    EXPECT_TRUE(sys->findPlayer(2001)) << c.name;
    EXPECT_EQ(sys->getCardHistory().size(), 1u) << c.name;
    EXPECT_EQ(sys->getPlayerDailyRank(2001), 1) << c.name;
    const auto lines = world.log().info_lines();
    // On another server not even the start is logged. Without records the start is logged,
    // followed by the line saying there is nothing to settle, and never by the completion line.
    EXPECT_EQ(has_line(lines, "巨鲨场开始结算"), c.line != nullptr) << c.name;
    if (c.line) {
      EXPECT_TRUE(has_line(lines, c.line)) << c.name;
    }
    EXPECT_FALSE(has_line(lines, "巨鲨场结算完成")) << c.name;
  }
}

// ---- today's list ----------------------------------------------------------------------

TEST_F(SharkRoom, TheRebuildListsFromTheRankLimitKeepsEarlierRisesFirstAndSetsTheBands) {
  // 20 records of 2000, 1950, ... 1050, then one at the limit, one below and one more.
  for (int i = 0; i < 20; ++i) world.put_game_doc(tbl_brinemorArmedSharkPlayer, shark_doc(kToday, 3001 + i, 2000 - 50 * i));
  sys = restart();
  // Nothing is read at init: the bands stay 0 until the first getDailyRank() builds the list from
  // the stored records.
  EXPECT_EQ(sys->getThreshold(0), 0);
  const auto& full = sys->getDailyRank(0);
  ASSERT_EQ(full.size(), 20u);
  // With totals of 2000 - 50 * i, place 6 has i = 5 and 1750 points, place 10 has 1550 and place
  // 20 has 1050.
  EXPECT_EQ(sys->getThreshold(0), 2000 - 50 * 5) << "the lowest of places 4-6";
  EXPECT_EQ(sys->getThreshold(1), 2000 - 50 * 9) << "of 7-10";
  EXPECT_EQ(sys->getThreshold(2), 2000 - 50 * 19) << "of 11-20";

  world.clear_game(tbl_brinemorArmedSharkPlayer);
  // The later riser is stored first, so the order in the collection cannot pass for the order by
  // rise time.
  world.put_game_doc(tbl_brinemorArmedSharkPlayer, shark_doc(kToday, 4003, 500, false, 20));
  world.put_game_doc(tbl_brinemorArmedSharkPlayer, shark_doc(kToday, 4002, 500, false, 10));
  world.put_game_doc(tbl_brinemorArmedSharkPlayer, shark_doc(kToday, 4004, kRankLimit));
  world.put_game_doc(tbl_brinemorArmedSharkPlayer, shark_doc(kToday, 4005, kRankLimit - 1));
  world.put_game_doc(tbl_brinemorArmedSharkPlayer, shark_doc(kYesterday, 4006, 9000));
  // The interval must be exceeded, not just reached: at 1800 s the old list of 20 still stands,
  // and the next half second brings the rebuild.
  sys->heartbeat(1800.0);
  EXPECT_EQ(listed_ids(sys->getDailyRank(0)).size(), 20u) << "not at 1800 s";
  sys->heartbeat(0.5);
  EXPECT_EQ(listed_ids(sys->getDailyRank(0)), (std::vector<int32_t>{4002, 4003, 4004}))
      << "equal totals by the earlier rise; the limit listed, one point below not; another day not";
  // Only three records are listed now, so places 4-6 are empty; the band keeps its earlier 1750.
  EXPECT_EQ(sys->getThreshold(0), 2000 - 50 * 5) << "bands are not lowered by a rebuild";
  const auto& first = *sys->getDailyRank(0).front();
  EXPECT_EQ(first.rank, 1);
  EXPECT_EQ(first.nickName, "p4002");
  EXPECT_EQ(first.dailyBasePoints, 485);
  EXPECT_EQ(first.dailyTopBomb, 5);
  EXPECT_EQ(first.headid, 11);
  EXPECT_EQ(first.genTime, kToday);
}

TEST_F(SharkRoom, ALiveScoreIsPlacedAmongTheStoredListAndARiseIntoTheTopTenIsAnnounced) {
  for (int i = 0; i < 20; ++i) world.put_game_doc(tbl_brinemorArmedSharkPlayer, shark_doc(kToday, 3001 + i, 2000 - 50 * i));
  // The new system has to read the 20 stored records before it can place the first live score,
  // which is what the first step checks.
  sys = restart();  // no list in memory
  auto me = seated_shark(5001, 5);
  ASSERT_TRUE(me);
  auto host_me = host.find_player(5001);
  // Each place is one more than the number of stored totals above the score. For 1320 these are
  // 2000 down to 1350, 14 of them, so place 15; for 1620 they are 2000 down to 1650, 8 of them, so
  // place 9. A notice needs both a better place than before and a place within the first ten.
  struct Step {
    const char* name;
    int32_t total;
    int place;
    bool notice;
  } steps[] = {
      {"after a restart: 15th among the stored", 1320, 15, false},
      {"15 to 11", 1520, 11, false},
      {"down to 12", 1470, 12, false},
      {"12 to 9", 1620, 9, true},
      {"9 to 3", 1940, 3, true},
      {"at 3 again", 1945, 3, false},
  };
  for (const Step& s : steps) {
    const size_t notices = host_me->notices().size();
    score(*me, s.total, 5001);
    EXPECT_EQ(sys->getPlayerDailyRank(5001), s.place) << s.name;
    ASSERT_EQ(host_me->notices().size(), notices + (s.notice ? 1 : 0)) << s.name;
    if (s.notice) {
      // The text's four slots take the VIP tag, the name, the points and the new place.
      EXPECT_EQ(host_me->notices().back(),
                (std::pair<std::string, int32_t>{"[Vip5]p5001以" + std::to_string(s.total) + "分升至第" +
                                                     std::to_string(s.place) + "名",
                                                 198}))
          << s.name;
    }
  }
  host.clear_text("BCSharkGradeRank");
  const size_t notices = host_me->notices().size();
  // 1990 lies between 2000 and 1950, so this is a rise from 3 to 2 that would be announced if the
  // text were set.
  score(*me, 1990, 5001);
  EXPECT_EQ(sys->getPlayerDailyRank(5001), 2);
  EXPECT_EQ(host_me->notices().size(), notices) << "without the text no notice";
  host.set_text("BCSharkGradeRank", kNotice);

  // 21 listed; robots fill the list to 2 × 20 and the next finds it full.
  for (int i = 0; i < 19; ++i) (void)sys->addRankRobot(6001 + i, 1, 1, 1, "r", 200);
  // 20 stored records, the player and 19 robots make 40, twice the maximum rank.
  EXPECT_EQ(sys->getDailyRank(0).size(), 40u);
  (void)sys->addRankRobot(6100, 1, 1, 1, "r", 5000);
  EXPECT_EQ(sys->getDailyRank(0).size(), 40u);
  // Its 5000 points would have led the list, so it is the size alone that keeps it out.
  EXPECT_EQ(sys->getPlayerDailyRank(6100), 0) << "a full list takes no new entry";
}

// ---- life ------------------------------------------------------------------------------

TEST_F(SharkRoom, TheMinuteStoresChangedRecordsAndWritesTheNonZeroCountersOnce) {
  auto scorer = seated_shark(5101);
  auto idle = seated_shark(5102);
  ASSERT_TRUE(scorer && idle);
  // Receiving the items is enough: the system counts the keys by kind as they reach the player,
  // here two of the first kind and one of the third.
  ASSERT_TRUE(player(5101)->add_item(151, 2, 0, ""));
  ASSERT_TRUE(player(5101)->add_item(153, 1, 0, ""));
  scorer->dailyBasePoints->set(300);
  scorer->dailyTotalPoints->set(300);
  // The heartbeats add up to exactly 60 s, which is not yet past the minute; the half second below
  // is.
  sys->heartbeat(30.0);
  sys->heartbeat(30.0);
  EXPECT_TRUE(stored_records().empty()) << "not at 60 s";
  EXPECT_TRUE(world.log_docs(tbl_pumpSharkRoomLottery).empty());
  sys->heartbeat(0.5);
  auto records = stored_records();
  ASSERT_EQ(records.size(), 1u) << "a record with 0 points is never written";
  EXPECT_EQ(module_test::number_of(records[0], "playerId"), 5101.0);
  EXPECT_EQ(module_test::number_of(records[0], "dailyTotalPoints"), 300.0);
  EXPECT_EQ(records[0].get("genTime")->date_ms(), kToday * 1000);
  EXPECT_TRUE(sys->findPlayer(5102)) << "cached all the same";
  auto minute = world.log_docs(tbl_pumpSharkRoomLottery);
  ASSERT_EQ(minute.size(), 1u);
  // No key of the second kind was received, so key2Count is left out of the document rather than
  // written as 0.
  EXPECT_EQ(keys_of(minute[0]), (std::vector<std::string>{"genTime", "key1Count", "key3Count"}));
  EXPECT_EQ(module_test::number_of(minute[0], "key1Count"), 2.0);
  EXPECT_EQ(module_test::number_of(minute[0], "key3Count"), 1.0);
  EXPECT_EQ(sys->get_received_item(0), 0) << "cleared";

  // Only changed records are written; the next minute with no keys writes no counters.
  idle->dailyTotalPoints->set(50);
  world.mongo().clear_commands();
  sys->heartbeat(60.5);
  std::vector<std::string> updates;
  for (const std::string& c : world.mongo().commands("update")) {
    // Commands for other collections are passed over, so the count covers the room's records
    // alone.
    if (c.find(tbl_brinemorArmedSharkPlayer) != std::string::npos) updates.push_back(c);
  }
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_NE(updates[0].find("5102"), std::string::npos) << updates[0];
  minute = world.log_docs(tbl_pumpSharkRoomLottery);
  ASSERT_EQ(minute.size(), 1u);
  EXPECT_EQ(module_test::number_of(minute[0], "key1Count"), 2.0);

  // A failed store keeps its marks for the next one; exit stores.
  scorer->dailyTotalPoints->set(400);
  // The return value does not tell of the failed write. What carries the 400 points over is the
  // record's change marks, which stay set until a store succeeds, so exit() writes them.
  world.mongo().fail_next("update");
  EXPECT_TRUE(scorer->store_game_object(false));
  EXPECT_EQ(module_test::number_of(stored_records()[0], "dailyTotalPoints"), 300.0);
  sys->exit();
  records = world.game_docs(tbl_brinemorArmedSharkPlayer, bson_doc().add("playerId", 5101));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(module_test::number_of(records[0], "dailyTotalPoints"), 400.0);
}

TEST_F(SharkRoom, TheNewDaySettlesAndResetsTheJackpotWithOrWithoutRoomSix) {
  struct Case {
    const char* name;
    bool default_server;
  } cases[] = {{"default server", true}, {"another server", false}};
  for (const Case& c : cases) {
    world.clear_game(tbl_brinemorArmedSharkRoomRank);
    // The record is dated kToday and the clock then moves to ten seconds past the next midnight,
    // which makes it yesterday's record when on_new_day() runs.
    world.put_game_doc(tbl_brinemorArmedSharkPlayer, shark_doc(kToday, 1001, 5000));
    sys = restart();  // no room bound its jackpot
    set_default_server(c.default_server);
    sys->jackpot_field()->set(5);
    clock_->set(kToday + 86400 + 10);
    sys->on_new_day();
    EXPECT_EQ(sys->get_jackpot(), kJackpotStart) << c.name;
    // The change mark is what gets the new value stored. The jackpot is reset on both servers, the
    // settlement runs on the default one only.
    EXPECT_TRUE(sys->jackpot_field()->is_changed()) << c.name;
    EXPECT_EQ(world.game_docs(tbl_brinemorArmedSharkRoomRank).size(), c.default_server ? 1u : 0u) << c.name;
    // Set back so that the next case starts its system on the same day as the first.
    clock_->set(kNoon);
  }
}

TEST_F(SharkRoom, ThroughTheWorkerTheStoredRecordsAndListsArriveAtALaterPump) {
  world.put_game_doc(tbl_brinemorArmedSharkPlayer, shark_doc(kToday, 5401, 800));
  world.put_game_doc(tbl_brinemorArmedSharkPlayer, shark_doc(kToday, 5402, 800));
  world.put_game_doc(tbl_brinemorArmedSharkPlayer, shark_doc(kYesterday, 5403, 700));
  db_game* db = db_game::get_instance();
  auto worker = std::make_unique<db_worker>(*db);
  worker->start();
  db->set_worker(worker.get());
  // settle_all() waits until the worker has done its queued work; pump() then delivers the answers
  // on the test's own thread. Nothing read from the database reaches the system between two pumps.
  auto pump = [&] {
    ASSERT_TRUE(worker->settle_all(std::chrono::seconds(20)));
    worker->pump();
  };
  auto first = boost::make_shared<host::host_player>(5401, "p5401");
  auto second = boost::make_shared<host::host_player>(5402, "p5402");
  // getPlayer() does not wait for the database: it hands out a fresh record at once and fills it
  // when the answer comes.
  auto loaded = sys->getPlayer(first.get());
  auto newer = sys->getPlayer(second.get());
  ASSERT_TRUE(loaded && newer);
  EXPECT_EQ(loaded->dailyTotalPoints->get(), 0) << "a new record until the stored one comes";
  // This player scores before the stored 800 points arrive. Taking the stored record over the live
  // one would lose the 900.
  newer->dailyTotalPoints->set(900);
  // The score asks for today's list, which has to be read first; the entry is placed once that
  // answer is in.
  sys->broadcastGradeRank(*newer, nullptr, 0);
  EXPECT_EQ(sys->getPlayerDailyRank(5402), 0) << "today's list is still being read";
  pump();
  EXPECT_EQ(loaded->dailyTotalPoints->get(), 800) << "the stored record taken";
  EXPECT_EQ(loaded->nickName->get(), "p5401");
  EXPECT_EQ(newer->dailyTotalPoints->get(), 900) << "a record that scored more meanwhile stays";
  // The live 900 stands above the stored 800 of 5401, which never scored here and is listed from
  // its document alone.
  EXPECT_EQ(sys->getPlayerDailyRank(5402), 1);
  EXPECT_EQ(sys->getPlayerDailyRank(5401), 2) << "the list read from the stored records";

  // The settlement's reads and writes go through the worker too.
  world.log().clear();
  // load() returns true once the first read is queued, so its result says nothing about how the
  // settlement ends.
  EXPECT_TRUE(sys->load());
  EXPECT_TRUE(world.log().info_lines().empty()) << "nothing before the answer";
  // The settlement is a chain in which an answer queues the next database step, so one pump is not
  // enough to reach its end.
  pump();
  pump();
  pump();
  EXPECT_TRUE(has_line(world.log().info_lines(), "巨鲨场结算完成"));
  // Only 5403 is dated yesterday and gets a place; the records of today are cleared along with it.
  EXPECT_EQ(world.game_docs(tbl_brinemorArmedSharkRoomRank).size(), 1u);
  EXPECT_TRUE(stored_records().empty());
  // Detached before it is stopped, so that no further database call is handed to a worker that no
  // longer runs.
  db->set_worker(nullptr);
  worker->stop();
}

// ---- events ----------------------------------------------------------------------------

TEST_F(SharkRoom, SeatingInRoomSixRefreshesTheRecordOfARealPlayerOnly) {
  // A stored record with an old name and VIP level.
  bson_doc stored = shark_doc(kYesterday, 5201, 800);
  world.put_game_doc(tbl_brinemorArmedSharkPlayer, stored);
  // Only a real player taking a seat in room 6 gets a cached record; another room or a robot
  // leaves the cache alone.
  struct Case {
    const char* name;
    int64_t id;
    int room;
    bool robot;
    bool cached;
  } cases[] = {
      {"room 6", 5201, kSharkRoom, false, true},
      {"another room", 5202, kOrdinaryRoom, false, false},
      {"a robot", 5203, kSharkRoom, true, false},
  };
  for (const Case& c : cases) {
    add(c.id, {.vip = 4, .robot = c.robot});
    ASSERT_EQ(lobby->join_room(c.id, c.room, 1), 1) << c.name;
    EXPECT_EQ(static_cast<bool>(sys->findPlayer(static_cast<int32_t>(c.id))), c.cached) << c.name;
  }
  auto record = sys->findPlayer(5201);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->nickName->get(), "p5201");
  EXPECT_EQ(record->vip->get(), 4) << "the VIP level refreshed";
  // Seating finds the stored document and keeps its day and its 800 points; only the player's own
  // data is brought up to date, the VIP level from 2 to 4.
  EXPECT_EQ(record->genTime->get(), kYesterday) << "a loaded record keeps its day";
  EXPECT_EQ(record->dailyTotalPoints->get(), 800);

  // Moving to another table of the room changes nothing.
  sys->findPlayer(5201)->vip->set(1, false);
  // The player already sits in room 6. If this refreshed the record, the VIP level would return
  // from 1 to the player's 4.
  play::fire(play::seat_asked{table(kSharkRoom, 2), host.find_player(5201).get(), kSharkRoom, 1});
  EXPECT_EQ(record->vip->get(), 1);

  // VIP and head changes reach a cached record only; leaving stores and erases it.
  play::fire(play::vip_changed{host.find_player(5201).get(), 0, 7});
  // Player 5202 has no cached record, and the event must not create one.
  play::fire(play::vip_changed{host.find_player(5202).get(), 0, 7});
  EXPECT_EQ(record->vip->get(), 7);
  EXPECT_FALSE(sys->findPlayer(5202));
  // Puts the record on today's list, so that the head change has an entry to update as well as the
  // record.
  score(*record, 900, 5201);
  play::fire(play::head_frame_changed{*player(5201), 21, 22});
  EXPECT_EQ(record->headid->get(), 21);
  EXPECT_EQ(sys->getDailyRank(0).front()->frameid, 22) << "and its entry of today's list";
  // The leave event stores the record before dropping it, without waiting for the minute; the
  // document must hold the VIP level and head set just above.
  play::fire(play::player_left{5201});
  EXPECT_FALSE(sys->findPlayer(5201));
  const auto saved = world.game_docs(tbl_brinemorArmedSharkPlayer, bson_doc().add("playerId", 5201));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(module_test::number_of(saved[0], "vip"), 7.0);
  EXPECT_EQ(module_test::number_of(saved[0], "headid"), 21.0);
}

TEST_F(SharkRoom, RankRobotsOfTheRoomsTypeJoinTodaysListWithoutANotice) {
  scripted_names names;
  // The fourth draw repeats 7001 on purpose, for the check of an id that is already cached.
  names.ids = {7001, 7002, 7003, 7001};
  rank_robot_names::plug(&names);
  auto watcher = add(5301);
  // The second value names the ranking that wants robots. This room answers to 4, so with 3 it
  // must not even draw a name.
  play::fire(play::rank_robots_wanted{*sys, 3, 2, 100, 200, 0, 0});
  EXPECT_TRUE(names.seen_defaults.empty()) << "another ranking's robots";
  play::fire(play::rank_robots_wanted{*sys, 4, 3, 300, 400, 0, 0});
  ASSERT_EQ(names.seen_defaults.size(), 3u);
  EXPECT_EQ(names.seen_defaults[0], (std::vector<int>{5, 1300, 1499})) << "the defaults handed to the draw";
  for (int32_t id : {7001, 7002, 7003}) {
    auto robot = sys->findPlayer(id);
    ASSERT_TRUE(robot) << id;
    EXPECT_TRUE(robot->isRobot->get());
    // The points are drawn from the range in the event, both ends included, and go wholly into the
    // base points.
    EXPECT_GE(robot->dailyTotalPoints->get(), 300);
    EXPECT_LE(robot->dailyTotalPoints->get(), 400);
    EXPECT_EQ(robot->dailyBasePoints->get(), robot->dailyTotalPoints->get());
    EXPECT_GT(sys->getPlayerDailyRank(id), 0);
  }
  // A robot's record is stored as soon as it is added; no heartbeat has run here.
  EXPECT_EQ(stored_records().size(), 3u);
  EXPECT_TRUE(watcher->notices().empty());

  // An id already cached changes nothing.
  const int32_t before = sys->findPlayer(7001)->dailyTotalPoints->get();
  world.log().clear();
  // The range 900 to 900 leaves one possible total, which the first draw of at most 400 cannot
  // have given, so an overwrite would show.
  play::fire(play::rank_robots_wanted{*sys, 4, 1, 900, 900, 0, 0});
  EXPECT_EQ(sys->findPlayer(7001)->dailyTotalPoints->get(), before);
  EXPECT_TRUE(has_line(world.log().info_lines(), "巨鲨场 添加排行机器人失败 pid:7001"));
  // Id 0 is refused, and the caller gets an empty pointer.
  EXPECT_FALSE(sys->addRankRobot(0, 1, 1, 1, "r", 100));
  // The plugged object lives on this test's stack, so it has to be taken out before the test ends.
  rank_robot_names::unplug(&names);
}

TEST_F(SharkRoom, ANewSystemHoldsItsTypeAndAJackpotBeforeInitAndItsRecordsOutliveIt) {
  // Neither registered nor initialised: lookups, lists and histories must give empty answers, and
  // the jackpot field must exist already.
  auto fresh = std::make_unique<ArmedSharkGradeSys>();
  EXPECT_EQ(fresh->get_sys_type(), 32);
  ASSERT_TRUE(fresh->jackpot_field());
  EXPECT_EQ(fresh->get_jackpot(), 0);
  EXPECT_FALSE(fresh->findPlayer(1));
  EXPECT_TRUE(fresh->getCardHistory().empty());
  EXPECT_EQ(fresh->getPlayerDailyRank(1), 0);
  std::shared_ptr<ArmedSharkPlayer> held = sys->addRankRobot(8001, 1, 1, 1, "r", 300);
  ASSERT_TRUE(held);
  // The registry and the fixture let go of the system in turn. The record is shared, so the
  // pointer held here keeps it alive with its 300 points.
  GlobalSysMgr::get_instance()->remove_sys(sys);
  sys.reset();
  EXPECT_EQ(held->dailyTotalPoints->get(), 300) << "a record held elsewhere stays";
  // TearDown removes `sys` from the registry, so a system must be in place again.
  sys = restart();
}

// ---- histories -------------------------------------------------------------------------

TEST_F(SharkRoom, TheHistoriesKeepTheirNewestEntries) {
  // One entry more than each history holds: 21 cards for 20 places and 16 draws for 15. The
  // oldest, player 1, drops out of both, and the front is then player 2 with the newest at the
  // back.
  for (int i = 1; i <= 21; ++i) sys->addCardHistory({"p", i, 300, {}});
  for (int i = 1; i <= 16; ++i) sys->addLotteryHistory({"p", i, 151, i});
  ASSERT_EQ(sys->getCardHistory().size(), 20u);
  EXPECT_EQ(sys->getCardHistory().front().playerId, 2);
  EXPECT_EQ(sys->getCardHistory().back().playerId, 21);
  ASSERT_EQ(sys->getLotteryHistory().size(), 15u);
  EXPECT_EQ(sys->getLotteryHistory().front().playerId, 2);
  EXPECT_EQ(sys->getLotteryHistory().back().playerId, 16);
}

}  // namespace
}  // namespace armedshark_grade_test

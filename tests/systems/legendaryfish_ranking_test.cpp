// The legendary-fish room's day ranking, kun eggs and construction over room 8 of the grade
// rooms' fixture set: the kills of kind 707 paying kun coins by the single Type 2 egg row
// a case sets, the list built from the stored records and updated live with its rise
// notice, the records' paths into it, yesterday's settlement on the default server with
// its mails, and what a new system holds. The clock is set.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/module_log_systems.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_sys.h"
#include "game_brinemor/tables/fish_jukuneggcfg.h"
#include "game_brinemor/tables/fish_jukunpaihangcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "grade_rooms_fixture.h"
#include "module_world.h"
#include "sshare/db/db_names.h"

namespace legendaryfish_ranking_test {
namespace {

using fish_legendaryfish_grade::LegendaryFishGradeSys;
using fish_legendaryfish_grade::PointsPlayer;
using grade_rooms_test::kLegendaryRoom;
using grade_rooms_test::kOrdinaryRoom;

constexpr int32_t kKunCoin = 93;
constexpr int32_t kKunEgg = 707;
constexpr int32_t kPlainFish = 31;
constexpr int32_t kLongRoute = 3;
// A short template in place of a real text, so a notice can be compared exactly. The first two
// places give "[Vip4]p7410" together, the third the points and the fourth the place; the bars keep
// the numbers apart.
constexpr const char* kNotice = "%1%%2%|%3%|%4%";
const int64_t kToday = module_test::local_time(2026, 3, 10);
const int64_t kYesterday = module_test::local_time(2026, 3, 9);
const int64_t kNoon = module_test::local_time(2026, 3, 10, 12);
const std::string kPumpCollection = "pumpLegendaryFishRoom";

// hatchPoints is always 5 above topHatchPoints, so a check shows at once which of the two was
// used: a best gain of 50 comes with 55 points.
bson_doc record_doc(int64_t day, int32_t id, int32_t top, bool robot = false) {
  return bson_doc()
      .add("genTime", bson_date{day * 1000})
      .add("modifyTime", bson_date{(day + 3600) * 1000})
      .add("playerId", id)
      .add("viplv", 2)
      .add("hatchPoints", top + 5)
      .add("isRobot", robot)
      .add("topHatchPoints", top)
      .add("headid", 11)
      .add("frameid", 12)
      .add("nickName", "n" + std::to_string(id));
}

// The fields come out in document order, which the settlement check compares as well.
std::vector<std::string> keys_of(const bson_doc& doc) {
  std::vector<std::string> keys;
  for (const bson_elem& e : doc.elements()) {
    if (e.key() != "_id") keys.emplace_back(e.key());
  }
  return keys;
}

// Besides the clock and the collections, these tests change the egg and ranking tables and the
// default-server switch. Those are shared by the process, so SetUp saves the tables and TearDown
// puts everything back.
class LegendaryRanking : public grade_rooms_test::GradeRoomsTest {
 protected:
  void SetUp() override {
    GradeRoomsTest::SetUp();
    // Run once in the process; only the legendary-fish system is made anew for each test.
    static const bool systems = [] {
      GlobalSysMgr::get_instance()->init();
      plug_log_systems();
      return true;
    }();
    (void)systems;
    clock_ = std::make_unique<module_test::ScopedClock>(kNoon);
    saved_eggs_ = Fish_JuKunEggCFG::instance()->getMapData();
    saved_ranking_ = Fish_JuKunPaiHangCFG::instance()->getMapData();
    // Equal lower and upper bounds leave nothing to chance: an egg pays 7 times the rate and 37
    // percent of it in kun coins, so the tests can expect exact amounts.
    set_egg_row(7, 7, 37, 37);
    for (const std::string* c : {&tbl_brinemorLegendaryFishPlayer, &tbl_brinemorLegendaryFishRoomRank}) {
      world.clear_game(*c);
    }
    world.clear_log(kPumpCollection);
    world.clear_log("pumpPlayerItem");
    host.set_text("BCLegendaryGradeRank", kNotice);
    host.set_text("SendGiftPacksTitle8", "巨鲲场排名奖励");
    host.set_text("Mail_From", "系统");
    host.set_text("SendGiftPacksContent8", "您以%1%孵化积分获得第%2%名");
    sys = restart();
  }
  void TearDown() override {
    Fish_JuKunEggCFG::instance()->getMapData() = saved_eggs_;
    Fish_JuKunPaiHangCFG::instance()->getMapData() = saved_ranking_;
    GlobalSysMgr::get_instance()->remove_sys(sys);
    sys.reset();
    // The settlement tests switch this on. Left on, it would let the systems of later tests settle
    // a day.
    set_default_server(false);
    clock_.reset();
    GradeRoomsTest::TearDown();
  }

  // Egg row 1 of Type 1 (never drawn) and row 2, the one Type 2 row.
  static void set_egg_row(int min_multiple, int max_multiple, int min_percent, int max_percent, int weight = 5) {
    auto& eggs = Fish_JuKunEggCFG::instance()->getMapData();
    eggs.clear();
    // This row has the higher weight, 100 against 5. If the draw did not pass over Type 1, its
    // multiple of 1 would soon show in a payout.
    eggs[1] = Fish_JuKunEggCFGData{1, 1, 1, 1, 1, 1, 100, "egg_1"};
    eggs[2] = Fish_JuKunEggCFGData{2, 2, min_multiple, max_multiple, min_percent, max_percent, weight, "egg_2"};
  }
  boost::shared_ptr<LegendaryFishGradeSys> restart() {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    // Tests call this again after putting documents into the database, because a system builds
    // today's list from the stored records when it starts. The former system, its cache and its
    // lists are given up here.
    if (auto old = systems.find_sys(LegendaryFishGradeSys::sys_type())) systems.remove_sys(old);
    auto made = boost::make_shared<LegendaryFishGradeSys>();
    systems.regedit_sys(made);
    made->init();
    return made;
  }
  boost::shared_ptr<host::host_player> seated(int64_t id, int room, int32_t vip = 0) {
    // The join goes through the lobby, so in room 8 its event also makes the player's record. The
    // returned host player collects the notices sent to the player.
    auto host_player = add(id, {.vip = vip});
    EXPECT_EQ(lobby->join_room(id, room, 1), 1) << id;
    return host_player;
  }
  // A new fish of the kind killed in the player's scene by a bullet of the rate.
  fish_space::HitRewardEventData kill(int64_t id, int room, int32_t kind, int32_t rate) {
    fish_space::logic_player& p = *player(id);
    logic_scene& scene = *table(room, 1).get_scene();
    fish_space::fish_create_info info;
    info.kind_id = kind;
    info.route_id = kLongRoute;
    const fish_space::fish_ptr fish = scene.get_fish_mgr()->create_fish(info);
    // The bullet number rises with each kill, so no two bullets of a test share one.
    auto bullet = p.get_turret_mgr()->createBullet(next_bullet_++, fish_space::logic_bullet::kOrdinary, rate);
    fish_space::HitRewardEventData reward;
    EXPECT_TRUE(fish && bullet);
    // An EXPECT does not end the function, so the empty reward is returned here before a missing
    // fish or bullet could be used below.
    if (!fish || !bullet) return reward;
    EXPECT_TRUE(scene.on_fish_die(fish, bullet, p, reward));
    return reward;
  }
  int64_t room_outlay(int room) const {
    return lobby->get_room(room)->fs<long long>(room_field::TotalOutlay).get();
  }
  // The rank of the player in today's list; 0 when unlisted.
  int place(int32_t id) {
    // Day 0 asks for today's list. There may be no list at all, which counts as unlisted, the same
    // as a list without the player.
    const LegendaryFishGradeSys::RankList* list = sys->getRank(0);
    if (!list) return 0;
    for (const auto& e : *list) {
      if (e->playerId == id) return e->rank;
    }
    return 0;
  }
  // The pointer belongs to the list. It must not be kept over a restart(), which gives up the
  // lists of the former system.
  const fish_legendaryfish_grade::PointsRank* entry(int32_t id) {
    const LegendaryFishGradeSys::RankList* list = sys->getRank(0);
    if (!list) return nullptr;
    for (const auto& e : *list) {
      if (e->playerId == id) return e.get();
    }
    return nullptr;
  }

  std::unique_ptr<module_test::ScopedClock> clock_;
  boost::shared_ptr<LegendaryFishGradeSys> sys;
  Fish_JuKunEggCFG::MapData saved_eggs_;
  Fish_JuKunPaiHangCFG::MapData saved_ranking_;
  int32_t next_bullet_ = 1;
};

// ---- kun eggs --------------------------------------------------------------------------------

TEST_F(LegendaryRanking, AKunEggKillPaysKunCoinsInTensAndTheRoomBooksThem) {
  seated(7201, kLegendaryRoom);
  // The room's outlay is a running total, so the test looks at its growth from here and not at its
  // absolute value.
  const int64_t outlay = room_outlay(kLegendaryRoom);
  // At a rate of 1000 the multiple of 7 gives 7000 gold, and 37 percent of the rate gives 370 kun
  // coins, already a round ten.
  const fish_space::HitRewardEventData r = kill(7201, kLegendaryRoom, kKunEgg, 1000);
  EXPECT_EQ(r.gold, 7000) << "rate x multiple";
  EXPECT_EQ(r.legendary_coins, (std::map<int32_t, int32_t>{{7201, 370}}));
  EXPECT_EQ(player(7201)->get_item_count(kKunCoin), 370);
  // Exactly one log entry for the item shows that the coins were handed out in a single payment.
  const auto paid = world.log_docs("pumpPlayerItem", bson_doc().add("itemId", kKunCoin));
  ASSERT_EQ(paid.size(), 1u);
  EXPECT_EQ(module_test::number_of(paid[0], "reason"), 30);
  EXPECT_EQ(room_outlay(kLegendaryRoom) - outlay, 370 * 100 + 7000) << "a kun coin books as 100 gold, and the payout";

  // The small rate shows the cut: 37 percent of 30 is 11.1, of which 10 is paid, while the gold is
  // not cut and stays at 30 x 7 = 210.
  const fish_space::HitRewardEventData low = kill(7201, kLegendaryRoom, kKunEgg, 30);
  EXPECT_EQ(low.legendary_coins.at(7201), 10) << "11.1 cut to 10";
  EXPECT_EQ(low.gold, 210);
  // The counter counts coins and not their gold worth: 370 and 10 make 380.
  EXPECT_EQ(sys->counters().coinOutlay, 380);
  // One beat of more than a minute brings out the report and resets the counters, which is why the
  // later checks expect coinOutlay to start from 0 again.
  sys->heartbeat(60.5);
  const auto report = world.log_docs(kPumpCollection);
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(module_test::number_of(report[0], "coinOutlay"), 380.0);

  // Another kind, another room, another item: nothing.
  seated(7202, kOrdinaryRoom);
  EXPECT_TRUE(kill(7201, kLegendaryRoom, kPlainFish, 1000).legendary_coins.empty());
  EXPECT_TRUE(kill(7202, kOrdinaryRoom, kKunEgg, 1000).legendary_coins.empty());
  EXPECT_EQ(player(7202)->get_item_count(kKunCoin), 0);
  sys->addKunPoints(host.find_player(7201).get(), 94, 50, 5);
  // Still the 370 and 10 of the two kills: a call for item 94 pays no kun coins, and it leaves the
  // counter at 0 too.
  EXPECT_EQ(player(7201)->get_item_count(kKunCoin), 380);
  EXPECT_EQ(sys->counters().coinOutlay, 0);
  // A bonus lands in the record and the counters.
  sys->addKunPoints(host.find_player(7201).get(), kKunCoin, 20, 5);
  // The player receives the base and the bonus together, 380 + 20 + 5 = 405, while the counters
  // below keep the 20 and the 5 apart.
  EXPECT_EQ(player(7201)->get_item_count(kKunCoin), 405);
  EXPECT_EQ(sys->findPlayer(7201)->bonus->get(), 5);
  EXPECT_EQ(sys->counters().coinOutlay, 20);
  EXPECT_EQ(sys->counters().bounsOutlay, 5);

  // Without a Type 2 row of weight the kill keeps its own payout.
  set_egg_row(7, 7, 37, 37, 0);
  // The row is still there but has no weight, so nothing can be drawn. The kill then pays 1000 at
  // a rate of 100, where the row's multiple of 7 would have given 700.
  const fish_space::HitRewardEventData plain = kill(7201, kLegendaryRoom, kKunEgg, 100);
  EXPECT_TRUE(plain.legendary_coins.empty());
  EXPECT_EQ(plain.gold, 1000) << "Score x rate";
}

// ---- ranking ---------------------------------------------------------------------------------

TEST_F(LegendaryRanking, ABuildStopsAtNoPointsAndADocumentWithoutAPlayerUsesItsPlace) {
  world.put_game_doc(tbl_brinemorLegendaryFishPlayer, record_doc(kYesterday, 7301, 0));
  // Both flags start at the opposite of what is expected, so neither check can pass unless the
  // callback has run.
  bool answered = false;
  bool found = true;
  (void)sys->buildRank(kYesterday, false, [&](bool f) { answered = true, found = f; });
  ASSERT_TRUE(answered);
  EXPECT_FALSE(found);
  // A day without points still gets a list, an empty one. That differs from a null, which would
  // mean no list is held for the day.
  ASSERT_TRUE(sys->getRank(kYesterday));
  EXPECT_TRUE(sys->getRank(kYesterday)->empty());

  world.put_game_doc(tbl_brinemorLegendaryFishPlayer, record_doc(kToday, 7311, 50));
  // This document has no playerId, and its 40 points put it between the 50 and the 30 of the
  // others. It takes place 2 without becoming an entry, which leaves the list with two entries at
  // places 1 and 3.
  world.put_game_doc(tbl_brinemorLegendaryFishPlayer,
                     bson_doc().add("genTime", bson_date{kToday * 1000}).add("topHatchPoints", 40));
  world.put_game_doc(tbl_brinemorLegendaryFishPlayer, record_doc(kToday, 7313, 30));
  // The documents of today were added after SetUp had built the list, so a new system is needed to
  // read them.
  sys = restart();
  EXPECT_EQ(place(7311), 1);
  EXPECT_EQ(place(7313), 3) << "the nameless document's place is used up";
  ASSERT_EQ(sys->getRank(0)->size(), 2u);
  const auto* first = entry(7311);
  EXPECT_EQ(first->topHatchPoints, 50);
  EXPECT_EQ(first->hatchPoints, 55);
  EXPECT_EQ(first->viplv, 2);
  EXPECT_EQ(first->nickName, "n7311");
  EXPECT_EQ(first->headid, 11);
  EXPECT_EQ(first->genTime, kToday);
}

TEST_F(LegendaryRanking, ARiseIntoTheRankedPlacesIsAnnouncedToTheWorld) {
  // Best gains of 500, 450, 400, 350 and 300, with gaps wide enough for the newcomer to land
  // between two of them.
  for (int i = 0; i < 5; ++i) world.put_game_doc(tbl_brinemorLegendaryFishPlayer, record_doc(kToday, 7401 + i, 500 - 50 * i));
  sys = restart();
  ASSERT_EQ(place(7401), 1);
  auto me = seated(7410, kLegendaryRoom, 4);
  auto record = sys->findPlayer(7410);
  ASSERT_TRUE(record);
  // The steps build on each other and must run in this order. 370 fits between 400 and 350 and
  // gives place 4, 460 passes 450 and gives place 2, and 600 passes 500 and gives place 1. At 700
  // the place does not change, so no notice follows.
  struct step {
    const char* name;
    int32_t top;
    int place;
    bool notice;
  } steps[] = {
      {"a newcomer at a ranked place", 370, 4, true},
      {"up to 2", 460, 2, true},
      {"up to 1", 600, 1, true},
      {"rank 1 rising", 700, 1, false},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.name);
    const size_t notices = me->notices().size();
    record->topHatchPoints->set(s.top);
    // The best gain has to be set in the record first: the call takes the points from there, moves
    // the player in the list and compares the new place with the old one.
    sys->broadcastGradeRank(*record, me.get());
    EXPECT_EQ(place(7410), s.place);
    // Counted from before the step, so a second notice for the same rise would be caught as well
    // as a missing one.
    ASSERT_EQ(me->notices().size(), notices + (s.notice ? 1 : 0));
    if (s.notice) {
      EXPECT_EQ(me->notices().back(),
                (std::pair<std::string, int32_t>{"[Vip4]p7410|" + std::to_string(s.top) + "|" + std::to_string(s.place),
                                                 198}));
    }
  }
  // A rank robot never announces.
  const size_t before = me->notices().size();
  ASSERT_TRUE(sys->addRankRobot(7420, "robot", 900));
  EXPECT_EQ(place(7420), 1);
  EXPECT_EQ(me->notices().size(), before);

  // Without ranked places nothing is announced.
  auto& ranking = Fish_JuKunPaiHangCFG::instance()->getMapData();
  ranking.clear();
  // The new system finds no ranking rows, so its last rewarded place is 0 and no place counts as
  // ranked. Even 5000 points, more than the robot's 900, bring no notice.
  sys = restart();
  ASSERT_EQ(sys->get_max_rank(), 0);
  auto quiet = seated(7430, kLegendaryRoom);
  auto mine = sys->findPlayer(7430);
  mine->topHatchPoints->set(5000);
  sys->broadcastGradeRank(*mine, quiet.get());
  EXPECT_TRUE(quiet->notices().empty());
}

TEST_F(LegendaryRanking, TheRecordsPathsReachTodaysListAndLooksWaitForTheNextGain) {
  seated(7501, kLegendaryRoom);
  sys->addHatchPoints(host.find_player(7501).get(), 80);
  EXPECT_EQ(place(7501), 1);
  EXPECT_EQ(entry(7501)->topHatchPoints, 80);
  // The correction goes through the record to the list even though this player was in neither; 120
  // stands above 80 and pushes the first player down to place 2.
  sys->applyCheckPoints(7502, 120);  // the room's correction of a player not cached
  EXPECT_EQ(place(7502), 1);
  EXPECT_EQ(place(7501), 2);

  play::fire(play::head_frame_changed{*player(7501), 31, 32});
  EXPECT_EQ(sys->findPlayer(7501)->headid->get(), 31);
  // A list entry holds its own copy of the looks. The change reaches the record at once, but the
  // entry takes it over only with the gain of 90 below, which beats the earlier best of 80.
  EXPECT_NE(entry(7501)->headid, 31) << "the list waits for the next gain";
  sys->addHatchPoints(host.find_player(7501).get(), 90);
  EXPECT_EQ(entry(7501)->headid, 31);
  EXPECT_EQ(entry(7501)->frameid, 32);
  EXPECT_EQ(entry(7501)->topHatchPoints, 90);
}

// ---- settlement ------------------------------------------------------------------------------

TEST_F(LegendaryRanking, PastMidnightTheDefaultServerSettlesYesterdayOnce) {
  // Places 1 to 20 of the fixture's ranking rows; place 2 a robot; 23 records.
  for (int i = 0; i < 23; ++i) {
    // The points fall from 2300 to 100 in steps of 100, so the place follows from the id: 7601 is
    // first. None is 0, so the build of the list does not end early, and three records lie beyond
    // the last rewarded place.
    const int32_t id = 7601 + i;
    world.put_game_doc(tbl_brinemorLegendaryFishPlayer, record_doc(kToday, id, 2300 - 100 * i, id == 7602));
  }
  // Moves the clock on by one day, which turns the records dated kToday into yesterday's and so
  // into the day to settle.
  clock_->set(kNoon + 24 * 3600);
  const size_t mails_before = host.mails().size();

  // A non-default server settles nothing.
  sys->on_new_day();
  EXPECT_TRUE(world.game_docs(tbl_brinemorLegendaryFishRoomRank).empty());
  EXPECT_EQ(host.mails().size(), mails_before);

  set_default_server(true);
  // Made anew after the clock and the server switch were changed, so the system starts on the new
  // day as the default server.
  sys = restart();
  sys->on_new_day();
  // Of the 23 records the 20 in rewarded places are written. The robot at place 2 is among them;
  // it is left out of the mails only.
  const auto settled = world.game_docs(tbl_brinemorLegendaryFishRoomRank);
  ASSERT_EQ(settled.size(), 20u);
  for (size_t i = 0; i < settled.size(); ++i) {
    EXPECT_EQ(keys_of(settled[i]), (std::vector<std::string>{"genTime", "playerId", "nickName", "rank", "vip",
                                                             "hatchPoints", "topHatchPoints"}));
    // kToday is the day before the moved clock, so the settled places carry the date of the day
    // they belong to.
    EXPECT_EQ(settled[i].get("genTime")->date_ms(), kToday * 1000);
    EXPECT_EQ(module_test::number_of(settled[i], "rank"), static_cast<double>(i + 1));
    EXPECT_EQ(module_test::number_of(settled[i], "playerId"), 7601.0 + static_cast<double>(i));
  }
  std::vector<std::string> keys;
  for (size_t i = mails_before; i < host.mails().size(); ++i) {
    const host::recorded_mail& mail = host.mails()[i];
    keys.push_back(mail.key);
    EXPECT_EQ(mail.kind, 137);
    EXPECT_EQ(mail.title, "巨鲲场排名奖励");
  }
  std::vector<std::string> expected;
  for (int rank = 1; rank <= 20; ++rank) {
    // Place 2 belongs to the robot and gets no mail. The other places up to 20 need a reward row,
    // and the key is made of the room and the place, such as room_8_rank_1.
    if (rank != 2 && Fish_JuKunPaiHangCFG::instance()->getMapData().size() && sys->findRankReward(rank)) {
      expected.push_back("room_8_rank_" + std::to_string(rank));
    }
  }
  EXPECT_EQ(keys, expected) << "one mail per rewarded place, the robot left out";
  ASSERT_GT(host.mails().size(), mails_before);
  // The mail names the best gain, 2300, and not the total of 2305 points that the same record
  // holds.
  EXPECT_EQ(host.mails()[mails_before].content, "您以2300孵化积分获得第1名");

  // Again the same day, and after a restart: nothing more.
  const size_t mails_after = host.mails().size();
  sys->on_new_day();
  // The new system remembers nothing of the settlement, so it must recognise the settled day from
  // the stored places. Neither its start nor the load() after it may send or write anything again.
  sys = restart();
  EXPECT_TRUE(sys->load());
  EXPECT_EQ(host.mails().size(), mails_after);
  EXPECT_EQ(world.game_docs(tbl_brinemorLegendaryFishRoomRank).size(), 20u);
}

// The settled places are written after the mails: a stop between the two finds the day
// unsettled and mails it again.
TEST_F(LegendaryRanking, TheMailsReachTheHostBeforeTheSettledPlacesAreWritten) {
  for (int i = 0; i < 3; ++i) {
    world.put_game_doc(tbl_brinemorLegendaryFishPlayer, record_doc(kToday, 7601 + i, 2300 - 100 * i, false));
  }
  clock_->set(kNoon + 24 * 3600);
  set_default_server(true);
  sys = restart();
  // The probe notes, at each mail, how many settled places are stored at that moment. It has to
  // exist before on_new_day() runs to see the mails.
  const grade_rooms_test::places_at_mails probe(tbl_brinemorLegendaryFishRoomRank);
  sys->on_new_day();
  // Three entries for three mails, each finding nothing stored. Writing each place right after its
  // mail would show as 0, 1, 2.
  EXPECT_EQ(probe.places(), (std::vector<size_t>{0, 0, 0}));
  EXPECT_EQ(world.game_docs(tbl_brinemorLegendaryFishRoomRank).size(), 3u);
}

// ---- construction ----------------------------------------------------------------------------

TEST(GradeSystemConstruction, ANewSystemHoldsItsTypeAndEmptyCachesAndItsRecordsOutliveIt) {
  // Uses no fixture: the systems are neither registered nor started here, so a constructor and
  // newPlayer() have to work without either.
  struct system_case {
    const char* name;
    uint16_t type;
    std::function<void()> check;
  };
  const system_case cases[] = {
      {"dragon palace", 20,
       [] {
         auto sys = std::make_unique<fish_dragon_grade::DragonGradeSys>();
         EXPECT_EQ(sys->get_sys_type(), 20);
         EXPECT_FALSE(sys->findPlayer(8001));
         const auto held = sys->newPlayer(8001);
         ASSERT_TRUE(held);
         // Destroys the system while the test still holds a record. The shared pointer keeps the
         // record alive, so its fields must not depend on the system that made it.
         sys.reset();
         EXPECT_EQ(held->playerId->get(), 8001) << "the record outlives the system";
       }},
      {"legendary-fish room", 33,
       [] {
         auto sys = std::make_unique<LegendaryFishGradeSys>();
         EXPECT_EQ(sys->get_sys_type(), 33);
         EXPECT_EQ(sys->cached_players(), 0u);
         EXPECT_EQ(sys->other_players(), 0u);
         EXPECT_EQ(sys->rank_days(), 0u);
         EXPECT_EQ(sys->hatch_history(), 0u);
         const auto held = sys->newPlayer(8002);
         ASSERT_TRUE(held);
         // The new record went into the cache, which shows that the zeros above were real counts.
         EXPECT_EQ(sys->cached_players(), 1u);
         sys.reset();
         EXPECT_EQ(held->playerId->get(), 8002) << "the record outlives the system";
         EXPECT_EQ(held->nickName->get(), "8002");
       }},
  };
  // An ASSERT inside a case leaves only its lambda, so a failure in the first system does not keep
  // the second from being checked.
  for (const system_case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check();
  }
}

}  // namespace
}  // namespace legendaryfish_ranking_test

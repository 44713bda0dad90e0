// The national-day activity over the seating lobby: the schedule's 190720 or 190721 from
// the configuration database, the records in the stand-in's game database read and written
// through the game database's worker, the tables filled in memory (step 500 tickets, draws
// of 2 and 10 tickets, exchanges 1 to 3). The earnings of shots, the draws, the exchanges
// and their daily reset, the information, the periodic and closing stores, the overview
// event and the activity's packet families through the registry. The clock is set.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fish_activity.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/feature_list.h"
#include "game_brinemor/engine/module_log_systems.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/national_day_activity/national_day_activity_packets.h"
#include "game_brinemor/systems/national_day_activity/national_day_activity_records.h"
#include "game_brinemor/systems/national_day_activity/national_day_activity_sys.h"
#include "game_brinemor/systems/operation_activity/operation_activity_records.h"
#include "game_brinemor/systems/operation_activity/operation_activity_sys.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "host/host_records.h"
#include "module_world.h"
#include "proc_requests.h"
#include "proc_test_logs.h"
#include "seating_fixture.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/tables/m_activitynationaldaydrawlottery.h"
#include "sshare/tables/m_activitysetword.h"
#include "sshare/tables/m_baseinfocfg.h"
#include "sshare/tables/m_itemcfg.h"

namespace national_day_test {
namespace {

using fish_national_day::NationalDayPlayer;
using module_test::number_of;
using namespace fish_protocols;

// The schedule's own database: SetUpTestSuite points both db_conf and schedule_writer() at it, so
// what open_schedule writes is what the schedule system reads.
constexpr const char* kConfDb = "national_day_conf";
constexpr time_t kDay = 24 * 3600;
constexpr int32_t kTicket = 79;
constexpr int32_t kCollection = 83;
constexpr int32_t kPrize = 5;
constexpr int32_t kBundle = 6;
// Local midnight of the fixed day. The module clock is set to noon of it, inside the span from one
// day before to five days after that open_schedule writes.
const time_t kToday = module_test::local_time(2026, 3, 10);

// bson_date counts milliseconds and time_t seconds; the value is widened before the multiplication
// so the product is made in 64 bits.
bson_date date_of(time_t t) { return bson_date{static_cast<int64_t>(t) * 1000}; }

std::vector<int32_t> ids_of(const google::protobuf::RepeatedField<int32_t>& list) {
  return std::vector<int32_t>(list.begin(), list.end());
}

// The shared ground of the tests. SetUp fills the tables, starts the game database's worker,
// writes the schedule and lets one heartbeat open the activity. A test then joins players, fires
// play events or dispatches packets, and calls pump() wherever a read or a store has to complete
// before it looks at the result. TearDown undoes all this, since the tables, the registry and the
// databases outlive a single test.
class NationalDayTest : public seating_test::SeatingTest {
 protected:
  static void SetUpTestSuite() {
    SeatingTest::SetUpTestSuite();
    module_test::ModuleWorld& w = module_test::ModuleWorld::get();
    db_conf::get_instance()->init(w.mongo().host_port(), kConfDb);
    schedule_writer().init(w.mongo().host_port(), kConfDb);
  }

  void SetUp() override {
    SeatingTest::SetUp();
    // A function-local static runs its initialiser once per process, so the writers and log
    // systems are set up by the first test and shared by the later ones.
    static const bool systems = [] {
      GlobalSysMgr::get_instance()->init();  // the statistics pump's writers
      plug_log_systems();
      return true;
    }();
    (void)systems;
    clock_ = std::make_unique<module_test::ScopedClock>(kToday + 12 * 3600);
    // Several tests count documents exactly, so the records and both statistics collections must
    // start empty.
    world.clear_game(tbl_national_day_activity);
    world.clear_log("pumpActivityLottery");
    world.clear_log("pumpActivityExchange");
    // Copies of the four tables, taken before any row below is changed; TearDown puts them back
    // for the tests that follow.
    lotteries_ = M_ActivityNationalDayDrawLottery::instance()->getMapData();
    exchanges_ = M_ActivitySetWord::instance()->getMapData();
    base_ = M_BaseInfoCFG::instance()->getMapData();
    items_ = M_ItemCFG::instance()->getMapData();
    for (int32_t item : {kTicket, kCollection, kPrize, kBundle}) {
      M_ItemCFGData row{};
      row.mItemId = item;
      // The 300 is what the exchange statistics add up: two bundles give an outlay of 600.
      row.mGoldValue = item == kBundle ? 300 : 1;
      row.mItemCategory = 4;  // a bag item
      row.mItemGame = 1;
      M_ItemCFG::instance()->getMapData()[item] = row;
    }
    // The numbers the tests calculate with: 2 tickets for a draw of type 1, 10 for type 2, and one
    // ticket for each 500 of shot gold.
    set_base("Guoqingchujichoujiangxiaohao", 2);
    set_base("Guoqinggaojichoujiangxiaohao", 10);
    set_base("Guoqingchoujiangfuka", 500);
    set_base("CollectionExchange", 1000);
    // Row 1 is the only row of type 1, so that draw has a certain outcome: item 5 listed twice, 1
    // and 2, together 3 pieces. Both rows of type 2 weigh 0, so nothing can be drawn from them.
    set_lottery({{1, 1, {kPrize, kPrize}, {1, 2}, 10}, {2, 2, {kPrize}, {9}, 0}, {3, 2, {kPrize}, {9}, 0}});
    set_exchanges({{1, 10, 3}, {2, 50, 3}, {3, 10, 3}});
    // The worker comes first so that the system made below finds it installed on the game
    // database. The heartbeat follows the schedule because the tests expect the open state only
    // after one.
    start_worker();
    open_schedule({fish_national_day::NationalDayActivitySys::kMainId});
    sys = restart();
    sys->heartbeat(0.1);
    ASSERT_TRUE(sys->isOpen());
  }
  void TearDown() override {
    // The system leaves the registry and is released while the worker still runs; the tables and
    // the clock go back only once nothing of the activity is left to use them.
    GlobalSysMgr::get_instance()->remove_sys(sys);
    sys.reset();
    stop_worker();
    M_ActivityNationalDayDrawLottery::instance()->getMapData() = lotteries_;
    M_ActivitySetWord::instance()->getMapData() = exchanges_;
    M_BaseInfoCFG::instance()->getMapData() = base_;
    M_ItemCFG::instance()->getMapData() = items_;
    clock_.reset();
    SeatingTest::TearDown();
  }

  // One row of the draw table. items and numbers pair up by position, so {5, 5} with {1, 2} means
  // one piece and then two pieces of item 5.
  struct lottery_row {
    int32_t id, type;
    std::vector<int> items, numbers;
    int32_t weight;
  };
  // One exchange row: cost is the number of kCollection items for one exchange, allowed the number
  // of exchanges a day.
  struct exchange_row {
    int32_t id, cost, allowed;
  };
  static void set_base(const char* key, int32_t value) {
    M_BaseInfoCFGData row{};
    row.mKey = key;
    row.mValue = value;
    M_BaseInfoCFG::instance()->getMapData()[key] = row;
  }
  static void set_lottery(const std::vector<lottery_row>& rows) {
    auto& table = M_ActivityNationalDayDrawLottery::instance()->getMapData();
    // The table is emptied first, so the rows passed in are the only ones a draw can meet.
    table.clear();
    for (const lottery_row& r : rows) {
      M_ActivityNationalDayDrawLotteryData row{};
      row.mID = r.id;
      row.mType = r.type;
      row.mItemId = r.items;
      row.mNumber = r.numbers;
      row.mWeight = r.weight;
      table[r.id] = row;
    }
  }
  static void set_exchanges(const std::vector<exchange_row>& rows) {
    auto& table = M_ActivitySetWord::instance()->getMapData();
    table.clear();
    for (const exchange_row& r : rows) {
      M_ActivitySetWordData row{};
      row.mID = r.id;
      row.mQuantityRequired = r.cost;
      row.mNumberOfExchanges = r.allowed;
      // Every row pays a single kBundle, so the bundles a player holds equal the exchanges made.
      row.mRewardList = {kBundle};
      row.mRewardCount = {1};
      table[r.id] = row;
    }
  }

  // One connection for the whole process, separate from db_conf; SetUpTestSuite must have
  // initialised it before the first open_schedule.
  static db_base& schedule_writer() {
    static db_base conf;
    return conf;
  }
  // The schedule holds the ids over today; the schedule system reads it.
  void open_schedule(const std::vector<int32_t>& ids) {
    (void)schedule_writer().clearTable(tbl_global_activity_cfg);
    // The table has just been cleared, so these ids replace the earlier schedule; an id left out
    // is closed once the system's next heartbeat has run.
    for (int32_t id : ids) {
      EXPECT_EQ(schedule_writer().insert(tbl_global_activity_cfg, bson_doc()
                                                                      .add("activityIds", id)
                                                                      .add("startTime", date_of(kToday - kDay))
                                                                      .add("endTime", date_of(kToday + 5 * kDay))),
                "");
    }
    // schedule_ belongs to one test, so SetUp's call takes this branch and a call from a test body
    // takes the other, which rereads the documents into the same object.
    if (!schedule_) {
      schedule_ = std::make_unique<OperationActivitySys>();
      schedule_->init();
      ASSERT_TRUE(schedule_->load());
    } else {
      schedule_->loadActivities();
    }
  }
  static boost::shared_ptr<NationalDayActivitySys> restart() {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    // An instance of the same type still registered is taken out first, so that the new one is the
    // one find_sys returns.
    if (auto old = systems.find_sys(NationalDayActivitySys::sys_type())) systems.remove_sys(old);
    auto made = boost::make_shared<NationalDayActivitySys>();
    systems.regedit_sys(made);
    made->init();
    return made;
  }

  void start_worker() {
    db_game* db = db_game::get_instance();
    worker_ = std::make_unique<db_worker>(*db);
    worker_->start();
    // The database keeps a bare pointer while worker_ owns the object, which is why stop_worker
    // clears the pointer before it destroys the worker.
    db->set_worker(worker_.get());
  }
  // Waits for the queued database work, then for up to 200 times 5 ms until waiting() is 0, and
  // last delivers the answers on the test's own thread. Until this call a joined player's record
  // has not arrived. A failed ASSERT leaves only this helper, not the test.
  void pump() {
    ASSERT_TRUE(worker_->settle_all(std::chrono::seconds(20)));
    for (int i = 0; i < 200 && worker_->waiting() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    worker_->pump();
  }
  // Does nothing without a worker. The database lets go of the pointer before the thread stops, so
  // no later call can reach a destroyed worker.
  void stop_worker() {
    if (!worker_) return;
    db_game::get_instance()->set_worker(nullptr);
    worker_->stop();
    worker_.reset();
  }

  // A player of the lobby whose record is read, holding the items.
  boost::shared_ptr<host::host_player> joined(int64_t id, const std::vector<std::pair<int32_t, int32_t>>& items = {}) {
    auto h = add(id);
    // The items are given before the pump, while the activity's record is still being read; the
    // tests look at both only after joined() returns.
    for (const auto& [item, count] : items) EXPECT_TRUE(player(id)->add_item(item, count, 5, ""));
    pump();
    return h;
  }
  // Fires the event directly with the rules of room 1, so the player need not sit in a room. The
  // rules are fetched anew for each shot, which lets a test change the room's row between two
  // shots.
  void shoot(int64_t id, int32_t gold) {
    const play::room_rules_set rules = play::rules_of_room(1);
    play::fire(play::shot_fired{*player(id), gold, rules});
  }
  bson_doc stored(int32_t id) {
    const auto docs = world.game_docs(tbl_national_day_activity, NationalDayPlayer::query_of(id));
    // Anything but exactly one document gives an empty one, so a missing and a doubled record both
    // show up as absent fields.
    return docs.size() == 1 ? docs.front() : bson_doc();
  }
  // Returns every notice sent to the player so far, not just the newest, so the expected sizes
  // grow within a test.
  std::vector<packetl2c_activity_item_change> notices(int64_t id) {
    return proc_test::replies<packetl2c_activity_item_change>(*host.find_player(id));
  }

  // Dispatches the request (true expected) and returns the replies of type R it brought.
  template <class R, class M>
  std::vector<R> ask(const boost::shared_ptr<host::host_player>& h, const boost::shared_ptr<M>& msg) {
    // The host player keeps all its replies; the count before the request marks where the new ones
    // begin.
    const std::size_t before = proc_test::replies<R>(*h).size();
    EXPECT_TRUE(proc_test::request<M>(h, msg));
    std::vector<R> all = proc_test::replies<R>(*h);
    return std::vector<R>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  }
  template <class R, class M>
  R answer(const boost::shared_ptr<host::host_player>& h, const boost::shared_ptr<M>& msg) {
    const std::vector<R> got = ask<R>(h, msg);
    EXPECT_EQ(got.size(), 1u) << "one reply";
    // Without a reply an empty message is returned after the failed check, since back() on an
    // empty vector is undefined.
    return got.empty() ? R() : got.back();
  }
  static boost::shared_ptr<packetc2l_Nd_start_Lottery> draw(int32_t type) {
    auto msg = boost::make_shared<packetc2l_Nd_start_Lottery>();
    // The request's time field carries the lottery type, and the reply is expected to repeat it.
    msg->set_time(type);
    return msg;
  }
  // Type 1 exchanges the one row named by id; type 0 goes through all rows, and the tests then
  // pass 0 as the id.
  static boost::shared_ptr<packetc2l_Nd_item_exchange> exchange(int32_t type, int32_t id) {
    auto msg = boost::make_shared<packetc2l_Nd_item_exchange>();
    msg->set_type(type);
    msg->set_exchangeid(id);
    return msg;
  }

  std::unique_ptr<module_test::ScopedClock> clock_;
  std::unique_ptr<OperationActivitySys> schedule_;
  // Shared with the registry: a test can remove the system there and still hold it here to
  // register it again.
  boost::shared_ptr<NationalDayActivitySys> sys;
  std::unique_ptr<db_worker> worker_;
  M_ActivityNationalDayDrawLottery::MapData lotteries_;
  M_ActivitySetWord::MapData exchanges_;
  M_BaseInfoCFG::MapData base_;
  M_ItemCFG::MapData items_;
};

// ---- earnings --------------------------------------------------------------------------

TEST_F(NationalDayTest, ShotGoldEarnsTicketsPerStepOutsideRoomTypeTwoUnder190720) {
  // The record must be stored before the player joins, because joining starts the read. 950
  // already lies past one step of 500 and 1050 past two, so the first shot earns one ticket.
  world.put_game_doc(tbl_national_day_activity, bson_doc().add("player_id", 8101).add("consumeCount", 950));
  joined(8101);
  ASSERT_EQ(lobby->join_room(8101, 1, 0), 1);
  shoot(8101, 100);
  auto got = notices(8101);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].itemid(), kTicket);
  EXPECT_EQ(got[0].itemcount(), 1) << "950 -> 1050 passes one step of 500";
  EXPECT_EQ(player(8101)->get_item_count(kTicket), 1);
  shoot(8101, 1200);
  got = notices(8101);
  ASSERT_EQ(got.size(), 2u);
  // 2250 holds four steps and 1050 two, so two tickets come in a single notice.
  EXPECT_EQ(got[1].itemcount(), 2) << "1050 -> 2250";
  EXPECT_EQ(sys->findPlayer(8101)->consumeCount->get(), 2250);

  // A reference into the live table, which SetUp does not save, so the type is put back by hand
  // straight after the shot. Counted, the 5000 would have brought ten tickets, from 4 steps to 14.
  Fish_RoomCFGData& room = Fish_RoomCFG::instance()->getMapData().at(1);
  const int32_t type = room.mRoomType;
  room.mRoomType = 2;
  shoot(8101, 5000);
  room.mRoomType = type;
  EXPECT_EQ(notices(8101).size(), 2u) << "a RoomType-2 shot earns nothing";
  EXPECT_EQ(sys->findPlayer(8101)->consumeCount->get(), 2250);
}

// 950 and 1200 make 2150, which is four steps against the one already passed: three tickets, sent
// as one notice with a count of 3.
TEST_F(NationalDayTest, ThreeTicketsInOneNoticeFrom950) {
  world.put_game_doc(tbl_national_day_activity, bson_doc().add("player_id", 8151).add("consumeCount", 950));
  joined(8151);
  shoot(8151, 1200);
  const auto got = notices(8151);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].itemcount(), 3);
  EXPECT_EQ(player(8151)->get_item_count(kTicket), 3);
}

TEST_F(NationalDayTest, AShotBeforeTheRecordIsReadCountsOnceItComes) {
  world.put_game_doc(tbl_national_day_activity, bson_doc().add("player_id", 8201).add("consumeCount", 950));
  // Only add(), without a pump, so the read stays open. The shot is kept and later counted on top
  // of the stored 950; counted from zero, its 100 would reach no step.
  add(8201);
  shoot(8201, 100);
  EXPECT_TRUE(notices(8201).empty()) << "the record is still being read";
  pump();
  const auto got = notices(8201);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].itemcount(), 1);
  EXPECT_EQ(sys->findPlayer(8201)->consumeCount->get(), 1050);
}

TEST_F(NationalDayTest, Under190721ShotsEarnNothingWhileDrawsWork) {
  open_schedule({fish_national_day::NationalDayActivitySys::kSecondId});
  sys->heartbeat(0.1);
  ASSERT_TRUE(sys->isOpen());
  EXPECT_EQ(sys->currentActivityId(), fish_national_day::NationalDayActivitySys::kSecondId);
  auto h = joined(8301, {{kTicket, 2}});
  // Under 190720 this shot would earn ten tickets; here neither a notice nor the counter follows,
  // and the draw below is paid from the two tickets given at joining.
  shoot(8301, 5000);
  EXPECT_TRUE(notices(8301).empty());
  EXPECT_EQ(sys->findPlayer(8301)->consumeCount->get(), 0);
  EXPECT_EQ(answer<packetl2c_Nd_start_Lottery_result>(h, draw(1)).result(), 1);
}

// ---- draws -----------------------------------------------------------------------------

TEST_F(NationalDayTest, ADrawTakesItsTicketsPaysItsRowAddedUpAndIsCounted) {
  struct draw_case {
    int32_t type;
    int32_t tickets;
    int32_t result;
    std::vector<int32_t> ids;
    int32_t tickets_left;
  };
  // Result 86 means too few tickets, 1 a paid draw and 2 a lottery that cannot be drawn. The last
  // two cases hold 50 tickets, more than any draw costs, so their refusal cannot come from the
  // price.
  const draw_case cases[] = {
      {1, 1, 86, {}, 1},   // one too few: kept
      {1, 2, 1, {1}, 0},   // exactly enough
      {3, 50, 2, {}, 50},  // no such lottery
      {2, 50, 2, {}, 50},  // every row of weight 0: nothing taken
  };
  // Raised before each use, so the cases run as players 8401 to 8404 and the only paid draw
  // belongs to 8402, the id looked up below.
  int64_t id = 8400;
  for (const draw_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.tickets));
    auto h = joined(++id, {{kTicket, c.tickets}});
    const auto reply = answer<packetl2c_Nd_start_Lottery_result>(h, draw(c.type));
    EXPECT_EQ(reply.result(), c.result);
    EXPECT_EQ(reply.time(), c.type);
    EXPECT_EQ(ids_of(reply.rewardid()), c.ids);
    EXPECT_EQ(player(id)->get_item_count(kTicket), c.tickets_left);
    EXPECT_EQ(player(id)->get_item_count(kPrize), c.result == 1 ? 3 : 0) << "item 5 of 1 and 2 as one";
  }
  const auto counted = world.log_docs("pumpActivityLottery", bson_doc().add("playerId", 8402));
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(number_of(counted[0], "activityId"), 190720);
  // The statistics hold one field per item with its amounts added up, as the player's bag does: 1
  // and 2 give 3.
  EXPECT_EQ(number_of(counted[0], "item_5"), 3);
  EXPECT_EQ(world.log_docs("pumpActivityLottery").size(), 1u) << "refusals are not counted";
}

TEST_F(NationalDayTest, WithoutAGamePlayerTheDrawAndTheExchangesAreRefused) {
  // Built directly instead of through add(), so no game player exists behind this host player.
  auto h = boost::make_shared<host::host_player>(8501, "p8501");
  EXPECT_EQ(answer<packetl2c_Nd_start_Lottery_result>(h, draw(1)).result(), 2);
  const auto single = answer<packetl2c_Nd_item_exchange_result>(h, exchange(1, 2));
  EXPECT_EQ(single.result(), 2);
  EXPECT_EQ(ids_of(single.exchangeids()), std::vector<int32_t>{2});
  // Exchanging all rows is refused with 0 where a single row gets 2, and none of the three
  // requests leaves a record behind.
  EXPECT_EQ(answer<packetl2c_Nd_item_exchange_result>(h, exchange(0, 0)).result(), 0);
  EXPECT_FALSE(sys->findPlayer(8501));
}

// ---- exchanges -------------------------------------------------------------------------

TEST_F(NationalDayTest, AnExchangeIsLimitedADayAndTheResetEmptiesTheCountsForGood) {
  set_exchanges({{1, 5, 2}});
  auto h = joined(8601, {{kCollection, 100}});
  // An unknown row is refused with 2, and the reply still names the id that was asked for.
  const auto missing = answer<packetl2c_Nd_item_exchange_result>(h, exchange(1, 99));
  EXPECT_EQ(missing.result(), 2);
  EXPECT_EQ(ids_of(missing.exchangeids()), std::vector<int32_t>{99});
  // The third request meets the limit of two a day. The player still holds 90 of the 100 items at
  // a cost of 5, so 72 stands for the limit, not for the price.
  for (int32_t expected : {1, 1, 72}) {
    const auto reply = answer<packetl2c_Nd_item_exchange_result>(h, exchange(1, 1));
    EXPECT_EQ(reply.result(), expected);
    EXPECT_EQ(ids_of(reply.exchangeids()), std::vector<int32_t>{1});
  }
  EXPECT_EQ(player(8601)->get_item_count(kCollection), 90);
  EXPECT_EQ(player(8601)->get_item_count(kBundle), 2);
  const auto counted = world.log_docs("pumpActivityExchange", bson_doc().add("playerId", 8601));
  // Both exchanges share one document: field "1" counts those of row 1, and outlay is 2 bundles of
  // 300.
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(number_of(counted[0], "1"), 2);
  EXPECT_EQ(number_of(counted[0], "outlay"), 600);

  player(8601)->daily_reset(true);
  EXPECT_EQ(sys->findPlayer(8601)->exchangeCount(1), 0);
  lobby->player_leave(8601);
  // Leaving the lobby does not fire this event here, so the test does; the pump then carries out
  // the store before the document is read.
  play::fire(play::player_left{8601});  // as the host fires it
  pump();
  EXPECT_FALSE(sys->findPlayer(8601));
  const bson_doc doc = stored(8601);
  // The list must be present and empty. If a store left out an empty list, the old counts would
  // stay in the database and return at the next login.
  ASSERT_TRUE(doc.has_field("exchangeCountList"));
  EXPECT_EQ(doc.get("exchangeCountList")->sub_doc().elements().size(), 0u);
  auto again = joined(8601);
  EXPECT_EQ(sys->findPlayer(8601)->exchangeCount(1), 0) << "empty after a re-login";
  // No items were given at this second joining, so the cost of 5 is met from what the player
  // already held.
  EXPECT_EQ(answer<packetl2c_Nd_item_exchange_result>(again, exchange(1, 1)).result(), 1);
}

TEST_F(NationalDayTest, ExchangingEveryRowGoesFromTheHighestIdDown) {
  set_exchanges({{1, 10, 3}, {2, 50, 3}, {3, 10, 3}});
  // From 45, row 3 is taken three times up to its limit and leaves 15, row 2 costs 50 and is
  // passed over, and row 1 fits once and leaves 5. Starting at the lowest id would give 1, 1, 1, 3
  // instead.
  auto h = joined(8701, {{kCollection, 45}});
  const auto reply = answer<packetl2c_Nd_item_exchange_result>(h, exchange(0, 0));
  EXPECT_EQ(reply.result(), 1);
  EXPECT_EQ(ids_of(reply.exchangeids()), (std::vector<int32_t>{3, 3, 3, 1}));
  EXPECT_EQ(player(8701)->get_item_count(kCollection), 5);
  // Row 3 is used up and 5 items pay for no other row, yet the answer is still 1, with an empty
  // list.
  const auto none = answer<packetl2c_Nd_item_exchange_result>(h, exchange(0, 0));
  EXPECT_EQ(none.result(), 1);
  EXPECT_EQ(none.exchangeids_size(), 0);
}

TEST_F(NationalDayTest, AnExchangeWhileClosedGetsItsOneReplyAfterTheRead) {
  open_schedule({200000});
  sys->heartbeat(0.1);
  ASSERT_FALSE(sys->isOpen());
  // The 7 marks the stored record: finding it at the end shows that the exchange worked on what
  // was read and not on a fresh record.
  world.put_game_doc(tbl_national_day_activity, bson_doc().add("player_id", 8801).add("rechargeValue", 7));
  auto h = add(8801);
  ASSERT_TRUE(player(8801)->add_item(kCollection, 10, 5, ""));
  EXPECT_TRUE(ask<packetl2c_Nd_item_exchange_result>(h, exchange(1, 1)).empty()) << "the record is being read";
  pump();
  const auto got = proc_test::replies<packetl2c_Nd_item_exchange_result>(*h);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].result(), 1);
  EXPECT_EQ(sys->findPlayer(8801)->rechargeValue->get(), 7) << "on the stored record";
}

// ---- information -----------------------------------------------------------------------

TEST_F(NationalDayTest, TheInformationListsEveryExchangeRowAndZerosWithoutARecord) {
  // 100 items pay for exactly two exchanges of row 2 at 50 each.
  auto h = joined(8901, {{kCollection, 100}});
  ASSERT_EQ(answer<packetl2c_Nd_item_exchange_result>(h, exchange(1, 2)).result(), 1);
  ASSERT_EQ(answer<packetl2c_Nd_item_exchange_result>(h, exchange(1, 2)).result(), 1);
  shoot(8901, 300);
  const auto info = answer<packetl2c_Nd_get_activity_info_result>(h, boost::make_shared<packetc2l_Nd_get_activity_info>());
  // The counts follow the row ids, with a zero for each row not yet used. The 300 of shot gold
  // appears as outlay although it is below one ticket step.
  EXPECT_EQ(ids_of(info.exchangecountlist()), (std::vector<int32_t>{0, 2, 0}));
  EXPECT_EQ(info.outlay(), 300);
  EXPECT_EQ(info.recharge(), 0);
  EXPECT_EQ(info.lotterycount(), 0);

  // A host player without a game player is answered too, and the list still has one zero per
  // exchange row.
  auto stranger = boost::make_shared<host::host_player>(8902, "p8902");
  const auto zeros =
      answer<packetl2c_Nd_get_activity_info_result>(stranger, boost::make_shared<packetc2l_Nd_get_activity_info>());
  EXPECT_EQ(ids_of(zeros.exchangecountlist()), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(zeros.outlay(), 0);
  EXPECT_EQ(zeros.recharge(), 0);
}

TEST_F(NationalDayTest, TheOverviewEventIsAnsweredFor190720OpenOrNot) {
  auto h = joined(9001);
  const auto infos = [&] { return proc_test::replies<packetl2c_Nd_get_activity_info_result>(*h).size(); };
  struct asked_case {
    bool open;
    int32_t activity_id;
    int times;
    std::size_t replies;
  };
  // The open cases have to come first: the loop closes the activity at the first closed case and
  // does not open it again.
  const asked_case cases[] = {{true, 190720, 1, 1}, {true, 200000, 1, 0}, {true, 190720, 2, 2},
                              {false, 190720, 1, 1}, {false, 0, 1, 0}};
  for (const asked_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.activity_id) + (c.open ? " open" : " closed"));
    if (!c.open && sys->isOpen()) {
      open_schedule({200000});
      sys->heartbeat(0.1);
      ASSERT_FALSE(sys->isOpen());
    }
    const std::size_t before = infos();
    // Each firing is answered by itself, so asking twice brings two replies.
    for (int i = 0; i < c.times; ++i) play::fire(play::activity_info_asked{h.get(), c.activity_id});
    EXPECT_EQ(infos() - before, c.replies);
  }
}

// ---- stores and closing ----------------------------------------------------------------

TEST_F(NationalDayTest, ThePeriodicStoreRunsPastThirtySecondsAndClosingStoresAndForgets) {
  joined(9101);
  shoot(9101, 700);
  // The beats add up to 30.0 and then 30.1, and the store needs more than 30.0. The pump between
  // them completes any store already begun, so the missing field shows that none was.
  sys->heartbeat(29.9);
  sys->heartbeat(0.1);  // exactly 30.0
  pump();
  EXPECT_FALSE(stored(9101).has_field("consumeCount")) << "not at exactly 30.0";
  sys->heartbeat(0.1);
  pump();
  const bson_doc doc = stored(9101);
  EXPECT_EQ(number_of(doc, "consumeCount"), 700);
  EXPECT_EQ(number_of(doc, "player_id"), 9101);
  EXPECT_GT(number_of(doc, "playTime"), 29.9) << "counted at every heartbeat";

  // This gold is too recent for the periodic store, so the 800 found later can only have been
  // written by the closing.
  shoot(9101, 100);
  EXPECT_EQ(sys->openSubscriptions(), 5u);
  open_schedule({200000});
  sys->heartbeat(0.1);
  pump();
  EXPECT_FALSE(sys->isOpen());
  EXPECT_EQ(number_of(stored(9101), "consumeCount"), 800) << "stored at closing";
  EXPECT_EQ(sys->cachedRecords(), 0u);
  EXPECT_EQ(sys->openSubscriptions(), 0u);
  // With all five subscriptions gone, the shot must not create a record again.
  shoot(9101, 5000);
  EXPECT_EQ(sys->cachedRecords(), 0u) << "no longer heard";
}

// ---- the packet families ---------------------------------------------------------------

TEST_F(NationalDayTest, TheFamilyIsListedInOrderAndTheSummerDayRequestsAreAnsweredWithNothing) {
  std::vector<int> listed;
  for (const packet_line& line : national_day_activity_packet_lines()) listed.push_back(line.packet_id);
  // Compared as a whole, so a change of order fails as surely as a missing or an added packet.
  EXPECT_EQ(listed, (std::vector<int>{16172, 10177, 16170, 10178, 16171, 10190, 16184, 10188, 16182, 10189, 16183}));
  const auto declared = std::find_if(module_features().begin(), module_features().end(),
                                     [](const feature* f) { return std::string(f->name) == "national_day_activity"; });
  ASSERT_NE(declared, module_features().end());
  // Compares the function's address: the feature has to hand out the very list checked above, not
  // another with the same content.
  EXPECT_EQ((*declared)->packets, &national_day_activity_packet_lines);

  auto h = joined(9201);
  const std::size_t before = h->sent().size();
  EXPECT_TRUE(proc_test::request(h, boost::make_shared<packetc2l_start_Sd_Lottery>()));
  EXPECT_TRUE(proc_test::request(h, boost::make_shared<packetc2l_Sd_item_exchange>()));
  EXPECT_EQ(h->sent().size(), before);
}

TEST_F(NationalDayTest, WithoutTheSystemEveryRequestIsOneRecordNoReplyAndFalse) {
  auto h = joined(9301);
  // The registry drops the system but the sys member keeps it alive; it is registered again at the
  // end so that TearDown finds it in place.
  GlobalSysMgr::get_instance()->remove_sys(sys);
  const boost::shared_ptr<google::protobuf::Message> requests[] = {
      boost::make_shared<packetc2l_Nd_get_activity_info>(), draw(1), exchange(1, 1)};
  for (const auto& msg : requests) {
    SCOPED_TRACE(msg->GetDescriptor()->name());
    ServerRecords records;
    const std::size_t before = h->sent().size();
    // The requests are held as plain messages, so the id is read by reflection from the packet_id
    // field to find the matching factory.
    const int id = msg->GetReflection()->GetEnumValue(*msg, msg->GetDescriptor()->FindFieldByName("packet_id"));
    boost::shared_ptr<factory_base> factory = packet_manager::get_instance()->find_factory(id);
    ASSERT_TRUE(factory);
    // Dispatched on the factory itself, because ask() and answer() expect true.
    EXPECT_FALSE(factory->dispatch(boost::shared_ptr<void>(), h, msg));
    EXPECT_EQ(h->sent().size(), before) << "no reply";
    ASSERT_EQ(records.records().size(), 1u);
    EXPECT_EQ(records.records()[0].severity, 3);
    EXPECT_EQ(records.records()[0].text, "system 22 is absent");
  }
  GlobalSysMgr::get_instance()->regedit_sys(sys);
}

// A handler for std::exception by reference does not catch a pointer, so this form needs its own
// handling, and whoever catches it has to delete the object.
void throw_pointer(play::statistics&) { throw new std::runtime_error("thrown as a pointer"); }
void throw_value(play::statistics&) { throw std::out_of_range("thrown by value"); }

// The draw's statistics are its last step before the reply: a subscriber that throws there
// stands for a system that throws.
TEST_F(NationalDayTest, AThrowingSystemSendsNoReplyWritesOneRecordAndAnswersFalse) {
  struct throw_case {
    const char* name;
    void (*thrower)(play::statistics&);
    const char* text;
  };
  const throw_case cases[] = {
      {"a pointer", &throw_pointer, "thrown as a pointer"},
      {"std::out_of_range by value", &throw_value, "thrown by value"},
  };
  // Each case gets its own player with the two tickets a type 1 draw costs, so the draw reaches
  // the statistics where the subscriber throws.
  int64_t id = 9400;
  for (const throw_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = joined(++id, {{kTicket, 2}});
    // Held for one pass of the loop only, so the second case hears its own thrower and not the
    // first one's as well.
    play::subscription throwing = play::subscribe(c.thrower);
    ServerRecords records;
    const auto msg = draw(1);
    const std::size_t before = h->sent().size();
    const int packet = msg->GetReflection()->GetEnumValue(*msg, msg->GetDescriptor()->FindFieldByName("packet_id"));
    boost::shared_ptr<factory_base> factory = packet_manager::get_instance()->find_factory(packet);
    ASSERT_TRUE(factory);
    EXPECT_FALSE(factory->dispatch(boost::shared_ptr<void>(), h, msg));
    EXPECT_EQ(h->sent().size(), before) << "no reply";
    ASSERT_EQ(records.records().size(), 1u);
    EXPECT_EQ(records.records()[0].severity, 3);
    // Both forms must leave the exception's own text in the record, whichever way it was thrown.
    EXPECT_EQ(records.records()[0].text, c.text);
  }
}

}  // namespace
}  // namespace national_day_test

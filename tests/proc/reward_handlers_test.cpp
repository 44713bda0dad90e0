// The reward and lottery handlers through the registry at real tables: what each passes
// to the player or to its manager, the replies built from the answer, the requests whose
// manager answers (or refuses in silence), and the frame's answers for an unbound host
// player and a missing system.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/player/benefits_mgr.h"
#include "game_brinemor/player/drop_rate_mgr.h"
#include "game_brinemor/systems/red_envelope/red_envelope_mgr.h"
#include "game_brinemor/systems/mini_games/dice_game_mgr.h"
#include "game_brinemor/systems/mini_games/egg_treasure_mgr.h"
#include "game_brinemor/systems/mini_games/flood_dragon_fly_mgr.h"
#include "game_brinemor/systems/mini_games/mysterious_shell_mgr.h"
#include "game_brinemor/systems/mini_games/treasure_bowl_mgr.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_jukuneggcfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "play_fixture.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_rechangecfg.h"
#include "host/host_records.h"

namespace play_test {
namespace reward_handlers_test {

namespace fp = fish_protocols;
using proc_test::replies;
using proc_test::request;

constexpr int32_t kAdGold = 500;
constexpr int32_t kAdTimes = 3;
// The item row that leads to the next-day gift: its parameter names row kGiftRow of the recharge
// table, which holds the gold.
constexpr int32_t kItemTomorrowGift = 72;
constexpr int32_t kGiftRow = 9001;
constexpr int32_t kGiftGold = 300;

template <class M>
boost::shared_ptr<M> make() {
  return boost::make_shared<M>();
}

// Replaces the player's system of Recording's type id with a new Recording.
template <class Recording>
boost::shared_ptr<Recording> install(fish_space::logic_player& p) {
  auto recording = boost::make_shared<Recording>();
  // The old system goes first because both share one type id. Once the recording is registered, a
  // lookup by that type finds it, and the returned pointer lets the test change its answers and
  // read its calls while the player uses it.
  p.remove_sys(p.find_sys(Recording::sys_type()));
  p.regedit_sys(recording);
  return recording;
}

// Stands in for the alms manager: it stores the flag the handler passed and returns whatever the
// test put in answer, so no alms rule or waiting time plays a part.
class recording_alms final : public BenefitsMgr {
 public:
  int receiveAlms(bool doubled) override {
    calls.push_back(doubled);
    return answer;
  }
  std::vector<bool> calls;
  int answer = 1;
};

// Records the order of the handler's two calls and plays back a prepared result, index and list.
class recording_envelopes final : public RedEnvelopeMgr {
 public:
  int receiveReward(int32_t& rewardIndex) override {
    calls.push_back("reward");
    // With given_index 0 the argument is left alone, so the reply then shows the value the handler
    // itself started with.
    if (given_index != 0) rewardIndex = given_index;
    return answer;
  }
  int fillRedEnvelopeInfo(std::vector<envelope_info>& out) override {
    calls.push_back("fill");
    // Appends instead of assigning, so an entry the handler had already put in the list would show
    // up in the reply and fail the comparison.
    out.insert(out.end(), rooms.begin(), rooms.end());
    return 1;
  }
  std::vector<std::string> calls;
  int answer = 1;
  int32_t given_index = 0;
  std::vector<envelope_info> rooms;
};

// The managers that answer for themselves, each writing its call into one shared log
// and answering 2 as a refusal would.
using call_log = std::vector<std::string>;
// Points at the running test's calls_ from SetUp to TearDown and is null otherwise. note() doesn't
// check it, so the recording managers may be called only in between.
call_log* g_calls = nullptr;
void note(std::string call) { g_calls->push_back(std::move(call)); }

class recording_drops final : public DropRateMgr {
 public:
  void sendDropRate() override { note("sendDropRate"); }
};
// Writes both arguments into the line: "shell 3 reply" proves that the request's index arrived and
// that the manager was asked to send the reply itself.
class recording_shell final : public MysteriousShellMgr {
 public:
  int lottery(int32_t index, bool send_reply) override {
    note("shell " + std::to_string(index) + (send_reply ? " reply" : " silent"));
    return 2;
  }
};
// This lottery takes no argument, so the index 4 in the bowl's request leaves no trace in the log.
class recording_bowl final : public TreasureBowlMgr {
 public:
  int lottery() override {
    note("bowl");
    return 2;
  }
};

// A request of each handler, dispatched on a host player; the system it asks (0: the
// player itself).
struct handled_request {
  const char* name;
  uint16_t system;
  std::function<bool(const boost::shared_ptr<host::host_player>&)> send;
};

// The function holds a share of the message, so it may be called after the local pointer is gone,
// and more than once: the last test sends one message to two host players.
template <class M>
std::function<bool(const boost::shared_ptr<host::host_player>&)> sending(boost::shared_ptr<M> msg) {
  return [msg](const boost::shared_ptr<host::host_player>& host) { return request(host, msg); };
}

// Builds new messages on each call, so tests can't disturb each other through them. The names are
// keys: tests pick their rows by comparing these strings, and a renamed row would drop out of a
// test without failing it.
std::vector<handled_request> every_request() {
  auto alms = make<fp::packet_c2l_benefits>();
  alms->set_double_(true);
  auto ad = make<fp::packetc2l_play_ad_reward>();
  ad->set_double_(true);
  auto shell = make<fp::packetc2l_req_lottery_mysterous_shell>();
  shell->set_index(3);
  auto dice = make<fp::packetc2l_req_lottery_dice_game>();
  dice->set_optype(1);
  auto egg = make<fp::packetc2l_egg_treasure_lottery>();
  egg->set_index(2);
  auto bowl = make<fp::packetc2l_treasure_bowl_lottery>();
  bowl->set_index(4);
  return {
      {"alms", BenefitsMgr::sys_type(), sending(alms)},
      {"advertisement", 0, sending(ad)},
      {"red envelope", RedEnvelopeMgr::sys_type(), sending(make<fp::packetc2l_receive_redpacket_reward>())},
      {"next-day gift", 0, sending(make<fp::packetc2l_receive_tommorrow_reward>())},
      {"drop rate", DropRateMgr::sys_type(), sending(make<fp::packetc2l_req_drop_rate>())},
      {"shell", MysteriousShellMgr::sys_type(), sending(shell)},
      {"dice", DiceGameMgr::sys_type(), sending(dice)},
      {"egg", EggTreasureMgr::sys_type(), sending(egg)},
      {"bowl", TreasureBowlMgr::sys_type(), sending(bowl)},
      {"dragon", FloodDragonFlyMgr::sys_type(), sending(make<fp::packetc2l_flood_dragon_fly_lottery>())},
  };
}

// The play world with rooms 2 and 4 holding red envelopes (two gears each), the
// advertisement reward (500 gold, three a day) and the next-day gift (300 gold).
class RewardTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    for (int room : {kMediumRoom, kFixedRoom}) {
      // The table hands out const rows, but the test needs envelopes in these two rooms, so the
      // shared row is changed in place. Its old values are stored before the change for TearDown
      // to put back.
      auto* row = const_cast<Fish_RoomCFGData*>(Fish_RoomCFG::instance()->getData(room));
      // A failed ASSERT returns from SetUp at once, so a missing room row is reported here instead
      // of being written through a null pointer.
      ASSERT_NE(row, nullptr) << room;
      kept_rooms_.emplace_back(row, std::make_pair(row->mRedPackage, row->mRedQuantity));
      row->mRedPackage = 1;
      row->mRedQuantity = {100, 200};
    }
    auto& info = Fish_BaseInfo::instance()->getMapData();
    info["WatchVideo1"] = {"WatchVideo1", kAdGold};
    info["WatchVideo2"] = {"WatchVideo2", kAdTimes};
    // The gift is found in two steps: item 72 has 9001 as its parameter, and row 9001 of the
    // recharge table gives 300 of item 1. The gift test sees these 300 arrive as gold.
    M_ItemCFGData gift_item;
    gift_item.mItemId = kItemTomorrowGift;
    gift_item.mItemCategory = 25;
    gift_item.mItemGame = 1;
    gift_item.mParameter = {kGiftRow};
    M_ItemCFG::instance()->getMapData()[kItemTomorrowGift] = gift_item;
    M_RechangeCFGData gift;
    gift.mID = kGiftRow;
    gift.mItemID = {1};
    gift.mItemCount = {kGiftGold};
    M_RechangeCFG::instance()->getMapData()[kGiftRow] = gift;
    // From here on the recording managers may write; see g_calls.
    g_calls = &calls_;
  }
  void TearDown() override {
    // Cut before the base class tears the world down, as calls_ belongs to this fixture and goes
    // away with it.
    g_calls = nullptr;
    PlayTest::TearDown();
    for (auto& [row, kept] : kept_rooms_) {
      row->mRedPackage = kept.first;
      row->mRedQuantity = kept.second;
    }
  }

  // The log shared by the recording drop, shell and bowl managers. Tests clear it before a request
  // to see that request's calls alone.
  call_log calls_;

 private:
  // The changed rows, each with its earlier mRedPackage and mRedQuantity.
  std::vector<std::pair<Fish_RoomCFGData*, std::pair<int32_t, std::vector<int32_t>>>> kept_rooms_;
};

TEST_F(RewardTest, TheAlmsPassTheirDoubleOnAndAnswerOnlyTheResult) {
  struct alms_case {
    const char* name;
    // An int rather than a bool, because a request without the field must be told apart from one
    // that says false. Both reach the manager as false.
    int doubled;  // -1: not in the request
    int answer;
    bool passed;
  };
  const alms_case cases[] = {
      {"double true", 1, 1, true},
      {"double false", 0, 19, false},
      {"double omitted", -1, 20, false},
      {"mode without alms", 1, 0, true},
  };
  auto host_player = seat(1001);
  auto alms = install<recording_alms>(*player(1001));
  for (const alms_case& c : cases) {
    alms->calls.clear();
    alms->answer = c.answer;
    auto msg = make<fp::packet_c2l_benefits>();
    if (c.doubled >= 0) msg->set_double_(c.doubled == 1);
    // The replies pile up over the cases for the one host player, so each case checks for exactly
    // one more than before and reads the last.
    const std::size_t before = replies<fp::packet_l2c_benefits_result>(*host_player).size();
    EXPECT_TRUE(request(host_player, msg)) << c.name;
    // Compares the whole list, so a second call to the manager would fail as well as a wrong flag.
    EXPECT_EQ(alms->calls, std::vector<bool>{c.passed}) << c.name;
    const auto got = replies<fp::packet_l2c_benefits_result>(*host_player);
    ASSERT_EQ(got.size(), before + 1) << c.name;
    EXPECT_EQ(got.back().result(), c.answer) << c.name;
    EXPECT_FALSE(got.back().has_double_()) << "the request's double is not echoed: " << c.name;
  }
}

TEST_F(RewardTest, TheAdvertisementRewardIgnoresDoubleAndStopsAtTheDaysLimit) {
  world.clear_log("pumpPlayAd");
  // One player for each value of double, so both start the day with no advertisement watched.
  for (const bool doubled : {true, false}) {
    const int64_t id = doubled ? 1001 : 1002;
    auto host_player = seat(id, kPlayRoom, 10000);
    auto p = player(id);
    const int64_t gold = p->get_gold();
    std::vector<int32_t> results;
    // One request more than the day allows. The first three answer 1 and pay 500 each, 1500 in
    // all; the fourth answers 19 and pays nothing, whether double was true or false.
    for (int i = 0; i < kAdTimes + 1; ++i) {
      auto msg = make<fp::packetc2l_play_ad_reward>();
      msg->set_double_(doubled);
      EXPECT_TRUE(request(host_player, msg)) << doubled;
    }
    for (const auto& r : replies<fp::packetl2c_play_ad_reward_result>(*host_player)) {
      results.push_back(r.result());
      EXPECT_FALSE(r.has_double_()) << doubled;
    }
    EXPECT_EQ(results, (std::vector<int32_t>{1, 1, 1, 19})) << doubled;
    EXPECT_EQ(p->get_gold(), gold + kAdTimes * kAdGold) << "never twice the reward: " << doubled;
    EXPECT_EQ(p->DailyAdTimes().get(), kAdTimes) << doubled;

    // One day record per player: the day and the player as its key, the rewards received.
    const std::vector<bson_doc> ads = world.log_docs("pumpPlayAd", bson_doc().add("playerId", static_cast<int>(id)));
    ASSERT_EQ(ads.size(), 1u) << doubled;
    std::vector<std::pair<std::string, bson_type_t>> fields;
    for (const bson_elem& elem : ads[0].elements()) {
      // The record's _id is left out, as its value says nothing about the reward. The remaining
      // fields are compared by name, type and order, so an added field or a changed number type
      // fails here.
      if (elem.key() != "_id") fields.emplace_back(std::string(elem.key()), elem.type());
    }
    const std::vector<std::pair<std::string, bson_type_t>> want = {
        {"genTime", BSON_TYPE_DATE_TIME}, {"playerId", BSON_TYPE_INT32}, {"playCount", BSON_TYPE_INT32}};
    EXPECT_EQ(fields, want) << doubled;
    // The day's start is in seconds and the stored date in milliseconds. The cast comes before the
    // multiplication so that the product is computed in 64 bits.
    EXPECT_EQ(ads[0].get("genTime")->date_ms(), static_cast<int64_t>(ToolHelper::get_instance()->getTodayZeroTime()) * 1000);
    EXPECT_EQ(module_test::number_of(ads[0], "playCount"), kAdTimes) << "the refused fourth is not counted";
  }
}

TEST_F(RewardTest, TheRedEnvelopeAnswerCarriesTheResultTheIndexAndTheListAfterTheReward) {
  using info = RedEnvelopeMgr::envelope_info;
  struct envelope_case {
    const char* name;
    // False leaves the player's real manager in place; true puts the recording one there, and the
    // next three fields are what it plays back.
    bool recording;
    int answer;
    int32_t given_index;
    std::vector<info> rooms;  // the recording manager's list
    int32_t want_index;
    std::vector<std::vector<int32_t>> want_rooms;  // {roomid, curGeer, redEnvelopeAcc}
  };
  const envelope_case cases[] = {
      // The seated room holds no envelope: the manager refuses; the list is still the player's state.
      {"refused by the manager", false, 2, 0, {}, 0, {{kMediumRoom, 1, 0}, {kFixedRoom, 1, 0}}},
      {"opened", true, 1, 4, {{9, 2, 300}, {5, 0, 0}}, 4, {{9, 2, 300}, {5, 0, 0}}},
      {"refused, nothing listed", true, 2, 0, {}, 0, {}},
  };
  int64_t id = 1001;
  for (const envelope_case& c : cases) {
    // A new player for each case, so exactly one reply is expected each time and an installed
    // manager doesn't carry over to the next case.
    auto host_player = seat(id);
    // The id moves on only after the seat and this lookup have both used it.
    fish_space::logic_player& p = *player(id++);
    boost::shared_ptr<recording_envelopes> recording;
    if (c.recording) {
      recording = install<recording_envelopes>(p);
      recording->answer = c.answer;
      recording->given_index = c.given_index;
      recording->rooms = c.rooms;
    }
    EXPECT_TRUE(request(host_player, make<fp::packetc2l_receive_redpacket_reward>())) << c.name;
    const auto got = replies<fp::packetl2c_receive_redpacket_reward_result>(*host_player);
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0].result(), c.answer) << c.name;
    // The index must be present even when it is 0, as in both refused cases; reading the value
    // alone would not show the difference, since an absent field also reads as 0.
    EXPECT_TRUE(got[0].has_rewardindex()) << c.name;
    EXPECT_EQ(got[0].rewardindex(), c.want_index) << c.name;
    std::vector<std::vector<int32_t>> rooms;
    for (const auto& r : got[0].redenvlopeinfos()) rooms.push_back({r.roomid(), r.curgeer(), r.redenvelopeacc()});
    EXPECT_EQ(rooms, c.want_rooms) << c.name;
    if (recording) {
      // The order matters: the list is filled after the reward was tried, so it shows the state
      // the reward left. The refused case makes both calls too.
      EXPECT_EQ(recording->calls, (std::vector<std::string>{"reward", "fill"})) << c.name;
    }
  }
}

TEST_F(RewardTest, TheNextDayGiftAnswersNotYetThenPaysThenHasNoneLeft) {
  struct gift_step {
    bool may_take;  // what the daily reset left
    int32_t want;
    int64_t paid;
  };
  // The flag alone blocks the first try (20), then the gift is paid (1). In the third step the
  // flag is set again on purpose, so the 2 can come only from the used-up count and not from the
  // flag.
  const gift_step steps[] = {{false, 20, 0}, {true, 1, kGiftGold}, {true, 2, 0}};
  auto host_player = seat(1001);
  auto p = player(1001);
  // One gift left to take. The second step uses it, which is what the third one runs into.
  p->ReceveTomorrowGiftCount().set(1);
  std::size_t step = 0;
  for (const gift_step& s : steps) {
    p->CanReceiveTomorrowGift().set(s.may_take);
    const int64_t gold = p->get_gold();
    EXPECT_TRUE(request(host_player, make<fp::packetc2l_receive_tommorrow_reward>())) << step;
    const auto got = replies<fp::packetl2c_receive_tommorrow_reward_result>(*host_player);
    // One reply per step, added to those of the steps before.
    ASSERT_EQ(got.size(), step + 1) << step;
    EXPECT_EQ(got.back().result(), s.want) << step;
    EXPECT_EQ(p->get_gold(), gold + s.paid) << step;
    ++step;
  }
}

TEST_F(RewardTest, TheLotteriesAndTheDropRateAskTheirManagerAndSendNothingThemselves) {
  auto host_player = seat(1001);
  auto other = seat(1002);
  fish_space::logic_player& p = *player(1001);
  (void)install<recording_drops>(p);
  (void)install<recording_shell>(p);
  (void)install<recording_bowl>(p);
  // Seating leaves messages in the table's queue and with both players. They are flushed and
  // marked here so that the checks at the end see only what the requests caused.
  table(kPlayRoom, 1).flush_msgs();
  host.clear_records();
  mark_sent(*host_player);
  mark_sent(*other);
  // The requests whose manager is a recording one here, with the single line each must leave.
  // Requests not listed are skipped below.
  const std::pair<const char*, const char*> asked[] = {
      {"drop rate", "sendDropRate"}, {"shell", "shell 3 reply"}, {"bowl", "bowl"},
  };
  for (const handled_request& r : every_request()) {
    const auto line = std::find_if(std::begin(asked), std::end(asked),
                                   [&](const auto& a) { return std::string(a.first) == r.name; });
    if (line == std::end(asked)) continue;
    calls_.clear();
    EXPECT_TRUE(r.send(host_player)) << r.name;
    // Exactly one line per request: the handler asks its manager once and asks no other recording
    // manager.
    EXPECT_EQ(calls_, call_log{line->second}) << r.name;
  }
  // The shell and bowl managers answered 2, and the handler must not turn that into a reply. All
  // three ways out are checked: the asker, the other player at the table, and the table's queue.
  EXPECT_TRUE(sent_since_seat(*host_player).empty());
  EXPECT_TRUE(sent_since_seat(*other).empty());
  EXPECT_TRUE(table(kPlayRoom, 1).queued().empty());
}

// The dice game's, the egg's and the flood dragon's requests reach their open games: the
// dice request's opType comes back in the player's result, the egg's index and the
// dragon's draw in the table's.
TEST_F(RewardTest, TheDiceEggAndDragonRequestsReachTheirOpenGames) {
  // A reference to the live table. The copy made next is what the last line of the test puts back.
  auto& eggs = Fish_JuKunEggCFG::instance()->getMapData();
  const auto kept_eggs = eggs;
  Fish_JuKunEggCFGData row;
  row.mID = 1;
  row.mType = EggTreasureMgr::kEggType;
  // Lower and upper bounds are equal and this is the table's one row, so the draw has a single
  // possible outcome and the test doesn't depend on chance.
  row.mMinimumScore = row.mMaximumScore = 2;
  row.mRandomMinimum = row.mRandomMaximum = 50;
  row.mweight = 1;
  eggs = {{1, row}};
  auto host_player = seat(1001);
  fish_space::logic_player& p = *player(1001);
  // The three games must be opened before the requests: a lottery request with nothing open gets
  // no answer, as the next test shows.
  p.get_sys<DiceGameMgr>()->tryTrigger(10, 10, false);
  p.get_sys<EggTreasureMgr>()->tryTrigger(10, false);
  // With 150 and 1000 passed here, the table's result further down must show 1500 points.
  p.get_sys<FloodDragonFlyMgr>()->trigger(150, 1000, false);
  // Drops what opening the games announced, so the counts of exactly one below belong to the
  // requests.
  table(kPlayRoom, 1).flush_msgs();

  auto dice = make<fp::packetc2l_req_lottery_dice_game>();
  dice->set_optype(DiceGameMgr::kTakePrize);
  EXPECT_TRUE(request(host_player, dice));
  const auto taken = replies<fp::packetl2c_req_lottery_dice_game_result>(*host_player);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].optype(), DiceGameMgr::kTakePrize);
  EXPECT_EQ(taken[0].resultnum(), -1);
  auto egg = make<fp::packetc2l_egg_treasure_lottery>();
  egg->set_index(2);
  EXPECT_TRUE(request(host_player, egg));
  EXPECT_TRUE(request(host_player, make<fp::packetc2l_flood_dragon_fly_lottery>()));
  const auto opened = queued<fp::packetl2c_egg_treasure_lottery_result>(kPlayRoom);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].index(), 2);
  const auto drawn = queued<fp::packetl2c_flood_dragon_fly_lottery_result>(kPlayRoom);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].points(), 1500);
  // Besides the result sent to the player, the dice request puts one broadcast into the table's
  // queue.
  EXPECT_EQ(queued<fp::packetl2c_bc_dice_game_lottery_result>(kPlayRoom).size(), 1u);
  eggs = kept_eggs;
}

// Uses the real managers and opens no game. The handler still reports the request as handled
// (true), so silence here means a refusal by the manager and not a failed dispatch.
TEST_F(RewardTest, ALotteryWithNothingPendingGetsNoAnswerAtAll) {
  auto host_player = seat(1001);
  auto other = seat(1002);
  table(kPlayRoom, 1).flush_msgs();
  mark_sent(*host_player);
  mark_sent(*other);
  for (const handled_request& r : every_request()) {
    const std::string name = r.name;
    // Keeps the five lotteries. Others in the list, such as the alms and the advertisement, do
    // send a reply and would break the checks for silence.
    if (name != "shell" && name != "dice" && name != "egg" && name != "bowl" && name != "dragon") continue;
    EXPECT_TRUE(r.send(host_player)) << name;
  }
  EXPECT_TRUE(sent_since_seat(*host_player).empty());
  EXPECT_TRUE(sent_since_seat(*other).empty());
  EXPECT_TRUE(table(kPlayRoom, 1).queued().empty());
}

TEST_F(RewardTest, TheDropRateGoesToTheWholeTableOnlyWithoutABulletInFlight) {
  struct drop_case {
    const char* name;
    bool seated;
    bool bullet_in_flight;
    bool answered;
    // The last two flags have defaults, so the cases that need neither leave them out.
    bool bankrupt = false;
    bool robot = false;
  };
  const drop_case cases[] = {
      {"seated, no bullet", true, false, true},
      {"bullet in flight", true, true, false},
      {"at no table", false, false, false},
      {"bankrupt: the alms wait starts", true, false, true, true},
      {"from a robot", true, false, false, false, true},
  };
  int64_t id = 1001;
  for (const drop_case& c : cases) {
    // Two fresh ids per case, so no bullet, gold or waiting time of an earlier case is left on
    // either player.
    const int64_t asker_id = id++;
    const int64_t other_id = id++;
    // Room 0 means the asker sits at no table. The other player sits in the play room in every
    // case, to show whether the table hears of it.
    auto asker = seat(asker_id, c.seated ? kPlayRoom : 0, 4321);
    auto other = seat(other_id, kPlayRoom, 10000);
    if (c.bullet_in_flight) {
      // Fires bullet 5 and checks that the turret still knows it, so that a missing answer below
      // is due to the bullet and not to a shot that was refused.
      ASSERT_TRUE(request(asker, shot(5)));
      ASSERT_TRUE(player(asker_id)->get_turret_mgr()->findBullet(5)) << c.name;
    }
    // Takes away exactly what the player has, which leaves zero.
    if (c.bankrupt) (void)player(asker_id)->change_gold_now(-player(asker_id)->get_gold_value(), 0, false);
    // Set for the request alone and taken back right after it, so seating, shot and later checks
    // run as for an ordinary player.
    asker->set_robot(c.robot);
    table(kPlayRoom, 1).flush_msgs();
    mark_sent(*asker);
    mark_sent(*other);
    EXPECT_TRUE(request(asker, make<fp::packetc2l_req_drop_rate>())) << c.name;
    asker->set_robot(false);
    const boost::shared_ptr<BenefitsMgr> alms = player(asker_id)->get_sys<BenefitsMgr>();
    const int64_t wait = alms->getAlmsWaitSeconds();
    // A started wait sets the time the alms may be taken (these tables wait 0 s).
    EXPECT_EQ(static_cast<Tfield<long long>&>(alms->field(BenefitsMgr::recvBenefitTime)).get() != 0, c.bankrupt)
        << c.name;
    // The packet id is the default value of the message's own field, so an empty instance supplies
    // it.
    const int32_t drop_id = fp::packetl2c_req_drop_rate_result::default_instance().packet_id();
    // The asker is checked along with the other player: both must get this one message, or neither
    // anything.
    for (const auto& seen : {asker, other}) {
      const std::vector<int32_t> sent = sent_since_seat(*seen);
      EXPECT_EQ(sent, c.answered ? std::vector<int32_t>{drop_id} : std::vector<int32_t>{}) << c.name;
      if (!c.answered) continue;
      const auto got = replies<fp::packetl2c_req_drop_rate_result>(*seen);
      ASSERT_FALSE(got.empty()) << c.name;
      EXPECT_EQ(got.back().id(), asker_id) << c.name;
      EXPECT_EQ(got.back().curgold(), player(asker_id)->get_mode_gold()) << c.name;
      // The wait is read after the reply was built. If a second passes in between, the two differ
      // by one, hence the tolerance.
      EXPECT_NEAR(got.back().recvbenefittime(), wait, 1) << c.name;
      if (!c.bankrupt) { EXPECT_EQ(got.back().triggergiftid(), 0) << c.name; }
    }
    EXPECT_TRUE(table(kPlayRoom, 1).queued().empty()) << "sent at once, not queued: " << c.name;
    // Both leave so that the next case finds the table without them and its message reaches just
    // its own two players.
    lobby->player_leave(asker_id);
    lobby->player_leave(other_id);
  }
}

// Tells two outcomes apart: a host player with no player behind it is handled in silence (true),
// while a bound player whose system is gone makes the request fail (false). Neither sends
// anything.
TEST_F(RewardTest, AnUnboundHostPlayerGetsNothingAndAMissingSystemAnswersFalse) {
  auto unbound = boost::make_shared<host::host_player>(7001, "p7001");
  host.add_player(unbound);
  auto host_player = seat(1001);
  fish_space::logic_player& p = *player(1001);
  for (const handled_request& r : every_request()) {
    EXPECT_TRUE(r.send(unbound)) << r.name;
    EXPECT_TRUE(unbound->sent().empty()) << r.name;
    // The advertisement and the next-day gift ask the player itself, so there is no system to take
    // away.
    if (r.system == 0) continue;
    const boost::shared_ptr<game_sys_base> sys = p.find_sys(r.system);
    ASSERT_TRUE(sys) << r.name;
    p.remove_sys(sys);
    mark_sent(*host_player);
    EXPECT_FALSE(r.send(host_player)) << r.name;
    EXPECT_TRUE(sent_since_seat(*host_player).empty()) << r.name;
    // The same object goes back, so the player is complete again before the next request and one
    // system is missing at a time.
    p.regedit_sys(sys);
  }
}

}  // namespace reward_handlers_test
}  // namespace play_test

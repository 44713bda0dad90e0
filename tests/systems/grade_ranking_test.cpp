// The grade rooms' shared ranking components over the grade rooms' fixture set: the day
// rank list (its build from a sorted find on the MongoDB stand-in, its live update and
// bands), the rise notice and the reward mails through the in-process host.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/grade_rank_list.h"
#include "game_brinemor/systems/grade_rewards.h"
#include "grade_rooms_fixture.h"
#include "host/host_records.h"
#include "module_world.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"

namespace grade_ranking_test {
namespace {

// The documents are written to and found in this one collection, which SetUp empties before each
// test.
const std::string kRanked = "gradeRankingTest";
// Kept in seconds, while BSON dates count milliseconds, hence the factor of 1000 wherever a
// document is written or queried.
const int64_t kDay = module_test::local_time(2026, 3, 10);

// The list fills genTime and rank itself. The other members come from the policy when a document
// is read, or from fresh() in a live update.
struct test_entry {
  int64_t genTime = 0;
  std::string nickName;
  int32_t playerId = 0;
  int rank = 0;
  int32_t vip = 0;
  int32_t points = 0;
};

// A key that is absent reads as 0, so a document without "vip" is still usable. Where absence
// matters, as with playerId, the caller has to test for the field itself.
int32_t int_of(const bson_doc& doc, const char* key) {
  const std::optional<bson_elem> value = doc.get(key);
  return value ? value->number_as_int32() : 0;
}

// Tells the generic list how to read and compare this entry type. Reading is split in two, so the
// points can be judged against the limit separately from the rest of the document.
struct test_policy {
  using entry = test_entry;
  static int64_t points(const entry& e) { return e.points; }
  static void read_points(const bson_doc& doc, entry& e) { e.points = int_of(doc, "points"); }
  // Returning false keeps the document off the list, yet its place still counts as used: with 900
  // points and no player it takes place 1, and the next player starts at 2.
  static bool read_rest(const bson_doc& doc, entry& e) {
    e.vip = int_of(doc, "vip");
    if (!doc.has_field("playerId")) return false;
    e.playerId = int_of(doc, "playerId");
    if (auto nick = doc.get("nickName")) e.nickName = nick->utf8();
    return true;
  }
  // Copies only what a new score changes. The listed entry keeps its name, day and rank, and the
  // rank is set by the list's renumbering.
  static void refresh(entry& listed, const entry& fresh) {
    listed.points = fresh.points;
    listed.vip = fresh.vip;
  }
};

using test_list = grade::rank_list<test_policy>;

// A ranked document of the day; no player id when `player` is 0.
bson_doc ranked_doc(int64_t day, int32_t player, int32_t points, int64_t changed = 0) {
  bson_doc doc;
  doc.add("genTime", bson_date{day * 1000});
  if (player != 0) doc.add("playerId", player).add("nickName", "p" + std::to_string(player));
  // `changed` is an offset in seconds from kDay, whatever day the document belongs to. It only
  // decides the order between equal points.
  doc.add("points", points).add("changed", bson_date{(kDay + changed) * 1000});
  return doc;
}

// Builds the entry a live update brings. Day and rank stay 0, because the day is passed to
// update() separately and the place follows from the sorting.
test_entry fresh(int32_t player, int32_t points, int32_t vip = 0) {
  test_entry e;
  e.playerId = player;
  e.nickName = "p" + std::to_string(player);
  e.points = points;
  e.vip = vip;
  return e;
}

class GradeRanking : public grade_rooms_test::GradeRoomsTest {
 protected:
  void SetUp() override {
    GradeRoomsTest::SetUp();
    world.clear_game(kRanked);
  }

  // The day's documents sorted by points, the earlier change first, at most `limit`.
  std::vector<bson_doc> ranked(int64_t day, int limit) {
    std::vector<bson_doc> out;
    // The order of the keys matters: points descending come first, and the earlier change breaks a
    // tie. The list relies on receiving its documents already in this order.
    const bson_doc sort = bson_doc().add("points", -1).add("changed", 1);
    // The day is matched by equality on the stored date, so a document counts only if its genTime
    // is exactly this day's value.
    db_game::get_instance()->find(out, kRanked, bson_doc().add("genTime", bson_date{day * 1000}), nullptr, limit, 0,
                                  &sort);
    return out;
  }
  grade::ranked_source source() {
    // Calls done before it returns, so a list using this source is filled within the same update()
    // call. The test of waiting changes uses a source that answers later instead.
    return [this](int64_t day, int limit, std::function<void(std::vector<bson_doc>)> done) { done(ranked(day, limit)); };
  }
  void put(const bson_doc& doc) { world.put_game_doc(kRanked, doc); }

  // A day without a list and a day with an empty list both give an empty vector here. Tests that
  // need the difference ask has() as well.
  static std::vector<int32_t> players(const test_list& list, int64_t day) {
    std::vector<int32_t> out;
    if (const test_list::list* l = list.find(day)) {
      for (const auto& e : *l) out.push_back(e->playerId);
    }
    return out;
  }
  static std::vector<int> places(const test_list& list, int64_t day) {
    std::vector<int> out;
    if (const test_list::list* l = list.find(day)) {
      for (const auto& e : *l) out.push_back(e->rank);
    }
    return out;
  }
};

// 0, 6, 10 and 20 places: the bands of the tests.
grade::rank_bands test_bands() { return grade::rank_bands(3, {6, 10, 20}); }

// The documents pass through the real sorted find before build() sees them, so each case covers
// the query and the walk together. Expected places can have gaps at the front, where a document
// without a player used one.
TEST_F(GradeRanking, BuildWalksTheSortedFindWithItsStopRulesAndUsedPlaces) {
  struct Case {
    const char* name;
    std::vector<bson_doc> docs;
    // Used twice, as the limit of the find and as the list's own number of places.
    int max_rank;
    bool settle;
    std::vector<int32_t> players;
    std::vector<int> places;
  } cases[] = {
      {"a record at the limit is listed, one point below stops the walk",
       {ranked_doc(kDay, 1, 300), ranked_doc(kDay, 2, 100), ranked_doc(kDay, 3, 99), ranked_doc(kDay, 4, 99)},
       5, false, {1, 2}, {1, 2}},
      {"equal points: the earlier change first",
       {ranked_doc(kDay, 1, 300, 20), ranked_doc(kDay, 2, 300, 10), ranked_doc(kDay, 3, 500, 30)},
       5, false, {3, 2, 1}, {1, 2, 3}},
      {"the find's limit is max_rank", 
       {ranked_doc(kDay, 1, 900), ranked_doc(kDay, 2, 800), ranked_doc(kDay, 3, 700)},
       2, false, {1, 2}, {1, 2}},
      {"a document without a player uses its place",
       {ranked_doc(kDay, 0, 900), ranked_doc(kDay, 2, 800), ranked_doc(kDay, 3, 700)},
       5, false, {2, 3}, {2, 3}},
      {"settling stops once max_rank places are used",
       {ranked_doc(kDay, 0, 900), ranked_doc(kDay, 2, 800), ranked_doc(kDay, 3, 700), ranked_doc(kDay, 4, 600)},
       3, true, {2, 3}, {2, 3}},
      {"another day's documents are not read", {ranked_doc(kDay - 86400, 1, 900), ranked_doc(kDay, 2, 800)},
       5, false, {2}, {1}},
      {"no documents: an empty list", {}, 5, false, {}, {}},
  };
  for (const Case& c : cases) {
    world.clear_game(kRanked);
    for (const bson_doc& d : c.docs) put(d);
    // The three numbers are the ranked places, the lowest points that are listed and the last
    // place that earns a notice. With 100 as the limit, the first case lists the player with 100
    // points and stops at 99.
    test_list list({c.max_rank, 100, 10}, test_bands());
    // build() reports whether anything was listed. Even when it answers false the day has a list
    // afterwards, as the next check shows, so an empty day counts as built.
    EXPECT_EQ(list.build(kDay, ranked(kDay, c.max_rank), c.settle), !c.players.empty()) << c.name;
    ASSERT_TRUE(list.has(kDay)) << c.name;
    EXPECT_EQ(players(list, kDay), c.players) << c.name;
    EXPECT_EQ(places(list, kDay), c.places) << c.name;
    for (const auto& e : *list.find(kDay)) EXPECT_EQ(e->genTime, kDay) << c.name;
  }
}

TEST_F(GradeRanking, BuildSetsTheBandsOnlyWhenNotSettling) {
  // Player i gets 3000 - 100 × i points and so place i. The last of the 25 still has 500, so the
  // limit of 100 cuts nobody off.
  for (int i = 1; i <= 25; ++i) put(ranked_doc(kDay, i, 3000 - 100 * i));
  test_list live({50, 100, 10}, test_bands());
  ASSERT_TRUE(live.build(kDay, ranked(kDay, 50), false));
  // Each band ends as the points of its lowest place: 6, 10 and 20.
  EXPECT_EQ(live.bands().get(0), 3000 - 600);
  EXPECT_EQ(live.bands().get(1), 3000 - 1000);
  EXPECT_EQ(live.bands().get(2), 3000 - 2000);
  // Index 3 is the band after the three bounds. It has no lowest place to take points from and
  // stays 0.
  EXPECT_EQ(live.bands().get(3), 0);
  test_list settled({50, 100, 10}, test_bands());
  // Settling runs over a finished day, so it must not touch the bands. On this new list they
  // therefore still read 0.
  ASSERT_TRUE(settled.build(kDay, ranked(kDay, 50), true));
  EXPECT_EQ(settled.bands().get(0), 0);
  settled.reset();
  EXPECT_FALSE(settled.has(kDay));
}

// Fifteen listed players: player i has (16 - i) × 100 + 50 points and place i.
void fill_fifteen(test_list& list, int64_t day) {
  // Opens the day's list first. An update for a day without a list would start by reading the
  // database, and the lists filled here are given no source.
  list.ensure(day);
  for (int i = 1; i <= 15; ++i) list.update(fresh(i, (16 - i) * 100 + 50), day);
}

// Player 12 moves from 450 to 800 points, between player 8 with 850 and player 9 with 750, which
// gives place 9. Player 15 with 560 passes player 11 with 550 and stops at 11, one place outside
// the notices.
TEST_F(GradeRanking, LiveUpdateRenumbersAndAnnouncesARiseIntoTheNoticePlaces) {
  struct Case {
    const char* name;
    test_entry change;
    // Empty when no notice may be sent. That covers a rise that ends below place 10 and a player
    // who scores again but keeps the same place.
    std::optional<int> announced;
    // 0 stands for a player who is not on the list.
    int place;
    size_t listed;
  } cases[] = {
      {"from 12 to 9", fresh(12, 800), 9, 9, 15},
      {"from 15 to 11: not into the notice places", fresh(15, 560), std::nullopt, 11, 15},
      {"at 3 scoring again", fresh(3, 1400), std::nullopt, 3, 15},
      {"from 5 to 1", fresh(5, 2000), 1, 1, 15},
      {"a new player at 10", fresh(40, 700), 10, 10, 16},
      {"a new player at 16: no notice", fresh(40, 120), std::nullopt, 16, 16},
      {"below the rank limit: nothing", fresh(40, 99), std::nullopt, 0, 15},
  };
  for (const Case& c : cases) {
    // 20 places: the whole list is sorted.
    test_list list({20, 100, 10}, test_bands());
    fill_fifteen(list, kDay);
    std::vector<std::pair<int32_t, int>> notices;
    list.update(c.change, kDay, [&](const test_entry& e, int place) { notices.emplace_back(e.playerId, place); });
    if (c.announced) {
      // Comparing the whole vector shows that only the rising player is announced, and only once.
      // Players who are pushed down by the change cause no notice.
      EXPECT_EQ(notices, (std::vector<std::pair<int32_t, int>>{{c.change.playerId, *c.announced}})) << c.name;
    } else {
      EXPECT_TRUE(notices.empty()) << c.name;
    }
    EXPECT_EQ(list.place_of(kDay, c.change.playerId), c.place) << c.name;
    ASSERT_EQ(list.find(kDay)->size(), c.listed) << c.name;
    // The places must run from 1 to the size of the list without gaps or repeats, whatever the
    // change was.
    std::vector<int> expected(c.listed);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i) + 1;
    EXPECT_EQ(places(list, kDay), expected) << c.name << ": renumbered";
  }
}

TEST_F(GradeRanking, LiveListKeepsTwiceItsPlacesAndSortsOnlyThem) {
  test_list list({10, 100, 10}, test_bands());
  list.ensure(kDay);
  // The points rise with the player id from 101 to 120, so each new entry belongs in front of all
  // earlier ones. The 20 entries are exactly twice the list's 10 places.
  for (int i = 1; i <= 20; ++i) list.update(fresh(i, 100 + i), kDay);
  ASSERT_EQ(list.find(kDay)->size(), 20u);
  std::vector<std::pair<int32_t, int>> notices;
  // Even 5000 points do not get a new player onto a full list, since the size is checked before
  // the points are compared with anyone's.
  list.update(fresh(99, 5000), kDay, [&](const test_entry& e, int place) { notices.emplace_back(e.playerId, place); });
  EXPECT_EQ(list.find(kDay)->size(), 20u) << "a full list takes no new entry";
  EXPECT_EQ(list.place_of(kDay, 99), 0);
  EXPECT_TRUE(notices.empty());
  // The first ten are the best ten in order; the rest are only renumbered.
  const std::vector<int32_t> order = players(list, kDay);
  // Only the first ten are compared by player. Behind them the order is not sorted, so naming
  // players there would tie the test to an accident of insertion.
  EXPECT_EQ(std::vector<int32_t>(order.begin(), order.begin() + 10),
            (std::vector<int32_t>{20, 19, 18, 17, 16, 15, 14, 13, 12, 11}));
  EXPECT_EQ(places(list, kDay).back(), 20);
  // Bands over the renumbered list: places 6, 10 and 20 (an unsorted tail place).
  EXPECT_EQ(list.bands().get(0), 115);
  // The sorted points start at 120, so place 6 holds 115 and place 10 holds 111. Place 20 lies in
  // the unsorted tail, so its expected value is read from the list itself.
  EXPECT_EQ(list.bands().get(1), 111);
  EXPECT_EQ(list.bands().get(2), (*list.find(kDay))[19]->points);
}

// The stored 900 and 800 are loaded first and the change is applied after that. 850 then lands at
// place 2, and 950 for the stored player 2 overtakes 900 without adding a second entry for that
// player.
TEST_F(GradeRanking, LiveUpdateWithoutTodaysListBuildsItFromTheDatabaseFirst) {
  struct Case {
    const char* name;
    std::vector<bson_doc> stored;
    test_entry change;
    std::vector<int32_t> players;
    int announced;
  } cases[] = {
      {"the stored ranking takes the change", {ranked_doc(kDay, 1, 900), ranked_doc(kDay, 2, 800)}, fresh(3, 850),
       {1, 3, 2}, 2},
      {"a stored record of the player is refreshed", {ranked_doc(kDay, 1, 900), ranked_doc(kDay, 2, 800)},
       fresh(2, 950), {2, 1}, 1},
      {"nothing stored: the player alone at place 1", {}, fresh(3, 150), {3}, 1},
  };
  for (const Case& c : cases) {
    world.clear_game(kRanked);
    for (const bson_doc& d : c.stored) put(d);
    test_list list({10, 100, 10}, test_bands(), source());
    std::vector<int> notices;
    list.update(c.change, kDay, [&](const test_entry&, int place) { notices.push_back(place); });
    // A change applied to an empty list instead of the stored one would put the player at place 1
    // alone, which this comparison rules out.
    EXPECT_EQ(players(list, kDay), c.players) << c.name;
    EXPECT_EQ(notices, std::vector<int>{c.announced}) << c.name;
  }
}

TEST_F(GradeRanking, ChangesWaitForALaterAnswerAndApplyInOrder) {
  put(ranked_doc(kDay, 1, 900));
  std::vector<std::function<void()>> answers;
  int reads = 0;
  // Collects the answers instead of giving them, so the test decides when the read completes. The
  // inner function copies done, day and limit, because they are used after this call has returned.
  grade::ranked_source later = [&](int64_t day, int limit, std::function<void(std::vector<bson_doc>)> done) {
    ++reads;
    answers.push_back([this, day, limit, done] { done(ranked(day, limit)); });
  };
  std::vector<std::pair<int32_t, int>> notices;
  auto announce = [&](const test_entry& e, int place) { notices.emplace_back(e.playerId, place); };
  {
    test_list list({10, 100, 10}, test_bands(), later);
    // Two changes for the same player wait one behind the other. Both must be kept, not just the
    // latest, because each one produces its own notice.
    list.update(fresh(2, 500), kDay, announce);
    list.update(fresh(2, 1000), kDay, announce);
    list.update(fresh(3, 700), kDay, announce);
    EXPECT_EQ(reads, 1) << "one read for the waiting changes";
    EXPECT_FALSE(list.has(kDay));
    EXPECT_EQ(list.waiting(), 3u);
    ASSERT_EQ(answers.size(), 1u);
    // The answer brings player 1 with 900 points, then the changes run in order: 500 puts player 2
    // at place 2, 1000 lifts that player to 1, and 700 puts player 3 at place 3.
    answers[0]();
    EXPECT_EQ(players(list, kDay), (std::vector<int32_t>{2, 1, 3}));
    EXPECT_EQ(notices, (std::vector<std::pair<int32_t, int>>{{2, 2}, {2, 1}, {3, 3}}));
    EXPECT_EQ(list.waiting(), 0u);
    // The next day has no list, so this asks for a second read. The list then goes out of scope
    // with that answer still open.
    list.update(fresh(4, 100), kDay + 86400, announce);
  }
  ASSERT_EQ(answers.size(), 2u);
  answers[1]();  // the list is gone: the answer is dropped
}

class GradeNotice : public GradeRanking {};

// The pattern takes the VIP tag, the name and then the given values in order, here 1200 points and
// place 4. The last pattern asks for a fifth value that nobody supplies, so no notice goes out and
// an error is logged.
TEST_F(GradeNotice, RankNoticeTagsTheVipAndUsesTheHostTextAsPattern) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    int32_t vip;
    std::vector<std::pair<std::string, int32_t>> notices;
    bool error;
  } cases[] = {
      {"VIP 3", std::string("%1%%2%以%3%分升至第%4%名"), 3, {{"[Vip3]p701以1200分升至第4名", 198}}, false},
      {"VIP 0 has no tag", std::string("%1%%2%以%3%分升至第%4%名"), 0, {{"p701以1200分升至第4名", 198}}, false},
      {"no text: nothing", std::nullopt, 3, {}, false},
      {"a pattern that does not fit is dropped", std::string("%1%%2%%3%%4%%5%"), 3, {}, true},
  };
  int64_t id = 701;
  for (const Case& c : cases) {
    // Each case has its own text key and its own player, both from the same id, so the case
    // without a text cannot find an earlier one and the notices start empty. The key has to be
    // built before add(id++) moves on.
    const std::string key = "BCGradeRankTest" + std::to_string(id);
    auto p = add(id++);
    world.log().clear();
    if (c.text) host.set_text(key, *c.text);
    EXPECT_NO_THROW(grade::send_rank_notice(p.get(), key.c_str(), c.vip, "p701", {int64_t{1200}, int64_t{4}}))
        << c.name;
    EXPECT_EQ(p->notices(), c.notices) << c.name;
    EXPECT_EQ(world.log().has_error("dropped"), c.error) << c.name;
  }
  // A null player is accepted and the call does nothing that throws, even though a text is set
  // under this key.
  EXPECT_NO_THROW(grade::send_rank_notice(nullptr, "BCGradeRankTest701", 1, "nobody", {int64_t{1}}));
}

class GradeMails : public GradeRanking {};

// Three players cover three ways of lowering the contribution: 801 is online, 802 exists only as a
// stored document, and 803 has no rewards and no document.
TEST_F(GradeMails, RewardMailsCarryTheTextsPairsAndKeyThenLowerTheContribution) {
  host.set_text("GradeMailTitle", "排名奖励");
  host.set_text("GradeMailFrom", "系统");
  host.set_text("GradeMailContent", "您以%1%分获得第%2%名");
  add(801);
  auto online = player(801);
  ASSERT_TRUE(online);
  const double before = online->ContributionValue().get();
  world.put_game_doc(tbl_brinemor_player, bson_doc().add("player_id", 802).add("ContributionValue", 100.0));
  const size_t mails_before = host.mails().size();
  // The last two numbers are the mail kind and the room. The room goes into the mail key together
  // with the place, as in "room_6_rank_1".
  const grade::reward_mail_texts texts{"GradeMailTitle", "GradeMailFrom", "GradeMailContent", 137, 6};
  // The rewards are a flat list of item and count pairs. The lone 7 at the end of player 802's
  // list has no partner and yields no item. The values after the rewards fill the content text.
  const std::vector<grade::rewarded_place> places = {
      {801, 1, {1, 1000, 3, 50}, {int64_t{5000}, int64_t{1}}},
      {802, 2, {3, 20, 3, 5, 7}, {int64_t{4000}, int64_t{2}}},
      {803, 3, {}, {int64_t{3000}, int64_t{3}}},
  };
  EXPECT_EQ(grade::send_reward_mails(texts, places), 3) << "every mail handed to the host counts";
  ASSERT_EQ(host.mails().size(), mails_before + 3);
  struct Expected {
    int32_t player;
    std::string content;
    std::vector<std::pair<int32_t, int32_t>> items;
    std::string key;
  } expected[] = {
      {801, "您以5000分获得第1名", {{1, 1000}, {3, 50}}, "room_6_rank_1"},
      {802, "您以4000分获得第2名", {{3, 20}, {3, 5}}, "room_6_rank_2"},
      {803, "您以3000分获得第3名", {}, "room_6_rank_3"},
  };
  // The host may hold mails from before, so the loop starts at the size noted earlier and expects
  // the new mails in the order of the places.
  for (size_t i = 0; i < 3; ++i) {
    const host::recorded_mail& mail = host.mails()[mails_before + i];
    EXPECT_EQ(mail.title, "排名奖励");
    EXPECT_EQ(mail.sender, "系统");
    EXPECT_EQ(mail.player_id, expected[i].player);
    EXPECT_EQ(mail.content, expected[i].content);
    EXPECT_EQ(mail.kind, 137);
    EXPECT_EQ(mail.key, expected[i].key);
    std::vector<std::pair<int32_t, int32_t>> items;
    for (const mail_item& item : mail.items) items.emplace_back(item.item_id, item.count);
    EXPECT_EQ(items, expected[i].items) << mail.key;
  }
  // Only item 3 lowers the contribution: player 801 gets 50 of it, and the 1000 of item 1 do not
  // count. For player 802 both pairs add up, so 100 - (20 + 5) leaves 75.
  EXPECT_EQ(online->ContributionValue().get(), before - 50) << "online: at once";
  const auto stored = world.game_docs(tbl_brinemor_player, bson_doc().add("player_id", 802));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(module_test::number_of(stored[0], "ContributionValue"), 75.0) << "offline: in the stored document";
  // The offline update must not create a document for a player who has none.
  EXPECT_TRUE(world.game_docs(tbl_brinemor_player, bson_doc().add("player_id", 803)).empty());
}

TEST_F(GradeMails, AMissingOrUnfitTextStillSendsTheMail) {
  host.set_text("GradeMailTitle", "");
  // The pattern wants three values and the place below supplies two. A reward must not be lost
  // over its wording, so the mail is still sent and counted.
  host.set_text("GradeMailContent", "%1%分第%2%名奖励%3%");
  const size_t mails_before = host.mails().size();
  world.log().clear();
  // No text is set in this test under these title and sender names, and both go out empty.
  const grade::reward_mail_texts texts{"GradeMailNoTitle", "GradeMailNoFrom", "GradeMailContent", 137, 6};
  EXPECT_NO_THROW(EXPECT_EQ(grade::send_reward_mails(texts, {{804, 1, {2, 9}, {int64_t{10}, int64_t{1}}}}), 1));
  ASSERT_EQ(host.mails().size(), mails_before + 1);
  const host::recorded_mail& mail = host.mails().back();
  EXPECT_EQ(mail.title, "");
  EXPECT_EQ(mail.sender, "");
  EXPECT_EQ(mail.content, "%1%分第%2%名奖励%3%") << "sent as it stands";
  EXPECT_TRUE(world.log().has_error("does not fit")) << "with an error line";
}

TEST_F(GradeMails, TitleValuesMakeTheTitleAPatternAndTicketsCanLeaveTheContribution) {
  host.set_text("GradeMailKindTitle", "%1%排名第%2%名");
  host.set_text("GradeMailContent", "您以%1%分获得第%2%名");
  add(805);
  auto online = player(805);
  ASSERT_TRUE(online);
  const double before = online->ContributionValue().get();
  // The sixth value is a fixed key that takes the place of the one built from room and place, so
  // the room number 0 does not show up in the mails.
  grade::reward_mail_texts texts{"GradeMailKindTitle", "GradeMailFrom", "GradeMailContent", 118, 0, std::string()};
  // Has to be switched off before sending. With the default, the 50 of item 3 for player 805 would
  // be taken from the contribution, as in the test above.
  texts.lowers_contribution = false;
  const size_t mails_before = host.mails().size();
  world.log().clear();
  // The last list of each place fills the title. The first place supplies the two values the title
  // wants, the second supplies three, so the pattern does not fit and is sent unfilled.
  const std::vector<grade::rewarded_place> places = {
      {805, 1, {3, 50}, {int64_t{900}, int64_t{1}}, {std::string("青铜鱼雷"), int64_t{1}}},
      {806, 2, {3, 5}, {int64_t{800}, int64_t{2}}, {int64_t{1}, int64_t{2}, int64_t{3}}},
  };
  EXPECT_EQ(grade::send_reward_mails(texts, places), 2);
  ASSERT_EQ(host.mails().size(), mails_before + 2);
  EXPECT_EQ(host.mails()[mails_before].title, "青铜鱼雷排名第1名");
  EXPECT_EQ(host.mails()[mails_before].key, "") << "the fixed empty key";
  EXPECT_EQ(host.mails()[mails_before + 1].title, "%1%排名第%2%名") << "an unfit title goes out as it stands";
  EXPECT_TRUE(world.log().has_error("does not fit"));
  EXPECT_EQ(online->ContributionValue().get(), before) << "tickets switched off";
  EXPECT_TRUE(world.game_docs(tbl_brinemor_player, bson_doc().add("player_id", 806)).empty());
}

}  // namespace
}  // namespace grade_ranking_test

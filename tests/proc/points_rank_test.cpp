/*
 * Checks the reply to the points rank request, from awards handed out as items to the two lists
 * the player is shown. The fixture replaces the ranking rows, registers the points item and renews
 * the medium grade state, so both tests start from known bands. One test gives awards to five
 * players and reads the top three, the band thresholds and the requester's own record; the other
 * asks with no award given and expects zeros throughout.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

#include "game_brinemor/tables/fish_intermediateranking.h"
#include "grades_fixture.h"
#include "game_brinemor/systems/medium_grade/medium_grade_records.h"
#include "sshare/tables/m_itemcfg.h"

namespace grades_test {
namespace {

constexpr int64_t kRequester = 2004;
constexpr int32_t kPointsItem = 5201;  // an item of category 52

// Copying to a vector lets one comparison cover the length, order and value of the thresholds.
std::vector<int32_t> values(const google::protobuf::RepeatedField<int32_t>& field) {
  return {field.begin(), field.end()};
}

boost::shared_ptr<fish_protocols::packetc2l_get_points_rank> rank_request() {
  return boost::make_shared<fish_protocols::packetc2l_get_points_rank>();
}

class PointsRankTest : public GradesTest {
 protected:
  void SetUp() override {
    GradesTest::SetUp();
    // Both lists: places 1 to 20; the points list from 100 points, the lucky list from 10.
    auto& ranking = Fish_IntermediateRanking::instance()->getMapData();
    // The map belongs to a singleton, so rows already there would mix with these four bands.
    ranking.clear();
    ranking[1] = Fish_IntermediateRankingData{1, 1, 1, 1, {1, 100}, 100};
    ranking[2] = Fish_IntermediateRankingData{2, 1, 2, 20, {1, 50}, 0};
    ranking[7] = Fish_IntermediateRankingData{7, 2, 1, 1, {1, 100}, 10};
    ranking[8] = Fish_IntermediateRankingData{8, 2, 2, 20, {1, 50}, 0};
    M_ItemCFGData item{};
    item.mItemId = kPointsItem;
    item.mItemCategory = 52;
    M_ItemCFG::instance()->getMapData()[kPointsItem] = item;
    // Emptied ahead of the renewal below, so player rows stored earlier are gone by then.
    world.clear_game(tbl_brinemorMiddlePlayer);
    renew_medium();  // the lists take these rows
  }
};

TEST_F(PointsRankTest, PointsGivenAsItemsShowTodaysListsTheirBandsAndTheRequestersRecord) {
  struct rank_case {
    const char* name;
    bool show_ids;
  };
  // Places 1 to 5: 500, 400, 300, 200 (the requester, in two awards: 120 and 80), 150.
  const std::vector<std::pair<int64_t, int64_t>> awards = {{2001, 500}, {2002, 400}, {2003, 300},
                                                           {kRequester, 120}, {kRequester, 80}, {2005, 150}};
  // Holds the other entrants until the test ends; only the requester's pointer is used again.
  std::vector<boost::shared_ptr<flagged_player>> players;
  for (int64_t id : {2001, 2002, 2003, 2005}) players.push_back(enter(id));
  const auto p = enter(kRequester);
  for (const auto& [id, count] : awards) give(id, kPointsItem, count);
  EXPECT_EQ(held(kRequester, kPointsItem), 0) << "points never stay in the bag";

  for (const rank_case& c : {rank_case{"nicknames", false}, rank_case{"decimal ids", true}}) {
    SCOPED_TRACE(c.name);
    // The flag is set on the requester, yet it changes the names shown for the other players.
    p->show_ids = c.show_ids;
    const auto reply = answer<fish_protocols::packetl2c_get_points_rank_result>(p, rank_request());
    // Fatal checks, because the loop below indexes three entries in both lists.
    ASSERT_EQ(reply.pointranklist_size(), 3);
    ASSERT_EQ(reply.luckyranklist_size(), 3);
    for (int i = 0; i < 3; ++i) {
      const fish_protocols::PointsRankInfo& got = reply.pointranklist(i);
      const int32_t id = 2001 + i;
      EXPECT_EQ(got.rank(), i + 1);
      EXPECT_EQ(got.playerid(), id);
      EXPECT_EQ(got.nickname(), c.show_ids ? std::to_string(id) : "p" + std::to_string(id));
      EXPECT_EQ(got.points(), 500 - 100 * i);
      EXPECT_EQ(reply.luckyranklist(i).playerid(), id);
      EXPECT_EQ(reply.luckyranklist(i).singlemax(), 500 - 100 * i);
      EXPECT_EQ(reply.luckyranklist(i).points(), 500 - 100 * i);
    }
    // Band 4-6 ends at place 5 of the points list (150); the lucky list has the
    // requester's 120 at place 5.
    EXPECT_EQ(values(reply.pointthresholdvalue()), (std::vector<int32_t>{150, 0, 0}));
    EXPECT_EQ(values(reply.luckythresholdvalue()), (std::vector<int32_t>{120, 0, 0, 0, 0, 0}));
    // The lists order differently: the sum 120 + 80 = 200 beats 150 for place 4, while the best
    // single award, 120, falls behind 150 to place 5.
    EXPECT_EQ(reply.mypointrank(), 4);
    EXPECT_EQ(reply.myluckyrank(), 5);
    EXPECT_EQ(reply.mypoint(), 200);
    EXPECT_EQ(reply.mysinglepoint(), 120);
  }
}

TEST_F(PointsRankTest, NoListsAndNoRecordAnswerZerosWithEveryThreshold) {
  const auto p = enter(kRequester);
  const auto reply = answer<fish_protocols::packetl2c_get_points_rank_result>(p, rank_request());
  EXPECT_EQ(reply.pointranklist_size(), 0);
  EXPECT_EQ(reply.luckyranklist_size(), 0);
  // Parentheses make three zeros; braces would make the two elements 3 and 0.
  EXPECT_EQ(values(reply.pointthresholdvalue()), (std::vector<int32_t>(3, 0)));
  EXPECT_EQ(values(reply.luckythresholdvalue()), (std::vector<int32_t>(6, 0)));
  // An unset field also reads as 0, so presence is checked apart from the values.
  EXPECT_TRUE(reply.has_mypointrank() && reply.has_myluckyrank() && reply.has_mypoint() && reply.has_mysinglepoint());
  EXPECT_EQ(reply.mypointrank() + reply.myluckyrank() + reply.mypoint() + reply.mysinglepoint(), 0);
}

}  // namespace
}  // namespace grades_test

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

#include "grades_fixture.h"

namespace grades_test {
namespace {

using fish_medium_grade::MediumGradeRankEntry;
using fish_medium_grade::MediumGradeRankList;

constexpr int64_t kRequester = 2004;

MediumGradeRankList points_list() {
  MediumGradeRankList list;
  for (int place = 1; place <= 5; ++place) {
    MediumGradeRankEntry e;
    e.playerId = 2000 + place;
    e.nickName = "n" + std::to_string(place);
    e.rank = static_cast<uint8_t>(place);
    e.points = 1000 - 100 * place;
    e.singleMax = 50 - place;
    e.vipLv = static_cast<uint8_t>(place);
    e.headid = static_cast<uint16_t>(10 + place);
    e.frameid = static_cast<uint16_t>(20 + place);
    list.push_back(e);
  }
  return list;
}

std::vector<int32_t> values(const google::protobuf::RepeatedField<int32_t>& field) {
  return {field.begin(), field.end()};
}

boost::shared_ptr<fish_protocols::packetc2l_get_points_rank> rank_request() {
  return boost::make_shared<fish_protocols::packetc2l_get_points_rank>();
}

class PointsRankTest : public GradesTest {};

TEST_F(PointsRankTest, TheTopThreeOfEachListWithThresholdsAndTheRequestersPlaces) {
  struct rank_case {
    const char* name;
    bool show_ids;
  };
  medium().set_daily_rank(fish_medium_grade::kPointsRank, points_list());
  medium().set_daily_rank(fish_medium_grade::kSingleMaxRank, {});
  medium().set_thresholds(fish_medium_grade::kPointsRank, {300, 200, 100});
  medium().set_thresholds(fish_medium_grade::kSingleMaxRank, {60, 50, 40, 30, 20, 10});
  medium().set_player_record(static_cast<int32_t>(kRequester), 777, 31);
  const auto p = enter(kRequester);
  for (const rank_case& c : {rank_case{"nicknames", false}, rank_case{"decimal ids", true}}) {
    SCOPED_TRACE(c.name);
    p->show_ids = c.show_ids;

    const auto reply = answer<fish_protocols::packetl2c_get_points_rank_result>(p, rank_request());
    ASSERT_EQ(reply.pointranklist_size(), 3);
    const MediumGradeRankList list = points_list();
    for (int i = 0; i < 3; ++i) {
      const fish_protocols::PointsRankInfo& got = reply.pointranklist(i);
      const MediumGradeRankEntry& want = list[static_cast<std::size_t>(i)];
      EXPECT_EQ(got.rank(), i + 1);
      EXPECT_EQ(got.playerid(), want.playerId);
      EXPECT_EQ(got.nickname(), c.show_ids ? std::to_string(want.playerId) : want.nickName);
      EXPECT_EQ(got.points(), want.points);
      EXPECT_EQ(got.singlemax(), want.singleMax);
      EXPECT_EQ(got.viplv(), want.vipLv);
      EXPECT_EQ(got.headid(), want.headid);
      EXPECT_EQ(got.frameid(), want.frameid);
    }
    EXPECT_EQ(reply.luckyranklist_size(), 0);
    EXPECT_EQ(values(reply.pointthresholdvalue()), (std::vector<int32_t>{300, 200, 100}));
    EXPECT_EQ(values(reply.luckythresholdvalue()), (std::vector<int32_t>{60, 50, 40, 30, 20, 10}));
    EXPECT_EQ(reply.mypointrank(), 4);
    EXPECT_EQ(reply.myluckyrank(), 0);
    EXPECT_EQ(reply.mypoint(), 777);
    EXPECT_EQ(reply.mysinglepoint(), 31);
  }
}

TEST_F(PointsRankTest, NoListsAndNoRecordAnswerZerosWithEveryThreshold) {
  const auto p = enter(kRequester);
  const auto reply = answer<fish_protocols::packetl2c_get_points_rank_result>(p, rank_request());
  EXPECT_EQ(reply.pointranklist_size(), 0);
  EXPECT_EQ(reply.luckyranklist_size(), 0);
  EXPECT_EQ(values(reply.pointthresholdvalue()), (std::vector<int32_t>(3, 0)));
  EXPECT_EQ(values(reply.luckythresholdvalue()), (std::vector<int32_t>(6, 0)));
  EXPECT_TRUE(reply.has_mypointrank() && reply.has_myluckyrank() && reply.has_mypoint() && reply.has_mysinglepoint());
  EXPECT_EQ(reply.mypointrank() + reply.myluckyrank() + reply.mypoint() + reply.mysinglepoint(), 0);
}

}  // namespace
}  // namespace grades_test

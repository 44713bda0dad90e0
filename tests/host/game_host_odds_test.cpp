// game_host on the shipped tables: a seasoned player (his stored attributes give him a
// turret of rate 1000, so no level-up hands him the new-player pools) fires a few hundred
// hits at a kind whose kill pays what its room draws: the senior room's companions, the
// legendary room's kun egg and the mythical room's zhuQue and baiHu. His kills and what they pay
// stay within what the kind's odds row and draw allow, with five standard deviations of
// room (a bound no fair run crosses by chance): a kill the odds refused must not come free.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "game_db.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"
#include "shipped_host.h"

namespace game_host_odds_test {

using host_test::ShippedHost;
using testsupport::GameClient;
using namespace std::chrono_literals;

constexpr int kSeasonedTurret = 12;  // open rate 1000
constexpr int64_t kGold = 100000000;
constexpr double kTopCoefficient = 1.03;  // the highest rung of the rooms' pool ladders
constexpr int kSceneEvery = 20;

struct odds_case {
  const char* name;
  int32_t room;
  std::set<int32_t> kinds;
  int32_t rate;
  int hits;
  double hit_rate;       // the kinds' "HitRate" / 1,000,000
  double mean_multiple;  // a kill's mean pay over the rate (gold and kun coins at 100 gold)
  double top_multiple;   // its most
  // A copy of the shipped tables changed first (empty: the shipped ones).
  std::vector<std::vector<std::string>> edits;
  // Items a kill drops, each valued at its gold (the room's books: "GoldValue").
  std::map<int32_t, double> item_gold = {};
};

// What the player's hits did: hits sent, kills of the kinds, gold, kun coins and items paid.
struct outcome {
  int hits = 0;
  int kills = 0;
  double paid = 0;
};

class odds_play {
 public:
  odds_play(GameClient& client, int32_t id, const odds_case& c) : client_(client), id_(id), case_(c) {}

  std::optional<int64_t> look() {
    if (!client_.send_packet(fish_protocols::packetc2l_get_scene_info())) return std::nullopt;
    const auto scene = client_.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
    if (!scene) return std::nullopt;
    targets_.clear();
    for (const auto& fish : scene->scene_info().fish_infos()) {
      if (case_.kinds.count(fish.fish_id())) targets_.insert(fish.id());
    }
    for (const auto& seat : scene->scene_info().seat_info()) {
      if (seat.player_id() == id_) return seat.player_gold();
    }
    return std::nullopt;
  }

  // Hits until `hits` are sent or a minute is up; the gold's change plus the gold fired
  // is what the kills paid.
  outcome play() {
    outcome out;
    const std::optional<int64_t> before = look();
    EXPECT_TRUE(before);
    if (!before) return out;
    double coins = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (int32_t bullet = 1; out.hits < case_.hits && std::chrono::steady_clock::now() < deadline; ++bullet) {
      if (bullet % kSceneEvery == 0 || targets_.empty()) (void)look();
      if (targets_.empty()) {
        std::this_thread::sleep_for(50ms);
        continue;
      }
      fish_protocols::packetc2l_manual_fire fire = host_test::shot(bullet, 1);
      fire.set_bullet_rate(case_.rate);
      if (!client_.send_packet(fire)) break;
      const auto fired = client_.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
      if (!fired || fired->result() != 1) {
        ADD_FAILURE() << "shot " << bullet << " refused";
        break;
      }
      fish_protocols::packetc2l_hit_fish hit;
      hit.set_bullet_id(bullet);
      hit.set_fish_id(*targets_.begin());
      if (!client_.send_packet(hit)) break;
      ++out.hits;
      coins += catch_up(out);
    }
    std::this_thread::sleep_for(300ms);
    const std::optional<int64_t> after = look();
    coins += catch_up(out);
    EXPECT_TRUE(after);
    if (after) out.paid = static_cast<double>(*after - *before) + static_cast<double>(out.hits) * case_.rate + coins;
    return out;
  }

 private:
  // The kills of the kinds since the last look; the kun coins and items they paid, in gold.
  double catch_up(outcome& out) {
    double coins = 0;
    for (; read_ < client_.skipped().size(); ++read_) {
      const GameClient::frame& f = client_.skipped()[read_];
      if (f.packet_id != fish_protocols::e_mst_l2c_bc_fish_die) continue;
      fish_protocols::packetl2c_bc_fish_die died;
      if (!died.ParseFromString(f.body)) continue;
      targets_.erase(died.fish_id());
      if (died.kill_id() != id_ || !case_.kinds.count(died.fishcfgid())) continue;
      ++out.kills;
      for (const auto& coin : died.legendarycoin()) {
        if (coin.playerid() == id_) coins += 100.0 * coin.count();
      }
      for (const auto& item : died.items()) {
        const auto value = case_.item_gold.find(item.item_id());
        if (value != case_.item_gold.end()) coins += value->second * item.item_count();
      }
    }
    return coins;
  }

  GameClient& client_;
  int32_t id_;
  const odds_case& case_;
  std::set<int32_t> targets_;
  std::size_t read_ = 0;
};

class GameHostOdds : public ::testing::TestWithParam<odds_case> {};

TEST_P(GameHostOdds, ASeasonedPlayersHitsKillAndPayWithinTheKindsOdds) {
  const odds_case& c = GetParam();
  constexpr int32_t kDiver = 7301;
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo, [&](const std::string& config) {
    for (const auto& e : c.edits) host_test::edit_table(config, e[0], e[1], e[2], e[3]);
  });
  host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
  ASSERT_TRUE(db.insert("host_player_attributes",
                        "{\"_id\": {\"$numberLong\": \"" + std::to_string(kDiver) + "\"}, \"gold\": {\"$numberLong\": \"" +
                            std::to_string(kGold) + "\"}, \"turret_level\": {\"$numberLong\": \"" +
                            std::to_string(kSeasonedTurret) + "\"}, \"player_level\": {\"$numberLong\": \"30\"}}"));
  ASSERT_TRUE(host.start(""));
  GameClient diver(host.port());
  ASSERT_EQ(diver.login(kDiver, "odds diver"), 1);
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(c.room);
  ASSERT_TRUE(diver.send_packet(enter));
  const auto seated = diver.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);
  fish_protocols::packetc2l_change_rate rate;
  rate.set_turret_rate(c.rate);
  ASSERT_TRUE(diver.send_packet(rate));
  ASSERT_TRUE(diver.wait_packet<fish_protocols::packetl2c_bc_change_rate>());

  odds_play play(diver, kDiver, c);
  const outcome got = play.play();
  ASSERT_EQ(got.hits, c.hits) << "the kinds were not in sight long enough";

  // Kills: a binomial count at the hit rate under the top coefficient.
  const double p = std::min(1.0, c.hit_rate * kTopCoefficient);
  const double n = got.hits;
  const double kill_bound = n * p + 5 * std::sqrt(n * p * (1 - p));
  EXPECT_LE(got.kills, kill_bound) << got.kills << " kills of " << got.hits << " hits";
  // Pay: each hit pays at most the top multiple, on average the mean one.
  const double pay_bound = c.rate * (n * p * c.mean_multiple + 5 * std::sqrt(n * p) * c.top_multiple);
  EXPECT_LE(got.paid, pay_bound) << got.paid << " gold paid for " << n * c.rate << " fired";
  EXPECT_TRUE(host.proc().running());
  EXPECT_EQ(host.proc().stop(30s), 0);
}

// The shipped rows: the companions' 1 % and Fish_SeniorDrawCFG (20/50/100 and
// 30/80/150, means 37 and 57); the kun egg's 1.2 % and Fish_JuKunEggCFG's Type 2 rows
// (multiples 20 to 120, mean 50, and 10 to 50 % of the rate in kun coins); the zhuQue's 2 %
// and Fish_TherionTreasureCFG's DrawType 1 (10 to 80) with an event's double gold or
// caiShen draw (DrawType 2, up to 150); the baiHu's 0.15 % and its Score 100, with a
// torpedo at rate × 10 / Score percent (10 % at rate 100): bronze (50,000 gold) or, for a
// player with the contribution, silver (200,000), so a mean of at most 300 times the rate
// and a top of 2,100. The baiHu comes only with one of the zhuQue's events: the copy's
// zhuQue row brings it instead.
INSTANTIATE_TEST_SUITE_P(
    DrawnKinds, GameHostOdds,
    ::testing::Values(
        odds_case{"companions", 3, {27, 28}, 100, 200, 0.01, 57, 150, {}},
        // The egg comes back a second or two after its kill, not 30 to 50.
        odds_case{"kun egg",
                  8,
                  {707},
                  100,
                  200,
                  0.012,
                  74.5,
                  170,
                  {{"Fish_NormalOutFish_Room8.xml", "Name=\"巨鲲\"", "FishTime=\"30,50\"", "FishTime=\"1,2\""}}},
        odds_case{"zhuQue", 9, {708}, 100, 200, 0.02, 61, 240, {}},
        odds_case{"baiHu",
                  9,
                  {709},
                  100,
                  200,
                  0.0015,
                  300,
                  2100,
                  {{"Fish_NormalOutFish_Room9.xml", "Name=\"朱雀\"", "ParamID=\"708\"", "ParamID=\"709\""}},
                  {{24, 50000}, {25, 200000}}}),
    [](const ::testing::TestParamInfo<odds_case>& info) {
      std::string name = info.param.name;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

}  // namespace game_host_odds_test

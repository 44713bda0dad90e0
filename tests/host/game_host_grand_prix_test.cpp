// game_host on the shipped tables with the shipped activity schedule (200011 open) and the
// grand prix's cache on a real Redis: a client's kills in room 1 earn their gold's points
// in "rankDaily" and, once the host stopped, in its "grandprix_activity" document; and the
// default server's settlement of yesterday's points, killed in its middle, mails every
// place exactly once after the next start.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "game_db.h"
#include "host/attribute_store.h"
#include "mongo_standin.h"
#include "services.h"
#include "shipped_host.h"
#include "sshare/db/redis_base.h"
#include "table_view.h"

namespace game_host_grand_prix_test {
namespace {

using namespace std::chrono_literals;
using host_test::eventually;
using host_test::ShippedHost;
using testsupport::GameClient;

constexpr const char* kConfDb = "host_grand_prix_conf";
constexpr int kShotLimit = 400;

std::string host_lines(const testsupport::MongoStandin& mongo, const testsupport::RedisServer& redis) {
  return "configdb_url=" + mongo.host_port() + "\nconfigdb_name=" + kConfDb +
         "\nstart_gold=100000\ngrandPrixCache_url=" + redis.host() +
         "\ngrandPrixCache_port=" + std::to_string(redis.port()) + "\ngrandPrixCache_pwd=" + redis.password() + "\n";
}

// The integer of `"key"` in a document's JSON (a 64-bit one in its object too); -1 without.
long long json_int(const std::string& json, const std::string& key) {
  const std::size_t at = json.find("\"" + key + "\"");
  if (at == std::string::npos) return -1;
  const std::size_t from = json.find_first_of("-0123456789", at + key.size() + 2);
  return from == std::string::npos ? -1 : std::strtoll(json.c_str() + from, nullptr, 10);
}

TEST(GameHostGrandPrix, AKillInRoomOneEarnsItsGoldsPointsInTheCacheAndTheRecord) {
  constexpr int32_t kDiver = 681;
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  testsupport::RedisServer redis;
  ASSERT_EQ(host_test::load_shipped_schedule(mongo.host_port(), kConfDb), 4);
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start(host_lines(mongo, redis)));
  GameClient client(host.port());
  ASSERT_GT(host_test::sit(client, kDiver), 0);

  host_test::table_view view{kDiver};
  ASSERT_TRUE(client.send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = client.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  for (const auto& fish : scene->scene_info().fish_infos()) view.fish.push_back(fish.id());
  view.catch_up(client);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  for (int32_t bullet = 1; bullet <= kShotLimit && !view.kill && std::chrono::steady_clock::now() < deadline;) {
    if (view.fish.empty()) {
      if (const auto created = client.wait_frame(fish_protocols::e_mst_l2c_bc_create_fish, 200ms)) view.take(*created);
      view.catch_up(client);
      continue;
    }
    ASSERT_TRUE(client.send_packet(host_test::shot(bullet, 1)));
    const auto fired = client.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
    ASSERT_TRUE(fired && fired->result() == 1) << "shot " << bullet;
    view.catch_up(client);
    if (view.fish.empty()) continue;
    fish_protocols::packetc2l_hit_fish hit;
    hit.set_bullet_id(bullet++);
    hit.set_fish_id(view.fish.back());
    ASSERT_TRUE(client.send_packet(hit));
    if (const auto died = client.wait_frame(fish_protocols::e_mst_l2c_bc_fish_die, 100ms)) view.take(*died);
    view.catch_up(client);
  }
  ASSERT_TRUE(view.kill) << "no kill";
  std::this_thread::sleep_for(300ms);
  view.catch_up(client);
  // Every kill of ours pays its gold once: gold × 0.01 × 100 points, truncated.
  long long points = 0;
  for (const auto& kill : view.kills) points += static_cast<long long>(kill.score() * 0.01 * 100);
  ASSERT_GT(points, 0);

  CRedisClient reader;
  ASSERT_EQ(reader.connect(redis.host(), static_cast<uint16_t>(redis.port()), redis.password()), 0);
  std::string daily;
  EXPECT_TRUE(eventually([&] {
    daily.clear();
    (void)reader.get_str(daily, "ZSCORE %s %d", "rankDaily", kDiver);
    return daily == std::to_string(points);
  }, 10s))
      << "rankDaily " << daily << ", kills' points " << points;

  EXPECT_EQ(host.proc().stop(30s), 0);
  host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
  const std::vector<std::string> records = db.find("grandprix_activity", "{\"playerId\": " + std::to_string(kDiver) + "}");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(json_int(records[0], "dailyPoints"), points) << records[0];
  EXPECT_EQ(json_int(records[0], "seasonPoints"), points) << records[0];
}

// Yesterday's points of three players, settled by the default server at its first running
// tick: the host killed as it serves, or at the first settled place (its mails handed over,
// the wipe not yet made); the next start settles what is left, and every place has one mail.
TEST(GameHostGrandPrix, TheDailySettlementKilledInItsMiddleMailsEveryPlaceOnce) {
  struct stop_case {
    const char* what;
    bool at_first_place;
  };
  for (const stop_case c : {stop_case{"killed as it serves", false}, stop_case{"killed at the first settled place", true}}) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    testsupport::MongoStandin mongo;
    testsupport::RedisServer redis;
    ASSERT_EQ(host_test::load_shipped_schedule(mongo.host_port(), kConfDb), 4);
    host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
    const std::string day = "{\"$date\": {\"$numberLong\": \"" + std::to_string(host_test::yesterday_ms()) + "\"}}";
    for (const auto& [id, points] : {std::pair{4101, 9000}, std::pair{4102, 6000}, std::pair{4103, 3000}}) {
      ASSERT_TRUE(db.insert("grandprix_activity",
                            "{\"vip\": 1, \"headid\": 2, \"frameid\": 3, \"genTime\": " + day +
                                ", \"playerId\": " + std::to_string(id) + ", \"dailyPoints\": " +
                                std::to_string(points) + ", \"seasonPoints\": " + std::to_string(points) +
                                ", \"nickName\": \"gp" + std::to_string(id) + "\"}"));
    }
    ShippedHost host(dir, mongo);
    const std::string conf = "isDefaultServer=1\n" + host_lines(mongo, redis);
    ASSERT_TRUE(host.start(conf));
    if (c.at_first_place) {
      EXPECT_TRUE(eventually([&] { return !db.find("grandprixDailyRank").empty(); }, 20s, 2ms));
    }
    ::kill(host.proc().pid(), SIGKILL);
    (void)host.proc().wait(10s);

    ASSERT_TRUE(host.start(conf)) << host.console();
    EXPECT_TRUE(eventually([&] {
      return db.find(host::kMailCollection).size() >= 3 && db.find("grandprixDailyRank").size() >= 3;
    }));
    std::this_thread::sleep_for(1500ms);  // past the host's next write
    EXPECT_EQ(host.proc().stop(30s), 0);
    const std::vector<std::string> mails = db.find(host::kMailCollection);
    EXPECT_EQ(mails.size(), 3u);
    std::map<long long, int> per_player;
    for (const std::string& mail : mails) ++per_player[json_int(mail, "player_id")];
    EXPECT_EQ(per_player, (std::map<long long, int>{{4101, 1}, {4102, 1}, {4103, 1}}));
    EXPECT_EQ(db.find("grandprixDailyRank").size(), 3u);
  }
}

}  // namespace
}  // namespace game_host_grand_prix_test

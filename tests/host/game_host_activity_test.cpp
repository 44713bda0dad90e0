// game_host on the shipped tables with the shipped activity schedule in its configuration
// database, as scripts/run loads it: activity 1 brings its golden dragon (fish 21) to the
// scene of a client sitting in room 1, and without activity 1's document none comes. A
// client that leaves its table and sits again keeps its gold, and the host writes no error
// line.
#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "fish_logic.pb.h"
#include "game_db.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"
#include "shipped_host.h"
#include "table_view.h"

namespace game_host_activity_test {

using host_test::ShippedHost;
using testsupport::GameClient;
using namespace std::chrono_literals;

constexpr std::chrono::seconds kStopLimit{30};
constexpr const char* kConfDb = "host_activity_conf";
constexpr int32_t kGoldenDragonActivity = 1;
constexpr int32_t kGoldenDragon = 21;
constexpr int64_t kStartGold = 500;
// The activity row's weight is a sixth of room 1's draws: the scene's first filling brings
// the dragon within seconds.
constexpr std::chrono::seconds kDragonLimit{30};
constexpr std::chrono::seconds kWatched{8};

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int load_schedule(const testsupport::MongoStandin& mongo, int32_t left_out = 0) {
  return host_test::load_shipped_schedule(mongo.host_port(), kConfDb, left_out);
}

std::string schedule_lines(const testsupport::MongoStandin& mongo) {
  return "configdb_url=" + mongo.host_port() + "\nconfigdb_name=" + kConfDb + "\nstart_gold=" +
         std::to_string(kStartGold) + "\n";
}

// Whether the client was told of a fish of the kind.
bool saw(const host_test::table_view& view, int32_t kind) {
  return std::any_of(view.kind_of.begin(), view.kind_of.end(), [&](const auto& f) { return f.second == kind; });
}

// The kinds of the fish the client was told of, from the scene's list and the creations
// that follow, until a fish of `kind` comes or `limit` passes.
host_test::table_view watch_scene(GameClient& client, int32_t player_id, int32_t kind, std::chrono::seconds limit) {
  host_test::table_view view{player_id};
  EXPECT_TRUE(client.send_packet(fish_protocols::packetc2l_get_scene_info()));
  if (const auto scene = client.wait_packet<fish_protocols::packetl2c_get_scene_info_result>()) {
    for (const auto& fish : scene->scene_info().fish_infos()) view.add(fish.id(), fish.fish_id());
  }
  view.catch_up(client);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!saw(view, kind) && std::chrono::steady_clock::now() < deadline) {
    if (const auto created = client.wait_frame(fish_protocols::e_mst_l2c_bc_create_fish, 200ms)) view.take(*created);
    view.catch_up(client);
  }
  return view;
}

TEST(GameHostActivity, TheShippedScheduleBringsTheGoldenDragonAndLeavingAndSittingAgainKeepsTheGold) {
  constexpr int32_t kDiver = 671;
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ASSERT_EQ(load_schedule(mongo), 4);
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start(schedule_lines(mongo)));
  GameClient client(host.port());
  ASSERT_EQ(host_test::sit(client, kDiver), kStartGold);

  const host_test::table_view view = watch_scene(client, kDiver, kGoldenDragon, kDragonLimit);
  EXPECT_TRUE(saw(view, kGoldenDragon)) << "fish seen: " << view.kind_of.size();

  // Leaving runs the table's settlements once; sitting again finds the gold as it was.
  ASSERT_TRUE(client.send_packet(fish_protocols::packetc2l_leave_table()));
  const auto left = client.wait_packet<fish_protocols::packetl2c_leave_table_result>();
  ASSERT_TRUE(left);
  ASSERT_EQ(host_test::sit_once_open(client, 1), msg_type_def::e_rmt_success);
  EXPECT_EQ(host_test::scene_gold(client, kDiver), kStartGold);

  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
  const std::string logs = dir.path() + "/host/logs/";
  EXPECT_NE(host.info_log().find("活动[ 1 ] 开始, 刷了鱼表"), std::string::npos);
  EXPECT_EQ(file_text(logs + "game_host_Log4error.log"), "");
  EXPECT_EQ(file_text(logs + "game_host_Log4crit.log"), "");
}

TEST(GameHostActivity, WithoutTheActivitysDocumentNoGoldenDragonComes) {
  constexpr int32_t kDiver = 672;
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ASSERT_EQ(load_schedule(mongo, kGoldenDragonActivity), 3);
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start(schedule_lines(mongo)));
  GameClient client(host.port());
  ASSERT_EQ(host_test::sit(client, kDiver), kStartGold);

  const host_test::table_view view = watch_scene(client, kDiver, kGoldenDragon, kWatched);
  EXPECT_FALSE(saw(view, kGoldenDragon));
  EXPECT_GE(view.kind_of.size(), 10u) << "the scene filled meanwhile";
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
  EXPECT_EQ(host.info_log().find("活动[ 1 ]"), std::string::npos);
}

}  // namespace game_host_activity_test

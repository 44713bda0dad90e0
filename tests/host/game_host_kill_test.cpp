// game_host with the built module, the MongoDB stand-in, a real Redis and the shipped
// tables, laid out as scripts/run does: a client sits, fires at the fish the table shows
// and hits them until one dies, sees the kill and its payout, and leaves. Once the host has
// exited on SIGTERM, the stored document keeps room rate 1 and the log database holds one
// gold record of the play's net.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "host_start.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"
#include "table_view.h"

namespace game_host_kill_test {

using host_test::table_view;
using testsupport::GameClient;
using namespace std::chrono_literals;

constexpr std::chrono::seconds kKillStopLimit{30};
constexpr int64_t kKillStartGold = 100000;
constexpr int32_t kKillPlayer = 602;
constexpr int kShotLimit = 400;
// Fish_FishCFG kinds 1 to this one pay their score and nothing else.
constexpr int32_t kPlainKinds = 14;
constexpr std::chrono::seconds kKillLimit{60};
constexpr int32_t kGoldItem = 1;
constexpr int32_t kReasonPlay = 11;
constexpr const char* kGameDb = "host_kill";
constexpr const char* kLogDb = "host_kill_log";

// The integer after `"key": ` in a command's relaxed JSON, when the key is there.
std::optional<long long> json_int(const std::string& json, const std::string& key, std::size_t from = 0) {
  const std::string marker = "\"" + key + "\": ";
  const std::size_t at = json.find(marker, from);
  if (at == std::string::npos) return std::nullopt;
  const char* digits = json.c_str() + at + marker.size();
  // Relaxed JSON writes a 64-bit integer as {"$numberLong": "N"}.
  if (*digits == '{') {
    const std::size_t quote = json.find("\": \"", at + marker.size());
    if (quote == std::string::npos) return std::nullopt;
    digits = json.c_str() + quote + 4;
  }
  char* end = nullptr;
  const long long value = std::strtoll(digits, &end, 10);
  if (end == digits) return std::nullopt;
  return value;
}

bool has_db(const std::string& command, const char* db) {
  return command.find(std::string("\"$db\": \"") + db + "\"") != std::string::npos;
}

TEST(GameHostPlay, AClientKillsAFishOfTheShippedTablesAndItsNetIsRecordedOnce) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  testsupport::RedisServer redis;
  const std::string work = dir.path() + "/host";
  std::filesystem::create_directory(work);
  std::filesystem::create_directory_symlink(testsupport::source_dir() + "/data/Config", dir.path() + "/Config");
  const std::string config = work + "/host.conf";
  {
    std::ofstream out(config);
    out << "host_port = 0\nheartbeat_ms=20\nlog_dir=" << work << "/logs\nmax_player=100\n"
        << "gamedb_url=" << mongo.host_port() << "\ngamedb_name=" << kGameDb << "\nlogdb_url=" << mongo.host_port()
        << "\nlogdb_name=" << kLogDb << "\nglobalCache_url=" << redis.host() << "\nglobalCache_port=" << redis.port()
        << "\nglobalCache_pwd=" << redis.password() << "\nstart_gold=" << kKillStartGold << "\n";
  }
  testsupport::ChildProcess host;
  const int port = host_test::start_host(host, {GAME_HOST_BIN, config, MODULE_PATH}, dir.path() + "/host.out", work);
  ASSERT_NE(port, 0);

  GameClient diver(port);
  ASSERT_TRUE(diver.connected());
  ASSERT_EQ(diver.login(kKillPlayer, "diver"), 1) << host_test::console_text(dir.path() + "/host.out");
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(1);
  ASSERT_TRUE(diver.send_packet(enter));
  const auto seated = diver.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);

  // Only the plain kinds are hit: a mini game's or a drop's fish pays more than its score.
  table_view view{kKillPlayer};
  for (int32_t kind = 1; kind <= kPlainKinds; ++kind) view.wanted.insert(kind);
  ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = diver.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  for (const auto& fish : scene->scene_info().fish_infos()) view.add(fish.id(), fish.fish_id());
  view.catch_up(diver);

  // One shot of rate 1 at a time, each hitting the newest plain fish, until the table reports a
  // kill of ours. A shot without a fish in sight waits for the spawner.
  int shots = 0;
  int64_t gold_seen = kKillStartGold;
  const auto deadline = std::chrono::steady_clock::now() + kKillLimit;
  for (int32_t bullet = 1; bullet <= kShotLimit && !view.kill && std::chrono::steady_clock::now() < deadline;) {
    if (!view.target()) {
      if (const auto created = diver.wait_frame(fish_protocols::e_mst_l2c_bc_create_fish, 200ms)) view.take(*created);
      view.catch_up(diver);
      continue;
    }
    fish_protocols::packetc2l_manual_fire shot;
    shot.set_bullet_id(bullet);
    shot.set_bullet_angle(90);
    shot.set_bullet_rate(1);
    shot.set_room_rate(1);
    shot.set_bullet_power(1);
    ASSERT_TRUE(diver.send_packet(shot));
    ++bullet;
    const auto fired = diver.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
    ASSERT_TRUE(fired) << "shot " << shot.bullet_id();
    ASSERT_EQ(fired->result(), 1) << "shot " << shot.bullet_id();
    gold_seen = fired->gold();
    ++shots;
    // The table sends a hit's kill before the next shot's broadcast: a kill of the last hit
    // is seen here at the latest, and no further hit may kill a second fish.
    view.catch_up(diver);
    if (view.kill || !view.target()) continue;
    fish_protocols::packetc2l_hit_fish hit;
    hit.set_bullet_id(shot.bullet_id());
    hit.set_fish_id(view.target());
    ASSERT_TRUE(diver.send_packet(hit));
    if (const auto died = diver.wait_frame(fish_protocols::e_mst_l2c_bc_fish_die, 100ms)) view.take(*died);
    view.catch_up(diver);
  }
  ASSERT_TRUE(view.kill) << "no kill in " << shots << " shots; fish in sight: " << view.fish.size();
  EXPECT_GT(view.kill->score(), 0);
  EXPECT_EQ(gold_seen, kKillStartGold - shots) << "the last shot's broadcast shows its cost";

  ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_leave_table()));
  const auto left = diver.wait_packet<fish_protocols::packetl2c_leave_table_result>();
  ASSERT_TRUE(left);
  // Hits sent before the first kill was seen may have killed too: the table sends their
  // kills before the leave's answer.
  view.catch_up(diver);
  int64_t net = -shots;
  for (const auto& kill : view.kills) net += kill.score();
  EXPECT_EQ(left->sync_gold(), kKillStartGold + net) << shots << " shots, " << view.kills.size() << " kills";

  EXPECT_TRUE(host.running());
  EXPECT_EQ(host.stop(kKillStopLimit), 0);

  // The player's document as written last: room rate 1 after the table.
  std::optional<long long> room_rate;
  for (const std::string& c : mongo.commands("update")) {
    if (!has_db(c, kGameDb) || c.find("\"update\": \"brinemor_player\"") == std::string::npos) continue;
    if (const auto written = json_int(c, "RoomRate")) room_rate = written;
  }
  EXPECT_EQ(room_rate, 1);

  // The gold records of the play hold the net of the shots and kills; a net of 0 reaches
  // the host as no change and writes no record.
  std::vector<long long> play_gold;
  for (const std::string& c : mongo.commands("insert")) {
    if (!has_db(c, kLogDb)) continue;
    for (std::size_t at = c.find("\"itemId\": "); at != std::string::npos; at = c.find("\"itemId\": ", at + 1)) {
      if (json_int(c, "itemId", at) != kGoldItem || json_int(c, "reason", at) != kReasonPlay) continue;
      play_gold.push_back(json_int(c, "addValue", at).value_or(0));
    }
  }
  // Kills the table paid apart are recorded apart, each once.
  long long recorded = 0;
  for (long long value : play_gold) {
    EXPECT_NE(value, 0);
    recorded += value;
  }
  EXPECT_EQ(recorded, net);
  EXPECT_LE(play_gold.size(), view.kills.size());
}

}  // namespace game_host_kill_test

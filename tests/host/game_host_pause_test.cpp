// game_host with the built module, the MongoDB stand-in and a real Redis, each paused
// (SIGSTOP) and resumed while a seated client fires: every shot is answered within a
// second, the player's document written during the MongoDB pause and the task counters
// counted during the Redis pause are there right after the resume; and SIGTERM during a
// MongoDB pause ends the host within its time-outs, with what it logged on the way out in
// its files, which keep what it could not write for the next start; and logins during a
// MongoDB pause are answered in time while play goes on. The figures each run saw are
// printed.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "host_start.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"
#include "sshare/db/db_base.h"
#include "sshare/db/redis_base.h"

namespace {

using testsupport::GameClient;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

constexpr const char* kGameDb = "host_pause";
constexpr const char* kLogDb = "host_pause_log";
constexpr int64_t kStartGold = 100000;
constexpr auto kPause = 20s;
constexpr auto kShotGap = 100ms;
constexpr auto kReplyLimit = 1s;
constexpr auto kLoginPause = 10s;
constexpr int kHeartbeatMs = 20;
constexpr int kHostDbTimeoutMs = 2000;  // the host's default
constexpr int kRoundTripMs = 300;       // a login's own connect and frames
// The host's time-outs: MongoDB connect, socket, server selection; Redis connect, command.
// The MongoDB ones are the module's defaults: the connect time-out bounds the driver's
// check of the server too, which the Python stand-in of a loaded machine may answer only
// after half a second, and a failed check fails the module's reads (the first login's).
constexpr int kMongoConnectMs = 1000, kMongoSocketMs = 3000, kMongoSelectionMs = 1000;
constexpr int kRedisConnectMs = 500, kRedisCommandMs = 500;

// What one stretch of firing saw.
struct firing {
  int shots = 0;
  int answered = 0;     // answered as fired
  int within_limit = 0;  // of those, within kReplyLimit
  double worst_ms = 0;
  double worst_at_s = 0;  // when the slowest shot was sent, from the stretch's start
};

class GameHostPause : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = dir_.path() + "/host";
    std::filesystem::create_directory(work_);
    std::filesystem::create_directory_symlink(testsupport::source_dir() + "/data/Config", dir_.path() + "/Config");
    config_ = work_ + "/host.conf";
    std::ofstream out(config_);
    out << "host_port=0\nheartbeat_ms=" << kHeartbeatMs << "\nlog_dir=" << work_ << "/logs\nmax_player=100\n"
        << "gamedb_url=" << mongo_.host_port() << "\ngamedb_name=" << kGameDb << "\nlogdb_url=" << mongo_.host_port()
        << "\nlogdb_name=" << kLogDb << "\nstart_gold=" << kStartGold << "\n"
        << "mongo_connect_timeout_ms=" << kMongoConnectMs << "\nmongo_socket_timeout_ms=" << kMongoSocketMs
        << "\nmongo_server_selection_timeout_ms=" << kMongoSelectionMs
        << "\nredis_connect_timeout_ms=" << kRedisConnectMs << "\nredis_command_timeout_ms=" << kRedisCommandMs << "\n";
    for (const char* cache : {"globalCache", "taskCache"}) {
      out << cache << "_url=" << redis_.host() << "\n" << cache << "_port=" << redis_.port() << "\n"
          << cache << "_pwd=" << redis_.password() << "\n";
    }
    out.close();
    port_ = host_test::start_host(host_, {GAME_HOST_BIN, config_, MODULE_PATH}, dir_.path() + "/host.out", work_);
    ASSERT_NE(port_, 0);
    reader_.init(mongo_.host_port(), kGameDb);
    ASSERT_EQ(counters_.connect(redis_.host(), static_cast<uint16_t>(redis_.port()), redis_.password()), 0);
  }

  // A failed test shows the host's console: why it refused a login, for one.
  void TearDown() override {
    if (HasFailure())
      std::fprintf(stderr, "game_host's console:\n%s\n", host_test::console_text(dir_.path() + "/host.out").c_str());
  }

  // Logs in and sits at a table of room 1.
  void seat(GameClient& client, int32_t id) {
    ASSERT_TRUE(client.connected());
    shooter_ = static_cast<int32_t>(id);
    ASSERT_EQ(client.login(id, "p" + std::to_string(id)), 1);
    fish_protocols::packetc2l_enter_table enter;
    enter.set_roomid(1);
    ASSERT_TRUE(client.send_packet(enter));
    const auto seated = client.wait_packet<fish_protocols::packetl2c_enter_table_result>();
    ASSERT_TRUE(seated);
    ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);
  }

  // One rate-1 shot of `client`, seated as player `id`: the milliseconds until its
  // broadcast when it was answered as fired, else nothing. told_[id] keeps the gold the
  // broadcast showed.
  std::optional<double> shoot(GameClient& client, int32_t id) {
    fish_protocols::packetc2l_manual_fire shot;
    shot.set_bullet_id(++bullet_);
    shot.set_bullet_angle(90);
    shot.set_bullet_rate(1);
    shot.set_room_rate(1);
    shot.set_bullet_power(1);
    const auto sent = clock_type::now();
    if (!client.send_packet(shot)) return std::nullopt;
    // The table's robots fire too: the answer is the broadcast of this player's bullet.
    std::optional<fish_protocols::packetl2c_bc_manual_fire> fired;
    const auto deadline = sent + 5000ms;
    while (clock_type::now() < deadline) {
      fired = client.wait_packet<fish_protocols::packetl2c_bc_manual_fire>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()));
      if (!fired || (fired->player_id() == id && fired->bullet_id() == bullet_)) break;
    }
    if (!fired || fired->player_id() != id || fired->bullet_id() != bullet_ || fired->result() != 1) return std::nullopt;
    told_[id] = fired->gold();
    return std::chrono::duration<double, std::milli>(clock_type::now() - sent).count();
  }

  // Fires one rate-1 shot of each client in turn every kShotGap for `length`, timing each
  // shot's answer; a shot not answered as fired counts as a shot only.
  firing fire_in_turn(const std::vector<std::pair<GameClient*, int32_t>>& shooters, std::chrono::milliseconds length) {
    firing seen;
    const auto begun = clock_type::now();
    const auto end = begun + length;
    while (clock_type::now() < end) {
      for (const auto& [client, id] : shooters) {
        const auto sent = clock_type::now();
        const std::optional<double> ms = shoot(*client, id);
        ++seen.shots;
        const double took = ms ? *ms : std::chrono::duration<double, std::milli>(clock_type::now() - sent).count();
        if (took > seen.worst_ms) {
          seen.worst_ms = took;
          seen.worst_at_s = std::chrono::duration<double>(sent - begun).count();
        }
        if (!ms) continue;
        ++seen.answered;
        ++paid_;
        ++paid_by_[id];
        if (*ms < std::chrono::duration<double, std::milli>(kReplyLimit).count()) ++seen.within_limit;
      }
      std::this_thread::sleep_for(kShotGap);
    }
    return seen;
  }
  // The seated player's fire alone.
  firing fire_for(GameClient& client, std::chrono::milliseconds length) { return fire_in_turn({{&client, shooter_}}, length); }

  // The player's stored field, -1 while absent.
  int64_t stored(int32_t id, const char* field) {
    bson_doc doc;
    if (!reader_.read_one("brinemor_player", bson_doc().add("player_id", id), &doc)) return -1;
    auto e = doc.get(field);
    if (!e) return -1;
    switch (e->type()) {
      case BSON_TYPE_INT64: return e->int64();
      case BSON_TYPE_INT32: return e->int32();
      case BSON_TYPE_DOUBLE: return static_cast<int64_t>(e->dbl());
      default: return -1;
    }
  }
  int64_t counter(int32_t id, const char* field) {
    std::string text;
    if (counters_.hget_str(text, "HGET %d %s", id, field) <= 0) return -1;
    return std::stoll(text);
  }
  // Polls until check() holds or the limit passes.
  template <class Check>
  static bool eventually(Check check, std::chrono::seconds limit = 15s) {
    const auto end = clock_type::now() + limit;
    while (clock_type::now() < end) {
      if (check()) return true;
      std::this_thread::sleep_for(100ms);
    }
    return check();
  }

  testsupport::TempDir dir_;
  testsupport::MongoStandin mongo_;
  testsupport::RedisServer redis_;
  std::string work_;
  std::string config_;
  int port_ = 0;
  testsupport::ChildProcess host_;
  db_base reader_;
  CRedisClient counters_;
  int32_t bullet_ = 0;
  int32_t shooter_ = 0;  // the seated player
  int64_t paid_ = 0;  // shots answered as fired, each costing 1
  std::map<int32_t, int64_t> paid_by_;  // the same by player
  std::map<int32_t, int64_t> told_;     // the gold each player's last shot showed
};

TEST_F(GameHostPause, PlayGoesOnThroughAPauseOfEitherDatabase) {
  constexpr int32_t kPlayer = 701;
  GameClient client(port_);
  seat(client, kPlayer);
  const firing before = fire_for(client, 1000ms);
  EXPECT_EQ(before.within_limit, before.shots);

  // MongoDB stalls; the shots go on, then the player leaves the table and its store waits.
  mongo_.pause();
  const firing mongo = fire_for(client, std::chrono::duration_cast<std::chrono::milliseconds>(kPause) - 1000ms);
  ASSERT_TRUE(client.send_packet(fish_protocols::packetc2l_leave_table()));
  const auto left_at = clock_type::now();
  const auto left = client.wait_packet<fish_protocols::packetl2c_leave_table_result>(5000ms);
  const double leave_ms = std::chrono::duration<double, std::milli>(clock_type::now() - left_at).count();
  ASSERT_TRUE(left);
  EXPECT_LT(leave_ms, 1000.0);
  std::this_thread::sleep_for(1000ms);
  mongo_.resume();
  EXPECT_EQ(mongo.answered, mongo.shots);
  EXPECT_EQ(mongo.within_limit, mongo.shots) << "worst " << mongo.worst_ms << " ms, " << mongo.worst_at_s << " s in";
  EXPECT_TRUE(eventually([&] { return stored(kPlayer, "PlayerGoldOutlay") == paid_; }))
      << "stored " << stored(kPlayer, "PlayerGoldOutlay") << " of " << paid_;

  // Redis stalls; every shot's counters wait in the writer and arrive after the resume.
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(1);
  ASSERT_TRUE(client.send_packet(enter));
  ASSERT_TRUE(client.wait_packet<fish_protocols::packetl2c_enter_table_result>());
  redis_.pause();
  const firing redis = fire_for(client, std::chrono::duration_cast<std::chrono::milliseconds>(kPause));
  redis_.resume();
  EXPECT_EQ(redis.answered, redis.shots);
  EXPECT_EQ(redis.within_limit, redis.shots) << "worst " << redis.worst_ms << " ms, " << redis.worst_at_s << " s in";
  EXPECT_TRUE(eventually([&] { return counter(kPlayer, "18_0_0") == paid_; }))
      << "counted " << counter(kPlayer, "18_0_0") << " of " << paid_;

  std::printf("[ figures ] MongoDB pause %lld s: %d/%d shots answered within 1 s, worst %.0f ms (%.1f s in), leave %.0f ms\n",
              static_cast<long long>(kPause.count()), mongo.within_limit, mongo.shots, mongo.worst_ms, mongo.worst_at_s, leave_ms);
  std::printf("[ figures ] Redis pause %lld s: %d/%d shots answered within 1 s, worst %.0f ms (%.1f s in)\n",
              static_cast<long long>(kPause.count()), redis.within_limit, redis.shots, redis.worst_ms, redis.worst_at_s);
}

TEST_F(GameHostPause, LoginsDuringAMongoPauseAreAnsweredInTimeWhilePlayGoesOn) {
  constexpr int32_t kFirst = 711, kSecond = 712;
  GameClient first(port_);
  GameClient second(port_);
  seat(first, kFirst);
  seat(second, kSecond);
  const std::vector<std::pair<GameClient*, int32_t>> both = {{&first, kFirst}, {&second, kSecond}};
  (void)fire_in_turn(both, 500ms);

  mongo_.pause();
  std::vector<int> answers;
  std::vector<double> answer_ms;
  std::thread logins([&] {
    for (int32_t id = 7201; id <= 7205; ++id) {
      GameClient late(port_);
      const auto sent = clock_type::now();
      answers.push_back(late.login(id, "late" + std::to_string(id), 10000ms));
      answer_ms.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - sent).count());
    }
  });
  const firing play = fire_in_turn(both, std::chrono::duration_cast<std::chrono::milliseconds>(kLoginPause));
  logins.join();
  mongo_.resume();

  EXPECT_EQ(play.answered, play.shots);
  EXPECT_EQ(play.within_limit, play.shots) << "worst " << play.worst_ms << " ms, " << play.worst_at_s << " s in";
  ASSERT_EQ(answers.size(), 5u);
  for (size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i], 0) << "login " << i << " is refused: its attributes cannot be read";
    EXPECT_LT(answer_ms[i], kHostDbTimeoutMs + kHeartbeatMs + kRoundTripMs) << "login " << i;
  }
  EXPECT_TRUE(eventually([&] {
    GameClient after(port_);
    return after.login(7206, "after") == 1;
  })) << "logins are served again after the pause";
  std::printf("[ figures ] logins during a %lld s MongoDB pause: answered after %.0f to %.0f ms; %d/%d shots within 1 s, worst %.0f ms\n",
              static_cast<long long>(kLoginPause.count()), *std::min_element(answer_ms.begin(), answer_ms.end()),
              *std::max_element(answer_ms.begin(), answer_ms.end()), play.within_limit, play.shots, play.worst_ms);
}

TEST_F(GameHostPause, SigtermDuringAMongoPauseEndsInTimeAndLosesNothingTold) {
  constexpr int32_t kFirst = 721, kSecond = 722;
  GameClient first(port_);
  GameClient second(port_);
  seat(first, kFirst);
  seat(second, kSecond);
  const std::vector<std::pair<GameClient*, int32_t>> both = {{&first, kFirst}, {&second, kSecond}};
  (void)fire_in_turn(both, 1000ms);
  mongo_.pause();
  (void)fire_in_turn(both, 1000ms);
  const auto termed = clock_type::now();
  ASSERT_EQ(::kill(host_.pid(), SIGTERM), 0);
  const int status = host_.wait(60s);
  const double seconds = std::chrono::duration<double>(clock_type::now() - termed).count();
  mongo_.resume();
  EXPECT_EQ(status, 0);
  // The exit's stores meet the stalled server once each at most before the workers give up.
  const double bound = 3.0 * (kMongoConnectMs + kMongoSocketMs + kMongoSelectionMs) / 1000.0 + 5.0;
  EXPECT_LT(seconds, std::min(bound, 30.0));
  std::printf("[ figures ] SIGTERM during a MongoDB pause: exit after %.1f s (bound %.1f s)\n", seconds, bound);
  std::string text;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(work_ + "/logs")) {
    if (entry.path().filename().string().find("error") == std::string::npos) continue;
    std::ifstream log(entry.path());
    text.append((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  }
  EXPECT_NE(text.find("db_worker: not written"), std::string::npos) << "what could not be written is logged";
  EXPECT_NE(text.find("game_host: the attributes of"), std::string::npos)
      << "the host's own lines after the module's stop reach the file";
  const std::string journals[] = {work_ + "/host_attributes_journal.bson", work_ + "/gamedb_journal.bson"};
  for (const std::string& journal : journals) EXPECT_TRUE(std::filesystem::exists(journal)) << journal;

  // The next start writes both journals before it listens; each player has what it was told.
  host_ = testsupport::ChildProcess();
  port_ = host_test::start_host(host_, {GAME_HOST_BIN, config_, MODULE_PATH}, dir_.path() + "/host_again.out", work_);
  ASSERT_NE(port_, 0);
  for (const std::string& journal : journals) EXPECT_FALSE(std::filesystem::exists(journal)) << journal;
  for (int32_t id : {kFirst, kSecond}) {
    SCOPED_TRACE(id);
    bson_doc kept;
    ASSERT_TRUE(reader_.read_one("host_player_attributes", bson_doc().add("_id", static_cast<long long>(id)), &kept));
    ASSERT_TRUE(kept.get("gold")) << kept.to_json();
    ASSERT_TRUE(told_.count(id));
    EXPECT_EQ(kept.get("gold")->int64(), told_[id]) << "the gold the last shot showed";
    EXPECT_EQ(stored(id, "PlayerGoldOutlay"), paid_by_[id]) << "the module's own store of the play";
  }
}

}  // namespace

// game_host on the shipped tables, for the suites that play on them: the host started in a
// folder of its own, a client that sits at a table of room 1, and a shot of its fire.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fish_activity2.pb.h"
#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "host_start.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"

namespace host_test {

using testsupport::GameClient;

inline fish_protocols::packetc2l_manual_fire shot(int32_t bullet_id, int32_t room_rate) {
  fish_protocols::packetc2l_manual_fire msg;
  msg.set_bullet_id(bullet_id);
  msg.set_bullet_angle(30);
  msg.set_bullet_rate(1);
  msg.set_room_rate(room_rate);
  msg.set_bullet_power(1);
  return msg;
}

// Midnight of the day before today, local time, in milliseconds.
inline int64_t yesterday_ms() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  parts.tm_mday -= 1;
  parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
  parts.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&parts)) * 1000;
}

// Polls `probe` every `step` until it holds or `limit` passes; whether it held.
template <class Probe>
bool eventually(Probe probe, std::chrono::milliseconds limit = std::chrono::seconds(15),
                std::chrono::milliseconds step = std::chrono::milliseconds(50)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!probe()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

// A host on the shipped tables and texts in `dir`/host, with the stand-in as its game
// database (kShippedGameDb) and `extra` lines after the usual ones.
inline constexpr const char* kShippedGameDb = "host_keeps";
class ShippedHost {
 public:
  ShippedHost(const testsupport::TempDir& dir, const testsupport::MongoStandin& mongo) : dir_(dir.path()) {
    std::filesystem::create_directories(dir_ + "/host");
    std::filesystem::create_directory_symlink(testsupport::source_dir() + "/data/Config", dir_ + "/Config");
    std::filesystem::create_symlink(testsupport::source_dir() + "/data/host_texts.txt", dir_ + "/host_texts.txt");
    mongo_ = mongo.host_port();
  }
  // The same on a copy of the shipped tables, which `edit` changes first (given the copy's
  // folder).
  ShippedHost(const testsupport::TempDir& dir, const testsupport::MongoStandin& mongo,
              const std::function<void(const std::string& config)>& edit)
      : dir_(dir.path()) {
    std::filesystem::create_directories(dir_ + "/host");
    std::filesystem::copy(testsupport::source_dir() + "/data/Config", dir_ + "/Config",
                          std::filesystem::copy_options::recursive);
    edit(dir_ + "/Config");
    std::filesystem::create_symlink(testsupport::source_dir() + "/data/host_texts.txt", dir_ + "/host_texts.txt");
    mongo_ = mongo.host_port();
  }
  // A failed test shows the host's console: why it refused a login, for one.
  ~ShippedHost() {
    if (::testing::Test::HasFailure()) std::cerr << "game_host's console:\n" << console() << "\n";
  }
  ShippedHost(const ShippedHost&) = delete;
  ShippedHost& operator=(const ShippedHost&) = delete;
  // Starts the host, with `environment` ("NAME=value") set for it, on a port it binds
  // itself (port()); false when it ends before it serves.
  bool start(const std::string& extra, const std::vector<std::string>& environment = {}) {
    {
      std::ofstream out(dir_ + "/host/host.conf");
      out << "host_port = 0\nheartbeat_ms=20\nlog_dir=" << dir_ << "/host/logs\nmax_player=100\n"
          << "gamedb_url=" << mongo_ << "\ngamedb_name=" << kShippedGameDb << "\n" << extra;
    }
    proc_ = testsupport::ChildProcess();
    std::vector<std::string> argv;
    if (!environment.empty()) argv.push_back("env");
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), {GAME_HOST_BIN, dir_ + "/host/host.conf", MODULE_PATH});
    port_ = start_host(proc_, argv, dir_ + "/host.out", dir_ + "/host");
    return port_ != 0;
  }
  int port() const { return port_; }
  testsupport::ChildProcess& proc() { return proc_; }
  // The host's info log file as far as it is written (every 3 s).
  std::string info_log() const {
    std::ifstream in(dir_ + "/host/logs/game_host_Log4info.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string console() const { return console_text(dir_ + "/host.out"); }

 private:
  std::string dir_;
  std::string mongo_;
  int port_ = 0;
  testsupport::ChildProcess proc_;
};

// In the table `file` of a copied Config folder, replaces the first `from` after the first
// `anchor` with `to`; a test failure when either is missing.
inline void edit_table(const std::string& config, const std::string& file, const std::string& anchor,
                       const std::string& from, const std::string& to) {
  const std::string path = config + "/" + file;
  std::string text;
  {
    std::ifstream in(path);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::size_t row = text.find(anchor);
  ASSERT_NE(row, std::string::npos) << anchor << " in " << file;
  const std::size_t at = text.find(from, row);
  ASSERT_NE(at, std::string::npos) << from << " in " << file;
  text.replace(at, from.size(), to);
  std::ofstream(path, std::ios::trunc) << text;
}

// The row of ID `id` of the shipped table `file` (its attributes' text); empty when none.
inline std::string shipped_row(const std::string& file, int id) {
  std::ifstream in(testsupport::source_dir() + "/data/Config/" + file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t at = text.find("<Data ID=\"" + std::to_string(id) + "\" ");
  return at == std::string::npos ? std::string() : text.substr(at, text.find("/>", at) - at);
}

// The value of the attribute `name` in a row's text; empty when the row has none.
inline std::string row_attribute(const std::string& row, const std::string& name) {
  const std::size_t at = row.find(" " + name + "=\"");
  if (at == std::string::npos) return std::string();
  const std::size_t from = at + name.size() + 3;
  return row.substr(from, row.find('"', from) - from);
}

// The gold the shipped turret levels 1 to `levels` pay as they are reached: the row of ID
// J - 1 holds level J's "AwardGold" and its "TaskItems" (item 1, gold, by
// "QuantityOfArticles").
inline int64_t turret_level_gold(int levels) {
  int64_t gold = 0;
  for (int id = 0; id < levels; ++id) {
    const std::string row = shipped_row("Fish_TurretLevelCFG.xml", id);
    if (row.empty()) break;
    gold += std::atoll(row_attribute(row, "AwardGold").c_str());
    if (row_attribute(row, "TaskItems") == "1") gold += std::atoll(row_attribute(row, "QuantityOfArticles").c_str());
  }
  return gold;
}

// Raises the client's turret `levels` steps, each of which must succeed (a fatal failure
// otherwise: callers wrap it in ASSERT_NO_FATAL_FAILURE).
inline void raise_turret(GameClient& client, int levels) {
  for (int level = 1; level <= levels; ++level) {
    ASSERT_TRUE(client.send_packet(fish_protocols::packetc2l_turret_levelup()));
    const auto raised = client.wait_packet<fish_protocols::packetl2c_turret_levelup_result>();
    ASSERT_TRUE(raised);
    ASSERT_EQ(raised->result(), msg_type_def::e_rmt_success) << "level " << level;
  }
}

// Raises the client's turret as far as it goes: step by step until a step is refused, at
// most `most` steps.
inline void raise_turret_to_top(GameClient& client, int most) {
  for (int step = 0; step < most; ++step) {
    ASSERT_TRUE(client.send_packet(fish_protocols::packetc2l_turret_levelup()));
    const auto raised = client.wait_packet<fish_protocols::packetl2c_turret_levelup_result>();
    ASSERT_TRUE(raised);
    if (raised->result() != msg_type_def::e_rmt_success) break;
  }
}

// The kill-crab activity's information, asked every 500 ms until the activity opened (at
// the first 3 s check after the start); none after 10 s.
inline std::optional<fish_protocols::packetl2c_syn_crab_info> crab_info_once_open(GameClient& client) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!client.send_packet(fish_protocols::packetc2l_get_crab_info())) return std::nullopt;
    if (auto info = client.wait_packet<fish_protocols::packetl2c_syn_crab_info>(std::chrono::milliseconds(500))) {
      return info;
    }
  }
  return std::nullopt;
}

// Asks for a seat in `room` every 250 ms for up to 20 s while the room answers 2 (a match
// room before its period or stage opens); the last answer, 0 when none came.
inline int32_t sit_once_open(GameClient& client, int32_t room) {
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(room);
  int32_t result = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!client.send_packet(enter)) return 0;
    const auto answer = client.wait_packet<fish_protocols::packetl2c_enter_table_result>();
    if (!answer) return 0;
    result = answer->result();
    if (result != 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return result;
}

// The player's gold as its table's scene shows it; -1 without an answer.
inline int64_t scene_gold(GameClient& client, int32_t player_id) {
  if (!client.send_packet(fish_protocols::packetc2l_get_scene_info())) return -1;
  const auto scene = client.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  if (!scene) return -1;
  for (const auto& seat : scene->scene_info().seat_info())
    if (seat.player_id() == player_id) return seat.player_gold();
  return -1;
}

// Logs in and sits at a table of room 1; the gold the scene shows the player with, or -1.
inline int64_t sit(GameClient& client, int32_t player_id) {
  if (client.login(player_id, "keeper" + std::to_string(player_id)) != 1) return -1;
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(1);
  client.send_packet(enter);
  const auto seated = client.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  if (!seated || seated->result() != msg_type_def::e_rmt_success) return -1;
  return scene_gold(client, player_id);
}

}  // namespace host_test

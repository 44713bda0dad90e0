// game_host at its edges, on the shipped tables over the MongoDB stand-in: nicknames that
// are not UTF-8 are refused at the login and the logins after them are served, and a
// store of the module that the server can never take is dropped after its tries while the
// other players' stores and logins go on; a journal that does not read whole is kept aside,
// named, and not applied.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "shipped_host.h"
#include "sshare/db/db_worker.h"
#include "store_faults.h"

namespace {

using host_test::GameClient;
using namespace std::chrono_literals;

// The text of the host's log files of `level` ("error", "info") in dir/host/logs.
std::string host_log(const testsupport::TempDir& dir, const char* level) {
  std::string text;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path() + "/host/logs")) {
    if (entry.path().filename().string().find(level) == std::string::npos) continue;
    std::ifstream log(entry.path());
    text.append((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  }
  return text;
}

template <class Check>
bool eventually(Check check, std::chrono::seconds limit = 15s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (check()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return check();
}

TEST(GameHostEdge, NicknamesThatAreNotUtf8AreRefusedAndTheLoginsAfterThemServed) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  host_test::ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start(""));
  struct bad_name {
    const char* name;
    int64_t player_id;
    std::string nickname;
  };
  const bad_name bad[] = {
      {"the bytes fe ff", 9001, "\xfe\xff"},
      {"cut in the middle of a character", 9002, "diver\xe4\xbd"},
  };
  for (const bad_name& b : bad) {
    SCOPED_TRACE(b.name);
    GameClient client(host.port());
    EXPECT_EQ(client.login(b.player_id, b.nickname), 0);
    EXPECT_TRUE(client.closed_by_host());
  }
  std::vector<std::unique_ptr<GameClient>> served;
  for (int i = 0; i < 10; ++i) {
    served.push_back(std::make_unique<GameClient>(host.port()));
    EXPECT_EQ(served.back()->login(9010 + i, "diver\xe4\xbd\xa0" + std::to_string(i)), 1) << i;
  }
  EXPECT_EQ(host.proc().stop(30s), 0);
  const std::string info = host_log(dir, "info");
  for (const bad_name& b : bad)
    EXPECT_NE(info.find("game_host: login of player " + std::to_string(b.player_id) +
                        " refused: the nickname is not UTF-8"),
              std::string::npos);
}

TEST(GameHostEdge, AStoreTheServerNeverTakesIsDroppedAfterItsTriesWhileTheOthersGoOn) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  host_test::ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start("start_gold=1000\n"));
  constexpr int32_t kFailing = 9101, kOther = 9102;
  GameClient failing(host.port());
  GameClient other(host.port());
  ASSERT_GT(host_test::sit(failing, kFailing), 0);
  ASSERT_GT(host_test::sit(other, kOther), 0);
  for (GameClient* client : {&failing, &other}) {
    ASSERT_TRUE(client->send_packet(host_test::shot(1, 1)));
    ASSERT_TRUE(client->wait_packet<fish_protocols::packetl2c_bc_manual_fire>());
  }

  auto writes_of = [&](const std::string& text) {
    int n = 0;
    for (const std::string& command : mongo.commands("update")) n += command.find(text) != std::string::npos;
    return n;
  };
  // The writes of the failing player's first entry (the default frame it is given) reach
  // the server before the fault is planted: the worker writes them after the entry's
  // answers, and one still on its way would count as another store of the leave.
  const std::string failing_write = module_test::planted_write(kFailing);
  ASSERT_TRUE(eventually([&] { return writes_of(failing_write) >= 1; })) << "the first entry's writes";
  // Every write of the failing player's document now fails on its way; the server answers.
  module_test::plant_failing_write(mongo, failing_write);
  mongo.clear_commands();
  for (GameClient* client : {&failing, &other}) {
    ASSERT_TRUE(client->send_packet(fish_protocols::packetc2l_leave_table()));
    ASSERT_TRUE(client->wait_packet<fish_protocols::packetl2c_leave_table_result>());
  }
  EXPECT_TRUE(eventually([&] { return writes_of(module_test::planted_write(kOther)) >= 1; }))
      << "the other player's store is written";
  EXPECT_TRUE(eventually([&] { return host_log(dir, "error").find("db_worker: dropped update") != std::string::npos; }));
  std::this_thread::sleep_for(1s);
  const std::string errors = host_log(dir, "error");
  // The leave's store, and any store of the player still on its way when the fault was
  // planted: each is tried a bounded number of times, then dropped and named.
  int drops = 0;
  for (size_t at = errors.find("db_worker: dropped update brinemor_player"); at != std::string::npos;
       at = errors.find("db_worker: dropped update brinemor_player", at + 1)) {
    ++drops;
  }
  const int tries = writes_of(failing_write);
  EXPECT_GT(tries, (drops - 1) * db_worker::kMostTries) << drops << " stores dropped";
  EXPECT_LE(tries, drops * db_worker::kMostTries) << "tried a bounded number of times, then dropped";
  const size_t dropped = errors.find("db_worker: dropped update brinemor_player");
  ASSERT_NE(dropped, std::string::npos) << errors;
  const std::string line = errors.substr(dropped, errors.find('\n', dropped) - dropped);
  EXPECT_NE(line.find(std::to_string(kFailing)), std::string::npos) << "the line names the document: " << line;

  // The database is not taken for gone: later logins and stores go on.
  module_test::plant_failing_write(mongo, "");
  GameClient later(host.port());
  EXPECT_GT(host_test::sit(later, 9103), 0);
  EXPECT_EQ(host.proc().stop(30s), 0);
}

TEST(GameHostEdge, AJournalThatDoesNotReadWholeIsKeptAsideNamedAndNotApplied) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  host_test::ShippedHost host(dir, mongo);
  const std::string journals[] = {dir.path() + "/host/host_attributes_journal.bson", dir.path() + "/host/gamedb_journal.bson"};
  const std::string garbage = std::string("\x30\x00\x00\x00\x12_id\x00", 9) + "cut short";
  for (const std::string& journal : journals) std::ofstream(journal, std::ios::binary) << garbage;
  ASSERT_TRUE(host.start("start_gold=1000\n"));
  GameClient client(host.port());
  EXPECT_EQ(client.login(9201, "diver"), 1) << "the host serves without the journals";
  EXPECT_EQ(host.proc().stop(30s), 0);
  const std::string errors = host_log(dir, "error");
  for (const std::string& journal : journals) {
    SCOPED_TRACE(journal);
    EXPECT_FALSE(std::filesystem::exists(journal));
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "/host")) {
      const std::string name = entry.path().string();
      if (name.rfind(journal + ".unreadable.", 0) != 0) continue;
      ++kept;
      std::ifstream in(name, std::ios::binary);
      EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), garbage);
      EXPECT_NE(errors.find("not applied; kept as " + entry.path().filename().string()), std::string::npos) << errors;
    }
    EXPECT_EQ(kept, 1);
  }
}

}  // namespace

// Start-up of the portico program in an empty working directory with fixture files,
// against the MongoDB stand-in (the SQL servers are unreachable, which start-up tolerates):
// the info lines in order and an answering port; each failing step with its error line and
// status; a port in use and an unusable log folder as fatal errors with status 101.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "mongo_standin.h"
#include "web_fixtures.h"

namespace {

using namespace std::chrono_literals;

// The service log without the agent link's own lines (its command binding and its
// reconnect attempts against the fixture's unreachable agent server).
std::vector<std::string> log_messages(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& line : webtest::log_messages(dir))
    if (line.rfind("bind_command count:", 0) != 0 && line.rfind("connect to ", 0) != 0) out.push_back(line);
  return out;
}

constexpr int kFailedStep = 1;
constexpr int kFatal = 101;

const std::vector<std::string> kStepLines = {
    "start [S] varnexRarODU version:1.0.4143 beta 240425 build:2024-04-25T09:55:34",
    "[S] start conenct gamedb...",
    "[S] start conenct varnex main db...",
    "[S] start conenct varnex agent server...",
    "[S] start game load config...",
    "[S] start service,begin listen...",
};

class StartupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mongo_ = new testsupport::MongoStandin(); }
  static void TearDownTestSuite() {
    delete mongo_;
    mongo_ = nullptr;
  }
  void SetUp() override { unsetenv("WT_SESSION"); }
  static testsupport::MongoStandin* mongo_;
};
testsupport::MongoStandin* StartupTest::mongo_ = nullptr;

TEST_F(StartupTest, HappyPathLogsEveryStepAndServes) {
  webtest::ServiceDir dir(0, mongo_->uri());
  webtest::Portico p;
  webtest::start_portico(p, dir);
  const int port = webtest::listening_port(p);
  ASSERT_NE(port, 0) << webtest::read_file(p.stdout_path);
  auto reply = webtest::http_request(port, "GET", "/download/config.js");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, webtest::kConfigJs);
  // A writer thread files the lines, and SIGTERM ends the service at once: stop it once
  // they are all there.
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (log_messages(dir.path()).size() < kStepLines.size() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  p.process.stop();
  EXPECT_EQ(log_messages(dir.path()), kStepLines);
  auto banner = webtest::read_file(p.stdout_path);
  EXPECT_NE(banner.find("Powered by ❤ "), std::string::npos) << banner;
  EXPECT_NE(banner.find("Version 1.0.4143 beta 240425"), std::string::npos);
  EXPECT_NE(banner.find(std::string(63, '=')), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.path("logs")));
}

TEST_F(StartupTest, TerminalSessionPrintsEmojiMarkers) {
  setenv("WT_SESSION", "session-1", 1);
  webtest::ServiceDir dir(0, mongo_->uri());
  dir.remove("config.js");
  webtest::Portico p;
  webtest::start_portico(p, dir);
  EXPECT_EQ(p.process.wait(10s), kFailedStep);
  auto lines = log_messages(dir.path());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("start 🛸 varnexRarODU", 0), 0u);
  EXPECT_EQ(lines[1], "❌ load config error:No such file or directory (os error 2)");
  EXPECT_NE(webtest::read_file(p.stdout_path).find("Powered by 🔗 "), std::string::npos);
}

struct FailureRow {
  const char* name;
  std::function<void(webtest::ServiceDir&)> break_it;
  std::size_t steps_logged;  // step lines before the error line
  std::string error_line;    // exact, or a prefix when it ends with "*"
};

TEST_F(StartupTest, EachFailingStepLogsItsErrorAndStops) {
  auto replace = [](const std::string& key, const std::string& line) {
    return [key, line](webtest::ServiceDir& d) {
      std::string text = d.app_toml();
      auto at = text.find(key + " = ");
      auto end = text.find('\n', at);
      d.write("app.toml", text.substr(0, at) + line + text.substr(end));
    };
  };
  const std::vector<FailureRow> rows = {
      {"app.toml missing", [](auto& d) { d.remove("app.toml"); }, 1,
       "[E] load config error:No such file or directory (os error 2)"},
      {"app.toml without proto_type", replace("proto_type", "# none"), 1,
       "[E] load config error:missing field `proto_type`"},
      {"config.js missing", [](auto& d) { d.remove("config.js"); }, 1,
       "[E] load config error:No such file or directory (os error 2)"},
      {"config.js not UTF-8", [](auto& d) { d.write("config.js", "var a = '\xff';"); }, 1,
       "[E] load config error:stream did not contain valid UTF-8"},
      {"unreadable user database string",
       replace("userdb_uri", "userdb_uri = \"server=db;password=Secret-user-1;bogus=1\""), 2,
       "[E] game db error = SQL Server connection string: unknown key `bogus`"},
      {"unreadable game database string",
       replace("gamedb_uri", "gamedb_uri = \"password=Secret-game-1\""), 2,
       "[E] game db error = *"},
      {"unreadable MongoDB string", replace("mongodb_uri", "mongodb_uri = \"nomongo://x\""), 3,
       "[E] mongodb error = invalid connection string: *"},
      {"unresolvable MongoDB seed",
       replace("mongodb_uri", "mongodb_uri = \"mongodb://u:Secret-mongo-1@no-such-host.invalid:27017\""),
       3, "[E] mongodb error = failed to resolve seed host 'no-such-host.invalid'"},
      {"channel table missing", [](auto& d) { d.remove("M_ChannelCFG.xml"); }, 5,
       "[E] game config error = No such file or directory (os error 2)"},
      {"recharge table broken", [](auto& d) { d.write("M_RechangeCFG.xml", "<Root><Data ID=\"1\"/></Root>"); }, 5,
       "[E] game config error = missing field `Name`"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    webtest::ServiceDir dir(0, mongo_->uri());
    row.break_it(dir);
    webtest::Portico p;
    webtest::start_portico(p, dir);
    EXPECT_EQ(p.process.wait(10s), kFailedStep);
    auto lines = log_messages(dir.path());
    ASSERT_EQ(lines.size(), row.steps_logged + 1);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1),
              std::vector<std::string>(kStepLines.begin(), kStepLines.begin() + row.steps_logged));
    if (row.error_line.back() == '*')
      EXPECT_EQ(lines.back().rfind(row.error_line.substr(0, row.error_line.size() - 1), 0), 0u)
          << lines.back();
    else
      EXPECT_EQ(lines.back(), row.error_line);
    auto all = webtest::read_file(dir.path("stdout.txt"));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path("logs")))
      all += webtest::read_file(entry.path().string());
    EXPECT_EQ(all.find("Secret-"), std::string::npos) << "a secret reached the output";
  }
}

TEST_F(StartupTest, PortInUseIsAFatalBindError) {
  webtest::ServiceDir first_dir(0, mongo_->uri());
  webtest::Portico first;
  webtest::start_portico(first, first_dir);
  const int port = webtest::listening_port(first);
  ASSERT_NE(port, 0) << webtest::read_file(first.stdout_path);

  webtest::ServiceDir dir(port, mongo_->uri());
  webtest::Portico second;
  webtest::start_portico(second, dir);
  EXPECT_EQ(second.process.wait(10s), kFatal);
  auto lines = log_messages(dir.path());
  ASSERT_EQ(lines.size(), kStepLines.size() + 1);
  const std::string reason = "bind failed: Address already in use (127.0.0.1:" + std::to_string(port) + ")";
  EXPECT_EQ(lines.back().rfind("panic info: [present] \"" + reason + "\"\nmessage:" + reason, 0), 0u)
      << lines.back();
  bool dumped = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path("logs")))
    dumped |= entry.path().filename().string().rfind("panic_", 0) == 0;
  EXPECT_TRUE(dumped);
  EXPECT_NE(webtest::read_file(second.stdout_path).find("panic info: [present] \"" + reason + "\""),
            std::string::npos);
  // The first service still answers.
  EXPECT_EQ(webtest::http_request(port, "GET", "/download/config.js").status, 200);
}

TEST_F(StartupTest, UnusableLogFolderIsFatal) {
  webtest::ServiceDir dir(0, mongo_->uri());
  dir.write("logs", "a file where the folder should be");
  webtest::Portico p;
  webtest::start_portico(p, dir);
  EXPECT_EQ(p.process.wait(10s), kFatal);
  EXPECT_NE(webtest::read_file(p.stdout_path).find("initializing rolling file appender failed"),
            std::string::npos);
}

}  // namespace

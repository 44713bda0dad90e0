// Logging: routing by target and level to the two daily files, the JSON line form with its
// UTC+8 timestamp, the UTC-dated rollover, appending on restart, and panic dumps.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "logging.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// A path that cannot be opened gives an empty string, not an error, so a missing file and an empty
// one look alike here; a test that cares must check existence itself.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The newline that ends the last record adds no empty entry, so the size equals the number of log
// records.
std::vector<std::string> lines_of(const fs::path& p) {
  std::vector<std::string> out;
  std::istringstream in(read_all(p));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// 2024-05-06 and a time of day in UTC.
system_clock::time_point at(int day, int h, int m, int s, int ms) {
  // sys_days counts in UTC and applies no time zone, so a shift of eight hours in a log line can
  // only come from the logging code.
  return sys_days{year{2024} / May / day} + hours(h) + minutes(m) + seconds(s) +
         milliseconds(ms);
}

class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test processes that run at the same time out of each
    // other's folders.
    dir_ = fs::path(::testing::TempDir()) /
           ("logs_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Log files are appended to, so leftovers from an earlier run under the same process id would
    // upset the line counts.
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(LoggingTest, TargetsAndLevelsReachTheirFiles) {
  {
    // The clock is fixed so that the file names are known. The guards live only in this block:
    // they end before the files are read, which is when pending lines must be on disk.
    auto guards = portico::init_logging(dir_.string(), [] { return at(6, 12, 0, 0, 0); });
    LOG_INFO("portico::handler", "to the service log {}", 1);
    LOG_INFO("cache", "to the cache log");
    LOG_DEBUG("portico", "nowhere");
    LOG_WARN("portico::config", "a warning");
    LOG_ERROR("portico", "an error");
    // A library logger made from the default logger's sinks, as the agent library does.
    auto library = std::make_shared<spdlog::logger>("vyrProto::client",
                                                    spdlog::default_logger()->sinks().begin(),
                                                    spdlog::default_logger()->sinks().end());
    library->info("from a library");
  }
  auto service = lines_of(dir_ / "portico.log.2024-05-06");
  auto cache = lines_of(dir_ / "cache.log.2024-05-06");
  // Info, warning, error and the library line make four; the debug line is dropped and the cache
  // line goes to the other file.
  ASSERT_EQ(service.size(), 4u);
  // The searched text spans several keys, so it checks their order too. A target other than
  // "cache", even one from a library logger, lands in the service log.
  EXPECT_NE(service[3].find(R"("fields":{"message":"from a library"},"target":"vyrProto::client")"), std::string::npos) << service[3];
  EXPECT_NE(service[0].find(R"("level":"INFO","fields":{"message":"to the service log 1"},"target":"portico::handler")"), std::string::npos) << service[0];
  EXPECT_NE(service[1].find(R"("level":"WARN")"), std::string::npos);
  EXPECT_NE(service[2].find(R"("level":"ERROR")"), std::string::npos);
  ASSERT_EQ(cache.size(), 1u);
  EXPECT_NE(cache[0].find(R"("target":"cache")"), std::string::npos);
  EXPECT_EQ(read_all(dir_ / "portico.log.2024-05-06").find("nowhere"), std::string::npos);
}

TEST_F(LoggingTest, BothFilesExistAndRestartAppends) {
  // Both runs have the same date and so the same file; opening it with truncation would leave one
  // line instead of two.
  for (int run = 0; run < 2; ++run) {
    auto guards = portico::init_logging(dir_.string(), [] { return at(6, 1, 0, 0, 0); });
    LOG_INFO("portico", "run {}", run);
  }
  EXPECT_TRUE(fs::exists(dir_ / "cache.log.2024-05-06"));
  // The cache file is created at start-up, even when nothing is logged to it.
  EXPECT_EQ(fs::file_size(dir_ / "cache.log.2024-05-06"), 0u);
  EXPECT_EQ(lines_of(dir_ / "portico.log.2024-05-06").size(), 2u);
}

TEST_F(LoggingTest, RollsOverAtUtcMidnight) {
  // An atomic, because the logger may read the clock from another thread while the test moves it.
  std::atomic<std::int64_t> now_ms{
      duration_cast<milliseconds>(at(6, 23, 59, 59, 500).time_since_epoch()).count()};
  // The clock refers to now_ms, which is declared before the guards and therefore outlives them.
  auto clock = [&] { return system_clock::time_point(milliseconds(now_ms.load())); };
  auto guards = portico::init_logging(dir_.string(), clock);
  LOG_INFO("portico", "before midnight");
  // Without this flush the first line could still be pending when the time jumps.
  portico::flush_logging();
  // The jump is 600 ms across UTC midnight. In UTC+8 both moments fall on the morning of 7 May
  // (07:59:59.500 and 08:00:00.100), so a rollover by that date would not split the lines.
  now_ms = duration_cast<milliseconds>(at(7, 0, 0, 0, 100).time_since_epoch()).count();
  LOG_INFO("portico", "after midnight");
  guards.reset();
  EXPECT_NE(read_all(dir_ / "portico.log.2024-05-06").find("before midnight"), std::string::npos);
  EXPECT_NE(read_all(dir_ / "portico.log.2024-05-07").find("after midnight"), std::string::npos);
  EXPECT_EQ(read_all(dir_ / "portico.log.2024-05-06").find("after midnight"), std::string::npos);
}

TEST(LogLineTest, JsonLineFormWithUtcPlus8Timestamp) {
  struct Case {
    system_clock::time_point time;
    spdlog::level::level_enum level;
    const char* message;
    const char* thread;
    std::string expected;
  };
  // Adding eight hours turns 05:45:07.042 into 13:45:07.042, and 23:59:59.500 into 07:59:59.500 of
  // the next day, so the date must shift as well. An empty thread name leaves out the threadName
  // key.
  const std::vector<Case> cases = {
      {at(6, 5, 45, 7, 42), spdlog::level::info, "hello \"q\"", "main_core",
       R"({"timestamp":"2024-05-06 13:45:07.042","level":"INFO","fields":{"message":"hello \"q\""},"target":"portico::config","filename":"src/config.cpp","line_number":12,"threadName":"main_core"})"},
      {at(6, 23, 59, 59, 500), spdlog::level::err, "late", "",
       R"({"timestamp":"2024-05-07 07:59:59.500","level":"ERROR","fields":{"message":"late"},"target":"portico::config","filename":"src/config.cpp","line_number":12})"},
  };
  for (const auto& c : cases) {
    spdlog::details::log_msg msg(c.time, spdlog::source_loc{"src/config.cpp", 12, "f"},
                                 "portico::config", c.level, c.message);
    EXPECT_EQ(portico::format_log_line(msg, c.thread), c.expected);
  }
}

TEST_F(LoggingTest, FatalErrorLogsAndWritesItsDump) {
  // No clock is passed, so the date in the file name is unknown and the files are found by prefix
  // below.
  auto guards = portico::init_logging(dir_.string());
  EXPECT_THROW(portico::fatal("bind failed"), portico::FatalError);
  guards.reset();
  std::string service_log, dump;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    auto name = entry.path().filename().string();
    if (name.rfind("portico.log.", 0) == 0) service_log = read_all(entry.path());
    if (name.rfind("panic_", 0) == 0 && entry.path().extension() == ".dump")
      dump = read_all(entry.path());
  }
  // In this raw string the backslashes are literal: the log line is JSON, so quotes and the line
  // break appear escaped.
  EXPECT_NE(service_log.find(R"(panic info: [present] \"bind failed\"\nmessage:bind failed)"),
            std::string::npos)
      << service_log;
  // The dump is plain text, with bare quotes and no break before "message:". A result of 0 from
  // rfind means the text starts this way.
  EXPECT_EQ(dump.rfind("panic info: [present] \"bind failed\"message:bind failed", 0), 0u) << dump;
  EXPECT_NE(dump.find("\n\npanic occurred in [present] "), std::string::npos);
  EXPECT_NE(dump.find("\nfull bt:"), std::string::npos);
}

TEST(LoggingSetupTest, UncreatableFolderIsAFatalError) {
  try {
    // Folders cannot be created under /proc even by root, so this fails whichever user runs the
    // test.
    auto guards = portico::init_logging("/proc/no-such-place/logs");
    FAIL() << "init_logging succeeded";
  } catch (const portico::FatalError& e) {
    EXPECT_STREQ(e.what(), "initializing rolling file appender failed");
  }
}

}  // namespace

/*
 * Checks the logging layer from three sides: which logger the free functions use, what an appender
 * sends to console and file, and how the per-level logger creates and fills its files. An appender
 * queues events for its file, and a flush or its destruction writes them, so the tests read a file
 * only after one of these. Console output goes through std::cout, which is redirected into a
 * string where a test looks at it or wants it out of the way.
 */
#include <errno.h>
#include <gtest/gtest.h>

#include <log4cpp/PatternLayout.hh>
#include <log4cpp/Priority.hh>

#include <boost/filesystem.hpp>

#include <chrono>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "services.h"
#include "sshare/frame/clogmt.h"
#include "sshare/frame/logger.h"

namespace logger_test {

// Returns the lines without their line ends, and an empty list when the file cannot be opened, so
// callers check the size before they index.
std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Captures std::cout for the lifetime of the object.
struct CoutCapture {
  CoutCapture() : old(std::cout.rdbuf(text.rdbuf())) {}
  // std::cout must get its own buffer back before text is destroyed, or later output would go into
  // freed memory.
  ~CoutCapture() { std::cout.rdbuf(old); }
  // Has to stay declared before old: members are initialised in this order, and old's initialiser
  // already uses text's buffer.
  std::stringstream text;
  std::streambuf* old;
};

// Stands in for a host's logger and notes init and stop, so the arguments made up by init_log can
// be compared.
struct RecordingLogger : CLOG {
  std::vector<std::string> calls;
  void init(const std::string& dir, const std::string& prefix) override { calls.push_back("init " + dir + " " + prefix); }
  void stop() override { calls.push_back("stop"); }
};

TEST(LoggerAccess, DefaultUntilSetAndProcessName) {
  // Null selects the built-in default. It accepts every call without a host, and the last lines
  // show that the same object comes back.
  set_logger(nullptr);
  CLOG* fallback = get_logger();
  ASSERT_NE(fallback, nullptr);
  fallback->errorFmt("%s %d", "ignored", 1);
  init_log("");
  stop_log();

  RecordingLogger host;
  set_logger(&host);
  EXPECT_EQ(get_logger(), &host);
  // The process name is the program's file name.
  const std::string program = program_invocation_short_name;
  EXPECT_EQ(get_process_name(), program);
  // An empty name is replaced by the process name. The name then serves twice, as the directory
  // below logs/ and as the file prefix.
  init_log("");
  init_log("GameSrv");
  stop_log();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"init logs/" + program + " " + program,
                                                  "init logs/GameSrv GameSrv", "stop"}));
  set_logger(nullptr);
  EXPECT_EQ(get_logger(), fallback);
}

TEST(DefAppender, ConsoleGetsAllFileKeepsFirst4000WithLogTime) {
  testsupport::TempDir dir;
  std::string console;
  {
    CoutCapture capture;
    DefAppender appender(true, "burst.log", dir.path());
    // 5000 events are queued without a flush. The file keeps the first 4000 and drops the rest,
    // while the console shows them all.
    for (int i = 0; i < 5000; ++i) {
      log4cpp::LoggingEvent event("errorCategory", "event " + std::to_string(i), "", log4cpp::Priority::ERROR);
      appender.doAppend(event);
    }
    // An event logged before midnight and written after it keeps its own time.
    log4cpp::LoggingEvent late("errorCategory", "late", "", log4cpp::Priority::ERROR);
    // Makes room in the full queue; otherwise the late event would be dropped from the file too.
    appender.flush();
    std::tm parts{};
    parts.tm_year = 2026 - 1900;
    // Months count from 0, so 2 is March.
    parts.tm_mon = 2;
    parts.tm_mday = 1;
    parts.tm_hour = 23;
    parts.tm_min = 59;
    parts.tm_sec = 59;
    // Lets mktime work out whether daylight saving time applies on that date.
    parts.tm_isdst = -1;
    late.timeStamp = log4cpp::TimeStamp(static_cast<unsigned>(std::mktime(&parts)), 0);
    appender.doAppend(late);
    appender.flush();
    // Copied while the capture still exists, since its text ends with this block.
    console = capture.text.str();
  }
  std::vector<std::string> lines = read_lines(dir.path() + "/burst.log");
  // The 4000 events kept from the burst plus the late one.
  ASSERT_EQ(lines.size(), 4001u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3},ERROR > event 0)")))
      << lines[0];
  EXPECT_NE(lines[3999].find("> event 3999"), std::string::npos);
  EXPECT_EQ(lines[4000], "2026-03-01 23:59:59,000,ERROR > late");
  EXPECT_NE(console.find("ERROR > event 4999\n"), std::string::npos) << "dropped events still reach the console";
}

// Events still queued when an appender goes are written to its file, not left in the queue.
TEST(DefAppender, EventsStillQueuedAreWrittenWhenItGoes) {
  testsupport::TempDir dir;
  {
    // No flush follows on purpose: the destructor at the end of this block has to write the queue.
    DefAppender appender(false, "left.log", dir.path());
    for (const char* message : {"one", "two", "three"}) {
      appender.doAppend(log4cpp::LoggingEvent("errorCategory", message, "", log4cpp::Priority::ERROR));
    }
  }
  const std::vector<std::string> lines = read_lines(dir.path() + "/left.log");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("ERROR > one"), std::string::npos);
  EXPECT_NE(lines[2].find("ERROR > three"), std::string::npos);
}

// The file's lines read as the appender's pattern gives them, for any priority, any
// millisecond and any message.
TEST(DefAppender, FileLinesMatchThePattern) {
  // The rows pick times on both sides of a full second and a millisecond, an empty message, one
  // with a line break and one with format signs that must come out unchanged.
  struct Case {
    log4cpp::Priority::Value priority;
    unsigned seconds;
    int micros;
    const char* message;
  } cases[] = {
      {log4cpp::Priority::CRIT, 1772409599, 0, "midnight less one"},
      {log4cpp::Priority::ERROR, 1772409600, 7000, "100% %s %d"},
      {log4cpp::Priority::WARN, 1772409600, 45999, ""},
      {log4cpp::Priority::INFO, 1772409601, 999999, "two\nlines"},
      {log4cpp::Priority::DEBUG, 1781234567, 120000, "game_host: client 127.0.0.1:5000 closed: disconnected"},
  };
  testsupport::TempDir dir;
  log4cpp::PatternLayout layout;
  // log4cpp's own layout serves as the reference: it formats the same events with the same
  // pattern, and the file has to match it byte for byte.
  layout.setConversionPattern(DefAppender::kPattern);
  std::string expected;
  {
    DefAppender appender(false, "pattern.log", dir.path());
    for (const Case& c : cases) {
      log4cpp::LoggingEvent event("infoCategory", c.message, "", c.priority);
      event.timeStamp = log4cpp::TimeStamp(c.seconds, c.micros);
      expected += layout.format(event);
      appender.doAppend(event);
    }
    appender.flush();
  }
  // Compared as one text and not by lines, because one message contains a line break itself.
  std::ifstream in(dir.path() + "/pattern.log");
  std::stringstream written;
  written << in.rdbuf();
  EXPECT_EQ(written.str(), expected);
}

TEST(CLOGMT, InitCreatesFilesAndStopFlushesEverything) {
  testsupport::TempDir root;
  // None of these nested directories exists yet, so init has to create the whole path.
  const std::string dir = root.path() + "/a/b/game";
  {
    CoutCapture capture;
    CLOGMT logger;
    logger.init(dir, "game");
    // The plain call takes its text as it is, percent signs included; only the Fmt calls interpret
    // them, so 42 with %05d becomes 00042.
    logger.error("100% %s %d unchanged");
    logger.errorStr(std::string("as string"));
    logger.errorFmt("%s=%05d", "gold", 42);
    logger.critFmt("%s", "c");
    logger.warn("w");
    logger.infoFmt("%d", 6);
    logger.debugFmt("%d", 7);
    logger.stop();
    // Once the writer has ended, a line still reaches its file by the destruction.
    std::this_thread::sleep_for(std::chrono::milliseconds(CLOGMT::kWriteIntervalMs + 500));
    logger.errorStr("after the writer");
  }
  struct Expect {
    const char* suffix;
    std::vector<std::string> messages;
  } files[] = {
      {"Log4crit.log", {"CRIT > c"}},
      {"Log4error.log", {"ERROR > 100% %s %d unchanged", "ERROR > as string", "ERROR > gold=00042", "ERROR > after the writer"}},
      {"Log4warn.log", {"WARN > w"}},
      {"Log4info.log", {"INFO > 6"}},
      {"Log4debug.log", {"DEBUG > 7"}},
  };
  for (const Expect& f : files) {
    std::vector<std::string> lines = read_lines(dir + "/game_" + f.suffix);
    ASSERT_EQ(lines.size(), f.messages.size()) << f.suffix;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The time takes 19 characters and the comma before the milliseconds is at index 19.
      // Searching from 20 finds the comma after them, at 23, and what follows is the level and the
      // message.
      EXPECT_EQ(lines[i].substr(lines[i].find(',', 20) + 1), f.messages[i]) << f.suffix;
    }
  }
}

// An appender takes events while its console shows them or its file has room: a level entry
// of CLOGMT formats no line that would go nowhere, and formats every line a console shows.
TEST(DefAppender, TakesEventsWhileAConsoleOrTheFileHasRoom) {
  testsupport::TempDir dir;
  CoutCapture capture;
  for (const bool console : {false, true}) {
    DefAppender appender(console, std::string("room_") + (console ? "console" : "file") + ".log", dir.path());
    log4cpp::LoggingEvent event("infoCategory", "line", "", log4cpp::Priority::INFO);
    // Fills the queue to its limit, asking before each event, so the last free place must still
    // count as room.
    for (std::size_t i = 0; i < DefAppender::kMaxPending; ++i) {
      ASSERT_TRUE(appender.takes_events()) << "console " << console << ", line " << i;
      appender.doAppend(event);
    }
    // With the file full, the answer depends on the console alone: true if there is one, false if
    // not.
    EXPECT_EQ(appender.takes_events(), console) << "console " << console << ", file full";
    appender.flush();
    // The flush has emptied the queue, so the file takes events again.
    EXPECT_TRUE(appender.takes_events()) << "console " << console << ", after the flush";
  }
}

}  // namespace logger_test

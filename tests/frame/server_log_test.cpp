/*
 * Checks how severities print and what the guarded-handler macro makes of an exception. The second
 * test points std::clog at a string stream before the console log is set up, runs a handler that
 * completes and one that throws, and then reads the records back line by line.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "common/server_log.h"

namespace {

bool guarded_handler(bool fail) {
  SERVER_LOG_GUARDED({
    if (fail) throw std::runtime_error("bad cast");
    return true;
  })
  return true;
}

TEST(ServerLog, SeverityNames) {
  struct Case {
    // Values 8 and 9 have no name and print as their digits.
    int value;
    const char* text;
  } cases[] = {{0, "emergency"}, {3, "error"}, {4, "warning"}, {7, "debug"}, {8, "8"}, {9, "9"}};
  for (const Case& c : cases) {
    std::ostringstream out;
    out << static_cast<severity_levels>(c.value);
    EXPECT_EQ(out.str(), c.text);
  }
}

TEST(ServerLog, HandlerExceptionBecomesOneErrorRecordAndFalse) {
  std::stringstream captured;
  std::streambuf* old = std::clog.rdbuf(captured.rdbuf());
  setup_console_log();
  EXPECT_TRUE(guarded_handler(false));
  EXPECT_EQ(captured.str(), "") << "a handler that completes writes nothing";
  EXPECT_FALSE(guarded_handler(true));
  SERVER_LOG(warning) << "filtered";
  SERVER_LOG(critical) << "kept";
  // Put back before the ASSERT below, which may leave the test and destroy the captured stream.
  std::clog.rdbuf(old);

  std::vector<std::string> lines;
  for (std::string line; std::getline(captured, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u) << captured.str();
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex(R"(\[\d{4}-\d{2}-\d{2},\d{2}:\d{2}:\d{2}\.\d{6}\] <error>: bad cast)")))
      << lines[0];
  EXPECT_NE(lines[1].find("<critical>: kept"), std::string::npos);
}

}  // namespace

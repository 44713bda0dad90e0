/*
 * Gives the table tests a captured view of loading: the module's table list is turned into loader
 * functions, and loadFromFixtures runs them with the error log, the config root and standard
 * output redirected, then returns what came out. The logger and the config root are process-wide,
 * so scoped objects switch them. On destruction the root returns to its previous value and the
 * logger to none.
 */
#include "table_test_support.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "services.h"
#include "sshare/tables/xml_table.h"
#include "table_checks.h"

namespace table_test {

ErrorLog::ErrorLog() { set_logger(this); }
ErrorLog::~ErrorLog() { set_logger(nullptr); }

void ErrorLog::error(const char* text) { mLines.emplace_back(text); }

void ErrorLog::errorFmt(const char* fmt, ...) {
  // Longer messages are cut to 2047 characters plus the terminating null.
  char line[2048];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  mLines.emplace_back(line);
}

bool ErrorLog::contains(const std::string& part) const {
  for (const auto& line : mLines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

std::string fixtureRoot() { return testsupport::source_dir() + "/tests/fixtures/tables/"; }

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

ScopedConfigRoot::ScopedConfigRoot(const std::string& root) : mPrevious(xml_table::configRoot()) {
  xml_table::setConfigRoot(root);
}
ScopedConfigRoot::~ScopedConfigRoot() { xml_table::setConfigRoot(mPrevious); }

LoadReport loadFromFixtures(const std::vector<TableLoader>& loaders) {
  LoadReport out;
  ErrorLog log;
  ScopedConfigRoot root(fixtureRoot());
  ::testing::internal::CaptureStdout();
  for (const auto& loader : loaders) {
    if (!loader.load()) out.failed.push_back(loader.table);
  }
  out.printed = ::testing::internal::GetCapturedStdout();
  out.errors = log.lines();
  return out;
}

namespace {

std::vector<TableLoader> loaders(bool (*wanted)(const table_entry&, table_family), table_family family) {
  std::vector<TableLoader> out;
  for (const table_entry& table : game_tables()) {
    // The closure refers to the list's own entry and runs after this function has returned, so the
    // entries of game_tables() must outlive the loaders.
    if (wanted(table, family)) out.push_back({table.name, [&table] { return table.load(); }});
  }
  return out;
}

}  // namespace

std::vector<TableLoader> loadersOf(table_family family) {
  return loaders([](const table_entry& table, table_family f) { return table.family == f; }, family);
}

std::vector<TableLoader> allLoaders() {
  // The predicate accepts each entry and ignores the family, so the argument passed here only
  // fills the parameter.
  return loaders([](const table_entry&, table_family) { return true; }, table_family::shared);
}

}  // namespace table_test

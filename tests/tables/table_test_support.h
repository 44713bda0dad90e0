// Helpers of the table tests: a logger that keeps the error lines, a temporary config
// folder, and a scoped config root.
#pragma once

#include <string>
#include <vector>

#include "sshare/frame/logger.h"

namespace table_test {

// Keeps every error line; installed as the module logger for its lifetime.
class ErrorLog final : public CLOG {
 public:
  ErrorLog();
  ~ErrorLog() override;
  void error(const char* text) override;
  void errorFmt(const char* fmt, ...) override;
  const std::vector<std::string>& lines() const { return mLines; }
  bool contains(const std::string& part) const;
  void clear() { mLines.clear(); }

 private:
  std::vector<std::string> mLines;
};

// Folder of the table fixtures in the source tree, with a trailing separator.
std::string fixtureRoot();
// Writes `text` to `path` (binary), replacing the file.
void writeFile(const std::string& path, const std::string& text);

// Points the tables at `root` for its lifetime.
class ScopedConfigRoot {
 public:
  explicit ScopedConfigRoot(const std::string& root);
  ~ScopedConfigRoot();

 private:
  std::string mPrevious;
};

}  // namespace table_test

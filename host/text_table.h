// The host's text table: the texts the module asks of its host by key (get_text and the
// host players' notice patterns: notices, mail titles, senders and contents), read once
// at the start from a UTF-8 file of `key=value` lines. Blank lines and lines starting
// with '#' are skipped; the key is trimmed, the value is everything after the first '='
// (a trailing carriage return dropped). Host's thread only.
#pragma once

#include <map>
#include <set>
#include <string>

class CLOG;

namespace host {

class text_table {
 public:
  explicit text_table(CLOG& log) : log_(log) {}

  // Reads the file in place of what the table held; false, with the file and line in
  // *error, when it cannot be read, a line is not key=value, a key comes twice or the
  // file is not UTF-8. The table is empty after a failure.
  [[nodiscard]] bool load(const std::string& path, std::string* error);
  // The key's text, valid as long as the table is not loaded again; null for a key the
  // table lacks, logged once per key at warning level.
  const char* find(const std::string& key);
  std::size_t size() const { return texts_.size(); }

 private:
  CLOG& log_;
  std::map<std::string, std::string> texts_;
  std::set<std::string> missing_;  // the keys already logged as missing
};

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
bool is_utf8(const std::string& text);

}  // namespace host

/*
 * Reads key=value lines into a map and answers lookups from it. Loading checks each line as UTF-8
 * before splitting it, and the first bad line empties the table, so a partly read file is never
 * served. Lookups return pointers into the map, and a missing key is remembered so that it is
 * logged once.
 */
#include "host/text_table.h"

#include <cstdint>
#include <fstream>
#include <sstream>

#include "sshare/frame/logger.h"

namespace host {

namespace {

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

bool is_utf8(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char lead = *p++;
    if (lead < 0x80) continue;
    int more = 0;
    uint32_t code = 0;
    // Leads 0xc0 and 0xc1 could only start overlong forms, and those above 0xf4 only code points
    // past U+10FFFF.
    if (lead >= 0xc2 && lead <= 0xdf) {
      more = 1;
      code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      more = 2;
      code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      more = 3;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (end - p < more) return false;
    for (int i = 0; i < more; ++i) {
      if ((p[i] & 0xc0) != 0x80) return false;
      code = (code << 6) | (p[i] & 0x3f);
    }
    p += more;
    // Refuses what the lead byte alone cannot: e0 80 80 decodes to 0, below the 0x800 that needs
    // three bytes.
    if ((more == 2 && code < 0x800) || (more == 3 && code < 0x10000) || code > 0x10ffff ||
        (code >= 0xd800 && code <= 0xdfff))
      return false;
  }
  return true;
}

bool text_table::load(const std::string& path, std::string* error) {
  texts_.clear();
  missing_.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::string line;
  int number = 0;
  auto fail = [&](const char* what) {
    std::ostringstream out;
    out << path << " line " << number << ": " << what;
    *error = out.str();
    texts_.clear();
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A byte order mark would otherwise become part of the first key.
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    if (!is_utf8(line)) return fail("not UTF-8");
    const std::string content = trimmed(line);
    if (content.empty() || content[0] == '#') continue;
    // Splits the untrimmed line, so the value keeps its blanks: " a = b" gives key "a" and value "
    // b".
    const auto equals = line.find('=');
    if (equals == std::string::npos) return fail("not key=value");
    const std::string key = trimmed(line.substr(0, equals));
    if (key.empty()) return fail("no key before '='");
    if (!texts_.emplace(key, line.substr(equals + 1)).second) return fail(("key " + key + " comes twice").c_str());
  }
  return true;
}

const char* text_table::find(const std::string& key) {
  auto found = texts_.find(key);
  if (found != texts_.end()) return found->second.c_str();
  if (missing_.insert(key).second) log_.warnFmt("game_host: no text for key %s in the text table", key.c_str());
  return nullptr;
}

}  // namespace host

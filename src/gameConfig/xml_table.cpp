/*
 * Turns XML table text into raw rows and raw attribute values into typed ones. read_rows parses
 * with entity replacement off and copies the attributes out of the document. The conversions then
 * work on those raw strings one value at a time, and only to_text replaces entities. Failures come
 * back as an Error, and nothing is kept between calls.
 */
#include "gameConfig/xml_table.h"

#include <tinyxml2.h>

#include <array>
#include <charconv>
#include <limits>

#include "json_text.h"

namespace portico::gameconfig::detail {
namespace {

constexpr const char* kRowName = "Data";

// Empty text counts as blank.
bool is_blank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

// Expects a code point that to_text has already checked, as it tests no range itself. Each branch
// puts the high bits in the lead byte and six bits in each following byte: 0x20AC becomes E2 82
// AC.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

struct NamedEntity {
  std::string_view name;
  char value;
};
constexpr std::array<NamedEntity, 5> kEntities = {
    {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}}};

}  // namespace

// Walks the root's children once, and a row's attributes keep their order in the element. A
// successful result holds at least one row.
Result<std::vector<RawRow>> read_rows(std::string_view text) {
  // Entities are left as written so that integers see the raw text; to_text replaces them.
  tinyxml2::XMLDocument doc(false, tinyxml2::PRESERVE_WHITESPACE);
  if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
    return Error{doc.ErrorStr() ? doc.ErrorStr() : "malformed XML"};
  const tinyxml2::XMLElement* root = doc.RootElement();
  if (!root) return Error{"the document has no root element"};
  // Comments and a declaration may stand before the root; only non-blank text is refused.
  for (const tinyxml2::XMLNode* n = doc.FirstChild(); n && n != root; n = n->NextSibling())
    if (n->ToText() && !is_blank(n->Value())) return Error{"text before the root element"};

  // Before lasts until the first row, InRun while rows follow one another, and After begins at the
  // first other element. Rows must therefore be adjacent: Data, Data, Note, Data fails at the last
  // one.
  enum class State { Before, InRun, After } state = State::Before;
  std::vector<RawRow> rows;
  for (const tinyxml2::XMLNode* n = root->FirstChild(); n; n = n->NextSibling()) {
    if (const auto* t = n->ToText()) {
      // Text before or after the run is ignored.
      if (state == State::InRun && !is_blank(t->Value()))
        return Error{std::string("unexpected text in the run of `") + kRowName +
                     "` rows: " + json_quote(t->Value())};
      continue;
    }
    const auto* e = n->ToElement();
    // Comments are skipped without ending the run.
    if (!e) continue;
    if (std::string_view(e->Name()) != kRowName) {
      if (state == State::InRun) state = State::After;
      continue;
    }
    if (state == State::After) return Error{std::string("duplicate field `") + kRowName + "`"};
    state = State::InRun;
    RawRow row;
    // The names and values belong to doc, which is destroyed on return, so the row takes copies.
    for (const auto* a = e->FirstAttribute(); a; a = a->Next()) row.emplace_back(a->Name(), a->Value());
    rows.push_back(std::move(row));
  }
  if (rows.empty()) return Error{std::string("missing field `") + kRowName + "`"};
  return rows;
}

// Makes a single pass and does not read its own output again: "&amp;lt;" becomes "&lt;", not "<".
Result<std::string> to_text(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out.push_back(raw[i]);
      continue;
    }
    auto semi = raw.find(';', i);
    if (semi == std::string_view::npos) return Error{"unterminated entity reference"};
    std::string_view name = raw.substr(i + 1, semi - i - 1);
    if (!name.empty() && name[0] == '#') {
      bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
      std::string_view digits = name.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      // from_chars stops at the first bad digit, so p must reach the end: "&#12x;" is refused.
      // Zero, surrogates and values above 0x10FFFF are refused too, which leaves append_utf8 only
      // code points it can encode.
      if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size() ||
          cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return Error{"invalid character reference `&" + std::string(name) + ";`"};
      append_utf8(out, cp);
    } else {
      bool known = false;
      for (const auto& ent : kEntities)
        if (ent.name == name) {
          out.push_back(ent.value);
          known = true;
        }
      if (!known) return Error{"undefined entity `&" + std::string(name) + ";`"};
    }
    // Resumes at the semicolon; the loop's increment then steps past it.
    i = semi;
  }
  return out;
}

// Takes an optional sign and decimal digits, with no spaces: "+7" and "007" both give 7. All
// characters are checked before the value is built, so a long number with a stray letter reports
// the invalid digit, not the size.
Result<std::int32_t> to_i32(std::string_view raw) {
  if (raw.empty()) return Error{"cannot parse integer from empty string"};
  std::string_view digits = raw;
  bool negative = false;
  if (digits[0] == '+' || digits[0] == '-') {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return Error{"invalid digit found in string"};
  for (char c : digits)
    if (c < '0' || c > '9') return Error{"invalid digit found in string"};
  std::int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    // The limit is 2147483648, one above the maximum, so that "-2147483648" still gets through.
    // Stopping here keeps the 64-bit value from overflowing on long input, and the value reached
    // is out of range with either sign.
    if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) break;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max())
    return Error{"number too large to fit in target type"};
  if (value < std::numeric_limits<std::int32_t>::min())
    return Error{"number too small to fit in target type"};
  return static_cast<std::int32_t>(value);
}

// Matches whole spellings exactly: "y" and "t" are true, but "Y", "T" and text with spaces are
// errors.
Result<bool> to_bool(std::string_view raw) {
  static constexpr std::array<std::string_view, 9> kTrue = {"true", "1",   "True", "TRUE", "t",
                                                            "Yes",  "YES", "yes",  "y"};
  static constexpr std::array<std::string_view, 9> kFalse = {"false", "0",  "False", "FALSE", "f",
                                                             "No",    "NO", "no",    "n"};
  for (auto t : kTrue)
    if (raw == t) return true;
  for (auto f : kFalse)
    if (raw == f) return false;
  return Error{"invalid boolean value " + json_quote(raw)};
}

}  // namespace portico::gameconfig::detail

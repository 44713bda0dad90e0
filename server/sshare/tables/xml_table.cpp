/*
 * Turns the attribute text of XML table rows into typed values, walks the rows of a table file and
 * logs what goes wrong with a table. A few parse helpers hold the rules for numbers; the read
 * functions built on them fall back to a default, and the readAttribute overloads also tell
 * whether the text was readable. readRows loads and parses the whole file before the first row
 * reaches the sink, so a broken file hands over nothing. The configuration folder is the one piece
 * of state kept here.
 */
#include "sshare/tables/xml_table.h"

#include <tinyxml2.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "sshare/frame/logger.h"

namespace xml_table {
namespace {

constexpr const char* kDefaultConfigRoot = "../Config/";
constexpr char kListSeparator = ',';

// The string is created on first use, so the folder can be asked for during static initialisation.
// setConfigRoot writes through the returned reference.
std::string& mutableConfigRoot() {
  static std::string root = kDefaultConfigRoot;
  return root;
}

// Reads a leading decimal integer; false when the text does not begin with one.
bool parseInt64(const char* text, long long& out) {
  if (!text) return false;
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(text, &end, 10);
  // No digits were consumed, as for "" or "abc"; `out` stays untouched, so callers set their
  // default first. "12abc" passes and gives 12.
  if (end == text) return false;
  out = value;  // out of range: strtoll saturates, which is as good a reading as any
  return true;
}

// Reads wide, then clamps, so "3000000000" becomes INT_MAX instead of wrapping to a negative
// number.
bool parseInt(const char* text, int& out) {
  long long wide = 0;
  if (!parseInt64(text, wide)) return false;
  if (wide > INT_MAX) wide = INT_MAX;
  if (wide < INT_MIN) wide = INT_MIN;
  out = static_cast<int>(wide);
  return true;
}

bool parseFloat(const char* text, float& out) {
  if (!text) return false;
  char* end = nullptr;
  // strtof also takes exponents, "inf" and "nan"; a text too large for a float gives infinity and
  // still counts as read.
  float value = std::strtof(text, &end);
  if (end == text) return false;
  out = value;
  return true;
}

// Calls piece(text) for every comma-separated piece of `text`, empty pieces included.
template <class Piece>
void forEachPiece(const char* text, Piece piece) {
  std::string current;
  // The terminator closes the last piece just as a comma does: "1,,2" gives "1", "" and "2", and
  // an empty text gives one empty piece. `piece` receives a buffer that is cleared right after the
  // call, so it must copy what it keeps.
  for (const char* p = text;; ++p) {
    if (*p == kListSeparator || *p == '\0') {
      piece(current);
      current.clear();
      if (*p == '\0') break;
    } else {
      current.push_back(*p);
    }
  }
}

}  // namespace

const std::string& configRoot() { return mutableConfigRoot(); }

void setConfigRoot(const std::string& root) {
  std::string value = root;
  // tablePath joins folder and name without a separator, so the slash has to be here: "data" is
  // stored as "data/". An empty folder becomes "/", not the working folder.
  if (value.empty() || value.back() != '/') value.push_back('/');
  mutableConfigRoot() = value;
}

std::string tablePath(const char* tableName) { return configRoot() + tableName + ".xml"; }

int readInt(const char* text) {
  int value = 0;
  return parseInt(text, value) ? value : 0;
}

float readFloat(const char* text) {
  float value = 0;
  return parseFloat(text, value) ? value : 0.0f;
}

bool readBool(const char* text) {
  if (!text) return false;
  int value = 0;
  // The number rule comes first, so "2" and "1x" are true and "0" is false. The word must match
  // exactly: "TRUE" and " true" give false, the same result as an unreadable text.
  if (parseInt(text, value)) return value != 0;
  return std::strcmp(text, "true") == 0;
}

// Pieces that do not begin with a number are skipped.
template <class T, class Parse>
std::vector<T> readNumberList(const char* text, Parse parse) {
  std::vector<T> out;
  if (!text) return out;
  forEachPiece(text, [&](const std::string& piece) {
    T value{};
    // A skipped piece leaves no gap, so later numbers move forward: "1,x,3" gives {1, 3}.
    if (parse(piece.c_str(), value)) out.push_back(value);
  });
  return out;
}

IntList readIntList(const char* text) { return readNumberList<int>(text, parseInt); }

FloatList readFloatList(const char* text) { return readNumberList<float>(text, parseFloat); }

TextList readTextList(const char* text) {
  TextList out;
  forEachPiece(text ? text : "", [&](const std::string& piece) { out.push_back(piece); });
  return out;
}

// Keeps values beyond the int range: "3000000000" is returned whole here, where readInt would
// clamp it.
long long readInt64(const std::string& text) {
  long long value = 0;
  return parseInt64(text.c_str(), value) ? value : 0;
}

namespace {

// A missing value, or one of blanks only: the kind's default, without a word.
bool blank(const char* text) {
  if (!text) return true;
  // The cast matters for bytes above 127, such as UTF-8 text: isspace is undefined for a negative
  // char.
  for (; *text; ++text)
    if (!std::isspace(static_cast<unsigned char>(*text))) return false;
  return true;
}

// Every piece of the list is blank or reads by `parse`.
template <class T, class Parse>
bool listReads(const char* text, Parse parse) {
  bool reads = true;
  if (text)
    forEachPiece(text, [&](const std::string& piece) {
      // `value` is only scratch; the pieces are judged here and collected by readNumberList. A
      // blank piece is accepted although it adds no number, so "1, ,3" passes with the list {1,
      // 3}.
      T value{};
      if (!blank(piece.c_str()) && !parse(piece.c_str(), value)) reads = false;
    });
  return reads;
}

}  // namespace

bool readAttribute(const tinyxml2::XMLElement& row, const char* name, Int& out) {
  const char* text = row.Attribute(name);
  // The default is set first because a failed parse leaves `out` alone. "abc" then gives 0 and
  // false, while a missing or blank attribute gives 0 and true.
  out = 0;
  return parseInt(text, out) || blank(text);
}
bool readAttribute(const tinyxml2::XMLElement& row, const char* name, Float& out) {
  const char* text = row.Attribute(name);
  out = 0.0f;
  return parseFloat(text, out) || blank(text);
}
bool readAttribute(const tinyxml2::XMLElement& row, const char* name, Bool& out) {
  const char* text = row.Attribute(name);
  out = readBool(text);
  int number = 0;
  // readBool returns false both for "false" and for an unreadable text, so the result cannot tell
  // them apart and the text is tested again here.
  return blank(text) || parseInt(text, number) || std::strcmp(text, "true") == 0 || std::strcmp(text, "false") == 0;
}
bool readAttribute(const tinyxml2::XMLElement& row, const char* name, Text& out) {
  const char* text = row.Attribute(name);
  // A missing attribute and an empty one end up as the same empty text; any text is valid for this
  // kind.
  out = text ? text : "";
  return true;
}
bool readAttribute(const tinyxml2::XMLElement& row, const char* name, IntList& out) {
  const char* text = row.Attribute(name);
  // The text is walked twice, once to collect and once to judge: "1,x,3" stores {1, 3} and returns
  // false.
  out = readIntList(text);
  return listReads<int>(text, parseInt);
}
bool readAttribute(const tinyxml2::XMLElement& row, const char* name, FloatList& out) {
  const char* text = row.Attribute(name);
  out = readFloatList(text);
  return listReads<float>(text, parseFloat);
}
bool readAttribute(const tinyxml2::XMLElement& row, const char* name, TextList& out) {
  out = readTextList(row.Attribute(name));
  return true;
}

bool readRows(const std::string& path, const char* tableName, const char* rowElement,
              RowSink& sink) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    get_logger()->errorFmt("table %s: cannot open %s", tableName, path.c_str());
    return false;
  }
  // The extra parentheses round the first iterator keep this from being read as a function
  // declaration.
  std::string buffer((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) {
    get_logger()->errorFmt("table %s: cannot read %s", tableName, path.c_str());
    return false;
  }

  tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  // An empty file ends here too, since tinyxml2 reports an empty document as an error.
  if (doc.Parse(buffer.c_str(), buffer.size()) != tinyxml2::XML_SUCCESS) {
    get_logger()->errorFmt("table %s: %s does not parse: %s", tableName, path.c_str(),
                           doc.ErrorStr());
    return false;
  }
  const tinyxml2::XMLElement* root = doc.RootElement();
  // Reached by a document that parses but holds no element, for example only a comment.
  if (!root) {
    get_logger()->errorFmt("table %s: %s has no root element", tableName, path.c_str());
    return false;
  }
  for (const tinyxml2::XMLElement* row = root->FirstChildElement(rowElement); row;
       row = row->NextSiblingElement()) {
    // The element belongs to `doc`, which dies when this function returns, so a sink must copy
    // whatever it keeps.
    sink.onRow(*row);
  }
  return true;
}

void reportDuplicate(const char* tableName, const char* keyMember, const std::string& keyText) {
  std::cout << "data refind:" << keyText << std::endl;
  get_logger()->errorFmt("table %s: duplicate key %s, row dropped (mMapData.find(data.%s) == mMapData.end())",
                         tableName, keyText.c_str(), keyMember);
}

void reportBadValues(const char* tableName, const std::string& keyText, const tinyxml2::XMLElement& row,
                     const BadFields& fields) {
  for (const char* field : fields) {
    // The text is fetched from the row again because the record holds only the value the rule
    // gave. The row element must therefore still be alive, as it is inside onRow.
    const char* text = row.Attribute(field);
    get_logger()->errorFmt("table %s: row %s: field %s: \"%s\" does not read as its kind",
                           tableName, keyText.c_str(), field, text ? text : "");
  }
}

void reportMissingRow(const char* tableName, const std::string& keyText) {
  get_logger()->errorFmt("table %s: no row %s", tableName, keyText.c_str());
}

void reportFailedReload(const char* tableName, std::size_t keptRows) {
  // The cast matches %u, since a size_t passed through variadic arguments may be wider than
  // unsigned.
  get_logger()->errorFmt("table %s: reload failed, keeping the %u loaded rows", tableName,
                         static_cast<unsigned>(keptRows));
}

}  // namespace xml_table

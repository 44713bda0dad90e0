// Configuration tables: the generic reader behind every XML table class of the module.
// A table is declared by one field list (attribute kind and name per line) and the
// BRINE_XML_TABLE macro, which makes its record `<Name>Data`, its class `<Name>` with the
// keyed map `mMapData`, and the loader; the reading rules of the kinds live here once.
// Tables are loaded, reloaded and read on the game thread only; nothing here takes a lock.
#pragma once

#include <boost/unordered_map.hpp>

#include <string>
#include <utility>
#include <vector>

#include "sshare/frame/enable_singleton.h"

namespace tinyxml2 {
class XMLElement;
}

namespace xml_table {

// Attribute kinds, named by the member type they give in a record.
using Int = int;
using Float = float;
using Bool = bool;
using Text = std::string;
using IntList = std::vector<int>;
using FloatList = std::vector<float>;
using TextList = std::vector<std::string>;

// Folder the tables load from, "../Config/" unless set; ends with a separator.
const std::string& configRoot();
// Sets the folder (tests); a missing trailing separator is added.
void setConfigRoot(const std::string& root);
// configRoot() + name + ".xml".
std::string tablePath(const char* tableName);

// The reading rules of the kinds, applied to one attribute text (null: attribute missing).
// int: leading white space, optional sign, digits up to the first non-digit; 0 otherwise.
int readInt(const char* text);
// float: as the C conversion "%f" reads it; 0 otherwise.
float readFloat(const char* text);
// bool: an integer by the int rule is true when not 0; else exactly "true" / "false".
bool readBool(const char* text);
// Lists: cut at every comma; number pieces that do not begin with a number are skipped.
IntList readIntList(const char* text);
FloatList readFloatList(const char* text);
// Every piece kept unchanged; an empty or missing value gives one empty text.
TextList readTextList(const char* text);
// A decimal integer held in a text attribute, read as 64 bits by the int rule.
long long readInt64(const std::string& text);

// Fill one record member from the row's attribute of that name, by the member's kind.
// False when the attribute holds a text that does not read as the kind (a number that
// does not begin with one, a bool that is neither a number nor "true" or "false", a list
// piece that is neither blank nor a number); the member then holds what the rule gives.
// A missing or blank attribute reads as the kind's default.
[[nodiscard]] bool readAttribute(const tinyxml2::XMLElement& row, const char* name, Int& out);
[[nodiscard]] bool readAttribute(const tinyxml2::XMLElement& row, const char* name, Float& out);
[[nodiscard]] bool readAttribute(const tinyxml2::XMLElement& row, const char* name, Bool& out);
[[nodiscard]] bool readAttribute(const tinyxml2::XMLElement& row, const char* name, Text& out);
[[nodiscard]] bool readAttribute(const tinyxml2::XMLElement& row, const char* name, IntList& out);
[[nodiscard]] bool readAttribute(const tinyxml2::XMLElement& row, const char* name, FloatList& out);
[[nodiscard]] bool readAttribute(const tinyxml2::XMLElement& row, const char* name, TextList& out);

// Fields of one row whose text did not read as their kind.
using BadFields = std::vector<const char*>;

// Receives each row element of a table file, in file order.
class RowSink {
 public:
  virtual void onRow(const tinyxml2::XMLElement& row) = 0;

 protected:
  ~RowSink() = default;
};

// Row element of the table files.
inline constexpr const char* kDataRow = "Data";

// Reads the file at `path` and hands every row to `sink`: the root's first child named
// `rowElement` and every sibling element after it, whatever its name. Returns false (and
// logs a table error) when the file cannot be opened, does not parse, or has no root
// element; no row is handed over then. A root without such a child is a table of no rows.
[[nodiscard]] bool readRows(const std::string& path, const char* tableName, const char* rowElement,
                            RowSink& sink);

// A second row with a present key: prints "data refind:<key>" on standard output and
// logs the table error; the caller keeps the first row.
void reportDuplicate(const char* tableName, const char* keyMember, const std::string& keyText);
// Logs each field of the row (key `keyText`) whose text did not read as its kind.
void reportBadValues(const char* tableName, const std::string& keyText, const tinyxml2::XMLElement& row,
                     const BadFields& fields);
// Logs a row that a reader needs and the table does not hold.
void reportMissingRow(const char* tableName, const std::string& keyText);
// Logs a reload that failed; the live rows stay.
void reportFailedReload(const char* tableName, std::size_t keptRows);

inline std::string keyText(int key) { return std::to_string(key); }
inline const std::string& keyText(const std::string& key) { return key; }

// Adds the rows of the file at `path` to `into`; a row whose key is present is dropped.
template <class Table>
[[nodiscard]] bool loadInto(typename Table::MapData& into, const std::string& path) {
  struct Sink final : RowSink {
    explicit Sink(typename Table::MapData& map) : map(map) {}
    void onRow(const tinyxml2::XMLElement& row) override {
      typename Table::Record data{};
      BadFields bad;
      Table::fillRecord(row, data, bad);
      const auto& key = Table::keyOf(data);
      if (!bad.empty()) reportBadValues(Table::kName, keyText(key), row, bad);
      if (map.find(key) != map.end()) {
        reportDuplicate(Table::kName, Table::kKeyMember, keyText(key));
        return;
      }
      map.emplace(key, std::move(data));
    }
    typename Table::MapData& map;
  } sink(into);
  return readRows(path, Table::kName, kDataRow, sink);
}

// Parses the table's file into a new map and swaps it in only when the file was read.
template <class Table>
[[nodiscard]] bool reloadInto(typename Table::MapData& live) {
  typename Table::MapData fresh;
  if (!loadInto<Table>(fresh, tablePath(Table::kName))) {
    reportFailedReload(Table::kName, live.size());
    return false;
  }
  live.swap(fresh);
  return true;
}

// The largest `EndRank` among the rows that `wanted` accepts: the length of a ranking
// whose reward table holds inclusive rank bands; 0 for no such row.
template <class Map, class Pred>
int largestEndRank(const Map& rows, Pred wanted) {
  int largest = 0;
  for (const auto& entry : rows) {
    if (wanted(entry.second) && entry.second.mEndRank > largest) largest = entry.second.mEndRank;
  }
  return largest;
}

}  // namespace xml_table

#define BRINE_XT_MEMBER(kind, attr) ::xml_table::kind m##attr{};
#define BRINE_XT_READ(kind, attr) \
  if (!::xml_table::readAttribute(row, #attr, data.m##attr)) bad.push_back(#attr);

// Declares `Name##Data` with one member per field of FIELDS (F(kind, attribute) lines, in
// file order) and the table class `Name` keyed by the member of KeyAttr.
// The class (no base, no virtual operations):
//   instance()     the process-wide table, created empty on the first call; never null.
//   load()         loadFile(configRoot() + Name + ".xml").
//   loadFile(p)    adds the rows of file p; rows already held stay. False when the file
//                  could not be read (the map is unchanged then).
//   reload()       reads the table's file into a new map and swaps it in; false (logged)
//                  when the file could not be read, and the live rows stay.
//   getData(k)     the record of key k, or null.
//   requireData(k) getData for rows a reader needs: a missing row is logged as a table error.
//   getSize()      number of records.
//   getMapData()   the map itself, for walks (hash order) and for clearing.
//   generation()   a count that moves on at every loadFile, reload and getMapData: a
//                  reader that keeps values of the rows reads them again when it moved.
// Record pointers stay valid until the table is reloaded or cleared.
#define BRINE_XML_TABLE(Name, KeyAttr, FIELDS)                                                \
  struct Name##Data {                                                                         \
    FIELDS(BRINE_XT_MEMBER)                                                                   \
  };                                                                                          \
  class Name {                                                                                \
   public:                                                                                    \
    using Record = Name##Data;                                                                \
    using Key = decltype(Record::m##KeyAttr);                                                 \
    using MapData = boost::unordered_map<Key, Record>;                                        \
    static constexpr const char* kName = #Name;                                               \
    static constexpr const char* kKeyMember = "m" #KeyAttr;                                   \
    static Name* instance() { return enable_singleton<Name>::get_instance(); }                \
    [[nodiscard]] bool load() { return loadFile(::xml_table::tablePath(kName)); }             \
    [[nodiscard]] bool loadFile(const std::string& path) {                                    \
      ++mGeneration;                                                                          \
      return ::xml_table::loadInto<Name>(mMapData, path);                                     \
    }                                                                                         \
    [[nodiscard]] bool reload() {                                                             \
      ++mGeneration;                                                                          \
      return ::xml_table::reloadInto<Name>(mMapData);                                         \
    }                                                                                         \
    const Record* getData(Key key) const {                                                    \
      auto it = mMapData.find(key);                                                           \
      return it == mMapData.end() ? nullptr : &it->second;                                    \
    }                                                                                         \
    const Record* requireData(Key key) const {                                                \
      const Record* found = getData(key);                                                     \
      if (!found) ::xml_table::reportMissingRow(kName, ::xml_table::keyText(key));            \
      return found;                                                                           \
    }                                                                                         \
    unsigned getSize() const { return static_cast<unsigned>(mMapData.size()); }               \
    MapData& getMapData() {                                                                   \
      ++mGeneration;                                                                          \
      return mMapData;                                                                        \
    }                                                                                         \
    unsigned generation() const { return mGeneration; }                                       \
    static void fillRecord(const tinyxml2::XMLElement& row, Record& data,                      \
                           ::xml_table::BadFields& bad) {                                     \
      FIELDS(BRINE_XT_READ)                                                                   \
    }                                                                                         \
    static const Key& keyOf(const Record& data) { return data.m##KeyAttr; }                   \
    MapData mMapData;                                                                         \
                                                                                              \
   private:                                                                                   \
    unsigned mGeneration = 0;                                                                 \
  };

// The generic table reader: the reading rule of every attribute kind, the file form, and
// the failure and reload behaviour, on two test tables (int key and text key).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "services.h"
#include "sshare/tables/xml_table.h"
#include "table_test_support.h"

// One field for each reading rule tested below. The second name is both the XML attribute and,
// with an m in front, the row's member: Count is read into mCount.
#define Test_KindsCFG_FIELDS(F) \
  F(Int, ID)                    \
  F(Int, Count)                 \
  F(Float, Scale)               \
  F(Bool, Flag)                 \
  F(Text, Name)                 \
  F(IntList, Ids)               \
  F(FloatList, Sizes)           \
  F(TextList, Tags)
// ID is the key, and as an Int field it makes getData take an int. The table name also gives the
// file name that load() and reload() look for, Test_KindsCFG.xml.
BRINE_XML_TABLE(Test_KindsCFG, ID, Test_KindsCFG_FIELDS)

#define Test_NamedCFG_FIELDS(F) \
  F(Text, Key)                  \
  F(Int, Value)
BRINE_XML_TABLE(Test_NamedCFG, Key, Test_NamedCFG_FIELDS)

namespace {

using table_test::ErrorLog;
using table_test::writeFile;

// Stands for an attribute the row does not have. It is tested beside the empty text because both
// have to give the same default.
const char* const kMissing = nullptr;

// Reading stops at the first character that does not fit, so "7.9" gives 7 and "12abc" gives 12. A
// sign must touch its digits: "- 5" has no number to read and gives 0.
TEST(XmlTableKinds, IntRule) {
  struct Case { const char* text; int expected; };
  const std::vector<Case> cases = {
      {"12", 12}, {"12abc", 12}, {"7.9", 7}, {" 5", 5}, {"-3", -3}, {"+4", 4},
      {"abc", 0}, {"", 0},       {kMissing, 0}, {"- 5", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xml_table::readInt(c.text), c.expected) << (c.text ? c.text : "<missing>");
  }
}

// The longest leading number counts, exponent included: "3e2" is 300 and "2.5x" is 2.5. Text with
// no leading number gives 0.
TEST(XmlTableKinds, FloatRule) {
  struct Case { const char* text; float expected; };
  const std::vector<Case> cases = {
      {"1.5", 1.5f}, {"-2", -2.0f}, {"3e2", 300.0f}, {"0.75", 0.75f}, {"2.5x", 2.5f},
      {"abc", 0.0f}, {"", 0.0f},    {kMissing, 0.0f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(xml_table::readFloat(c.text), c.expected) << (c.text ? c.text : "<missing>");
  }
}

// True is a non-zero number or the lower-case word "true". Other words, "TRUE" and "yes" among
// them, read as false.
TEST(XmlTableKinds, BoolRule) {
  struct Case { const char* text; bool expected; };
  const std::vector<Case> cases = {
      {"1", true},      {"2", true},   {"-1", true},  {"0", false},     {"true", true},
      {"false", false}, {"TRUE", false}, {"yes", false}, {"", false}, {kMissing, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xml_table::readBool(c.text), c.expected) << (c.text ? c.text : "<missing>");
  }
}

// Pieces that are empty or hold no number are dropped, not read as 0, so later values move up:
// "5,x,6" gives 5 at index 0 and 6 at index 1. Readers that pair two lists by index depend on
// this. Within a piece the int rule applies, so "1.5,20" gives 1 and 20.
TEST(XmlTableKinds, IntListRule) {
  struct Case { const char* text; std::vector<int> expected; };
  const std::vector<Case> cases = {
      {"", {}},          {kMissing, {}},     {"1,,2,", {1, 2}}, {"3, 4", {3, 4}},
      {"5,x,6", {5, 6}}, {"7a", {7}},        {"1,1", {1, 1}},   {"1.5,20", {1, 20}},
      {"-1,2", {-1, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xml_table::readIntList(c.text), c.expected) << (c.text ? c.text : "<missing>");
  }
}

// The same dropping of unreadable pieces as in the int list. The vectors can be compared exactly
// because values such as 1.5 and 0.5 have exact binary forms.
TEST(XmlTableKinds, FloatListRule) {
  struct Case { const char* text; std::vector<float> expected; };
  const std::vector<Case> cases = {
      {"1.5,,2", {1.5f, 2.0f}}, {"", {}}, {kMissing, {}}, {"7,1,2500", {7.0f, 1.0f, 2500.0f}},
      {"a,0.5", {0.5f}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xml_table::readFloatList(c.text), c.expected) << (c.text ? c.text : "<missing>");
  }
}

// Unlike the number lists, a text list keeps empty pieces, so positions hold: "a,,b" has three
// entries and "x," has two. Empty or missing text gives one empty entry, not an empty list. Spaces
// stay part of the piece.
TEST(XmlTableKinds, TextListRule) {
  struct Case { const char* text; std::vector<std::string> expected; };
  const std::vector<Case> cases = {
      {"a,,b", {"a", "", "b"}}, {"", {""}}, {kMissing, {""}}, {"a, b", {"a", " b"}},
      {"x,", {"x", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xml_table::readTextList(c.text), c.expected) << (c.text ? c.text : "<missing>");
  }
}

// The int rule with a 64-bit result, used for numbers a table keeps as text; 5000000000 does not
// fit a 32-bit int.
TEST(XmlTableKinds, Int64TextRule) {
  struct Case { const char* text; long long expected; };
  const std::vector<Case> cases = {
      {"5000000000", 5000000000LL}, {"", 0}, {" -7x", -7}, {"abc", 0}, {"+12", 12},
  };
  for (const auto& c : cases) EXPECT_EQ(xml_table::readInt64(c.text), c.expected) << c.text;
}

// Each test gets a new fixture object, so it starts with its own folder and an empty log that is
// already installed when SetUp runs.
class XmlTableFile : public ::testing::Test {
 protected:
  // The table is one instance for the whole process and loadFile adds to the rows it holds, so
  // rows left by an earlier test would show up as duplicates.
  void SetUp() override { Test_KindsCFG::instance()->getMapData().clear(); }
  std::string path(const std::string& name) const { return dir.path() + "/" + name; }

  testsupport::TempDir dir;
  ErrorLog log;
};

TEST_F(XmlTableFile, EveryKindThroughARow) {
  writeFile(path("Test_KindsCFG.xml"),
            "<Root><Data ID=\"3\" Count=\"12abc\" Scale=\"0.75\" Flag=\"true\" Name=\"a &amp; b\""
            " Ids=\"1,,2\" Sizes=\"1.5,,2\" Tags=\"a,,b\"/>"
            "<Data ID=\"4\"/></Root>");
  // load() takes no path: it joins the config root and the table name, so the file written above
  // must bear the table's name.
  table_test::ScopedConfigRoot root(dir.path());
  auto* table = Test_KindsCFG::instance();
  ASSERT_TRUE(table->load());
  const auto* row = table->getData(3);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->mCount, 12);
  EXPECT_FLOAT_EQ(row->mScale, 0.75f);
  EXPECT_TRUE(row->mFlag);
  // The XML parser has already resolved the entity when the field is read.
  EXPECT_EQ(row->mName, "a & b");
  EXPECT_EQ(row->mIds, (std::vector<int>{1, 2}));
  EXPECT_EQ(row->mSizes, (std::vector<float>{1.5f, 2.0f}));
  EXPECT_EQ(row->mTags, (std::vector<std::string>{"a", "", "b"}));

  const auto* bare = table->getData(4);  // every attribute but the key missing
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->mCount, 0);
  EXPECT_FLOAT_EQ(bare->mScale, 0.0f);
  EXPECT_FALSE(bare->mFlag);
  EXPECT_EQ(bare->mName, "");
  EXPECT_TRUE(bare->mIds.empty());
  EXPECT_TRUE(bare->mSizes.empty());
  // The one default that is not empty: splitting a missing text gives a single empty entry.
  EXPECT_EQ(bare->mTags, (std::vector<std::string>{""}));
  // Missing attributes take their defaults silently, and so does "12abc", since a number could be
  // read from it.
  EXPECT_TRUE(log.lines().empty());
}

// Rows begin at the first Data element under the root; from there each sibling element is a row
// whatever its name, while elements nested in a row are not. A root without Data therefore loads
// with no rows, which differs from an empty or malformed file, where the load fails.
TEST_F(XmlTableFile, FileForms) {
  struct Case {
    const char* name;
    std::string text;
    bool loads;
    std::vector<int> keys;  // the keys held afterwards, and no others
    std::string printed;    // standard output
  };
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<Case> cases = {
      {"plain", "<R><Data ID=\"1\"/><Data ID=\"2\"/></R>", true, {1, 2}, ""},
      {"bom and declaration", bom + "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<R><Data ID=\"1\"/></R>",
       true, {1}, ""},
      {"header before the first Data", "<R><Header ID=\"9\"/><Data ID=\"1\"/></R>", true, {1}, ""},
      {"other sibling after Data is a row", "<R><Data ID=\"1\"/><Row ID=\"2\"/></R>", true, {1, 2}, ""},
      {"comments and text between rows", "<R><Data ID=\"1\"/><!-- x -->text<Data ID=\"2\"><c ID=\"5\"/></Data></R>",
       true, {1, 2}, ""},
      {"row without key is key 0", "<R><Data Count=\"4\"/></R>", true, {0}, ""},
      {"duplicate key keeps the first", "<R><Data ID=\"2\" Count=\"1\"/><Data ID=\"2\" Count=\"9\"/></R>",
       true, {2}, "data refind:2\n"},
      {"root without Data", "<R><Row ID=\"1\"/></R>", true, {}, ""},
      {"empty file", "", false, {}, ""},
      {"white space only", "  \n ", false, {}, ""},
      {"malformed", "<R><Data ID=\"1\"></R>", false, {}, ""},
      {"attribute twice", "<R><Data ID=\"1\" ID=\"2\"/></R>", false, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* table = Test_KindsCFG::instance();
    // SetUp runs once for the test, not for each case, so the table and the log are emptied here.
    // Without this, key 1 of one case would be a duplicate in the next.
    table->getMapData().clear();
    log.clear();
    writeFile(path("t.xml"), c.text);
    ::testing::internal::CaptureStdout();
    const bool loaded = table->loadFile(path("t.xml"));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(loaded, c.loads);
    EXPECT_EQ(printed, c.printed);
    // The size and the lookups together prove the exact key set, as long as a case lists no key
    // twice.
    EXPECT_EQ(table->getSize(), c.keys.size());
    for (int key : c.keys) EXPECT_NE(table->getData(key), nullptr) << key;
    // The log stays empty only for a load that succeeds without duplicates. The duplicate case
    // loads, yet prints a line and logs an error, so an empty log is not expected there.
    EXPECT_EQ(log.lines().empty(), c.loads && c.printed.empty());
  }
  // The last case failed on a cleared table, so the key 0 held in an earlier case is gone and the
  // lookup gives null, not a default row.
  EXPECT_EQ(Test_KindsCFG::instance()->getData(0), nullptr);
}

TEST_F(XmlTableFile, DuplicateKeepsFirstRowValues) {
  writeFile(path("t.xml"), "<R><Data ID=\"2\" Count=\"1\"/><Data ID=\"2\" Count=\"9\"/></R>");
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(Test_KindsCFG::instance()->loadFile(path("t.xml")));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(Test_KindsCFG::instance()->getData(2)->mCount, 1);
  // The logged text is the condition that did not hold, spelled with the key's member name; for a
  // table keyed by Key it reads data.mKey.
  EXPECT_TRUE(log.contains("mMapData.find(data.mID) == mMapData.end()"));
}

// loadFile merges into the rows already held: the second pass still returns true, reports both
// keys in file order and leaves the first values in place. Replacing rows is the job of reload().
TEST_F(XmlTableFile, LoadingTwiceMakesEveryRowADuplicate) {
  writeFile(path("t.xml"), "<R><Data ID=\"1\" Count=\"5\"/><Data ID=\"2\"/></R>");
  auto* table = Test_KindsCFG::instance();
  ASSERT_TRUE(table->loadFile(path("t.xml")));
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(table->loadFile(path("t.xml")));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "data refind:1\ndata refind:2\n");
  EXPECT_EQ(table->getSize(), 2u);
  EXPECT_EQ(table->getData(1)->mCount, 5);
}

TEST_F(XmlTableFile, MissingFileLeavesTheTableAndIsLogged) {
  writeFile(path("t.xml"), "<R><Data ID=\"1\"/></R>");
  auto* table = Test_KindsCFG::instance();
  ASSERT_TRUE(table->loadFile(path("t.xml")));
  // The failed load returns false without touching row 1, which came from the earlier file.
  EXPECT_FALSE(table->loadFile(path("absent.xml")));
  EXPECT_EQ(table->getSize(), 1u);
  EXPECT_TRUE(log.contains("absent.xml"));
}

TEST_F(XmlTableFile, ReloadSwapsOnlyWhenTheFileLoads) {
  // Needed for the whole test, since load() and reload() both find their file through the config
  // root.
  table_test::ScopedConfigRoot root(dir.path());
  const std::string file = path("Test_KindsCFG.xml");
  auto* table = Test_KindsCFG::instance();
  writeFile(file, "<R><Data ID=\"1\" Count=\"5\"/><Data ID=\"2\"/></R>");
  ASSERT_TRUE(table->load());

  writeFile(file, "<R><Data ID=\"1\" Count=\"6\"/></R>");
  ASSERT_TRUE(table->reload());
  EXPECT_EQ(table->getSize(), 1u);  // a reload replaces the rows, it does not add to them
  EXPECT_EQ(table->getData(1)->mCount, 6);
  EXPECT_EQ(table->getData(2), nullptr);
  // Key 1 was held before the reload and is in the new file too, yet no duplicate is reported: the
  // new rows are not checked against the old ones.
  EXPECT_TRUE(log.lines().empty());

  writeFile(file, "<R><Data ID=\"1\" Count=\"7\">");  // broken
  // The unclosed Data element fails the parse, so Count stays 6 from the last good file and the 7
  // is not seen.
  EXPECT_FALSE(table->reload());
  EXPECT_EQ(table->getSize(), 1u);
  EXPECT_EQ(table->getData(1)->mCount, 6);
  EXPECT_TRUE(log.contains("reload failed"));

  std::remove(file.c_str());
  // Clears the message of the broken file, so the "reload failed" found below must come from the
  // missing one.
  log.clear();
  EXPECT_FALSE(table->reload());
  EXPECT_EQ(table->getData(1)->mCount, 6);
  EXPECT_TRUE(log.contains("reload failed"));
}

TEST_F(XmlTableFile, TextKeyTable) {
  writeFile(path("n.xml"),
            "<R><Data Key=\"almsMaxCount\" Value=\"12abc\"/><Data Key=\"almsMaxCount\" Value=\"3\"/>"
            "<Data Key=\"almsmaxcount\" Value=\"1\"/></R>");
  auto* table = Test_NamedCFG::instance();
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(table->loadFile(path("n.xml")));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "data refind:almsMaxCount\n");
  // The first of the two equal keys wins, and its "12abc" reads as 12; the second row's 3 is
  // discarded.
  EXPECT_EQ(table->getData("almsMaxCount")->mValue, 12);
  EXPECT_EQ(table->getData("almsmaxcount")->mValue, 1);  // keys are case-sensitive
  EXPECT_TRUE(log.contains("mMapData.find(data.mKey) == mMapData.end()"));

  log.clear();
  // requireData also returns null for an absent key, but logs an error naming the table and the
  // key.
  EXPECT_EQ(table->requireData("TurretLimit"), nullptr);
  EXPECT_TRUE(log.contains("Test_NamedCFG") && log.contains("TurretLimit"));
  EXPECT_NE(table->requireData("almsMaxCount"), nullptr);
}

// A value that does not read as its field's kind is a table error naming the table, the
// row's key, the field and the text; the field keeps what the rule gives, the row loads.
TEST_F(XmlTableFile, AValueThatDoesNotReadIsATableError) {
  struct Case {
    const char* field;
    const char* text;
    bool reported;
  };
  // An error is due when text other than blanks gives no number or known word, or when a list
  // piece does so. A usable leading number is enough to avoid it: "12abc" passes, "- 5" does not.
  // Text fields accept whatever they are given.
  const Case cases[] = {
      {"Count", "abc", true},      {"Count", "- 5", true},    {"Count", "12abc", false},
      {"Count", "", false},        {"Count", "  ", false},    {"Scale", "fast", true},
      {"Scale", "2.5x", false},    {"Flag", "yes", true},     {"Flag", "false", false},
      {"Flag", "2", false},        {"Ids", "5,x,6", true},    {"Ids", "1,,2, ", false},
      {"Sizes", "a,0.5", true},    {"Name", "abc", false},    {"Tags", "a,,b", false},
  };
  // Each case gets a new key because the rows pile up in one table, and a repeated key would log
  // an error of its own. The key is also the case's position counted from 1, which the lookups
  // after the loop rely on.
  int id = 0;
  for (const Case& c : cases) {
    ++id;
    writeFile(path("bad.xml"), "<R><Data ID=\"" + std::to_string(id) + "\" " + c.field + "=\"" + c.text +
                                   "\"/></R>");
    log.clear();
    ASSERT_TRUE(Test_KindsCFG::instance()->loadFile(path("bad.xml"))) << c.field << "=" << c.text;
    ASSERT_NE(Test_KindsCFG::instance()->getData(id), nullptr) << "the row loads";
    // For case 8 this is: table Test_KindsCFG: row 8: field Flag: "yes". For a list the whole
    // attribute is quoted, "5,x,6", not just the bad piece.
    const std::string line = "table Test_KindsCFG: row " + std::to_string(id) + ": field " + c.field + ": \"" +
                             c.text + "\"";
    if (c.reported) {
      ASSERT_EQ(log.lines().size(), 1u) << c.field << "=" << c.text;
      EXPECT_NE(log.lines()[0].find(line), std::string::npos) << log.lines()[0];
    } else {
      // The message indexes lines()[0], which is evaluated only if the check fails and so a line
      // exists.
      EXPECT_TRUE(log.lines().empty()) << c.field << "=" << c.text << ": " << log.lines()[0];
    }
  }
  // Rows 1, 8 and 11 are the cases Count "abc", Flag "yes" and Ids "5,x,6"; a case inserted before
  // them shifts these numbers.
  const auto* count = Test_KindsCFG::instance()->getData(1);
  EXPECT_EQ(count->mCount, 0) << "the default";
  EXPECT_FALSE(Test_KindsCFG::instance()->getData(8)->mFlag);
  EXPECT_EQ(Test_KindsCFG::instance()->getData(11)->mIds, (std::vector<int>{5, 6})) << "the piece is skipped";

  // A text key names its row by the key's text.
  writeFile(path("n.xml"), "<R><Data Key=\"TurretLimit\" Value=\"ten\"/></R>");
  log.clear();
  ASSERT_TRUE(Test_NamedCFG::instance()->loadFile(path("n.xml")));
  EXPECT_TRUE(log.contains("table Test_NamedCFG: row TurretLimit: field Value: \"ten\"")) << log.lines().size();
}

TEST(XmlTableRoot, DefaultsToConfigFolderAndAddsSeparator) {
  // Holds only while no other root is in force, which is why tests change the root through
  // ScopedConfigRoot, whose destructor puts the previous one back.
  EXPECT_EQ(xml_table::tablePath("M_ItemCFG"), "../Config/M_ItemCFG.xml");
  // Given without a trailing slash, to show that the separator is added between folder and file
  // name.
  table_test::ScopedConfigRoot root("/tmp/cfg");
  EXPECT_EQ(xml_table::tablePath("M_ItemCFG"), "/tmp/cfg/M_ItemCFG.xml");
}

}  // namespace

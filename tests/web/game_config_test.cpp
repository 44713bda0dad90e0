// The channel and recharge table readers: layout rules, attribute matching, conversions
// and their errors, and the lookups.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "gameConfig/game_config.h"
#include "services.h"
#include "web_fixtures.h"

namespace game_config_test {

using namespace portico::gameconfig;

// Holds a channel row's attributes except `ID`. It starts with a space so that it can follow the
// `ID` attribute directly, and `with_attr` needs the space in front of every name.
const std::string kChannelTail =
    R"( IsPayWeb="1" ShowUI="0" Desc="d" Name="n" VersionName="1.0" VersionCode="010" Path="p" )"
    R"(Platform="a" PackageName="k" Logo="l" EnableSplash="true" EnableRealName="0" Info="i" )"
    R"(ChargingCharge="0" Company="c" ExchangeLimit="0" RankShow="1")";

// Neither argument is escaped, so a case can put raw XML such as an entity reference into a row.
std::string row(const std::string& id, const std::string& tail = kChannelTail) {
  return "<Data ID=\"" + id + "\"" + tail + "/>";
}
// Returns the tail with one attribute's value replaced, or with the attribute removed when the
// value is the single byte 01. An empty value keeps the attribute and empties it, which is a
// different case for the reader. The name must occur in `kChannelTail`, as a failed search is not
// handled.
std::string with_attr(const std::string& name, const std::string& value) {
  std::string tail = kChannelTail;
  // The space before the name makes the match exact: without it, `Name` would be found inside
  // `VersionName` or `PackageName`.
  auto at = tail.find(" " + name + "=\"");
  // The inner search finds the opening quote and the outer one the closing quote, so `end + 1` is
  // where the rest of the tail begins.
  auto end = tail.find('"', tail.find('"', at) + 1);
  return tail.substr(0, at) + (value == "\x01" ? "" : " " + name + "=\"" + value + "\"") +
         tail.substr(end + 1);
}

struct Case {
  const char* name;
  std::string xml;
  std::string error;  // empty: loads; "*" suffix: prefix match
  // Compared only for a case that loads, so the failing cases leave it at 0.
  std::size_t rows = 0;
};

TEST(ChannelTableTest, TableOfCases) {
  // Only direct children of the root count as rows: the `Data` inside `Head` is skipped, so that
  // case yields 2. The rows must form one unbroken run, and an element between them makes the
  // second group a duplicate field. `&#49;` stands for the digit 1, yet `IsPayWeb` refuses it,
  // because numbers are parsed from the text as written, before entities are resolved.
  const std::vector<Case> cases = {
      {"plain", "<?xml version=\"1.0\"?>\n<!-- c --><Root a=\"1\">\n" + row("7") + "\n</Root>", "", 1},
      {"byte-order mark", "\xEF\xBB\xBF<Root>" + row("7") + "</Root>", "", 1},
      {"foreign before and after", "<Root><Head x=\"1\"><Data ID=\"9\"/></Head>" + row("1") + row("2") + "<Tail/></Root>", "", 2},
      {"no rows", "<Root></Root>", "missing field `Data`"},
      {"empty root", "<Root/>", "missing field `Data`"},
      {"rows given twice", "<Root>" + row("1") + "<Other/>" + row("2") + "</Root>", "duplicate field `Data`"},
      {"text inside the run", "<Root>" + row("1") + "oops" + row("2") + "</Root>", "unexpected text in the run of `Data` rows: \"oops\""},
      {"malformed", "<Root>" + row("1"), "*"},
      {"no element", "<?xml version=\"1.0\"?>", "*"},
      {"lower-case id", "<Root><Data id=\"7\"" + kChannelTail + "/></Root>", "missing field `ID`"},
      {"two missing reports the first", "<Root><Data" + with_attr("ShowUI", "\x01").substr(0) + "/></Root>", "missing field `ID`"},
      {"extra attribute", "<Root>" + row("7", kChannelTail + " Extra=\"x\"") + "</Root>", "", 1},
      {"ID as child element", "<Root><Data" + kChannelTail + "><ID>7</ID></Data></Root>", "missing field `ID`"},
      {"splash Y", "<Root>" + row("7", with_attr("EnableSplash", "Y")) + "</Root>", "invalid boolean value \"Y\""},
      {"splash spaced", "<Root>" + row("7", with_attr("EnableSplash", " true")) + "</Root>", "invalid boolean value \" true\""},
      {"splash yes", "<Root>" + row("7", with_attr("EnableSplash", "yes")) + "</Root>", "", 1},
      {"IsPayWeb empty", "<Root>" + row("7", with_attr("IsPayWeb", "")) + "</Root>", "cannot parse integer from empty string"},
      {"IsPayWeb spaced", "<Root>" + row("7", with_attr("IsPayWeb", " 1")) + "</Root>", "invalid digit found in string"},
      {"IsPayWeb sign alone", "<Root>" + row("7", with_attr("IsPayWeb", "-")) + "</Root>", "invalid digit found in string"},
      {"IsPayWeb too large", "<Root>" + row("7", with_attr("IsPayWeb", "2147483648")) + "</Root>", "number too large to fit in target type"},
      {"IsPayWeb too small", "<Root>" + row("7", with_attr("IsPayWeb", "-2147483649")) + "</Root>", "number too small to fit in target type"},
      {"IsPayWeb entity", "<Root>" + row("7", with_attr("IsPayWeb", "&#49;")) + "</Root>", "invalid digit found in string"},
      {"undefined entity in text", "<Root>" + row("7", with_attr("Desc", "&nope;")) + "</Root>", "undefined entity `&nope;`"},
      {"duplicate attribute", "<Root><Data ID=\"1\" ID=\"2\"" + kChannelTail + "/></Root>", "*"},
      {"text before root", "junk<Root>" + row("1") + "</Root>", "*"},
  };
  for (const auto& c : cases) {
    auto list = ChannelCfgInfo::read_list(c.xml);
    if (c.error.empty()) {
      // The message after `<<` is evaluated only when the assertion fails, so `error()` is not
      // called on a list that loaded.
      ASSERT_TRUE(list.ok()) << c.name << ": " << list.error().text;
      EXPECT_EQ(list.value().size(), c.rows) << c.name;
    } else if (c.error == "*") {
      // A bare `*` asks only that the read fails. The text is not compared here, which keeps these
      // cases free of the XML parser's own wording.
      EXPECT_FALSE(list.ok()) << c.name;
    } else {
      ASSERT_FALSE(list.ok()) << c.name;
      EXPECT_EQ(list.error().text, c.error) << c.name;
    }
  }
}

TEST(ChannelTableTest, ValuesAsWritten) {
  // The three rows cover an `ID` with leading zeros, a number with a plus sign and the lowest
  // 32-bit value.
  auto list = ChannelCfgInfo::read_list(
      "<Root>" + row("007", with_attr("Desc", " a &amp; b ") + "") + row("+5", with_attr("IsPayWeb", "+5")) +
      row("x", with_attr("IsPayWeb", "-2147483648")) + "</Root>");
  ASSERT_TRUE(list.ok()) << list.error().text;
  EXPECT_EQ(list.value()[0].ID, "007");
  // Text fields have their entities resolved, unlike the numbers, but the spaces at both ends
  // stay.
  EXPECT_EQ(list.value()[0].Desc, " a & b ");
  // `VersionCode` is kept as text, so its leading zero survives.
  EXPECT_EQ(list.value()[0].VersionCode, "010");
  // The tail writes one flag as `true` and the other as `0`, so both the word form and the digit
  // form of a boolean are covered.
  EXPECT_TRUE(list.value()[0].EnableSplash);
  EXPECT_FALSE(list.value()[0].EnableRealName);
  EXPECT_EQ(list.value()[1].IsPayWeb, 5);
  EXPECT_EQ(list.value()[2].IsPayWeb, -2147483648);
}

TEST(RechangeTableTest, ReaderCasesAndLookups) {
  std::string good = webtest::rechange_xml();
  auto list = RechangeCfgInfo::read_list(good);
  ASSERT_TRUE(list.ok()) << list.error().text;
  ASSERT_EQ(list.value().size(), 2u);
  EXPECT_EQ(list.value()[0].Type, "13");
  EXPECT_EQ(list.value()[1].Price, "6");

  // Works like `with_attr`, but on the whole document: it changes the first place where the name
  // occurs and leaves later rows alone. The search is case-sensitive, which matters because
  // `needlevel` and `NeedLevel` are two separate attributes here.
  auto replace_attr = [&](const std::string& name, const std::string& value) {
    std::string text = good;
    auto at = text.find(" " + name + "=\"");
    auto end = text.find('"', text.find('"', at) + 1);
    return text.substr(0, at) + (value == "\x01" ? "" : " " + name + "=\"" + value + "\"") + text.substr(end + 1);
  };
  struct Row { const char* name; std::string xml; std::string error; };
  // `needlevel` must be a number while `NeedLevel` takes a list such as `1,2`, so the two may not
  // be merged. `Price` loads as `6.5` and even when empty, since it is kept as text. The case
  // built by the lambda removes `Name` as well as `TipsDisplay`, and the error names `Name`.
  const std::vector<Row> rows = {
      {"needlevel list", replace_attr("needlevel", "1,2"), "invalid digit found in string"},
      {"NeedLevel list", replace_attr("NeedLevel", "1,2"), ""},
      {"Price fraction", replace_attr("Price", "6.5"), ""},
      {"Price empty", replace_attr("Price", ""), ""},
      {"no TipsDisplay", replace_attr("TipsDisplay", "\x01"), "missing field `TipsDisplay`"},
      {"no Name nor TipsDisplay", [&] { std::string t = replace_attr("TipsDisplay", "\x01"); auto a = t.find(" Name=\""); return t.substr(0, a) + t.substr(t.find('"', t.find('"', a) + 1) + 1); }(), "missing field `Name`"},
      {"negative ID", replace_attr("ID", "-4"), ""},
  };
  for (const auto& r : rows) {
    auto l = RechangeCfgInfo::read_list(r.xml);
    // These checks do not stop the test, so one wrong row still lets the remaining rows run.
    if (r.error.empty()) EXPECT_TRUE(l.ok()) << r.name << ": " << l.error().text;
    else if (!l.ok()) EXPECT_EQ(l.error().text, r.error) << r.name;
    else ADD_FAILURE() << r.name << " loaded";
  }

  RechangeCfgInfo t13, t1, t13sp;
  t13.Type = "13";
  t1.Type = "1";
  t13sp.Type = "13 ";
  // Type `13` passes for `pd` and type `1` does not. Both sides are compared exactly: a trailing
  // space in the type loses the match, and `PD` or `pd ` no longer count as `pd`, so type `1`
  // passes for them.
  EXPECT_TRUE(check_datum_type(t13, "pd"));
  EXPECT_FALSE(check_datum_type(t1, "pd"));
  EXPECT_FALSE(check_datum_type(t13sp, "pd"));
  EXPECT_TRUE(check_datum_type(t1, "PD"));
  EXPECT_TRUE(check_datum_type(t1, "pd "));
}

TEST(GameConfigLoadTest, CellsLookupsAndTheChannelFileFirst) {
  testsupport::TempDir dir;
  const std::string ch = dir.path() + "/M_ChannelCFG.xml", re = dir.path() + "/M_RechangeCFG.xml";
  {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the load reads it.
    std::ofstream(ch) << webtest::channel_xml();
  }
  // The recharge file is missing: the channel list stays stored, the step fails.
  auto failed = load_game_config(ch, re);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "No such file or directory (os error 2)");
  ASSERT_TRUE(CHANNEL_CFG_LIST.has_value());
  EXPECT_FALSE(RECHANGE_CFG_LIST.has_value());
  {
    std::ofstream(re) << webtest::rechange_xml();
  }
  // The same call succeeds once the second file exists, although the channel cell was already
  // filled by the failed attempt.
  ASSERT_TRUE(load_game_config(ch, re).ok());
  ASSERT_NE(find_channel("7"), nullptr);
  // Comparing addresses shows that the lookup returns a pointer into the stored list, not to a
  // copy. The pointer is therefore good only as long as that list stays in place.
  EXPECT_EQ(find_channel("7"), &CHANNEL_CFG_LIST.get()[1]);  // the first of the two 7s
  // Channel IDs match as text, so `07` is not `7`. Recharge IDs below are looked up as integers.
  EXPECT_EQ(find_channel("07"), nullptr);
  ASSERT_NE(find_rechange(2), nullptr);
  EXPECT_EQ(find_rechange(2)->Type, "1");
  EXPECT_EQ(find_rechange(3), nullptr);
}

}  // namespace game_config_test

namespace game_config_test {

// The deployment defaults that scripts/run hands the service read without error.
TEST(DefaultTablesTest, ShippedChannelTableLoads) {
  std::ifstream in(testsupport::source_dir() + "/data/portico/M_ChannelCFG.xml");
  std::stringstream text;
  text << in.rdbuf();
  auto list = portico::gameconfig::ChannelCfgInfo::read_list(text.str());
  ASSERT_TRUE(list.ok()) << list.error().text;
  // The count is tied to the shipped file: adding or removing a channel there means changing this
  // number too.
  EXPECT_EQ(list.value().size(), 3u);
}

}  // namespace game_config_test

namespace game_config_test {

// The recharge table that the game module reads too loads under the service's reader.
TEST(DefaultTablesTest, SharedRechargeFixtureLoads) {
  for (const char* path : {"/tests/fixtures/M_RechangeCFG.xml", "/data/Config/M_RechangeCFG.xml"}) {
    std::ifstream in(testsupport::source_dir() + path);
    // Checks the file itself first, so that a wrong path is reported as such and not as a reader
    // error on empty text.
    ASSERT_TRUE(in) << path;
    std::stringstream text;
    text << in.rdbuf();
    auto list = portico::gameconfig::RechangeCfgInfo::read_list(text.str());
    ASSERT_TRUE(list.ok()) << path << ": " << list.error().text;
    // Only asks for at least one row, so either table can grow without a change here.
    EXPECT_FALSE(list.value().empty()) << path;
  }
}

}  // namespace game_config_test

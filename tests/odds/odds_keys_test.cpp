// The named settings are kept between reads: they must follow their tables when the
// lobby loads and hot-reloads them, and keep the live rows when a reload fails.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "game_brinemor/tables/odds_keys.h"
#include "game_brinemor/tables/table_list.h"
#include "sshare/frame/logger.h"
#include "sshare/tables/xml_table.h"

namespace {

namespace fs = std::filesystem;
using odds::odds_key;

class ErrorLines final : public CLOG {
 public:
  void errorFmt(const char* fmt, ...) override {
    char line[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    lines.emplace_back(line);
  }
  // Looks for the key anywhere in a line, so the wording of the message may change without
  // breaking the tests.
  bool names(const char* key) const {
    for (const std::string& line : lines) {
      if (line.find(key) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> lines;
};

// Opening the stream truncates an earlier file, so a row left out of `rows` is gone from the table
// at its next reload.
void write_table(const fs::path& root, const char* table, std::vector<std::pair<const char*, int>> rows) {
  std::ofstream out(root / (std::string(table) + ".xml"));
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" << table << ">\n";
  for (const auto& [key, value] : rows) out << "  <Data Key=\"" << key << "\" Value=\"" << value << "\" />\n";
  out << "</" << table << ">\n";
}

struct Expect {
  odds_key key;
  std::optional<int32_t> value;
};

class OddsKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    root_ = fs::temp_directory_path() / ("brine_odds_keys_" + std::to_string(::getpid()));
    fs::create_directories(root_);
    xml_table::setConfigRoot(root_.string() + "/");
    set_logger(&log_);
  }
  void TearDown() override {
    // log_ is a member and dies with the fixture, so the logger must let go of it first.
    set_logger(nullptr);
    fs::remove_all(root_);
  }
  // False means either that no table has this name or that its load or reload failed.
  static bool run(const char* table, bool reload) {
    const table_entry* entry = find_table(table);
    return entry && (reload ? entry->reload() : entry->load());
  }
  // Reads each key in both ways. The values must agree, but odds_value logs the key exactly when
  // its row is missing, while odds_value_or_none stays silent. The lines are cleared before each
  // read so that one cannot answer for the other.
  void expect(const std::vector<Expect>& cases, const char* stage) {
    for (const Expect& c : cases) {
      log_.lines.clear();
      EXPECT_EQ(odds::odds_value(c.key), c.value) << stage << ": " << odds::key_name(c.key);
      EXPECT_EQ(log_.names(odds::key_name(c.key)), !c.value) << stage << ": a missing row is logged, no other";
      log_.lines.clear();
      EXPECT_EQ(odds::odds_value_or_none(c.key), c.value) << stage << ": " << odds::key_name(c.key);
      EXPECT_TRUE(log_.lines.empty()) << stage;
    }
  }

  fs::path root_;
  ErrorLines log_;
};

TEST_F(OddsKeysTest, CachedValuesFollowLoadAndReload) {
  write_table(root_, "Odds2_Info", {{"NewBuffChargeHeaven", 100}, {"AbandoneBulletsScore", 10}});
  write_table(root_, "Fish_BaseInfo", {{"Personalthreshold", 5000}, {"FishPointRate", 100}});
  ASSERT_TRUE(run("Odds2_Info", false));
  ASSERT_TRUE(run("Fish_BaseInfo", false));
  // These reads come before any reload, so a value kept from here would show up as stale in the
  // later stages.
  expect({{odds_key::NewBuffChargeHeaven, 100},
          {odds_key::AbandoneBulletsScore, 10},
          {odds_key::Personalthreshold, 5000},
          {odds_key::FishPointRate, 100},
          {odds_key::PointKillRate1, std::nullopt}},
         "loaded");

  // Changed, dropped and added rows in both tables, then the hot reload of each.
  write_table(root_, "Odds2_Info", {{"NewBuffChargeHeaven", 250}});
  write_table(root_, "Fish_BaseInfo", {{"Personalthreshold", 7000}, {"FishPointRate", 100}, {"PointKillRate1", 3000}});
  ASSERT_TRUE(run("Odds2_Info", true));
  // Both files are already rewritten, but only Odds2_Info has been reloaded. Personalthreshold
  // therefore still reads 5000 and not 7000, and the dropped AbandoneBulletsScore must lose its
  // earlier 10.
  expect({{odds_key::NewBuffChargeHeaven, 250},
          {odds_key::AbandoneBulletsScore, std::nullopt},
          {odds_key::Personalthreshold, 5000}},
         "one table reloaded");
  ASSERT_TRUE(run("Fish_BaseInfo", true));
  expect({{odds_key::NewBuffChargeHeaven, 250},
          {odds_key::Personalthreshold, 7000},
          {odds_key::FishPointRate, 100},
          {odds_key::PointKillRate1, 3000}},
         "both reloaded");

  // A reload that cannot read its file keeps the live rows, and so the values.
  fs::remove(root_ / "Odds2_Info.xml");
  // run() found this table before, so false here comes from the reload itself. The 250 must
  // survive it, as must the other table's 3000.
  EXPECT_FALSE(run("Odds2_Info", true));
  expect({{odds_key::NewBuffChargeHeaven, 250}, {odds_key::PointKillRate1, 3000}}, "failed reload");
}

}  // namespace

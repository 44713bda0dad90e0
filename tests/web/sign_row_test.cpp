// make_sign against known digests, the constant-time compare, and read_sql_row over typed
// columns with its warnings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "handler/sign.h"
#include "logging.h"
#include "model/row_reader.h"

namespace {

using namespace portico;

TEST(MakeSignTest, KnownDigests) {
  const std::string key = "portico-sign-key";
  struct Case { std::string data, key, digest; };
  const std::vector<Case> cases = {
      {"", key, "a43517e5e188ba0c11c82891baded47c"},  // the key alone
      {"acc玩家123", key, "9764ff30d8b8e6f48fa3f9c12d5c66ea"},
      {"abc", key, "69ddb91b13b6ca2581cf6eb280c0600b"},
      {"abc", "0123456789abcdef", "77c79a0bd87e55ddc165250753946bec"},
  };
  for (const auto& c : cases) {
    std::string sign = handler::make_sign_with_key(c.data, c.key);
    EXPECT_EQ(sign, c.digest) << c.data;
    EXPECT_EQ(sign.size(), 32u);
  }
}

TEST(MakeSignTest, CompareNeedsExactText) {
  const std::string sign = "69ddb91b13b6ca2581cf6eb280c0600b";
  EXPECT_TRUE(handler::sign_matches(sign, sign));
  EXPECT_FALSE(handler::sign_matches(sign, "69DDB91B13B6CA2581CF6EB280C0600B"));
  EXPECT_FALSE(handler::sign_matches(sign, sign.substr(0, 31)));
  EXPECT_FALSE(handler::sign_matches(sign, ""));
}

TEST(MakeSignTest, CompareIgnoringCaseFoldsOnlyLetters) {
  const std::string sign = "69ddb91b13b6ca2581cf6eb280c0600b";
  struct Case {
    std::string received;
    bool matches;
  };
  const Case cases[] = {
      {sign, true},
      {"69DDB91B13B6CA2581CF6EB280C0600B", true},
      {"69dDb91B13b6CA2581cf6eb280c0600B", true},
      {"69ddb91b13b6ca2581cf6eb280c0600c", false},
      {sign.substr(0, 31), false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(handler::sign_matches_ignoring_case(sign, c.received), c.matches) << c.received;
  // Bytes that differ only in the 0x20 bit but are not letters stay different.
  EXPECT_FALSE(handler::sign_matches_ignoring_case("@[", "`{"));
  EXPECT_FALSE(handler::sign_matches_ignoring_case("1", "\x11"));
}

class ReadSqlRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "/rowlog_" + std::to_string(::getpid());
    std::filesystem::remove_all(dir_);
    guards_ = init_logging(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The warnings logged so far.
  std::vector<std::string> warnings() {
    flush_logging();
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      if (e.path().filename().string().rfind("portico.log", 0) != 0) continue;
      std::ifstream in(e.path());
      for (std::string line; std::getline(in, line);)
        if (line.find("\"WARN\"") != std::string::npos) out.push_back(line);
    }
    return out;
  }
  std::string dir_;
  std::unique_ptr<LogGuards> guards_;
};

model::SqlRow row_of(std::vector<model::SqlType> types, std::vector<model::SqlValue> values) {
  auto cols = std::make_shared<std::vector<model::SqlColumn>>();
  for (std::size_t i = 0; i < types.size(); ++i)
    cols->push_back({"c" + std::to_string(i), types[i]});
  return model::SqlRow(cols, std::move(values));
}

TEST_F(ReadSqlRowTest, IntColumnsIndexesNullsAndOtherTypes) {
  using T = model::SqlType;
  auto ints = row_of({T::Int, T::Int, T::Int}, {5, 7, 9});
  EXPECT_EQ(model::read_sql_row(ints, 0), 5);
  EXPECT_EQ(model::read_sql_row(ints, 2), 9);
  EXPECT_TRUE(warnings().empty());

  EXPECT_EQ(model::read_sql_row(ints, 3), 0);
  EXPECT_EQ(model::read_sql_row(ints, 4), 0);
  auto w = warnings();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_NE(w[0].find("read row index 3 "), std::string::npos) << w[0];
  EXPECT_NE(w[0].find(" error: colum count error.\""), std::string::npos) << w[0];
  EXPECT_NE(w[0].find("\"target\":\"portico::model\""), std::string::npos);

  auto nulls = row_of({T::Int}, {std::monostate{}});
  EXPECT_EQ(model::read_sql_row(nulls, 0), 0);
  EXPECT_EQ(warnings().size(), 2u);

  auto others = row_of({T::BigInt, T::SmallInt, T::Decimal, T::Text},
                       {std::int64_t{5}, std::int16_t{5}, model::SqlDecimal{"5.00", 5, 2}, std::string("5")});
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(model::read_sql_row(others, i), 0) << i;
  w = warnings();
  ASSERT_EQ(w.size(), 6u);
  EXPECT_NE(w[2].find("read row index 0 "), std::string::npos);
  EXPECT_NE(w[2].find(" error:SqlError"), std::string::npos) << w[2];
}

}  // namespace

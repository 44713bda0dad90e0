// The strict reader of app.toml: every required key, wrong kinds, the 32-bit range, syntax
// errors and skipped unknown keys, with their exact texts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "config.h"

namespace config_test {

using portico::AppConfig;

const char* kFull = R"(listen = "127.0.0.1:8080"
userdb_uri = "server=db;user id=sa;password=x"
gamedb_uri = "server=db;database=game"
mongodb_uri = "mongodb://127.0.0.1:27017"
proto_type = "anything"
agent_server = "127.0.0.1:16000"
gate_max_player = 300
monitor_server = "http://127.0.0.1:9000"
)";

// Copies `kFull` line by line and leaves out the line that begins with the key and a space. The
// added space stops a key from matching a longer one that merely starts with it. A key that
// `kFull` lacks removes nothing, which is what lets `with` add optional keys.
std::string without(const std::string& key) {
  std::string out, line;
  std::istringstream in(kFull);
  while (std::getline(in, line))
    if (line.rfind(key + " ", 0) != 0) out += line + "\n";
  return out;
}

// Drops the old line first, because a key given twice is a syntax error in its own right. The
// value goes in as raw TOML, so a string must bring its own quotes: `with("listen", "8080")`
// yields an integer. The key ends up on the last line, not in its old place.
std::string with(const std::string& key, const std::string& value) {
  return without(key) + key + " = " + value + "\n";
}

TEST(AppConfigTest, FullFileLoadsEveryField) {
  // The unknown table has to come last, since in TOML every key after its header would belong to
  // it and no longer to the top level.
  auto cfg = AppConfig::parse(std::string(kFull) + "extra = [1, 2, 3]\n[table]\nx = 1\n");
  ASSERT_TRUE(cfg.ok()) << cfg.error().text;
  EXPECT_EQ(cfg.value().listen, "127.0.0.1:8080");
  EXPECT_EQ(cfg.value().userdb_uri, "server=db;user id=sa;password=x");
  EXPECT_EQ(cfg.value().proto_type, "anything");
  EXPECT_EQ(cfg.value().gate_max_player, 300);
  EXPECT_EQ(cfg.value().monitor_server, "http://127.0.0.1:9000");
  // From here on the expected values are defaults: `kFull` sets none of these keys, so they are
  // optional and their absence is no error.
  EXPECT_EQ(cfg.value().aes_iv, portico::kDefaultAesIv);
  EXPECT_EQ(cfg.value().sign_key, portico::kDefaultSignKey);
  EXPECT_EQ(cfg.value().http_read_timeout_secs, 60);
  EXPECT_EQ(cfg.value().http_idle_timeout_secs, 30);
  EXPECT_EQ(cfg.value().http_body_limit, 1024 * 1024);
}

struct Case {
  const char* name;
  std::string text;
  std::string error;  // exact text; empty = loads
};

TEST(AppConfigTest, TableOfCases) {
  // The `i32` edge is tested from both sides: 2147483647 loads, while 2147483648 is an invalid
  // value rather than an invalid type. Zero is fine for `gate_max_player` but refused for the
  // time-outs and edge limits, which must be positive. The declaration-order case lacks both
  // `listen` and `monitor_server`, and only the first is reported.
  const std::vector<Case> cases = {
      {"missing listen", without("listen"), "missing field `listen`"},
      {"missing userdb_uri", without("userdb_uri"), "missing field `userdb_uri`"},
      {"missing gamedb_uri", without("gamedb_uri"), "missing field `gamedb_uri`"},
      {"missing mongodb_uri", without("mongodb_uri"), "missing field `mongodb_uri`"},
      {"missing proto_type", without("proto_type"), "missing field `proto_type`"},
      {"missing agent_server", without("agent_server"), "missing field `agent_server`"},
      {"missing gate_max_player", without("gate_max_player"), "missing field `gate_max_player`"},
      {"missing monitor_server", without("monitor_server"), "missing field `monitor_server`"},
      {"first missing in declaration order",
       "userdb_uri = \"a\"\ngamedb_uri = \"b\"\nmongodb_uri = \"c\"\nproto_type = \"d\"\n"
       "agent_server = \"e\"\ngate_max_player = 1\n",
       "missing field `listen`"},
      {"listen as integer", with("listen", "8080"),
       "invalid type: integer `8080`, expected a string for key `listen`"},
      {"text as boolean", with("proto_type", "true"),
       "invalid type: boolean `true`, expected a string for key `proto_type`"},
      {"text as array", with("mongodb_uri", "[1]"),
       "invalid type: sequence, expected a string for key `mongodb_uri`"},
      {"limit as string", with("gate_max_player", "\"500\""),
       "invalid type: string \"500\", expected i32 for key `gate_max_player`"},
      {"limit as float", with("gate_max_player", "500.0"),
       "invalid type: floating point `500.0`, expected i32 for key `gate_max_player`"},
      {"limit above range", with("gate_max_player", "2147483648"),
       "invalid value: integer `2147483648`, expected i32 for key `gate_max_player`"},
      {"limit below range", with("gate_max_player", "-2147483649"),
       "invalid value: integer `-2147483649`, expected i32 for key `gate_max_player`"},
      {"limit at the top", with("gate_max_player", "2147483647"), ""},
      {"limit zero", with("gate_max_player", "0"), ""},
      {"time-out of 0", with("sql_statement_timeout_secs", "0"),
       "invalid value: integer `0`, expected a positive i32 for key `sql_statement_timeout_secs`"},
      {"negative call limit", with("mongo_max_calls", "-1"),
       "invalid value: integer `-1`, expected a positive i32 for key `mongo_max_calls`"},
      {"time-out given", with("mongo_timeout_ms", "1500"), ""},
      {"edge deadline of zero", with("http_read_timeout_secs", "0"),
       "invalid value: integer `0`, expected a positive i32 for key `http_read_timeout_secs`"},
      {"edge limit below zero", with("http_body_limit", "-1"),
       "invalid value: integer `-1`, expected a positive i32 for key `http_body_limit`"},
      {"edge limits given", with("http_idle_timeout_secs", "5") + "http_max_headers = 7\n", ""},
      {"iv of wrong length", with("aes_iv", "\"short\""),
       "invalid length 5, expected 16 bytes for key `aes_iv`"},
      {"wrong value before a missing key", without("listen") + "proto_type2 = 1\n" ,
       "missing field `listen`"},
  };
  for (const auto& c : cases) {
    auto cfg = AppConfig::parse(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(cfg.ok()) << c.name << ": " << (cfg.ok() ? "" : cfg.error().text);
    } else {
      // A case that loads by mistake ends the whole test here, because the next line reads an
      // error that would not exist.
      ASSERT_FALSE(cfg.ok()) << c.name;
      EXPECT_EQ(cfg.error().text, c.error) << c.name;
    }
  }
}

TEST(AppConfigTest, FirstBadValueInFileOrderWins) {
  // gate_max_player comes before listen in the file, though after it in the record.
  std::string text = "gate_max_player = \"x\"\n" + without("gate_max_player");
  text = text.substr(0, text.find("listen")) + "listen = 1\n" +
         text.substr(text.find('\n', text.find("listen")) + 1);
  auto cfg = AppConfig::parse(text);
  ASSERT_FALSE(cfg.ok());
  EXPECT_EQ(cfg.error().text,
            "invalid type: string \"x\", expected i32 for key `gate_max_player`");
}

TEST(AppConfigTest, SyntaxErrorsNameLineAndColumn) {
  for (const std::string& text : {std::string(kFull) + "listen = \"again\"\n",
                                  std::string(kFull) + "broken = \n"}) {
    auto cfg = AppConfig::parse(text);
    ASSERT_FALSE(cfg.ok());
    // `rfind` with position 0 matches only at the start, so this is a prefix test that leaves the
    // column and the parser's own wording open.
    EXPECT_EQ(cfg.error().text.rfind("TOML parse error at line 9, column ", 0), 0)
        << cfg.error().text;
  }
}

TEST(AppConfigTest, FileLayerFailures) {
  auto missing = AppConfig::load("/nonexistent/app.toml");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");

  std::string path = ::testing::TempDir() + "/latin1.toml";
  {
    // The inner scope closes the stream, so the bytes are on disk before `load` opens the file.
    std::ofstream out(path, std::ios::binary);
    // The byte E9 opens a three-byte sequence in UTF-8, but a quote follows it, so the text is
    // invalid. It sits under an unknown key, which shows that the encoding is checked for the
    // whole file and not just for the fields that are kept.
    out << kFull << "proto_type2 = \"caf\xe9\"\n";
  }
  auto latin1 = AppConfig::load(path);
  ASSERT_FALSE(latin1.ok());
  EXPECT_EQ(latin1.error().text, "stream did not contain valid UTF-8");
}

}  // namespace config_test

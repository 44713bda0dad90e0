// The configuration reader the host and the module share.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "services.h"
#include "sshare/config/host_config.h"

namespace {

// Each value exercises one rule of the readers: a number has to fill the whole text, and what the
// caller gets for one that doesn't depends on whether it passed a fallback.
TEST(ConfigReaders, Conversions) {
  host_config config{{"a", "1"}, {"b", "0"}, {"c", "true"}, {"d", "12abc"}, {"e", "-5"}, {"f", "+7"},
                     {"g", " 7"}, {"h", ""},  {"i", "99999999999"}};
  EXPECT_TRUE(config_get_bool_or(config, "a", false));
  EXPECT_FALSE(config_get_bool_or(config, "b", true));
  EXPECT_FALSE(config_get_bool_or(config, "c", false)) << "only 1 and 0 convert";
  EXPECT_TRUE(config_get_bool_or(config, "missing", true));
  struct Case {
    const char* key;
    int want;
  } ints[] = {{"a", 1}, {"d", 0}, {"e", -5}, {"f", 7}, {"g", 0}, {"h", 0}, {"i", 0}, {"missing", 0}};
  // A sign is accepted, but a leading space, trailing letters or an empty text makes the result 0,
  // as does 99999999999, which is above the 32-bit limit of 2147483647.
  for (const Case& c : ints) EXPECT_EQ(config_get_int(config, c.key), c.want) << c.key;
  // The same "12abc" that reads as 0 above yields the caller's fallback here, so a present but
  // malformed value is treated like an absent one.
  EXPECT_EQ(config_get_int_or(config, "d", 9), 9);
  EXPECT_EQ(config_get_string(config, "missing"), "");
  EXPECT_EQ(config_get_string_or(config, "h", "x"), "") << "an empty value is present";
  EXPECT_TRUE(config_has_key(config, "h"));
}

TEST(ConfigReaders, FileLines) {
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/host.conf";
  {
    std::ofstream out(path);
    // The second line carries spaces on both sides of key and value plus a carriage return, all of
    // which have to be trimmed.
    out << "# comment = not a key\n"
           "  host_port =  7100 \r\n"
           "\n"
           "no equals sign\n"
           "empty=\n"
           "url=a=b\n"
           "host_port=7200\n";
  }
  // An entry made beforehand shows that reading adds to the map instead of clearing it.
  host_config config{{"kept", "1"}};
  ASSERT_TRUE(read_config_file(path, config));
  // Comparing the whole map also proves that the comment line and the line without an equals sign
  // left no key. "url=a=b" splits at its first equals sign only.
  EXPECT_EQ(config, (host_config{{"kept", "1"}, {"host_port", "7200"}, {"empty", ""}, {"url", "a=b"}}));
  EXPECT_EQ(config_get_int_or(config, "host_port", 0), 7200) << "a later line replaces an earlier one";
  EXPECT_FALSE(read_config_file(dir.path() + "/missing.conf", config));
}

}  // namespace

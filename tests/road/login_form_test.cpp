// The login form reader and the login token's form.
#include <gtest/gtest.h>

#include "handler/login.h"

namespace {

using portico::handler::make_login_token;
using portico::handler::read_form;
using Fields = std::vector<std::pair<std::string, std::string>>;

// A nullopt means the body could not be read as a form, which differs from a form with an empty
// field list. Repeated names are kept in body order, hence a list of pairs and not a map.
TEST(LoginForm, MediaTypesAndBodies) {
  struct Case {
    const char* name;
    std::string content_type, body;
    std::optional<Fields> expected;
  };
  // The file part sits between two `acc` parts, so the expected list shows it skipped without
  // ending the read. The case that keeps 40 characters stops inside the first part's header, just
  // after " nam".
  const std::string multipart =
      "--b\r\nContent-Disposition: form-data; name=\"acc\"\r\n\r\n\xE9\xB1\xBC\r\n"
      "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.txt\"\r\n\r\nfile\r\n"
      "--b\r\nContent-Disposition: form-data; name=\"acc\"\r\n\r\nsecond\r\n--b--\r\n";
  const Case cases[] = {
      {"urlencoded", "application/x-www-form-urlencoded", "acc=a+b&pwd=%25", Fields{{"acc", "a b"}, {"pwd", "%"}}},
      {"any main type, parameters", "text/x-www-form-urlencoded; charset=utf-8", "a=1", Fields{{"a", "1"}}},
      {"multipart text parts only", "multipart/form-data; boundary=b", multipart,
       Fields{{"acc", "\xE9\xB1\xBC"}, {"acc", "second"}}},
      {"multipart without boundary", "multipart/form-data", multipart, std::nullopt},
      {"multipart cut short", "multipart/form-data; boundary=b", multipart.substr(0, 40), std::nullopt},
      {"text/plain", "text/plain", "a=1", std::nullopt},
      {"not a media type", "urlencoded", "a=1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_form(c.content_type, c.body), c.expected) << c.name;
}

TEST(LoginToken, PaddingGivesWholeBlocks) {
  portico::model::AccountTable account;
  account.randkey = 2147483646;  // "2147483646:12345" is exactly 16 bytes
  account.lasttime = 12345;
  // Padding adds a whole block to a text that already fills one: 16 bytes become 32, and base64
  // turns 32 bytes into 44 characters.
  EXPECT_EQ(make_login_token(account, "0123456789abcdef", "fedcba9876543210").size(), 44u);
  account.randkey = 1;
  account.lasttime = -2;  // "1:-2": one block
  // Four bytes pad to 16, which is 24 characters in base64.
  EXPECT_EQ(make_login_token(account, "0123456789abcdef", "fedcba9876543210").size(), 24u);
  // A key of the wrong length gives an empty string instead of a token.
  EXPECT_EQ(make_login_token(account, "short", "fedcba9876543210"), "");
}

}  // namespace

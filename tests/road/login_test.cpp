// The login road against the running service: registration on the first login, the
// refresh on later ones, the token, the login log, the failed-login counter, and refusals.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <future>
#include <map>
#include <regex>
#include <set>

#include "model/mongo.h"
#include "road_service.h"

namespace {

using roadtest::coded;
using roadtest::url_encode;
using Shape = std::vector<std::pair<std::string, bson_type_t>>;

constexpr const char* kLogin = "/newAcc/checkGameLogin.aspx";

// The defaults form a complete, acceptable login of account a1, so a test sets just the fields it
// is about.
struct LoginForm {
  std::string acc = "a1", pwd = "secret1", loginWay = "1", deviceId = "dev-1", time = "1700000000",
              channel = "7", op = "x";
  std::string sign;  // computed when empty

  // The signature covers acc, pwd, time, loginWay and deviceId in that order, taken raw before URL
  // encoding; channel and op are outside it. Changing a signed field while `sign` is empty
  // therefore still gives a valid form. op stays last because BadInputChangesNothing cuts it off
  // the end.
  std::string body() const {
    std::string s = sign.empty() ? roadtest::sign(acc + pwd + time + loginWay + deviceId) : sign;
    return "acc=" + url_encode(acc) + "&pwd=" + url_encode(pwd) + "&loginWay=" + url_encode(loginWay) +
           "&deviceId=" + url_encode(deviceId) + "&time=" + url_encode(time) + "&channel=" + url_encode(channel) +
           "&sign=" + url_encode(s) + "&op=" + url_encode(op);
  }
};

std::string json_member(const std::string& body, const std::string& key) {
  std::smatch m;
  std::regex re("\"" + key + "\":\"([^\"]*)\"");
  return std::regex_search(body, m, re) ? m[1].str() : "<none>";
}

// Undoes the token's base64 and AES-128-CBC to get "randkey:lasttime" back. The plain text length
// is what the update wrote plus what the final call wrote after removing the padding: for a
// one-block token holding "1:-2" the update writes 0 bytes and the final call 4.
std::string decrypt_token(const std::string& token) {
  std::string cipher = roadtest::unbase64(token);
  // The extra 16 bytes are needed because OpenSSL may write up to one block more than the input
  // length during an update.
  std::string plain(cipher.size() + 16, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0, tail = 0;
  EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(roadtest::kTokenKey),
                     reinterpret_cast<const unsigned char*>(roadtest::kAesIv));
  EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &n,
                    reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size()));
  // A wrong key or damaged text normally shows up here as bad padding. The context is freed before
  // the result is looked at, so both ways out release it.
  bool ok = EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + n, &tail) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return "<bad token>";
  plain.resize(static_cast<std::size_t>(n + tail));
  return plain;
}

// The conversion accepts 32-bit and 64-bit integers alike, which matters because randkey changes
// its stored type between the first login and a refresh. An absent key gives -1.
std::int64_t int_of(const bson_t& doc, const char* key) {
  bson_iter_t it;
  return bson_iter_init_find(&it, &doc, key) ? bson_iter_as_int64(&it) : -1;
}
// The type is checked first because bson_iter_utf8 returns null for a field that is not text, and
// a std::string must not be built from null.
std::string text_of(const bson_t& doc, const char* key) {
  bson_iter_t it;
  return bson_iter_init_find(&it, &doc, key) && BSON_ITER_HOLDS_UTF8(&it) ? bson_iter_utf8(&it, nullptr) : "<none>";
}
// BSON_TYPE_EOD marks an absent key, since it is the end marker and not the type of a stored
// field.
bson_type_t type_of(const bson_t& doc, const char* key) {
  bson_iter_t it;
  return bson_iter_init_find(&it, &doc, key) ? bson_iter_type(&it) : BSON_TYPE_EOD;
}

// One service and its databases serve the whole suite, so records left by one test are there for
// the next. Tests therefore compare counts taken before and after, or use accounts of their own;
// the registration test expects exactly one account and so has to run before the others add
// theirs.
class LoginRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service_ = new roadtest::RoadService(); }
  static void TearDownTestSuite() { delete service_; }
  static roadtest::RoadService& svc() { return *service_; }
  webtest::HttpReply login(const LoginForm& form) { return svc().post_form(kLogin, form.body()); }
  std::size_t count(const char* coll) {
    return svc().direct().all(portico::model::kAccountDb, coll).size();
  }
  static roadtest::RoadService* service_;
};
roadtest::RoadService* LoginRoad::service_ = nullptr;

TEST_F(LoginRoad, FirstLoginRegistersLaterLoginRefreshes) {
  using namespace portico::model;
  auto first = login(LoginForm{});
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.header("content-type"), "application/json; charset=utf-8");
  std::string acc_real = json_member(first.body, "accReal");
  // The pattern is a random (version 4) UUID in lower-case hex without dashes: 32 digits, with a 4
  // in the 13th place and one of 8, 9, a or b in the 17th.
  EXPECT_TRUE(std::regex_match(acc_real, std::regex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"))) << acc_real;
  // A search backwards from position 0 can match only at the start, so this is a prefix test; it
  // also fixes `code` before `token` in the reply.
  EXPECT_EQ(first.body.rfind("{\"code\":0,\"token\":\"", 0), 0u) << first.body;

  auto accounts = svc().direct().all(kAccountDb, kAccountTableColl);
  ASSERT_EQ(accounts.size(), 1u);
  // A Shape is an ordered list, so the comparison fails on a changed field order or BSON type as
  // well as on a missing or extra field.
  const Shape account_shape = {{"_id", BSON_TYPE_OID},         {"acc", BSON_TYPE_UTF8},
                               {"acc_real", BSON_TYPE_UTF8},   {"pwd", BSON_TYPE_UTF8},
                               {"randkey", BSON_TYPE_INT64},   {"lasttime", BSON_TYPE_INT64},
                               {"regedittime", BSON_TYPE_DATE_TIME}, {"regeditip", BSON_TYPE_UTF8},
                               {"updatepwd", BSON_TYPE_BOOL},  {"lastip", BSON_TYPE_UTF8},
                               {"deviceId", BSON_TYPE_UTF8},   {"lastLoginTime", BSON_TYPE_DATE_TIME}};
  EXPECT_EQ(svc().direct().shapes(kAccountDb, kAccountTableColl)[0], account_shape);
  const bson_t& stored = *accounts[0];
  EXPECT_EQ(text_of(stored, "acc_real"), acc_real);
  EXPECT_EQ(text_of(stored, "lastip"), "127.0.0.1");
  EXPECT_NE(text_of(stored, "pwd"), "secret1");
  // The first check rules out the bare password, this one a stored text that merely contains it.
  EXPECT_EQ(text_of(stored, "pwd").find("secret1"), std::string::npos);
  // The token must carry the values that were stored, since the record is what a token can later
  // be compared with.
  EXPECT_EQ(decrypt_token(json_member(first.body, "token")),
            std::to_string(int_of(stored, "randkey")) + ":" + std::to_string(int_of(stored, "lasttime")));

  const Shape register_shape = {{"_id", BSON_TYPE_OID},  {"acc", BSON_TYPE_UTF8}, {"acc_real", BSON_TYPE_UTF8},
                                {"time", BSON_TYPE_DATE_TIME}, {"ip", BSON_TYPE_UTF8}, {"channel", BSON_TYPE_UTF8}};
  auto registers = svc().direct().shapes(kAccountDb, kRegisterLogColl);
  ASSERT_EQ(registers.size(), 1u);
  EXPECT_EQ(registers[0], register_shape);
  EXPECT_EQ(text_of(*svc().direct().all(kAccountDb, kRegisterLogColl)[0], "acc_real"), acc_real);

  LoginForm again;
  // `sign` is still empty, so body() signs the new device id and the login stays valid.
  again.deviceId = "dev-2";
  auto second = login(again);
  EXPECT_EQ(json_member(second.body, "accReal"), acc_real);
  accounts = svc().direct().all(kAccountDb, kAccountTableColl);
  ASSERT_EQ(accounts.size(), 1u);
  // Registration stored randkey as a 64-bit integer, but the refresh writes 32 bits. Code that
  // reads this field has to accept both.
  EXPECT_EQ(type_of(*accounts[0], "randkey"), BSON_TYPE_INT32);
  EXPECT_EQ(text_of(*accounts[0], "deviceId"), "dev-2");
  // The refresh changes the record, so the second token is compared with the record as read again,
  // not with the first copy.
  EXPECT_EQ(decrypt_token(json_member(second.body, "token")),
            std::to_string(int_of(*accounts[0], "randkey")) + ":" + std::to_string(int_of(*accounts[0], "lasttime")));
  // The second login refreshed an existing account and must not be logged as another registration.
  EXPECT_EQ(count(kRegisterLogColl), 1u);

  auto logs = svc().direct().all(kAccountDb, kGameLoginLogColl);
  ASSERT_GE(logs.size(), 2u);
  const Shape log_shape = {{"_id", BSON_TYPE_OID},
                           {"loginUser", BSON_TYPE_UTF8},
                           {"pass", BSON_TYPE_UTF8},
                           {"lastTime", BSON_TYPE_UTF8},
                           {"fromIp", BSON_TYPE_UTF8}};
  EXPECT_EQ(svc().direct().shapes(kAccountDb, kGameLoginLogColl)[0], log_shape);
  // The field is kept in the log record but left empty, so the password does not reach the log.
  EXPECT_EQ(text_of(*logs[0], "pass"), "");
  EXPECT_EQ(text_of(*logs[0], "fromIp"), "127.0.0.1");
  // The time is stored as text with a fraction of 3, 6 or 9 digits or none at all: seconds written
  // "05.120" match, "05.12" does not. The offset is written "+00:00", not "Z".
  EXPECT_TRUE(std::regex_match(text_of(*logs[0], "lastTime"),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")))
      << text_of(*logs[0], "lastTime");
}

// The order of the attempts carries the proof: five wrong passwords, one database failure, then a
// sixth wrong password. Had the failure been counted, the attempt marked 6 would already be the
// seventh and get the other text.
TEST_F(LoginRoad, FailedLoginCounter) {
  const std::string wrong = "false|-3|账号不存在或密码错误！";
  const std::string too_many = "false|-3|尝试错误次数太多，请休息一下!";
  LoginForm bad;
  bad.acc = "b2";
  bad.pwd = "nope";
  auto logs_before = count(portico::model::kGameLoginLogColl);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(coded(login(bad).body), wrong) << "attempt " << i;

  // A pool failure passes its text through and does not count.
  svc().sql().set_refuse_logins(true);
  // Connections already open in the pool would go on working, so they are dropped, and only after
  // new logins are refused; the other way round the pool could reconnect in between.
  svc().sql().drop_connections();
  auto failed = coded(login(bad).body);
  EXPECT_EQ(failed.rfind("false|-3|", 0), 0u) << failed;
  EXPECT_NE(failed, wrong);
  EXPECT_NE(failed, too_many);
  svc().sql().set_refuse_logins(false);

  EXPECT_EQ(coded(login(bad).body), wrong) << "attempt 6";
  EXPECT_EQ(coded(login(bad).body), too_many) << "attempt 7";
  EXPECT_EQ(coded(login(bad).body), too_many) << "attempt 8";
  // Wrong passwords, the database failure and the refused attempts leave no login log record.
  EXPECT_EQ(count(portico::model::kGameLoginLogColl), logs_before);

  // The account is past its limit here, yet the correct password is accepted: the limit changes
  // the answer to a wrong password and does not lock the account. The quote in the password also
  // has to reach the check as plain data.
  LoginForm good = bad;
  good.pwd = "pass'word";
  EXPECT_EQ(login(good).body.rfind("{\"code\":0,", 0), 0u);
  EXPECT_EQ(coded(login(bad).body), wrong) << "cleared by the correct password";
}

TEST_F(LoginRoad, BadInputChangesNothing) {
  auto accounts = count(portico::model::kAccountTableColl);
  auto logs = count(portico::model::kGameLoginLogColl);
  LoginForm upper;
  // These are the default form's signed values joined by hand: a1, secret1, 1700000000, 1 and
  // dev-1.
  upper.sign = roadtest::sign("a1secret11700000000" "1dev-1");
  // The signature is compared with case, so the same digits in upper case are refused. The cast is
  // needed because toupper is undefined for a negative char.
  for (char& c : upper.sign) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  LoginForm tampered;
  tampered.sign = roadtest::sign("a1secret11700000000" "1dev-1");
  // The signature belongs to dev-1, so the changed device id no longer matches it.
  tampered.deviceId = "other";
  LoginForm longer;
  // body() signs this form correctly, so it passes the signature check and is refused later, with
  // the same text as a wrong password.
  longer.acc = std::string(300, 'z');
  std::string no_op = LoginForm{}.body();
  // Encoded values cannot contain "&op=", so the cut falls exactly before the last field.
  no_op = no_op.substr(0, no_op.rfind("&op="));
  struct Case {
    const char* name;
    std::string body;
    std::string content_type;
    std::string expected;
  };
  // The code tells how far a request got: -1 for a form that cannot be read or lacks a field, -2
  // for a signature that does not match, -3 for the account check. op is required even though it
  // is not signed.
  const Case cases[] = {
      {"no content type", LoginForm{}.body(), "", "false|-1|参数非法"},
      {"text/plain", LoginForm{}.body(), "text/plain", "false|-1|参数非法"},
      {"missing op", no_op, "application/x-www-form-urlencoded", "false|-1|参数非法"},
      {"upper-case sign", upper.body(), "application/x-www-form-urlencoded", "false|-2|参数错误，无法处理！"},
      {"tampered field", tampered.body(), "application/x-www-form-urlencoded", "false|-2|参数错误，无法处理！"},
      {"over-long account", longer.body(), "application/x-www-form-urlencoded", "false|-3|账号不存在或密码错误！"},
  };
  for (const auto& c : cases) EXPECT_EQ(coded(svc().post_form(kLogin, c.body, c.content_type).body), c.expected) << c.name;
  EXPECT_EQ(count(portico::model::kAccountTableColl), accounts);
  EXPECT_EQ(count(portico::model::kGameLoginLogColl), logs);
  // The mismatch line names the account, never the signature the service expected.
  for (const auto& line : webtest::log_messages(svc().dir()))
    if (line.find("sign error") != std::string::npos) {
      // The searched text is the lower-case signature, the one the service works out for the
      // upper-case request.
      EXPECT_EQ(line.find(roadtest::sign("a1secret11700000000" "1dev-1")), std::string::npos) << line;
    }
}

// Parts carry raw values, with no URL encoding, and the signature is taken over those same raw
// values. It must therefore come out equal to that of the same login sent urlencoded.
TEST_F(LoginRoad, MultipartForm) {
  LoginForm form;
  form.acc = "c3";
  form.pwd = "pw3";
  std::string s = roadtest::sign(form.acc + form.pwd + form.time + form.loginWay + form.deviceId);
  std::string body;
  for (auto [k, v] : std::vector<std::pair<std::string, std::string>>{
           {"acc", form.acc}, {"pwd", form.pwd}, {"loginWay", form.loginWay}, {"deviceId", form.deviceId},
           {"time", form.time}, {"channel", form.channel}, {"sign", s}, {"op", form.op}})
    body += "--XyZ\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v + "\r\n";
  // The closing delimiter has two more dashes; without it the body counts as cut short and is
  // refused.
  body += "--XyZ--\r\n";
  auto reply = svc().post_form(kLogin, body, "multipart/form-data; boundary=XyZ");
  EXPECT_EQ(reply.body.rfind("{\"code\":0,", 0), 0u) << reply.body;
}

}  // namespace

namespace {

TEST(LoginRoadV6, ClientAddressOfAnIpv6Peer) {
  // A service of its own starts with empty collections, which lets the test expect exactly one
  // account and one log record.
  roadtest::RoadService service("127.0.0.1:1", "::1");
  LoginForm form;
  form.acc = "c3";
  form.pwd = "pw3";
  auto body = service.post_form_v6(kLogin, form.body());
  EXPECT_EQ(body.rfind("{\"code\":0,", 0), 0u) << body;
  auto accounts = service.direct().all(portico::model::kAccountDb, portico::model::kAccountTableColl);
  ASSERT_EQ(accounts.size(), 1u);
  // The address is stored bare, without brackets or port, and alike in the account record and the
  // login log.
  EXPECT_EQ(text_of(*accounts[0], "lastip"), "::1");
  EXPECT_EQ(text_of(*accounts[0], "regeditip"), "::1");
  auto logs = service.direct().all(portico::model::kAccountDb, portico::model::kGameLoginLogColl);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(text_of(*logs[0], "fromIp"), "::1");
}

}  // namespace

namespace {

// Fifty first logins of one account at once: one account record, every login accepted
// with its accReal.
void expect_concurrent_first_logins_make_one_record(roadtest::RoadService& service, const std::string& acc) {
  // The account name is joined into the SQL text, so callers must pass a plain name without
  // quotes.
  service.sql().query("userdb", "insert into chr_log_info values ('" + acc + "', 'pw50', 0, 0, 50)");
  LoginForm form;
  form.acc = acc;
  form.pwd = "pw50";
  std::vector<std::future<webtest::HttpReply>> replies;
  // The async policy gives each login its own thread; the default policy could put them off until
  // get() and so run them one after another. The threads share `form` by reference, which is fine
  // because body() only reads it.
  for (int i = 0; i < 50; ++i)
    replies.push_back(std::async(std::launch::async, [&] { return service.post_form(kLogin, form.body()); }));
  std::set<std::string> acc_reals;
  int accepted = 0;
  std::string refused;
  for (auto& reply : replies) {
    auto body = reply.get().body;
    // The first refused body is kept so that a failing count below shows the service's answer.
    if (body.rfind("{\"code\":0,", 0) == 0) ++accepted;
    else if (refused.empty()) refused = body;
    acc_reals.insert(json_member(body, "accReal"));
  }
  EXPECT_EQ(accepted, 50) << refused;
  EXPECT_EQ(acc_reals.size(), 1u);
  // Only this account's records are counted, because the warm-up login of another test account may
  // have left one too.
  std::size_t records = 0;
  for (const auto& doc : service.direct().all(portico::model::kAccountDb, portico::model::kAccountTableColl))
    if (text_of(*doc, "acc") == acc) ++records;
  EXPECT_EQ(records, 1u);
}

// The fifty logins wait at the database gates behind the first ones; on a loaded machine
// the stand-ins take longer than the default wait to serve those.
constexpr const char* kPatientGates = "mongo_timeout_ms = 60000\nsql_checkout_timeout_secs = 60\n";

// With the unique index made: it refuses the later inserts and their logins read the
// record the first one stored.
TEST(LoginRoadConcurrent, ConcurrentFirstLoginsMakeOneRecord) {
  roadtest::RoadService service("127.0.0.1:1", "127.0.0.1", kPatientGates);
  // Logging in another account first gets the index made before the fifty logins begin.
  LoginForm warm;
  warm.acc = "c3";
  warm.pwd = "pw3";
  ASSERT_EQ(service.post_form(kLogin, warm.body()).body.rfind("{\"code\":0,", 0), 0u);
  expect_concurrent_first_logins_make_one_record(service, "m50");
}

// The first logins of a fresh service, while the first of them is still making the index:
// the others wait for it instead of inserting without it.
TEST(LoginRoadFresh, FirstLoginsWaitForTheAccountIndexBeingMade) {
  roadtest::RoadService service("127.0.0.1:1", "127.0.0.1", kPatientGates);
  // The delay holds the index creation open for 1.5 s, long enough for the other logins to arrive
  // meanwhile and far below the 60 s waits. It must be set before the first login, and there is no
  // warm-up login here, as that would make the index early.
  service.mongo().delay("createIndexes", 1500);
  expect_concurrent_first_logins_make_one_record(service, "f50");
}

}  // namespace

namespace {

// The login log goes out unanswered on the client that then refreshes the record: for each
// account the stand-in sees every log insert before that login's refresh, also while other
// accounts log in at once, and a log insert the server fails leaves the login and the
// next command's answer intact.
TEST_F(LoginRoad, EachLoginLogsBeforeItsRefresh) {
  const std::vector<std::string> accounts = {"o1", "o2", "o3", "o4"};
  // Each account is registered beforehand, so the logins recorded later are refreshes and none of
  // them takes the registration path.
  for (const auto& acc : accounts) {
    svc().sql().query("userdb", "insert into chr_log_info values ('" + acc + "', 'pw-" + acc + "', 0, 0, 7)");
    LoginForm first;
    first.acc = acc;
    first.pwd = "pw-" + acc;
    ASSERT_EQ(login(first).body.rfind("{\"code\":0,", 0), 0u) << acc;
  }
  // The registrations' own commands are dropped here; otherwise they would appear at the front of
  // the sequences compared below.
  svc().mongo().clear_commands();
  // One client per account, logging in again and again; the accounts at once.
  constexpr int kRounds = 5;
  std::vector<std::future<int>> clients;
  for (const auto& acc : accounts)
    clients.push_back(std::async(std::launch::async, [&, acc] {
      LoginForm form;
      form.acc = acc;
      form.pwd = "pw-" + acc;
      int accepted = 0;
      // One account's logins follow one another, each waiting for its reply, so their log and
      // refresh commands have one right order even though the accounts overlap.
      for (int round = 0; round < kRounds; ++round)
        if (login(form).body.rfind("{\"code\":0,", 0) == 0) ++accepted;
      return accepted;
    }));
  // get() waits for each client, so the command list is read after the last login has been
  // answered.
  for (auto& client : clients) EXPECT_EQ(client.get(), kRounds);

  // The first group captures the account name, which sorts the mixed commands by account. The raw
  // string needs its own delimiter because the pattern itself contains a parenthesis followed by a
  // quote.
  const std::regex logged(R"re("insert": "gameLoginLog".*"loginUser": "([^"]*)")re");
  const std::regex refreshed(R"re("findAndModify": "AccountTable".*"query": \{"acc": "([^"]*)"\})re");
  std::map<std::string, std::string> sequence;  // per account: 'L' log, 'R' refresh, in arrival order
  for (const auto& command : svc().mongo().commands()) {
    std::smatch m;
    if (std::regex_search(command, m, logged)) sequence[m[1]] += 'L';
    else if (std::regex_search(command, m, refreshed)) sequence[m[1]] += 'R';
  }
  // Five rounds must give "LRLRLRLRLR". A refresh overtaking its log turns a pair into "RL", and a
  // lost log insert leaves out an L.
  std::string expected;
  for (int round = 0; round < kRounds; ++round) expected += "LR";
  for (const auto& acc : accounts) EXPECT_EQ(sequence[acc], expected) << acc;

  auto logs = count(portico::model::kGameLoginLogColl);
  // The account exists already and its refresh is a findAndModify, so the next insert the server
  // sees is the login log.
  svc().mongo().fail_next("insert");
  LoginForm again;
  again.acc = accounts[0];
  again.pwd = "pw-" + accounts[0];
  auto reply = login(again);
  EXPECT_EQ(reply.body.rfind("{\"code\":0,", 0), 0u) << reply.body;
  EXPECT_EQ(count(portico::model::kGameLoginLogColl), logs) << "the failed insert stored nothing";
  // A further login shows that the failed insert's reply was not taken as the answer to a later
  // command, and that logging goes on: exactly one record is added.
  EXPECT_EQ(login(again).body.rfind("{\"code\":0,", 0), 0u);
  EXPECT_EQ(count(portico::model::kGameLoginLogColl), logs + 1);
}

}  // namespace

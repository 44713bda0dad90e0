// The strict document reader of the web records, their document form and log form, and the
// stored password hash.
#include <gtest/gtest.h>

#include <functional>

#include "model/password_hash.h"
#include "model/records.h"

namespace records_test {

using namespace portico::model;

// A document builder: appends elements to an empty document.
using Build = std::function<void(bson_t*)>;

BsonDoc make(const Build& build) {
  BsonDoc doc;
  build(doc.get());
  return doc;
}

// The length -1 makes libbson measure the C string itself. Appending does not look for an existing
// key, which is what lets the cases below build documents with duplicates.
void s(bson_t* d, const char* k, const char* v) { bson_append_utf8(d, k, -1, v, -1); }
void i32(bson_t* d, const char* k, int32_t v) { bson_append_int32(d, k, -1, v); }
void i64(bson_t* d, const char* k, int64_t v) { bson_append_int64(d, k, -1, v); }
void dt(bson_t* d, const char* k, int64_t v) { bson_append_date_time(d, k, -1, v); }
void b(bson_t* d, const char* k, bool v) { bson_append_bool(d, k, -1, v); }

// A full account, with `skip` left out and `extra` appended.
Build account(const std::string& skip = "", Build extra = nullptr) {
  // Captured by value, because the returned builder runs after the parameters skip and extra are
  // gone.
  return [=](bson_t* d) {
    bson_oid_t oid;
    bson_oid_init(&oid, nullptr);
    bson_append_oid(d, "_id", -1, &oid);
    // The names are compared as text, and the default empty skip equals no key, so nothing is left
    // out.
    auto add = [&](const char* k, auto fn) { if (skip != k) fn(); };
    add("acc", [&] { s(d, "acc", "player1"); });
    add("acc_real", [&] { s(d, "acc_real", "0123456789abcdef0123456789abcdef"); });
    add("pwd", [&] { s(d, "pwd", "hash-text"); });
    add("randkey", [&] { i64(d, "randkey", 5); });
    add("lasttime", [&] { i64(d, "lasttime", 1714974307042); });
    add("regedittime", [&] { dt(d, "regedittime", 97445042); });
    add("regeditip", [&] { s(d, "regeditip", "10.0.0.1"); });
    add("updatepwd", [&] { b(d, "updatepwd", false); });
    add("lastip", [&] { s(d, "lastip", "10.0.0.2"); });
    add("deviceId", [&] { s(d, "deviceId", "dev"); });
    add("lastLoginTime", [&] { dt(d, "lastLoginTime", 0); });
    // Runs last, so a replaced key moves to the end of the document, behind all the valid ones.
    // The reader must not depend on key order.
    if (extra) extra(d);
  };
}

// Works like account(), but without an _id, so the reader is also shown to accept a document that
// has none.
Build order(const std::string& skip = "", Build extra = nullptr) {
  return [=](bson_t* d) {
    auto add = [&](const char* k, auto fn) { if (skip != k) fn(); };
    // Larger than any 32-bit value, so the record has to hold the id in 64 bits.
    add("PlayerId", [&] { i64(d, "PlayerId", 9000000001); });
    add("OrderID", [&] { s(d, "OrderID", "ord-1"); });
    add("Account", [&] { s(d, "Account", "real"); });
    add("PayCode", [&] { i32(d, "PayCode", 3); });
    add("RMB", [&] { i32(d, "RMB", 6); });
    add("PayType", [&] { s(d, "PayType", "pd"); });
    add("channel_number", [&] { s(d, "channel_number", "7"); });
    add("status", [&] { i32(d, "status", 1); });
    add("exReward", [&] { b(d, "exReward", false); });
    add("roomId", [&] { i32(d, "roomId", 2); });
    add("loginDays", [&] { i32(d, "loginDays", 4); });
    if (extra) extra(d);
  };
}

// The base elements come first; both builders are copied into the result and may be temporaries.
Build with(Build base, Build extra) {
  return [=](bson_t* d) { base(d); extra(d); };
}

struct Case {
  const char* name;
  Build build;
  std::string error;  // empty: reads
};

// An empty expected error means the document must read; otherwise the text must match exactly, and
// a document that reads despite an expected error is a failure. None of these checks stops the
// loop, so one bad case does not hide the rest.
template <typename R>
void run_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    auto doc = make(c.build);
    auto r = read_record<R>(*doc);
    // The error is taken only when there is one, since a result that is ok has no error to show.
    if (c.error.empty()) EXPECT_TRUE(r.ok()) << c.name << ": " << (r.ok() ? "" : r.error().text);
    else if (!r.ok()) EXPECT_EQ(r.error().text, c.error) << c.name;
    else ADD_FAILURE() << c.name << " read";
  }
}

TEST(RecordReaderTest, AccountTableCases) {
  // Swaps one value: the key is skipped in the full account and the builder appends its
  // replacement. Both must name the same key, or the case would test a missing field instead.
  auto bad = [](const char* key, Build value) { return account(key, value); };
  // The texts separate kind from range. 4294967296 is one above the largest u32 and -1 is below
  // zero, so both are an invalid value, while 5.0 is an invalid type although it is whole. Generic
  // binary reads as text if it is valid UTF-8, which the byte 0xff never is; a UUID binary is
  // refused by its subtype even though its bytes are plain ASCII. A repeated key fails even when
  // both values are good.
  run_cases<AccountTable>({
      {"full with _id", account(), ""},
      {"unknown key skipped", account("", [](bson_t* d) { s(d, "other", "x"); }), ""},
      {"randkey int32", bad("randkey", [](bson_t* d) { i32(d, "randkey", 5); }), ""},
      {"randkey 4294967296", bad("randkey", [](bson_t* d) { i64(d, "randkey", 4294967296); }),
       "invalid value: integer `4294967296`, expected u32"},
      {"randkey -1", bad("randkey", [](bson_t* d) { i32(d, "randkey", -1); }),
       "invalid value: integer `-1`, expected u32"},
      {"randkey double", bad("randkey", [](bson_t* d) { bson_append_double(d, "randkey", -1, 5.0); }),
       "invalid type: floating point `5.0`, expected u32"},
      {"text null", bad("acc", [](bson_t* d) { bson_append_null(d, "acc", -1); }),
       "invalid type: unit value, expected a string"},
      {"text int", bad("acc", [](bson_t* d) { i32(d, "acc", 5); }),
       "invalid type: integer `5`, expected a string"},
      {"text array", bad("acc", [](bson_t* d) { bson_t a; bson_append_array_begin(d, "acc", -1, &a); bson_append_array_end(d, &a); }),
       "invalid type: sequence, expected a string"},
      {"text document", bad("acc", [](bson_t* d) { bson_t a; bson_append_document_begin(d, "acc", -1, &a); bson_append_document_end(d, &a); }),
       "invalid type: map, expected a string"},
      {"text generic binary utf8", bad("acc", [](bson_t* d) { bson_append_binary(d, "acc", -1, BSON_SUBTYPE_BINARY, (const uint8_t*)"ok", 2); }), ""},
      {"text generic binary not utf8", bad("acc", [](bson_t* d) { bson_append_binary(d, "acc", -1, BSON_SUBTYPE_BINARY, (const uint8_t*)"\xff", 1); }),
       "invalid value: byte array, expected a string"},
      {"text uuid binary", bad("acc", [](bson_t* d) { bson_append_binary(d, "acc", -1, BSON_SUBTYPE_UUID, (const uint8_t*)"0123456789abcdef", 16); }),
       "invalid type: map, expected a string"},
      {"i64 from double", bad("lasttime", [](bson_t* d) { bson_append_double(d, "lasttime", -1, 2.5); }),
       "invalid type: floating point `2.5`, expected i64"},
      {"i64 from string", bad("lasttime", [](bson_t* d) { s(d, "lasttime", "12"); }),
       "invalid type: string \"12\", expected i64"},
      {"bool from int", bad("updatepwd", [](bson_t* d) { i32(d, "updatepwd", 0); }),
       "invalid type: integer `0`, expected a boolean"},
      {"datetime from int64", bad("regedittime", [](bson_t* d) { i64(d, "regedittime", 5); }),
       "expecting DateTime"},
      {"datetime from null", bad("regedittime", [](bson_t* d) { bson_append_null(d, "regedittime", -1); }),
       "expecting DateTime"},
      {"missing pwd", account("pwd"), "missing field `pwd`"},
      {"first missing in field order",
       [](bson_t* d) { account("acc_real")(d); }, "missing field `acc_real`"},
      {"duplicate valid values", account("", [](bson_t* d) { s(d, "acc", "again"); }),
       "duplicate field `acc`"},
      {"case differs", account("acc", [](bson_t* d) { s(d, "ACC", "x"); }), "missing field `acc`"},
  });
}

TEST(RecordReaderTest, WrongValueReportedBeforeMissingKeys) {
  // Most keys (acc_real, deviceId, ...) missing, and randkey of the wrong kind last.
  Build strip = [](bson_t* d) {
    s(d, "acc", "a");
    s(d, "pwd", "p");
    s(d, "randkey", "x");
  };
  // Types are checked while walking the elements and missing keys only afterwards, so the bad
  // randkey wins although acc_real comes earlier in the field list. The temporary document is gone
  // after this statement, so the result must own its text.
  auto r = read_record<AccountTable>(*make(strip));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text, "invalid type: string \"x\", expected u32");
}

TEST(RecordReaderTest, PayOrderCases) {
  // For an i32 field the value counts, not the stored width: an int64 holding 7 reads, and
  // 2147483648, one above the maximum, does not. A double is refused even at 7.0. Process has to
  // be skipped because the status update in the store adds that key to orders.
  run_cases<PayOrderInfo>({
      {"full", order(), ""},
      {"Process key skipped", order("", [](bson_t* d) { b(d, "Process", true); }), ""},
      {"status twice", order("", [](bson_t* d) { i32(d, "status", 1); }), "duplicate field `status`"},
      {"OrderID in other case", order("OrderID", [](bson_t* d) { s(d, "orderid", "x"); }),
       "missing field `OrderID`"},
      {"missing Account", order("Account"), "missing field `Account`"},
      {"i32 from int64 7", order("roomId", [](bson_t* d) { i64(d, "roomId", 7); }), ""},
      {"i32 from int64 2147483648", order("roomId", [](bson_t* d) { i64(d, "roomId", 2147483648); }),
       "invalid value: integer `2147483648`, expected i32"},
      {"i32 from double 7.0", order("roomId", [](bson_t* d) { bson_append_double(d, "roomId", -1, 7.0); }),
       "invalid type: floating point `7.0`, expected i32"},
      {"bool from string", order("exReward", [](bson_t* d) { s(d, "exReward", "true"); }),
       "invalid type: string \"true\", expected a boolean"},
      {"bool from bool", order("exReward", [](bson_t* d) { b(d, "exReward", true); }), ""},
  });
}

TEST(RecordReaderTest, ExchangeAndGateCases) {
  Build exchange = [](bson_t* d) { s(d, "exchangeId", "E1"); i32(d, "playerId", 1); i32(d, "itemType", 2); i32(d, "status", 1); };
  Build gate = [](bson_t* d) { i32(d, "GateServerId", 3); i32(d, "CurPlayerCount", 10); dt(d, "UpdateTime", 1); i32(d, "channel", 0); s(d, "ServerIp", "1.2.3.4:5"); };
  // The boolean status shows that true is not taken as 1. An empty document names the first field
  // of the list, so the order of the fields decides which missing key is reported.
  run_cases<ExchangeInfo>({
      {"full", exchange, ""},
      {"status boolean", with([](bson_t* d) { s(d, "exchangeId", "E1"); i32(d, "playerId", 1); i32(d, "itemType", 2); }, [](bson_t* d) { b(d, "status", true); }),
       "invalid type: boolean `true`, expected i32"},
      {"empty", [](bson_t*) {}, "missing field `exchangeId`"},
  });
  // The last case holds nothing but UpdateTime, and its wrong type is still reported ahead of the
  // four missing fields.
  run_cases<GateServerInfo>({
      {"full", gate, ""},
      {"without ServerIp", [](bson_t* d) { i32(d, "GateServerId", 3); i32(d, "CurPlayerCount", 10); dt(d, "UpdateTime", 1); i32(d, "channel", 0); },
       "missing field `ServerIp`"},
      {"UpdateTime as oid", [](bson_t* d) { bson_oid_t o; bson_oid_init(&o, nullptr); bson_append_oid(d, "UpdateTime", -1, &o); },
       "expecting DateTime"},
  });
  // The record's own entry point, here given the same full document that read_record accepted
  // above.
  auto e = ExchangeInfo::from_document(*make(exchange));
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e.value().exchangeId, "E1");
}

TEST(RecordWriterTest, AccountDocumentKeysAndTypes) {
  // The source document has an _id, but the record does not keep it, so it is absent from the
  // expected keys below.
  auto read = read_record<AccountTable>(*make(account()));
  ASSERT_TRUE(read.ok());
  BsonDoc doc;
  append_record(*doc, read.value());
  const std::vector<std::pair<std::string, bson_type_t>> expected = {
      {"acc", BSON_TYPE_UTF8},          {"acc_real", BSON_TYPE_UTF8},
      {"pwd", BSON_TYPE_UTF8},          {"randkey", BSON_TYPE_INT64},
      {"lasttime", BSON_TYPE_INT64},    {"regedittime", BSON_TYPE_DATE_TIME},
      {"regeditip", BSON_TYPE_UTF8},    {"updatepwd", BSON_TYPE_BOOL},
      {"lastip", BSON_TYPE_UTF8},       {"deviceId", BSON_TYPE_UTF8},
      {"lastLoginTime", BSON_TYPE_DATE_TIME}};
  std::vector<std::pair<std::string, bson_type_t>> got;
  bson_iter_t it;
  // The iterator starts before the first element, so bson_iter_next must be called before a key or
  // type is taken.
  bson_iter_init(&it, doc.get());
  while (bson_iter_next(&it)) got.emplace_back(bson_iter_key(&it), bson_iter_type(&it));
  // Comparing the whole list catches a changed order, a changed type and any extra key at once.
  EXPECT_EQ(got, expected);
  // The written form must read back although it has no _id; the two values checked are a 64-bit
  // integer and a date, both kept to the millisecond.
  auto again = read_record<AccountTable>(*doc);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value().lasttime, 1714974307042);
  EXPECT_EQ(again.value().regedittime, DateTime{97445042});
}

TEST(RecordLogFormTest, FieldsInOrderWithSecretsMasked) {
  auto acc = read_record<AccountTable>(*make(account()));
  ASSERT_TRUE(acc.ok());
  // A quote and a backslash, the two characters that would blur where the text ends if the log
  // form did not escape them.
  acc.value().acc = "pl\"ay\\er";
  // 97445042 ms is one day (86400000) plus 11045042 ms, which is 3 h 4 min 5.042 s, hence
  // 1970-01-02 3:04:05.042. The hour has no leading zero, and zero milliseconds print as a single
  // 0. pwd and randkey keep their names but show *** in place of the value, so a new secret field
  // needs the same masking.
  EXPECT_EQ(log_form(acc.value()),
            "AccountTable { acc: \"pl\\\"ay\\\\er\", acc_real: \"0123456789abcdef0123456789abcdef\", "
            "pwd: ***, randkey: ***, lasttime: 1714974307042, "
            "regedittime: DateTime(1970-01-02 3:04:05.042 +00:00:00), regeditip: \"10.0.0.1\", "
            "updatepwd: false, lastip: \"10.0.0.2\", deviceId: \"dev\", "
            "lastLoginTime: DateTime(1970-01-01 0:00:00.0 +00:00:00) }");
  // Text is quoted and integers are bare; this record has no masked fields.
  GiftItemOrder gift{"acc", "E1", 3, 4};
  EXPECT_EQ(log_form(gift),
            "GiftItemOrder { account: \"acc\", exchangeId: \"E1\", payId: 3, payCount: 4 }");
}

TEST(PasswordHashTest, SaltedSelfDescribingAndVerified) {
  std::string a = hash_password("secret 密码");
  std::string b = hash_password("secret 密码");
  EXPECT_NE(a, b);  // fresh salt each time
  // The scheme and the iteration count lead the stored text, separated by dollar signs, so a
  // changed default count shows up here.
  EXPECT_EQ(a.rfind("pbkdf2-sha256$100000$", 0), 0u) << a;
  EXPECT_EQ(a.find("secret"), std::string::npos);
  // The call passes nothing but the password and the stored text, so the salt has to be recovered
  // from that text.
  EXPECT_TRUE(verify_password("secret 密码", a));
  EXPECT_FALSE(verify_password("secret", a));
  // Stored texts that are not a usable hash must give false, not an exception: the bare password
  // itself, an empty text, an iteration count of zero, an unknown scheme, and characters outside
  // the base64 alphabet. The first one means that an account holding its password in plain form
  // cannot log in with it.
  for (const char* stored : {"secret 密码", "", "pbkdf2-sha256$0$AAAA$AAAA", "md5$1$x$y",
                             "pbkdf2-sha256$1$@@@@$AAAA"})
    EXPECT_FALSE(verify_password("secret 密码", stored)) << stored;
}

}  // namespace records_test

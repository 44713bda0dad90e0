/*
 * Gives the MongoDB tests a shared server, a client and an empty collection for each test, and
 * helpers that let them write and compare documents as JSON text. The server starts on the first
 * call of standin(), which also initialises the driver, so that call must come before any other
 * use of the driver. SetUp then connects and drops whatever the test's collection held. Results
 * pass through canonical(), so comparing two strings also compares number types and field order.
 */
#include "mongo_fixture.h"

namespace standins_test {
namespace {

struct DriverInit {
  DriverInit() { mongoc_init(); }
  ~DriverInit() { mongoc_cleanup(); }
};

struct JsonFree {
  void operator()(char* s) const { bson_free(s); }
};

}  // namespace

// Never returns null: bad JSON fails the test but yields an empty document, so callers can pass
// the result straight on.
Bson json(const std::string& text) {
  bson_error_t error;
  bson_t* doc = bson_new_from_json(reinterpret_cast<const uint8_t*>(text.data()),
                                   static_cast<ssize_t>(text.size()), &error);
  EXPECT_NE(doc, nullptr) << "bad JSON " << text << ": " << error.message;
  return Bson(doc ? doc : bson_new());
}

std::string canonical(const bson_t* doc) {
  std::unique_ptr<char, JsonFree> text(bson_as_canonical_extended_json(doc, nullptr));
  return text ? text.get() : "";
}

// Parses and prints again so that expected text has the driver's own form: a plain 1 becomes a
// $numberInt holding "1".
std::string canonical(const std::string& relaxed_json) { return canonical(json(relaxed_json).get()); }

testsupport::MongoStandin& standin() {
  // Built before the server and so destroyed after it, which keeps the driver initialised for the
  // server's whole life.
  static DriverInit driver;
  static testsupport::MongoStandin server;
  return server;
}

Client connect(const std::string& uri) {
  bson_error_t error;
  std::unique_ptr<mongoc_uri_t, decltype(&mongoc_uri_destroy)> parsed(
      mongoc_uri_new_with_error(uri.c_str(), &error), &mongoc_uri_destroy);
  EXPECT_TRUE(parsed) << error.message;
  // A URI that does not parse fails the test and gives a null client.
  return Client(parsed ? mongoc_client_new_from_uri(parsed.get()) : nullptr);
}

bool create_index(mongoc_collection_t* coll, const std::string& keys, const std::string& options,
                  bson_error_t* error) {
  Bson index = json(options);
  Bson key = json(keys);
  // The keys are added to the options, so options must not hold a "key" of their own.
  BSON_APPEND_DOCUMENT(index.get(), "key", key.get());
  bson_t cmd = BSON_INITIALIZER, list;
  BSON_APPEND_UTF8(&cmd, "createIndexes", mongoc_collection_get_name(coll));
  BSON_APPEND_ARRAY_BEGIN(&cmd, "indexes", &list);
  BSON_APPEND_DOCUMENT(&list, "0", index.get());
  // The list is written in place inside cmd, which must not be used until the list is closed.
  bson_append_array_end(&cmd, &list);
  bool ok = mongoc_collection_write_command_with_opts(coll, &cmd, nullptr, nullptr, error);
  bson_destroy(&cmd);
  return ok;
}

void MongoTest::SetUp() {
  client_ = connect(standin().uri());
  ASSERT_TRUE(client_);
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // For example "MongoAdminTest.Indexes": tests share one database but not a collection.
  coll_name_ = std::string(info->test_suite_name()) + "." + info->name();
  for (auto& c : coll_name_)
    if (c == '/') c = '_';
  db_ = mongoc_client_get_database(client_.get(), kDb);
  coll_.reset(mongoc_client_get_collection(client_.get(), kDb, coll_name_.c_str()));
  bson_error_t error;
  if (!mongoc_collection_drop(coll_.get(), &error)) {
    // 26 means that the collection did not exist, which is as good as dropped.
    ASSERT_EQ(error.code, 26u) << error.message;
  }
}

void MongoTest::TearDown() {
  // The collection and database handles refer to the client, so they go first.
  coll_.reset();
  if (db_) mongoc_database_destroy(db_);
  db_ = nullptr;
  client_.reset();
}

void MongoTest::seed(const std::vector<std::string>& docs) {
  for (const auto& d : docs) {
    bson_error_t error;
    ASSERT_TRUE(mongoc_collection_insert_one(coll(), json(d).get(), nullptr, nullptr, &error))
        << d << ": " << error.message;
  }
}

// Reads to the end but does not destroy the cursor, which stays with the caller.
std::vector<std::string> MongoTest::drain(mongoc_cursor_t* cursor) {
  std::vector<std::string> out;
  const bson_t* doc;
  while (mongoc_cursor_next(cursor, &doc)) out.push_back(canonical(doc));
  bson_error_t error;
  EXPECT_FALSE(mongoc_cursor_error(cursor, &error)) << error.message;
  return out;
}

std::vector<std::string> MongoTest::find(const std::string& filter, const std::string& opts) {
  Cursor cursor(mongoc_collection_find_with_opts(coll(), json(filter).get(), json(opts).get(), nullptr));
  return drain(cursor.get());
}

bool MongoTest::command(const std::string& cmd, bson_t* reply, bson_error_t* error) {
  return mongoc_database_command_simple(db_, json(cmd).get(), nullptr, reply, error);
}

}  // namespace standins_test

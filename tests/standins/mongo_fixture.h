// What the libmongoc suite shares: one stand-in per test executable, a client per
// test, a collection named after the running test, and JSON <-> BSON helpers.
#pragma once

#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <memory>
#include <string>
#include <vector>

#include "mongo_standin.h"

namespace standins_test {

struct BsonDeleter {
  void operator()(bson_t* b) const { bson_destroy(b); }
};
using Bson = std::unique_ptr<bson_t, BsonDeleter>;

// Parses relaxed or canonical extended JSON; fails the test on a syntax error.
Bson json(const std::string& text);
// Canonical extended JSON, so that int32, int64 and double read differently.
std::string canonical(const bson_t* doc);
std::string canonical(const std::string& relaxed_json);

// The stand-in every test of the executable shares (started on first use).
testsupport::MongoStandin& standin();

struct ClientDeleter {
  void operator()(mongoc_client_t* c) const { mongoc_client_destroy(c); }
};
struct CollectionDeleter {
  void operator()(mongoc_collection_t* c) const { mongoc_collection_destroy(c); }
};
struct CursorDeleter {
  void operator()(mongoc_cursor_t* c) const { mongoc_cursor_destroy(c); }
};
using Client = std::unique_ptr<mongoc_client_t, ClientDeleter>;
using Collection = std::unique_ptr<mongoc_collection_t, CollectionDeleter>;
using Cursor = std::unique_ptr<mongoc_cursor_t, CursorDeleter>;

Client connect(const std::string& uri);

// createIndexes for one index on `coll`: keys and options as JSON, e.g. {"unique": true}.
bool create_index(mongoc_collection_t* coll, const std::string& keys, const std::string& options,
                  bson_error_t* error);

// A client of the shared stand-in and a fresh collection named after the test.
class MongoTest : public ::testing::Test {
 protected:
  static constexpr const char* kDb = "standin_test";
  void SetUp() override;
  void TearDown() override;

  mongoc_collection_t* coll() { return coll_.get(); }
  mongoc_database_t* db() { return db_; }
  std::string coll_name() const { return coll_name_; }

  // Inserts each JSON document; fails the test on an error.
  void seed(const std::vector<std::string>& docs);
  // Every document the cursor yields, in canonical JSON.
  std::vector<std::string> drain(mongoc_cursor_t* cursor);
  // find with a filter and options, as canonical JSON documents.
  std::vector<std::string> find(const std::string& filter, const std::string& opts = "{}");
  // Runs a command on the test database; returns the reply and whether it succeeded.
  bool command(const std::string& cmd, bson_t* reply, bson_error_t* error);

  Client client_;
  mongoc_database_t* db_ = nullptr;
  Collection coll_;
  std::string coll_name_;
};

}  // namespace standins_test

// The handshake, server commands, indexes, collections, the command log, refused and
// dropped connections, and data that survives a restart.
#include <algorithm>
#include <atomic>
#include <thread>
#include <map>

#include "mongo_fixture.h"

namespace standins_test {
namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Takes ownership of a null-terminated array from the driver: the names are copied, then the array
// is freed. A null array, as a failed call returns, gives an empty vector.
std::vector<std::string> names_of(char** names) {
  std::vector<std::string> out;
  for (char** n = names; n && *n; ++n) out.emplace_back(*n);
  bson_strfreev(names);
  return out;
}

// Both helpers work on the running test's own collection, which SetUp has dropped, so index counts
// start from nothing.
class MongoAdminTest : public MongoTest {
 protected:
  // listIndexes as {name: canonical index document}.
  std::map<std::string, std::string> indexes() {
    std::map<std::string, std::string> out;
    Cursor cursor(mongoc_collection_find_indexes_with_opts(coll(), nullptr));
    const bson_t* doc;
    while (mongoc_cursor_next(cursor.get(), &doc)) {
      bson_iter_t it;
      // The document belongs to the cursor and is valid only until the next step, so its name and
      // text are copied into the map.
      if (bson_iter_init_find(&it, doc, "name")) out[bson_iter_utf8(&it, nullptr)] = canonical(doc);
    }
    bson_error_t error;
    // mongoc_cursor_next returns false at the end and also on an error; only this check tells the
    // two apart.
    EXPECT_FALSE(mongoc_cursor_error(cursor.get(), &error)) << error.message;
    return out;
  }
  // The specs are JSON array text pasted into the command as they stand. The driver fills in the
  // reply on failure too, so the caller destroys it after either outcome.
  bool create_indexes(const std::string& specs, bson_t* reply, bson_error_t* error) {
    return command("{\"createIndexes\": \"" + coll_name() + "\", \"indexes\": " + specs + "}", reply, error);
  }
};

TEST_F(MongoAdminTest, HandshakeAndServerCommands) {
  // A fresh client opens with isMaster over OP_QUERY, carrying the driver's metadata.
  standin().clear_commands();
  // A client opens no socket until its first command, so the ping below triggers the handshake.
  // With the log just cleared, that handshake is its first entry.
  Client fresh = connect(standin().uri());
  bson_error_t error;
  bson_t reply;
  ASSERT_TRUE(mongoc_client_command_simple(fresh.get(), "admin", json(R"({"ping": 1})").get(), nullptr, &reply, &error))
      << error.message;
  bson_destroy(&reply);
  auto log = standin().commands();
  ASSERT_FALSE(log.empty());
  // Which of the two names opens the handshake depends on the driver, so either is accepted.
  EXPECT_TRUE(has(log.front(), "\"isMaster\"") || has(log.front(), "\"hello\"")) << log.front();
  EXPECT_TRUE(has(log.front(), "\"client\"")) << log.front();
  ASSERT_EQ(standin().commands("ping").size(), 1u);
  EXPECT_TRUE(has(standin().commands("ping")[0], "\"$db\": \"admin\""));

  // A command and a field its reply must contain; the field's value is not compared.
  struct Case {
    const char* cmd;
    const char* field;
  };
  const Case cases[] = {{R"({"ping": 1})", "ok"},        {R"({"buildInfo": 1})", "version"},
                        {R"({"hello": 1})", "maxWireVersion"}, {R"({"isMaster": 1})", "ismaster"},
                        {R"({"listDatabases": 1})", "databases"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(mongoc_client_command_simple(fresh.get(), "admin", json(c.cmd).get(), nullptr, &reply, &error))
        << c.cmd << ": " << error.message;
    bson_iter_t it;
    EXPECT_TRUE(bson_iter_init_find(&it, &reply, c.field)) << c.cmd << ": " << canonical(&reply);
    bson_destroy(&reply);
  }
  EXPECT_FALSE(mongoc_client_command_simple(fresh.get(), "admin", json(R"({"noSuchThing": 1})").get(), nullptr,
                                            &reply, &error));
  // 59 is the server's CommandNotFound code, so the refusal is about the name and not about the
  // connection.
  EXPECT_EQ(error.code, 59u);
  bson_destroy(&reply);

  // Implicit sessions are ended when the client goes away.
  ASSERT_TRUE(mongoc_collection_insert_one(coll(), json("{}").get(), nullptr, nullptr, &error)) << error.message;
  fresh.reset();
  client_.reset();
  EXPECT_FALSE(standin().commands("endSessions").empty());
}

TEST_F(MongoAdminTest, CommandLogHoldsFullDocuments) {
  standin().clear_commands();
  seed({R"({"_id": 7, "v": {"$numberLong": "3"}})"});
  // seed() sends one insert command for each document, so one document makes one log entry.
  auto inserts = standin().commands("insert");
  ASSERT_EQ(inserts.size(), 1u);
  // The document sequence is merged into the command, which names its database.
  Bson logged = json(inserts[0]);
  bson_iter_t it;
  ASSERT_TRUE(bson_iter_init_find(&it, logged.get(), "insert"));
  EXPECT_EQ(std::string(bson_iter_utf8(&it, nullptr)), coll_name());
  EXPECT_TRUE(bson_iter_init_find(&it, logged.get(), "$db"));
  EXPECT_EQ(std::string(bson_iter_utf8(&it, nullptr)), kDb);
  EXPECT_TRUE(bson_iter_init_find(&it, logged.get(), "documents")) << inserts[0];
  // The log writes a 32-bit integer as a plain number, not wrapped in a type tag as canonical()
  // would.
  EXPECT_TRUE(has(inserts[0], "\"_id\": 7")) << inserts[0];
  EXPECT_TRUE(standin().commands("update").empty());
  standin().clear_commands();
  EXPECT_TRUE(standin().commands("insert").empty());
}

TEST_F(MongoAdminTest, Indexes) {
  bson_error_t error;
  bson_t reply;
  // No name given: the server names it from the keys.
  ASSERT_TRUE(create_indexes(R"([{"key": {"a": 1, "b": -1}}, {"key": {"u": 1}, "name": "by_u", "unique": true}])",
                             &reply, &error))
      << error.message;
  bson_iter_t it;
  // SetUp dropped the collection, so createIndexes had to create it and must say so in its reply.
  EXPECT_TRUE(bson_iter_init_find(&it, &reply, "createdCollectionAutomatically") && bson_iter_as_bool(&it));
  bson_destroy(&reply);
  ASSERT_TRUE(create_index(coll(), R"({"c": 1})", "{}", &error)) << error.message;
  auto listed = indexes();
  // The four are _id_, which comes with the collection, the two from the command above, and c_1.
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed["_id_"], canonical(R"({"v": 2, "key": {"_id": 1}, "name": "_id_"})"));
  // A generated name joins each field and its direction with underscores: a with 1 and b with -1
  // give "a_1_b_-1".
  EXPECT_EQ(listed["a_1_b_-1"], canonical(R"({"v": 2, "key": {"a": 1, "b": -1}, "name": "a_1_b_-1"})"));
  EXPECT_EQ(listed["by_u"], canonical(R"({"v": 2, "key": {"u": 1}, "name": "by_u", "unique": true})"));
  EXPECT_TRUE(listed.count("c_1"));

  // Asking again for the same index changes nothing.
  ASSERT_TRUE(create_indexes(R"([{"key": {"a": 1, "b": -1}, "name": "a_1_b_-1"}])", &reply, &error)) << error.message;
  // The count stays at 4, so the repeated request succeeded without adding a second copy.
  EXPECT_TRUE(bson_iter_init_find(&it, &reply, "numIndexesAfter") && bson_iter_as_int64(&it) == 4);
  bson_destroy(&reply);

  struct Conflict {
    const char* specs;
    uint32_t code;
  };
  // Each case collides with by_u, the unique index on u made above. 85 is IndexOptionsConflict and
  // 86 is IndexKeySpecsConflict.
  const Conflict conflicts[] = {
      {R"([{"key": {"z": 1}, "name": "by_u"}])", 86},                  // name taken by other keys
      {R"([{"key": {"u": 1}, "name": "other"}])", 85},                 // keys indexed under another name
      {R"([{"key": {"u": 1}, "name": "by_u", "unique": false}])", 86}, // same name, other options
  };
  for (const auto& c : conflicts) {
    EXPECT_FALSE(create_indexes(c.specs, &reply, &error)) << c.specs;
    EXPECT_EQ(error.code, c.code) << c.specs << ": " << error.message;
    bson_destroy(&reply);
  }

  // A unique index over duplicates is refused; a unique index is enforced.
  seed({R"({"_id": 1, "u": 1, "dup": 5})", R"({"_id": 2, "u": 2, "dup": 5})"});
  EXPECT_FALSE(create_indexes(R"([{"key": {"dup": 1}, "unique": true}])", &reply, &error));
  EXPECT_EQ(error.code, 11000u) << error.message;
  bson_destroy(&reply);
  // The value 1 for u is taken by the first seeded document. The new one has no _id of its own, so
  // only the index on u can refuse it with 11000, the duplicate key code.
  EXPECT_FALSE(mongoc_collection_insert_one(coll(), json(R"({"u": 1})").get(), nullptr, nullptr, &error));
  EXPECT_EQ(error.code, 11000u);

  // dropIndexes by name, unknown names, then all.
  EXPECT_TRUE(mongoc_collection_drop_index_with_opts(coll(), "c_1", nullptr, &error)) << error.message;
  // The first drop removed c_1, so the second finds nothing and gets 27, IndexNotFound.
  EXPECT_FALSE(mongoc_collection_drop_index_with_opts(coll(), "c_1", nullptr, &error));
  EXPECT_EQ(error.code, 27u);
  // The star drops every index but the one on _id, which a server keeps; hence the single index
  // left.
  EXPECT_TRUE(command("{\"dropIndexes\": \"" + coll_name() + "\", \"index\": \"*\"}", &reply, &error)) << error.message;
  bson_destroy(&reply);
  EXPECT_EQ(indexes().size(), 1u);
  // A second document with u equal to 1, refused above, now goes in.
  EXPECT_TRUE(mongoc_collection_insert_one(coll(), json(R"({"u": 1})").get(), nullptr, nullptr, &error))
      << "unique index gone: " << error.message;
}

TEST_F(MongoAdminTest, Collections) {
  bson_error_t error;
  // Dropping a missing collection: code 26, "ns not found".
  EXPECT_FALSE(mongoc_collection_drop_with_opts(coll(), nullptr, &error));
  EXPECT_EQ(error.code, 26u);
  EXPECT_STREQ(error.message, "ns not found");
  // listIndexes of a missing collection is an empty list to the driver.
  Cursor cursor(mongoc_collection_find_indexes_with_opts(coll(), nullptr));
  const bson_t* doc;
  EXPECT_FALSE(mongoc_cursor_next(cursor.get(), &doc));
  EXPECT_FALSE(mongoc_cursor_error(cursor.get(), &error)) << error.message;

  const std::string other_db = "standin_test_collections";
  mongoc_database_t* scratch = mongoc_client_get_database(client_.get(), other_db.c_str());
  std::unique_ptr<mongoc_database_t, decltype(&mongoc_database_destroy)> guard(scratch, &mongoc_database_destroy);
  // Clears what an earlier run may have left behind. The result is ignored because the database
  // need not exist.
  mongoc_database_drop(scratch, &error);
  // "b" is inserted before "a", so the expected list a, b, c shows that names come back sorted and
  // not in order of creation. The first insert into each name creates its collection.
  for (const char* name : {"b", "a"}) {
    Collection c(mongoc_database_get_collection(scratch, name));
    ASSERT_TRUE(mongoc_collection_insert_one(c.get(), json("{}").get(), nullptr, nullptr, &error)) << error.message;
  }
  Collection created(mongoc_database_create_collection(scratch, "c", nullptr, &error));
  ASSERT_TRUE(created) << error.message;
  // The failed call returns null, so there is no handle to free. 48 is NamespaceExists.
  EXPECT_FALSE(mongoc_database_create_collection(scratch, "c", nullptr, &error));
  EXPECT_EQ(error.code, 48u);
  EXPECT_EQ(names_of(mongoc_database_get_collection_names_with_opts(scratch, nullptr, &error)),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(mongoc_database_has_collection(scratch, "b", &error));
  EXPECT_FALSE(mongoc_database_has_collection(scratch, "zz", &error));
  auto dbs = names_of(mongoc_client_get_database_names_with_opts(client_.get(), nullptr, &error));
  // Only membership is checked, because other tests keep their databases on the same shared
  // server.
  EXPECT_NE(std::find(dbs.begin(), dbs.end(), other_db), dbs.end());

  Collection b(mongoc_database_get_collection(scratch, "b"));
  EXPECT_TRUE(mongoc_collection_drop_with_opts(b.get(), nullptr, &error)) << error.message;
  EXPECT_EQ(names_of(mongoc_database_get_collection_names_with_opts(scratch, nullptr, &error)),
            (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(mongoc_database_drop(scratch, &error)) << error.message;
  EXPECT_TRUE(names_of(mongoc_database_get_collection_names_with_opts(scratch, nullptr, &error)).empty());
}

TEST_F(MongoAdminTest, RefusedAndDroppedConnections) {
  bson_error_t error;
  bson_t reply;
  // Writes to the error and reply of the enclosing test, so each call overwrites the last error;
  // check it before pinging again. The reply is destroyed here whether the command succeeds or
  // not.
  auto ping = [&](mongoc_client_t* c) {
    bool ok = mongoc_client_command_simple(c, "admin", json(R"({"ping": 1})").get(), nullptr, &reply, &error);
    bson_destroy(&reply);
    return ok;
  };
  // Makes sure client_ has an open connection for drop_connections() to close.
  ASSERT_TRUE(ping(client_.get())) << error.message;

  // An established connection that the server closes fails the next command; the
  // client then reconnects.
  standin().drop_connections();
  EXPECT_FALSE(mongoc_collection_insert_one(coll(), json(R"({"_id": 1})").get(), nullptr, nullptr, &error));
  // The stream domain means that the socket failed; a refusal sent by the server would carry
  // another domain.
  EXPECT_EQ(error.domain, static_cast<uint32_t>(MONGOC_ERROR_STREAM)) << error.message;
  EXPECT_TRUE(ping(client_.get())) << error.message;

  // While connections are refused, a new client finds no server.
  standin().set_refuse(true);
  // Making the client succeeds even now, since it does not connect until the ping, where the
  // failure appears.
  Client refused = connect(standin().uri());
  EXPECT_FALSE(ping(refused.get()));
  EXPECT_EQ(error.domain, static_cast<uint32_t>(MONGOC_ERROR_SERVER_SELECTION)) << error.message;
  standin().set_refuse(false);
  Client admitted = connect(standin().uri());
  EXPECT_TRUE(ping(admitted.get())) << error.message;
}

// A mongoc client may be used by one thread at a time, so each worker takes its own from the pool.
TEST_F(MongoAdminTest, PooledClientsOnSeveralThreads) {
  constexpr int kThreads = 4;
  constexpr int kInserts = 50;
  std::unique_ptr<mongoc_uri_t, decltype(&mongoc_uri_destroy)> uri(mongoc_uri_new(standin().uri().c_str()),
                                                                   &mongoc_uri_destroy);
  // Declared after the URI and destroyed before it. The workers are joined before either goes.
  std::unique_ptr<mongoc_client_pool_t, decltype(&mongoc_client_pool_destroy)> pool(
      mongoc_client_pool_new(uri.get()), &mongoc_client_pool_destroy);
  std::vector<std::thread> workers;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads start. The rest is captured
    // by reference, which holds only because all workers are joined before the test ends.
    workers.emplace_back([&, t] {
      mongoc_client_t* client = mongoc_client_pool_pop(pool.get());
      mongoc_collection_t* c = mongoc_client_get_collection(client, kDb, coll_name().c_str());
      for (int i = 0; i < kInserts; ++i) {
        bson_t* doc = BCON_NEW("t", BCON_INT32(t), "i", BCON_INT32(i));
        bson_error_t error;
        // Failures are counted atomically and checked once on the main thread after the join.
        if (!mongoc_collection_insert_one(c, doc, nullptr, nullptr, &error)) ++failures;
        bson_destroy(doc);
      }
      // The collection handle refers to its client, so it is destroyed before the client returns
      // to the pool, where another thread may take it.
      mongoc_collection_destroy(c);
      mongoc_client_pool_push(pool.get(), client);
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(failures.load(), 0);
  bson_error_t error;
  // 4 threads with 50 inserts each make 200. The documents carry no _id, so the driver generates
  // one for each and none collide.
  EXPECT_EQ(mongoc_collection_count_documents(coll(), json("{}").get(), nullptr, nullptr, nullptr, &error),
            kThreads * kInserts)
      << error.message;
}

TEST(MongoStandinRestart, DataDirSurvivesRestart) {
  standin();  // initialises the driver
  // Declared before the server, so the directory outlives it when the test ends.
  testsupport::TempDir dir;
  testsupport::MongoStandin server(dir.path());
  const char* doc = R"({"_id": "p1", "gold": {"$numberLong": "12"}, "lvl": 3, "rate": 0.25, "bag": [1, 2]})";
  bson_error_t error;
  {
    Client client = connect(server.uri());
    Collection coll(mongoc_client_get_collection(client.get(), "game", "players"));
    // The unique index exists before any data, so every write below has to pass it as well.
    ASSERT_TRUE(create_index(coll.get(), R"({"name": 1})", R"({"unique": true})", &error)) << error.message;
    ASSERT_TRUE(mongoc_collection_insert_one(coll.get(), json(doc).get(), nullptr, nullptr, &error)) << error.message;
    // The gold of 12 becomes 13 and stays a 64-bit number, and name is appended as the last field;
    // the expected document below relies on both.
    ASSERT_TRUE(mongoc_collection_update_one(coll.get(), json(R"({"_id": "p1"})").get(),
                                             json(R"({"$inc": {"gold": 1}, "$set": {"name": "n1"}})").get(), nullptr,
                                             nullptr, &error))
        << error.message;
    ASSERT_TRUE(mongoc_collection_insert_one(coll.get(), json(R"({"_id": "gone", "name": "n2"})").get(), nullptr,
                                             nullptr, &error))
        << error.message;
    // Inserted and deleted again, so that a restart which kept inserts but lost deletes would
    // bring "gone" back.
    ASSERT_TRUE(mongoc_collection_delete_one(coll.get(), json(R"({"_id": "gone"})").get(), nullptr, nullptr, &error))
        << error.message;
    // Nothing matches p2, so the upsert creates it, taking _id from the filter and name from the
    // update.
    ASSERT_TRUE(mongoc_collection_update_one(coll.get(), json(R"({"_id": "p2"})").get(),
                                             json(R"({"$set": {"name": "n3"}})").get(), json(R"({"upsert": true})").get(),
                                             nullptr, &error))
        << error.message;
  }
  server.stop();
  server.start();
  // The earlier client was closed with its block before the stop, so this one can only see what
  // the restarted server has loaded.
  Client client = connect(server.uri());
  Collection coll(mongoc_client_get_collection(client.get(), "game", "players"));
  // Sorting by _id fixes the order as p1, p2 for the comparison with a list.
  Cursor cursor(mongoc_collection_find_with_opts(coll.get(), json("{}").get(), json(R"({"sort": {"_id": 1}})").get(),
                                                 nullptr));
  std::vector<std::string> found;
  const bson_t* next;
  while (mongoc_cursor_next(cursor.get(), &next)) found.push_back(canonical(next));
  // The canonical form spells out number types, so gold coming back as a 32-bit 13 or rate as
  // anything but a double would fail.
  EXPECT_EQ(found, (std::vector<std::string>{
                       canonical(R"({"_id": "p1", "gold": {"$numberLong": "13"}, "lvl": 3, "rate": 0.25, "bag": [1, 2],
                                     "name": "n1"})"),
                       canonical(R"({"_id": "p2", "name": "n3"})")}));
  // This document gets a fresh _id, so only the index on name can refuse it.
  EXPECT_FALSE(mongoc_collection_insert_one(coll.get(), json(R"({"name": "n1"})").get(), nullptr, nullptr, &error));
  EXPECT_EQ(error.code, 11000u) << "the unique index survives too";

  // Without a data dir, a restart forgets everything.
  testsupport::MongoStandin memory;
  {
    Client c = connect(memory.uri());
    Collection m(mongoc_client_get_collection(c.get(), "game", "players"));
    ASSERT_TRUE(mongoc_collection_insert_one(m.get(), json(doc).get(), nullptr, nullptr, &error)) << error.message;
  }
  memory.stop();
  memory.start();
  Client c = connect(memory.uri());
  Collection m(mongoc_client_get_collection(c.get(), "game", "players"));
  // The count is -1 when the command fails, so 0 also proves that the restarted server answered.
  EXPECT_EQ(mongoc_collection_count_documents(m.get(), json("{}").get(), nullptr, nullptr, nullptr, &error), 0);
}

}  // namespace
}  // namespace standins_test

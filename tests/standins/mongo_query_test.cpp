// find, its operators and options, cursors and counting, through libmongoc.
#include <cmath>

#include "mongo_fixture.h"

namespace standins_test {
namespace {

const std::vector<std::string> kPeople = {
    R"({"_id": 1, "n": 1, "s": "a", "grp": 1, "tags": ["x", "y"], "items": [{"k": 1, "v": 10}, {"k": 2, "v": 20}]})",
    R"({"_id": 2, "n": {"$numberLong": "2"}, "s": "b", "grp": 1, "tags": ["y"], "items": [{"k": 3, "v": 30}]})",
    R"({"_id": 3, "n": 3.0, "s": "c", "grp": 2, "opt": null})",
    R"({"_id": 4, "n": 4, "s": "d", "grp": 2, "tags": [], "sub": {"a": {"b": 5}}})",
    R"({"_id": 5, "n": 5, "grp": 3})",
};

struct QueryCase {
  const char* name;
  const char* filter;
  const char* opts;
  std::vector<int> ids;  // in the order the cursor yields them
};

const std::vector<QueryCase> kQueryCases = {
    {"int32 query matches int64", R"({"n": 2})", "{}", {2}},
    {"int64 query matches double", R"({"n": {"$numberLong": "3"}})", "{}", {3}},
    {"double query matches int32", R"({"n": 1.0})", "{}", {1}},
    {"$eq", R"({"s": {"$eq": "b"}})", "{}", {2}},
    {"$ne includes missing", R"({"s": {"$ne": "b"}})", "{}", {1, 3, 4, 5}},
    {"$gt across types", R"({"n": {"$gt": 3}})", "{}", {4, 5}},
    {"$gte", R"({"n": {"$gte": 3}})", "{}", {3, 4, 5}},
    {"$lt", R"({"n": {"$lt": 2}})", "{}", {1}},
    {"$lte", R"({"n": {"$lte": {"$numberLong": "2"}}})", "{}", {1, 2}},
    {"$in", R"({"s": {"$in": ["a", "d", "z"]}})", "{}", {1, 4}},
    {"$nin includes missing", R"({"s": {"$nin": ["a", "b"]}})", "{}", {3, 4, 5}},
    {"$exists true", R"({"tags": {"$exists": true}})", "{}", {1, 2, 4}},
    {"$exists false", R"({"tags": {"$exists": false}})", "{}", {3, 5}},
    {"$exists on a null value", R"({"opt": {"$exists": true}})", "{}", {3}},
    {"$and", R"({"$and": [{"grp": 1}, {"n": {"$gt": 1}}]})", "{}", {2}},
    {"$or", R"({"$or": [{"s": "a"}, {"grp": 3}]})", "{}", {1, 5}},
    {"array element", R"({"tags": "y"})", "{}", {1, 2}},
    {"$in on an array", R"({"tags": {"$in": ["x"]}})", "{}", {1}},
    {"dotted path into an array", R"({"items.k": 2})", "{}", {1}},
    {"dotted path with operator", R"({"items.v": {"$gte": 30}})", "{}", {2}},
    {"dotted path into documents", R"({"sub.a.b": 5})", "{}", {4}},
    {"no match", R"({"s": "zz"})", "{}", {}},
    {"sort on one key", "{}", R"({"sort": {"n": -1}})", {5, 4, 3, 2, 1}},
    {"sort on two keys", "{}", R"({"sort": {"grp": -1, "n": 1}})", {5, 3, 4, 1, 2}},
    {"skip and limit", "{}", R"({"sort": {"_id": 1}, "skip": 1, "limit": 2})", {2, 3}},
    {"single batch", "{}", R"({"sort": {"_id": -1}, "limit": 2, "singleBatch": true})", {5, 4}},
    {"filter, sort and limit", R"({"grp": {"$lte": 2}})", R"({"sort": {"n": -1}, "limit": 3})", {4, 3, 2}},
};

class MongoQueryTest : public MongoTest {
 protected:
  std::vector<int> ids(const std::string& filter, const std::string& opts) {
    std::vector<int> out;
    Cursor cursor(mongoc_collection_find_with_opts(coll(), json(filter).get(), json(opts).get(), nullptr));
    const bson_t* doc;
    while (mongoc_cursor_next(cursor.get(), &doc)) {
      bson_iter_t it;
      out.push_back(bson_iter_init_find(&it, doc, "_id") ? static_cast<int>(bson_iter_as_int64(&it)) : -1);
    }
    bson_error_t error;
    EXPECT_FALSE(mongoc_cursor_error(cursor.get(), &error)) << error.message;
    return out;
  }
};

TEST_F(MongoQueryTest, FiltersAndOptions) {
  seed(kPeople);
  for (const auto& c : kQueryCases) {
    std::string opts = c.opts;
    if (opts == "{}") opts = R"({"sort": {"_id": 1}})";
    EXPECT_EQ(ids(c.filter, opts), c.ids) << c.name;
  }
}

TEST_F(MongoQueryTest, InclusionProjection) {
  seed(kPeople);
  struct Case {
    const char* projection;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"s": 1})", R"({"_id": 1, "s": "a"})"},
      {R"({"s": 1, "_id": 0})", R"({"s": "a"})"},
      {R"({"items.k": 1, "grp": 1})", R"({"_id": 1, "grp": 1, "items": [{"k": 1}, {"k": 2}]})"},
  };
  for (const auto& c : cases) {
    auto docs = find(R"({"_id": 1})", std::string(R"({"projection": )") + c.projection + "}");
    ASSERT_EQ(docs.size(), 1u) << c.projection;
    EXPECT_EQ(docs[0], canonical(c.expected)) << c.projection;
  }
}

TEST_F(MongoQueryTest, LargeResultsArriveThroughGetMore) {
  constexpr int kDocs = 250;
  constexpr int kBatch = 40;
  std::vector<Bson> owned;
  std::vector<const bson_t*> docs;
  for (int i = 0; i < kDocs; ++i) {
    owned.push_back(json("{\"_id\": " + std::to_string(i) + "}"));
    docs.push_back(owned.back().get());
  }
  bson_error_t error;
  ASSERT_TRUE(mongoc_collection_insert_many(coll(), docs.data(), docs.size(), nullptr, nullptr, &error))
      << error.message;
  standin().clear_commands();
  auto all = find("{}", "{\"sort\": {\"_id\": 1}, \"batchSize\": " + std::to_string(kBatch) + "}");
  ASSERT_EQ(all.size(), static_cast<size_t>(kDocs));
  EXPECT_EQ(all.back(), canonical("{\"_id\": 249}"));
  const size_t get_mores = static_cast<size_t>(std::ceil(double(kDocs - kBatch) / kBatch));
  EXPECT_EQ(standin().commands("getMore").size(), get_mores);
  EXPECT_TRUE(standin().commands("killCursors").empty());

  // A cursor abandoned before its end is killed, and its id is gone afterwards.
  int64_t cursor_id = 0;
  {
    Cursor cursor(mongoc_collection_find_with_opts(coll(), json("{}").get(), json(R"({"batchSize": 10})").get(),
                                                   nullptr));
    const bson_t* doc;
    ASSERT_TRUE(mongoc_cursor_next(cursor.get(), &doc));
    cursor_id = mongoc_cursor_get_id(cursor.get());
    ASSERT_NE(cursor_id, 0);
  }
  auto kills = standin().commands("killCursors");
  ASSERT_EQ(kills.size(), 1u);
  EXPECT_NE(kills[0].find(std::to_string(cursor_id)), std::string::npos) << kills[0];
  bson_t reply;
  EXPECT_FALSE(command("{\"getMore\": {\"$numberLong\": \"" + std::to_string(cursor_id) + "\"}, \"collection\": \"" +
                           coll_name() + "\"}",
                       &reply, &error));
  EXPECT_EQ(error.code, 43u) << error.message;
  bson_destroy(&reply);
}

TEST_F(MongoQueryTest, Counts) {
  seed(kPeople);
  struct Case {
    const char* filter;
    int64_t skip;
    int64_t limit;
    int64_t expected;
  };
  const Case cases[] = {
      {"{}", 0, 0, 5}, {R"({"grp": 1})", 0, 0, 2}, {R"({"n": {"$gte": 2}})", 1, 0, 3},
      {R"({"n": {"$gte": 2}})", 1, 2, 2}, {R"({"s": "zz"})", 0, 0, 0},
  };
  for (const auto& c : cases) {
    bson_error_t error;
    // The count command itself, with skip and limit.
    bson_t reply;
    ASSERT_TRUE(command("{\"count\": \"" + coll_name() + "\", \"query\": " + c.filter + ", \"skip\": " +
                            std::to_string(c.skip) + ", \"limit\": " + std::to_string(c.limit) + "}",
                        &reply, &error))
        << error.message;
    bson_iter_t n;
    EXPECT_TRUE(bson_iter_init_find(&n, &reply, "n") && bson_iter_as_int64(&n) == c.expected) << c.filter;
    bson_destroy(&reply);
    // What the driver's counting helper sends instead (an aggregation).
    std::string opts = "{\"skip\": " + std::to_string(c.skip) + (c.limit ? ", \"limit\": " + std::to_string(c.limit) : "") + "}";
    EXPECT_EQ(mongoc_collection_count_documents(coll(), json(c.filter).get(), json(opts).get(), nullptr, nullptr,
                                                &error),
              c.expected)
        << c.filter << " " << error.message;
  }
  bson_error_t error;
  EXPECT_EQ(mongoc_collection_estimated_document_count(coll(), nullptr, nullptr, nullptr, &error), 5) << error.message;
}

}  // namespace
}  // namespace standins_test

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

// One find over kPeople. The name is printed when the case fails, and the filter and opts are JSON
// text parsed anew for each run.
struct QueryCase {
  const char* name;
  const char* filter;
  const char* opts;
  std::vector<int> ids;  // in the order the cursor yields them
};

// Expected ids follow from kPeople. For example, sorting on grp descending and then n ascending
// gives 5 (grp 3), then 3 and 4 (grp 2), then 1 and 2 (grp 1). A change to kPeople means working
// these lists out again, and also the numbers in Counts.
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
  // Returns the _id of each document in cursor order. A document without an _id adds -1, so it
  // shows up as a mismatch instead of being dropped.
  std::vector<int> ids(const std::string& filter, const std::string& opts) {
    std::vector<int> out;
    // The parsed filter and options are destroyed at the end of this statement, so the cursor has
    // to work from its own copies.
    Cursor cursor(mongoc_collection_find_with_opts(coll(), json(filter).get(), json(opts).get(), nullptr));
    const bson_t* doc;
    // The document belongs to the cursor and is valid until the next call, which is why the _id is
    // taken out here and no pointer is kept.
    while (mongoc_cursor_next(cursor.get(), &doc)) {
      bson_iter_t it;
      out.push_back(bson_iter_init_find(&it, doc, "_id") ? static_cast<int>(bson_iter_as_int64(&it)) : -1);
    }
    // The loop ends in the same way at the last document and on a failure, so the cursor is asked
    // which of the two it was.
    bson_error_t error;
    EXPECT_FALSE(mongoc_cursor_error(cursor.get(), &error)) << error.message;
    return out;
  }
  // The count command's n for the filter, -1 when it fails.
  int64_t count(const std::string& filter) {
    bson_t reply;
    bson_error_t error;
    int64_t n = -1;
    bson_iter_t it;
    // The filter is pasted in as JSON text, so it must be a complete document. If the command
    // fails, the reply is not searched and n stays -1.
    if (command("{\"count\": \"" + coll_name() + "\", \"query\": " + filter + "}", &reply, &error) &&
        bson_iter_init_find(&it, &reply, "n")) {
      n = bson_iter_as_int64(&it);
    }
    // This runs after a failed command too, so command() has to leave the reply initialised in
    // both cases.
    bson_destroy(&reply);
    return n;
  }
};

TEST_F(MongoQueryTest, FiltersAndOptions) {
  seed(kPeople);
  for (const auto& c : kQueryCases) {
    std::string opts = c.opts;
    // A case without options gets a sort on _id, so its expected list does not depend on storage
    // order. Cases with options bring their own sort.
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
  // _id comes along unless the projection turns it off. In the last case the fields come back in
  // stored order, grp before items, although the projection names items.k first, and each array
  // element is cut down to its k. The comparison is between JSON texts, so field order counts.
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

// Checks that the number of getMore commands follows from the batch size, and that a cursor is
// killed when it is dropped early but not when it is read to its end.
TEST_F(MongoQueryTest, LargeResultsArriveThroughGetMore) {
  constexpr int kDocs = 250;
  constexpr int kBatch = 40;
  // The insert call takes an array of plain pointers, so this vector keeps the documents alive
  // until it returns. Growing the vector moves the smart pointers but not the documents they point
  // to, so the addresses in docs stay valid.
  std::vector<Bson> owned;
  std::vector<const bson_t*> docs;
  for (int i = 0; i < kDocs; ++i) {
    owned.push_back(json("{\"_id\": " + std::to_string(i) + "}"));
    docs.push_back(owned.back().get());
  }
  bson_error_t error;
  ASSERT_TRUE(mongoc_collection_insert_many(coll(), docs.data(), docs.size(), nullptr, nullptr, &error))
      << error.message;
  // Empties the command log after the insert, so that the counts below cover just the reads that
  // follow.
  standin().clear_commands();
  auto all = find("{}", "{\"sort\": {\"_id\": 1}, \"batchSize\": " + std::to_string(kBatch) + "}");
  ASSERT_EQ(all.size(), static_cast<size_t>(kDocs));
  EXPECT_EQ(all.back(), canonical("{\"_id\": 249}"));
  // The find reply carries the first 40 documents and the other 210 come through getMore: 210 / 40
  // is 5.25, rounded up to 6, the last batch holding 10.
  const size_t get_mores = static_cast<size_t>(std::ceil(double(kDocs - kBatch) / kBatch));
  EXPECT_EQ(standin().commands("getMore").size(), get_mores);
  // A cursor read to its end is already closed on the server, so destroying it sends nothing. This
  // also means that the single kill expected further down can come from the second cursor alone.
  EXPECT_TRUE(standin().commands("killCursors").empty());

  // A cursor abandoned before its end is killed, and its id is gone afterwards.
  int64_t cursor_id = 0;
  {
    Cursor cursor(mongoc_collection_find_with_opts(coll(), json("{}").get(), json(R"({"batchSize": 10})").get(),
                                                   nullptr));
    const bson_t* doc;
    // One document is read from a first batch of 10, which leaves 240 of the 250 on the server, so
    // the cursor is still open there.
    ASSERT_TRUE(mongoc_cursor_next(cursor.get(), &doc));
    cursor_id = mongoc_cursor_get_id(cursor.get());
    // An id of 0 would mean that the server has nothing left to send, and then there would be no
    // cursor to kill.
    ASSERT_NE(cursor_id, 0);
  }
  // Leaving the block above destroyed the cursor, and that is what sends killCursors. The check
  // has to come after the closing brace.
  auto kills = standin().commands("killCursors");
  ASSERT_EQ(kills.size(), 1u);
  EXPECT_NE(kills[0].find(std::to_string(cursor_id)), std::string::npos) << kills[0];
  bson_t reply;
  // The $numberLong form keeps the id an int64 even if its value would fit into an int32. The same
  // id was valid a moment ago, so the failure shows that the kill took effect.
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
  // Four documents have n of at least 2. Skipping 1 leaves 3, and a limit of 2 then cuts that to
  // 2. A limit of 0 means no limit.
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
    // A zero limit is left out of these options because the helper turns the limit into a $limit
    // stage, which accepts positive numbers only. The filter that matches nothing must still give
    // 0 and not an error.
    EXPECT_EQ(mongoc_collection_count_documents(coll(), json(c.filter).get(), json(opts).get(), nullptr, nullptr,
                                                &error),
              c.expected)
        << c.filter << " " << error.message;
  }
  bson_error_t error;
  // The estimate takes no filter, so it must equal the number of seeded documents.
  EXPECT_EQ(mongoc_collection_estimated_document_count(coll(), nullptr, nullptr, nullptr, &error), 5) << error.message;
}

// A filter that starts with a field equal to a plain value is answered through the
// stand-in's own index of that field; wrapped in "$and" the same filter is answered by
// testing every document. Both must give the same documents in the same order after every
// kind of write, and the right ones.
TEST_F(MongoQueryTest, EqualityLookupsAnswerAsTheScan) {
  // pid appears as int32, int64, double, array, null, document and string, and is missing from _id
  // 4, so the index meets each of these forms before the first write.
  seed({R"({"_id": 1, "pid": 1, "o": 1})", R"({"_id": 2, "pid": {"$numberLong": "2"}, "o": 1})",
        R"({"_id": 3, "pid": 3.0, "o": 2})", R"({"_id": 4, "o": 2})", R"({"_id": 5, "pid": [1, 7], "o": 3})",
        R"({"_id": 6, "pid": null})", R"({"_id": 7, "pid": 1, "o": 2})", R"({"_id": 8, "pid": {"a": 1}})",
        R"({"_id": 9, "pid": "a"})"});
  // Every probe runs after every step, whether or not the step touched its key. Some keys are
  // never stored, and {"pid": 1, "o": 9} finds candidates by pid that the rest of the filter must
  // reject.
  const std::vector<std::string> probes = {
      R"({"pid": 1})", R"({"pid": {"$numberLong": "2"}})", R"({"pid": 2.0})", R"({"pid": 3})", R"({"pid": 4})",
      R"({"pid": 5})", R"({"pid": 7})", R"({"pid": 8})", R"({"pid": 9})", R"({"pid": "a"})", R"({"pid": "b"})",
      R"({"pid": 1, "o": 2})", R"({"pid": 1, "o": 9})", R"({"_id": 4})", R"({"_id": 2.0})", R"({"o": 2})"};
  struct Step {
    const char* name;
    const char* command;  // "@" stands for the collection; empty: none
    const char* probe;
    std::vector<int> ids;  // what the probe finds afterwards, in order
  };
  // The steps build on each other, so their order matters and a new one shifts the expectations
  // after it. Ids are in storage order, which an update keeps: _id 4 is deleted through o = 2 and
  // inserted again, so it comes after 5, and when 6 gains the key it appears between them, giving
  // 5, 6, 4.
  const std::vector<Step> steps = {
      {"seeded: numbers of any type, array elements", "", R"({"pid": 1})", {1, 5, 7}},
      {"seeded: int64 matches double", "", R"({"pid": 2.0})", {2}},
      {"$set moves the key",
       R"({"update": "@", "updates": [{"q": {"pid": 1, "o": 1}, "u": {"$set": {"pid": 5}}}]})", R"({"pid": 5})",
       {1}},
      {"the old key lets go of it", "", R"({"pid": 1})", {5, 7}},
      {"$inc changes the key and its type",
       R"({"update": "@", "updates": [{"q": {"_id": 3}, "u": {"$inc": {"pid": {"$numberLong": "1"}}}}]})",
       R"({"pid": 4})", {3}},
      {"a replacement without the field",
       R"({"update": "@", "updates": [{"q": {"pid": {"$numberLong": "2"}}, "u": {"o": 5}}]})", R"({"pid": 2.0})", {}},
      {"$set gives a document without the field one",
       R"({"update": "@", "updates": [{"q": {"_id": 4}, "u": {"$set": {"pid": 1}}}]})", R"({"pid": 1})", {4, 5, 7}},
      {"$unset takes it away", R"({"update": "@", "updates": [{"q": {"_id": 7}, "u": {"$unset": {"pid": ""}}}]})",
       R"({"pid": 1})", {4, 5}},
      {"a delete by the key", R"({"delete": "@", "deletes": [{"q": {"pid": 5}, "limit": 1}]})", R"({"pid": 5})", {}},
      {"an upsert by the key",
       R"({"update": "@", "updates": [{"q": {"pid": 9, "_id": 10}, "u": {"$set": {"o": 1}}, "upsert": true}]})",
       R"({"pid": 9})", {10}},
      {"a delete by another field", R"({"delete": "@", "deletes": [{"q": {"o": 2}, "limit": 0}]})", R"({"pid": 1})",
       {5}},
      {"stored again after its delete it comes last", R"({"insert": "@", "documents": [{"_id": 4, "pid": 1}]})",
       R"({"pid": 1})", {5, 4}},
      {"findAndModify moves the key",
       R"({"findAndModify": "@", "query": {"pid": "a"}, "update": {"$set": {"pid": "b"}}})", R"({"pid": "b"})", {9}},
      {"an array that holds the key",
       R"({"update": "@", "updates": [{"q": {"_id": 6}, "u": {"$set": {"pid": [3, 1]}}}]})", R"({"pid": 1})",
       {5, 6, 4}},
      {"a multi update moves every match",
       R"({"update": "@", "updates": [{"q": {"pid": 1}, "u": {"$set": {"pid": 8}}, "multi": true}]})",
       R"({"pid": 8})", {5, 6, 4}},
      {"the dropped collection", R"({"drop": "@"})", R"({"pid": 8})", {}},
      {"a new one in its place", R"({"insert": "@", "documents": [{"_id": 1, "pid": 8}]})", R"({"pid": 8})", {1}},
  };
  for (const auto& step : steps) {
    std::string command_text = step.command;
    if (!command_text.empty()) {
      // Replaces the first "@" only. A command without one would make replace throw, so each
      // non-empty command must contain it.
      command_text.replace(command_text.find('@'), 1, coll_name());
      bson_t reply;
      bson_error_t error;
      EXPECT_TRUE(command(command_text, &reply, &error)) << step.name << ": " << error.message;
      bson_iter_t it;
      // A write command can succeed as a command and still report failed writes in its reply, so
      // both are checked.
      EXPECT_FALSE(bson_iter_init_find(&it, &reply, "writeErrors")) << step.name;
      bson_destroy(&reply);
    }
    // No sort is given, unlike in FiltersAndOptions, because the natural order is part of what is
    // tested.
    EXPECT_EQ(ids(step.probe, "{}"), step.ids) << step.name;
    for (const std::string& probe : probes) {
      const std::string scanned = std::string(R"({"$and": [)") + probe + "]}";
      // Compares whole documents and their order, so an index entry that leads to an outdated
      // document would show up as well. The counts are compared separately because they come from
      // another command.
      EXPECT_EQ(find(probe), find(scanned)) << step.name << ": " << probe;
      EXPECT_EQ(count(probe), count(scanned)) << step.name << ": " << probe;
    }
  }
}

}  // namespace
}  // namespace standins_test

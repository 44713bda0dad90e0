// insert, update, delete and findAndModify through libmongoc: results, exact value
// types, and write errors in the server's reply form.
#include <functional>

#include "mongo_fixture.h"

namespace standins_test {
namespace {

// Sends writes through the driver and checks the reply counts, the stored documents with their
// exact BSON types, and the errors. Most tests walk a table: they empty the collection, seed it
// again, do one write, then read back through find and compare canonical JSON, in which int32,
// int64 and double look different. This document seeds the operator table; big holds the largest
// int32, so that adding 1 leaves the int32 range.
const char* kSeedDoc =
    R"({"_id": 1, "i": 1, "l": {"$numberLong": "5"}, "d": 1.5, "big": 2147483647, "s": "keep",
        "arr": [{"k": 1, "v": 1}, {"k": 2, "v": 2}], "list": [1, 2, 3, 4]})";

// One update of kSeedDoc. The three counts are compared with the driver's reply, and
// expected_field with what find returns afterwards.
struct UpdateCase {
  const char* name;
  const char* query;
  const char* update;
  bool upsert;
  bool multi;
  int64_t matched, modified, upserted;
  const char* expected_field;  // the document's field after the update: {"field": value} or {} when gone
};

// Expected numbers without a type wrapper parse as int32 when they fit, so they state a type as
// well. In "$set positional" the query arr.k = 2 matches the second array element, "$" stands for
// that position, and so its v becomes 9 while the first element keeps 1.
const std::vector<UpdateCase> kUpdateCases = {
    {"$inc keeps int32", R"({"_id": 1})", R"({"$inc": {"i": 2}})", false, false, 1, 1, 0, R"({"i": {"$numberInt": "3"}})"},
    {"$inc past int32 becomes int64", R"({"_id": 1})", R"({"$inc": {"big": 1}})", false, false, 1, 1, 0,
     R"({"big": {"$numberLong": "2147483648"}})"},
    {"$inc keeps int64", R"({"_id": 1})", R"({"$inc": {"l": 1}})", false, false, 1, 1, 0, R"({"l": {"$numberLong": "6"}})"},
    {"$inc int32 by int64 is int64", R"({"_id": 1})", R"({"$inc": {"i": {"$numberLong": "1"}}})", false, false, 1, 1, 0,
     R"({"i": {"$numberLong": "2"}})"},
    {"$inc int32 by double is double", R"({"_id": 1})", R"({"$inc": {"i": 0.5}})", false, false, 1, 1, 0,
     R"({"i": {"$numberDouble": "1.5"}})"},
    {"$inc creates a missing field", R"({"_id": 1})", R"({"$inc": {"fresh": 7}})", false, false, 1, 1, 0,
     R"({"fresh": {"$numberInt": "7"}})"},
    {"$set keeps the given type", R"({"_id": 1})", R"({"$set": {"s": {"$numberLong": "9"}}})", false, false, 1, 1, 0,
     R"({"s": {"$numberLong": "9"}})"},
    {"$set a nested path", R"({"_id": 1})", R"({"$set": {"sub.a": "x"}})", false, false, 1, 1, 0, R"({"sub": {"a": "x"}})"},
    {"$set positional", R"({"arr.k": 2})", R"({"$set": {"arr.$.v": 9}})", false, false, 1, 1, 0,
     R"({"arr": [{"k": 1, "v": 1}, {"k": 2, "v": 9}]})"},
    {"$inc positional keeps int32", R"({"arr.k": 1})", R"({"$inc": {"arr.$.v": 1}})", false, false, 1, 1, 0,
     R"({"arr": [{"k": 1, "v": {"$numberInt": "2"}}, {"k": 2, "v": 2}]})"},
    {"$unset", R"({"_id": 1})", R"({"$unset": {"s": ""}})", false, false, 1, 1, 0, "{}"},
    {"$push", R"({"_id": 1})", R"({"$push": {"list": 5}})", false, false, 1, 1, 0, R"({"list": [1, 2, 3, 4, 5]})"},
    {"$pull with a condition", R"({"_id": 1})", R"({"$pull": {"list": {"$gte": 3}}})", false, false, 1, 1, 0,
     R"({"list": [1, 2]})"},
    {"$pull documents by field", R"({"_id": 1})", R"({"$pull": {"arr": {"k": 1}}})", false, false, 1, 1, 0,
     R"({"arr": [{"k": 2, "v": 2}]})"},
    {"no match, no upsert", R"({"_id": 99})", R"({"$set": {"s": "x"}})", false, false, 0, 0, 0, R"({"s": "keep"})"},
};

// Cuts a document down to the one field a case is about, so that the expectation need not repeat
// the rest of kSeedDoc.
std::string field_of(const std::string& canonical_doc, const std::string& expected_field_json) {
  // The named field of the document (or {} when absent), in canonical JSON.
  Bson expected = json(expected_field_json);
  bson_iter_t it;
  // The first key of the expected JSON names the field to look up; further keys would be ignored.
  // The name is copied into a string because it is used after the iterator.
  std::string name = bson_iter_init(&it, expected.get()) && bson_iter_next(&it) ? bson_iter_key(&it) : "";
  // The iterator below points into this document's buffer, so the document needs a name and must
  // outlive the append.
  Bson doc = json(canonical_doc);
  bson_t out = BSON_INITIALIZER;
  bson_iter_t found;
  if (!name.empty() && bson_iter_init_find(&found, doc.get(), name.c_str()))
    bson_append_iter(&out, name.c_str(), -1, &found);
  std::string text = canonical(&out);
  bson_destroy(&out);
  return text;
}

// Returns -1 for a missing key. The expected counts are 0 or more, so a missing key cannot pass
// for a count of 0.
int64_t reply_int(const bson_t& reply, const char* key) {
  bson_iter_t it;
  return bson_iter_init_find(&it, &reply, key) ? bson_iter_as_int64(&it) : -1;
}

class MongoWriteTest : public MongoTest {};

TEST_F(MongoWriteTest, UpdateOperatorsKeepTypes) {
  for (const auto& c : kUpdateCases) {
    bson_error_t error;
    // Each case starts from the same single document, so the cases do not depend on their order,
    // and a failed one does not spoil the next.
    mongoc_collection_delete_many(coll(), json("{}").get(), nullptr, nullptr, &error);
    seed({kSeedDoc});
    bson_t reply;
    // The driver has separate calls for updating one and updating many documents, so the flag
    // picks the function and is not passed as an option.
    bool ok = c.multi ? mongoc_collection_update_many(coll(), json(c.query).get(), json(c.update).get(), nullptr,
                                                      &reply, &error)
                      : mongoc_collection_update_one(coll(), json(c.query).get(), json(c.update).get(), nullptr,
                                                     &reply, &error);
    EXPECT_TRUE(ok) << c.name << ": " << error.message;
    EXPECT_EQ(reply_int(reply, "matchedCount"), c.matched) << c.name;
    EXPECT_EQ(reply_int(reply, "modifiedCount"), c.modified) << c.name;
    EXPECT_EQ(reply_int(reply, "upsertedCount"), c.upserted) << c.name;
    bson_destroy(&reply);
    auto docs = find(R"({"_id": 1})");
    ASSERT_EQ(docs.size(), 1u) << c.name;
    // Both sides go through canonical(), so the comparison covers type as well as value: an int64
    // 3 where an int32 3 is expected fails.
    EXPECT_EQ(field_of(docs[0], c.expected_field), canonical(c.expected_field)) << c.name << ": " << docs[0];
  }
}

// Follows one collection through three writes in a row. Later checks rely on the documents left by
// the earlier ones.
TEST_F(MongoWriteTest, UpsertMultiAndReplace) {
  seed({R"({"_id": 1, "g": 1})", R"({"_id": 2, "g": 1})", R"({"_id": 3, "g": 2})"});
  bson_error_t error;
  bson_t reply;
  ASSERT_TRUE(mongoc_collection_update_many(coll(), json(R"({"g": 1})").get(), json(R"({"$set": {"f": true}})").get(),
                                            nullptr, &reply, &error))
      << error.message;
  EXPECT_EQ(reply_int(reply, "modifiedCount"), 2);
  bson_destroy(&reply);
  // Finding the documents by the new field shows that both were written and that _id 3, with g =
  // 2, was left alone.
  EXPECT_EQ(find(R"({"f": true})", R"({"projection": {"_id": 1}, "sort": {"_id": 1}})"),
            (std::vector<std::string>{canonical(R"({"_id": 1})"), canonical(R"({"_id": 2})")}));

  // The upserted document is built from the query's equality fields, then updated.
  Bson opts = json(R"({"upsert": true})");
  ASSERT_TRUE(mongoc_collection_update_one(coll(), json(R"({"k": "u", "a.b": 3, "n": {"$gt": 1}})").get(),
                                           json(R"({"$set": {"v": 1}, "$inc": {"c": 1}})").get(), opts.get(), &reply,
                                           &error))
      << error.message;
  EXPECT_EQ(reply_int(reply, "upsertedCount"), 1);
  // An inserted document does not count as matched, although the update was applied to it.
  EXPECT_EQ(reply_int(reply, "matchedCount"), 0);
  bson_destroy(&reply);
  // The dotted a.b became a nested document, the $gt condition on n added no field, and $inc
  // started c at 1. _id is left out of the result because it was generated and the test cannot
  // know it.
  EXPECT_EQ(find(R"({"k": "u"})", R"({"projection": {"_id": 0}})"),
            std::vector<std::string>{canonical(R"({"k": "u", "a": {"b": 3}, "v": 1, "c": 1})")});

  // A replacement has no operators and swaps the whole body: g disappears, while _id stays
  // although the new document does not name it.
  ASSERT_TRUE(mongoc_collection_replace_one(coll(), json(R"({"_id": 3})").get(), json(R"({"r": "new"})").get(),
                                            nullptr, nullptr, &error))
      << error.message;
  EXPECT_EQ(find(R"({"_id": 3})"), std::vector<std::string>{canonical(R"({"_id": 3, "r": "new"})")});
}

TEST_F(MongoWriteTest, ValuesRoundTripExactly) {
  const char* doc =
      R"({"_id": {"$oid": "65a1b2c3d4e5f60718293a4b"}, "i32": {"$numberInt": "1"}, "i64": {"$numberLong": "1"},
          "dbl": {"$numberDouble": "1.0"}, "wide": {"$numberLong": "9007199254740993"},
          "when": {"$date": {"$numberLong": "1700000000123"}},
          "raw": {"$binary": {"base64": "AAEC/w==", "subType": "00"}},
          "uuid": {"$binary": {"base64": "EjRWeJASNFZ4kBI0VniQEg==", "subType": "04"}},
          "user": {"$binary": {"base64": "AQ==", "subType": "80"}},
          "nul": "a\u0000b", "yes": true, "none": null, "ts": {"$timestamp": {"t": 5, "i": 6}},
          "dec": {"$numberDecimal": "1.10"}, "re": {"$regularExpression": {"pattern": "^a", "options": "i"}},
          "nested": {"arr": [{"$numberInt": "1"}, {"$numberLong": "2"}, {"$numberDouble": "3.5"}], "empty": {}}})";
  seed({doc});
  // The expected text is parsed and printed by the same helper as the result, so any difference
  // comes from storing or sending the document. Field order is compared too.
  EXPECT_EQ(find("{}"), std::vector<std::string>{canonical(doc)});
  // A value stored as a string with a NUL still matches a query for it.
  EXPECT_EQ(find(R"({"nul": "a\u0000b"})", R"({"projection": {"yes": 1, "_id": 0}})"),
            std::vector<std::string>{canonical(R"({"yes": true})")});
}

TEST_F(MongoWriteTest, Deletes) {
  struct Case {
    const char* filter;
    bool many;
    int64_t deleted;
    size_t remaining;
  };
  // Worked out from the four documents seeded below: two have g = 1, one has g = 2 and one has no
  // g. Deleting one with g = 1 leaves 3 although two match, deleting many leaves 2, and the empty
  // filter removes all 4.
  const Case cases[] = {{R"({"g": 1})", false, 1, 3}, {R"({"g": 1})", true, 2, 2}, {R"({"g": 9})", true, 0, 4},
                        {"{}", true, 4, 0}};
  for (const auto& c : cases) {
    bson_error_t error;
    mongoc_collection_delete_many(coll(), json("{}").get(), nullptr, nullptr, &error);
    seed({R"({"_id": 1, "g": 1})", R"({"_id": 2, "g": 1})", R"({"_id": 3, "g": 2})", R"({"_id": 4})"});
    bson_t reply;
    bool ok = c.many ? mongoc_collection_delete_many(coll(), json(c.filter).get(), nullptr, &reply, &error)
                     : mongoc_collection_delete_one(coll(), json(c.filter).get(), nullptr, &reply, &error);
    EXPECT_TRUE(ok) << c.filter << ": " << error.message;
    EXPECT_EQ(reply_int(reply, "deletedCount"), c.deleted) << c.filter;
    bson_destroy(&reply);
    EXPECT_EQ(find("{}").size(), c.remaining) << c.filter;
  }
}

// One findAndModify call with its expected reply and the state it leaves behind. The sort decides
// which document is taken when several match the query.
struct FamCase {
  const char* name;
  const char* query;
  const char* sort;
  const char* update;  // nullptr = remove
  bool return_new;
  bool upsert;
  const char* fields;
  // The text "null" means that the reply must hold a BSON null; anything else is parsed as a
  // document.
  const char* value;  // expected "value" of the reply
  const char* after;  // the documents afterwards, as {"_id": .., "n": ..} list in _id order
};

// In the first case g = 1 matches _id 1 and 2, and the descending sort picks 2. Its n goes from 20
// to 21, but the reply still shows 20 because the old document is asked for. In "remove", n >= 20
// matches 2 and 3, and the ascending sort on n picks 2.
const std::vector<FamCase> kFamCases = {
    {"update returns the old document", R"({"g": 1})", R"({"_id": -1})", R"({"$inc": {"n": 1}})", false, false, "{}",
     R"({"_id": 2, "g": 1, "n": 20})", R"([{"_id": 1, "n": 10}, {"_id": 2, "n": 21}, {"_id": 3, "n": 30}])"},
    {"update returns the new document", R"({"g": 1})", R"({"_id": 1})", R"({"$inc": {"n": 1}})", true, false,
     R"({"n": 1})", R"({"_id": 1, "n": 11})", R"([{"_id": 1, "n": 11}, {"_id": 2, "n": 20}, {"_id": 3, "n": 30}])"},
    {"remove", R"({"n": {"$gte": 20}})", R"({"n": 1})", nullptr, false, false, "{}", R"({"_id": 2, "g": 1, "n": 20})",
     R"([{"_id": 1, "n": 10}, {"_id": 3, "n": 30}])"},
    {"upsert", R"({"_id": 4})", "{}", R"({"$set": {"n": 40}})", true, true, "{}", R"({"_id": 4, "n": 40})",
     R"([{"_id": 1, "n": 10}, {"_id": 2, "n": 20}, {"_id": 3, "n": 30}, {"_id": 4, "n": 40}])"},
    {"no match", R"({"_id": 9})", "{}", R"({"$set": {"n": 0}})", true, false, "{}", "null",
     R"([{"_id": 1, "n": 10}, {"_id": 2, "n": 20}, {"_id": 3, "n": 30}])"},
};

TEST_F(MongoWriteTest, FindAndModify) {
  for (const auto& c : kFamCases) {
    bson_error_t error;
    mongoc_collection_delete_many(coll(), json("{}").get(), nullptr, nullptr, &error);
    seed({R"({"_id": 1, "g": 1, "n": 10})", R"({"_id": 2, "g": 1, "n": 20})", R"({"_id": 3, "g": 2, "n": 30})"});
    std::unique_ptr<mongoc_find_and_modify_opts_t, decltype(&mongoc_find_and_modify_opts_destroy)> opts(
        mongoc_find_and_modify_opts_new(), &mongoc_find_and_modify_opts_destroy);
    // These are named variables so that they live until the call below. For a removal, update is
    // just a placeholder and is not handed to the options.
    Bson sort = json(c.sort), update = json(c.update ? c.update : "{}"), fields = json(c.fields);
    mongoc_find_and_modify_opts_set_sort(opts.get(), sort.get());
    mongoc_find_and_modify_opts_set_fields(opts.get(), fields.get());
    // The server refuses a request that has both a removal and an update, so the flag and the
    // set_update call below depend on the same condition.
    int flags = c.update ? MONGOC_FIND_AND_MODIFY_NONE : MONGOC_FIND_AND_MODIFY_REMOVE;
    if (c.return_new) flags |= MONGOC_FIND_AND_MODIFY_RETURN_NEW;
    if (c.upsert) flags |= MONGOC_FIND_AND_MODIFY_UPSERT;
    mongoc_find_and_modify_opts_set_flags(opts.get(), static_cast<mongoc_find_and_modify_flags_t>(flags));
    if (c.update) mongoc_find_and_modify_opts_set_update(opts.get(), update.get());
    bson_t reply;
    ASSERT_TRUE(mongoc_collection_find_and_modify_with_opts(coll(), json(c.query).get(), opts.get(), &reply, &error))
        << c.name << ": " << error.message;
    bson_iter_t it;
    ASSERT_TRUE(bson_iter_init_find(&it, &reply, "value")) << c.name;
    if (std::string(c.value) == "null") {
      EXPECT_TRUE(BSON_ITER_HOLDS_NULL(&it)) << c.name;
    } else {
      uint32_t len;
      const uint8_t* data;
      bson_iter_document(&it, &len, &data);
      bson_t value;
      // The value is a view into the reply's buffer, not a copy. The reply may therefore be
      // destroyed only after the comparison, and the view itself needs no destroy.
      ASSERT_TRUE(bson_init_static(&value, data, len));
      EXPECT_EQ(canonical(&value), canonical(c.value)) << c.name;
    }
    bson_destroy(&reply);
    // The projection drops g, so the rows have the same shape as the case's "after" list, and the
    // sort makes their order fixed.
    auto docs = find("{}", R"({"sort": {"_id": 1}, "projection": {"n": 1}})");
    std::string joined = "[";
    for (size_t i = 0; i < docs.size(); ++i) joined += (i ? ", " : "") + docs[i];
    joined += "]";
    // The rows are wrapped in a document under "a" because the helper works on documents, not bare
    // arrays. Passing both sides through it removes differences in number notation.
    EXPECT_EQ(canonical("{\"a\": " + joined + "}"), canonical(std::string("{\"a\": ") + c.after + "}")) << c.name;
  }
}

TEST_F(MongoWriteTest, WriteErrorsInReplyForm) {
  bson_error_t error;
  // The unique index exists before the seed, so the writes below are checked against it from the
  // start.
  ASSERT_TRUE(create_index(coll(), R"({"u": 1})", R"({"unique": true})", &error)) << error.message;
  seed({R"({"_id": 1, "u": "a"})", R"({"_id": 2, "u": "b"})"});

  // The write is held as a function and runs inside the loop, so building the table changes
  // nothing in the collection.
  struct Case {
    const char* name;
    std::function<bool(bson_error_t*)> write;
    uint32_t code;
    const char* index;  // named in the message
  };
  auto insert = [&](const char* doc) {
    // doc is captured by value because it is a parameter of the outer lambda and is gone once that
    // returns. The update helper below does the same with its three pointers.
    return [&, doc](bson_error_t* err) {
      return mongoc_collection_insert_one(coll(), json(doc).get(), nullptr, nullptr, err);
    };
  };
  auto update = [&](const char* query, const char* upd, const char* opts) {
    return [&, query, upd, opts](bson_error_t* err) {
      return mongoc_collection_update_one(coll(), json(query).get(), json(upd).get(), json(opts).get(), nullptr, err);
    };
  };
  // Each duplicate case breaks exactly one index, so the index named in the message is certain.
  // For example, _id 1 with u = "c" collides on _id alone, and _id 3 with u = "a" on u alone.
  const std::vector<Case> cases = {
      {"insert, unique index", insert(R"({"_id": 3, "u": "a"})"), 11000, "u_1"},
      {"insert, duplicate _id", insert(R"({"_id": 1, "u": "c"})"), 11000, "_id_"},
      {"update into a duplicate", update(R"({"_id": 2})", R"({"$set": {"u": "a"}})", "{}"), 11000, "u_1"},
      {"upsert into a duplicate", update(R"({"_id": 7})", R"({"$set": {"u": "b"}})", R"({"upsert": true})"), 11000,
       "u_1"},
      {"$inc on a string", update(R"({"_id": 1})", R"({"$inc": {"u": 1}})", "{}"), 14, ""},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.write(&error)) << c.name;
    EXPECT_EQ(error.code, c.code) << c.name << ": " << error.message;
    std::string message = error.message;
    if (c.code == 11000) {
      // Searching backwards from position 0 can match only at the start, so this tests for a
      // prefix.
      EXPECT_EQ(message.rfind("E11000 duplicate key error", 0), 0u) << c.name << ": " << message;
      EXPECT_NE(message.find(std::string("index: ") + c.index), std::string::npos) << c.name << ": " << message;
    }
  }
  // None of the failed writes may leave a trace, including the upsert of _id 7.
  EXPECT_EQ(find("{}").size(), 2u);

  // The raw reply: n and writeErrors with index, code and errmsg; an ordered batch stops
  // at its first error, an unordered one goes on.
  for (bool ordered : {true, false}) {
    bson_t reply;
    // The middle document repeats u = "a" from the seed. Ordered, o1 goes in and the batch stops,
    // so n is 1; unordered, p1 and p2 both go in, so n is 2. The prefixes differ because o1 is
    // still stored in the second round and would collide.
    std::string cmd = "{\"insert\": \"" + coll_name() + "\", \"ordered\": " + (ordered ? "true" : "false") +
                      ", \"documents\": [{\"u\": \"" + (ordered ? "o" : "p") + "1\"}, {\"u\": \"a\"}, {\"u\": \"" +
                      (ordered ? "o" : "p") + "2\"}]}";
    // The command as a whole succeeds even though one write fails; the failure is reported inside
    // the reply.
    ASSERT_TRUE(command(cmd, &reply, &error)) << error.message;
    EXPECT_EQ(reply_int(reply, "n"), ordered ? 1 : 2);
    bson_iter_t it, errors, first;
    ASSERT_TRUE(bson_iter_init_find(&it, &reply, "writeErrors")) << canonical(&reply);
    // The first step enters the array, the next call moves to its first element, and the second
    // recurse enters that error document.
    ASSERT_TRUE(bson_iter_recurse(&it, &errors));
    ASSERT_TRUE(bson_iter_next(&errors));
    ASSERT_TRUE(bson_iter_recurse(&errors, &first));
    std::string keys;
    while (bson_iter_next(&first)) {
      keys += std::string(bson_iter_key(&first)) + ",";
      const std::string key = bson_iter_key(&first);
      if (key == "index") {
        // The index is the position of the failing document in the batch, counted from 0, so it is
        // 1 in both rounds.
        EXPECT_EQ(bson_iter_as_int64(&first), 1);
      } else if (key == "code") {
        EXPECT_EQ(bson_iter_as_int64(&first), 11000);
      }
    }
    // The collected names check that no field is missing or extra, and that they come in this
    // order.
    EXPECT_EQ(keys, "index,code,errmsg,");
    EXPECT_FALSE(bson_iter_next(&errors)) << "one error only";
    bson_destroy(&reply);
  }
}

}  // namespace
}  // namespace standins_test

// db_base against the MongoDB stand-in: every operation's results and error texts, the
// states before init and after close, a rejected write, and a server that goes away and
// comes back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture_logger.h"
#include "mongo_standin.h"
#include "sshare/db/db_base.h"
#include "sshare/frame/utf8_text.h"

namespace {

using persist_test::capture_logger;

constexpr const char* kDb = "brinetest";

class DbBaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin_ = std::make_unique<testsupport::MongoStandin>(); }
  static void TearDownTestSuite() { standin_.reset(); }

  void SetUp() override {
    // GoogleTest builds a new fixture object per test, so db_ is uninitialised here each time. The
    // table is cleared before the records are, otherwise the clearing itself would show up among
    // the recorded commands.
    db_.init(standin_->host_port(), kDb);
    (void)db_.clearTable("c");
    standin_->clear_commands();
    log_.clear();
  }

  std::vector<bson_doc> all(const std::string& coll, const bson_doc* sort = nullptr) {
    std::vector<bson_doc> out;
    // An empty filter with limit 0 and skip 0 asks for the whole collection. Without a sort the
    // tests count on insertion order.
    db_.find(out, coll, bson_doc(), nullptr, 0, 0, sort);
    return out;
  }
  std::vector<int> field_of(const std::vector<bson_doc>& docs, const char* name) {
    std::vector<int> out;
    // -999 stands for a missing field, so the result keeps one entry per document and positions
    // still line up.
    for (const bson_doc& d : docs) out.push_back(d.get(name) ? d.get(name)->number_as_int32() : -999);
    return out;
  }
  void insert_n(int n) {
    std::vector<bson_doc> docs;
    for (int i = 0; i < n; ++i) docs.push_back(bson_doc().add("n", i).add("odd", i % 2));
    // A failed ASSERT in a helper returns from the helper only; the calling test goes on.
    ASSERT_EQ(db_.insert_batch("c", docs), "");
  }

  static std::unique_ptr<testsupport::MongoStandin> standin_;
  // Declared before db_ so that it is destroyed after it, and the logger is still registered while
  // db_ shuts down.
  capture_logger log_;
  db_base db_;
};
std::unique_ptr<testsupport::MongoStandin> DbBaseTest::standin_;

TEST_F(DbBaseTest, NothingIsSentBeforeInit) {
  // The fixture's own db_ is already initialised, so the uninitialised state needs a separate
  // object. The lambdas below capture it by reference.
  db_base fresh;
  EXPECT_EQ(fresh.get_last_error(), "db not init!");
  struct Write {
    const char* name;
    std::function<std::string()> run;
  };
  const std::vector<Write> writes = {
      {"insert", [&] { return fresh.insert("c", bson_doc().add("a", 1)); }},
      {"insert_batch", [&] { return fresh.insert_batch("c", {bson_doc().add("a", 1)}); }},
      {"update", [&] { return fresh.update("c", bson_doc(), bson_doc().add("$set", bson_doc().add("a", 2))); }},
      {"remove", [&] { return fresh.remove("c", bson_doc()); }},
      {"removeAll", [&] { return fresh.removeAll("c"); }},
      {"clearTable", [&] { return fresh.clearTable("c"); }},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.name);
    EXPECT_EQ(w.run(), "db not init!");
  }
  // The list goes in with one document and has to come out with that one, which shows that a
  // refused find neither clears nor extends it.
  std::vector<bson_doc> kept = {bson_doc().add("kept", 1)};
  fresh.find(kept, "c", bson_doc());
  EXPECT_EQ(kept.size(), 1u);
  EXPECT_TRUE(fresh.findone("c", bson_doc()).empty());
  EXPECT_FALSE(fresh.ensure_index("c", bson_doc().add("a", 1), "_a_", false));
  EXPECT_FALSE(fresh.drop_index("c", bson_doc().add("a", 1)));
  EXPECT_FALSE(fresh.exists("c"));
  // -1 sets a count that could not be taken apart from a real count of 0.
  EXPECT_EQ(fresh.count("c", bson_doc()), -1);
  EXPECT_TRUE(fresh.inc_counter("c", bson_doc(), "n", true, true).empty());
  EXPECT_EQ(fresh.get_conn(), nullptr);
  EXPECT_TRUE(log_.lines().empty());
  // Holds only because SetUp cleared the commands that db_ had sent for its own clearTable.
  EXPECT_TRUE(standin_->commands().empty());
}

// Counts how often init reaches its hook, which is how the test below sees that a second init does
// nothing.
struct counting_db : db_base {
  int hooks = 0;
  void on_init() override { ++hooks; }
};

TEST_F(DbBaseTest, InitOnceThenWritesReportSuccess) {
  counting_db db;
  db.init(standin_->host_port(), kDb);
  // init leaves this text as the last error even though the database is usable, as the insert
  // below shows. Success has to be judged by the empty string a write returns.
  EXPECT_EQ(db.get_last_error(), "db_base::init error!");
  db.init("127.0.0.1:1", "other");
  EXPECT_EQ(db.hooks, 1);
  EXPECT_EQ(db.get_db_name(), kDb);
  EXPECT_TRUE(standin_->commands("insert").empty()) << "init opens no connection";
  EXPECT_EQ(db.insert("c", bson_doc().add("a", 1)), "");
  // This object uses the same database as db_, whose SetUp dropped "c", so the count is exactly
  // the one insert above.
  EXPECT_EQ(db.count("c", bson_doc()), 1);
}

TEST_F(DbBaseTest, WritesAndReadsGiveTheirResults) {
  insert_n(10);
  // Each case runs on its own fresh set of ten documents, n = 0 to 9 with odd = n % 2, so the
  // expected lists don't build on one another.
  struct Case {
    const char* name;
    std::function<void()> act;
    std::vector<int> expected_n;  // "n" of every document afterwards, in insertion order
  };
  // The plain update touches only the first match: with odd = 1 that is n = 1, which becomes 101.
  // With the multi flag the other odd ones follow, up to 9 becoming 109. In the upsert case the
  // new document takes n = 77 from the filter, as $set adds only x, and it comes last.
  const std::vector<Case> cases = {
      {"update one", [&] { EXPECT_EQ(db_.update("c", bson_doc().add("odd", 1), bson_doc().add("$inc", bson_doc().add("n", 100))), ""); },
       {0, 101, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"update multi", [&] { EXPECT_EQ(db_.update("c", bson_doc().add("odd", 1), bson_doc().add("$inc", bson_doc().add("n", 100)), false, true), ""); },
       {0, 101, 2, 103, 4, 105, 6, 107, 8, 109}},
      {"replacement", [&] { EXPECT_EQ(db_.update("c", bson_doc().add("n", 0), bson_doc().add("n", 50)), ""); },
       {50, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"upsert of a missing document", [&] { EXPECT_EQ(db_.update("c", bson_doc().add("n", 77), bson_doc().add("$set", bson_doc().add("x", 1)), true), ""); },
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 77}},
      {"update without upsert of a missing document", [&] { EXPECT_EQ(db_.update("c", bson_doc().add("n", 77), bson_doc().add("$set", bson_doc().add("x", 1))), ""); },
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"remove just one", [&] { EXPECT_EQ(db_.remove("c", bson_doc().add("odd", 1), true), ""); },
       {0, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"remove all matches", [&] { EXPECT_EQ(db_.remove("c", bson_doc().add("odd", 1)), ""); }, {0, 2, 4, 6, 8}},
      {"removeAll", [&] { EXPECT_EQ(db_.removeAll("c"), ""); }, {}},
      {"clearTable", [&] { EXPECT_EQ(db_.clearTable("c"), ""); EXPECT_FALSE(db_.exists("c")); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(db_.clearTable("c"), "");
    insert_n(10);
    c.act();
    // Reading a dropped or emptied collection gives an empty list, which is what the last two
    // cases expect.
    EXPECT_EQ(field_of(all("c"), "n"), c.expected_n);
  }
  // Covers the whole loop: no successful operation may leave a log line, not even an update that
  // matched nothing.
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(DbBaseTest, FindRules) {
  insert_n(10);
  std::vector<bson_doc> out;
  db_.find(out, "c", bson_doc(), nullptr, 0, 3);
  EXPECT_EQ(field_of(out, "n"), (std::vector<int>{3, 4, 5, 6, 7, 8, 9})) << "limit 0 and skip 3 on 10 matches";

  // out still holds the seven documents of the first find; limit 2 adds two, hence 9.
  db_.find(out, "c", bson_doc().add("odd", 1), nullptr, 2, 0);
  EXPECT_EQ(out.size(), 9u) << "the list is appended to";

  const bson_doc desc = bson_doc().add("n", -1);
  EXPECT_EQ(field_of(all("c", &desc), "n"), (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));

  // MongoDB returns _id unless it is excluded explicitly, and its generated value would make the
  // exact text comparison below impossible.
  const bson_doc only_n = bson_doc().add("n", 1).add("_id", 0);
  const bson_doc one = db_.findone("c", bson_doc().add("n", 4), &only_n);
  EXPECT_EQ(one.to_json(), "{ \"n\" : 4 }");
  EXPECT_TRUE(db_.findone("c", bson_doc().add("n", 400)).empty());

  // Drops the commands of the finds above, so that the next checks see just the one find that
  // matches nothing.
  standin_->clear_commands();
  std::vector<bson_doc> none;
  db_.find(none, "c", bson_doc().add("n", 400));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(standin_->commands("count").size(), 1u);
  EXPECT_TRUE(standin_->commands("find").empty()) << "nothing matches: only the count is sent";
}

TEST_F(DbBaseTest, CountersIndexesAndExistence) {
  EXPECT_FALSE(db_.exists("c"));
  // The first flag asks for the document as it is after the increment, the second allows creating
  // it. Nothing matches yet, so the upsert starts seq from nothing and the result is 1.
  const bson_doc created = db_.inc_counter("c", bson_doc().add("key", "k"), "seq", true, true);
  EXPECT_EQ(created.get("seq")->number_as_int32(), 1);
  // The stored value becomes 2 here, but with the first flag false the caller sees the 1 from
  // before the increment.
  const bson_doc before = db_.inc_counter("c", bson_doc().add("key", "k"), "seq", false, false);
  EXPECT_EQ(before.get("seq")->number_as_int32(), 1) << "return-new false gives the old document";
  // Without permission to create, a missing document stays missing and the result is empty, even
  // though the new state was asked for.
  EXPECT_TRUE(db_.inc_counter("c", bson_doc().add("key", "none"), "seq", true, false).empty());
  EXPECT_TRUE(db_.exists("c"));
  EXPECT_EQ(db_.count("c", bson_doc().add("key", "k")), 1);

  EXPECT_TRUE(db_.ensure_index("c", bson_doc().add("a", 1).add("b", -1), "_label_", false));
  // Same keys under another label succeed, because the label does not reach the index name: both
  // requests ask for a_1_b_-1, built from each key and its direction.
  EXPECT_TRUE(db_.ensure_index("c", bson_doc().add("a", 1).add("b", -1), "_other_", false));
  const std::vector<std::string> sent = standin_->commands("createIndexes");
  // ASSERT rather than EXPECT, since sent[0] is read next.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].find("\"name\": \"a_1_b_-1\""), std::string::npos) << sent[0];
  EXPECT_NE(sent[0].find("\"background\": true"), std::string::npos) << sent[0];
  EXPECT_TRUE(db_.drop_index("c", bson_doc().add("a", 1).add("b", -1)));
  // drop_index finds the index by its keys. The first drop removed it, so the same call now fails.
  EXPECT_FALSE(db_.drop_index("c", bson_doc().add("a", 1).add("b", -1)));
  EXPECT_TRUE(log_.has_prefix("E drop_index mongo操作错误码 ")) << "dropping an absent index is a logged failure";
}

TEST_F(DbBaseTest, RejectedWriteKeepsTheServersTextWithoutALogLine) {
  // A fixed _id makes the second insert collide, as MongoDB keeps _id unique in every collection.
  const bson_doc doc = bson_doc().add("_id", 5).add("a", 1);
  ASSERT_EQ(db_.insert("c", doc), "");
  const std::string err = db_.insert("c", doc);
  EXPECT_NE(err.find("duplicate key"), std::string::npos) << err;
  EXPECT_EQ(db_.get_last_error(), err);
  // The server answered, so this counts as a result for the caller and not as a logged failure,
  // unlike the unreachable server in a later test.
  EXPECT_TRUE(log_.lines().empty());
  EXPECT_EQ(db_.insert("c", bson_doc().add("_id", 6)), "") << "the next write succeeds again";
}

TEST_F(DbBaseTest, ClearTableOfAMissingCollectionSucceeds) {
  EXPECT_EQ(db_.clearTable("never_made"), "");
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(DbBaseTest, UnreachableServerFailsFastAndIsRetriedOnTheNextCall) {
  // One write has to succeed first, so that the stop hits a database that was already working.
  ASSERT_EQ(db_.insert("c", bson_doc().add("a", 1)), "");
  standin_->stop();
  // failed turns each operation's own failure signal, be it a text, an empty document, false or
  // -1, into one bool. An empty line_prefix means that the operation fails without logging.
  struct Case {
    const char* name;
    std::function<bool()> failed;
    std::string line_prefix;
  };
  // findone and find give an empty result both for a failure and for no match, so only the log
  // line tells the two apart. The insert_batch line carries no operation name, and count reports
  // its failure through -1 alone.
  const std::vector<Case> cases = {
      {"insert", [&] { return !db_.insert("c", bson_doc().add("a", 2)).empty(); },
       "E insert mongo操作错误码 "},
      {"update", [&] { return !db_.update("c", bson_doc().add("a", 1), bson_doc().add("$set", bson_doc().add("b", 1))).empty(); },
       "E update mongo操作错误码 "},
      {"insert_batch", [&] { return !db_.insert_batch("c", {bson_doc().add("a", 3)}).empty(); }, "E mongo操作错误码 "},
      {"findone", [&] { return db_.findone("c", bson_doc()).empty(); }, "E findone mongo操作错误码 "},
      {"find", [&] { std::vector<bson_doc> o; db_.find(o, "c", bson_doc()); return o.empty(); }, "E find mongo操作错误码 "},
      {"ensure_index", [&] { return !db_.ensure_index("c", bson_doc().add("a", 1), "", false); }, "E ensure_index mongo操作错误码 "},
      {"count", [&] { return db_.count("c", bson_doc()) == -1; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    EXPECT_TRUE(c.failed());
    if (c.line_prefix.empty()) {
      EXPECT_TRUE(log_.lines().empty());
    } else {
      // Exactly one line per failed call; the ASSERT also guards the access to the first element
      // below.
      ASSERT_EQ(log_.lines().size(), 1u);
      EXPECT_EQ(log_.lines()[0].rfind(c.line_prefix, 0), 0u) << log_.lines()[0];
    }
  }
  // The update line names the database with its trailing dot, then the collection and query.
  log_.clear();
  (void)db_.update("c", bson_doc().add("a", 1), bson_doc().add("$set", bson_doc().add("b", 1)));
  ASSERT_EQ(log_.lines().size(), 1u);
  EXPECT_NE(log_.lines()[0].find(" 库名:brinetest. 表名:c { \"a\" : 1 } "), std::string::npos) << log_.lines()[0];

  standin_->start();
  EXPECT_EQ(db_.insert("c", bson_doc().add("a", 4)), "");
  EXPECT_EQ(db_.count("c", bson_doc()), 1) << "the restarted stand-in starts empty";
}

TEST_F(DbBaseTest, CloseEndsOnlyThisDatabase) {
  // Same server under another database name, to show that close acts on one db_base and not on
  // what the two have in common.
  db_base other;
  other.init(standin_->host_port(), "brinetest_other");
  ASSERT_EQ(other.insert("c", bson_doc().add("a", 1)), "");
  db_base never;
  // Closing a database that was never initialised changes nothing: it still reports the state
  // before init, not the closed one.
  never.close();
  EXPECT_EQ(never.get_last_error(), "db not init!");

  db_.close();
  EXPECT_EQ(db_.get_last_error(), "db:server_closing");
  EXPECT_EQ(db_.insert("c", bson_doc().add("a", 1)), "db:server_closing");
  EXPECT_TRUE(db_.findone("c", bson_doc()).empty());
  EXPECT_EQ(db_.count("c", bson_doc()), -1);
  // A second close is allowed and does not disturb the other database.
  db_.close();
  EXPECT_EQ(other.insert("c", bson_doc().add("a", 2)), "") << "the other database still works";
  EXPECT_EQ(other.count("c", bson_doc()), 2);
}

TEST_F(DbBaseTest, InvalidAddressIsRefusedWithoutSending) {
  db_base bad;
  // init takes the malformed address without complaint, and the refusal comes with the first
  // write. Its own text, instead of a connection error, shows that the address was rejected before
  // anything was sent.
  bad.init("127.0.0.1:1/?replicaSet=x", kDb);
  EXPECT_NE(bad.insert("c", bson_doc().add("a", 1)), "");
  EXPECT_TRUE(log_.has_prefix("E insert mongo操作错误码 invalid server address"));
}

}  // namespace

namespace {

// Texts that are not UTF-8 reach the server with each bad sequence replaced by U+FFFD, so
// the write is taken (the stand-in, as a server would, cannot take them as they are).
TEST_F(DbBaseTest, TextsThatAreNotUtf8AreStoredRepaired) {
  struct text_case {
    const char* name;
    std::string given;
    std::string stored;
  };
  // The three bytes that encode U+FFFD in UTF-8.
  const std::string r = "\xef\xbf\xbd";
  // The number of replacements depends on the shape of the bad bytes. Bytes that can't start a
  // character are replaced one by one, so fe ff and c0 af give two each. A lead byte with its
  // continuation bytes is replaced once as a whole, whether it is cut short (e4 bd), a surrogate
  // (ed a0 80) or beyond the range (f4 90 80 80). A well-formed character right after a bad lead
  // byte survives: e4 c3 a9 keeps c3 a9.
  const text_case cases[] = {
      {"well-formed, several scripts", "ab\xc3\xa9\xe4\xbd\xa0\xf0\x9f\x90\x9f", "ab\xc3\xa9\xe4\xbd\xa0\xf0\x9f\x90\x9f"},
      {"the bytes fe ff", "\xfe\xff", r + r},
      {"cut in the middle of a character", "ab\xe4\xbd", "ab" + r},
      {"a stray continuation byte", "a\x80z", "a" + r + "z"},
      {"an overlong form", "\xc0\xaf!", r + r + "!"},
      {"a surrogate", "x\xed\xa0\x80y", "x" + r + "y"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", r},
      {"a lead byte before a well-formed character", "\xe4\xc3\xa9", r + "\xc3\xa9"},
  };
  int n = 0;
  for (const text_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Checks the repair function directly first, then the same text through a write and a read, so
    // a failure shows which of the two is at fault.
    EXPECT_EQ(utf8_text::valid_utf8(c.given), c.stored);
    ASSERT_EQ(db_.insert("c", bson_doc().add("n", ++n).add("text", c.given)), "");
    // The collection is not cleared between cases; the running number n picks out this case's
    // document.
    const bson_doc stored = db_.findone("c", bson_doc().add("n", n));
    ASSERT_TRUE(stored.get("text")) << stored.to_json();
    EXPECT_EQ(stored.get("text")->utf8(), c.stored);
  }
}

TEST_F(DbBaseTest, WritesInOrderGoAsOneRequestPerKindAndStopAtTheFirstFailure) {
  using kind = db_write::kind;
  using failure = db_bulk_result::failure;
  auto id_of = [](int id) { return bson_doc().add("id", id); };
  // The first flag lets the update create a missing document, which is how set(9, ...) adds id 9;
  // the last flag makes an update reach every match.
  auto set = [&](int id, const char* field, int v) {
    return db_write{kind::update, "c", id_of(id), bson_doc().add("$set", bson_doc().add(field, v)), true, true, false};
  };
  auto insert = [](int id) {
    // _id repeats id so that a second insert of the same id is refused as a duplicate.
    return db_write{kind::insert, "c", bson_doc(), bson_doc().add("_id", id).add("id", id).add("n", 0), false, true, false};
  };
  const db_write replace_2{kind::update, "c", id_of(2), bson_doc().add("id", 2).add("r", 1), false, true, false};
  const db_write every_doc{kind::update, "c", bson_doc(), bson_doc().add("$inc", bson_doc().add("k", 1)), false, true, true};
  const db_write remove_3{kind::remove, "c", id_of(3), bson_doc(), false, true, false};
  // written counts the writes that took effect before the stop, over all requests, and so is also
  // the index of the write that failed.
  struct fault_case {
    const char* name;
    std::function<void()> arm;
    std::vector<db_write> writes;
    size_t written;
    failure failed;
    std::vector<int> stored;  // the ids stored afterwards, in order
    size_t requests;          // update, insert and delete commands sent
  };
  // Neighbouring writes of one kind share a request. The first case has three inserts, four
  // updates and one remove, so 3 requests for 8 writes. In the second, insert(1) and the update go
  // through, then insert(10) succeeds and the repeated insert(1) is refused: written is 1 + 1 + 1
  // = 3, and insert(11) is never tried. A request refused as a whole or lost on the way adds
  // nothing, so only the insert before it counts.
  const std::vector<fault_case> cases = {
      {"every kind, all written", [] {},
       {insert(1), insert(2), insert(3), set(1, "n", 5), replace_2, set(9, "n", 9), every_doc, remove_3},
       8, failure::none, {1, 2, 9}, 3},
      {"a refused write stops the request; its index counts the earlier runs", [] {},
       {insert(1), set(1, "n", 6), insert(10), insert(1), insert(11)}, 3, failure::refused_write, {1, 10}, 3},
      {"a refused write by its content", [] { standin_->refuse_writes_with("\"bad\""); },
       {set(1, "n", 1), set(2, "n", 2), set(3, "bad", 3), set(4, "n", 4)}, 2, failure::refused_write, {1, 2}, 1},
      {"a request refused as a whole", [] { standin_->fail_next("update"); },
       {insert(1), set(1, "n", 1), set(2, "n", 2)}, 1, failure::refused_whole, {1}, 2},
      {"a request that fails on the way", [] { standin_->drop_commands_with("\"lost\""); },
       {insert(1), set(1, "lost", 1), set(2, "n", 2)}, 1, failure::transport, {1}, 2},
  };
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(db_.clearTable("c"), "");
    standin_->clear_commands();
    log_.clear();
    // Armed after the clearing, so that the fault can hit only the writes under test and not the
    // preparation.
    c.arm();
    std::vector<const db_write*> writes;
    // write_in_order gets pointers, so the writes themselves must stay alive and in place until it
    // returns.
    for (const db_write& w : c.writes) writes.push_back(&w);
    const db_bulk_result result = db_.write_in_order("c", writes);
    standin_->refuse_writes_with("");
    standin_->drop_commands_with("");
    EXPECT_EQ(result.written, c.written);
    EXPECT_EQ(result.failed, c.failed);
    EXPECT_EQ(result.error, db_.get_last_error());
    EXPECT_EQ(result.error.empty(), c.failed == failure::none) << result.error;
    EXPECT_EQ(db_.last_failure_was_transport(), c.failed == failure::transport);
    // Only a failure on the way is logged, with the line of the write it stopped at.
    EXPECT_EQ(log_.has_prefix("E update mongo操作错误码"), c.failed == failure::transport);
    const bson_doc by_id = bson_doc().add("id", 1);
    EXPECT_EQ(field_of(all("c", &by_id), "id"), c.stored);
    // The reads above send no update, insert or delete command, so they don't distort this sum.
    const size_t requests = standin_->commands("update").size() + standin_->commands("insert").size() +
                            standin_->commands("delete").size();
    EXPECT_EQ(requests, c.requests);
  }
  // What the first case stored, field by field.
  ASSERT_EQ(db_.clearTable("c"), "");
  std::vector<const db_write*> writes;
  const std::vector<db_write> all_kinds = {insert(1), insert(2), insert(3), set(1, "n", 5), replace_2, set(9, "n", 9),
                                           every_doc, remove_3};
  for (const db_write& w : all_kinds) writes.push_back(&w);
  ASSERT_EQ(db_.write_in_order("c", writes).failed, failure::none);
  const bson_doc by_id = bson_doc().add("id", 1);
  const std::vector<bson_doc> docs = all("c", &by_id);
  // The remaining ids are 1, 2 and 9. Document 1 had n raised from 0 to 5, document 2 lost n when
  // it was replaced, and 9 was created with n = 9.
  EXPECT_EQ(field_of(docs, "n"), (std::vector<int>{5, -999, 9}));
  EXPECT_EQ(field_of(docs, "r"), (std::vector<int>{-999, 1, -999})) << "a document without operators replaces";
  // The multi update comes after the upsert of 9 in the list, so that document has k as well;
  // order within the request matters.
  EXPECT_EQ(field_of(docs, "k"), (std::vector<int>{1, 1, 1})) << "a multi update reaches every document";
}

}  // namespace

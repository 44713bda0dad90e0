// db_queue against the MongoDB stand-in: drains, the final drain of close, a full ring,
// the order of one drain, writes after close, and a producer racing the worker.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture_logger.h"
#include "mongo_standin.h"
#include "sshare/db/db_base.h"
#include "sshare/db/db_queue.h"

namespace db_queue_test {

using persist_test::capture_logger;

// Codes resolve to "code_<n>".
class test_queue : public db_queue {
 public:
  explicit test_queue(double interval) : db_queue(interval) {}
  // The worker calls collection_by_type, which belongs to this class and uses names_. It has to be
  // stopped here, because by the time the base destructor runs both are gone.
  ~test_queue() override { stop_worker(); }
  // Returns a reference into the map. std::map doesn't move its entries, so a name stays valid
  // while further codes are added.
  const std::string& collection_by_type(uint16_t type) override {
    auto it = names_.find(type);
    if (it == names_.end()) it = names_.emplace(type, "code_" + std::to_string(type)).first;
    return it->second;
  }

 private:
  std::map<uint16_t, std::string> names_;
};

const std::string kEvents = "events";
const std::string kCounters = "counters";
// Indexed by the code given to push_update_tbl, so code 1 writes to "table_1".
const char* const kTable[] = {"table_0", "table_1"};
// Drains often enough that a test waiting for one does not take long.
constexpr double kShortInterval = 0.2;
// Never drains during a test: only close does.
constexpr double kNoDrain = 3600.0;

class DbQueueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin_ = std::make_unique<testsupport::MongoStandin>(); }
  static void TearDownTestSuite() { standin_.reset(); }
  // Each test has a database of its own, and the collections used by the tests are emptied as
  // well, so the counts start at zero.
  void SetUp() override {
    reader_.init(standin_->host_port(), db_name());
    for (const char* c : {"events", "counters", "code_1", "code_2", "table_1"}) ASSERT_EQ(reader_.clearTable(c), "");
  }
  // Uses the name of the running test, so it can be called just while a test is active, not from
  // SetUpTestSuite.
  std::string db_name() const { return std::string("queue_") + ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
  int64_t count(const std::string& coll) { return reader_.count(coll, bson_doc()); }
  // Polls until the collection holds n documents or the limit passes.
  bool wait_for(const std::string& coll, int64_t n, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      // More than n also counts as success, so a drain that writes several documents at once can't
      // be missed.
      if (count(coll) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  static std::unique_ptr<testsupport::MongoStandin> standin_;
  db_base reader_;
};
std::unique_ptr<testsupport::MongoStandin> DbQueueTest::standin_;

TEST_F(DbQueueTest, WritesArriveAtTheNextDrainAndAllBeforeCloseReturns) {
  test_queue q(kShortInterval);
  q.init(standin_->host_port(), db_name());
  // Waited for on its own before anything else is queued, so it has to arrive through a periodic
  // drain and not through close.
  q.push_insert_ns(kEvents, bson_doc().add("n", 1));
  EXPECT_TRUE(wait_for(kEvents, 1)) << "written by a periodic drain";
  for (int i = 0; i < 50; ++i) q.push_insert_ns(kEvents, bson_doc().add("n", i));
  q.push_update_ns(kCounters, bson_doc().add("k", 1), bson_doc().add("$inc", bson_doc().add("v", 1)));
  q.close();
  // 1 from the periodic drain and 50 from the loop.
  EXPECT_EQ(count(kEvents), 51);
  EXPECT_EQ(count(kCounters), 1);
}

// Inserts and upserts are queued in turn, so the order the server sees shows how a drain sorts
// them.
TEST_F(DbQueueTest, OneDrainWritesInsertsFirstThenUpsertsInQueueOrder) {
  test_queue q(kNoDrain);
  q.init(standin_->host_port(), db_name());
  // Comes after init, so the list of commands starts with the drain.
  standin_->clear_commands();
  const bson_doc key = bson_doc().add("k", 1);
  q.push_update_ns(kEvents, key, bson_doc().add("$inc", bson_doc().add("v", 2)));
  q.push_insert_ns(kEvents, bson_doc().add("k", 2));
  q.push_update_ns(kEvents, key, bson_doc().add("$inc", bson_doc().add("v", 3)));
  q.push_insert(1, bson_doc().add("by", "code"));
  q.push_update_tbl(1, key, bson_doc().add("$inc", bson_doc().add("v", 1)), kTable);
  q.push_update(2, key, bson_doc().add("$set", bson_doc().add("v", 9)));
  // Code 0 stands for no code, so this record has no collection to go to.
  q.push_insert(0, bson_doc().add("lost", true));
  q.close();

  std::vector<std::string> order;
  for (const std::string& c : standin_->commands()) {
    // Skips the two characters {" and keeps the six letters of the command name; "insert" and
    // "update" have the same length.
    if (c.rfind("{\"insert\"", 0) == 0 || c.rfind("{\"update\"", 0) == 0) order.push_back(c.substr(2, 6));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"insert", "insert", "update", "update", "update", "update"}));
  const bson_doc only_v = bson_doc().add("v", 1).add("_id", 0);
  // 2 + 3 = 5. Both upserts use the same key, so the first creates the document and the second
  // adds to it.
  EXPECT_EQ(reader_.findone(kEvents, key, &only_v).to_json(), R"({ "v" : 5 })") << "two $inc upserts add up";
  // The upserted document with k = 1 and the inserted one with k = 2.
  EXPECT_EQ(count(kEvents), 2);
  EXPECT_EQ(count("code_1"), 1);
  EXPECT_EQ(count("table_1"), 1);
  EXPECT_EQ(reader_.findone("code_2", key, &only_v).to_json(), R"({ "v" : 9 })");
  std::vector<bson_doc> lost;
  reader_.find(lost, "code_0", bson_doc());
  EXPECT_TRUE(lost.empty()) << "an insert without code or collection is never written";
}

TEST_F(DbQueueTest, FullRingDropsFurtherWrites) {
  // Spread over many collections: the stand-in checks every insert against its whole collection.
  constexpr uint16_t kCollections = 256;
  test_queue q(kNoDrain);
  q.init(standin_->host_port(), db_name());
  // The bound is included, so the loop queues one record more than the ring holds.
  for (size_t i = 0; i <= db_queue::kQueueCapacity; ++i) {
    // Codes run from 1 to 256. Adding 1 avoids code 0, whose records are dropped for another
    // reason and would spoil the count.
    q.push_insert(static_cast<uint16_t>(1 + i % kCollections), bson_doc().add("n", static_cast<int>(i)));
  }
  q.close();
  int64_t written = 0;
  for (uint16_t c = 1; c <= kCollections; ++c) written += count("code_" + std::to_string(c));
  EXPECT_EQ(written, static_cast<int64_t>(db_queue::kQueueCapacity));
  // The last record has n equal to the capacity, so its code follows from the same formula as in
  // the loop.
  const std::string last_collection = "code_" + std::to_string(1 + db_queue::kQueueCapacity % kCollections);
  std::vector<bson_doc> last;
  reader_.find(last, last_collection, bson_doc().add("n", static_cast<int>(db_queue::kQueueCapacity)));
  EXPECT_TRUE(last.empty()) << "the write beyond the capacity is the one dropped";
}

TEST_F(DbQueueTest, WritesAfterCloseAreAcceptedButNeverWritten) {
  test_queue q(kShortInterval);
  q.init(standin_->host_port(), db_name());
  q.close();
  q.push_insert_ns(kEvents, bson_doc().add("n", 1));
  // A second close must be harmless and must not write the record queued after the first one.
  q.close();
  EXPECT_EQ(q.get_last_error(), "db:server_closing");
  EXPECT_EQ(count(kEvents), 0);
}

// Without init the queue has no database. Its record is lost and no line is logged.
TEST_F(DbQueueTest, UninitialisedQueueDrainsAndDropsSilently) {
  capture_logger log;
  {
    test_queue q(kShortInterval);
    q.push_insert_ns(kEvents, bson_doc().add("n", 1));
    q.close();
  }
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(count(kEvents), 0);
}

// The block ends without close, so the destructor of test_queue has to drain the queue and stop
// the worker before the count is read.
TEST_F(DbQueueTest, DestructorWithoutCloseStopsTheWorkerAfterItsLastDrain) {
  {
    test_queue q(kNoDrain);
    q.init(standin_->host_port(), db_name());
    q.push_insert_ns(kEvents, bson_doc().add("n", 1));
  }
  EXPECT_EQ(count(kEvents), 1);
}

TEST_F(DbQueueTest, ConcurrentProducerAndWorkerLoseNothingAccepted) {
  constexpr int kWrites = 20000;
  // Drains about every 10 ms, so the worker empties the ring many times while the producer is
  // still filling it.
  constexpr double kBusyInterval = 0.01;
  test_queue q(kBusyInterval);
  q.init(standin_->host_port(), db_name());
  std::thread producer([&] {
    for (int i = 0; i < kWrites; ++i) {
      q.push_update_ns(kCounters, bson_doc().add("k", i % 10), bson_doc().add("$inc", bson_doc().add("v", 1)));
      // Stay below the ring's capacity so that every write is accepted.
      if (i % 5000 == 4999) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  });
  // The producer has to finish before close, because a write queued after close would be lost and
  // the total would fall short.
  producer.join();
  q.close();
  std::vector<bson_doc> docs;
  reader_.find(docs, kCounters, bson_doc());
  int total = 0;
  // The keys are i % 10, so there are 10 documents, each with 2000 of the 20000 increments. A lost
  // or repeated write changes the total.
  for (const bson_doc& d : docs) total += d.get("v")->number_as_int32();
  EXPECT_EQ(docs.size(), 10u);
  EXPECT_EQ(total, kWrites);
}

TEST_F(DbQueueTest, OneDrainBatchesEachCollectionAndARefusedRecordLosesOnlyItself) {
  // _id 2 is taken already: its insert is refused, the records around it are written.
  ASSERT_EQ(reader_.insert(kEvents, bson_doc().add("_id", 2).add("n", "old")), "");
  capture_logger log;
  test_queue q(kNoDrain);
  q.init(standin_->host_port(), db_name());
  standin_->clear_commands();
  for (int id : {1, 2, 3, 4}) {
    // The two collections are queued in turn, so a single batch for each shows that a drain groups
    // records by collection.
    q.push_insert_ns(kEvents, bson_doc().add("_id", id).add("n", "new"));
    q.push_insert(1, bson_doc().add("_id", id));
  }
  q.close();

  std::vector<std::string> inserts;
  // Cuts each command before its options, leaving the command and collection name. The events
  // collection appears twice: the first batch stops at _id 2, and a second one carries on with 3
  // and 4.
  for (const std::string& c : standin_->commands("insert")) inserts.push_back(c.substr(0, c.find("\"ordered\"")));
  EXPECT_EQ(inserts, (std::vector<std::string>{R"({"insert": "events", )", R"({"insert": "events", )",
                                               R"({"insert": "code_1", )"}))
      << "one batch per collection, resumed after the refused record";
  std::vector<bson_doc> events;
  // Sorted by _id, so the comparison doesn't depend on the order in which the server returns the
  // documents.
  const bson_doc by_id = bson_doc().add("_id", 1);
  reader_.find(events, kEvents, bson_doc(), nullptr, 0, 0, &by_id);
  std::vector<std::string> seen;
  for (const bson_doc& d : events) seen.push_back(d.to_json());
  EXPECT_EQ(seen, (std::vector<std::string>{R"({ "_id" : 1, "n" : "new" })", R"({ "_id" : 2, "n" : "old" })",
                                            R"({ "_id" : 3, "n" : "new" })", R"({ "_id" : 4, "n" : "new" })"}));
  EXPECT_EQ(count("code_1"), 4);
  EXPECT_TRUE(log.lines().empty()) << "a refused record leaves no line, as its single insert would";
}

TEST_F(DbQueueTest, UnreachableDatabaseLosesTheBatchWithOneLinePerRecord) {
  capture_logger log;
  test_queue q(kNoDrain);
  q.init(standin_->host_port(), db_name());
  for (int i = 0; i < 3; ++i) q.push_insert_ns(kEvents, bson_doc().add("n", i));
  // Refusing has to be switched on before the connections are dropped, or the queue could
  // reconnect in between and write its batch.
  standin_->set_refuse(true);
  standin_->drop_connections();
  q.close();
  // Has to be undone before the count, since reader_ uses the same server, as do the tests that
  // follow.
  standin_->set_refuse(false);
  EXPECT_EQ(count(kEvents), 0);
  int lines = 0;
  for (const std::string& l : log.lines()) {
    // Counts just the error lines that name this collection, so other lines logged during the
    // outage don't matter.
    if (l.rfind("E mongo操作错误码 ", 0) == 0 && l.find("表名:events") != std::string::npos) ++lines;
  }
  EXPECT_EQ(lines, 3) << "each lost record is reported as its single insert would have been";
}

}  // namespace db_queue_test

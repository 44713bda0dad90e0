// db_worker against the MongoDB stand-in: order and coalescing per document, the writes of
// many documents in few requests, refusals handed back at a pump (also one in a request of
// several), writes kept while the server is gone or stalled, reads after the
// writes waiting before them (also a synchronous read through the installed worker), sorted
// reads of many documents after every write posted before them, a write that fails while
// the server answers dropped after its tries, and a stop that writes what waits or, with a
// stalled server, logs it within the time-outs and keeps it in the journal for the next
// start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture_logger.h"
#include "mongo_standin.h"
#include "services.h"
#include "sshare/db/db_base.h"
#include "sshare/db/db_journal.h"
#include "sshare/db/db_worker.h"

namespace {

using persist_test::capture_logger;
using std::chrono::milliseconds;
using write = db_worker::write;

const std::string kDocs = "docs";
constexpr milliseconds kSettle{20000};

bson_doc id_query(int id) { return bson_doc().add("id", id); }
std::string key_of(int id) { return db_worker::document_key(kDocs, id_query(id)); }
write set_of(int id, const bson_doc& fields) {
  return write{write::kind::update, kDocs, id_query(id), bson_doc().add("$set", fields), true, true};
}
write update_of(int id, const bson_doc& update) { return write{write::kind::update, kDocs, id_query(id), update, true, true}; }

class DbWorkerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Short time-outs, so that a stalled stand-in costs each try about a second.
    db_base::set_timeouts({500, 1000, 500});
    standin_ = std::make_unique<testsupport::MongoStandin>();
  }
  static void TearDownTestSuite() { standin_.reset(); }
  void SetUp() override {
    game_.init(standin_->host_port(), db_name());
    reader_.init(standin_->host_port(), db_name());
    ASSERT_EQ(reader_.clearTable(kDocs), "");
    worker_ = std::make_unique<db_worker>(game_);
    worker_->start();
  }
  void TearDown() override {
    game_.set_worker(nullptr);
    worker_.reset();
  }
  std::string db_name() const {
    return std::string("worker_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  bson_doc stored(int id) {
    bson_doc doc;
    EXPECT_TRUE(reader_.read_one(kDocs, id_query(id), &doc));
    return doc;
  }
  static double num(const bson_doc& doc, const char* key) {
    auto e = doc.get(key);
    return e && e->is_number() ? static_cast<double>(e->number_as_int32()) : -1.0;
  }
  // Resumes the stand-in after `delay`, from another thread.
  std::thread resume_after(milliseconds delay) {
    return std::thread([delay] {
      std::this_thread::sleep_for(delay);
      standin_->resume();
    });
  }

  static std::unique_ptr<testsupport::MongoStandin> standin_;
  db_base game_;
  db_base reader_;
  std::unique_ptr<db_worker> worker_;
};

std::unique_ptr<testsupport::MongoStandin> DbWorkerTest::standin_;

TEST_F(DbWorkerTest, WritesOfADocumentKeepTheirOrderAndWaitingSetsCoalesce) {
  standin_->pause();
  worker_->post(key_of(9), set_of(9, bson_doc().add("a", 0)));  // first, stalled: the others wait
  worker_->post(key_of(1), set_of(1, bson_doc().add("a", 1).add("b", 1)));
  worker_->post(key_of(1), set_of(1, bson_doc().add("b", 2)));  // these two are taken over by the first
  worker_->post(key_of(1), set_of(1, bson_doc().add("b", 3).add("c", 3)));
  worker_->post(key_of(1), update_of(1, bson_doc().add("$push", bson_doc().add("list", 7))));
  worker_->post(key_of(1), update_of(1, bson_doc().add("$pull", bson_doc().add("list", 7))));
  worker_->post(key_of(1), set_of(1, bson_doc().add("list", bson_doc().add("x", 1))));
  worker_->post(key_of(2), set_of(2, bson_doc().add("a", 9)));
  EXPECT_EQ(worker_->waiting(), 6u) << "waiting \"$set\"s of one query in a row are one write";
  standin_->resume();
  ASSERT_TRUE(worker_->settle_all(kSettle));
  const bson_doc one = stored(1);
  EXPECT_EQ(num(one, "a"), 1);
  EXPECT_EQ(num(one, "b"), 3);
  EXPECT_EQ(num(one, "c"), 3);
  ASSERT_TRUE(one.get("list")) << one.to_json();
  EXPECT_EQ(one.get("list")->type(), BSON_TYPE_DOCUMENT) << "the push and pull came before the last set";
  EXPECT_EQ(num(stored(2), "a"), 9);
}

TEST_F(DbWorkerTest, ARefusedWriteIsLoggedAndHandedBackAtTheNextPump) {
  capture_logger log;
  std::vector<std::string> refused;
  standin_->fail_next("update");
  worker_->post(key_of(3), set_of(3, bson_doc().add("gold", 5)),
                [&](const bson_doc& update) { refused.push_back(update.to_json()); });
  ASSERT_TRUE(worker_->settle_all(kSettle));
  EXPECT_TRUE(refused.empty()) << "answers wait for the game thread's pump";
  worker_->pump();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_NE(refused[0].find("\"gold\""), std::string::npos) << refused[0];
  EXPECT_TRUE(log.has_prefix("E db_worker: write refused docs"));
  EXPECT_TRUE(stored(3).empty());
}

TEST_F(DbWorkerTest, AWriteThatCannotReachTheServerIsKeptUntilItReturns) {
  struct fault {
    const char* name;
    void (*begin)(testsupport::MongoStandin&);
    void (*end)(testsupport::MongoStandin&);
  };
  const fault faults[] = {
      {"stopped", [](testsupport::MongoStandin& s) { s.stop(); }, [](testsupport::MongoStandin& s) { s.start(); }},
      {"paused", [](testsupport::MongoStandin& s) { s.pause(); }, [](testsupport::MongoStandin& s) { s.resume(); }},
  };
  int id = 10;
  for (const fault& f : faults) {
    SCOPED_TRACE(f.name);
    ++id;
    bool refused = false;
    f.begin(*standin_);
    worker_->post(key_of(id), set_of(id, bson_doc().add("gold", id)), [&](const bson_doc&) { refused = true; });
    EXPECT_FALSE(worker_->settle_all(milliseconds(2500)));
    EXPECT_EQ(worker_->waiting(), 1u);
    f.end(*standin_);
    ASSERT_TRUE(worker_->settle_all(kSettle));
    worker_->pump();
    EXPECT_FALSE(refused);
    EXPECT_EQ(num(stored(id), "gold"), id);
  }
}

TEST_F(DbWorkerTest, AReadComesAfterTheWritesBeforeItAndIsAnsweredAtAPump) {
  standin_->pause();
  worker_->post(key_of(4), set_of(4, bson_doc().add("v", 5)));
  int answers = 0;
  double seen = 0;
  worker_->read(key_of(4), kDocs, id_query(4), std::nullopt, [&](bool ok, const bson_doc& doc) {
    ++answers;
    EXPECT_TRUE(ok);
    seen = num(doc, "v");
  });
  standin_->resume();
  ASSERT_TRUE(worker_->settle_all(kSettle));
  EXPECT_EQ(answers, 0);
  worker_->pump();
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(seen, 5);
}

TEST_F(DbWorkerTest, ASortedReadComesAfterEveryWriteBeforeItAndIsAnsweredAtAPump) {
  standin_->pause();
  // Writes of other documents, posted before the read: it sees all of them.
  for (int id : {1, 2, 3, 4}) worker_->post(key_of(id), set_of(id, bson_doc().add("v", id * 10).add("day", 1)));
  worker_->post(key_of(5), write{write::kind::insert, kDocs, id_query(5),
                                 bson_doc().add("id", 5).add("v", 25).add("day", 1), false, true});
  worker_->post(key_of(6), set_of(6, bson_doc().add("v", 99).add("day", 2)));
  std::vector<std::vector<double>> answers;
  bool failed = false;
  const bson_doc by_v_down = bson_doc().add("v", -1);
  worker_->read_sorted(kDocs, bson_doc().add("day", 1), by_v_down, 3, [&](bool ok, std::vector<bson_doc> docs) {
    std::vector<double> seen;
    for (const bson_doc& doc : docs) seen.push_back(num(doc, "v"));
    answers.push_back(seen);
    failed = failed || !ok;
  });
  standin_->resume();
  ASSERT_TRUE(worker_->settle_all(kSettle));
  EXPECT_TRUE(answers.empty()) << "answers wait for the game thread's pump";
  worker_->pump();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(failed);
  EXPECT_EQ(answers[0], (std::vector<double>{40, 30, 25})) << "the day's documents, highest first, at most 3";

  // A failed read answers none, and says so; without a running worker it answers at once.
  standin_->fail_next("find");
  answers.clear();
  worker_->read_sorted(kDocs, bson_doc().add("day", 1), by_v_down, 0, [&](bool ok, std::vector<bson_doc> docs) {
    answers.push_back({});
    failed = !ok && docs.empty();
  });
  ASSERT_TRUE(worker_->settle_all(kSettle));
  worker_->pump();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(failed);
  worker_->stop();
  answers.clear();
  read_sorted_later(game_, kDocs, bson_doc().add("day", 1), by_v_down, 0, [&](bool ok, std::vector<bson_doc> docs) {
    EXPECT_TRUE(ok);
    answers.push_back({});
    for (const bson_doc& doc : docs) answers.back().push_back(num(doc, "v"));
  });
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], (std::vector<double>{40, 30, 25, 20, 10})) << "a limit of 0 reads all";
}

TEST_F(DbWorkerTest, ASortedReadWithFieldsReadsOnlyThoseFields) {
  for (int id : {1, 2}) worker_->post(key_of(id), set_of(id, bson_doc().add("v", id * 10).add("day", 1)));
  std::vector<std::vector<std::string>> answers;
  auto keep = [&](bool ok, std::vector<bson_doc> docs) {
    EXPECT_TRUE(ok);
    std::vector<std::string> keys;
    for (const bson_doc& doc : docs) {
      for (const bson_elem& e : doc.elements()) {
        if (e.key() != "_id") keys.emplace_back(e.key());
      }
    }
    answers.push_back(keys);
  };
  const bson_doc by_v = bson_doc().add("v", 1);
  worker_->read_sorted(kDocs, bson_doc().add("day", 1), by_v, 0, keep, bson_doc().add("v", 1));
  ASSERT_TRUE(worker_->settle_all(kSettle));
  for (int i = 0; i < 200 && worker_->waiting() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  worker_->pump();
  worker_->stop();
  read_sorted_later(game_, kDocs, bson_doc().add("day", 1), by_v, 0, keep, bson_doc().add("day", 1));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], (std::vector<std::string>{"v", "v"})) << "through the worker";
  EXPECT_EQ(answers[1], (std::vector<std::string>{"day", "day"})) << "without a running worker";
}

TEST_F(DbWorkerTest, ASynchronousReadWaitsForTheDocumentsWaitingWrites) {
  game_.set_worker(worker_.get());
  standin_->pause();
  worker_->post(key_of(5), set_of(5, bson_doc().add("v", 6)));
  std::thread resume = resume_after(milliseconds(600));
  bson_doc found;
  EXPECT_TRUE(game_.read_one(kDocs, id_query(5), &found));
  resume.join();
  EXPECT_EQ(num(found, "v"), 6) << found.to_json();

  // A document whose writes cannot be written in time is not read: the read fails.
  standin_->stop();
  worker_->post(key_of(6), set_of(6, bson_doc().add("v", 7)));
  EXPECT_FALSE(game_.read_one(kDocs, id_query(6), &found));
  standin_->start();
  ASSERT_TRUE(worker_->settle_all(kSettle));
  EXPECT_EQ(num(stored(6), "v"), 7);
}

TEST_F(DbWorkerTest, StopWritesWhatWaits) {
  for (int id = 20; id < 60; ++id) worker_->post(key_of(id), set_of(id, bson_doc().add("n", id)));
  worker_->stop();
  EXPECT_EQ(worker_->waiting(), 0u);
  for (int id = 20; id < 60; ++id) EXPECT_EQ(num(stored(id), "n"), id) << id;
  // A write after the stop is carried out by the caller.
  worker_->post(key_of(60), set_of(60, bson_doc().add("n", 60)));
  EXPECT_EQ(num(stored(60), "n"), 60);
}

TEST_F(DbWorkerTest, AWriteThatFailsWhileTheServerAnswersIsDroppedAfterItsTriesAndTheOthersGoOn) {
  capture_logger log;
  // Every command naming this document closes its connection unanswered.
  standin_->drop_commands_with("\"poisoned\"");
  bool handed_back = false;
  worker_->post(key_of(80), set_of(80, bson_doc().add("tag", "poisoned")), [&](const bson_doc&) { handed_back = true; });
  for (int id = 81; id < 86; ++id) worker_->post(key_of(id), set_of(id, bson_doc().add("n", id)));
  const bool settled = worker_->settle_all(kSettle);
  standin_->drop_commands_with("");
  ASSERT_TRUE(settled);
  worker_->pump();
  EXPECT_TRUE(worker_->server_reachable());
  EXPECT_FALSE(handed_back) << "a dropped write is not posted again";
  for (int id = 81; id < 86; ++id) EXPECT_EQ(num(stored(id), "n"), id) << id;
  EXPECT_TRUE(stored(80).empty());
  size_t dropped = 0;
  for (const std::string& line : log.lines()) {
    if (line.rfind("E db_worker: dropped update docs {\"id\":80}", 0) == 0 ||
        line.rfind("E db_worker: dropped update docs { \"id\" : 80 }", 0) == 0) {
      ++dropped;
      EXPECT_NE(line.find("after 3 tries"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(dropped, 1u);
  // The server is not taken for gone: a later write of the same document goes through.
  worker_->post(key_of(80), set_of(80, bson_doc().add("n", 80)));
  ASSERT_TRUE(worker_->settle_all(kSettle));
  EXPECT_EQ(num(stored(80), "n"), 80);
}

TEST_F(DbWorkerTest, WritesOfManyDocumentsGoOutInFewRequestsAndEachKeepsItsLastValue) {
  constexpr int kDocuments = 250;
  standin_->clear_commands();
  standin_->pause();
  for (int id = 0; id < kDocuments; ++id) worker_->post(key_of(id), set_of(id, bson_doc().add("n", id).add("m", 0)));
  // Later values of the documents not under way yet ride on their waiting writes.
  for (int id = 0; id < kDocuments; ++id) worker_->post(key_of(id), set_of(id, bson_doc().add("m", id + 1)));
  worker_->post(key_of(kDocuments), write{write::kind::insert, kDocs, id_query(kDocuments),
                                          bson_doc().add("id", kDocuments).add("n", kDocuments).add("m", 1), false, true});
  standin_->resume();
  ASSERT_TRUE(worker_->settle_all(kSettle));
  for (int id = 0; id <= kDocuments; ++id) {
    const bson_doc doc = stored(id);
    EXPECT_EQ(num(doc, "n"), id) << id;
    EXPECT_EQ(num(doc, "m"), id == kDocuments ? 1 : id + 1) << id;
  }
  // At most kMostInBatch writes a request: the first ones, then what was ready behind them.
  const size_t updates = standin_->commands("update").size();
  EXPECT_GE(updates, 3u);
  EXPECT_LE(updates, 8u) << "not one request per document";
  EXPECT_EQ(standin_->commands("insert").size(), 0u) << "the keyed insert goes as an upsert of its key";
}

TEST_F(DbWorkerTest, AWriteRefusedInABatchIsHandedBackWhileTheOthersAreWritten) {
  struct fault {
    const char* name;
    void (*arm)(testsupport::MongoStandin&);
    bool refused;         // the marked write is refused and handed back
    bool marked_stored;   // the marked write is written in the end
    size_t marked_sends;  // requests that held it
  };
  const fault faults[] = {
      // Sent once; the ones after it go again without it.
      {"one write refused", [](testsupport::MongoStandin& s) { s.refuse_writes_with("\"marked\""); }, true, false, 1},
      // Nobody can tell which write is at fault: each goes alone after.
      {"the request refused as a whole", [](testsupport::MongoStandin& s) { s.fail_next("update"); }, false, true, 2},
      // The request's failure counts as a try of each; the marked one fails its other tries alone.
      {"the request lost on the way", [](testsupport::MongoStandin& s) { s.drop_commands_with("\"marked\""); }, false,
       false, static_cast<size_t>(db_worker::kMostTries)},
  };
  for (const fault& f : faults) {
    SCOPED_TRACE(f.name);
    ASSERT_EQ(reader_.clearTable(kDocs), "");
    capture_logger log;
    standin_->clear_commands();
    std::vector<int> handed_back;
    f.arm(*standin_);
    for (int id = 1; id <= 6; ++id) {
      const bson_doc fields = id == 3 ? bson_doc().add("n", id).add("tag", "marked") : bson_doc().add("n", id);
      worker_->post(key_of(id), set_of(id, fields), [&handed_back, id](const bson_doc&) { handed_back.push_back(id); });
    }
    ASSERT_TRUE(worker_->settle_all(kSettle));
    standin_->refuse_writes_with("");
    standin_->drop_commands_with("");
    worker_->pump();
    EXPECT_EQ(handed_back, f.refused ? std::vector<int>{3} : std::vector<int>{});
    size_t refused_lines = 0;
    for (const std::string& line : log.lines()) refused_lines += line.rfind("E db_worker: write refused docs", 0) == 0;
    EXPECT_EQ(refused_lines, f.refused ? 1u : 0u);
    for (int id = 1; id <= 6; ++id) {
      if (!f.marked_stored && id == 3) {
        EXPECT_TRUE(stored(id).empty());
      } else {
        EXPECT_EQ(num(stored(id), "n"), id) << id;
      }
    }
    size_t with_marked = 0;
    for (const std::string& c : standin_->commands("update")) with_marked += c.find("marked") != std::string::npos;
    EXPECT_EQ(with_marked, f.marked_sends);
  }
}

TEST_F(DbWorkerTest, StopWithAStalledServerLogsWhatItCouldNotWriteWithinTheTimeOuts) {
  capture_logger log;
  testsupport::TempDir dir;
  const std::string journal = dir.path() + "/journal.bson";
  worker_->set_journal(journal);
  standin_->pause();
  for (int id = 70; id < 75; ++id) worker_->post(key_of(id), set_of(id, bson_doc().add("n", id)));
  const auto started = std::chrono::steady_clock::now();
  worker_->stop();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  standin_->resume();
  // One try of the write under way and one more after the stop, each within its time-outs.
  const db_timeouts t = db_base::get_timeouts();
  EXPECT_LT(seconds, 2.0 * (t.connect_ms + t.socket_ms + t.server_selection_ms) / 1000.0 + 2.0);
  size_t not_written = 0;
  for (const std::string& line : log.lines()) not_written += line.rfind("E db_worker: not written update docs", 0) == 0;
  EXPECT_EQ(not_written, 5u);
  EXPECT_EQ(worker_->waiting(), 0u);

  // The next start writes the journal, then removes it.
  ASSERT_TRUE(std::filesystem::exists(journal));
  EXPECT_TRUE(db_journal::replay(game_, journal));
  EXPECT_FALSE(std::filesystem::exists(journal));
  for (int id = 70; id < 75; ++id) EXPECT_EQ(num(stored(id), "n"), id) << id;
}

// An insert keyed by its document's key stands for that one document: posted again, in a
// batch of several, written at once without a worker, or replayed from a journal after it
// landed, it leaves one document of the key, never a second. An insert without a key
// inserts every time.
TEST_F(DbWorkerTest, AKeyedInsertWrittenAgainOrReplayedLeavesOneDocument) {
  auto keyed = [](int id, int n) {
    return write{write::kind::insert, kDocs, id_query(id), bson_doc().add("id", id).add("n", n), false, true};
  };
  auto count_of = [this](int id) {
    std::vector<bson_doc> found;
    EXPECT_TRUE(reader_.read_many(found, kDocs, id_query(id), nullptr, 0, 0, nullptr));
    return found.size();
  };
  for (int id = 80; id < 84; ++id) worker_->post(key_of(id), keyed(id, 1));
  ASSERT_TRUE(worker_->settle_all(kSettle));
  for (int id = 80; id < 84; ++id) worker_->post(key_of(id), keyed(id, 2));
  ASSERT_TRUE(worker_->settle_all(kSettle));
  worker_->stop();
  EXPECT_TRUE(write_through(game_, key_of(80), keyed(80, 3)));

  testsupport::TempDir dir;
  const std::string journal = dir.path() + "/journal.bson";
  std::string error;
  const write unkeyed{write::kind::insert, kDocs, bson_doc(), bson_doc().add("id", 85), false, true};
  ASSERT_TRUE(db_journal::keep(journal, {keyed(81, 4), keyed(84, 4), unkeyed, unkeyed}, &error)) << error;
  EXPECT_TRUE(db_journal::replay(game_, journal));
  struct expected {
    int id;
    size_t documents;
    double n;
  };
  for (const expected& e : {expected{80, 1, 3}, {81, 1, 4}, {82, 1, 2}, {83, 1, 2}, {84, 1, 4}, {85, 2, -1}}) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(count_of(e.id), e.documents);
    if (e.n >= 0) {
      EXPECT_EQ(num(stored(e.id), "n"), e.n);
    }
  }
}

TEST_F(DbWorkerTest, AJournalThatDoesNotReadWholeIsKeptAsideAndNotApplied) {
  testsupport::TempDir dir;
  const std::string journal = dir.path() + "/journal.bson";
  std::string error;
  ASSERT_TRUE(db_journal::keep(journal, {set_of(90, bson_doc().add("n", 90)), set_of(91, bson_doc().add("n", 91))}, &error))
      << error;
  std::ifstream in(journal, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // The closing count, {"journal_writes": <int64>}, is the file's last 29 bytes.
  constexpr size_t kCountBytes = 4 + 1 + sizeof "journal_writes" + 8 + 1;
  std::string wrong_count = whole;
  wrong_count[wrong_count.size() - 9] ^= 1;  // the count's low byte
  struct damage {
    const char* name;
    std::string bytes;
  };
  const damage damages[] = {
      {"cut short", whole.substr(0, whole.size() - 10)},
      {"without its count", whole.substr(0, whole.size() - kCountBytes)},
      {"a count that does not match", wrong_count},
      {"not a journal", "{\"n\": 90}\n"},
  };
  capture_logger log;
  for (const damage& d : damages) {
    SCOPED_TRACE(d.name);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(entry.path());
    std::ofstream(journal, std::ios::binary) << d.bytes;
    log.clear();
    EXPECT_FALSE(db_journal::replay(game_, journal));
    EXPECT_TRUE(stored(90).empty()) << "nothing of it is applied";
    EXPECT_FALSE(std::filesystem::exists(journal));
    size_t kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      std::ifstream aside(entry.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
      kept += bytes == d.bytes;
      bool named = false;
      for (const std::string& line : log.lines()) named = named || line.find(entry.path().string()) != std::string::npos;
      EXPECT_TRUE(named) << "the error line names " << entry.path();
    }
    EXPECT_EQ(kept, 1u) << "kept as it was";
  }
  std::ofstream(journal, std::ios::binary) << whole;
  EXPECT_TRUE(db_journal::replay(game_, journal));
  EXPECT_EQ(num(stored(90), "n"), 90);
  EXPECT_EQ(num(stored(91), "n"), 91);
}

}  // namespace

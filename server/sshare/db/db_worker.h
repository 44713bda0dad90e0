// The game database's worker: one thread that carries out the game thread's stores, check
// records and timed reads against MongoDB, so that no store waits on the database during
// play. The engine owns it, starts it with the module and drains it at the module's stop;
// while it runs, it is installed on the game database (db_base::set_worker) and the
// object-document mapping hands its writes to it.
//
// Writes are kept per stored document (its collection and owner query) and carried out in
// the order they were posted; a "$set" update still waiting takes over the next "$set" of
// the same query (the later value of a field wins). The front writes of the documents
// ready at once that are writes of one collection and kind go out as one ordered request
// (db_base::write_in_order), kMostInBatch at most; a document is busy while its front
// write is under way, so later writes queue behind it. While fewer than that are ready and
// nobody waits (in settle or settle_all, or a read behind a write), a write waits up to
// kGatherTime from its posting for company, and the reads ready meanwhile are carried out
// at once.
// A write the server refuses is logged and handed back at a later pump, where its owner
// marks the fields again so that its next store writes them; the writes after it in its
// request were not tried and go again first. A request of several writes refused as a
// whole tells no write at fault: each of them is then tried in a request of its own.
// When a request fails on its way to the server, a ping decides: a server that does not
// answer is out of reach, and the writes stay first in their documents' queues and are
// tried again, so nothing posted is dropped while the process lives; a server that answers
// makes it the fault of a write of the request: each of its writes has had a try and goes
// on in requests of its own, and after kMostTries such failures a write is dropped with an
// error line naming its collection, document and cause, while the other documents' writes
// go on meanwhile. Stop writes what
// it can; what it could not is logged and, with a journal set, kept in it (db_journal) for
// the next start.
// A read is carried out after its document's waiting writes and answered at a later pump;
// a sorted read of many documents is carried out after every write posted before it.
//
// Threads: post, read, settle, pump and stop are called on the game thread only; the
// worker thread only runs the database calls. Answers run on the game thread in pump.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "sshare/db/bson_doc.h"
#include "sshare/db/db_base.h"

class db_worker {
 public:
  // A refused write's update document, handed back at a later pump.
  using refused_fn = std::function<void(const bson_doc& update)>;
  // A read's answer at a later pump: ok false when the read failed, found empty when
  // nothing matched.
  using read_fn = std::function<void(bool ok, const bson_doc& found)>;
  // A sorted read's answer at a later pump: ok false when the read failed (none found).
  using read_many_fn = std::function<void(bool ok, std::vector<bson_doc> found)>;

  using write = db_write;

  // Pauses between tries while the server cannot be reached.
  static constexpr std::chrono::milliseconds kFirstRetry{200};
  static constexpr std::chrono::milliseconds kLongestRetry{2000};
  // Tries of a write that fails while the server answers a ping, before it is dropped.
  static constexpr int kMostTries = 3;
  // The most writes carried out as one request, and how long a write that has fewer
  // companions than that waits for more, from its posting.
  static constexpr size_t kMostInBatch = 100;
  static constexpr std::chrono::milliseconds kGatherTime{100};

  // The key of one stored document: its collection and its owner's query.
  static std::string document_key(const std::string& collection, const bson_doc& owner_query);

  // A worker with its own client to the server and database of `like` (initialised).
  explicit db_worker(const db_base& like);
  // Stops the thread as stop does.
  ~db_worker();
  db_worker(const db_worker&) = delete;
  db_worker& operator=(const db_worker&) = delete;

  void start();
  // Where stop keeps the writes it could not make (db_journal); empty (the default): none.
  void set_journal(std::string path) { journal_ = std::move(path); }
  // Carries out what is waiting, then ends the thread. Once the server is out of reach,
  // nothing more is tried: every write still waiting is logged as not written and kept in
  // the journal, so a stopped or stalled server costs the stop one write's time-outs and
  // a ping at most. Reads still waiting are dropped unanswered. Answers not yet pumped are
  // dropped; refusals have been logged. Later posts are carried out synchronously.
  void stop();
  bool is_running() const { return running_; }
  // False from a try that could not reach the server until one that did. While false the
  // worker checks the server in the background (its kept writes, or a ping), and the
  // database it is installed on fails its own operations at once.
  bool server_reachable() const { return reachable_.load(); }

  // Queues a write of document `key` and returns at once (carried out synchronously on
  // the calling thread when the worker is not running; a refusal then answers at once).
  void post(const std::string& key, write w, refused_fn on_refused = {});
  // Queues a read of the first document matching query, after the key's waiting writes.
  // Not running: answered at once, synchronously.
  void read(const std::string& key, const std::string& collection, const bson_doc& query,
            std::optional<bson_doc> fields, read_fn done);
  // Queues a read of the documents matching query in `sort` order, at most `limit` (0:
  // all), after every write posted so far; with `fields`, only those fields of each.
  // Not running: answered at once, synchronously.
  void read_sorted(const std::string& collection, const bson_doc& query, const bson_doc& sort, int limit,
                   read_many_fn done, std::optional<bson_doc> fields = std::nullopt);
  // Waits until no write of `key` waits or is under way, at most `timeout`; true when none
  // is left. For the synchronous loads, which must see what was stored.
  [[nodiscard]] bool settle(const std::string& key, std::chrono::milliseconds timeout);
  // The same for every key (tests, shutdown).
  [[nodiscard]] bool settle_all(std::chrono::milliseconds timeout);
  // Runs the answers that came back since the last pump, in order; how many it ran.
  size_t pump();

  // Writes and reads waiting or under way.
  size_t waiting() const;

 private:
  // What only a sorted read of many documents carries.
  struct sorted_read {
    bson_doc sort;
    int limit = 0;
    read_many_fn done;
  };
  // The parts only some jobs carry are held apart, so that the many jobs of a busy moment
  // (every entry reads and writes several documents) are small.
  struct job {
    bool is_read = false;
    write w;
    refused_fn on_refused;
    std::unique_ptr<bson_doc> fields;  // a read's projection; none: every field
    read_fn done;
    std::unique_ptr<sorted_read> many;  // a sorted read of many documents (is_read set too)
    uint64_t seq = 0;  // the order it was posted in
    std::chrono::steady_clock::time_point posted;  // a write: when it was queued
    int failed_tries = 0;  // failures on the way while the server answered
    bool alone = false;    // a write: tried in a request of its own (a batch with it failed)
  };
  struct document_jobs {
    // A node a job (a document's queue mostly holds one): the front job stays where it is
    // while it is carried out with the lock let go and others queue behind it.
    std::list<job> jobs;
    bool busy = false;  // its front job is being carried out
  };
  enum class outcome { done, refused, unreachable };

  void run();
  outcome carry_out(job& j, bson_doc* found, std::vector<bson_doc>* found_many = nullptr);
  // The positions in ready_ of the writes that go out with the front one (itself first):
  // the front jobs that are writes of its collection and kind, kMostInBatch at most.
  std::vector<size_t> pick_batch() const;
  // Whether the write batch of those positions waits for company: how long, or nothing.
  std::optional<std::chrono::steady_clock::time_point> gather_until(const std::vector<size_t>& picked) const;
  // Carries out the writes at those positions of ready_ as one request (the lock is let go
  // meanwhile) and settles each write's outcome.
  void carry_out_batch(std::unique_lock<std::mutex>& lock, const std::vector<size_t>& picked,
                       std::chrono::milliseconds& pause);
  // Carries out the read at the front of ready_ (the lock is let go meanwhile).
  void carry_out_read(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds& pause);
  static void log_refused(const write& w, const std::string& error);
  // Whether a write posted before the job still waits (a sorted read waits for it).
  bool earlier_write_waits(const job& j) const;
  // Merges w into the waiting job when both are "$set" updates of one query.
  static bool coalesce(job& waiting, write& w, refused_fn& on_refused);
  void log_not_written(const job& j);
  // Logs and takes out every write left (the server is gone at the stop) into unwritten_.
  void give_up_all(std::unique_lock<std::mutex>& lock);
  // Takes the front job of the document under key out of the queue (done or dropped).
  void finish_front(const std::string& key, document_jobs& doc);
  // Queues j behind the document's jobs under its key, then lets go of the lock and wakes
  // the worker.
  void enqueue(std::unique_lock<std::mutex>& lock, const std::string& key, document_jobs& doc, job j);

  db_base db_;
  mutable std::mutex mutex_;
  std::condition_variable work_cv_;
  std::condition_variable settled_cv_;
  std::unordered_map<std::string, document_jobs> documents_;
  // Keys with a job ready to start, each once, in the order they became ready.
  std::deque<std::string> ready_;
  std::deque<std::function<void()>> answers_;
  size_t jobs_ = 0;
  uint64_t next_seq_ = 0;
  std::multiset<uint64_t> writes_waiting_;  // the seq of every write waiting or under way
  int settling_ = 0;  // callers waiting in settle or settle_all
  size_t reads_behind_ = 0;  // reads queued behind another job of their document
  bool stopping_ = false;
  bool running_ = false;
  std::atomic<bool> reachable_{true};
  std::string journal_;
  std::vector<write> unwritten_;  // what the stop could not write, in posting order
  std::thread thread_;
};

// Posts the write to db's worker (true: handed over) or, without one, carries it out at
// once (true when written; a refusal runs on_refused before returning false).
[[nodiscard]] bool write_through(db_base& db, const std::string& key, db_worker::write w,
                                 db_worker::refused_fn on_refused = {});

// Reads the first document of collection matching query through db's running worker, so
// that the calling (game) thread does not wait: done runs at a later pump, after the
// document's waiting writes. Without a running worker the read is carried out at once and
// done runs before returning. done's ok is false when the read failed.
void read_later(db_base& db, const std::string& collection, const bson_doc& query,
                std::optional<bson_doc> fields, db_worker::read_fn done);
// The documents of collection matching query in `sort` order, at most `limit` (0: all),
// read through db's running worker after every write posted before: done runs at a later
// pump. Without a running worker the read is carried out at once and done runs before
// returning. With `fields`, only those fields of each document are read.
void read_sorted_later(db_base& db, const std::string& collection, const bson_doc& query, const bson_doc& sort,
                       int limit, db_worker::read_many_fn done, std::optional<bson_doc> fields = std::nullopt);

// MongoDB access: one db_base object stands for one database. It keeps the server
// address and the database name, opens one client on first use and keeps it, and runs
// every read, write and index operation synchronously on the calling thread. No driver
// failure reaches the caller: its text becomes the last-error text, is logged in the
// operation's error line, and the operation returns its failure value.
//
// Every client gets the process's time-outs (db_timeouts): a stalled server costs one
// operation its socket time-out, and a server that is gone fails the next operation within
// the connect and server-selection time-outs; the client is then dropped and made again by
// the next operation.
//
// Threads: an object has no lock; one thread uses it at a time (the game thread for the
// game and configuration databases' loads, the game's db_worker for its writes, the
// queue's worker for the log database). set_timeouts is called before clients are made.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "sshare/db/bson_doc.h"

struct _mongoc_client_t;
typedef struct _mongoc_client_t mongoc_client_t;

class db_worker;

// One write of one document or of the documents a query matches.
struct db_write {
  enum class kind { update, remove, insert };
  kind what = kind::update;
  std::string collection;
  // kind::insert: empty, or the key of the one document the insert stands for, which is
  // then written as an upsert of that key: a write carried out again (a retry, a journal's
  // replay) leaves the one document, never a second.
  bson_doc query;
  bson_doc update;  // the update document (kind::update), the inserted one (kind::insert)
  bool upsert = true;
  bool just_one = true;  // kind::remove
  bool multi = false;    // kind::update: every matching document
};

// What write_in_order did: the writes before `written` are written; the one at `written`
// failed as `failed` says, and the ones after it were not tried.
struct db_bulk_result {
  enum class failure {
    none,           // every write is written
    refused_write,  // the server refused the write at `written` (its write error)
    refused_whole,  // the request was refused as a whole, or could not be made
    transport,      // the request failed on the way (last_failure_was_transport)
  };
  size_t written = 0;
  failure failed = failure::none;
  std::string error;  // the failure's text; empty when none
};

// The time-outs every MongoDB client of the process is made with, in milliseconds.
struct db_timeouts {
  static constexpr int32_t kDefaultConnectMs = 1000;
  static constexpr int32_t kDefaultSocketMs = 3000;
  static constexpr int32_t kDefaultServerSelectionMs = 1000;
  int32_t connect_ms = kDefaultConnectMs;
  int32_t socket_ms = kDefaultSocketMs;
  int32_t server_selection_ms = kDefaultServerSelectionMs;
};

class db_base {
 public:
  db_base();
  virtual ~db_base();
  db_base(const db_base&) = delete;
  db_base& operator=(const db_base&) = delete;

  // Hook run at the end of init and init_replica_set; empty here.
  virtual void on_init() {}
  // Only when initialised: drops this database's client, marks the object closed and sets
  // the last-error text to "db:server_closing". Other databases keep their clients.
  virtual void close();

  // Stores "host:port" and the database name, marks the object initialised and runs
  // on_init; does nothing when already initialised. No connection is opened here.
  void init(const std::string& server_address, const std::string& db_name);
  // The same with a blank-separated host list; the one name is the set's and the
  // database's name.
  void init_replica_set(const std::string& hosts, const std::string& set_name);

  // The time-outs of clients made from now on (values below 1 keep the current ones).
  static void set_timeouts(const db_timeouts& timeouts);
  static db_timeouts get_timeouts();
  // The longest a read waits for its document's waiting writes: one write's time-outs.
  static std::chrono::milliseconds settle_time();

  // Initialises this object for the same server and database as other (not its on_init).
  void init_like(const db_base& other);

  // The client to use, created on first use; null when not initialised or closed.
  mongoc_client_t* get_conn();
  const std::string& get_last_error() const { return last_error_; }
  bool is_initialised() const { return initialised_; }
  const std::string& get_db_name() const { return db_name_; }
  // Whether the last failed operation failed on the way to the server (unreachable, timed
  // out) rather than being refused by it; such a failure is worth trying again.
  bool last_failure_was_transport() const { return last_transport_failure_; }

  // The worker that carries out this database's writes off the calling thread; null when
  // writes are synchronous. The worker must outlive its installation. While the worker
  // finds the server out of reach, every operation of this object fails at once (a
  // transport failure, "server out of reach") instead of waiting for its time-outs.
  void set_worker(db_worker* worker) { worker_ = worker; }
  db_worker* get_worker() const { return worker_; }

  void set_timing(bool on) { timing_ = on; }
  double get_find_time() const { return find_time_; }
  double get_update_time() const { return update_time_; }
  double get_insert_time() const { return insert_time_; }
  void reset_timing() { find_time_ = update_time_ = insert_time_ = 0.0; }

  // Appends the matching documents to out (never cleared). limit 0 means "all that match":
  // a count is sent first, and nothing else when it is 0.
  void find(std::vector<bson_doc>& out, const std::string& collection, const bson_doc& query,
            const bson_doc* fields = nullptr, int limit = 0, int skip = 0,
            const bson_doc* sort = nullptr);
  // The same read that tells a failure: false (logged, nothing appended) without a
  // connection or when the read failed.
  [[nodiscard]] bool read_many(std::vector<bson_doc>& out, const std::string& collection, const bson_doc& query,
                               const bson_doc* fields = nullptr, int limit = 0, int skip = 0,
                               const bson_doc* sort = nullptr);
  // The first matching document; empty when none matches, without a connection, or on failure.
  bson_doc findone(const std::string& collection, const bson_doc& query,
                   const bson_doc* fields = nullptr);
  // The same read that tells a failure from "none": *found receives the first matching
  // document, or an empty one when none matches, and the answer is true. Without a
  // connection or on a failed read the answer is false, *found is empty and the
  // last-error text says why. With a worker installed, the read first waits (settle_time
  // at most) until the worker has written what waits for the document of query; when
  // that does not happen in time, the read fails.
  [[nodiscard]] bool read_one(const std::string& collection, const bson_doc& query, bson_doc* found,
                              const bson_doc* fields = nullptr);

  // Writes return the last-error text: empty on success, the server's message when it
  // rejected the write, the failure's text otherwise; unchanged without a connection.
  [[nodiscard]] const std::string& insert(const std::string& collection, const bson_doc& doc);
  [[nodiscard]] const std::string& insert_batch(const std::string& collection,
                                                const std::vector<bson_doc>& docs);
  // The documents in order, as few batches as the server's answers allow, with the outcome
  // that one insert per document would have: a document the server rejects is left out
  // without a log line and the batch goes on after it; a failure that is not a rejection
  // loses the documents not yet written and writes insert_batch's error line once for each.
  // Returns the number of documents written.
  [[nodiscard]] size_t insert_in_order(const std::string& collection, const std::vector<bson_doc>& docs);
  [[nodiscard]] const std::string& update(const std::string& collection, const bson_doc& query,
                                          const bson_doc& update, bool upsert = false,
                                          bool multi = false);
  [[nodiscard]] const std::string& remove(const std::string& collection, const bson_doc& query,
                                          bool just_one = false);
  // The write as its kind says (a keyed insert as an upsert of its key); the last-error
  // text as the other writes give it.
  [[nodiscard]] const std::string& write_one(const db_write& w);
  // The writes of collection in order, as one ordered request per run of writes of one
  // kind (each write's own collection is not looked at). An update is a replacement when
  // its document has no operator, as in update. A write the server refuses is not logged:
  // the ones after it are not tried. A failure on the way is logged with the line of the
  // write it stopped at; none of its run counts as written. Also sets the last-error text.
  [[nodiscard]] db_bulk_result write_in_order(const std::string& collection,
                                              const std::vector<const db_write*>& writes);
  [[nodiscard]] const std::string& removeAll(const std::string& collection);
  // Drops the collection; a collection that does not exist is a success.
  [[nodiscard]] const std::string& clearTable(const std::string& collection);

  // Creates a background, non-unique index under the default name derived from the keys;
  // label and flag are not applied. True when the server accepted the request (also when
  // the index already exists).
  [[nodiscard]] bool ensure_index(const std::string& collection, const bson_doc& keys,
                                  const std::string& label, bool flag);
  [[nodiscard]] bool drop_index(const std::string& collection, const bson_doc& keys);
  // Whether the collection exists; false without a connection or on failure (not logged).
  [[nodiscard]] bool exists(const std::string& collection);
  // Whether the server answers a ping; not logged.
  [[nodiscard]] bool ping();
  // Matching documents; -1 without a connection or on failure (not logged).
  [[nodiscard]] int64_t count(const std::string& collection, const bson_doc& query);
  // findAndModify with {"$inc": {field: 1}}; the returned document, empty on failure.
  bson_doc inc_counter(const std::string& collection, const bson_doc& query,
                       const std::string& field, bool return_new, bool upsert);

 private:
  struct op_failure;
  template <class Send>
  const std::string& write_op(const char* line, const std::string& collection,
                              const bson_doc* shown, double* timer, Send&& send);
  // Runs an index command on the collection; a failure is logged with `line`.
  bool index_command(const char* line, const std::string& collection, const bson_doc& cmd);
  // One ordered request of writes[from, to), all of one kind; see write_in_order.
  db_bulk_result write_run(mongoc_client_t* client, const std::string& collection,
                           const std::vector<const db_write*>& writes, size_t from, size_t to);
  void drop_client();
  // Why there is no client: the worker found the server out of reach, or the address is bad.
  op_failure no_client() const;
  void fail(const op_failure& f, const char* line, const std::string& collection,
            const bson_doc* shown);
  void add_time(double* total, int64_t started) const;
  int64_t start_clock() const;

  std::string db_name_;
  std::string prefix_;
  std::string server_address_;
  std::string last_error_;
  bool initialised_ = false;
  bool replica_set_ = false;
  double update_time_ = 0.0;
  double find_time_ = 0.0;
  double insert_time_ = 0.0;
  bool timing_ = false;
  bool last_transport_failure_ = false;
  db_worker* worker_ = nullptr;
  mongoc_client_t* client_ = nullptr;
};

/*
 * Runs reads, writes and index commands against MongoDB through libmongoc, with one client per
 * object. Initialising only stores the address; the first operation that needs a client builds it,
 * later ones reuse it, and a transport failure destroys it so that the next operation starts
 * afresh. Single writes share one path that sorts refusals from other failures, while ordered
 * batches also work out how many leading writes took effect. Failures are left in a last-error
 * text and a transport flag, which a successful read does not touch.
 */
#include "sshare/db/db_base.h"

#include <mongoc/mongoc.h>

#include <cctype>
#include <ctime>
#include <memory>
#include <mutex>
#include <sstream>

#include "sshare/db/db_worker.h"
#include "sshare/frame/logger.h"

namespace {

constexpr int kDefaultMongoPort = 27017;

// The mutex and the timeouts are made on first use, so a database built during static
// initialisation elsewhere finds them ready.
std::mutex& timeouts_mutex() {
  static std::mutex m;
  return m;
}

db_timeouts& process_timeouts() {
  static db_timeouts t;
  return t;
}

// libmongoc is set up once per process and cleaned up when the last database is gone.
// A guard made with the first database holds one reference until static destruction, so
// closing or destroying one database never shuts the library down under the others.
class mongo_library {
 public:
  // The first call takes two references, one for the calling database and one for the exit guard:
  // the count goes 0, 1, 2, and that database's release brings it back to 1. The count must not
  // touch zero between two databases, because libmongoc cannot be set up again after
  // mongoc_cleanup.
  static void acquire() {
    static bool guard_made = false;
    {
      std::lock_guard<std::mutex> lock(mutex());
      if (users()++ == 0) mongoc_init();
      if (guard_made) return;
      guard_made = true;
      ++users();
    }
    // Statics are destroyed in reverse order of construction. The mutex was first used above, so
    // it still exists when this destructor calls release() at exit.
    static struct exit_guard {
      ~exit_guard() { mongo_library::release(); }
    } guard;
  }
  static void release() {
    std::lock_guard<std::mutex> lock(mutex());
    if (--users() == 0) mongoc_cleanup();
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static int& users() {
    static int n = 0;
    return n;
  }
};

struct collection_deleter {
  void operator()(mongoc_collection_t* c) const { mongoc_collection_destroy(c); }
};
using collection_ptr = std::unique_ptr<mongoc_collection_t, collection_deleter>;

// A reply document that is always initialised and always destroyed.
struct reply_doc {
  // It has to be valid from the start: run_on can fail before any request fills it, and clearTable
  // never fills it, yet it is still searched for error fields and destroyed.
  bson_t doc = BSON_INITIALIZER;
  ~reply_doc() { bson_destroy(&doc); }
};

// "host" or "host:port" with a plain host name or address and a numeric port; anything
// else is refused so that the address cannot add options to the connection string.
bool valid_host_port(const std::string& text) {
  // Without a colon, substr takes the whole text as the host. An IPv6 address such as "::1" is
  // refused, because the colon left in the host part fails the character check.
  const size_t colon = text.rfind(':');
  const std::string host = text.substr(0, colon);
  if (host.empty()) return false;
  for (char ch : host) {
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.' && ch != '-' && ch != '_') return false;
  }
  if (colon == std::string::npos) return true;
  const std::string port = text.substr(colon + 1);
  // Five digits at most keep std::stoi in range: "99999" still converts and is then turned down by
  // the range check, as is "0".
  if (port.empty() || port.size() > 5) return false;
  for (char ch : port) {
    if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
  }
  const int n = std::stoi(port);
  return n > 0 && n <= 65535;
}

// Expects text that has passed valid_host_port, so a colon means that a port is present: "db1"
// becomes "db1:27017", "db1:3000" stays.
std::string with_port(const std::string& host_port) {
  if (host_port.find(':') != std::string::npos) return host_port;
  return host_port + ":" + std::to_string(kDefaultMongoPort);
}

// Errors that the server sent back in its reply (a rejected write).
bool rejected_by_server(const bson_error_t& e, const bson_t* reply) {
  return e.domain == MONGOC_ERROR_SERVER || e.domain == MONGOC_ERROR_WRITE_CONCERN ||
         bson_has_field(reply, "writeErrors") || bson_has_field(reply, "writeConcernErrors");
}

// Errors after which the client is dropped, so that the next operation reconnects.
bool transport_failure(const bson_error_t& e) {
  // An error the server itself reported about a request is not among these domains, so a refused
  // write keeps the client and its connections.
  return e.domain == MONGOC_ERROR_STREAM || e.domain == MONGOC_ERROR_SERVER_SELECTION ||
         e.domain == MONGOC_ERROR_PROTOCOL;
}

constexpr int32_t kNamespaceNotFound = 26;

}  // namespace

// What fail() needs to know about a failed operation. It is filled by position, so the order of
// the members matters to every place that builds one.
struct db_base::op_failure {
  std::string text;
  bool transport = false;
  bool rejected = false;
  // The client stays: destroying it would wait on the server to end its sessions.
  bool keep_client = false;
};

db_base::db_base() : last_error_("db not init!") { mongo_library::acquire(); }

// Zero or negative fields leave the current value alone, so one timeout can be changed by itself.
// A client that already exists keeps the values it was built with.
void db_base::set_timeouts(const db_timeouts& timeouts) {
  std::lock_guard<std::mutex> lock(timeouts_mutex());
  db_timeouts& t = process_timeouts();
  if (timeouts.connect_ms > 0) t.connect_ms = timeouts.connect_ms;
  if (timeouts.socket_ms > 0) t.socket_ms = timeouts.socket_ms;
  if (timeouts.server_selection_ms > 0) t.server_selection_ms = timeouts.server_selection_ms;
}

db_timeouts db_base::get_timeouts() {
  std::lock_guard<std::mutex> lock(timeouts_mutex());
  return process_timeouts();
}

// The limit for read_one's wait on earlier writes of a document. Timeouts of 1000, 2000 and 3000
// ms give 6000 ms.
std::chrono::milliseconds db_base::settle_time() {
  const db_timeouts t = get_timeouts();
  return std::chrono::milliseconds(t.connect_ms + t.socket_ms + t.server_selection_ms);
}

// Copies the settings but not the client, so this object opens its own connection. Nothing happens
// when this object is already initialised or other is not. Unlike init, it does not call on_init.
void db_base::init_like(const db_base& other) {
  if (initialised_ || !other.initialised_) return;
  server_address_ = other.server_address_;
  db_name_ = other.db_name_;
  prefix_ = other.prefix_;
  replica_set_ = other.replica_set_;
  last_error_ = "db_base::init error!";
  initialised_ = true;
}

// The client goes first, because releasing the last reference shuts the library down.
db_base::~db_base() {
  drop_client();
  mongo_library::release();
}

// Only records the settings, so a bad address shows up at the first operation and not here.
// Further calls do nothing until close() clears the flag. on_init comes last, when operations are
// already allowed.
void db_base::init(const std::string& server_address, const std::string& db_name) {
  if (initialised_) return;
  server_address_ = server_address;
  db_name_ = db_name;
  prefix_ = db_name + ".";
  last_error_ = "db_base::init error!";
  initialised_ = true;
  on_init();
}

// Hosts are separated by whitespace: "a:1 b:2" is stored as "a:1,b:2", which get_conn splits again
// at the commas. set_name serves both as database name and as the replica set name given to the
// driver.
void db_base::init_replica_set(const std::string& hosts, const std::string& set_name) {
  if (initialised_) return;
  std::istringstream in(hosts);
  std::string host;
  std::string list;
  while (in >> host) list += (list.empty() ? "" : ",") + host;
  server_address_ = list;
  db_name_ = set_name;
  prefix_ = set_name + ".";
  last_error_ = "db_base::init error!";
  replica_set_ = true;
  initialised_ = true;
  on_init();
}

// With the flag cleared, later operations return early, and the writes among them hand back the
// text set here as their reason.
void db_base::close() {
  if (!initialised_) return;
  initialised_ = false;
  drop_client();
  last_error_ = "db:server_closing";
}

// The null pointer is what makes get_conn build a new client. Any copy of the old pointer is dead
// from here on.
void db_base::drop_client() {
  if (client_) mongoc_client_destroy(client_);
  client_ = nullptr;
}

// Explains a null from get_conn on an initialised object. A server out of reach counts as a
// transport failure although the client is kept; every other cause is put down to the address.
db_base::op_failure db_base::no_client() const {
  if (worker_ && !worker_->server_reachable()) return {"server out of reach", true, false, true};
  return {"invalid server address: " + server_address_, false, false};
}

// Returns the client this object owns, or null. Fetch it anew for each operation, since fail() may
// have dropped it. The driver connects only when a command needs it, so a non-null result does not
// mean that a server has answered.
mongoc_client_t* db_base::get_conn() {
  if (!initialised_) return nullptr;
  // Tested before the cached client, so that operations return at once while the worker reports
  // the server out of reach, and do not run into the driver's timeouts.
  if (worker_ && !worker_->server_reachable()) return nullptr;
  if (client_) return client_;

  std::string hosts;
  std::vector<std::string> pieces;
  if (replica_set_) {
    std::string piece;
    std::istringstream split(server_address_);
    while (std::getline(split, piece, ',')) pieces.push_back(piece);
  } else {
    pieces.push_back(server_address_);
  }
  for (const std::string& p : pieces) {
    // One bad entry refuses the whole list. An empty single address fails here too, while a
    // replica set without hosts yields no pieces and is caught after the loop.
    if (!valid_host_port(p)) return nullptr;
    hosts += (hosts.empty() ? "" : ",") + with_port(p);
  }
  if (hosts.empty()) return nullptr;

  mongoc_uri_t* uri = mongoc_uri_new(("mongodb://" + hosts + "/").c_str());
  if (!uri) return nullptr;
  const db_timeouts timeouts = get_timeouts();
  mongoc_uri_set_option_as_int32(uri, MONGOC_URI_CONNECTTIMEOUTMS, timeouts.connect_ms);
  mongoc_uri_set_option_as_int32(uri, MONGOC_URI_SOCKETTIMEOUTMS, timeouts.socket_ms);
  mongoc_uri_set_option_as_int32(uri, MONGOC_URI_SERVERSELECTIONTIMEOUTMS, timeouts.server_selection_ms);
  if (replica_set_) mongoc_uri_set_option_as_utf8(uri, MONGOC_URI_REPLICASET, db_name_.c_str());
  client_ = mongoc_client_new_from_uri(uri);
  mongoc_uri_destroy(uri);
  // Version 2 reports errors sent by the server under MONGOC_ERROR_SERVER with the server's own
  // code. rejected_by_server, write_run and the missing-collection test in clearTable rely on
  // that.
  if (client_) mongoc_client_set_error_api(client_, MONGOC_ERROR_API_VERSION_2);
  return client_;
}

// Counts whole seconds: an operation of 0.2 s adds 0, or 1 when a second boundary falls inside it,
// so the totals say little about a single operation.
int64_t db_base::start_clock() const { return timing_ ? static_cast<int64_t>(std::time(nullptr)) : 0; }

void db_base::add_time(double* total, int64_t started) const {
  if (timing_ && total) *total += static_cast<double>(static_cast<int64_t>(std::time(nullptr)) - started);
}

// Records the failure, drops the client if the transport broke, and logs unless line is null. line
// needs four %s when shown is given and three when it is not. A client pointer the caller holds
// may be dead afterwards.
void db_base::fail(const op_failure& f, const char* line, const std::string& collection,
                   const bson_doc* shown) {
  last_error_ = f.text;
  last_transport_failure_ = f.transport;
  if (f.transport && !f.keep_client) drop_client();
  if (!line) return;
  if (shown) {
    get_logger()->errorFmt(line, last_error_.c_str(), prefix_.c_str(), collection.c_str(),
                           shown->to_json().c_str());
  } else {
    get_logger()->errorFmt(line, last_error_.c_str(), prefix_.c_str(), collection.c_str());
  }
}

namespace {

// Runs one request on a collection of the database. send returns false and fills the
// error on failure; reply receives the server's reply where the request gives one.
template <class Send>
bool run_on(mongoc_client_t* client, const std::string& db, const std::string& collection,
            bson_error_t* error, bson_t* reply, Send&& send) {
  // The handle is released on return, before the caller can reach fail() and destroy the client it
  // belongs to, so send must not keep the pointer.
  collection_ptr coll(mongoc_client_get_collection(client, db.c_str(), collection.c_str()));
  if (!coll) {
    bson_set_error(error, MONGOC_ERROR_CLIENT, 0, "invalid collection name");
    return false;
  }
  return send(coll.get(), reply, error);
}

// The server may send "n" in different numeric types, hence the converting read. *n is set only on
// success.
bool count_matching(mongoc_client_t* client, const std::string& db, const std::string& collection,
                    const bson_doc& query, int64_t* n, bson_error_t* error) {
  reply_doc reply;
  bson_doc cmd;
  cmd.add("count", collection).add("query", query);
  const bool ok = run_on(client, db, collection, error, &reply.doc,
                         [&](mongoc_collection_t* c, bson_t* r, bson_error_t* e) {
                           return mongoc_collection_read_command_with_opts(c, cmd.raw(), nullptr,
                                                                           nullptr, r, e);
                         });
  if (!ok) return false;
  bson_iter_t it;
  *n = bson_iter_init_find(&it, &reply.doc, "n") ? bson_iter_as_int64(&it) : 0;
  return true;
}

}  // namespace

// A failed read and one without matches look alike here, as nothing is appended to out;
// read_many's result tells them apart.
void db_base::find(std::vector<bson_doc>& out, const std::string& collection, const bson_doc& query,
                   const bson_doc* fields, int limit, int skip, const bson_doc* sort) {
  (void)read_many(out, collection, query, fields, limit, skip, sort);
}

// Appends the matches to out and returns whether the read worked. Unlike read_one, it does not
// wait for writes still pending in the worker, so it can return documents as they were before
// those writes.
bool db_base::read_many(std::vector<bson_doc>& out, const std::string& collection, const bson_doc& query,
                        const bson_doc* fields, int limit, int skip, const bson_doc* sort) {
  static const char* const kLine = "find mongo操作错误码 %s 库名:%s 表名:%s %s ";
  const int64_t started = start_clock();
  if (!initialised_) return false;
  mongoc_client_t* client = get_conn();
  if (!client) {
    fail(no_client(), kLine, collection, &query);
    return false;
  }

  bson_error_t error{};
  int64_t wanted = limit;
  // A limit of 0 means all matches, counted first so that space can be reserved. The count then
  // becomes the limit, so documents added in between cannot push the result past it. With 10
  // matches and a skip of 4, the limit is 10 and 6 documents come back.
  if (limit == 0) {
    if (!count_matching(client, db_name_, collection, query, &wanted, &error)) {
      fail({error.message, transport_failure(error), false}, kLine, collection, &query);
      return false;
    }
    if (wanted <= 0) return true;
  }
  out.reserve(out.size() + static_cast<size_t>(wanted));

  bson_doc opts;
  opts.add("limit", static_cast<long long>(wanted));
  if (skip > 0) opts.add("skip", static_cast<long long>(skip));
  if (fields) opts.add("projection", *fields);
  if (sort) opts.add("sort", *sort);
  collection_ptr coll(mongoc_client_get_collection(client, db_name_.c_str(), collection.c_str()));
  mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(coll.get(), query.raw(), opts.raw(), nullptr);
  const bson_t* doc = nullptr;
  // Results are gathered apart from out, so that a cursor failing halfway adds nothing to it. Each
  // document is copied because the driver's pointer is valid only until the cursor moves on.
  std::vector<bson_doc> fetched;
  while (mongoc_cursor_next(cursor, &doc)) fetched.push_back(bson_doc::copy_of(doc));
  // mongoc_cursor_next returns false both at the end and on an error, so the cursor must be asked
  // which it was before it is destroyed.
  const bool failed = mongoc_cursor_error(cursor, &error);
  mongoc_cursor_destroy(cursor);
  if (failed) {
    fail({error.message, transport_failure(error), false}, kLine, collection, &query);
    return false;
  }
  for (bson_doc& d : fetched) out.push_back(std::move(d));
  add_time(&find_time_, started);
  return true;
}

// An empty document stands both for no match and for a failed read; read_one tells the two apart.
bson_doc db_base::findone(const std::string& collection, const bson_doc& query, const bson_doc* fields) {
  bson_doc found;
  (void)read_one(collection, query, &found, fields);
  return found;
}

// True with an empty found means that nothing matched; false means that the read failed. found is
// emptied first, so a failure cannot leave an older result in it.
bool db_base::read_one(const std::string& collection, const bson_doc& query, bson_doc* found,
                       const bson_doc* fields) {
  static const char* const kLine = "findone mongo操作错误码 %s 库名:%s 表名:%s %s ";
  const int64_t started = start_clock();
  bson_doc result;
  if (found) *found = bson_doc();
  if (!initialised_) return false;
  // Asked before settle(), so that the call does not sit out the wait while the server is out of
  // reach.
  if (worker_ && !worker_->server_reachable()) {
    fail(no_client(), kLine, collection, &query);
    return false;
  }
  // A document with writes still waiting is read once they are written.
  if (worker_ && !worker_->settle(db_worker::document_key(collection, query), settle_time())) {
    // Reading now could return the state before those writes, so the call fails instead. The
    // transport is not at fault and the client stays.
    fail({"earlier writes of the document are not written yet", false, false}, kLine, collection, &query);
    return false;
  }
  mongoc_client_t* client = get_conn();
  if (!client) {
    fail(no_client(), kLine, collection, &query);
    return false;
  }
  bson_doc opts;
  // With one document in a single batch the server closes its cursor along with the first reply,
  // so one step of the cursor is enough.
  opts.add("limit", 1LL).add("singleBatch", true);
  if (fields) opts.add("projection", *fields);
  collection_ptr coll(mongoc_client_get_collection(client, db_name_.c_str(), collection.c_str()));
  mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(coll.get(), query.raw(), opts.raw(), nullptr);
  const bson_t* doc = nullptr;
  if (mongoc_cursor_next(cursor, &doc)) result = bson_doc::copy_of(doc);
  bson_error_t error{};
  const bool failed = mongoc_cursor_error(cursor, &error);
  mongoc_cursor_destroy(cursor);
  if (failed) {
    fail({error.message, transport_failure(error), false}, kLine, collection, &query);
    return false;
  }
  add_time(&find_time_, started);
  if (found) *found = std::move(result);
  return true;
}

// One write: without a connection the last-error text stays; a success clears it; a
// rejection by the server keeps the server's message without a log line; any other
// failure is logged with the operation's line.
template <class Send>
const std::string& db_base::write_op(const char* line, const std::string& collection,
                                     const bson_doc* shown, double* timer, Send&& send) {
  const int64_t started = start_clock();
  // The text already stored is the answer, such as "db not init!" before init or
  // "db:server_closing" after close.
  if (!initialised_) return last_error_;
  mongoc_client_t* client = get_conn();
  if (!client) {
    fail(no_client(), line, collection, shown);
    return last_error_;
  }
  bson_error_t error{};
  reply_doc reply;
  if (!run_on(client, db_name_, collection, &error, &reply.doc, send)) {
    if (rejected_by_server(error, &reply.doc)) {
      last_error_ = error.message;
      last_transport_failure_ = false;
    } else {
      fail({error.message, transport_failure(error), false}, line, collection, shown);
    }
    return last_error_;
  }
  // The write methods return this member by reference: empty means success, and the next operation
  // on the object may change it under the caller.
  last_error_.clear();
  add_time(timer, started);
  return last_error_;
}

const std::string& db_base::insert(const std::string& collection, const bson_doc& doc) {
  return write_op("insert mongo操作错误码 %s 库名:%s 表名:%s %s ", collection, &doc, &insert_time_,
           [&](mongoc_collection_t* c, bson_t* r, bson_error_t* e) {
             return mongoc_collection_insert_one(c, doc.raw(), nullptr, r, e);
           });
}

const std::string& db_base::insert_batch(const std::string& collection, const std::vector<bson_doc>& docs) {
  // The driver refuses an empty insert, whereas an empty batch counts as a success here. An
  // uninitialised object goes on to write_op, which returns the stored reason.
  if (docs.empty() && initialised_) {
    last_error_.clear();
    return last_error_;
  }
  // bson_t is over-aligned, so the pointer list is kept as an array, not a vector.
  auto raw = std::make_unique<const bson_t*[]>(docs.size());
  for (size_t i = 0; i < docs.size(); ++i) raw[i] = docs[i].raw();
  // Inserts are ordered by default: if the third of five documents is refused, the first two are
  // stored and the last two are not.
  return write_op("mongo操作错误码 %s 库名:%s 表名:%s", collection, nullptr, &insert_time_,
           [&](mongoc_collection_t* c, bson_t* r, bson_error_t* e) {
             return mongoc_collection_insert_many(c, raw.get(), docs.size(), nullptr, r, e);
           });
}

namespace {

// The index, within the request, of the first write a reply names in its write errors;
// -1 when there is none. message, when given, receives that error's text.
int64_t first_write_error(const bson_t* reply, std::string* message = nullptr) {
  bson_iter_t errors;
  bson_iter_t first;
  bson_iter_t index;
  if (!bson_iter_init_find(&errors, reply, "writeErrors") || !BSON_ITER_HOLDS_ARRAY(&errors)) return -1;
  if (!bson_iter_recurse(&errors, &first) || !bson_iter_next(&first) || !BSON_ITER_HOLDS_DOCUMENT(&first)) return -1;
  if (message) {
    bson_iter_t text;
    if (bson_iter_recurse(&first, &text) && bson_iter_find(&text, "errmsg") && BSON_ITER_HOLDS_UTF8(&text)) {
      *message = bson_iter_utf8(&text, nullptr);
    }
  }
  // A fresh iterator is used because bson_iter_find only moves forward; after the search for
  // "errmsg" an "index" standing before it would be missed.
  if (!bson_iter_recurse(&first, &index) || !bson_iter_find(&index, "index")) return -1;
  return bson_iter_as_int64(&index);
}

int64_t inserted_count(const bson_t* reply) {
  bson_iter_t it;
  return bson_iter_init_find(&it, reply, "insertedCount") ? bson_iter_as_int64(&it) : 0;
}

}  // namespace

// Stores the documents in order, passes over refused ones and returns how many were written. Each
// round sends all that remain. With five documents and index 2 refused, written becomes 2 and next
// 3; the second round stores the last two and returns 2 + 2 = 4, with the error text cleared.
size_t db_base::insert_in_order(const std::string& collection, const std::vector<bson_doc>& docs) {
  static constexpr const char* kLine = "mongo操作错误码 %s 库名:%s 表名:%s";
  size_t written = 0;
  size_t next = 0;
  while (next < docs.size()) {
    const size_t count = docs.size() - next;
    auto raw = std::make_unique<const bson_t*[]>(count);
    for (size_t i = 0; i < count; ++i) raw[i] = docs[next + i].raw();
    int64_t stored = 0;
    int64_t refused_at = -1;
    bool rejected = false;
    const std::string& error = write_op(kLine, collection, nullptr, &insert_time_,
                                        [&](mongoc_collection_t* c, bson_t* r, bson_error_t* e) {
                                          // Ordered: the server stops at the first document it refuses.
                                          if (mongoc_collection_insert_many(c, raw.get(), count, nullptr, r, e)) return true;
                                          // The reply belongs to write_op and is gone once that
                                          // returns, so its facts are taken out here.
                                          stored = inserted_count(r);
                                          refused_at = first_write_error(r);
                                          rejected = rejected_by_server(*e, r);
                                          return false;
                                        });
    if (error.empty()) return written + count;
    // refused_at counts from the start of this request, not of docs, hence the additions. The
    // extra 1 steps over the refused document; if that was the last one, the loop ends with its
    // error text still set.
    if (refused_at >= 0 && static_cast<size_t>(refused_at) < count) {
      written += static_cast<size_t>(refused_at);
      next += static_cast<size_t>(refused_at) + 1;
      continue;
    }
    // No single document was named, so the reply's own count has to tell how many were stored; it
    // stays 0 when no request was sent.
    written += static_cast<size_t>(std::max<int64_t>(stored, 0));
    // Uninitialised or rejected as a whole: silent, as each single insert would be.
    if (!initialised_ || rejected) return written;
    // write_op has logged the first document's line.
    for (size_t i = 1; i < count; ++i) {
      get_logger()->errorFmt(kLine, last_error_.c_str(), prefix_.c_str(), collection.c_str());
    }
    return written;
  }
  return written;
}

const std::string& db_base::update(const std::string& collection, const bson_doc& query,
                                   const bson_doc& update, bool upsert, bool multi) {
  bson_doc opts;
  if (upsert) opts.add("upsert", true);
  // A first key starting with "$" marks operators, as in {"$set": ...}. Anything else, an empty
  // update included, replaces the whole matched document, and multi then has no effect.
  const bool operators = update.first_key().rfind('$', 0) == 0;
  return write_op("update mongo操作错误码 %s 库名:%s 表名:%s %s ", collection, &query, &update_time_,
           [&](mongoc_collection_t* c, bson_t* r, bson_error_t* e) {
             if (!operators) return mongoc_collection_replace_one(c, query.raw(), update.raw(), opts.raw(), r, e);
             if (multi) return mongoc_collection_update_many(c, query.raw(), update.raw(), opts.raw(), r, e);
             return mongoc_collection_update_one(c, query.raw(), update.raw(), opts.raw(), r, e);
           });
}

namespace {

struct bulk_deleter {
  void operator()(mongoc_bulk_operation_t* b) const { mongoc_bulk_operation_destroy(b); }
};
using bulk_ptr = std::unique_ptr<mongoc_bulk_operation_t, bulk_deleter>;

// The error line of the single operation a write stands for, and the document it shows.
const char* write_line(db_write::kind what) {
  // Each of these lines has four %s, so it must be logged together with a document, the one
  // write_shown picks.
  switch (what) {
    case db_write::kind::insert:
      return "insert mongo操作错误码 %s 库名:%s 表名:%s %s ";
    case db_write::kind::remove:
      return "remove mongo操作错误码 %s 库名:%s 表名:%s %s ";
    case db_write::kind::update:
      break;
  }
  return "update mongo操作错误码 %s 库名:%s 表名:%s %s ";
}

// An insert carries its document in update and may have an empty query, so the document is what
// identifies it in the log.
const bson_doc& write_shown(const db_write& w) { return w.what == db_write::kind::insert ? w.update : w.query; }

// Adds w to the request; false, with error filled, when the driver does not take it.
bool add_to_bulk(mongoc_bulk_operation_t* bulk, const db_write& w, bson_error_t* error) {
  switch (w.what) {
    case db_write::kind::insert: {
      // An insert that has a query becomes a replace with upsert: it overwrites a matching
      // document, or adds one if there is none. write_one makes the same choice, and the two must
      // stay in step.
      if (w.query.empty()) return mongoc_bulk_operation_insert_with_opts(bulk, w.update.raw(), nullptr, error);
      const bson_doc upsert = bson_doc().add("upsert", true);
      return mongoc_bulk_operation_replace_one_with_opts(bulk, w.query.raw(), w.update.raw(), upsert.raw(), error);
    }
    case db_write::kind::remove:
      return w.just_one ? mongoc_bulk_operation_remove_one_with_opts(bulk, w.query.raw(), nullptr, error)
                        : mongoc_bulk_operation_remove_many_with_opts(bulk, w.query.raw(), nullptr, error);
    case db_write::kind::update:
      break;
  }
  // From here on the choice between replace, update one and update many follows the same rule as
  // update().
  bson_doc opts;
  if (w.upsert) opts.add("upsert", true);
  const bool operators = w.update.first_key().rfind('$', 0) == 0;
  if (!operators) return mongoc_bulk_operation_replace_one_with_opts(bulk, w.query.raw(), w.update.raw(), opts.raw(), error);
  if (w.multi) return mongoc_bulk_operation_update_many_with_opts(bulk, w.query.raw(), w.update.raw(), opts.raw(), error);
  return mongoc_bulk_operation_update_one_with_opts(bulk, w.query.raw(), w.update.raw(), opts.raw(), error);
}

}  // namespace

// Maps a write to the single operation with the same effect as add_to_bulk gives it, so that it
// does not matter whether it is sent alone or in a batch.
const std::string& db_base::write_one(const db_write& w) {
  switch (w.what) {
    case db_write::kind::insert:
      return w.query.empty() ? insert(w.collection, w.update) : update(w.collection, w.query, w.update, true);
    case db_write::kind::remove:
      return remove(w.collection, w.query, w.just_one);
    case db_write::kind::update:
      break;
  }
  return update(w.collection, w.query, w.update, w.upsert, w.multi);
}

// written tells how many writes from the front took effect. Kinds insert, insert, update, remove,
// remove give the runs [0,2), [2,3) and [3,5); if the server refuses the last write, written is 4.
db_bulk_result db_base::write_in_order(const std::string& collection, const std::vector<const db_write*>& writes) {
  db_bulk_result result;
  if (!initialised_) {
    result.failed = db_bulk_result::failure::refused_whole;
    result.error = last_error_;
    return result;
  }
  if (writes.empty()) {
    last_error_.clear();
    return result;
  }
  const int64_t started = start_clock();
  mongoc_client_t* client = get_conn();
  if (!client) {
    fail(no_client(), write_line(writes.front()->what), collection, &write_shown(*writes.front()));
    result.failed = last_transport_failure_ ? db_bulk_result::failure::transport : db_bulk_result::failure::refused_whole;
    result.error = last_error_;
    return result;
  }
  // The driver sends a run of one kind as one command; runs are cut here so that a failure
  // on the way tells which writes of the earlier runs are written.
  size_t from = 0;
  while (from < writes.size()) {
    size_t to = from + 1;
    while (to < writes.size() && writes[to]->what == writes[from]->what) ++to;
    db_bulk_result run = write_run(client, collection, writes, from, to);
    // Passed on unchanged, because write_run counts from the start of writes and not of its run.
    // The failed run may have destroyed the client, so no further run may use this pointer.
    if (run.failed != db_bulk_result::failure::none) return run;
    from = to;
  }
  last_error_.clear();
  add_time(&update_time_, started);
  result.written = writes.size();
  return result;
}

// Sends the writes from from up to, but not including, to as one ordered request. With
// refused_write, result.written is the index of the refused write, and all before it are written.
db_bulk_result db_base::write_run(mongoc_client_t* client, const std::string& collection,
                                  const std::vector<const db_write*>& writes, size_t from, size_t to) {
  db_bulk_result result;
  collection_ptr coll(mongoc_client_get_collection(client, db_name_.c_str(), collection.c_str()));
  const bson_doc opts = bson_doc().add("ordered", true);
  bulk_ptr bulk(mongoc_collection_create_bulk_operation_with_opts(coll.get(), opts.raw()));
  // A write the driver does not take ends the request before it, as its own write would fail.
  bson_error_t not_taken{};
  size_t end = to;
  for (size_t i = from; i < to; ++i) {
    if (!add_to_bulk(bulk.get(), *writes[i], &not_taken)) {
      // With from 2 and to 6, a write not taken at 4 sets end to 4: writes 2 and 3 are still
      // executed, then write 4 is reported as refused. If executing them fails, that failure is
      // reported instead.
      end = i;
      break;
    }
  }
  // When the first write is already not taken the request is empty, and the driver would treat
  // executing it as an error of its own.
  if (end > from) {
    reply_doc reply;
    bson_error_t error{};
    if (!mongoc_bulk_operation_execute(bulk.get(), &reply.doc, &error)) {
      std::string message;
      const int64_t at = first_write_error(&reply.doc, &message);
      // Stays so when the reply names no write: nothing shows how far the run got, so none of it
      // is counted.
      result.written = from;
      if (at >= 0 && static_cast<size_t>(at) < end - from) {
        // The index is relative to the request: from 3 and index 1 give written 4.
        result.written = from + static_cast<size_t>(at);
        result.failed = db_bulk_result::failure::refused_write;
        last_error_ = message.empty() ? std::string(error.message) : message;
        last_transport_failure_ = false;
      } else if (!transport_failure(error) &&
                 (error.domain == MONGOC_ERROR_SERVER || error.domain == MONGOC_ERROR_WRITE_CONCERN)) {
        // A bulk reply always holds the error arrays, so the domain tells a refusal.
        result.failed = db_bulk_result::failure::refused_whole;
        last_error_ = error.message;
        last_transport_failure_ = false;
      } else {
        fail({error.message, transport_failure(error), false}, write_line(writes[from]->what), collection,
             &write_shown(*writes[from]));
        result.failed = last_transport_failure_ ? db_bulk_result::failure::transport
                                                : db_bulk_result::failure::refused_whole;
      }
      result.error = last_error_;
      return result;
    }
  }
  if (end < to) {
    // The driver turned this write down before sending it, so it is no transport failure and the
    // client stays.
    fail({not_taken.message, false, false}, write_line(writes[end]->what), collection, &write_shown(*writes[end]));
    result.written = end;
    result.failed = db_bulk_result::failure::refused_write;
    result.error = last_error_;
    return result;
  }
  result.written = to;
  return result;
}

// Without just_one, an empty query deletes every document of the collection.
const std::string& db_base::remove(const std::string& collection, const bson_doc& query, bool just_one) {
  return write_op("remove mongo操作错误码 %s 库名:%s 表名:%s %s ", collection, &query, nullptr,
           [&](mongoc_collection_t* c, bson_t* r, bson_error_t* e) {
             return just_one ? mongoc_collection_delete_one(c, query.raw(), nullptr, r, e)
                             : mongoc_collection_delete_many(c, query.raw(), nullptr, r, e);
           });
}

// Deletes by a query that matches everything, so the collection and its indexes remain, unlike in
// clearTable.
const std::string& db_base::removeAll(const std::string& collection) {
  const bson_doc everything;
  return write_op("removeAll mongo操作错误码 %s 库名:%s 表名:%s", collection, nullptr, nullptr,
           [&](mongoc_collection_t* c, bson_t* r, bson_error_t* e) {
             return mongoc_collection_delete_many(c, everything.raw(), nullptr, r, e);
           });
}

const std::string& db_base::clearTable(const std::string& collection) {
  return write_op("clearTable mongo操作错误码 %s 库名:%s 表名:%s", collection, nullptr, nullptr,
           [&](mongoc_collection_t* c, bson_t*, bson_error_t* e) {
             // A drop takes the indexes along. If the collection does not exist, the server
             // answers with an error that counts as success here, since the wanted state is
             // already there.
             if (mongoc_collection_drop(c, e)) return true;
             return e->code == kNamespaceNotFound && e->domain == MONGOC_ERROR_SERVER;
           });
}

// Every error goes through fail(), so a refusal by the server is logged here, unlike in write_op.
// line needs three %s, as no document is shown.
bool db_base::index_command(const char* line, const std::string& collection, const bson_doc& cmd) {
  if (!initialised_) return false;
  mongoc_client_t* client = get_conn();
  if (!client) {
    fail(no_client(), line, collection, nullptr);
    return false;
  }
  bson_error_t error{};
  reply_doc reply;
  if (!run_on(client, db_name_, collection, &error, &reply.doc,
              [&](mongoc_collection_t* c, bson_t* r, bson_error_t* e) {
                return mongoc_collection_write_command_with_opts(c, cmd.raw(), nullptr, r, e);
              })) {
    fail({error.message, transport_failure(error), false}, line, collection, nullptr);
    return false;
  }
  return true;
}

bool db_base::ensure_index(const std::string& collection, const bson_doc& keys, const std::string&, bool) {
  static const char* const kLine = "ensure_index mongo操作错误码 %s 库名:%s 表名:%s ";
  // The name is derived from the keys: {"a": 1, "b": -1} gives "a_1_b_-1". The driver allocates
  // the text, so it is copied into index before being freed.
  char* name = mongoc_collection_keys_to_index_string(keys.raw());
  bson_doc index;
  index.add("key", keys).add("name", std::string(name ? name : "")).add("background", true);
  bson_free(name);
  bson_doc cmd;
  // BSON stores an array as a document keyed "0", "1" and so on, so a document with the one key
  // "0" is a list of one index.
  cmd.add("createIndexes", collection).add_array("indexes", bson_doc().add("0", index));
  return index_command(kLine, collection, cmd);
}

bool db_base::drop_index(const std::string& collection, const bson_doc& keys) {
  static const char* const kLine = "drop_index mongo操作错误码 %s 库名:%s 表名:%s ";
  bson_doc cmd;
  // The index is picked by its key document, so the caller needs no index name.
  cmd.add("dropIndexes", collection).add("index", keys);
  return index_command(kLine, collection, cmd);
}

// False also covers a missing connection and a failed request, so it does not prove that the
// collection is absent.
bool db_base::exists(const std::string& collection) {
  if (!initialised_) return false;
  mongoc_client_t* client = get_conn();
  if (!client) return false;
  mongoc_database_t* db = mongoc_client_get_database(client, db_name_.c_str());
  bson_error_t error{};
  const bool found = mongoc_database_has_collection(db, collection.c_str(), &error);
  mongoc_database_destroy(db);
  // A plain "not there" leaves the code at 0; any other code means that the request itself failed.
  if (!found && error.code != 0) {
    fail({error.message, transport_failure(error), false}, nullptr, collection, nullptr);
  }
  return found;
}

bool db_base::ping() {
  if (!initialised_) return false;
  mongoc_client_t* client = get_conn();
  if (!client) return false;
  const bson_doc cmd = bson_doc().add("ping", 1);
  bson_error_t error{};
  reply_doc reply;
  if (!mongoc_client_command_simple(client, db_name_.c_str(), cmd.raw(), nullptr, &reply.doc, &error)) {
    // A transport failure drops the client, so the next ping starts with a new one. The null line
    // keeps failed pings out of the log.
    fail({error.message, transport_failure(error), false}, nullptr, std::string(), nullptr);
    return false;
  }
  return true;
}

// Returns -1 for any failure, so that 0 can only come from a request that worked.
int64_t db_base::count(const std::string& collection, const bson_doc& query) {
  if (!initialised_) return -1;
  mongoc_client_t* client = get_conn();
  if (!client) return -1;
  bson_error_t error{};
  int64_t n = 0;
  if (!count_matching(client, db_name_, collection, query, &n, &error)) {
    fail({error.message, transport_failure(error), false}, nullptr, collection, nullptr);
    return -1;
  }
  return n;
}

// The server increments and returns the document in one step, so concurrent callers do not lose an
// increment. With the field at 4, return_new yields the document with 5, otherwise with 4. $inc
// creates a missing field with the value 1.
bson_doc db_base::inc_counter(const std::string& collection, const bson_doc& query,
                              const std::string& field, bool return_new, bool upsert) {
  if (!initialised_) return bson_doc();
  mongoc_client_t* client = get_conn();
  if (!client) return bson_doc();
  const bson_doc inc = bson_doc().add("$inc", bson_doc().add(field, 1));
  bson_error_t error{};
  reply_doc reply;
  if (!run_on(client, db_name_, collection, &error, &reply.doc,
              [&](mongoc_collection_t* c, bson_t* r, bson_error_t* e) {
                // The null after the query is the sort order, the one after the update is the
                // field selection, and false means that the document is not removed.
                return mongoc_collection_find_and_modify(c, query.raw(), nullptr, inc.raw(), nullptr,
                                                         false, upsert, return_new, r, e);
              })) {
    fail({error.message, transport_failure(error), false}, nullptr, collection, nullptr);
    return bson_doc();
  }
  bson_iter_t it;
  // "value" is null when nothing matched, and when an upsert adds the document without return_new;
  // both give an empty document, as a failure does. sub_doc() copies, so the result outlives
  // reply.
  if (bson_iter_init_find(&it, &reply.doc, "value") && BSON_ITER_HOLDS_DOCUMENT(&it)) {
    return bson_elem(it).sub_doc();
  }
  return bson_doc();
}

/*
 * Carries database writes and reads out on one background thread, keeping the jobs of each
 * document in order while writes of different documents share a request. Jobs queue per key in
 * documents_, and ready_ holds the keys whose front job may start. run takes keys from there,
 * releases the mutex for the database call, and finish_front makes a key ready again if more jobs
 * wait. Answers and refusals collect in answers_ until pump calls them on its caller's thread.
 * Outside the running time, calls are carried out directly. stop joins the thread and hands writes
 * that were given up to the journal.
 */
#include "sshare/db/db_worker.h"

#include <bson/bson.h>

#include <algorithm>
#include <utility>

#include "sshare/db/db_journal.h"
#include "sshare/frame/logger.h"

namespace {

constexpr const char* kSet = "$set";

const char* kind_name(db_worker::write::kind what) {
  return what == db_worker::write::kind::update ? "update" : what == db_worker::write::kind::insert ? "insert" : "remove";
}

// The "$set" document of an update that is nothing but a "$set"; nothing otherwise.
std::optional<bson_doc> set_part(const bson_doc& update) {
  // Only a pure "$set" can be merged by keeping the latest value. With an "$inc" beside it, that
  // rule would lose additions, so {"$set": ..., "$inc": ...} gives nothing.
  if (update.size() != 1 || update.first_key() != kSet) return std::nullopt;
  std::optional<bson_elem> e = update.get(kSet);
  if (!e || e->type() != BSON_TYPE_DOCUMENT) return std::nullopt;
  return e->sub_doc();
}

// earlier's fields in their order with later's values where later has them, then later's
// other fields.
bson_doc merged_set(const bson_doc& earlier, const bson_doc& later) {
  // {a: 1, b: 2} followed by {b: 3, c: 4} gives {a: 1, b: 3, c: 4}. Each shared field is written
  // once, with the value the second write would have left.
  bson_doc fields;
  bson_iter_t it;
  if (bson_iter_init(&it, earlier.raw())) {
    while (bson_iter_next(&it)) {
      const char* key = bson_iter_key(&it);
      bson_iter_t newer;
      if (bson_iter_init_find(&newer, later.raw(), key)) {
        bson_append_iter(fields.raw_mut(), key, -1, &newer);
      } else {
        bson_append_iter(fields.raw_mut(), key, -1, &it);
      }
    }
  }
  if (bson_iter_init(&it, later.raw())) {
    while (bson_iter_next(&it)) {
      if (!earlier.has_field(bson_iter_key(&it))) bson_append_iter(fields.raw_mut(), bson_iter_key(&it), -1, &it);
    }
  }
  return fields;
}

}  // namespace

// The key is the collection, a zero byte and the raw BSON of the query. The zero byte keeps the
// end of the name apart from the start of the query. The bytes are compared as they are, so the
// same fields in another order, or a number of another type, make another key, and jobs under
// different keys have no order between them.
std::string db_worker::document_key(const std::string& collection, const bson_doc& owner_query) {
  std::string key = collection;
  key.push_back('\0');
  key.append(reinterpret_cast<const char*>(bson_get_data(owner_query.raw())), owner_query.raw()->len);
  return key;
}

db_worker::db_worker(const db_base& like) { db_.init_like(like); }

db_worker::~db_worker() { stop(); }

// A call while the worker runs does nothing. The new thread first waits for the mutex held here,
// so it sees both flags set.
void db_worker::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_) return;
  stopping_ = false;
  running_ = true;
  thread_ = std::thread([this] { run(); });
}

void db_worker::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    // running_ stays true until the thread has been joined; stopping_ alone already turns new jobs
    // away from the queues.
    stopping_ = true;
  }
  work_cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::vector<write> unwritten;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    // Answers that were not pumped by now are discarded, so their callbacks are not called.
    answers_.clear();
    unwritten.swap(unwritten_);
  }
  // Only writes given up with the server out of reach are in this list. Without a journal path
  // they remain only in the error log.
  if (unwritten.empty() || journal_.empty()) return;
  std::string error;
  if (db_journal::keep(journal_, unwritten, &error)) {
    get_logger()->errorFmt("db_worker: %zu writes kept in the journal %s for the next start", unwritten.size(),
                           journal_.c_str());
  } else {
    get_logger()->errorFmt("db_worker: %zu writes lost: %s", unwritten.size(), error.c_str());
  }
}

// Folds a new write into one that still waits, and returns true if it did. On false, w and
// on_refused are untouched and the caller queues them. Both must be single-document updates with
// the same target and upsert flag.
bool db_worker::coalesce(job& waiting, write& w, refused_fn& on_refused) {
  if (waiting.is_read || waiting.w.what != write::kind::update || w.what != write::kind::update) return false;
  if (waiting.w.multi || w.multi) return false;
  // A write that failed already may be dropped: later values do not ride on it.
  if (waiting.failed_tries > 0 || waiting.alone) return false;
  if (waiting.w.collection != w.collection || waiting.w.upsert != w.upsert || waiting.w.query != w.query) return false;
  const std::optional<bson_doc> earlier = set_part(waiting.w.update);
  const std::optional<bson_doc> later = set_part(w.update);
  if (!earlier || !later) return false;
  // The waiting job keeps its seq and posted time, so a document that changes constantly is not
  // put off by each merge.
  waiting.w.update = bson_doc().add(kSet, merged_set(*earlier, *later));
  if (on_refused) {
    if (waiting.on_refused) {
      // After a merge a refusal concerns both writes: each handler is called, the earlier first,
      // and each receives the whole merged update rather than its own part.
      waiting.on_refused = [first = std::move(waiting.on_refused), second = std::move(on_refused)](const bson_doc& u) {
        first(u);
        second(u);
      };
    } else {
      waiting.on_refused = std::move(on_refused);
    }
  }
  return true;
}

void db_worker::post(const std::string& key, write w, refused_fn on_refused) {
  std::unique_lock<std::mutex> lock(mutex_);
  // With no worker to take it, the write is carried out on the caller's thread before post
  // returns, and a refusal is reported directly instead of through pump.
  if (!running_ || stopping_) {
    lock.unlock();
    job j;
    j.w = std::move(w);
    j.on_refused = std::move(on_refused);
    if (carry_out(j, nullptr) == outcome::refused && j.on_refused) j.on_refused(j.w.update);
    return;
  }
  document_jobs& doc = documents_[key];
  // The front job may be under way; only a job that has not started takes over a write.
  const bool back_started = doc.busy && doc.jobs.size() == 1;
  if (!doc.jobs.empty() && !back_started && coalesce(doc.jobs.back(), w, on_refused)) return;
  job j;
  j.w = std::move(w);
  j.on_refused = std::move(on_refused);
  // Writes and sorted reads draw from the same counter, so comparing two numbers tells which was
  // posted first, even across documents.
  j.seq = next_seq_++;
  j.posted = std::chrono::steady_clock::now();
  writes_waiting_.insert(j.seq);
  enqueue(lock, key, doc, std::move(j));
}

// Expects the mutex held and releases it, so callers must not touch doc or other shared state
// afterwards. A key enters ready_ only when its queue was empty; otherwise it is there already or
// under way. This keeps each key in ready_ at most once and a document's jobs strictly one after
// another.
void db_worker::enqueue(std::unique_lock<std::mutex>& lock, const std::string& key, document_jobs& doc, job j) {
  const bool was_idle = doc.jobs.empty();
  // Counts reads that stand behind another job of their document. While there are any, the worker
  // does not hold writes back, since that would delay the read too.
  if (j.is_read && !was_idle) ++reads_behind_;
  doc.jobs.push_back(std::move(j));
  ++jobs_;
  if (was_idle) ready_.push_back(key);
  lock.unlock();
  work_cv_.notify_one();
}

// The read joins the queue of its key, so it sees the writes posted earlier under that same key.
void db_worker::read(const std::string& key, const std::string& collection, const bson_doc& query,
                     std::optional<bson_doc> fields, read_fn done) {
  job j;
  j.is_read = true;
  j.w.collection = collection;
  j.w.query = query;
  if (fields) j.fields = std::make_unique<bson_doc>(std::move(*fields));
  j.done = std::move(done);
  std::unique_lock<std::mutex> lock(mutex_);
  if (!running_ || stopping_) {
    lock.unlock();
    bson_doc found;
    const bool ok = carry_out(j, &found) == outcome::done;
    if (j.done) j.done(ok, found);
    return;
  }
  enqueue(lock, key, documents_[key], std::move(j));
}

void db_worker::read_sorted(const std::string& collection, const bson_doc& query, const bson_doc& sort, int limit,
                            read_many_fn done, std::optional<bson_doc> fields) {
  job j;
  if (fields) j.fields = std::make_unique<bson_doc>(std::move(*fields));
  j.is_read = true;
  j.many = std::make_unique<sorted_read>(sorted_read{sort, limit, std::move(done)});
  j.w.collection = collection;
  j.w.query = query;
  std::unique_lock<std::mutex> lock(mutex_);
  if (!running_ || stopping_) {
    lock.unlock();
    std::vector<bson_doc> found;
    const bool ok = carry_out(j, nullptr, &found) == outcome::done;
    if (j.many->done) j.many->done(ok, ok ? std::move(found) : std::vector<bson_doc>());
    return;
  }
  // A sorted read may match documents from many queues, so queue order alone is not enough: the
  // number lets it wait for every write posted before it.
  j.seq = next_seq_++;
  // Its own queue: the reads of one collection and query keep their order.
  const std::string key = "sorted\n" + document_key(collection, query);
  enqueue(lock, key, documents_[key], std::move(j));
}

bool db_worker::earlier_write_waits(const job& j) const {
  // The set is ordered, so its first entry is the oldest unfinished write. For a read numbered 12,
  // waiting writes {9, 15} hold it back; once 9 is finished, 15 does not.
  return !writes_waiting_.empty() && *writes_waiting_.begin() < j.seq;
}

// True means that no write waits under this key, not that all were stored: a refused, dropped or
// given-up write has left the queue as well. A write under way still counts, as it stays at the
// front until it is finished. Reads are ignored, and an unknown key is settled at once.
bool db_worker::settle(const std::string& key, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto none_left = [&] {
    auto it = documents_.find(key);
    if (it == documents_.end()) return true;
    for (const job& j : it->second.jobs) {
      if (!j.is_read) return false;
    }
    return true;
  };
  // Someone waits: the worker stops holding writes back for company.
  ++settling_;
  work_cv_.notify_one();
  const bool settled = settled_cv_.wait_for(lock, timeout, none_left);
  --settling_;
  return settled;
}

bool db_worker::settle_all(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  ++settling_;
  work_cv_.notify_one();
  // Unlike settle, this also waits for reads. Their callbacks may still sit in answers_ until the
  // next pump.
  const bool settled = settled_cv_.wait_for(lock, timeout, [&] { return jobs_ == 0; });
  --settling_;
  return settled;
}

size_t db_worker::waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_;
}

size_t db_worker::pump() {
  std::deque<std::function<void()>> ready;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The callbacks are swapped out and run without the lock, so they may post or read themselves.
    // Answers that arrive meanwhile wait for the next pump.
    ready.swap(answers_);
  }
  for (auto& answer : ready) answer();
  return ready.size();
}

// Runs one job on the calling thread. A transport failure counts as unreachable and any other
// failure as refused; callers rely on this to tell a server that is away from one that said no.
db_worker::outcome db_worker::carry_out(job& j, bson_doc* found, std::vector<bson_doc>* found_many) {
  const write& w = j.w;
  if (j.many) {
    std::vector<bson_doc> got;
    if (!db_.read_many(got, w.collection, w.query, j.fields.get(), j.many->limit, 0, &j.many->sort)) {
      return db_.last_failure_was_transport() ? outcome::unreachable : outcome::refused;
    }
    if (found_many) *found_many = std::move(got);
    return outcome::done;
  }
  if (j.is_read) {
    bson_doc got;
    if (!db_.read_one(w.collection, w.query, &got, j.fields.get())) {
      return db_.last_failure_was_transport() ? outcome::unreachable : outcome::refused;
    }
    if (found) *found = std::move(got);
    return outcome::done;
  }
  const std::string& error = db_.write_one(w);
  if (error.empty()) return outcome::done;
  if (db_.last_failure_was_transport()) return outcome::unreachable;
  log_refused(w, error);
  return outcome::refused;
}

void db_worker::log_refused(const write& w, const std::string& error) {
  get_logger()->errorFmt("db_worker: write refused %s %s %s: %s", w.collection.c_str(), w.query.to_json().c_str(),
                         w.update.to_json().c_str(), error.c_str());
}

void db_worker::log_not_written(const job& j) {
  if (j.is_read) return;
  get_logger()->errorFmt("db_worker: not written %s %s %s %s", kind_name(j.w.what),
                         j.w.collection.c_str(), j.w.query.to_json().c_str(), j.w.update.to_json().c_str());
}

void db_worker::give_up_all(std::unique_lock<std::mutex>&) {
  std::vector<const job*> left;
  for (const auto& [key, doc] : documents_) {
    for (const job& j : doc.jobs) {
      if (!j.is_read) left.push_back(&j);
    }
  }
  // Restores the order of posting across documents, which the walk over documents_ does not give,
  // so that the log and the journal list the writes in that order.
  std::sort(left.begin(), left.end(), [](const job* a, const job* b) { return a->seq < b->seq; });
  for (const job* j : left) {
    log_not_written(*j);
    unwritten_.push_back(j->w);
  }
  ready_.clear();
  documents_.clear();
  writes_waiting_.clear();
  reads_behind_ = 0;
  jobs_ = 0;
  settled_cv_.notify_all();
}

// Removes the front job whatever its outcome was. The key must not be in ready_ at this point, or
// it would be listed twice. doc may be erased here, so neither it nor its jobs may be used after
// the call.
void db_worker::finish_front(const std::string& key, document_jobs& doc) {
  job& j = doc.jobs.front();
  if (!j.is_read) writes_waiting_.erase(writes_waiting_.find(j.seq));
  doc.jobs.pop_front();
  --jobs_;
  if (doc.jobs.empty()) {
    documents_.erase(key);
  } else {
    // The next job has become the front one, so a read there no longer stands behind anything.
    if (doc.jobs.front().is_read) --reads_behind_;
    ready_.push_back(key);
  }
  settled_cv_.notify_all();
}

// Returns ascending positions in ready_, starting with the front, which must be a write. Others
// join if they have the same kind and collection: with an update of players, a read, another
// update of players and an insert ready, the result is {0, 2}. A key is listed once, so a batch
// holds at most one write per document.
std::vector<size_t> db_worker::pick_batch() const {
  std::vector<size_t> picked{0};
  const job& first = documents_.at(ready_.front()).jobs.front();
  if (first.alone) return picked;
  for (size_t i = 1; i < ready_.size() && picked.size() < kMostInBatch; ++i) {
    const job& j = documents_.at(ready_[i]).jobs.front();
    if (!j.is_read && !j.alone && j.w.what == first.w.what && j.w.collection == first.w.collection) picked.push_back(i);
  }
  return picked;
}

std::optional<std::chrono::steady_clock::time_point> db_worker::gather_until(const std::vector<size_t>& picked) const {
  // Nothing returned means send now: the batch is full, someone is waiting, or the worker is
  // stopping. With the server out of reach, the batch itself serves as the next attempt.
  if (picked.size() >= kMostInBatch || settling_ > 0 || reads_behind_ > 0 || stopping_ || !reachable_) {
    return std::nullopt;
  }
  auto oldest = std::chrono::steady_clock::time_point::max();
  for (size_t at : picked) {
    const job& j = documents_.at(ready_[at]).jobs.front();
    if (j.alone) return std::nullopt;
    // The oldest write sets the deadline, so later arrivals cannot extend the wait of those
    // already there.
    oldest = std::min(oldest, j.posted);
  }
  const auto until = oldest + kGatherTime;
  if (until <= std::chrono::steady_clock::now()) return std::nullopt;
  return until;
}

// Holds the mutex except while waiting or talking to the database. Each round looks at the state
// afresh, since anything may have been posted meanwhile. On a stop with the server reachable, the
// loop goes on until the queued writes are done.
void db_worker::run() {
  std::chrono::milliseconds pause = kFirstRetry;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!reachable_ && stopping_) {
      // The server is gone: what is left is reported and kept, not tried one time-out each.
      give_up_all(lock);
      break;
    }
    if (!reachable_ && ready_.empty() && !stopping_) {
      // Nothing to write while the server is out of reach: check it now and then.
      work_cv_.wait_for(lock, pause, [&] { return stopping_ || !ready_.empty(); });
      // A job that arrived takes the place of the ping: trying it shows just as well whether the
      // server is back.
      if (!ready_.empty() || stopping_) continue;
      lock.unlock();
      const bool answered = db_.ping();
      lock.lock();
      if (answered) {
        reachable_ = true;
        pause = kFirstRetry;
      } else {
        pause = std::min(pause * 2, kLongestRetry);
      }
      continue;
    }
    work_cv_.wait(lock, [&] { return stopping_ || !ready_.empty(); });
    if (ready_.empty()) break;  // stopping with nothing left
    if (documents_.at(ready_.front()).jobs.front().is_read) {
      carry_out_read(lock, pause);
      continue;
    }
    const std::vector<size_t> picked = pick_batch();
    const std::optional<std::chrono::steady_clock::time_point> until = gather_until(picked);
    if (!until) {
      carry_out_batch(lock, picked, pause);
      continue;
    }
    // The writes wait for company; a read ready meanwhile goes first, and a sorted read
    // waiting for earlier writes ends the wait.
    bool read_moved = false;
    bool read_waits = false;
    for (size_t i = 1; i < ready_.size() && !read_moved && !read_waits; ++i) {
      const job& j = documents_.at(ready_[i]).jobs.front();
      if (!j.is_read) continue;
      if (j.many && earlier_write_waits(j)) {
        read_waits = true;
        continue;
      }
      std::string key = std::move(ready_[i]);
      ready_.erase(ready_.begin() + static_cast<std::ptrdiff_t>(i));
      // Only this key moves to the front; the others keep their order, and the next round carries
      // the read out.
      ready_.push_front(std::move(key));
      read_moved = true;
    }
    if (read_moved) continue;
    // Holding the batch back would also hold back the sorted read that depends on an earlier
    // write, so the batch goes out now.
    if (read_waits) {
      carry_out_batch(lock, picked, pause);
      continue;
    }
    // A newly ready document changes the size and ends the wait, so the batch is picked again with
    // it. A write merged into a waiting one leaves the size alone and needs no new pick.
    const size_t seen = ready_.size();
    work_cv_.wait_until(lock, *until,
                        [&] { return stopping_ || settling_ > 0 || reads_behind_ > 0 || ready_.size() != seen; });
  }
}

void db_worker::carry_out_read(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds& pause) {
  const std::string key = std::move(ready_.front());
  ready_.pop_front();
  document_jobs& doc = documents_[key];
  job& j = doc.jobs.front();
  if (j.many && !stopping_ && earlier_write_waits(j)) {
    // The writes posted before it go first: it waits behind the documents ready now.
    ready_.push_back(key);
    return;
  }
  if (stopping_) {
    // Nobody pumps an answer after the stop: a read would only cost its time-outs.
    doc.jobs.pop_front();
    --jobs_;
    if (doc.jobs.empty()) {
      documents_.erase(key);
    } else {
      if (doc.jobs.front().is_read) --reads_behind_;
      ready_.push_back(key);
    }
    settled_cv_.notify_all();
    return;
  }
  // Tells post that the front job has started and must not take over another write. doc and j are
  // used again after the lock is retaken, so entries of documents_ and their queues must keep
  // their addresses while other threads add jobs.
  doc.busy = true;
  lock.unlock();
  bson_doc found;
  std::vector<bson_doc> found_many;
  const outcome result = carry_out(j, &found, &found_many);
  lock.lock();
  doc.busy = false;
  // A refusal proves that the server answers. A failed read is not tried again: its callback gets
  // ok = false.
  reachable_ = result != outcome::unreachable;
  pause = kFirstRetry;
  if (j.many) {
    if (!stopping_ && j.many->done) {
      answers_.push_back([done = std::move(j.many->done), ok = result == outcome::done,
                          found = std::move(found_many)]() mutable { done(ok, std::move(found)); });
    }
  } else if (!stopping_ && j.done) {
    answers_.push_back([done = std::move(j.done), ok = result == outcome::done, found = std::move(found)] {
      done(ok, found);
    });
  }
  finish_front(key, doc);
}

void db_worker::carry_out_batch(std::unique_lock<std::mutex>& lock, const std::vector<size_t>& picked,
                                std::chrono::milliseconds& pause) {
  // picked is in ascending order: the keys taken out, the others kept in their order.
  std::vector<std::string> keys;
  keys.reserve(picked.size());
  std::deque<std::string> rest;
  size_t p = 0;
  for (size_t i = 0; i < ready_.size(); ++i) {
    if (p < picked.size() && picked[p] == i) {
      keys.push_back(std::move(ready_[i]));
      ++p;
    } else {
      rest.push_back(std::move(ready_[i]));
    }
  }
  ready_.swap(rest);
  std::vector<job*> jobs;
  std::vector<const write*> writes;
  jobs.reserve(keys.size());
  writes.reserve(keys.size());
  for (const std::string& key : keys) {
    document_jobs& doc = documents_.at(key);
    doc.busy = true;
    // These pointers are used without the lock. They hold because busy bars merging into a job
    // that is alone in its queue, and new jobs are only appended.
    jobs.push_back(&doc.jobs.front());
    writes.push_back(&doc.jobs.front().w);
  }
  lock.unlock();
  const db_bulk_result result = db_.write_in_order(writes.front()->collection, writes);
  bool answered = true;
  if (result.failed == db_bulk_result::failure::transport) {
    // One request failing on its way is not yet the server being gone: the ping tells.
    answered = db_.ping();
  }
  lock.lock();
  for (const std::string& key : keys) documents_.at(key).busy = false;

  const size_t count = keys.size();
  // Writes are carried out in order, so written counts a prefix. If 2 of 5 are written, jobs 0 and
  // 1 are finished and job 2 is the first that is not.
  const size_t next = std::min(result.written, count);
  for (size_t i = 0; i < next; ++i) finish_front(keys[i], documents_.at(keys[i]));
  // The writes from `first` on go back to the front of the readiness, in their order.
  auto put_back = [&](size_t first) {
    // Pushing from the back keeps the order: with first 2 of 5, keys 4, 3 and 2 are pushed, and
    // ready_ then starts with 2, 3, 4.
    for (size_t i = count; i > first; --i) ready_.push_front(keys[i - 1]);
  };
  if (result.failed == db_bulk_result::failure::none || next == count) {
    reachable_ = true;
    pause = kFirstRetry;
    return;
  }
  if (result.failed == db_bulk_result::failure::transport && !answered) {
    reachable_ = false;
    // Kept first in their queues; every document waits for the server alike.
    put_back(next);
    if (!stopping_) {
      // New work does not cut this pause short, only a stop does. The failure is not counted in
      // failed_tries, so an outage does not use up a write's tries.
      work_cv_.wait_for(lock, pause, [&] { return stopping_; });
      pause = std::min(pause * 2, kLongestRetry);
    }
    return;
  }
  reachable_ = true;
  pause = kFirstRetry;
  if (result.failed == db_bulk_result::failure::transport && count == 1) {
    job& j = *jobs[0];
    j.alone = true;  // a write under suspicion does not fail a request of others again
    if (++j.failed_tries < kMostTries) {
      // Tried again after the other documents ready now.
      ready_.push_back(keys[0]);
      // With no other document to serve in between, a short pause keeps the tries from following
      // each other at once.
      if (ready_.size() == 1 && !stopping_) work_cv_.wait_for(lock, kFirstRetry, [&] { return stopping_; });
      return;
    }
    get_logger()->errorFmt("db_worker: dropped %s %s %s after %d tries while the server answers: %s", kind_name(j.w.what),
                           j.w.collection.c_str(), j.w.query.to_json().c_str(), j.failed_tries, result.error.c_str());
    finish_front(keys[0], documents_.at(keys[0]));  // not handed back: marking its fields again would post it once more
    return;
  }
  if (result.failed == db_bulk_result::failure::refused_write || count == 1) {
    // The server refused this one: handed back; the ones after it were not tried.
    job& j = *jobs[next];
    log_refused(j.w, result.error);
    // The handler and the update are moved out first, because finish_front destroys the job. The
    // handler itself runs later, in pump.
    if (j.on_refused) {
      answers_.push_back([f = std::move(j.on_refused), update = std::move(j.w.update)] { f(update); });
    }
    finish_front(keys[next], documents_.at(keys[next]));
    put_back(next + 1);
    return;
  }
  // Refused as a whole, or failed on the way while the server answers: nobody can tell
  // which write is at fault, so each is tried in a request of its own. A failure on the
  // way counts as a try of each, so that no write is sent more than kMostTries times.
  for (size_t i = next; i < count; ++i) {
    jobs[i]->alone = true;
    if (result.failed == db_bulk_result::failure::transport) ++jobs[i]->failed_tries;
  }
  put_back(next);
}

// With a running worker, true only means that the write was queued, and a refusal comes later
// through on_refused. Without one the write is done here, the result tells whether it succeeded,
// and on_refused is not called.
bool write_through(db_base& db, const std::string& key, db_worker::write w, db_worker::refused_fn on_refused) {
  if (db_worker* worker = db.get_worker(); worker && worker->is_running()) {
    worker->post(key, std::move(w), std::move(on_refused));
    return true;
  }
  return db.write_one(w).empty();
}

// done may run later from pump or, without a running worker, before this function returns, so
// callers must be ready for both. The key is built from the query: the read follows a document's
// earlier writes only if they were posted under the same bytes.
void read_later(db_base& db, const std::string& collection, const bson_doc& query, std::optional<bson_doc> fields,
                db_worker::read_fn done) {
  if (db_worker* worker = db.get_worker(); worker && worker->is_running()) {
    worker->read(db_worker::document_key(collection, query), collection, query, std::move(fields), std::move(done));
    return;
  }
  bson_doc found;
  const bool ok = db.read_one(collection, query, &found, fields ? &*fields : nullptr);
  if (done) done(ok, found);
}

void read_sorted_later(db_base& db, const std::string& collection, const bson_doc& query, const bson_doc& sort,
                       int limit, db_worker::read_many_fn done, std::optional<bson_doc> fields) {
  if (db_worker* worker = db.get_worker(); worker && worker->is_running()) {
    worker->read_sorted(collection, query, sort, limit, std::move(done), std::move(fields));
    return;
  }
  std::vector<bson_doc> found;
  const bool ok = db.read_many(found, collection, query, fields ? &*fields : nullptr, limit, 0, &sort);
  // On failure done receives an empty list, as it does from the worker, so only ok tells a failed
  // read from one that matched nothing.
  if (done) done(ok, ok ? std::move(found) : std::vector<bson_doc>());
}

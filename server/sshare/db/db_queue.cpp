#include "sshare/db/db_queue.h"

#include <chrono>
#include <unordered_map>
#include <vector>

#include "sshare/frame/logger.h"

namespace {

// An idle turn lasts at least this long.
constexpr auto kMinTurn = std::chrono::milliseconds(100);

// The insert documents of one drain for one collection, in queue order.
struct collection_batch {
  const std::string* collection;
  std::vector<bson_doc> documents;
};

boost::shared_ptr<db_buf> make_buf(uint16_t type, bool is_update) {
  boost::shared_ptr<db_buf> buf = db_buf::create();
  if (buf) {
    buf->type = type;
    buf->is_update = is_update;
  }
  return buf;
}

}  // namespace

db_queue::db_queue(double drain_interval)
    : drain_interval_(drain_interval), queue_(kQueueCapacity), worker_([this] { run(); }) {}

db_queue::~db_queue() {
  stop_worker();
  running_ = false;
  boost::shared_ptr<db_buf> left;
  while (queue_.pop(left)) left.reset();
}

void db_queue::stop_worker() {
  {
    // Under the lock, so that the worker cannot miss the wake between its check and its wait.
    std::lock_guard<std::mutex> lock(drain_mutex_);
    stop_ = true;
  }
  wake_cv_.notify_one();
  if (worker_.joinable()) worker_.join();
}

void db_queue::close() {
  stop_worker();
  db_base::close();
}

void db_queue::offer(const boost::shared_ptr<db_buf>& buf) {
  // A full ring refuses the push; the buffer returns to its pool with the last reference.
  if (buf) (void)queue_.push(buf);
}

void db_queue::push_insert(uint16_t type, const bson_doc& doc) {
  auto buf = make_buf(type, false);
  if (buf) buf->document = doc;
  offer(buf);
}

void db_queue::push_insert_ns(const std::string& collection, const bson_doc& doc) {
  auto buf = make_buf(0, false);
  if (buf) {
    buf->collection = &collection;
    buf->document = doc;
  }
  offer(buf);
}

void db_queue::push_update(uint16_t type, const bson_doc& query, const bson_doc& update) {
  auto buf = make_buf(type, true);
  if (buf) {
    buf->query = query;
    buf->document = update;
  }
  offer(buf);
}

void db_queue::push_update_tbl(uint16_t type, const bson_doc& query, const bson_doc& update,
                               const char* const* name_table) {
  auto buf = make_buf(type, true);
  if (buf) {
    buf->query = query;
    buf->document = update;
    buf->name_table = name_table;
  }
  offer(buf);
}

void db_queue::push_update_ns(const std::string& collection, const bson_doc& query, const bson_doc& update) {
  auto buf = make_buf(0, true);
  if (buf) {
    buf->collection = &collection;
    buf->query = query;
    buf->document = update;
  }
  offer(buf);
}

void db_queue::run() {
  using clock = std::chrono::steady_clock;
  double last_turn = 0.0;
  double waited = 0.0;
  while (running_) {
    const auto started = clock::now();
    waited += last_turn;
    const bool stopping = stop_;
    const uint64_t asked = drains_asked_.load();
    if (waited > drain_interval_ || stopping || asked != drains_done_) {
      waited = 0.0;
      if (!queue_.empty()) drain(stopping);
      answer_drains(asked, stopping);
      if (stopping) return;
    }
    // The rest of a short turn is spent waiting, cut short by a stop or a drain request.
    {
      std::unique_lock<std::mutex> lock(drain_mutex_);
      wake_cv_.wait_until(lock, started + kMinTurn, [&] { return stop_ || drains_asked_.load() != drains_done_; });
    }
    last_turn = std::chrono::duration<double>(clock::now() - started).count();
  }
}

void db_queue::answer_drains(uint64_t asked, bool stopping) {
  {
    std::lock_guard<std::mutex> lock(drain_mutex_);
    drains_done_ = asked;
    worker_done_ = stopping;
  }
  drain_done_cv_.notify_all();
}

void db_queue::drain_and_wait() {
  std::unique_lock<std::mutex> lock(drain_mutex_);
  if (worker_done_ || !worker_.joinable()) return;
  const uint64_t ticket = ++drains_asked_;
  wake_cv_.notify_one();
  drain_done_cv_.wait(lock, [&] { return drains_done_ >= ticket || worker_done_; });
}

void db_queue::drain(bool final) {
  std::vector<boost::shared_ptr<db_buf>> inserts;
  std::vector<boost::shared_ptr<db_buf>> updates;
  boost::shared_ptr<db_buf> buf;
  while (queue_.pop(buf)) {
    (buf->is_update ? updates : inserts).push_back(buf);
    buf.reset();
  }
  // Each collection's inserts go out as one ordered batch, collections in the order of
  // their first record. Results are not looked at: a failed write has been logged by
  // db_base and is lost.
  std::vector<collection_batch> batches;
  std::unordered_map<std::string, std::size_t> batch_of;
  for (const auto& b : inserts) {
    const std::string* collection = b->type != 0 ? &collection_by_type(b->type) : b->collection;
    if (!collection) continue;
    auto [at, added] = batch_of.emplace(*collection, batches.size());
    if (added) batches.push_back({collection, {}});
    batches[at->second].documents.push_back(std::move(b->document));
  }
  // The final drain tries no more once the server is out of reach, so that a stalled
  // server costs the stop one time-out: what is left is logged as not written.
  bool unreachable = false;
  auto gone = [&] { return final && !get_last_error().empty() && last_failure_was_transport(); };
  for (const collection_batch& batch : batches) {
    if (unreachable) {
      for (const bson_doc& d : batch.documents)
        get_logger()->errorFmt("db_queue: not written %s %s", batch.collection->c_str(), d.to_json().c_str());
      continue;
    }
    (void)insert_in_order(*batch.collection, batch.documents);
    unreachable = gone();
  }
  for (const auto& b : updates) {
    std::string table_name;
    const std::string* collection = b->collection;
    if (!collection && b->name_table) {
      table_name = b->name_table[b->type];
      collection = &table_name;
    }
    if (!collection) collection = &collection_by_type(b->type);
    if (unreachable) {
      get_logger()->errorFmt("db_queue: not written %s %s %s", collection->c_str(), b->query.to_json().c_str(),
                             b->document.to_json().c_str());
      continue;
    }
    (void)update(*collection, b->query, b->document, true, false);
    unreachable = gone();
  }
}

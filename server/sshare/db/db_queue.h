// Log write queue: a db_base whose writes never block the caller. The game thread queues
// an insert or an upsert (copied into a pooled db_buf) on a lock-free single-producer,
// single-consumer ring; one worker thread owned by the queue drains it about every five
// seconds and carries the writes out against MongoDB.
//
// Threads: exactly one producer thread (the game thread) may push; the worker is the only
// consumer. init and close are called on the game thread.
#pragma once

#include <boost/lockfree/spsc_queue.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "sshare/db/bson_doc.h"
#include "sshare/db/db_base.h"
#include "sshare/frame/enable_obj_pool.h"

// One queued write. The name table and the collection string are not owned: callers pass
// process-wide constants.
class db_buf : public EnableObjPool<db_buf, boost::mutex> {
 public:
  uint16_t type = 0;
  bool is_update = false;
  bson_doc query;
  bson_doc document;
  const char* const* name_table = nullptr;
  const std::string* collection = nullptr;
};

class db_queue : public db_base {
 public:
  // Entries the ring holds; one more push while it is full is dropped.
  static constexpr size_t kQueueCapacity = 0x7FFF;
  // Seconds between drains.
  static constexpr double kDrainInterval = 5.0;

  // Starts the worker, which drains every drain_interval seconds of its own clock.
  explicit db_queue(double drain_interval = kDrainInterval);
  // Stops and joins a worker that close did not stop, then releases what is still queued.
  ~db_queue() override;

  // Each push copies the documents into a pooled buffer and offers it to the ring; a full
  // ring drops the write without a trace. Never waits.
  void push_insert(uint16_t type, const bson_doc& doc);
  void push_insert_ns(const std::string& collection, const bson_doc& doc);
  void push_update(uint16_t type, const bson_doc& query, const bson_doc& update);
  // The collection is name_table[type]; the type must lie inside the caller's table.
  void push_update_tbl(uint16_t type, const bson_doc& query, const bson_doc& update, const char* const* name_table);
  void push_update_ns(const std::string& collection, const bson_doc& query, const bson_doc& update);

  // Stops the worker after its final drain, then closes the database. A second call
  // returns at once. The final drain stops trying after the first write that does not
  // reach the server and logs each write left ("db_queue: not written").
  void close() override;

  // Test seam: has the worker drain at once and waits until
  // that drain is done, so what was pushed before is written. Returns at once when the
  // worker has stopped. Producer thread only.
  void drain_and_wait();

  // The collection of a statistics type code; called by the worker.
  virtual const std::string& collection_by_type(uint16_t type) = 0;

 protected:
  // Stops and joins the worker (after its final drain). A derived class whose
  // collection_by_type uses its own members calls this in its destructor.
  void stop_worker();

 private:
  void offer(const boost::shared_ptr<db_buf>& buf);
  void answer_drains(uint64_t asked, bool stopping);
  void run();
  // final: the stop's drain, which gives up (logging what is left) once the server is
  // out of reach.
  void drain(bool final);

  // drain_and_wait's requests and the worker's answers.
  std::atomic<uint64_t> drains_asked_{0};
  uint64_t drains_done_ = 0;
  bool worker_done_ = false;
  std::mutex drain_mutex_;
  std::condition_variable drain_done_cv_;
  // Wakes the worker's idle wait: a stop or a drain request.
  std::condition_variable wake_cv_;

  std::atomic<bool> running_{true};
  std::atomic<bool> stop_{false};
  const double drain_interval_;
  boost::lockfree::spsc_queue<boost::shared_ptr<db_buf>> queue_;
  std::thread worker_;
};

/*
 * Runs Redis commands on one background thread in the order they were queued. A posted change
 * joins changes_, and run executes the front one with the mutex released, removing it only once it
 * reports success. A read travels the same queue as a change, and its answer goes to answers_
 * until pump runs it on the caller's thread. mutex_ guards both queues and the flags, while
 * client_ is used by run alone.
 */
#include "sshare/db/redis_worker.h"

#include <utility>

#include "sshare/frame/logger.h"

redis_worker::redis_worker(std::string host, uint16_t port, std::string password)
    : host_(std::move(host)), port_(port), password_(std::move(password)) {}

// Destroying a std::thread that is still joinable ends the process, so the join has to come first.
redis_worker::~redis_worker() { stop(); }

void redis_worker::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_) return;
  stopping_ = false;
  running_ = true;
  thread_ = std::thread([this] { run(); });
}

void redis_worker::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    stopping_ = true;
  }
  work_cv_.notify_all();
  // Joined with the mutex released, because run needs it to finish.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
  answers_.clear();
}

void redis_worker::post(std::string what, change_fn apply) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!running_ || stopping_ || changes_.size() >= kMaxWaiting) {
    lock.unlock();
    get_logger()->errorFmt("redis_worker: not sent %s", what.c_str());
    return;
  }
  changes_.push_back({std::move(what), std::move(apply)});
  lock.unlock();
  work_cv_.notify_one();
}

void redis_worker::read(std::string what, read_fn read) {
  // A read always counts as applied: a lost connection gives no answer and no second try.
  post(std::move(what), [this, read = std::move(read)](CRedisClient& client) {
    answer_fn answer = read(client);
    if (!answer) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(std::move(answer));
    return true;
  });
}

void redis_worker::pump() {
  std::deque<answer_fn> ready;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapped out so that answers run unlocked: one may itself call post or read, which take the
    // mutex.
    ready.swap(answers_);
  }
  for (answer_fn& answer : ready) answer();
}

bool redis_worker::settle(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return settled_cv_.wait_for(lock, timeout, [&] { return changes_.empty() && !busy_; });
}

size_t redis_worker::waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return changes_.size() + (busy_ ? 1 : 0);
}

void redis_worker::run() {
  // The first connection is made here, so that a server that is gone costs start nothing.
  (void)client_.connect(host_, port_, password_);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_cv_.wait(lock, [&] { return stopping_ || !changes_.empty(); });
    if (changes_.empty()) break;
    // The reference stays valid while unlocked: push_back on a deque moves no elements, and while
    // the thread runs only this loop removes them.
    change& next = changes_.front();
    busy_ = true;
    lock.unlock();
    bool applied = false;
    if (client_.isConnected() || client_.reconnect() == 0 || client_.isConnected()) applied = next.apply(client_);
    lock.lock();
    busy_ = false;
    if (applied) {
      changes_.pop_front();
      settled_cv_.notify_all();
      continue;
    }
    if (stopping_) {
      for (const change& left : changes_) get_logger()->errorFmt("redis_worker: not sent %s", left.what.c_str());
      changes_.clear();
      settled_cv_.notify_all();
      break;
    }
    // A new post does not shorten this pause, but stop does, and the front change then gets one
    // more try.
    work_cv_.wait_for(lock, kRetryPause, [&] { return stopping_; });
  }
}

// A bounded queue between coroutines: any number of producers that never
// wait (try_push) or one producer that waits while it is full (push), and one
// consumer (pop). Closing wakes both sides; items already queued are still
// handed out unless the close discards them. Thread-safe; waiters resume on
// their own executors.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vyr {

template <class T>
class AsyncQueue {
 public:
  explicit AsyncQueue(std::size_t capacity) : capacity_(capacity) {}
  AsyncQueue(const AsyncQueue&) = delete;
  AsyncQueue& operator=(const AsyncQueue&) = delete;

  // Queues the item without waiting; false when the queue is full or closed.
  [[nodiscard]] bool try_push(T item) {
    std::function<void()> wake;
    {
      std::lock_guard lock(mutex_);
      if (closed_ || items_.size() >= capacity_) return false;
      items_.push_back(std::move(item));
      wake = std::exchange(pop_waiter_, nullptr);
    }
    if (wake) wake();
    return true;
  }

  // Queues the item, waiting while the queue is full; false when it is closed.
  boost::asio::awaitable<bool> push(T item) {
    for (;;) {
      std::function<void()> wake;
      bool queued = false;
      {
        std::lock_guard lock(mutex_);
        if (closed_) co_return false;
        if (items_.size() < capacity_) {
          items_.push_back(std::move(item));
          wake = std::exchange(pop_waiter_, nullptr);
          queued = true;
        }
      }
      if (queued) {
        if (wake) wake();
        co_return true;
      }
      co_await wait_on(push_waiter_, [this] { return closed_ || items_.size() < capacity_; });
    }
  }

  // The next item; nothing once the queue is closed and empty.
  boost::asio::awaitable<std::optional<T>> pop() {
    for (;;) {
      std::function<void()> wake;
      std::optional<T> item;
      {
        std::lock_guard lock(mutex_);
        if (!items_.empty()) {
          item = std::move(items_.front());
          items_.pop_front();
          wake = std::exchange(push_waiter_, nullptr);
        } else if (closed_) {
          co_return std::nullopt;
        }
      }
      if (item) {
        if (wake) wake();
        co_return item;
      }
      co_await wait_on(pop_waiter_, [this] { return closed_ || !items_.empty(); });
    }
  }

  // Refuses further items and wakes every waiter; with `discard` the items
  // still queued are dropped as well.
  void close(bool discard = false) {
    std::function<void()> wake_pop;
    std::function<void()> wake_push;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      if (discard) items_.clear();
      wake_pop = std::exchange(pop_waiter_, nullptr);
      wake_push = std::exchange(push_waiter_, nullptr);
    }
    if (wake_pop) wake_pop();
    if (wake_push) wake_push();
  }

  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

 private:
  // Suspends until `ready` holds (checked under the lock when the wait is
  // registered, so no wake-up is lost) or a waker runs.
  template <class Ready>
  boost::asio::awaitable<void> wait_on(std::function<void()>& slot, Ready ready) {
    auto register_wait = [this, &slot, ready](auto handler) {
      auto shared = std::make_shared<decltype(handler)>(std::move(handler));
      auto resume = [shared] {
        auto executor = boost::asio::get_associated_executor(*shared);
        boost::asio::post(executor, [shared]() mutable { std::move (*shared)(); });
      };
      std::unique_lock lock(mutex_);
      if (ready()) {
        lock.unlock();
        resume();
        return;
      }
      slot = std::move(resume);
    };
    co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(std::move(register_wait),
                                                                                      boost::asio::use_awaitable);
  }

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<T> items_;
  bool closed_ = false;
  std::function<void()> pop_waiter_;
  std::function<void()> push_waiter_;
};

}  // namespace vyr

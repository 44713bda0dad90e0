// Process-wide values of the web service: set-once cells that start-up fills before the
// listener opens, and lazily built holders that the first user builds. Neither is ever
// replaced, and reads take no lock once the value is there.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace portico {

// A cell written at most once. Any thread may call set() and get(); a reader on another
// thread sees a fully built value once has_value() is true.
template <typename T>
class OnceCell {
 public:
  // Stores `value` when the cell is empty; keeps the old value and returns false otherwise.
  bool set(T value) {
    bool stored = false;
    std::call_once(once_, [&] {
      value_.emplace(std::move(value));
      ready_.store(true, std::memory_order_release);
      stored = true;
    });
    return stored;
  }
  bool has_value() const { return ready_.load(std::memory_order_acquire); }
  // Requires has_value(); throws std::logic_error otherwise (a programming error).
  const T& get() const {
    if (!has_value()) throw std::logic_error("process-wide cell read before it was set");
    return *value_;
  }

 private:
  std::once_flag once_;
  std::atomic<bool> ready_{false};
  std::optional<T> value_;
};

// A value built on first access by its builder. Concurrent first accesses wait for the one
// build; a builder that throws leaves the holder unbuilt for good, and every later access
// throws the same error again without another attempt.
template <typename T>
class Lazy {
 public:
  explicit Lazy(std::function<std::shared_ptr<T>()> builder) : builder_(std::move(builder)) {}
  T& get() {
    std::call_once(once_, [this] {
      try {
        value_ = builder_();
      } catch (...) {
        failure_ = std::current_exception();
      }
    });
    if (failure_) std::rethrow_exception(failure_);
    return *value_;
  }

 private:
  std::function<std::shared_ptr<T>()> builder_;
  std::once_flag once_;
  std::shared_ptr<T> value_;
  std::exception_ptr failure_;
};

}  // namespace portico

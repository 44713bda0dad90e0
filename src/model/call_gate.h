// Bounds on the blocking calls each database may have running at once, so that a database
// that stops answering holds at most its own share of the blocking pool and the routes of
// the other database keep their threads. A call past the bound waits for a slot without a
// thread, up to the gate's waiting limit, and then fails as a database failure. Start-up
// configures SQL_GATE and MONGO_GATE before the listener starts; any request task then
// enters them, from any thread, and a blocking job may take a free slot without waiting.
#pragma once

#include <utility>  // before asio: its awaitable header needs std::exchange

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "blocking_call.h"
#include "model/sql_error.h"
#include "result.h"
#include "runtime.h"

namespace portico::model {

class CallGate {
 public:
  explicit CallGate(std::string name) : name_(std::move(name)) {}
  CallGate(const CallGate&) = delete;
  CallGate& operator=(const CallGate&) = delete;

  // Lets at most `limit` (above 0) calls in at once; a later one waits up to `wait`. Call
  // once, before the first enter(); an unconfigured gate lets every call in.
  void configure(std::size_t limit, std::chrono::milliseconds wait);

  // A place in the gate, given back when destroyed. Move-only.
  class Slot {
   public:
    explicit Slot(CallGate* gate) : gate_(gate) {}
    Slot(Slot&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
    Slot& operator=(Slot&&) = delete;
    ~Slot();

   private:
    CallGate* gate_;
  };

  // A slot, or nothing when none came free within the waiting limit. A free slot is taken
  // at once, on the caller's thread; a waiting caller resumes on its own executor, which
  // should run one handler at a time (a worker's context, a strand): on one that does not,
  // a slot handed over just as the wait starts is only taken at the waiting limit.
  boost::asio::awaitable<std::optional<Slot>> enter();
  // A free slot, or nothing when all are taken; never waits. Any thread.
  std::optional<Slot> try_enter();

  // "<name>: too many calls waiting for the database" (the failure of a refused call).
  std::string busy_text() const;

 private:
  struct Waiter {
    explicit Waiter(const boost::asio::any_io_executor& executor) : timer(executor) {}
    boost::asio::steady_timer timer;  // on the waiting caller's executor
    bool granted = false;             // under mutex_
  };
  void leave();

  const std::string name_;
  bool configured_ = false;
  std::size_t limit_ = 0;
  std::chrono::milliseconds wait_{0};
  std::mutex mutex_;
  // Under mutex_: a slot given back while callers wait passes to the longest waiter, so
  // waiters exist only while every slot is in use.
  std::size_t in_use_ = 0;
  std::deque<std::shared_ptr<Waiter>> waiters_;
};

extern CallGate SQL_GATE;    // both SQL Server pools
extern CallGate MONGO_GATE;  // MONGO_CLIENT

namespace detail {
template <class R>
struct GateRefusal;
template <class T>
struct GateRefusal<Result<T>> {
  static Result<T> make(std::string text) { return Error{std::move(text), ErrorCode::Database}; }
};
template <>
struct GateRefusal<Status> {
  static Status make(std::string text) { return Error{std::move(text), ErrorCode::Database}; }
};
template <class T>
struct GateRefusal<SqlResult<T>> {
  static SqlResult<T> make(std::string text) { return SqlError{SqlErrorKind::PoolTimeout, std::move(text)}; }
};
}  // namespace detail

// Runs fn on `pool` once `gate` lets it in; a refused call yields the database failure of
// fn's result type (Result<T>: ErrorCode::Database; SqlResult<T>: PoolTimeout) without
// running fn. Callers hand in a named callable moved in, or call it from a plain function
// that builds the callable (as the SQL pool's async forms do).
template <class F>
boost::asio::awaitable<std::invoke_result_t<F>> run_gated(CallGate& gate, boost::asio::thread_pool& pool, F fn) {
  using R = std::invoke_result_t<F>;
  auto slot = co_await gate.enter();
  if (!slot) co_return detail::GateRefusal<R>::make(gate.busy_text());
  co_return co_await run_blocking(pool, std::move(fn));
}

// A blocking MongoDB call (fn) on the runtime's blocking pool through MONGO_GATE. Name
// the callable first and move it in: g++ 12 frees a lambda written inside a co_await
// expression twice, even when the callee is a plain function like this one.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F>> run_mongo(F fn) {
  return run_gated(MONGO_GATE, runtime().blocking(), std::move(fn));
}

}  // namespace portico::model

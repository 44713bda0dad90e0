// run_blocking: runs a blocking function on a thread pool and awaits its result from a
// coroutine, which resumes on its own executor. Lets the HTTP workers wait for a
// database without blocking. Callable from any coroutine on any executor.
#pragma once

#include <utility>  // before asio: its awaitable.hpp uses std::exchange

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace portico {

namespace blocking_detail {

template <class F>
using Stored = std::conditional_t<std::is_void_v<std::invoke_result_t<F>>, bool, std::invoke_result_t<F>>;

// The initiation: owns fn until it runs on the pool, then posts the outcome back to the
// awaiting coroutine's executor.
template <class F>
struct BlockingCall {
  boost::asio::thread_pool& pool;
  F fn;

  template <class Handler>
  void operator()(Handler handler) && {
    auto resume_on = boost::asio::prefer(boost::asio::get_associated_executor(handler),
                                         boost::asio::execution::outstanding_work.tracked);
    boost::asio::post(pool, [handler = std::move(handler), f = std::move(fn), resume_on]() mutable {
      std::exception_ptr failure;
      std::optional<Stored<F>> result;
      try {
        if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
          f();
          result.emplace(true);
        } else {
          result.emplace(f());
        }
      } catch (...) {
        failure = std::current_exception();
      }
      boost::asio::post(resume_on, [handler = std::move(handler), failure, result = std::move(result)]() mutable {
        handler(failure, std::move(result));
      });
    });
  }
};

template <class R, class S>
boost::asio::awaitable<R> unwrap(boost::asio::awaitable<std::optional<S>> pending) {
  std::optional<S> result = co_await std::move(pending);
  if constexpr (!std::is_void_v<R>) co_return std::move(*result);
}

}  // namespace blocking_detail

// Posts fn to `pool` and completes with fn's result. An exception thrown by fn is
// rethrown in the awaiting coroutine. fn must be movable; it runs exactly once.
//
// A plain function on purpose: g++ 12 destroys a temporary passed by value to a
// coroutine inside a co_await expression twice, and callers write
// `co_await run_blocking(pool, [x] {...})`. Here fn is moved into the initiation before
// any coroutine frame exists, so no coroutine ever takes it as a parameter.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F>> run_blocking(boost::asio::thread_pool& pool, F fn) {
  using S = blocking_detail::Stored<F>;
  return blocking_detail::unwrap<std::invoke_result_t<F>, S>(
      boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(std::exception_ptr, std::optional<S>)>(
          blocking_detail::BlockingCall<F>{pool, std::move(fn)}, boost::asio::use_awaitable));
}

}  // namespace portico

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

// Posts fn to `pool` and completes with fn's result. An exception thrown by fn is
// rethrown in the awaiting coroutine. fn must be movable; it runs exactly once.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F>> run_blocking(boost::asio::thread_pool& pool, F fn) {
  using R = std::invoke_result_t<F>;
  using Stored = std::conditional_t<std::is_void_v<R>, bool, R>;
  auto initiate = [&pool](auto handler, F f) {
    auto resume_on = boost::asio::prefer(boost::asio::get_associated_executor(handler),
                                         boost::asio::execution::outstanding_work.tracked);
    boost::asio::post(pool, [handler = std::move(handler), f = std::move(f), resume_on]() mutable {
      std::exception_ptr failure;
      std::optional<Stored> result;
      try {
        if constexpr (std::is_void_v<R>) {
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
  };
  std::optional<Stored> result =
      co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&,
                                           void(std::exception_ptr, std::optional<Stored>)>(
          std::move(initiate), boost::asio::use_awaitable, std::move(fn));
  if constexpr (!std::is_void_v<R>) co_return std::move(*result);
}

}  // namespace portico

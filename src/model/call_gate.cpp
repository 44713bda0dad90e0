#include "model/call_gate.h"

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace portico::model {

namespace asio = boost::asio;

CallGate SQL_GATE("SQL Server");
CallGate MONGO_GATE("MongoDB");

void CallGate::configure(std::size_t limit, std::chrono::milliseconds wait) {
  limit_ = std::max<std::size_t>(limit, 1);
  wait_ = wait;
  configured_ = true;
}

CallGate::Slot::~Slot() {
  if (gate_) gate_->leave();
}

std::string CallGate::busy_text() const { return name_ + ": too many calls waiting for the database"; }

std::optional<CallGate::Slot> CallGate::try_enter() {
  if (!configured_) return Slot(nullptr);
  std::lock_guard lock(mutex_);
  if (in_use_ >= limit_) return std::nullopt;
  ++in_use_;
  return Slot(this);
}

asio::awaitable<std::optional<CallGate::Slot>> CallGate::enter() {
  if (auto slot = try_enter()) co_return std::move(slot);
  auto waiter = std::make_shared<Waiter>(co_await asio::this_coro::executor);
  waiter->timer.expires_after(wait_);
  bool granted = false;
  {
    std::lock_guard lock(mutex_);
    // A slot may have come back since try_enter.
    if (in_use_ < limit_) {
      ++in_use_;
      granted = true;
    } else {
      waiters_.push_back(waiter);
    }
  }
  if (!granted) {
    boost::system::error_code woken;  // cancelled: a slot was handed over
    co_await waiter->timer.async_wait(asio::redirect_error(asio::use_awaitable, woken));
    std::lock_guard lock(mutex_);
    granted = waiter->granted;
    if (!granted) waiters_.erase(std::find(waiters_.begin(), waiters_.end(), waiter));
  }
  if (!granted) co_return std::nullopt;
  co_return Slot(this);
}

void CallGate::leave() {
  std::shared_ptr<Waiter> next;
  {
    std::lock_guard lock(mutex_);
    if (waiters_.empty()) {
      --in_use_;
      return;
    }
    // The slot passes to the longest waiter.
    next = std::move(waiters_.front());
    waiters_.pop_front();
    next->granted = true;
  }
  // The timer is the waiter's: it is woken on the waiter's executor. A waiter that timed
  // out meanwhile finds the grant when it takes the lock.
  asio::post(next->timer.get_executor(), [next] { next->timer.cancel(); });
}

}  // namespace portico::model

#include "model/call_gate.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace portico::model {

namespace asio = boost::asio;

CallGate SQL_GATE("SQL Server");
CallGate MONGO_GATE("MongoDB");

void CallGate::configure(const asio::any_io_executor& executor, std::size_t limit, std::chrono::milliseconds wait) {
  strand_.emplace(asio::make_strand(executor));
  limit_ = std::max<std::size_t>(limit, 1);
  wait_ = wait;
}

CallGate::Slot::~Slot() {
  if (gate_) gate_->leave();
}

std::string CallGate::busy_text() const { return name_ + ": too many calls waiting for the database"; }

asio::awaitable<std::optional<CallGate::Slot>> CallGate::enter() {
  if (!strand_) co_return Slot(nullptr);
  bool entered = co_await asio::co_spawn(*strand_, wait_on_strand(), asio::use_awaitable);
  if (!entered) co_return std::nullopt;
  co_return Slot(this);
}

// Runs on the strand, as leave() does, so a slot handed over before the wait starts is
// not missed and the waiters need no lock.
asio::awaitable<bool> CallGate::wait_on_strand() {
  if (in_use_ < limit_) {
    ++in_use_;
    co_return true;
  }
  auto waiter = std::make_shared<Waiter>(*strand_);
  waiter->timer.expires_after(wait_);
  waiters_.push_back(waiter);
  boost::system::error_code woken;  // cancelled: a slot was handed over
  co_await waiter->timer.async_wait(asio::redirect_error(asio::use_awaitable, woken));
  if (waiter->granted) co_return true;
  waiters_.erase(std::find(waiters_.begin(), waiters_.end(), waiter));
  co_return false;
}

void CallGate::leave() {
  asio::post(*strand_, [this] {
    if (waiters_.empty()) {
      --in_use_;
      return;
    }
    // The slot passes to the longest waiter.
    auto next = std::move(waiters_.front());
    waiters_.pop_front();
    next->granted = true;
    next->timer.cancel();
  });
}

}  // namespace portico::model

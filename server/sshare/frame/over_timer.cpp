/*
 * Turns elapsed seconds into callbacks: a timer runs its callback past an interval, and a state
 * machine applies the pending state before ticking it.
 */
#include "sshare/frame/over_timer.h"

void OverTimer::update(double dt) {
  if (!active_) return;
  elapsed_ += dt;
  if (!(elapsed_ > interval_)) return;
  // Runs before the flags are settled, so a stop() inside a repeating callback holds, while a
  // start() inside a one-shot one is undone below.
  if (callback_) callback_(this);
  if (repeat_) {
    // The excess is dropped: with interval 1.0, a dt of 2.5 runs the callback once.
    elapsed_ = 0.0;
  } else {
    active_ = false;
  }
}

bool StateMachine::addState(int state, const EnterCallback& enter, const TickCallback& tick) {
  addEnterCallback(state, enter);
  addTickCallback(state, tick);
  return true;
}

bool StateMachine::addEnterCallback(int state, const EnterCallback& callback) {
  enter_callbacks_[state].push_back(callback);
  return true;
}

bool StateMachine::addTickCallback(int state, const TickCallback& callback) {
  tick_callbacks_[state].push_back(callback);
  return true;
}

void StateMachine::clearCallbacks() {
  enter_callbacks_.clear();
  tick_callbacks_.clear();
}

void StateMachine::switchState() {
  if (next_ == current_) return;
  // Stored before the callbacks run, so a state they request waits for the next switchState.
  current_ = next_;
  fireEnter(current_);
}

void StateMachine::fireEnter(int state) {
  auto found = enter_callbacks_.find(state);
  if (found == enter_callbacks_.end()) return;
  // Index walk: a callback may register further callbacks for the same state.
  for (std::size_t i = 0; i < found->second.size(); ++i) {
    // Copied because a registration during the call may reallocate the vector.
    EnterCallback callback = found->second[i];
    if (callback) callback();
  }
}

void StateMachine::fireTick(int state, double dt) {
  auto found = tick_callbacks_.find(state);
  if (found == tick_callbacks_.end()) return;
  for (std::size_t i = 0; i < found->second.size(); ++i) {
    TickCallback callback = found->second[i];
    if (callback) callback(dt);
  }
}

void StateMachine::update(double dt) {
  switchState();
  fireTick(current_, dt);
}

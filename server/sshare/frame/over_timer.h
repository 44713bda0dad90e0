// OverTimer (an interval timer) and StateMachine (phases with enter and tick callbacks),
// both driven by a game system's heartbeat with the elapsed seconds. Game thread only.
#pragma once

#include <boost/function.hpp>

#include <map>
#include <vector>

class OverTimer {
 public:
  using Callback = boost::function<void(OverTimer*)>;

  void setInterval(double seconds) { interval_ = seconds; }
  double getInterval() const { return interval_; }
  void setCallback(const Callback& callback) { callback_ = callback; }
  void start() { active_ = true; }
  void stop() { active_ = false; }
  bool isActive() const { return active_; }
  bool isStopped() const { return !active_; }
  void setRepeat(bool repeat) { repeat_ = repeat; }
  bool isRepeat() const { return repeat_; }
  void resetElapsed() { elapsed_ = 0.0; }
  void setUserData(int value) { user_data_ = value; }
  int getUserData() const { return user_data_; }
  void setUserData2(int value) { user_data2_ = value; }

  // While active, accumulates dt; once the total exceeds the interval, runs the callback,
  // then restarts from 0 (repeat) or deactivates.
  void update(double dt);

 private:
  double elapsed_ = 0.0;
  double interval_ = 0.0;
  Callback callback_;
  int user_data_ = 0;
  bool active_ = false;
  bool repeat_ = true;
  int user_data2_ = 0;
};

class StateMachine {
 public:
  using EnterCallback = boost::function<void()>;
  using TickCallback = boost::function<void(double)>;

  // Sets both states without running any callback.
  void init(int current, int next) {
    current_ = current;
    next_ = next;
  }
  // Applied by the next switchState or update.
  void setNextState(int state) { next_ = state; }

  bool addState(int state, const EnterCallback& enter, const TickCallback& tick);
  bool addEnterCallback(int state, const EnterCallback& callback);
  bool addTickCallback(int state, const TickCallback& callback);
  void clearCallbacks();

  // Enters the next state (running its enter callbacks) when it differs from the current.
  void switchState();
  void fireEnter(int state);
  void fireTick(int state, double dt);
  // switchState, then the current state's tick callbacks.
  void update(double dt);

 private:
  int current_ = -1;
  int next_ = -1;
  std::map<int, std::vector<EnterCallback>> enter_callbacks_;
  std::map<int, std::vector<TickCallback>> tick_callbacks_;
};

/*
 * Checks a timer that is advanced by hand through update and a small state machine driven the same
 * way. No real time passes: each update hands in its own time step, so the updates on which
 * something happens can be stated exactly. The timer tests record the step of each firing, the
 * state tests record the order of callbacks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sshare/frame/over_timer.h"

namespace {

// Runs `steps` updates of `dt` on a started timer and returns the updates (1-based) on
// which it fired.
std::vector<int> firings(OverTimer& timer, double dt, int steps) {
  std::vector<int> fired;
  int step = 0;
  // The callback refers to fired and step by reference, and both end with this function. The timer
  // must not be updated afterwards unless it gets another callback.
  timer.setCallback([&](OverTimer*) { fired.push_back(step); });
  for (step = 1; step <= steps; ++step) timer.update(dt);
  return fired;
}

TEST(OverTimer, Cadence) {
  struct Case {
    const char* name;
    double interval, dt;
    bool repeat;
    int steps;
    std::vector<int> fired;
  } cases[] = {
      {"90 in steps of 30 fires after 120 and restarts", 90, 30, true, 8, {4, 8}},
      {"interval 0 fires on every positive dt", 0, 0.1, true, 3, {1, 2, 3}},
      {"interval 0 never fires on dt 0", 0, 0, true, 3, {}},
      {"one-shot fires once", 1, 1.5, false, 4, {1}},
  };
  // The elapsed time has to exceed the interval, not just reach it: with 90 and steps of 30 the
  // third update gives 90 and does nothing, the fourth gives 120 and fires. Counting then starts
  // at 0 again, so the next firing is on step 8.
  for (const Case& c : cases) {
    OverTimer timer;
    timer.setInterval(c.interval);
    timer.setRepeat(c.repeat);
    timer.start();
    EXPECT_EQ(firings(timer, c.dt, c.steps), c.fired) << c.name;
  }
}

TEST(OverTimer, StopKeepsElapsedAndEmptyCallbackStillRestarts) {
  OverTimer timer;
  timer.setInterval(10);
  timer.update(100);
  EXPECT_TRUE(timer.isStopped()) << "inactive at construction";
  timer.start();
  timer.update(6);
  timer.stop();
  // Time passed in while the timer is stopped is not counted, so the elapsed 6 stays as it was.
  timer.update(100);
  timer.start();
  std::vector<int> fired = firings(timer, 5, 1);
  EXPECT_EQ(fired, std::vector<int>{1}) << "6 + 5 > 10 after the pause";

  OverTimer silent;
  silent.setInterval(1);
  silent.setRepeat(false);
  silent.start();
  // Without a callback the timer still expires, and as a one-shot it becomes inactive.
  silent.update(2);
  EXPECT_FALSE(silent.isActive());
}

class StateMachineTest : public ::testing::Test {
 protected:
  // Adds a state whose enter and tick callbacks write to the log, so log_ shows their order.
  void add(int state) {
    machine_.addState(
        state, [this, state] { log_.push_back("enter" + std::to_string(state)); },
        [this, state](double) { log_.push_back("tick" + std::to_string(state)); });
  }
  StateMachine machine_;
  std::vector<std::string> log_;
};

TEST_F(StateMachineTest, InitRunsNoEnterAndSameStateIsNotReentered) {
  add(0);
  machine_.init(0, 0);
  machine_.update(1);
  machine_.setNextState(0);
  machine_.update(1);
  EXPECT_EQ(log_, (std::vector<std::string>{"tick0", "tick0"}));
}

TEST_F(StateMachineTest, EnterBeforeTicksAndOneSwitchPerUpdate) {
  add(0);
  add(1);
  // Comes in addition to the enter callback from add, which still logs. Its request for state 0
  // arrives in the middle of an update and waits: tick1 runs first, and the next update enters 0.
  machine_.addEnterCallback(1, [this] { machine_.setNextState(0); });
  // An empty tick callback is accepted and skipped.
  machine_.addTickCallback(1, StateMachine::TickCallback());
  machine_.setNextState(0);
  machine_.update(1);  // from -1: enter 0
  machine_.setNextState(1);
  machine_.update(1);  // enter 1, whose callback asks for 0: applied next update
  machine_.update(1);
  EXPECT_EQ(log_, (std::vector<std::string>{"enter0", "tick0", "enter1", "tick1", "enter0", "tick0"}));
}

}  // namespace

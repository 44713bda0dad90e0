// A timer of elapsed seconds on the steady clock (not processor time, which stands still
// while the thread waits). Used by the player's packet replay and the log writer.
// Any thread; one object per user.
#pragma once

#include <chrono>

namespace fish_space {

class stop_watch {
 public:
  stop_watch() : started_(std::chrono::steady_clock::now()) {}
  void restart() { started_ = std::chrono::steady_clock::now(); }
  // Seconds since construction or the last restart.
  double elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  }

 private:
  std::chrono::steady_clock::time_point started_;
};

}  // namespace fish_space

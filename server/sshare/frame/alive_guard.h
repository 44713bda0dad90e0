// What a deferred answer (a database read, a timer) checks before it touches the object
// that asked for it: the object holds an alive_guard, the answer a watch() of it, which
// has expired once the object is gone. A copy of the object gets a guard of its own.
#pragma once

#include <memory>

class alive_guard {
 public:
  alive_guard() = default;
  alive_guard(const alive_guard&) : alive_guard() {}
  alive_guard& operator=(const alive_guard&) { return *this; }

  std::weak_ptr<char> watch() const { return token_; }

 private:
  std::shared_ptr<char> token_ = std::make_shared<char>();
};

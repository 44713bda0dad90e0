// A CLOG that keeps every line with its level, for asserting on log texts.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "sshare/frame/logger.h"

namespace persist_test {

// Registers itself through set_logger while it lives, and stores each logged message as one
// string. The formatted methods go through keep, the two plain-text ones straight to add, and both
// paths end in lines_ under m_. Tests read the lines back as copies, so a message logged meanwhile
// can't disturb a comparison.
class capture_logger : public CLOG {
 public:
  capture_logger() { set_logger(this); }
  ~capture_logger() override { set_logger(nullptr); }

  void critFmt(const char* fmt, ...) override { va_list a; va_start(a, fmt); keep("C", fmt, a); va_end(a); }
  void errorFmt(const char* fmt, ...) override { va_list a; va_start(a, fmt); keep("E", fmt, a); va_end(a); }
  void warnFmt(const char* fmt, ...) override { va_list a; va_start(a, fmt); keep("W", fmt, a); va_end(a); }
  void infoFmt(const char* fmt, ...) override { va_list a; va_start(a, fmt); keep("I", fmt, a); va_end(a); }
  void debugFmt(const char* fmt, ...) override { va_list a; va_start(a, fmt); keep("D", fmt, a); va_end(a); }
  void errorStr(const std::string& t) override { add("E " + t); }
  void error(const char* t) override { add(std::string("E ") + t); }

  // Lines as "<level> <text>".
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> l(m_);
    return lines_;
  }
  void clear() {
    std::lock_guard<std::mutex> l(m_);
    lines_.clear();
  }
  bool has(const std::string& line) const {
    // Works on a copy: lines() takes m_ itself, and m_ is not recursive, so locking it here as
    // well would deadlock.
    const auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  bool has_prefix(const std::string& prefix) const {
    for (const std::string& l : lines()) {
      // rfind from position 0 can match only at the start, which makes this a prefix test.
      if (l.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

 private:
  void keep(const char* level, const char* fmt, va_list a) {
    // Longer messages are cut to 4095 bytes, as vsnprintf keeps one for the terminator.
    char buf[4096];
    vsnprintf(buf, sizeof buf, fmt, a);
    add(std::string(level) + " " + buf);
  }
  void add(std::string s) {
    std::lock_guard<std::mutex> l(m_);
    lines_.push_back(std::move(s));
  }
  mutable std::mutex m_;
  std::vector<std::string> lines_;
};

}  // namespace persist_test

/*
 * Feeds the process's log lines into an in-memory sink next to stderr, and answers the tests'
 * questions from that sink. Each query goes through capture(), whose first call builds the logger
 * and installs it. Logging threads append to the vector while tests read it, so both sides take
 * the sink's public mutex.
 */
#include "log_capture.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace agenttest {

namespace {

class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // A second lock beside the base sink's own, which is protected and so out of reach for the query
  // functions below.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<LogLine> lines;

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    {
      std::lock_guard lock(mutex);
      // The strings are copied because the message's name and payload are views that end with the
      // log call.
      lines.push_back({std::string(msg.logger_name.begin(), msg.logger_name.end()), msg.level,
                       std::string(msg.payload.begin(), msg.payload.end())});
    }
    changed.notify_all();
  }
  void flush_() override {}
};

std::shared_ptr<CaptureSink> capture() {
  static auto sink = [] {
    auto made = std::make_shared<CaptureSink>();
    auto console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    // Keeps debug lines off stderr; the logger's own level lets them through to the memory sink.
    console->set_level(spdlog::level::info);
    auto logger = std::make_shared<spdlog::logger>("", spdlog::sinks_init_list{made, console});
    logger->set_level(spdlog::level::debug);
    spdlog::set_default_logger(logger);
    return made;
  }();
  return sink;
}

// The value is of no interest: the initialiser exists to run capture() during start-up.
[[maybe_unused]] const bool installed = (capture(), true);

std::vector<LogLine> matching(const std::vector<LogLine>& lines, const std::string& target, const std::string& part) {
  std::vector<LogLine> out;
  for (const auto& line : lines)
    if (line.target == target && line.text.find(part) != std::string::npos) out.push_back(line);
  return out;
}

}  // namespace

std::vector<LogLine> log_lines(const std::string& target, const std::string& part) {
  auto sink = capture();
  std::lock_guard lock(sink->mutex);
  return matching(sink->lines, target, part);
}

bool wait_for_log(const std::string& target, const std::string& part, std::size_t count,
                  std::chrono::milliseconds limit) {
  auto sink = capture();
  std::unique_lock lock(sink->mutex);
  // The predicate is checked under the lock before the first wait, so lines captured earlier count
  // too.
  return sink->changed.wait_for(lock, limit, [&] { return matching(sink->lines, target, part).size() >= count; });
}

void clear_log() {
  auto sink = capture();
  std::lock_guard lock(sink->mutex);
  sink->lines.clear();
}

}  // namespace agenttest

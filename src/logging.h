// Logging and panic dumps of the web service. init_logging() installs two daily JSON-line
// files under the log folder ("portico.log.<UTC date>" for every target but "cache",
// "cache.log.<UTC date>" for the target "cache"), each written by its own writer thread from
// a bounded queue; a logging call formats on the calling thread and never waits for the disk.
// Fatal errors go through panic_hook, which logs, writes "panic_<secs>.dump" and prints it.
// Every function here may be called from any thread.
#pragma once

#include <spdlog/spdlog.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace portico {

inline constexpr std::size_t kLogQueueLines = 128000;
inline constexpr const char* kDefaultLogDir = "./logs";
inline constexpr const char* kServiceLogPrefix = "portico.log";
inline constexpr const char* kCacheLogPrefix = "cache.log";
inline constexpr const char* kCacheTarget = "cache";
inline constexpr int kFatalExitStatus = 101;

using LogClock = std::function<std::chrono::system_clock::time_point()>;

// Keeps the writer threads alive; on destruction they write what is queued and stop, and
// the facility is uninstalled (a later init_logging may install it again).
class LogGuards {
 public:
  virtual ~LogGuards() = default;
};

// Sets up both outputs in `dir` (created with its parents). Fails as a fatal error
// ("initializing rolling file appender failed") when the folder or a file cannot be made,
// or when the facility is installed already. `clock` picks the file date (tests).
[[nodiscard]] std::unique_ptr<LogGuards> init_logging(const std::string& dir = kDefaultLogDir,
                                                      LogClock clock = {});

// The logger of one target (such as "portico::config"); usable before init_logging, when
// its lines go nowhere. Level is fixed at info.
spdlog::logger& log_target(std::string_view target);

// One JSON line for an event, without the line feed (exposed for tests).
std::string format_log_line(const spdlog::details::log_msg& msg, std::string_view thread);

// Fatal errors ------------------------------------------------------------------------

struct PanicLocation {
  std::string file;
  unsigned line = 0;
  unsigned column = 0;
};

struct PanicInfo {
  std::optional<std::string> payload;  // the message when it is plain text
  std::string description;
  std::optional<PanicLocation> location;
};

// The error a fatal error throws after panic_hook has run; the frame catches it at the
// edge of a request task (closing the connection) or of start-up (exit status 101).
class FatalError : public std::exception {
 public:
  explicit FatalError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Logs the error line, writes "<log dir>/panic_<secs>.dump" and prints the dump on the
// standard output. Never fails.
void panic_hook(const PanicInfo& info);

// Runs panic_hook for `message` at the caller's location, then throws FatalError.
[[noreturn]] void fatal(const std::string& message,
                        std::source_location where = std::source_location::current());

// Installs panic_hook for exceptions that escape everything (std::terminate): the hook
// runs, queued log lines are flushed and the process exits with status 101.
void install_panic_hook();

// Waits until every line queued so far is in its file (the fatal exit path, which ends
// the process without unwinding to the guards' owner).
void flush_logging();

}  // namespace portico

#define PORTICO_LOG(level, target, ...)                                                  \
  do {                                                                                   \
    auto& portico_logger_ = ::portico::log_target(target);                               \
    if (portico_logger_.should_log(level))                                               \
      portico_logger_.log(::spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION}, level, \
                          __VA_ARGS__);                                                  \
  } while (0)
#define LOG_ERROR(target, ...) PORTICO_LOG(::spdlog::level::err, target, __VA_ARGS__)
#define LOG_WARN(target, ...) PORTICO_LOG(::spdlog::level::warn, target, __VA_ARGS__)
#define LOG_INFO(target, ...) PORTICO_LOG(::spdlog::level::info, target, __VA_ARGS__)
#define LOG_DEBUG(target, ...) PORTICO_LOG(::spdlog::level::debug, target, __VA_ARGS__)

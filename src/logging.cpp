/*
 * Turns spdlog events into JSON lines, carries them to disk and records fatal errors. A logger
 * hands its event to RoutingSink, which formats it on the calling thread and pushes it to one of
 * two FileOutput queues; that output's own thread empties the queue in batches and changes file at
 * UTC midnight. g_outputs_mutex separates logging calls from install and uninstall, and a line
 * logged while nothing is installed is dropped. panic_hook reads the same state but also works
 * without outputs, so a failure during set-up is still printed.
 */
#include "logging.h"

#include <execinfo.h>
#include <unistd.h>

#include <spdlog/sinks/sink.h>

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>

#include "json_text.h"
#include "runtime.h"

namespace portico {
namespace {

constexpr auto kTimestampOffset = std::chrono::hours(8);

std::string utc_date(std::chrono::system_clock::time_point t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// The result is strictly later than t: exactly 00:00 on 2 May gives 00:00 on 3 May, so a file
// opened at midnight lasts the whole day.
std::chrono::system_clock::time_point next_utc_midnight(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto day = floor<days>(t);
  return day + days(1);
}

// Shifts the time by eight hours and then formats it as if it were UTC. File dates are not
// shifted: an event at 20:00 UTC on 1 May reads 04:00 on 2 May but belongs to the file of 1 May.
std::string timestamp_utc8(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto shifted = t + kTimestampOffset;
  auto ms = duration_cast<milliseconds>(shifted.time_since_epoch()).count();
  // Rounds down for times before 1970 too, which keeps frac within 0 to 999: ms = -1 gives secs =
  // -1 and frac = 999.
  std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  int frac = static_cast<int>(ms - static_cast<long long>(secs) * 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
  return buf;
}

const char* level_text(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::critical:
    case spdlog::level::err: return "ERROR";
    case spdlog::level::warn: return "WARN";
    case spdlog::level::info: return "INFO";
    case spdlog::level::debug: return "DEBUG";
    default: return "TRACE";
  }
}

// One daily file written by its own thread from a bounded queue.
class FileOutput {
 public:
  FileOutput(std::string dir, std::string prefix, LogClock clock)
      : dir_(std::move(dir)), prefix_(std::move(prefix)), clock_(std::move(clock)) {
    // The first file is opened before the thread starts, so a failure throws with no thread to
    // join; init_logging turns the exception into a fatal error.
    if (!open(clock_())) throw std::runtime_error("initializing rolling file appender failed");
    writer_ = std::thread([this] { run(); });
  }
  ~FileOutput() {
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex so that the writer cannot miss the wake-up between testing its
      // condition and going to sleep. The join then lasts until the queue is written, and only
      // after that is the file closed.
      stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
    if (file_) std::fclose(file_);
  }

  void push(std::string line) {
    {
      std::lock_guard lock(mutex_);
      // A full queue drops the new line instead of making the caller wait. Lines the writer has
      // already taken out in its batch no longer count towards the limit.
      if (stopping_ || queue_.size() >= kLogQueueLines) return;
      queue_.push_back(std::move(line));
    }
    wake_.notify_one();
  }

  // Waits until every line queued so far is written.
  void drain() {
    std::unique_lock lock(mutex_);
    // The writer empties the queue before it writes, so an empty queue alone does not mean the
    // lines are in the file; writing_ covers the batch in hand. Lines pushed during the wait can
    // prolong it.
    drained_.wait(lock, [this] { return queue_.empty() && !writing_; });
  }

 private:
  bool open(std::chrono::system_clock::time_point now) {
    std::string path = dir_ + "/" + prefix_ + "." + utc_date(now);
    // The new file is opened before the old one is closed. On failure file_ and rollover_ stay as
    // they were, so writing goes on in the old file and the next line tries again. Append mode
    // lets a restart on the same day continue its file.
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f) return false;
    if (file_) std::fclose(file_);
    file_ = f;
    rollover_ = next_utc_midnight(now);
    return true;
  }

  void run() {
    set_thread_name("log_writer");
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Leaves only once the queue is empty, so lines accepted before the stop are still written.
      if (queue_.empty() && stopping_) break;
      std::deque<std::string> batch;
      // Taking the whole queue in one swap lets the disk work run without the mutex, so push never
      // waits for a write.
      batch.swap(queue_);
      writing_ = true;
      lock.unlock();
      for (auto& line : batch) write(line);
      // Flushed before writing_ is cleared, so the batch has left the stdio buffer by the time
      // drain returns.
      std::fflush(file_);
      lock.lock();
      writing_ = false;
      drained_.notify_all();
    }
    drained_.notify_all();
  }

  void write(const std::string& line) {
    // The file is chosen by the time of writing, not of the event: a line queued just before
    // midnight may land in the next day's file.
    auto now = clock_();
    if (now >= rollover_ && !open(now)) {
      std::cerr << "Couldn't create writer for logs: " << std::strerror(errno) << "\n";
    }
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
  }

  std::string dir_, prefix_;
  LogClock clock_;
  std::FILE* file_ = nullptr;
  std::chrono::system_clock::time_point rollover_;
  std::mutex mutex_;
  std::condition_variable wake_, drained_;
  std::deque<std::string> queue_;
  bool stopping_ = false;
  bool writing_ = false;
  std::thread writer_;
};

struct Outputs {
  std::unique_ptr<FileOutput> service;
  std::unique_ptr<FileOutput> cache;
};

// Guards g_outputs and the log folder's name. Logging calls share it, while install and uninstall
// take it exclusively.
std::shared_mutex g_outputs_mutex;
std::shared_ptr<Outputs> g_outputs;
std::string g_log_dir = kDefaultLogDir;

// The name is looked up once per thread and then reused, so a thread renamed after its first
// logged line keeps the old name in the log.
thread_local std::string t_thread_name_cache;
thread_local bool t_thread_name_known = false;

const std::string& current_thread_name() {
  if (!t_thread_name_known) {
    t_thread_name_cache = thread_name();
    t_thread_name_known = true;
  }
  return t_thread_name_cache;
}

// The one sink of every logger: routes by target to the installed outputs.
class RoutingSink final : public spdlog::sinks::sink {
 public:
  void log(const spdlog::details::log_msg& msg) override {
    // Held until the push is done, so the guards cannot destroy the outputs while a line is being
    // handed over.
    std::shared_lock lock(g_outputs_mutex);
    if (!g_outputs) return;
    bool cache = std::string_view(msg.logger_name.data(), msg.logger_name.size()) == kCacheTarget;
    auto& out = cache ? g_outputs->cache : g_outputs->service;
    out->push(format_log_line(msg, current_thread_name()));
  }
  // Flushing is left to the writer thread, which does it after each batch. The pattern and
  // formatter setters are empty because format_log_line fixes the layout.
  void flush() override {}
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}
};

// Loggers share this sink, and it looks up g_outputs on each event; a logger made before
// init_logging therefore starts to write once the outputs are installed.
std::shared_ptr<RoutingSink> routing_sink() {
  static auto sink = std::make_shared<RoutingSink>();
  return sink;
}

class InstalledGuards final : public LogGuards {
 public:
  ~InstalledGuards() override {
    // Declared outside the locked block so that the outputs are destroyed after the lock is
    // released: the writers may take a while to finish, and other threads' logging calls meanwhile
    // find g_outputs null and return.
    std::shared_ptr<Outputs> outputs;
    {
      std::unique_lock lock(g_outputs_mutex);
      outputs = std::move(g_outputs);
    }
    // Destroying the outputs writes their queues and stops the threads.
  }
};

}  // namespace

// Text that may hold quotes or line feeds goes through json_quote, which keeps one event on one
// line. File name, line number and thread name are left out when the event has none.
std::string format_log_line(const spdlog::details::log_msg& msg, std::string_view thread) {
  std::string line;
  line.reserve(160 + msg.payload.size());
  line += "{\"timestamp\":\"";
  line += timestamp_utc8(msg.time);
  line += "\",\"level\":\"";
  line += level_text(msg.level);
  line += "\",\"fields\":{\"message\":";
  line += json_quote(std::string_view(msg.payload.data(), msg.payload.size()));
  line += "},\"target\":";
  line += json_quote(std::string_view(msg.logger_name.data(), msg.logger_name.size()));
  if (msg.source.filename) {
    line += ",\"filename\":";
    line += json_quote(msg.source.filename);
  }
  if (msg.source.line > 0) {
    line += ",\"line_number\":";
    line += std::to_string(msg.source.line);
  }
  if (!thread.empty()) {
    line += ",\"threadName\":";
    line += json_quote(thread);
  }
  line += "}";
  return line;
}

std::unique_ptr<LogGuards> init_logging(const std::string& dir, LogClock clock) {
  if (!clock) clock = [] { return std::chrono::system_clock::now(); };
  {
    std::shared_lock lock(g_outputs_mutex);
    if (g_outputs) fatal("a process-wide logging facility is already installed");
  }
  // Both outputs are built before g_outputs is set, so a logging call sees either both or neither.
  auto outputs = std::make_shared<Outputs>();
  try {
    std::filesystem::create_directories(dir);
    outputs->service = std::make_unique<FileOutput>(dir, kServiceLogPrefix, clock);
    outputs->cache = std::make_unique<FileOutput>(dir, kCacheLogPrefix, clock);
  } catch (const std::exception&) {
    g_log_dir = dir;
    fatal("initializing rolling file appender failed");
  }
  {
    std::unique_lock lock(g_outputs_mutex);
    g_outputs = std::move(outputs);
    g_log_dir = dir;
  }
  // Libraries that log through spdlog's default logger (or loggers made from its sinks)
  // reach the same files, under their own logger names as targets.
  auto fallback = std::make_shared<spdlog::logger>("portico", routing_sink());
  fallback->set_level(spdlog::level::info);
  spdlog::set_default_logger(fallback);
  return std::make_unique<InstalledGuards>();
}

spdlog::logger& log_target(std::string_view target) {
  static std::shared_mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> loggers;
  {
    // The usual case, a known target, needs only the shared lock.
    std::shared_lock lock(mutex);
    auto it = loggers.find(std::string(target));
    if (it != loggers.end()) return *it->second;
  }
  std::unique_lock lock(mutex);
  auto& slot = loggers[std::string(target)];
  // Another thread may have made the logger between the two locks, so the slot is tested again.
  if (!slot) {
    slot = std::make_shared<spdlog::logger>(std::string(target), routing_sink());
    slot->set_level(spdlog::level::info);
  }
  // The reference stays valid because entries are never erased and the map holds pointers: growing
  // it does not move the logger.
  return *slot;
}

// Panic dumps -------------------------------------------------------------------------

namespace {

// The marker tells a missing payload from an empty one: boom gives [present] "boom", quotes
// included, and none gives [absent].
std::string present_text(const std::optional<std::string>& payload) {
  return payload ? "[present] " + json_quote(*payload) : "[absent]";
}

std::string location_text(const std::optional<PanicLocation>& where) {
  if (!where) return "[absent]";
  return "[present] " + where->file + ":" + std::to_string(where->line) + ":" +
         std::to_string(where->column);
}

std::string backtrace_text() {
  void* frames[128];
  int n = ::backtrace(frames, 128);
  char** symbols = ::backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += "\n  ";
    out += std::to_string(i);
    out += ": ";
    // backtrace_symbols may return null when memory is short; the frames are then listed with a
    // question mark. The array and its strings are one allocation, so a single free releases them.
    out += symbols ? symbols[i] : "?";
  }
  std::free(symbols);
  return out;
}

}  // namespace

// Swallows its own exceptions, since it runs inside the terminate handler and just before fatal
// throws. The dump is attempted and printed whether or not logging is installed.
void panic_hook(const PanicInfo& info) {
  try {
    std::string payload = present_text(info.payload);
    std::string location = location_text(info.location);
    bool installed;
    {
      // Released before LOG_ERROR, whose sink locks the same mutex; a thread must not lock a
      // shared_mutex it already holds.
      std::shared_lock lock(g_outputs_mutex);
      installed = static_cast<bool>(g_outputs);
    }
    if (installed)
      LOG_ERROR("portico", "panic info: {}\nmessage:{}\npanic occurred in {}", payload,
                info.description, location);
    std::string bt = backtrace_text();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
    std::string dir;
    {
      std::shared_lock lock(g_outputs_mutex);
      dir = g_log_dir;
    }
    std::string dump = "panic info: " + payload + "message:" + info.description +
                       "\n\npanic occurred in " + location + "\nfull bt:" + bt;
    {
      std::ofstream file(dir + "/panic_" + std::to_string(secs) + ".dump",
                         std::ios::binary | std::ios::trunc);
      if (file) file << dump;
    }
    std::cout << dump << "\n" << std::flush;
  } catch (...) {
  }
}

void fatal(const std::string& message, std::source_location where) {
  PanicInfo info;
  info.payload = message;
  info.location = PanicLocation{where.file_name(), where.line(), where.column()};
  info.description = message + ", location: " + location_text(info.location) +
                     ", can unwind: true";
  // Runs before the throw, while the failing call is still on the stack, so the backtrace shows
  // it.
  panic_hook(info);
  throw FatalError(message);
}

void flush_logging() {
  // Keeps the outputs alive while both are drained, since the guards need this mutex exclusively
  // to remove them.
  std::shared_lock lock(g_outputs_mutex);
  if (!g_outputs) return;
  g_outputs->service->drain();
  g_outputs->cache->drain();
}

void install_panic_hook() {
  std::set_terminate([] {
    PanicInfo info;
    info.description = "terminate called";
    // Null when std::terminate was called without an exception in flight; the general description
    // then stands and the payload stays absent.
    if (auto current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const FatalError& e) {
        info.description.clear();  // the hook ran when the error was raised
      } catch (const std::exception& e) {
        info.payload = e.what();
        info.description = std::string(e.what()) + ", uncaught exception";
      } catch (...) {
        info.description = "uncaught exception of unknown type";
      }
    }
    // An empty description marks a FatalError, which has been dumped already, so it does not get a
    // second dump.
    if (!info.description.empty()) panic_hook(info);
    flush_logging();
    // Ends the process without running destructors, so the guards would not write the queues;
    // hence the flush just before.
    std::_Exit(kFatalExitStatus);
  });
}

}  // namespace portico

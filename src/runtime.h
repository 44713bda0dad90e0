// The web service's task runtime: one io_context per named worker thread for the request
// tasks (a connection stays on the worker it was given), a pool of named threads for
// blocking calls (libmongoc, ODBC, file reads), and the lazily built process-wide values
// (RUNTIME, HTTP_CLIENT's neighbours AES_IV and LOGIN_FAIL_CACHE live in their own
// headers). Any thread may use a built Runtime.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace portico {

inline constexpr const char* kRuntimeThreadName = "main_core";
inline constexpr std::size_t kRuntimeThreadStackSize = 9863168;  // 9632 KiB
inline constexpr unsigned kWorkerThreadsExtra = 13;
// Threads of the blocking pool; the runtime never runs more than 1024 blocking calls at once.
inline constexpr std::size_t kBlockingThreads = 64;

// Worker threads for a machine with `logical_processors` processors: 2 x n + 13.
unsigned worker_threads_for(unsigned logical_processors);

// A thread with the runtime's stack size and name; joined on destruction.
class NamedThread {
 public:
  NamedThread(const std::string& name, std::function<void()> body);
  ~NamedThread();
  NamedThread(const NamedThread&) = delete;
  NamedThread& operator=(const NamedThread&) = delete;

 private:
  unsigned long handle_ = 0;
  bool started_ = false;
};

class Runtime {
 public:
  // Starts `workers` (at least one) threads, each running its own io_context, and
  // `blocking_threads` threads on blocking(); throws std::system_error when a thread cannot
  // be started.
  Runtime(unsigned workers, std::size_t blocking_threads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The first worker's context: the tasks that belong to no connection (the call gates'
  // bookkeeping, the agent link).
  boost::asio::io_context& io() { return *workers_.front().io; }
  // The context of each worker thread, in order.
  std::vector<boost::asio::io_context*> worker_contexts();
  // The contexts that take the HTTP connections: one per logical processor, after the
  // first worker's when there are workers enough, else all of them. More event loops than
  // processors would turn each connection's wake-ups into thread switches.
  std::vector<boost::asio::io_context*> connection_contexts(unsigned logical_processors);
  boost::asio::thread_pool& blocking() { return blocking_; }
  unsigned worker_count() const { return static_cast<unsigned>(workers_.size()); }

 private:
  struct Worker {
    std::unique_ptr<boost::asio::io_context> io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keep_running;
  };
  void stop();

  std::vector<Worker> workers_;
  boost::asio::thread_pool blocking_{0};
  std::vector<std::unique_ptr<NamedThread>> threads_;
};

// RUNTIME, built by init_runtime on first access (2 x processors + 13 workers). When it
// cannot be built the program ends at once with a message on the console.
Runtime& runtime();

// Names the calling thread (at most 15 bytes are kept by the system).
void set_thread_name(const std::string& name);
// The calling thread's name, or "" when it has none.
std::string thread_name();

}  // namespace portico

/*
 * Runs the process's threads: workers that each drive an io_context of their own, and further
 * threads that attach to a shared blocking pool. The first call of runtime() builds them all, and
 * later calls return the same object. Shutdown first tells the contexts and the pool to stop, then
 * joins the threads.
 */
#include "runtime.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include "process_value.h"

namespace portico {

unsigned worker_threads_for(unsigned logical_processors) {
  return 2 * logical_processors + kWorkerThreadsExtra;
}

void set_thread_name(const std::string& name) {
  // Linux rejects a thread name longer than 15 bytes plus the terminator, so a longer one is cut
  // instead of being lost.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::string thread_name() {
  char buf[32] = {0};
  if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0) return {};
  return buf;
}

namespace {
struct ThreadStart {
  std::string name;
  std::function<void()> body;
};

void* thread_main(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  set_thread_name(start->name);
  start->body();
  return nullptr;
}
}  // namespace

NamedThread::NamedThread(const std::string& name, std::function<void()> body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kRuntimeThreadStackSize);
  auto start = std::make_unique<ThreadStart>(ThreadStart{name, std::move(body)});
  pthread_t handle;
  int rc = pthread_create(&handle, &attr, &thread_main, start.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "cannot start thread");
  // The new thread now owns the start record and frees it in thread_main. On the failure path
  // above, the unique_ptr still owns it.
  start.release();
  handle_ = handle;
  started_ = true;
}

NamedThread::~NamedThread() {
  if (started_) pthread_join(static_cast<pthread_t>(handle_), nullptr);
}

Runtime::Runtime(unsigned workers, std::size_t blocking_threads) {
  // A context run by one thread takes the scheduler's single-threaded path.
  constexpr int kOneThread = 1;
  for (unsigned i = 0; i < std::max(workers, 1u); ++i) {
    auto io = std::make_unique<boost::asio::io_context>(kOneThread);
    // Without this guard, run() would return at once on a context that has no work yet, and its
    // thread would end.
    auto guard = boost::asio::make_work_guard(*io);
    workers_.push_back(Worker{std::move(io), std::move(guard)});
  }
  try {
    for (Worker& w : workers_)
      threads_.push_back(std::make_unique<NamedThread>(kRuntimeThreadName, [io = w.io.get()] { io->run(); }));
    for (std::size_t i = 0; i < blocking_threads; ++i)
      threads_.push_back(
          std::make_unique<NamedThread>(kRuntimeThreadName, [this] { blocking_.attach(); }));
  } catch (...) {
    // The destructor does not run when a constructor throws, and joining threads that were never
    // told to stop would hang.
    stop();
    throw;
  }
}

std::vector<boost::asio::io_context*> Runtime::worker_contexts() {
  std::vector<boost::asio::io_context*> contexts;
  for (Worker& w : workers_) contexts.push_back(w.io.get());
  return contexts;
}

std::vector<boost::asio::io_context*> Runtime::connection_contexts(unsigned logical_processors) {
  std::vector<boost::asio::io_context*> contexts = worker_contexts();
  const std::size_t wanted = std::max(logical_processors, 1u);
  // With 10 contexts and 4 wanted, the first is left out and the next four are returned. With no
  // more contexts than wanted, all are returned, the first included.
  if (contexts.size() > wanted) {
    contexts.erase(contexts.begin());
    contexts.resize(wanted);
  }
  return contexts;
}

void Runtime::stop() {
  for (Worker& w : workers_) {
    w.keep_running.reset();
    w.io->stop();
  }
  // The pool must stop before the join below, or its attached threads would not return. A second
  // call of stop() finds no threads left to join.
  blocking_.stop();
  threads_.clear();  // joins
}

Runtime::~Runtime() { stop(); }

Runtime& runtime() {
  static Lazy<Runtime> holder([] {
    return std::make_shared<Runtime>(worker_threads_for(std::thread::hardware_concurrency()),
                                     kBlockingThreads);
  });
  try {
    return holder.get();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed to initialise the runtime: %s\n", e.what());
    std::exit(1);
  }
}

}  // namespace portico

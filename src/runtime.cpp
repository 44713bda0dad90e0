#include "runtime.h"

#include <pthread.h>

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
  start.release();
  handle_ = handle;
  started_ = true;
}

NamedThread::~NamedThread() {
  if (started_) pthread_join(static_cast<pthread_t>(handle_), nullptr);
}

Runtime::Runtime(unsigned workers, std::size_t blocking_threads)
    : keep_running_(io_.get_executor()), workers_(workers) {
  try {
    for (unsigned i = 0; i < workers; ++i)
      threads_.push_back(std::make_unique<NamedThread>(kRuntimeThreadName, [this] { io_.run(); }));
    for (std::size_t i = 0; i < blocking_threads; ++i)
      threads_.push_back(
          std::make_unique<NamedThread>(kRuntimeThreadName, [this] { blocking_.attach(); }));
  } catch (...) {
    keep_running_.reset();
    io_.stop();
    blocking_.stop();
    threads_.clear();
    throw;
  }
}

Runtime::~Runtime() {
  keep_running_.reset();
  io_.stop();
  blocking_.stop();
  threads_.clear();  // joins
}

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

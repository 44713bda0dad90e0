// The test services' child processes end with the test process, also when it crashes
// and no destructor runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "services.h"

namespace {

// True while `pid` exists and is not a zombie waiting to be reaped.
bool alive(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_text, name, state;
  stat >> pid_text >> name >> state;
  return stat && state != "Z" && state != "X";
}

TEST(ChildProcess, EndsWhenTheTestProcessCrashes) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  pid_t test_process = ::fork();
  ASSERT_GE(test_process, 0);
  if (test_process == 0) {
    ::close(pipe_fds[0]);
    testsupport::ChildProcess service;
    service.start({"sleep", "60"});
    pid_t pid = service.pid();
    (void)!::write(pipe_fds[1], &pid, sizeof pid);
    std::abort();  // a crash: the service's destructor never runs
  }
  ::close(pipe_fds[1]);
  pid_t service = -1;
  ASSERT_EQ(::read(pipe_fds[0], &service, sizeof service), static_cast<ssize_t>(sizeof service));
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(test_process, &status, 0), test_process);
  EXPECT_TRUE(WIFSIGNALED(status));
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (alive(service) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(alive(service)) << "the service " << service << " outlived its test process";
  if (alive(service)) ::kill(service, SIGKILL);
}

}  // namespace

// Test services: starts Redis and the stand-in servers on 127.0.0.1 at free ports,
// hands their addresses to the tests, and stops them when the owning object dies
// (also when a test fails). One object per service; not thread-safe.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

// Absolute paths of the source and build trees.
std::string source_dir();
// The interpreter of the Python stand-ins (the system's, which has their modules).
inline constexpr const char* kStandinPython = "/usr/bin/python3";
std::string binary_dir();

// A TCP port on 127.0.0.1 that nobody holds right now, below the ephemeral range so that
// no outgoing connection takes it before the caller listens on it (in the lower half of
// the ports below it: the Mongo stand-in takes its own from the upper half).
int free_port();

// A TCP socket connected to 127.0.0.1:port (the caller closes it), or -1.
int connect_loopback(int port);

// True once something accepts TCP connections on 127.0.0.1:port.
bool wait_for_port(int port, std::chrono::milliseconds limit);

class ChildProcess;
// True once 127.0.0.1:port accepts TCP connections while `server` runs; false as soon as
// `server` ends (it could not start, or its port was taken), or after `limit`, which only
// bounds a server that hangs: a slow start (a loaded machine, a sanitized build) is waited
// for, a failed one is not.
bool wait_until_serving(ChildProcess& server, int port,
                        std::chrono::milliseconds limit = std::chrono::minutes(2));

// Sends SIGSTOP to the process and returns once every thread of it has stopped, at most
// `limit` later (false then): kill only asks, and a thread running on another processor
// may still answer a request before it stops.
bool stop_process(int pid, std::chrono::milliseconds limit = std::chrono::seconds(5));

// A child process with its own process group; killed (TERM, then KILL) on destruction,
// and by the system (SIGKILL) when the thread that started it ends, so a crashed test
// leaves nothing running: start children from the test's main thread.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();

  // Starts argv[0] (looked up in PATH) with the given arguments; output goes to log_file
  // (appended) when it is not empty. Throws std::runtime_error when fork/exec fails.
  void start(const std::vector<std::string>& argv, const std::string& log_file = "",
             const std::string& working_dir = "");
  // Sends TERM, waits up to `grace`, then KILL. Returns the exit status (or 128+signal).
  int stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
  // Waits for the process to end by itself; returns its exit status, or -1 on time-out.
  int wait(std::chrono::milliseconds limit);
  bool running();
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  int status_ = -1;
};

// A real redis-server with a password and no persistence.
class RedisServer {
 public:
  explicit RedisServer(std::string password = "test-redis-pass");
  int port() const { return port_; }
  const std::string& password() const { return password_; }
  std::string host() const { return "127.0.0.1"; }
  // Kills the server and starts it again on the same port (its data is gone).
  void restart();
  void stop() { proc_.stop(); }
  void pause();   // stops the process (stop_process): a server that does not answer
  void resume();  // lets it go on (SIGCONT)

 private:
  void launch();
  std::string password_;
  int port_ = 0;
  ChildProcess proc_;
};

// Creates a fresh temporary folder and removes it with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace testsupport

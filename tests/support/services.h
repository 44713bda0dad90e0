// Test services: starts Redis and the stand-in servers on 127.0.0.1 at ports they bind
// themselves, hands their addresses to the tests, and stops them when the owning object dies
// (also when a test fails). One object per service; not thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Absolute paths of the source and build trees.
std::string source_dir();
// The interpreter of the Python stand-ins (the system's, which has their modules).
inline constexpr const char* kStandinPython = "/usr/bin/python3";
std::string binary_dir();

// A port of 127.0.0.1 that the kernel chose and this object holds until it dies: bound,
// never listening, so a connection to it is refused, and neither the kernel (for a bind of
// port 0 or an outgoing connection) nor a service choosing its own port takes it. For an
// address where nothing listens, and for a peer that must know a service's port before the
// service starts: `for_service` lets a program bind and listen on it all the same (with
// SO_REUSEADDR, as every service here binds), also again after a restart.
class ReservedPort {
 public:
  explicit ReservedPort(bool for_service = false);
  ~ReservedPort();
  ReservedPort(const ReservedPort&) = delete;
  ReservedPort& operator=(const ReservedPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A TCP socket connected to 127.0.0.1:port (the caller closes it), or -1. A receive buffer
// of `receive_buffer` bytes, when given, is set before the connection, so that the peer's
// writes meet a full socket soon.
int connect_loopback(int port, int receive_buffer = 0);

// True once something accepts TCP connections on 127.0.0.1:port.
bool wait_for_port(int port, std::chrono::milliseconds limit);

class ChildProcess;
// True once 127.0.0.1:port accepts TCP connections while `server` runs; false as soon as
// `server` ends (it could not start, or its port was taken), or after `limit`, which only
// bounds a server that hangs: a slow start (a loaded machine, a sanitized build) is waited
// for, a failed one is not.
bool wait_until_serving(ChildProcess& server, int port,
                        std::chrono::milliseconds limit = std::chrono::minutes(2));

// The text of the file at `path` from byte `from` on (empty when there is none).
std::string file_text(const std::string& path, std::uintmax_t from = 0);

// The length of the file at `path` now (0 when there is none): where the lines of a service
// started now begin in an output file that its earlier runs wrote to.
std::uintmax_t output_length(const std::string& path);

// The port that `server`, writing its output to `output`, announces on its first line from
// byte `from` on that holds `prefix`: the number after the last ':' of the rest of that line
// ("listening on " and "127.0.0.1:4711" or "[::1]:4711"). 0 as soon as `server` ends without
// it (it could not start), or after `limit`, which only bounds a server that hangs: a slow
// start is waited for. A service binds port 0 and says which port it got, so that no port is
// chosen by one process and bound by another.
int announced_port(ChildProcess& server, const std::string& output, const std::string& prefix,
                   std::uintmax_t from = 0, std::chrono::milliseconds limit = std::chrono::minutes(2));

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

// A real redis-server with a password and no persistence, on a port below the ephemeral
// range (so that no outgoing connection takes it while it restarts) that its start tries
// until one is free: redis-server cannot take port 0 and report the one it got.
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
  // Starts the server on port_ and waits until it serves; false when it ended first
  // (the port was taken).
  bool launch();
  std::string password_;
  int port_ = 0;
  TempDir dir_;
  ChildProcess proc_;
};

}  // namespace testsupport

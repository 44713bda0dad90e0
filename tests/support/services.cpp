/*
 * Starts, watches, pauses and ends the processes that tests depend on, and hands out loopback
 * ports and temporary directories. ChildProcess puts its child in a process group of its own; a
 * positive pid_ means that the child has not been reaped yet, and running(), wait() and stop()
 * share that field and status_. A child's output can go to a file, and a service counts as up when
 * its announcement appears there or its port takes a connection. RedisServer combines these: it
 * tries random ports until a launch succeeds and keeps the port for restarts.
 */
#include "services.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <utility>
#include <stdexcept>
#include <thread>

namespace testsupport {

std::string source_dir() { return BRINE_SOURCE_DIR; }
std::string binary_dir() { return BRINE_BINARY_DIR; }

namespace {

// Ports from 10000 up to the kernel's ephemeral range: no outgoing connection takes one of
// them, so a service that restarts on the port it had finds it free again. Redis draws its
// port from the lower half, the Mongo stand-in (tools/standins/mongo) from the upper.
std::pair<int, int> lower_restart_ports() {
  int ephemeral_low = 32768;
  if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range) range >> ephemeral_low;
  const int low = 10000;
  // With the fallback 32768 this gives 10000 to 21383. The max keeps at least 1000 ports when the
  // kernel's range starts low: 1024 gives 10000 to 10999.
  return {low, low + (std::max(low + 2000, ephemeral_low) - low) / 2 - 1};
}

// The rest of the first whole line from byte `from` of `output` that holds `prefix`, once
// `server` has written it; nothing when `server` ends without it or `limit` passes.
std::optional<std::string> announcement(ChildProcess& server, const std::string& output, const std::string& prefix,
                                        std::uintmax_t from, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Asked before the read, so that a line written just before the end still counts.
    const bool ran = server.running();
    const std::string text = file_text(output, from);
    if (const auto at = text.find(prefix); at != std::string::npos) {
      const auto end = text.find('\n', at);
      // A prefix without a line break after it is a line still being written; taking it now could
      // cut a port number short. The next turn reads from the same offset again.
      if (end != std::string::npos) return text.substr(at + prefix.size(), end - at - prefix.size());
    }
    if (!ran || std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

ReservedPort::ReservedPort(bool for_service) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
  if (fd_ < 0) throw std::runtime_error("socket() failed");
  const int on = 1;
  // On Linux a service that sets this option too can then bind the port while this socket, which
  // never listens, still holds it.
  if (for_service) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  // The port in addr is 0, so the kernel picks a free one and getsockname tells which. The
  // destructor does not run when a constructor throws, hence the close here.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    ::close(fd_);
    throw std::runtime_error("no port to reserve");
  }
  port_ = ntohs(addr.sin_port);
}

ReservedPort::~ReservedPort() { ::close(fd_); }

// A file that cannot be opened, or an offset at or past its end, gives "".
std::string file_text(const std::string& path, std::uintmax_t from) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from));
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::uintmax_t output_length(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t length = std::filesystem::file_size(path, ec);
  return ec ? 0 : length;
}

int announced_port(ChildProcess& server, const std::string& output, const std::string& prefix, std::uintmax_t from,
                   std::chrono::milliseconds limit) {
  const std::optional<std::string> rest = announcement(server, output, prefix, from, limit);
  if (!rest) return 0;
  const auto colon = rest->rfind(':');
  return std::atoi(rest->c_str() + (colon == std::string::npos ? 0 : colon + 1));
}

int connect_loopback(int port, int receive_buffer) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  // Must come before connect(), since TCP settles its window scaling in the handshake.
  if (receive_buffer > 0) (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool wait_for_port(int port, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = connect_loopback(port);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool wait_until_serving(ChildProcess& server, int port, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (server.running() && std::chrono::steady_clock::now() < deadline) {
    if (int fd = connect_loopback(port); fd >= 0) {
      ::close(fd);
      // Another process may hold the port and have taken the connection, so the child must still
      // be alive after it.
      return server.running();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool stop_process(int pid, std::chrono::milliseconds limit) {
  // kill() with 0 or a negative pid would reach whole process groups, so those are turned away
  // first.
  if (pid <= 0 || ::kill(pid, SIGSTOP) != 0) return false;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  // A thread's state is the field after its name's closing parenthesis: T or t once stopped.
  auto all_stopped = [&] {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
      std::ifstream in(task.path() / "stat");
      const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // A thread name may itself hold a parenthesis, so the last one counts: in "12 (a) b) T 1"
      // the state is two characters after it.
      const std::string::size_type close = line.rfind(')');
      if (close == std::string::npos || close + 2 >= line.size()) return false;
      const char state = line[close + 2];
      if (state != 'T' && state != 't') return false;
    }
    // When the task directory cannot be opened the loop sees no thread, which must not pass for
    // all stopped.
    return !ec;
  };
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!all_stopped()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), status_(other.status_) {
  // Leaves the child with one owner; otherwise the source's destructor would stop it.
  other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = other.pid_;
    status_ = other.status_;
    other.pid_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() { stop(); }

void ChildProcess::start(const std::vector<std::string>& argv, const std::string& log_file,
                         const std::string& working_dir) {
  if (argv.empty()) throw std::runtime_error("ChildProcess::start: empty argv");
  stop();
  std::vector<char*> args;
  // Built before the fork, so that the child need not allocate memory between fork and exec. The
  // pointers refer to the strings in argv.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Taken before the fork: a child whose parent died before prctl() took effect sees another
  // parent pid and exits.
  const pid_t parent = ::getpid();
  // Both sides then call setpgid, so the group exists whichever runs first and stop() can signal
  // the child's descendants in it too.
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork() failed");
  if (pid == 0) {
    ::setpgid(0, 0);
    // Ends with the test process even when that one crashes and runs no destructor.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) _exit(125);
    if (!working_dir.empty() && ::chdir(working_dir.c_str()) != 0) _exit(126);
    if (!log_file.empty()) {
      // Appending keeps the output of earlier runs, which is why readers of a reused file need a
      // start offset.
      int fd = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
      }
    }
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, 0);
    ::execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
  }
  ::setpgid(pid, pid);
  pid_ = pid;
  status_ = -1;
}

// Follows the shell's convention: exit code 3 stays 3, and an end by SIGKILL (9) gives 137.
static int decode_status(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

bool ChildProcess::running() {
  if (pid_ <= 0) return false;
  int raw = 0;
  pid_t r = ::waitpid(pid_, &raw, WNOHANG);
  if (r == pid_) {
    status_ = decode_status(raw);
    // Once reaped, the pid may go to another process, so it is forgotten before anything can
    // signal it.
    pid_ = -1;
    return false;
  }
  return r == 0;
}

int ChildProcess::wait(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

// Signals the whole group. A child paused with SIGSTOP does not act on SIGTERM until it continues,
// so stopping it uses up the grace and ends with SIGKILL.
int ChildProcess::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return status_;
  ::kill(-pid_, SIGTERM);
  // wait() gives -1 at its deadline, but status_ can be -1 as well; a positive pid_ shows that
  // there is still a child to reap.
  if (wait(grace) == -1 && pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    status_ = decode_status(raw);
    pid_ = -1;
  }
  return status_;
}

RedisServer::RedisServer(std::string password) : password_(std::move(password)) {
  static std::mt19937 pick{std::random_device{}()};
  const auto [low, high] = lower_restart_ports();
  std::uniform_int_distribution<int> port_of(low, high);
  // A taken port just costs one attempt, so several test processes can draw from the same range.
  for (int attempt = 0; attempt < 100; ++attempt) {
    port_ = port_of(pick);
    if (launch()) return;
  }
  throw std::runtime_error("redis-server did not start: " + file_text(dir_.path() + "/redis.out", 0));
}

bool RedisServer::launch() {
  std::vector<std::string> argv = {"redis-server", "--port", std::to_string(port_), "--bind", "127.0.0.1",
                                   "--save", "", "--appendonly", "no", "--daemonize", "no", "--dir", dir_.path()};
  if (!password_.empty()) {
    argv.push_back("--requirepass");
    argv.push_back(password_);
  }
  const std::string output = dir_.path() + "/redis.out";
  // Measured before the start: on a restart, the former run's ready line is still in the file and
  // would otherwise count as the new one's.
  const std::uintmax_t from = output_length(output);
  proc_.start(argv, output);
  // It ends at once when the port is taken; this line comes once it listens.
  if (announcement(proc_, output, "Ready to accept connections", from, std::chrono::minutes(2))) return true;
  proc_.stop();
  return false;
}

// Tries only the port it had, so that clients can reconnect. Snapshots and the append-only file
// are off, so the server comes back without its data.
void RedisServer::restart() {
  proc_.stop();
  if (!launch()) throw std::runtime_error("redis-server did not start again on port " + std::to_string(port_));
}

void RedisServer::pause() { (void)stop_process(proc_.pid()); }
void RedisServer::resume() { ::kill(proc_.pid(), SIGCONT); }

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "brine-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in a null
  // byte.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The overload with an error code reports a failed removal there instead of throwing from the
  // destructor.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace testsupport

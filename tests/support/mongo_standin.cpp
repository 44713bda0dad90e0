#include "mongo_standin.h"

#include <arpa/inet.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace testsupport {
namespace {

constexpr const char* kReadyLine = "mongo-standin listening on 127.0.0.1:";
constexpr const char* kControlLine = "mongo-standin control on 127.0.0.1:";
constexpr const char* kMongoScript = "/tools/standins/mongo_standin.py";

// A connected TCP socket to 127.0.0.1:port, closed on destruction.
class ControlSocket {
 public:
  explicit ControlSocket(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    if (fd_ < 0) throw std::runtime_error("mongo stand-in control: socket() failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("mongo stand-in control: cannot connect to port " + std::to_string(port));
  }
  ~ControlSocket() { ::close(fd_); }
  ControlSocket(const ControlSocket&) = delete;
  ControlSocket& operator=(const ControlSocket&) = delete;

  // send() may take only part of the data, so the loop goes on from what was sent. MSG_NOSIGNAL
  // turns a closed peer into an error return; without it SIGPIPE could end the test process.
  void send_all(const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("mongo stand-in control: send failed");
      sent += static_cast<size_t>(n);
    }
  }
  // The answer carries no length, so only the end of the stream marks it as whole.
  std::string read_to_end() {
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = ::recv(fd_, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
    if (n < 0) throw std::runtime_error("mongo stand-in control: recv failed");
    return out;
  }

 private:
  int fd_;
};

// The first key of a one-line JSON object: {"name": ...}.
std::string command_name(const std::string& json) {
  // For {"insert": "c"} the quotes are at 1 and 8, so the six characters from 2 on give insert.
  // Text without two quotes gives "".
  auto open = json.find('"');
  if (open == std::string::npos) return "";
  auto close = json.find('"', open + 1);
  return close == std::string::npos ? "" : json.substr(open + 1, close - open - 1);
}

}  // namespace

MongoStandin::MongoStandin(std::string data_dir) : data_dir_(std::move(data_dir)) { start(); }

MongoStandin::~MongoStandin() { stop(); }

int MongoStandin::port() const { return port_; }

std::string MongoStandin::host_port() const { return "127.0.0.1:" + std::to_string(port_); }

std::string MongoStandin::uri() const {
  return "mongodb://" + host_port() + "/?serverSelectionTimeoutMS=2000&connectTimeoutMS=2000";
}

void MongoStandin::start() {
  if (proc_.running()) return;
  // The first start lets the stand-in choose its ports (no race with other suites for a
  // port picked here), below the ephemeral range, so that no outgoing connection takes one
  // while it is stopped; later starts ask for the same ones again.
  std::vector<std::string> argv = {kStandinPython, source_dir() + kMongoScript, "--port", std::to_string(port_),
                                   "--control-port", std::to_string(control_port_)};
  if (!data_dir_.empty()) {
    argv.push_back("--data-dir");
    argv.push_back(data_dir_);
  }
  // Together with the pid this gives each start in this process its own log name.
  static std::atomic<int> starts{0};
  std::filesystem::path log_dir = std::filesystem::path(binary_dir()) / "standin-logs";
  std::filesystem::create_directories(log_dir);
  std::string log = (log_dir / ("mongo-" + std::to_string(::getpid()) + "-" + std::to_string(++starts) + ".log"))
                        .string();
  // The child appends to its log, so a file left by an earlier process with the same pid could
  // offer old port lines to the search below.
  std::filesystem::remove(log);
  proc_.start(argv, log);

  // The control port's line comes first.
  const int control = announced_port(proc_, log, kControlLine);
  const int wire = control ? announced_port(proc_, log, kReadyLine) : 0;
  if (!control || !wire) {
    proc_.stop();
    throw std::runtime_error("mongo stand-in did not start: " + file_text(log));
  }
  // Stored only when both are known: a failed restart leaves the former ports in place for another
  // try.
  port_ = wire;
  control_port_ = control;
}

void MongoStandin::pause() { (void)stop_process(proc_.pid()); }
void MongoStandin::resume() { ::kill(proc_.pid(), SIGCONT); }

void MongoStandin::stop() { proc_.stop(); }

std::string MongoStandin::control(const std::string& line) {
  ControlSocket sock(control_port_);
  sock.send_all(line + "\n");
  return sock.read_to_end();
}

std::vector<std::string> MongoStandin::commands() {
  std::istringstream in(control("log"));
  size_t count = 0;
  in >> count;
  // Skips the line break after the count. Without this the first getline would give an empty
  // entry, and the last command would fall outside the count.
  in.ignore(1);
  std::vector<std::string> out;
  out.reserve(count);
  std::string line;
  while (out.size() < count && std::getline(in, line)) out.push_back(line);
  return out;
}

std::vector<std::string> MongoStandin::commands(const std::string& name) {
  std::vector<std::string> out;
  // The inner call returns a list of its own, so matching entries can be moved out of it.
  for (auto& c : commands())
    if (command_name(c) == name) out.push_back(std::move(c));
  return out;
}

// The comparison covers the whole answer with its line break, so an empty or longer answer throws
// too.
void MongoStandin::order(const std::string& line) {
  std::string answer = control(line);
  if (answer != "ok\n") throw std::runtime_error("mongo stand-in refused '" + line + "': " + answer);
}

void MongoStandin::clear_commands() { order("clear"); }

void MongoStandin::set_refuse(bool refuse) { order(refuse ? "refuse on" : "refuse off"); }

void MongoStandin::drop_connections() { order("drop"); }

void MongoStandin::fail_next(const std::string& command, int count) {
  order("fail " + command + " " + std::to_string(count));
}

void MongoStandin::fail_next_with(const std::string& text) { order("fail-on " + text); }

void MongoStandin::clear_failures() { order("fail off"); }

// Zero or less sends "delay off", which does not name the command.
void MongoStandin::delay(const std::string& command, int milliseconds) {
  order(milliseconds > 0 ? "delay " + command + " " + std::to_string(milliseconds) : std::string("delay off"));
}

// An empty text and the text "off" send the same line, so "off" cannot serve as a pattern here;
// the same holds for refuse_writes_with().
void MongoStandin::drop_commands_with(const std::string& text) {
  order("drop-on " + (text.empty() ? std::string("off") : text));
}

void MongoStandin::refuse_writes_with(const std::string& text) {
  order("refuse-write " + (text.empty() ? std::string("off") : text));
}

}  // namespace testsupport

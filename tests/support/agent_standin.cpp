#include "agent_standin.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

const char* raw_name(AgentStandin::RawFrame kind) {
  switch (kind) {
    case AgentStandin::RawFrame::ZeroLength: return "zero";
    case AgentStandin::RawFrame::OverLong: return "overlong";
    case AgentStandin::RawFrame::ShortBody: return "short";
    case AgentStandin::RawFrame::UnboundCategory: return "unbound";
  }
  return "";
}

std::string to_hex(const AgentStandin::Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Reads two digits per byte, high half first as to_hex writes them: "1f0a" gives 0x1f and 0x0a. A
// single digit left at the end is ignored.
AgentStandin::Bytes from_hex(const std::string& hex) {
  AgentStandin::Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace

AgentStandin::AgentStandin(int port) {
  static std::atomic<int> starts{0};
  const std::filesystem::path log_dir = std::filesystem::path(binary_dir()) / "standin-logs";
  std::filesystem::create_directories(log_dir);
  const std::string log =
      (log_dir / ("agent-" + std::to_string(::getpid()) + "-" + std::to_string(++starts) + ".log")).string();
  // A log left by an earlier process with the same id would still hold its announcements, and an
  // old port could be taken from it.
  std::filesystem::remove(log);
  process_.start({kStandinPython, source_dir() + "/tools/standins/agent_standin.py", "--port", std::to_string(port),
                  "--control-port", "0"},
                 log);
  // Read from its output, not probed: a probe of the agent port would count as a connection.
  port_ = announced_port(process_, log, "agent-standin listening on ");
  control_port_ = port_ ? announced_port(process_, log, "agent-standin control on ") : 0;
  if (!control_port_) throw std::runtime_error("agent stand-in did not start; see " + log);
  control_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(control_port_));
  if (::connect(control_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("agent stand-in control port refused");
}

AgentStandin::~AgentStandin() {
  if (control_fd_ >= 0) ::close(control_fd_);
  process_.stop();
}

std::string AgentStandin::address() const { return "127.0.0.1:" + std::to_string(port_); }

// Blocks without a limit of its own until the reply line is complete, so the time limits of the
// waits travel in the command. line must hold no newline, since that would end the command early.
std::string AgentStandin::request(const std::string& line) {
  const std::string out = line + "\n";
  if (::send(control_fd_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size()))
    throw std::runtime_error("agent stand-in control write failed");
  std::string reply;
  char c = 0;
  while (true) {
    // Reading one byte at a time never takes more than this reply, so nothing has to be kept for
    // the next call.
    ssize_t n = ::recv(control_fd_, &c, 1, 0);
    if (n <= 0) throw std::runtime_error("agent stand-in control connection lost");
    if (c == '\n') break;
    reply.push_back(c);
  }
  return reply;
}

void AgentStandin::expect_ok(const std::string& line) {
  const auto reply = request(line);
  if (reply.rfind("OK", 0) != 0) throw std::runtime_error("agent stand-in: " + line + " -> " + reply);
}

void AgentStandin::answer_ok(std::chrono::milliseconds delay) {
  expect_ok("answer ok " + std::to_string(delay.count()));
}

// The delay comes before the details: 3, "busy" and 50 ms give "answer fail 50 3 busy".
void AgentStandin::answer_failure(int res, const std::string& error, std::chrono::milliseconds delay) {
  expect_ok("answer fail " + std::to_string(delay.count()) + " " + std::to_string(res) + " " + error);
}

void AgentStandin::answer_as(const std::string& name, std::chrono::milliseconds delay) {
  expect_ok("answer rename " + std::to_string(delay.count()) + " " + name);
}

void AgentStandin::stay_silent() { expect_ok("answer silent"); }

void AgentStandin::close_after_greeting(bool on) { expect_ok(std::string("close_after_greeting ") + (on ? "on" : "off")); }

void AgentStandin::send_raw(RawFrame kind) { expect_ok(std::string("send ") + raw_name(kind)); }

void AgentStandin::send_bytes(const Bytes& bytes) { expect_ok("sendhex " + to_hex(bytes)); }

void AgentStandin::send_result(std::uint8_t protocol, std::uint8_t res, const std::string& name,
                               const std::string& error) {
  expect_ok("result " + std::to_string(protocol) + " " + std::to_string(res) + " " + name + " " + error);
}

void AgentStandin::drop() { expect_ok("drop"); }

// The number follows "OK ", so "OK 2" gives 2.
int AgentStandin::connections() { return std::stoi(request("connections").substr(3)); }

// A reply whose first word is not OK gives an empty list, the same result as a connection without
// frames.
std::vector<AgentStandin::Bytes> AgentStandin::frames(int index) {
  std::istringstream words(request("frames " + std::to_string(index)));
  std::string word;
  words >> word;
  if (word != "OK") return {};
  std::vector<Bytes> out;
  while (words >> word) out.push_back(from_hex(word));
  return out;
}

// Any reply but OK gives false and no exception, so the caller has to check the result.
bool AgentStandin::wait_connections(int count, std::chrono::milliseconds limit) {
  return request("wait_connections " + std::to_string(count) + " " + std::to_string(limit.count())) == "OK";
}

bool AgentStandin::wait_frames(int index, int count, std::chrono::milliseconds limit) {
  return request("wait_frames " + std::to_string(index) + " " + std::to_string(count) + " " +
                 std::to_string(limit.count())) == "OK";
}

bool AgentStandin::wait_closed(int index, std::chrono::milliseconds limit) {
  return request("wait_closed " + std::to_string(index) + " " + std::to_string(limit.count())) == "OK";
}

}  // namespace testsupport

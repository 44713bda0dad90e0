#include "monitor_standin.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace testsupport {
namespace {

constexpr const char* kMonitorScript = "/tools/standins/monitor_standin.py";

// The loop variable must be unsigned: as a negative char, the byte 0xe9 would index outside the
// table instead of giving "e9".
std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// Reads pairs, so "4f4b" gives "OK". An odd last digit is left out, and a pair that does not start
// as a hex number makes stoi throw.
std::string unhex(const std::string& text) {
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace

std::string MonitorStandin::Request::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return "";
}

bool MonitorStandin::Request::has_header(const std::string& name) const {
  for (const auto& h : headers)
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return true;
  return false;
}

MonitorStandin::MonitorStandin() {
  static std::atomic<int> starts{0};
  std::filesystem::path log_dir = std::filesystem::path(binary_dir()) / "standin-logs";
  std::filesystem::create_directories(log_dir);
  const std::string log =
      (log_dir / ("monitor-" + std::to_string(::getpid()) + "-" + std::to_string(++starts) + ".log")).string();
  std::filesystem::remove(log);
  proc_.start({kStandinPython, source_dir() + kMonitorScript, "--port", "0", "--control-port", "0"}, log);
  // The control port's line comes first.
  control_port_ = announced_port(proc_, log, "monitor-standin control on ");
  // Stays 0 when either line is missing, so the one check below covers both.
  port_ = control_port_ ? announced_port(proc_, log, "monitor-standin listening on ") : 0;
  if (!port_) {
    proc_.stop();
    throw std::runtime_error("monitor stand-in did not start; see " + log);
  }
}

MonitorStandin::~MonitorStandin() { stop(); }

void MonitorStandin::stop() { proc_.stop(); }

std::string MonitorStandin::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string MonitorStandin::control(const std::string& line) {
  int fd = connect_loopback(control_port_);
  if (fd < 0) throw std::runtime_error("monitor stand-in control: cannot connect");
  std::string data = line + "\n";
  ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
  std::string out;
  char buf[65536];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

// answer(200, "OK") sends "answer 200 - 4f4b"; an empty body leaves the line ending in a space.
void MonitorStandin::answer(int status, const std::string& body, const std::string& charset) {
  if (control("answer " + std::to_string(status) + " " + charset + " " + hex(body)) != "ok\n")
    throw std::runtime_error("monitor stand-in refused the answer script");
}

void MonitorStandin::set_refuse(bool refuse) {
  if (control(std::string("refuse ") + (refuse ? "on" : "off")) != "ok\n")
    throw std::runtime_error("monitor stand-in refused the refuse order");
}

void MonitorStandin::clear() { control("clear"); }

std::vector<MonitorStandin::Request> MonitorStandin::requests() {
  std::istringstream in(control("log"));
  std::string line;
  // The first line of the log is no part of a request and is dropped.
  std::getline(in, line);
  std::vector<Request> out;
  Request current;
  while (std::getline(in, line)) {
    if (line.rfind("REQ ", 0) == 0) {
      current = Request{};
      current.request_line = line.substr(4);
      auto first = current.request_line.find(' ');
      auto last = current.request_line.rfind(' ');
      // In "GET /cmd=7 HTTP/1.1" the outer spaces are at 3 and 10, which gives the six characters
      // "/cmd=7". Using the first and last space keeps a target with spaces in it whole.
      if (first != std::string::npos && last > first) current.target = current.request_line.substr(first + 1, last - first - 1);
    } else if (line.rfind("H ", 0) == 0) {
      auto colon = line.find(": ", 2);
      // A header line without ": " becomes a name with an empty value.
      if (colon == std::string::npos) colon = line.size();
      current.headers.emplace_back(line.substr(2, colon - 2), colon + 2 <= line.size() ? line.substr(colon + 2) : "");
    } else if (line.rfind("BODY ", 0) == 0) {
      current.body = unhex(line.substr(5));
    } else if (line == "END") {
      // Only END stores the request, so one whose record is cut short is left out.
      out.push_back(current);
    }
  }
  return out;
}

}  // namespace testsupport

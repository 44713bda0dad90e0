// The monitor-server stand-in (tools/standins/monitor_standin.py) as a test service: an
// HTTP server on a free port of 127.0.0.1 that records every request and answers with a
// scripted status, body and charset, or closes connections at once. Stopped on
// destruction (also when a test fails). One object per stand-in; one thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "services.h"

namespace testsupport {

class MonitorStandin {
 public:
  struct Request {
    std::string request_line;  // "GET /cmd=7 HTTP/1.1"
    std::string target;        // "/cmd=7"
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received
    std::string body;
    // The first header of that name (case-insensitive), or "" when there is none.
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
  };

  // Starts the stand-in; throws std::runtime_error when it does not come up.
  MonitorStandin();
  ~MonitorStandin();
  MonitorStandin(const MonitorStandin&) = delete;
  MonitorStandin& operator=(const MonitorStandin&) = delete;

  int port() const { return port_; }
  std::string base_url() const;  // "http://127.0.0.1:PORT"

  // Every following request is answered with `status` and `body`. charset "-" sends
  // "Content-Type: text/plain", "none" no Content-Type, anything else
  // "text/plain; charset=<charset>".
  void answer(int status, const std::string& body, const std::string& charset = "-");
  void set_refuse(bool refuse);  // close connections without answering while true
  std::vector<Request> requests();
  void clear();
  void stop();

 private:
  std::string control(const std::string& line);
  int port_ = 0;
  int control_port_ = 0;
  ChildProcess proc_;
};

}  // namespace testsupport

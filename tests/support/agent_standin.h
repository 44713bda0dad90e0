// The scripted agent-server stand-in (tools/standins/agent_standin.py) on
// 127.0.0.1: records the frames the service sends and answers as a test
// scripts it. Stopped when the object dies. One object per stand-in; not
// thread-safe (one test thread drives it).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "services.h"

namespace testsupport {

class AgentStandin {
 public:
  using Bytes = std::vector<std::uint8_t>;
  // Raw frames the stand-in can send.
  enum class RawFrame { ZeroLength, OverLong, ShortBody, UnboundCategory };

  // Listens on `port` (0: one it binds itself; a port a peer knows already is a
  // ReservedPort's). Throws std::runtime_error when it does not come up.
  explicit AgentStandin(int port = 0);
  ~AgentStandin();
  AgentStandin(const AgentStandin&) = delete;
  AgentStandin& operator=(const AgentStandin&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:<port>"
  std::string address() const;

  // How action requests are answered from now on (after `delay`).
  void answer_ok(std::chrono::milliseconds delay = {});
  void answer_failure(int res, const std::string& error, std::chrono::milliseconds delay = {});
  void answer_as(const std::string& name, std::chrono::milliseconds delay = {});
  void stay_silent();
  void close_after_greeting(bool on);

  // Sends on the newest open connection.
  void send_raw(RawFrame kind);
  void send_bytes(const Bytes& bytes);
  // A MSG_VARNEX_RESULT frame; name and error must not contain blanks.
  void send_result(std::uint8_t protocol, std::uint8_t res, const std::string& name, const std::string& error = "");
  // Closes every open connection.
  void drop();

  int connections();
  // Frames received on connection `index` (0 = first accepted), length prefix included.
  std::vector<Bytes> frames(int index);
  bool wait_connections(int count, std::chrono::milliseconds limit = std::chrono::seconds(20));
  bool wait_frames(int index, int count, std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Waits until the service has closed connection `index`.
  bool wait_closed(int index, std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  // One control command; returns the reply line. Throws when the stand-in is gone.
  std::string request(const std::string& line);
  void expect_ok(const std::string& line);

  int port_ = 0;
  int control_port_ = 0;
  int control_fd_ = -1;
  ChildProcess process_;
};

}  // namespace testsupport

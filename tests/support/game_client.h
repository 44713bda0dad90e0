// A scripted game client of the game-server host: connects to 127.0.0.1, logs in, sends
// packets by id and waits, with a deadline, for a packet by id and decodes it. Frames are
// the host's: a 4-byte little-endian length of what follows, a 2-byte little-endian packet
// id, then the protobuf body; packet id 0 is the host's login. One thread per client.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class GameClient {
 public:
  using clock = std::chrono::steady_clock;
  static constexpr uint16_t kLoginPacketId = 0;
  static constexpr std::chrono::milliseconds kDefaultWait{5000};

  struct frame {
    uint16_t packet_id = 0;
    std::string body;
  };

  // Connects at once; connected() tells whether it worked. A receive buffer of that many
  // bytes, when given, makes the host's writes to this client meet a full socket soon.
  explicit GameClient(int port, int receive_buffer = 0);
  ~GameClient();
  GameClient(const GameClient&) = delete;
  GameClient& operator=(const GameClient&) = delete;

  bool connected() const { return fd_ >= 0; }

  // Sends the host's login (the 8-byte little-endian id, then the nickname) and waits for
  // its answer: 1 when the module took the player, 0 when refused, -1 when no answer came.
  int login(int64_t player_id, const std::string& nickname, std::chrono::milliseconds wait = kDefaultWait);

  // False when the bytes could not all be written.
  bool send_raw(const std::string& bytes);
  bool send_frame(uint16_t packet_id, const std::string& body);
  // Sends the message under its own packet id (its field 1 default).
  template <class Message>
  bool send_packet(const Message& msg) {
    return send_frame(static_cast<uint16_t>(msg.packet_id()), msg.SerializeAsString());
  }

  // The next frame of that id, skipping (and keeping in skipped()) frames of other ids;
  // empty when the deadline passes or the host closes first.
  std::optional<frame> wait_frame(uint16_t packet_id, std::chrono::milliseconds wait = kDefaultWait);
  // wait_frame of the message's own id, decoded; empty also when the body does not parse.
  template <class Message>
  std::optional<Message> wait_packet(std::chrono::milliseconds wait = kDefaultWait) {
    const Message probe;
    std::optional<frame> got = wait_frame(static_cast<uint16_t>(probe.packet_id()), wait);
    Message msg;
    if (!got || !msg.ParseFromString(got->body)) return std::nullopt;
    return msg;
  }

  // The next frame of any id (not kept in skipped()); empty when the deadline passes or
  // the host closes first.
  std::optional<frame> next_frame(std::chrono::milliseconds wait = kDefaultWait) {
    return read_frame(clock::now() + wait);
  }

  // True when the host closes the connection before the deadline (frames still arriving
  // are skipped).
  bool closed_by_host(std::chrono::milliseconds wait = kDefaultWait);

  const std::vector<frame>& skipped() const { return skipped_; }

 private:
  // The next whole frame; the bytes of one that has not wholly arrived by the deadline stay
  // in inbox_ for the next call, so a short wait never cuts the stream.
  std::optional<frame> read_frame(clock::time_point deadline);
  // Appends what arrives by the deadline to inbox_; false on end of stream, error or deadline.
  bool receive(clock::time_point deadline);

  int fd_ = -1;
  bool closed_ = false;
  std::string inbox_;
  std::vector<frame> skipped_;
};

}  // namespace testsupport

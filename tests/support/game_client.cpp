/*
 * Speaks the host's framed protocol as a test client. Outgoing frames are built in little-endian
 * order and written in full; incoming bytes collect in inbox_, from which read_frame() cuts one
 * frame at a time, calling receive() when it needs more. wait_frame() and closed_by_host() share
 * that path and put the frames they were not asked for in skipped_. A connection that failed to
 * open or has closed shows as -1, false or no value, not as an exception.
 */
#include "game_client.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "services.h"

namespace testsupport {

namespace {

// The length field counts the packet id and the body but not itself: a 9-byte body gives length 11
// and 15 bytes in all.
constexpr std::size_t kHeaderBytes = 6;  // length (4) and packet id (2)
constexpr std::size_t kLoginIdBytes = 8;

void put_le(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

uint32_t get_le(const std::string& in, std::size_t at, int bytes) {
  uint32_t value = 0;
  // The cast through unsigned char keeps bytes from 0x80 up from being sign-extended into the
  // higher bits.
  for (int i = 0; i < bytes; ++i) value |= uint32_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return value;
}

}  // namespace

GameClient::GameClient(int port, int receive_buffer) : fd_(connect_loopback(port, receive_buffer)) {}

GameClient::~GameClient() {
  if (fd_ >= 0) ::close(fd_);
}

int GameClient::login(int64_t player_id, const std::string& nickname, std::chrono::milliseconds wait) {
  std::string body;
  put_le(body, static_cast<uint64_t>(player_id), kLoginIdBytes);
  if (!send_frame(kLoginPacketId, body + nickname)) return -1;
  std::optional<frame> answer = wait_frame(kLoginPacketId, wait);
  if (!answer || answer->body.size() != 1) return -1;
  return answer->body[0];
}

bool GameClient::send_raw(const std::string& bytes) {
  std::size_t sent = 0;
  while (fd_ >= 0 && sent < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return fd_ >= 0;
}

bool GameClient::send_frame(uint16_t packet_id, const std::string& body) {
  std::string out;
  put_le(out, 2 + body.size(), 4);
  put_le(out, packet_id, 2);
  return send_raw(out + body);
}

std::optional<GameClient::frame> GameClient::wait_frame(uint16_t packet_id, std::chrono::milliseconds wait) {
  // Fixed once, so frames of other kinds do not extend the wait.
  const clock::time_point deadline = clock::now() + wait;
  while (std::optional<frame> got = read_frame(deadline)) {
    if (got->packet_id == packet_id) return got;
    skipped_.push_back(std::move(*got));
  }
  return std::nullopt;
}

bool GameClient::closed_by_host(std::chrono::milliseconds wait) {
  const clock::time_point deadline = clock::now() + wait;
  while (std::optional<frame> got = read_frame(deadline)) skipped_.push_back(std::move(*got));
  // The loop also ends at the deadline or on a bad length; closed_ is set only by an end of stream
  // or a read error.
  return closed_;
}

std::optional<GameClient::frame> GameClient::read_frame(clock::time_point deadline) {
  for (;;) {
    if (inbox_.size() >= kHeaderBytes) {
      const uint32_t length = get_le(inbox_, 0, 4);
      // A length under 2 cannot hold a packet id, and length - 2 below would wrap.
      if (length < 2) {  // not a frame: dropped with its header, as the stream cannot be trusted
        inbox_.erase(0, kHeaderBytes);
        return std::nullopt;
      }
      if (inbox_.size() >= 4 + std::size_t{length}) {
        frame got;
        got.packet_id = static_cast<uint16_t>(get_le(inbox_, 4, 2));
        got.body = inbox_.substr(kHeaderBytes, length - 2);
        inbox_.erase(0, 4 + std::size_t{length});
        return got;
      }
    }
    if (!receive(deadline)) return std::nullopt;
  }
}

bool GameClient::receive(clock::time_point deadline) {
  for (;;) {
    if (fd_ < 0 || closed_) return false;
    // Computed anew on each round, so an interrupted poll waits only for what remains; less than
    // one millisecond rounds down to 0 and counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) return false;
    pollfd ready{fd_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    char chunk[64 * 1024];
    const ssize_t r = ::read(fd_, chunk, sizeof chunk);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      closed_ = true;
      return false;
    }
    inbox_.append(chunk, static_cast<std::size_t>(r));
    return true;
  }
}

}  // namespace testsupport

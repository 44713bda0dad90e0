// play_ref_server: the reference of the play load driver. Usage: play_ref_server <port> <flush_ms>
// A minimal Asio server of the host's client framing on one thread, as the host runs. It
// answers the login with 1, seats each logged-in client at a table of four in login order
// and answers the table entry and the scene request with empty successes. Each shot is
// parsed and answered with its fire broadcast, queued for the table and written to the
// table's seats every flush_ms, as the module's tables flush their queues; a hit is parsed
// and dropped. It keeps no game state, loads no module and writes no log.
#include <utility>

#include <boost/asio.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "msg_type_def.pb.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr std::size_t kLengthBytes = 4;
constexpr std::size_t kLoginIdBytes = 8;
constexpr uint32_t kMaxFrame = 1 << 16;
constexpr std::size_t kSeats = 4;

std::string frame(uint16_t packet_id, const std::string& body) {
  const uint32_t length = static_cast<uint32_t>(2 + body.size());
  std::string out;
  out.reserve(kLengthBytes + length);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((length >> (8 * i)) & 0xff));
  out.push_back(static_cast<char>(packet_id & 0xff));
  out.push_back(static_cast<char>(packet_id >> 8));
  return out + body;
}

template <class Message>
std::string frame_of(const Message& msg) {
  return frame(static_cast<uint16_t>(msg.packet_id()), msg.SerializeAsString());
}

class session;

struct table {
  std::vector<std::weak_ptr<session>> seats;
  std::string queue;  // framed broadcasts waiting for the next flush
};

class server {
 public:
  server(asio::io_context& io, uint16_t port, std::chrono::milliseconds flush)
      : acceptor_(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)), timer_(io), flush_(flush) {}
  void start() {
    accept();
    schedule_flush();
  }
  // The table of the next logged-in client.
  std::size_t seat(const std::shared_ptr<session>& s);
  void queue(std::size_t table_index, const std::string& framed) { tables_[table_index].queue += framed; }

 private:
  void accept();
  void schedule_flush();

  tcp::acceptor acceptor_;
  asio::steady_timer timer_;
  std::chrono::milliseconds flush_;
  std::vector<table> tables_;
  std::size_t logged_in_ = 0;
};

class session : public std::enable_shared_from_this<session> {
 public:
  session(tcp::socket socket, server& owner) : socket_(std::move(socket)), server_(owner) {}

  void read_header() {
    asio::async_read(socket_, asio::buffer(header_), [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
      if (ec) return self->close();
      const uint32_t length = self->header_[0] | (self->header_[1] << 8) | (self->header_[2] << 16) |
                              (uint32_t(self->header_[3]) << 24);
      if (length < 2 || length > kMaxFrame) return self->close();
      self->body_.resize(length);
      self->read_body();
    });
  }

  void send(const std::string& bytes) {
    if (closed_) return;
    const bool idle = outbox_.empty();
    outbox_.push_back(bytes);
    if (idle) write_next();
  }

 private:
  void read_body() {
    asio::async_read(socket_, asio::buffer(body_), [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
      if (ec) return self->close();
      const uint16_t id = static_cast<uint16_t>(static_cast<unsigned char>(self->body_[0]) |
                                                (static_cast<unsigned char>(self->body_[1]) << 8));
      if (!self->on_frame(id, self->body_.substr(2))) return self->close();
      self->read_header();
    });
  }

  bool on_frame(uint16_t id, const std::string& body) {
    if (player_id_ == 0) {
      if (id != 0 || body.size() < kLoginIdBytes) return false;
      for (std::size_t i = 0; i < kLoginIdBytes; ++i)
        player_id_ |= static_cast<int64_t>(static_cast<unsigned char>(body[i])) << (8 * i);
      table_ = server_.seat(shared_from_this());
      send(frame(0, std::string(1, '\1')));
      return true;
    }
    switch (id) {
      case fish_protocols::e_mst_c2l_enter_table: {
        fish_protocols::packetc2l_enter_table enter;
        if (!enter.ParseFromString(body)) return false;
        fish_protocols::packetl2c_enter_table_result result;
        result.set_result(msg_type_def::e_rmt_success);
        result.set_roomid(enter.roomid());
        send(frame_of(result));
        return true;
      }
      case fish_protocols::e_mst_c2l_get_scene_info:
        send(frame_of(fish_protocols::packetl2c_get_scene_info_result()));
        return true;
      case fish_protocols::e_mst_c2l_manual_fire: {
        fish_protocols::packetc2l_manual_fire shot;
        if (!shot.ParseFromString(body)) return false;
        fish_protocols::packetl2c_bc_manual_fire told;
        told.set_player_id(static_cast<int32_t>(player_id_));
        told.set_bullet_id(shot.bullet_id());
        told.set_bullet_angle(shot.bullet_angle());
        told.set_result(1);
        told.set_bulletrate(shot.bullet_rate() * shot.room_rate());
        told.set_bulletpower(shot.bullet_power());
        told.set_gold(gold_ -= shot.bullet_rate());
        told.mutable_exparam()->set_fishid(0);
        told.mutable_exparam()->set_refitemid(0);
        server_.queue(table_, frame_of(told));
        return true;
      }
      case fish_protocols::e_mst_c2l_hit_fish: {
        fish_protocols::packetc2l_hit_fish hit;
        return hit.ParseFromString(body);
      }
      default:
        return true;
    }
  }

  void write_next() {
    asio::async_write(socket_, asio::buffer(outbox_.front()), [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
      if (ec) return self->close();
      self->outbox_.pop_front();
      if (!self->outbox_.empty()) self->write_next();
    });
  }

  void close() {
    closed_ = true;
    boost::system::error_code ignored;
    socket_.close(ignored);
  }

  tcp::socket socket_;
  server& server_;
  unsigned char header_[kLengthBytes] = {};
  std::string body_;
  std::deque<std::string> outbox_;
  int64_t player_id_ = 0;
  int64_t gold_ = 1000000;
  std::size_t table_ = 0;
  bool closed_ = false;
};

std::size_t server::seat(const std::shared_ptr<session>& s) {
  const std::size_t index = logged_in_++ / kSeats;
  if (tables_.size() <= index) tables_.resize(index + 1);
  tables_[index].seats.push_back(s);
  return index;
}

void server::accept() {
  acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
    if (!ec) std::make_shared<session>(std::move(socket), *this)->read_header();
    accept();
  });
}

void server::schedule_flush() {
  timer_.expires_after(flush_);
  timer_.async_wait([this](boost::system::error_code ec) {
    if (ec) return;
    for (table& t : tables_) {
      if (t.queue.empty()) continue;
      for (const std::weak_ptr<session>& seat : t.seats) {
        if (const auto live = seat.lock()) live->send(t.queue);
      }
      t.queue.clear();
    }
    schedule_flush();
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <port> <flush_ms>\n", argv[0]);
    return 2;
  }
  asio::io_context io;
  try {
    server s(io, static_cast<uint16_t>(std::atoi(argv[1])), std::chrono::milliseconds(std::atoi(argv[2])));
    s.start();
    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&io](boost::system::error_code, int) { io.stop(); });
    io.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "play_ref_server: %s\n", e.what());
    return 1;
  }
  return 0;
}

// play_ref_server: the reference of the play load driver. Usage: play_ref_server <port> <flush_ms>
// A minimal Asio server of the host's client framing on one thread, as the host runs. It
// answers the login with 1, seats each logged-in client at a table of four in login order
// and answers the table entry and the scene request with empty successes. It sends what
// the game sends for the same play, each message to every seat of the table: each shot is
// parsed and answered with its fire broadcast; a table makes fish at the rate room 1 of the
// shipped tables makes them, and a hit on a live fish kills it as often as the game's hits
// kill there, with the fish's death and the killer's gold change. What a table sends is
// queued and written to its seats every flush_ms, as the module's tables flush their
// queues. It keeps no game state beyond the fish ids, loads no module and writes no log.
#include <utility>

#include <boost/asio.hpp>

#include <algorithm>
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
// Room 1 of the shipped tables, as the load driver receives it from game_host at four
// shots a second per seat: fish made per table and second, and the share of hits that kill.
constexpr double kFishPerSecond = 2.8;
constexpr uint32_t kKillOneIn = 7;
constexpr std::size_t kLiveFish = 64;  // the newest fish a table keeps; older ones swim away
constexpr int32_t kFishKinds = 10;
constexpr int32_t kRoutes = 8;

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
  std::deque<int32_t> fish;  // live fish ids, oldest first
  int32_t next_fish = 1;
  double fish_due = 0;  // fish owed to the making rate
  uint32_t hits = 0;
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
  // A hit on the table's fish: kills it (the death and the killer's gold change queued) one
  // hit in kKillOneIn, when it lives; returns the score it pays, else 0.
  int32_t hit(std::size_t table_index, int32_t fish_id, int32_t player_id);

 private:
  void accept();
  void schedule_flush();

  tcp::acceptor acceptor_;
  asio::steady_timer timer_;
  std::chrono::milliseconds flush_;
  std::vector<table> tables_;
  void make_fish(table& t, double seconds);
  std::chrono::steady_clock::time_point last_flush_ = std::chrono::steady_clock::now();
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
        told.set_curexp(0);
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
        if (!hit.ParseFromString(body)) return false;
        gold_ += server_.hit(table_, hit.fish_id(), static_cast<int32_t>(player_id_));
        return true;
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

int32_t server::hit(std::size_t table_index, int32_t fish_id, int32_t player_id) {
  table& t = tables_[table_index];
  const auto live = std::find(t.fish.begin(), t.fish.end(), fish_id);
  if (live == t.fish.end() || ++t.hits % kKillOneIn != 0) return 0;
  t.fish.erase(live);
  const int32_t kind = fish_id % kFishKinds + 1;
  const int32_t score = 2 * kind;
  fish_protocols::packetl2c_bc_fish_die died;
  died.set_fish_id(fish_id);
  died.set_kill_id(player_id);
  died.set_score(score);
  died.set_refitemid(0);
  died.set_fishcfgid(kind);
  died.set_fishscore(score);
  t.queue += frame_of(died);
  fish_protocols::packetl2c_bc_change_attr gold;
  gold.set_player_id(player_id);
  gold.set_change_gold(score);
  t.queue += frame_of(gold);
  return score;
}

void server::make_fish(table& t, double seconds) {
  for (t.fish_due += kFishPerSecond * seconds; t.fish_due >= 1; t.fish_due -= 1) {
    const int32_t id = t.next_fish++;
    fish_protocols::packetl2c_bc_create_fish made;
    made.mutable_fish_info()->set_id(id);
    made.mutable_fish_info()->set_fish_id(id % kFishKinds + 1);
    made.mutable_fish_info()->set_route_id(id % kRoutes + 1);
    t.queue += frame_of(made);
    t.fish.push_back(id);
    if (t.fish.size() > kLiveFish) t.fish.pop_front();
  }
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
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - last_flush_).count();
    last_flush_ = now;
    for (table& t : tables_) {
      // A table makes fish only while someone sits at it.
      if (std::none_of(t.seats.begin(), t.seats.end(), [](const std::weak_ptr<session>& s) { return !s.expired(); })) {
        t.queue.clear();
        continue;
      }
      make_fish(t, seconds);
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

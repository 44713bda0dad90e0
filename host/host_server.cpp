#include "host/host_server.h"

#include <arpa/inet.h>
#include <dlfcn.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/host_settings.h"
#include "host/robot_names.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/utf8_text.h"
#include "sshare/module/packet_manager.h"

namespace host {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// A client's read buffer: what one receive may take, and the most it keeps between frames
// (a larger frame grows it for as long as the frame is being read). A client's frames are
// small (a shot's is a few tens of bytes), and every connected client holds one.
constexpr std::size_t kReadBufferBytes = 1024;
constexpr std::size_t kLargestKeptBuffer = 64 * 1024;

uint32_t read_le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

time_t next_local_midnight(time_t now) {
  std::tm parts{};
  localtime_r(&now, &parts);
  parts.tm_mday += 1;
  parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
  parts.tm_isdst = -1;
  return std::mktime(&parts);
}

// A frame's length and packet id, written ahead of its body.
using frame_header = std::array<char, kFrameLengthBytes + kPacketIdBytes>;
frame_header header_of(const sent_packet& packet) {
  const uint32_t length = static_cast<uint32_t>(kPacketIdBytes + packet.body.size());
  const uint16_t packet_id = static_cast<uint16_t>(packet.packet_id);
  frame_header header;
  for (std::size_t i = 0; i < kFrameLengthBytes; ++i) header[i] = static_cast<char>((length >> (8 * i)) & 0xff);
  header[kFrameLengthBytes] = static_cast<char>(packet_id & 0xff);
  header[kFrameLengthBytes + 1] = static_cast<char>(packet_id >> 8);
  return header;
}

// A client's host player that logs each attribute change the module asks of it at info
// level (the player, the operation, the amount, the reason and the attribute after it)
// and tells the host that its attributes changed.
class logged_player final : public host_player {
 public:
  logged_player(int64_t player_id, std::string nickname, CLOG& log)
      : host_player(player_id, std::move(nickname)), log_(log) {}
  void set_changed_hook(boost::function<void()> hook) { changed_ = std::move(hook); }

#define LOGGED_CHANGE_WITH_REASON(op, kind)             \
  void op(int64_t amount, int32_t reason) override {  \
    host_player::op(amount, reason);                  \
    note(#op, kind, amount, reason);                  \
  }
#define LOGGED_CHANGE(op, kind, amount_type) \
  void op(amount_type amount) override {     \
    host_player::op(amount);                 \
    note(#op, kind, amount, 0);              \
  }
  LOGGED_CHANGE_WITH_REASON(change_gold, attr_gold)
  LOGGED_CHANGE(change_diamond, attr_diamond, int64_t)
  LOGGED_CHANGE(change_ticket, attr_ticket, int64_t)
  LOGGED_CHANGE_WITH_REASON(change_tombola, attr_tombola)
  LOGGED_CHANGE_WITH_REASON(change_goldingot, attr_goldingot)
  LOGGED_CHANGE(change_redpacket, attr_redpacket, int64_t)
  LOGGED_CHANGE(change_jd_chip, attr_jd_chip, int64_t)
  LOGGED_CHANGE(change_dragonball, attr_dragonball, int64_t)
  LOGGED_CHANGE_WITH_REASON(change_chip, attr_chip)
  LOGGED_CHANGE(add_vip_exp, attr_vip_exp, int32_t)
#undef LOGGED_CHANGE_WITH_REASON
#undef LOGGED_CHANGE

  // The levels the module raises are reported back to it (the gain hook).
  void set_gain_hook(boost::function<void(int32_t kind, int32_t levels)> hook) { gained_ = std::move(hook); }
  void add_player_level(int32_t levels) override { add_levels(attr_player_level, levels); }
  void add_turret_level(int32_t levels) override { add_levels(attr_turret_level, levels); }

 private:
  void note(const char* operation, int32_t kind, int64_t amount, int32_t reason) {
    log_.infoFmt("game_host: player %lld %s %lld (reason %d): attribute %d now %lld",
                 static_cast<long long>(get_player_id()), operation, static_cast<long long>(amount), reason, kind,
                 static_cast<long long>(get_attribute(kind)));
    if (changed_) changed_();
  }

  void add_levels(int32_t kind, int32_t levels) {
    if (kind == attr_turret_level) {
      host_player::add_turret_level(levels);
      note("add_turret_level", kind, levels, 0);
    } else {
      host_player::add_player_level(levels);
      note("add_player_level", kind, levels, 0);
    }
    if (levels > 0 && gained_) gained_(kind, levels);
  }

  CLOG& log_;
  boost::function<void()> changed_;
  boost::function<void(int32_t, int32_t)> gained_;
};

}  // namespace

// Under AddressSanitizer the module stays mapped after dlclose: its globals keep pointing
// at its singletons and tables, so LeakSanitizer's exit check finds them reachable instead
// of matching every block against suppressions through frames of an unmapped module.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKeepMapped = RTLD_NODELETE;
#else
constexpr int kKeepMapped = 0;
#endif

module_library::~module_library() { unload(); }

bool module_library::load(const std::string& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | kKeepMapped);
  if (!handle_) {
    const char* reason = dlerror();
    error_ = reason ? reason : "dlopen failed";
    return false;
  }
  get_game_engine = reinterpret_cast<i_game_engine* (*)()>(dlsym(handle_, "get_game_engine"));
  get_packet_mgr = reinterpret_cast<packet_manager* (*)()>(dlsym(handle_, "get_packet_mgr"));
  setLogObj = reinterpret_cast<CLOG* (*)(CLOG*)>(dlsym(handle_, "setLogObj"));
  if (!get_game_engine || !get_packet_mgr || !setLogObj) {
    error_ = "module lacks one of get_game_engine, get_packet_mgr, setLogObj";
    unload();
    return false;
  }
  return true;
}

void module_library::unload() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  get_game_engine = nullptr;
  get_packet_mgr = nullptr;
  setLogObj = nullptr;
}

// One client connection: reads frames, writes queued frames. The player exists after login.
class client_session : public peer_tcp, public std::enable_shared_from_this<client_session> {
 public:
  client_session(tcp::socket socket, game_host& host)
      : socket_(std::move(socket)), host_(host) {}
  ~client_session() { host_.forget_login_deadline(login_ticket_); }

  void start() {
    login_ticket_ = host_.await_login(this);
    // The writes try the socket at once and must not wait on it.
    boost::system::error_code ignored;
    socket_.non_blocking(true, ignored);
    if (host_.client_send_buffer() > 0)
      socket_.set_option(asio::socket_base::send_buffer_size(host_.client_send_buffer()), ignored);
    read_more();
  }
  void logged_in() { host_.forget_login_deadline(login_ticket_); }
  bool is_closed() const { return closed_; }

  // Queues the packets' frames; they go out in one write, or, while a write is under way,
  // wait and go out together in the one after it. A body is shared, never copied.
  void send(const shared_packet* packets, std::size_t count) {
    if (closed_) return;
    for (std::size_t i = 0; i < count; ++i) waiting_.push_back({header_of(*packets[i]), packets[i], {}});
    if (writing_.empty() && !waiting_.empty()) write_next();
  }
  // Sends a table batch's gathered frames as they are, shared with its other recipients.
  // With nothing queued before them they are written at once (with the host's send ring, in
  // the submission that writes every recipient's after the module's call, what follows
  // waiting behind them), and only what the socket does not take is queued (usually nothing).
  void send(const shared_frames& frames) {
    if (closed_ || frames->bytes().empty()) return;
    std::size_t written = 0;
    if (writing_.empty() && waiting_.empty()) {
      if (host_.submit_later(shared_from_this())) {
        writing_.push_back({{}, {}, frames});
        return;
      }
      boost::system::error_code ec;
      written = socket_.write_some(asio::buffer(frames->bytes()), ec);
      if (!ec && written == frames->bytes().size()) return;
      if (ec) written = 0;  // write_next meets the failure again and handles it
    }
    waiting_.push_back({{}, {}, frames});
    if (writing_.empty()) write_next(written);
  }
  void send(uint16_t packet_id, std::string body) {
    auto packet = boost::make_shared<sent_packet>();
    packet->packet_id = packet_id;
    packet->body = std::move(body);
    const shared_packet shared = std::move(packet);
    send(&shared, 1);
  }

  int fd() { return socket_.native_handle(); }
  const shared_frames& frames_submitted() const { return writing_.front().frames; }
  // What the submission wrote of frames_submitted(): its bytes, or -errno. What the socket
  // did not take is written as today's writes write it, then what waited behind it.
  void submitted(int result) {
    if (closed_) return;
    const shared_frames frames = writing_.front().frames;
    writing_.clear();
    if (result == static_cast<int>(frames->bytes().size())) {
      if (!waiting_.empty()) write_next();
      return;
    }
    waiting_.insert(waiting_.begin(), {{}, {}, frames});
    write_next(result > 0 ? static_cast<std::size_t>(result) : 0);
  }

  // Closes the connection once; the host is told once.
  void close(const char* reason) {
    if (closed_) return;
    closed_ = true;
    // One line per client, naming its player once logged in: the log files keep it, the
    // console does not. The peer's text is made here, only for the line.
    if (reason) {
      char address[INET6_ADDRSTRLEN] = "?";
      peer_text(address, sizeof address);
      if (player)
        host_.log().infoFmt("game_host: client %s:%u (player %lld, %s) closed: %s", address,
                            static_cast<unsigned>(peer_.port()), static_cast<long long>(player->get_player_id()),
                            player->get_nickname().c_str(), reason);
      else
        host_.log().infoFmt("game_host: client %s:%u closed: %s", address, static_cast<unsigned>(peer_.port()),
                            reason);
    }
    // close alone ends the connection as a shutdown first would (our FIN, or a reset when
    // unread bytes are left) and saves a system call per client.
    boost::system::error_code ignored;
    socket_.close(ignored);
    auto self = shared_from_this();
    host_.on_closed(self);
    peer_handle_.reset();
    player_handle_.reset();
  }

  boost::shared_ptr<host_player> player;
  tcp::endpoint peer_;
  bool login_pending = false;  // its login waits for the player's attributes

  // The session and its player as the handlers take them, made at the first packet after
  // the login, not per packet. The peer's handle holds the session for as long as a handler
  // keeps it; the session lets go of it at its close, after which no frame is handled.
  const boost::shared_ptr<peer_tcp>& dispatch_peer() {
    if (!peer_handle_) peer_handle_.reset(this, [keep = shared_from_this()](peer_tcp*) {});
    return peer_handle_;
  }
  const boost::shared_ptr<void>& dispatch_player() {
    if (!player_handle_) player_handle_ = boost::shared_ptr<i_game_player>(player);
    return player_handle_;
  }

 private:
  // The peer's address as the address's own text form gives it, without allocating; an
  // IPv4 address is written by hand, the dotted form being four decimal numbers.
  void peer_text(char* out, std::size_t size) const {
    const asio::ip::address address = peer_.address();
    if (address.is_v4() && size >= INET_ADDRSTRLEN) {
      const auto bytes = address.to_v4().to_bytes();
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned value = bytes[i];
        if (value >= 100) *out++ = static_cast<char>('0' + value / 100);
        if (value >= 10) *out++ = static_cast<char>('0' + value / 10 % 10);
        *out++ = static_cast<char>('0' + value % 10);
        *out++ = i + 1 < bytes.size() ? '.' : '\0';
      }
    } else {
      const std::string text = address.to_string();
      std::snprintf(out, size, "%s", text.c_str());
    }
  }

  // Reads what is waiting, as much as the buffer's free room takes, and handles every
  // whole frame in it before the next read: one receive serves all the frames that came
  // together, and a frame split across reads waits in the buffer for its rest.
  void read_more() {
    if (in_begin_ == in_end_) {
      in_begin_ = in_end_ = 0;
      // A large frame's room goes back once it is handled.
      if (in_.size() > kLargestKeptBuffer) std::vector<char>(kReadBufferBytes).swap(in_);
    } else if (in_begin_ != 0) {
      std::memmove(in_.data(), in_.data() + in_begin_, in_end_ - in_begin_);
      in_end_ -= in_begin_;
      in_begin_ = 0;
    }
    // A frame's length is checked before the room for it is made, so that before the login
    // nothing larger than a login frame is read or allocated.
    if (in_.size() < std::max(in_needed_, kReadBufferBytes)) in_.resize(std::max(in_needed_, kReadBufferBytes));
    auto self = shared_from_this();
    socket_.async_read_some(asio::buffer(in_.data() + in_end_, in_.size() - in_end_),
                            [this, self](boost::system::error_code ec, std::size_t read) {
                              if (ec) return close(ec == asio::error::eof ? "disconnected" : ec.message().c_str());
                              in_end_ += read;
                              if (handle_frames()) read_more();
                            });
  }

  // Hands the host each whole frame read; false once the session closed.
  bool handle_frames() {
    auto self = shared_from_this();
    in_needed_ = 0;
    while (in_end_ - in_begin_ >= kFrameLengthBytes) {
      const char* at = in_.data() + in_begin_;
      const uint32_t length = read_le32(reinterpret_cast<const unsigned char*>(at));
      if (length < kPacketIdBytes || length > kMaxFrameLength) {
        close("malformed frame length");
        return false;
      }
      if (!player && length > host_.login_frame_limit()) {
        close("frame too long before login");
        return false;
      }
      const std::size_t whole = kFrameLengthBytes + length;
      if (in_end_ - in_begin_ < whole) {
        in_needed_ = whole;
        break;
      }
      const uint16_t packet_id = static_cast<uint16_t>(static_cast<unsigned char>(at[kFrameLengthBytes]) |
                                                       (static_cast<unsigned char>(at[kFrameLengthBytes + 1]) << 8));
      in_begin_ += whole;
      // The buffer is not touched again before the handler returns, so the body stays put.
      host_.on_frame(self, packet_id, at + kFrameLengthBytes + kPacketIdBytes, length - kPacketIdBytes);
      if (closed_) return false;
    }
    return true;
  }

  // Writes the waiting frames at once, as far as the socket takes them (usually all: one
  // system call and no handler), and what is left by an asynchronous write, after which
  // the frames sent meanwhile go the same way. A failed write closes the client from a
  // handler of its own, not inside the module's call that sent.
  // `sent` bytes of the first waiting frame were written already.
  void write_next(std::size_t sent = 0) {
    writing_.swap(waiting_);
    buffers_.clear();
    for (const queued_frame& one : writing_) {
      if (one.frames) {
        buffers_.push_back(asio::buffer(one.frames->bytes()));
        continue;
      }
      buffers_.push_back(asio::buffer(one.header));
      if (!one.packet->body.empty()) buffers_.push_back(asio::buffer(one.packet->body));
    }
    drop_written(sent);
    boost::system::error_code ec;
    while (!buffers_.empty()) {
      const std::size_t written = socket_.write_some(buffers_, ec);
      if (ec) break;
      drop_written(written);
    }
    auto self = shared_from_this();
    if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
      // writing_ stays full until the close, so nothing more is written.
      asio::post(socket_.get_executor(), [this, self, reason = ec.message()] { close(reason.c_str()); });
      return;
    }
    if (buffers_.empty()) {
      writing_.clear();
      return;
    }
    asio::async_write(socket_, buffers_, [this, self](boost::system::error_code ec, std::size_t) {
      if (ec) return close(ec.message().c_str());
      writing_.clear();
      if (!waiting_.empty()) write_next();
    });
  }

  // Drops the first `written` bytes of buffers_.
  void drop_written(std::size_t written) {
    std::size_t whole = 0;
    while (whole < buffers_.size() && written >= buffers_[whole].size()) written -= buffers_[whole++].size();
    if (whole < buffers_.size()) buffers_[whole] += written;
    buffers_.erase(buffers_.begin(), buffers_.begin() + static_cast<std::ptrdiff_t>(whole));
  }

  // One packet's frame (its header here, its body shared), or a table batch's frames.
  struct queued_frame {
    frame_header header;
    shared_packet packet;
    shared_frames frames;
  };
  tcp::socket socket_;
  game_host& host_;
  // Bytes read: in_[in_begin_, in_end_) is not handled yet; in_needed_ is the size of the
  // partial frame at in_begin_ once its header is in, else 0.
  std::vector<char> in_;
  std::size_t in_begin_ = 0;
  std::size_t in_end_ = 0;
  std::size_t in_needed_ = 0;
  std::vector<queued_frame> writing_;  // the frames of the write under way
  std::vector<queued_frame> waiting_;  // frames sent since it started
  std::vector<asio::const_buffer> buffers_;  // writing_'s headers and bodies
  uint64_t login_ticket_ = 0;
  bool closed_ = false;
  boost::shared_ptr<peer_tcp> peer_handle_;
  boost::shared_ptr<void> player_handle_;
};

game_host::game_host(host_config config, CLOG& logger)
    : config_(std::move(config)),
      logger_(logger),
      store_(logger),
      texts_(logger),
      acceptor_(io_),
      heartbeat_timer_(io_),
      login_timer_(io_),
      signals_(io_, SIGINT, SIGTERM) {}

// The store's threads post to io_: they stop before it goes.
game_host::~game_host() { store_.close(); }

std::vector<std::string> game_host::start_problems() const {
  std::vector<std::string> problems = check_settings(config_);
  if (!problems.empty()) return problems;
  std::error_code ec;
  if (!std::filesystem::is_directory(kTableFolder, ec)) {
    problems.push_back(std::string("the table folder ") + kTableFolder + " is missing");
  } else if (const bool empty = std::filesystem::is_empty(kTableFolder, ec); ec) {
    problems.push_back(std::string("the table folder ") + kTableFolder + " cannot be read: " + ec.message());
  } else if (empty) {
    problems.push_back(std::string("the table folder ") + kTableFolder + " is empty");
  }
  // Without kept attributes the host makes no MongoDB call of its own (benchmarks of the host).
  if (config_get_int_or(config_, "keep_attributes", 1) != 1) return problems;
  attribute_store::settings game_db;
  game_db.address = config_.at("gamedb_url");
  game_db.database = config_.at("gamedb_name");
  game_db.timeout_ms = config_get_int_or(config_, "host_db_timeout_ms", kDefaultHostDbTimeoutMs);
  std::string why;
  if (!attribute_store::reachable(game_db, &why))
    problems.push_back("the game database gamedb_url=" + game_db.address + " cannot be reached within " +
                       std::to_string(game_db.timeout_ms) + " ms: " + why);
  return problems;
}

bool game_host::start(const std::string& module_path) {
  const std::vector<std::string> problems = start_problems();
  for (const std::string& problem : problems) logger_.errorFmt("game_host: %s", problem.c_str());
  // The text table's own line comes with the others.
  const bool texts_read = load_texts();
  if (!problems.empty() || !texts_read) return false;
  attribute_store::settings kept;
  kept.address = config_.at("gamedb_url");
  kept.database = config_.at("gamedb_name");
  kept.timeout_ms = config_get_int_or(config_, "host_db_timeout_ms", kDefaultHostDbTimeoutMs);
  kept.write_interval_ms = config_get_int_or(config_, "attribute_write_ms", kDefaultAttributeWriteMs);
  kept.journal = config_get_string_or(config_, "host_journal", attribute_store::kDefaultJournal);
  db_timeout_ = std::chrono::milliseconds(kept.timeout_ms);
  keeping_ = config_get_int_or(config_, "keep_attributes", 1) == 1;
  store_.set_event_sink([this](std::vector<player_event> events) {
    asio::post(io_, [this, events = std::move(events)]() mutable {
      if (!stopping_) take_player_events(std::move(events));
    });
  });
  if (keeping_ && !store_.open(kept)) return false;

  if (!module_.load(module_path)) {
    logger_.errorFmt("game_host: cannot load %s: %s", module_path.c_str(), module_.error().c_str());
    return false;
  }
  module_.setLogObj(&logger_);
  engine_ = module_.get_game_engine();
  packets_ = module_.get_packet_mgr();
  if (!engine_ || !packets_) {
    logger_.error("game_host: the module gave no engine or packet registry");
    return false;
  }
  engine_->set_ehandler(&ehandler_);
  hook_handler();
  if (!engine_->init(&config_)) {
    logger_.error("game_host: engine init failed");
    return false;
  }

  // check_settings held each value to its range.
  heartbeat_interval_ = std::chrono::milliseconds(config_get_int_or(config_, "heartbeat_ms", kDefaultHeartbeatMs));
  login_timeout_ = std::chrono::milliseconds(config_get_int_or(config_, "login_timeout_ms", kDefaultLoginTimeoutMs));
  max_nickname_bytes_ =
      static_cast<std::size_t>(config_get_int_or(config_, "max_nickname_bytes", kDefaultMaxNicknameBytes));
  start_gold_ = config_get_int_or(config_, "start_gold", 0);
  start_diamonds_ = config_get_int_or(config_, "start_diamonds", 0);
  client_send_buffer_ = config_get_int_or(config_, "client_send_buffer", 0);
  if (config_get_int_or(config_, "send_ring", 1) == 1 && !ring_.open(kSendRingEntries))
    logger_.info("game_host: the kernel refuses io_uring: each client's writes go out on their own");

  boost::system::error_code ec;
  auto address = asio::ip::make_address(config_get_string_or(config_, "host_address", "127.0.0.1"), ec);
  if (ec) {
    logger_.errorFmt("game_host: bad host_address: %s", ec.message().c_str());
    return false;
  }
  const int port = config_get_int(config_, "host_port");
  tcp::endpoint endpoint(address, static_cast<uint16_t>(port));
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    logger_.errorFmt("game_host: cannot listen on port %d: %s", port, ec.message().c_str());
    return false;
  }
  logger_.infoFmt("game_host: listening on %s", listening_on().c_str());
  return true;
}

std::string game_host::listening_on() const {
  boost::system::error_code ec;
  const tcp::endpoint bound = acceptor_.local_endpoint(ec);
  return ec ? std::string() : bound.address().to_string() + ":" + std::to_string(bound.port());
}

int game_host::run() {
  signals_.async_wait([this](boost::system::error_code ec, int) {
    if (!ec) shutdown();
  });
  accept();
  last_beat_ = std::chrono::steady_clock::now();
  next_midnight_ = next_local_midnight(std::time(nullptr));
  schedule_heartbeat();
  io_.run();
  // The module is unloaded by the destructor, after every host object that may hold
  // module code (pending handlers, players, subscribers) is gone.
  return 0;
}

void game_host::accept() {
  // The peer's address comes with the accept itself, so a client costs no getpeername.
  acceptor_.async_accept(accepted_peer_, [this](boost::system::error_code ec, tcp::socket socket) {
    if (stopping_) return;
    if (!ec) {
      auto session = std::make_shared<client_session>(std::move(socket), *this);
      session->peer_ = accepted_peer_;
      session->start();
    }
    accept();
  });
}

bool game_host::submit_later(std::shared_ptr<client_session> session) {
  if (!ring_.is_open() || stopping_) return false;
  if (later_.empty()) asio::post(io_, [this] { submit_writes(); });
  later_.push_back(std::move(session));
  return true;
}

void game_host::submit_writes() {
  // The two lists swap, each keeping its room: a beat's submission allocates nothing.
  std::vector<std::shared_ptr<client_session>>& sessions = submitting_;
  sessions.swap(later_);
  ring_writes_.clear();
  for (const auto& session : sessions) {
    // A session closed since has let go of its socket, whose number may be taken again.
    const int fd = session->is_closed() ? -1 : session->fd();
    const std::string& bytes = session->frames_submitted()->bytes();
    ring_writes_.push_back({fd, bytes.data(), bytes.size()});
  }
  ring_results_.assign(ring_writes_.size(), -EAGAIN);
  std::size_t begin = 0;
  while (begin < ring_writes_.size()) {
    std::size_t end = begin;
    while (end < ring_writes_.size() && ring_writes_[end].fd >= 0) ++end;
    // Writes a failed ring did not make answer -EAGAIN, which the sessions write themselves.
    if (end > begin && ring_.is_open() && !ring_.submit(&ring_writes_[begin], end - begin, &ring_results_[begin]))
      logger_.warn("game_host: the send ring failed: each client's writes go out on their own");
    begin = end + 1;
  }
  // Each session takes its result after every write is made, so that what a result starts
  // (another write, a close) does not run between them.
  for (std::size_t i = 0; i < sessions.size(); ++i) sessions[i]->submitted(ring_results_[i]);
  sessions.clear();
}

void game_host::schedule_heartbeat() {
  heartbeat_timer_.expires_after(heartbeat_interval_);
  heartbeat_timer_.async_wait([this](boost::system::error_code ec) {
    if (ec || stopping_) return;
    auto now = std::chrono::steady_clock::now();
    double elapsed = std::chrono::duration<double>(now - last_beat_).count();
    last_beat_ = now;
    engine_->heartbeat(elapsed);
    keep_changed();
    time_t wall = std::time(nullptr);
    if (wall >= next_midnight_) {
      engine_->daily();
      next_midnight_ = next_local_midnight(wall);
    }
    schedule_heartbeat();
  });
}

void game_host::shutdown() {
  if (stopping_) return;
  stopping_ = true;
  logger_.info("game_host: stopping");
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  heartbeat_timer_.cancel();
  login_timer_.cancel();
  auto sessions = sessions_;
  // Held past the closes, so that what the engine's exit settles on them is kept too.
  std::vector<boost::shared_ptr<host_player>> players;
  for (auto& entry : sessions)
    if (entry.second->player) players.push_back(entry.second->player);
  for (auto& entry : sessions) entry.second->close(nullptr);
  engine_->exit();
  if (keeping_)
    for (const auto& player : players) store_.put(player->get_player_id(), player->attributes());
  keep_changed();
  store_.close();
  io_.stop();
}

void game_host::keep_changed() {
  if (keeping_)
    for (auto& entry : changed_)
      if (auto player = entry.second.lock()) store_.put(entry.first, player->attributes());
  changed_.clear();
}

uint64_t game_host::await_login(client_session* session) {
  const uint64_t ticket = first_login_ticket_ + login_deadlines_.size();
  login_deadlines_.push_back({std::chrono::steady_clock::now() + login_timeout_, session});
  // A pending check is due no later than this deadline, and looks again then.
  if (!login_check_pending_) schedule_login_check();
  return ticket;
}

void game_host::forget_login_deadline(uint64_t ticket) {
  if (ticket < first_login_ticket_ || ticket - first_login_ticket_ >= login_deadlines_.size()) return;
  login_deadlines_[ticket - first_login_ticket_].session = nullptr;
  while (!login_deadlines_.empty() && !login_deadlines_.front().session) {
    login_deadlines_.pop_front();
    ++first_login_ticket_;
  }
}

void game_host::schedule_login_check() {
  login_check_pending_ = true;
  login_timer_.expires_at(login_deadlines_.front().at);
  login_timer_.async_wait([this](boost::system::error_code ec) {
    login_check_pending_ = false;
    if (ec || stopping_) return;
    const auto now = std::chrono::steady_clock::now();
    while (!login_deadlines_.empty() && (!login_deadlines_.front().session || login_deadlines_.front().at <= now)) {
      client_session* late = login_deadlines_.front().session;
      login_deadlines_.pop_front();
      ++first_login_ticket_;
      if (late) late->close("no login in time");
    }
    if (!login_deadlines_.empty()) schedule_login_check();
  });
}

namespace {

void append_le32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}
void append_text(std::string& out, const std::string& text) {
  append_le32(out, static_cast<uint32_t>(text.size()));
  out += text;
}

// The mail frame's body (see the top of host_server.h).
std::string mail_frame(const kept_mail& mail) {
  std::string body;
  append_le32(body, static_cast<uint32_t>(mail.kind));
  append_le32(body, static_cast<uint32_t>(mail.items.size()));
  for (const kept_mail::item& item : mail.items) {
    append_le32(body, static_cast<uint32_t>(item.item_id));
    append_le32(body, static_cast<uint32_t>(item.count));
  }
  for (const std::string* text : {&mail.title, &mail.sender, &mail.content, &mail.key}) append_text(body, *text);
  return body;
}

}  // namespace

void game_host::begin_login(const std::shared_ptr<client_session>& session, const std::string& body) {
  if (body.size() < kLoginIdBytes) return answer_login(session, false);
  int64_t player_id = 0;
  for (std::size_t i = 0; i < kLoginIdBytes; ++i)
    player_id |= static_cast<int64_t>(static_cast<unsigned char>(body[i])) << (8 * i);
  if (player_id <= 0 || sessions_.count(player_id)) return answer_login(session, false);
  if (player_id > kLargestPlayerId) {
    logger_.infoFmt("game_host: login of player %lld refused: ids above %lld are not kept",
                    static_cast<long long>(player_id), static_cast<long long>(kLargestPlayerId));
    return answer_login(session, false);
  }
  if (body.size() - kLoginIdBytes > max_nickname_bytes_) return answer_login(session, false);
  std::string nickname = body.substr(kLoginIdBytes);
  if (!utf8_text::well_formed_utf8(nickname)) {
    logger_.infoFmt("game_host: login of player %lld refused: the nickname is not UTF-8",
                    static_cast<long long>(player_id));
    return answer_login(session, false);
  }
  if (auto waiting = pending_logins_.find(player_id); waiting != pending_logins_.end()) {
    auto earlier = waiting->second.session.lock();
    if (earlier && !earlier->is_closed()) return answer_login(session, false);
    pending_logins_.erase(waiting);  // its client has gone: this login takes its place
  }
  if (!keeping_) {
    answer_login(session, enter(session, player_id, std::move(nickname), {}, false));
    return;
  }
  // The read goes to the store's reader; the answer comes back to this thread.
  session->login_pending = true;
  session->logged_in();
  pending_login& pending = pending_logins_[player_id];
  pending.session = session;
  pending.nickname = std::move(nickname);
  pending.deadline = std::make_unique<asio::steady_timer>(io_, db_timeout_);
  const auto deadline = std::chrono::steady_clock::now() + db_timeout_;
  pending.deadline->async_wait([this, player_id, timer = pending.deadline.get()](boost::system::error_code ec) {
    if (ec || stopping_) return;
    auto found = pending_logins_.find(player_id);
    if (found == pending_logins_.end() || found->second.deadline.get() != timer) return;
    std::shared_ptr<client_session> waiting = found->second.session.lock();
    pending_logins_.erase(found);
    logger_.warnFmt("game_host: login of player %lld refused: its attributes were not read within %lld ms",
                    static_cast<long long>(player_id), static_cast<long long>(db_timeout_.count()));
    if (waiting && !waiting->is_closed()) answer_login(waiting, false);
  });
  auto loaded = [this, player_id](bool read, attribute_store::attributes kept, bool seen,
                                  std::vector<kept_mail> mails) {
    asio::post(io_, [this, player_id, read, kept = std::move(kept), seen, mails = std::move(mails)]() mutable {
      finish_login(player_id, read, std::move(kept), seen, std::move(mails));
    });
  };
  store_.load_later(player_id, deadline, std::move(loaded));
}

void game_host::finish_login(int64_t player_id, bool read, attribute_store::attributes kept, bool seen,
                             std::vector<kept_mail> mails) {
  if (stopping_) return;
  auto found = pending_logins_.find(player_id);
  if (found == pending_logins_.end()) return;  // answered at its deadline
  std::shared_ptr<client_session> session = found->second.session.lock();
  std::string nickname = std::move(found->second.nickname);
  std::vector<kept_mail> sent_meanwhile = std::move(found->second.mails);
  pending_logins_.erase(found);  // cancels the deadline's timer
  if (!session || session->is_closed()) return;
  session->login_pending = false;
  if (!read) {
    logger_.warnFmt("game_host: login of player %lld refused: its attributes cannot be read",
                    static_cast<long long>(player_id));
    return answer_login(session, false);
  }
  const bool entered = enter(session, player_id, std::move(nickname), std::move(kept), seen);
  answer_login(session, entered);
  if (!entered) return;
  // The mails sent while the player was away, with those sent during the read (the read
  // may hold them too), each once, in the order they were sent.
  for (kept_mail& mail : sent_meanwhile)
    if (std::none_of(mails.begin(), mails.end(), [&mail](const kept_mail& read) { return read.id == mail.id; }))
      mails.push_back(std::move(mail));
  std::stable_sort(mails.begin(), mails.end(), [](const kept_mail& a, const kept_mail& b) {
    return a.sent_ms != b.sent_ms ? a.sent_ms < b.sent_ms : a.sent_order < b.sent_order;
  });
  if (mails.empty()) return;
  std::vector<std::string> ids;
  for (const kept_mail& mail : mails) {
    session->send(kMailPacketId, mail_frame(mail));
    ids.push_back(mail.id);
  }
  logger_.infoFmt("game_host: %zu mails sent while player %lld was away delivered at the login", mails.size(),
                  static_cast<long long>(player_id));
  store_.mark_delivered(ids);
}

void game_host::answer_login(const std::shared_ptr<client_session>& session, bool entered) {
  session->login_pending = false;
  session->send(kLoginPacketId, std::string(1, entered ? '\1' : '\0'));
  if (!entered) session->close("login refused");
}

bool game_host::enter(const std::shared_ptr<client_session>& session, int64_t player_id, std::string nickname,
                      attribute_store::attributes kept, bool seen) {
  if (!seen) kept = {{attr_gold, start_gold_}, {attr_diamond, start_diamonds_}};
  // The account is created at its first login (or the first since the host keeps the time).
  const bool stamped = kept[attr_create_time] <= 0;
  if (stamped) kept[attr_create_time] = static_cast<int64_t>(std::time(nullptr));
  auto player = boost::make_shared<logged_player>(player_id, std::move(nickname), logger_);
  for (const auto& [kind, value] : kept) player->set_attribute(kind, value);
  boost::weak_ptr<host_player> changing = player;
  player->set_changed_hook([this, player_id, changing] { changed_[player_id] = changing; });
  // Reported once the module's call that raised them has returned.
  player->set_gain_hook([this, player_id](int32_t kind, int32_t levels) {
    asio::post(io_, [this, player_id, kind, levels] {
      if (!stopping_) report_levels(player_id, kind, levels, 0);
    });
  });
  std::weak_ptr<client_session> weak = session;
  player->set_sink([weak](const shared_packet* packets, std::size_t count) {
    if (auto live = weak.lock()) live->send(packets, count);
  });
  player->set_frames_sink([weak](const shared_frames& frames) {
    if (auto live = weak.lock()) live->send(frames);
  });
  ehandler_.add_player(player);
  if (!engine_->player_enter(player)) {
    ehandler_.drop_player(player_id);
    return false;
  }
  session->player = player;
  session->logged_in();
  sessions_[player_id] = session;
  if (keeping_ && (!seen || stamped)) store_.put(player_id, player->attributes());
  if (held_events_.count(player_id)) {
    asio::post(io_, [this, player_id] {
      if (!stopping_) apply_held_events(player_id);
    });
  }
  return true;
}

void game_host::on_frame(const std::shared_ptr<client_session>& session, uint16_t packet_id, const char* body,
                         std::size_t size) {
  if (session->is_closed()) return;
  if (!session->player) {
    if (packet_id != kLoginPacketId) return session->close("first frame is not a login");
    if (session->login_pending) return session->close("a second login before the answer");
    return begin_login(session, std::string(body, size));
  }
  boost::shared_ptr<factory_base> factory = packets_->find_factory(packet_id);
  if (packet_id == kLoginPacketId || !factory) return session->close("unknown packet id");
  if (!factory->has_handler()) return session->close("packet without a handler");
  // The message a handler of this packet kept nothing of last time is parsed into again
  // (a parse clears it first), else a new one is made.
  boost::shared_ptr<void>& spare = spare_messages_[factory.get()];
  boost::shared_ptr<void> msg = spare && spare.use_count() == 1 ? std::move(spare) : factory->create();
  spare.reset();
  auto* message = static_cast<google::protobuf::Message*>(msg.get());
  if (!message || !message->ParseFromArray(body, static_cast<int>(size))) return session->close("body does not parse");
  const bool handled = factory->dispatch(session->dispatch_peer(), session->dispatch_player(), msg);
  if (msg.use_count() == 1) spare_messages_[factory.get()] = std::move(msg);
  if (!handled)
    logger_.debugFmt("game_host: packet %d of player %lld not handled", packet_id,
                     static_cast<long long>(session->player->get_player_id()));
}

host_player* game_host::logged_in(int64_t player_id) const {
  auto found = sessions_.find(player_id);
  return found == sessions_.end() ? nullptr : found->second->player.get();
}

void game_host::on_closed(const std::shared_ptr<client_session>& session) {
  if (!session->player) return;
  const int64_t key = session->player->get_player_id();
  auto found = sessions_.find(key);
  if (found == sessions_.end() || found->second != session) return;
  sessions_.erase(found);
  ehandler_.drop_player(key);
  if (!stopping_) {
    engine_->player_leave(key, 0);
    ehandler_.fire_player_left(key);
  }
  if (keeping_) store_.put(key, session->player->attributes());
  changed_.erase(key);
  session->player.reset();
}

bool game_host::load_texts() {
  const bool chosen = config_.count("text_table") != 0;
  const std::string path = config_get_string_or(config_, "text_table", kDefaultTextTable);
  std::string error;
  if (texts_.load(path, &error)) {
    logger_.infoFmt("game_host: %zu texts from %s", texts_.size(), path.c_str());
    return true;
  }
  if (chosen) {
    logger_.errorFmt("game_host: bad setting text_table=%s: %s", path.c_str(), error.c_str());
    return false;
  }
  logger_.warnFmt("game_host: no text table (%s): every text the module asks for is missing", error.c_str());
  return true;
}

void game_host::hook_handler() {
  ehandler_.set_text_source([this](const std::string& key) { return texts_.find(key); });
  ehandler_.set_world_notice_hook([this](const std::string& text, int32_t type) { send_world_notice(text, type); });
  ehandler_.set_mail_hook([this](const recorded_mail& mail) { send_mail(mail); });
  // A table's robot request is answered after the module's call returns, as a host does.
  const robot_namer names = robot_namer_from_table(kRobotNameTable);
  if (!names) logger_.errorFmt("game_host: no robot names in %s; robots are named robot<id>", kRobotNameTable);
  ehandler_.set_request3_hook([this, answer = robot_request_hook(ehandler_, *engine_, kFirstRobotId, names)](
                                  const recorded_request3& request) {
    asio::post(io_, [this, answer, request] {
      if (stopping_) return;
      logger_.infoFmt("game_host: robot asked for seat code %d", request.code);
      answer(request);
    });
  });
  // A client is closed; a robot leaves the engine once the module's call has returned.
  auto close_session = [this](int64_t player_id) {
    auto found = sessions_.find(player_id);
    if (found == sessions_.end()) return false;
    asio::post(io_, [session = found->second] { session->close("removed by the module"); });
    return true;
  };
  auto defer = [this](boost::function<void()> job) {
    asio::post(io_, [this, job = std::move(job)] {
      if (!stopping_) job();
    });
  };
  auto left = [this](int64_t player_id) {
    logger_.infoFmt("game_host: robot %lld left, %zu robots remain", static_cast<long long>(player_id),
                    ehandler_.player_count() - sessions_.size());
  };
  ehandler_.set_remove_hook(removal_hook(ehandler_, *engine_, defer, close_session, left));
}

void game_host::send_world_notice(const std::string& text, int32_t type) {
  if (sessions_.empty()) return;
  std::string body;
  append_le32(body, static_cast<uint32_t>(type));
  body += text;
  auto packet = boost::make_shared<sent_packet>();
  packet->packet_id = kWorldNoticePacketId;
  packet->body = std::move(body);
  const shared_packet shared = std::move(packet);
  for (auto& entry : sessions_) entry.second->send(&shared, 1);
}

void game_host::send_mail(const recorded_mail& mail) {
  logger_.infoFmt("game_host: mail \"%s\" (kind %d, key %s) to player %d", mail.title.c_str(), mail.kind,
                  mail.key.c_str(), mail.player_id);
  kept_mail kept;
  kept.title = mail.title;
  kept.sender = mail.sender;
  kept.content = mail.content;
  kept.player_id = mail.player_id;
  for (const mail_item& item : mail.items) kept.items.push_back({item.item_id, item.count});
  kept.kind = mail.kind;
  kept.key = mail.key;
  kept.sent_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  kept.sent_order = ++mails_sent_;
  auto found = sessions_.find(mail.player_id);
  kept.delivered = found != sessions_.end();
  if (kept.delivered) found->second->send(kMailPacketId, mail_frame(kept));
  if (!keeping_) return;
  kept.id = attribute_store::mail_id(kept);
  // A login whose read is under way may not see this mail: it is delivered with the read's.
  if (auto pending = pending_logins_.find(mail.player_id); !kept.delivered && pending != pending_logins_.end())
    pending->second.mails.push_back(kept);
  store_.put_mail(std::move(kept));
}

}  // namespace host

// The program side of the host stand-in: loads the module with dlopen, drives its engine
// (heartbeat at a steady rate with the real elapsed seconds, daily at local midnight,
// exit on SIGINT/SIGTERM) and serves game clients over TCP.
//
// Client framing, both directions: a 4-byte little-endian length of what follows, a
// 2-byte little-endian packet id, then the protobuf body. The first frame of a client is
// the host's login (packet id 0): an 8-byte little-endian player id followed by the
// nickname in UTF-8; the host answers with a frame of id 0 whose 1-byte body is 1 when the
// module took the player and 0 otherwise. A login is refused (0, with an info line) when
// its id is above kLargestPlayerId or its nickname is not well-formed UTF-8; it is answered
// once the player's attributes are read off the host's thread, or with 0 when they are not
// read within host_db_timeout_ms, while play goes on. A malformed frame, an unknown packet id or a
// body that does not parse closes that client with a log line. Before its login a client
// may send only a frame of the login's size (a nickname of at most max_nickname_bytes), and
// must log in within login_timeout_ms, or it is closed.
//
// The host's own frames to a logged-in client, outside the client protocol's ids: a world
// notice (id 1: 4-byte little-endian notice type, then the text in UTF-8) and a mail to
// that player (id 2: 4-byte kind, 4-byte item count, each item's 4-byte id and 4-byte
// count, then the title, sender, content and key, each a 4-byte length and its UTF-8
// bytes; all numbers little-endian). A mail reaches its player's client once: at once when
// he is logged in, otherwise after the answer of his next login, with the others that
// waited for him in the order they were sent (kept in the game database, see
// attribute_store.h; without keep_attributes only a logged-in player gets his mails).
//
// Everything runs on the thread that calls run().
#pragma once

#include <utility>

#include <boost/asio.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/attribute_store.h"
#include "host/host_support.h"
#include "host/send_ring.h"
#include "host/text_table.h"

class CLOG;
class factory_base;
class packet_manager;

namespace host {

constexpr uint16_t kLoginPacketId = 0;
constexpr uint16_t kWorldNoticePacketId = 1;
constexpr uint16_t kMailPacketId = 2;
// Setting text_table: the file of the host's texts, from the host's working folder.
inline constexpr const char* kDefaultTextTable = "../host_texts.txt";
constexpr std::size_t kFrameLengthBytes = 4;
constexpr std::size_t kPacketIdBytes = 2;
constexpr std::size_t kLoginIdBytes = 8;
constexpr uint32_t kMaxFrameLength = 1 << 20;
constexpr int kDefaultHeartbeatMs = 100;
// The host players made for the tables' robot requests take ids from here up.
constexpr int64_t kFirstRobotId = 1800000000;
constexpr int kDefaultLoginTimeoutMs = 10000;  // setting login_timeout_ms
constexpr int kDefaultMaxNicknameBytes = 64;   // setting max_nickname_bytes
constexpr int kDefaultAttributeWriteMs = 1000;  // setting attribute_write_ms
constexpr int kDefaultHostDbTimeoutMs = 2000;   // setting host_db_timeout_ms
// The writes a submission of the send ring holds; a beat with more takes several.
constexpr unsigned kSendRingEntries = 2048;
// The largest player id a login may give: the module keys its documents by 32 bits.
constexpr int64_t kLargestPlayerId = 2147483647;
// The module's table folder, beside the working folder; start refuses a missing or empty one.
constexpr const char* kTableFolder = "../Config";

// The loaded module's three exports.
class module_library {
 public:
  ~module_library();
  // dlopen and dlsym; false (with the reason in error()) when any step fails.
  [[nodiscard]] bool load(const std::string& path);
  void unload();
  const std::string& error() const { return error_; }

  i_game_engine* (*get_game_engine)() = nullptr;
  packet_manager* (*get_packet_mgr)() = nullptr;
  CLOG* (*setLogObj)(CLOG*) = nullptr;

 private:
  void* handle_ = nullptr;
  std::string error_;
};

class client_session;

class game_host {
 public:
  game_host(host_config config, CLOG& logger);
  ~game_host();

  // Checks the settings, the table folder and the game database, then loads the module
  // and starts the engine in the host's calling order; false, with an error line naming
  // the problem, on failure.
  [[nodiscard]] bool start(const std::string& module_path);
  // Serves clients and drives the engine until SIGINT/SIGTERM, then exits the engine.
  // Returns the process exit code. The destructor unloads the module.
  int run();
  // The address the host listens on once start() succeeded (host_port 0: the one it was given).
  std::string listening_on() const;

  // Used by the sessions.
  // A whole frame's packet id and body; the body is valid only during the call.
  void on_frame(const std::shared_ptr<client_session>& session, uint16_t packet_id, const char* body, std::size_t size);
  void on_closed(const std::shared_ptr<client_session>& session);
  CLOG& log() { return logger_; }
  // The largest frame a client may send before its login, and the time it has to log in.
  uint32_t login_frame_limit() const { return static_cast<uint32_t>(kPacketIdBytes + kLoginIdBytes + max_nickname_bytes_); }
  // Closes `session` if it has not logged in within the login time-out, unless the ticket
  // returned is forgotten first (at its login, and by its destructor at the latest).
  uint64_t await_login(client_session* session);
  void forget_login_deadline(uint64_t ticket);
  // Setting client_send_buffer: each client socket's send buffer in bytes, 0 for the system's.
  int client_send_buffer() const { return client_send_buffer_; }
  // Takes the session, whose first frames wait in its write under way, for the submission
  // that writes every such session's at once after the call that sent them (it is told
  // what was written); false without a send ring, when the session writes them itself.
  bool submit_later(std::shared_ptr<client_session> session);

 private:
  void accept();
  // Writes the frames submit_later took, in one submission of the send ring.
  void submit_writes();
  void schedule_heartbeat();
  void schedule_login_check();
  void shutdown();
  // Hands the store the attributes of the players whose attributes changed since the last call.
  void keep_changed();
  // The problems that keep the host from serving, checked before the module is loaded:
  // one line each, empty when it can start.
  std::vector<std::string> start_problems() const;
  // Takes a login frame: refuses it at once, or enters the player once its attributes are
  // read (finish_login) or refuses it at the read's deadline.
  void begin_login(const std::shared_ptr<client_session>& session, const std::string& body);
  // Enters the player and, after the login's answer, sends the mails that waited for him.
  void finish_login(int64_t player_id, bool read, attribute_store::attributes kept, bool seen,
                    std::vector<kept_mail> mails);
  // Sends the login's answer; a refused client is closed.
  void answer_login(const std::shared_ptr<client_session>& session, bool entered);
  // Makes the host player with its attributes and hands it to the module; false when the
  // module does not take it.
  bool enter(const std::shared_ptr<client_session>& session, int64_t player_id, std::string nickname,
             attribute_store::attributes kept, bool seen);
  // Reads the text table (setting text_table); false when a table that was set cannot be read.
  bool load_texts();
  // Hooks the handler's texts, world notices, mails, robot requests and removals to the host.
  void hook_handler();
  void send_world_notice(const std::string& text, int32_t type);
  // Keeps the mail in the game database and sends it to its recipient when logged in;
  // otherwise it waits for his next login.
  void send_mail(const recorded_mail& mail);
  // Player events (host_events.cpp). Takes those the store read: a logged-in player's are
  // applied now, the others at the player's next login.
  void take_player_events(std::vector<player_event> events);
  // Applies the events held for the player, once its login is answered.
  void apply_held_events(int64_t player_id);
  // Changes the logged-in player's attributes as the event says, tells the module, and hands
  // the store the player's values with the event's mark.
  void apply_player_event(host_player& player, const player_event& event);
  // Tells the module the player gained `levels` turret (kind 29) or player (kind 42) levels.
  void report_levels(int64_t player_id, int32_t kind, int32_t levels, int32_t reason);
  // The logged-in player of that id, or null.
  host_player* logged_in(int64_t player_id) const;

  host_config config_;
  CLOG& logger_;
  // Declared before everything that can hold module objects, so it is unloaded last.
  module_library module_;
  // Declared after the module, so that its clients go before the module's driver state.
  attribute_store store_;
  text_table texts_;
  // The clients waiting to log in, in accept order, which is deadline order as the time-out
  // is one for all: one timer serves them all, and is set again only when it fires. A
  // session clears its entry at its login and at its destruction, so an entry holds a live
  // session or none, and cleared entries leave the front at once. Declared before io_, so
  // that it outlives the sessions that pending handlers keep.
  struct login_deadline {
    std::chrono::steady_clock::time_point at;
    client_session* session;
  };
  std::deque<login_deadline> login_deadlines_;
  uint64_t first_login_ticket_ = 0;  // the ticket of login_deadlines_.front()
  bool login_check_pending_ = false;
  host_ehandler ehandler_;
  i_game_engine* engine_ = nullptr;
  packet_manager* packets_ = nullptr;
  // Run by one thread: a handler's post goes to that thread's own queue, without a lock.
  boost::asio::io_context io_{1};
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::ip::tcp::endpoint accepted_peer_;  // filled by each accept
  boost::asio::steady_timer heartbeat_timer_;
  boost::asio::steady_timer login_timer_;
  boost::asio::signal_set signals_;
  std::chrono::milliseconds heartbeat_interval_{kDefaultHeartbeatMs};
  std::chrono::milliseconds login_timeout_{kDefaultLoginTimeoutMs};
  std::size_t max_nickname_bytes_ = kDefaultMaxNicknameBytes;
  // What a new host player holds (settings start_gold, start_diamonds; default 0).
  int64_t start_gold_ = 0;
  int64_t start_diamonds_ = 0;
  std::chrono::steady_clock::time_point last_beat_;
  time_t next_midnight_ = 0;
  std::map<int64_t, std::shared_ptr<client_session>> sessions_;  // by player id
  // Setting send_ring (default 1): the beat's table frames are written in one submission.
  send_ring ring_;
  int client_send_buffer_ = 0;
  std::vector<std::shared_ptr<client_session>> later_;  // whose frames wait for submit_writes
  std::vector<std::shared_ptr<client_session>> submitting_;  // those of the submission under way
  std::vector<send_ring::write> ring_writes_;
  std::vector<int> ring_results_;
  bool keeping_ = true;  // setting keep_attributes
  // Players whose attributes changed since the last keep_changed.
  std::map<int64_t, boost::weak_ptr<host_player>> changed_;
  bool stopping_ = false;
  int64_t mails_sent_ = 0;  // orders the kept mails of one millisecond
  std::chrono::milliseconds db_timeout_{kDefaultHostDbTimeoutMs};
  // Logins whose attributes are being read, by player id; declared after io_, so that the
  // timers go first.
  struct pending_login {
    std::weak_ptr<client_session> session;
    std::string nickname;
    std::unique_ptr<boost::asio::steady_timer> deadline;
    std::vector<kept_mail> mails;  // sent to the player during the read
  };
  std::map<int64_t, pending_login> pending_logins_;
  // The player events read for players not logged in, by player id, oldest first.
  std::map<int64_t, std::vector<player_event>> held_events_;
  // Per packet factory, the message its handler kept nothing of, parsed into again.
  std::unordered_map<const factory_base*, boost::shared_ptr<void>> spare_messages_;
};

}  // namespace host
